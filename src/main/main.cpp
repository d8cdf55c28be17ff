// Velmor's entry point. Arguments and environment are not read.
#include "src/main/startup.h"

#ifdef _WIN32
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { velmor::start(); }
#else
int main() { velmor::start(); }
#endif
