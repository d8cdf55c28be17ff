#pragma once
// What the stand-in engine DLL (fake_runtime.cpp) records of the call that
// creates an environment, read back by the runtime-search tests.

#include <windows.h>

struct FakeRuntimeCall {
  int calls;
  int check_running_instance;
  int runtime_type;
  bool browser_folder_given;
  bool user_data_folder_given;
  bool options_given;
  wchar_t user_data_folder[MAX_PATH];
};
