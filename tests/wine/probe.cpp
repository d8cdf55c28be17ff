// A small GUI program around the backend, for tests that need a whole
// process under Wine:
//   probe run              the engine with one window, failing as the shell
//                          does (no runtime under Wine: the missing-runtime
//                          dialog, then exit 101)
//   probe reveal <folder>  shows a folder through the opener
//   probe list-controls <title>
//                          prints the child controls of the visible
//                          top-level window with that title (class, text)
// With VELMOR_PROBE_ARGS set it only writes its arguments (UTF-8, one per
// line) to that file: the program the opener test launches.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/app/run.h"
#include "shell/opener/external_opener.h"
#include "shell/platform/user_folders.h"
#include "shell/webview2/webview2_engine.h"
#include "shell/platform/win/text.h"
#include "silent_events.h"

namespace {

using shell::win::to_utf8;


int run() {
  static velmor::wine_test::SilentEvents events;
  static shell::WindowSettings settings;
  settings.label = "main";
  settings.title = "Velmor probe";
  settings.width = 1024;
  settings.height = 640;
  shell::webview2::WebView2Engine engine;
  if (auto initialised = engine.initialize(events); !initialised) {
    std::fprintf(stderr, "probe: %s\n", initialised.error().message.c_str());
    return 1;
  }
  shell::WindowRequest request;
  request.id = 1;
  request.settings = &settings;
  if (auto base = shell::platform::local_app_data_folder()) request.profile_folder = *base + "\\io.velmor.desktop";
  request.application_id = "io.velmor.desktop";
  // As the shell reports a window that cannot be made.
  if (auto created = engine.create_window(request); !created) shell::fatal("Failed to setup app: " + created.error().message);
  engine.load(1, "https://velmor.test/");
  engine.run_loop();
  return 0;
}

int reveal(const std::wstring& folder) {
  auto revealed = shell::opener::platform::reveal_directory(to_utf8(folder));
  if (!revealed) {
    std::fprintf(stderr, "probe: %s\n", revealed.error().message.c_str());
    return 1;
  }
  return 0;
}

BOOL CALLBACK print_child(HWND child, LPARAM) {
  wchar_t class_name[128] = {};
  GetClassNameW(child, class_name, 128);
  const auto length = SendMessageW(child, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(child, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  // One line per control: line breaks and tabs in the text are escaped.
  std::string escaped;
  for (const char c : to_utf8(text)) {
    if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\t') {
      escaped += "\\t";
    } else {
      escaped += c;
    }
  }
  std::printf("%s\t%s\n", to_utf8(class_name).c_str(), escaped.c_str());
  return TRUE;
}

int list_controls(const std::wstring& title) {
  HWND window = FindWindowW(nullptr, title.c_str());
  if (window == nullptr || !IsWindowVisible(window)) {
    std::fprintf(stderr, "probe: no visible window \"%s\"\n", to_utf8(title).c_str());
    return 1;
  }
  EnumChildWindows(window, print_child, 0);
  std::fflush(stdout);
  return 0;
}

int record_arguments(const std::wstring& path, int argc, wchar_t** argv) {
  std::FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return 1;
  bool written = true;
  for (int i = 1; i < argc; ++i) written = written && std::fprintf(file, "%s\n", to_utf8(argv[i]).c_str()) >= 0;
  return std::fclose(file) == 0 && written ? 0 : 1;
}

int probe_main(int argc, wchar_t** argv) {
  wchar_t record_path[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"VELMOR_PROBE_ARGS", record_path, MAX_PATH) > 0) {
    return record_arguments(record_path, argc, argv);
  }
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"run") return run();
  if (mode == L"reveal" && argc == 3) return reveal(argv[2]);
  if (mode == L"list-controls" && argc == 3) return list_controls(argv[2]);
  std::fprintf(stderr, "usage: probe run | reveal <folder> | list-controls <title>\n");
  return 2;
}

}  // namespace

// A GUI program like the application itself.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return probe_main(__argc, __wargv); }
