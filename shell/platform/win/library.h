#pragma once
// Loading DLLs without letting a file planted beside the program (or in the
// current folder) stand in for a system library.

#include <windows.h>

#include <string>

#include "shell/platform/win/handles.h"

namespace shell::win {

class Library {
 public:
  Library() = default;

  // A library of the system, from the System32 folder only. Empty when the
  // system has none by that name (older Windows).
  static Library system(const wchar_t* name);
  // A library at a full path; its own folder is searched for its
  // dependencies (LOAD_WITH_ALTERED_SEARCH_PATH). Empty when it cannot load.
  static Library at_path(const std::wstring& path);
  // Borrows a library this process has already loaded (kernel32, user32);
  // never unloaded through this object.
  static HMODULE already_loaded(const wchar_t* name) { return GetModuleHandleW(name); }

  explicit operator bool() const { return module_ != nullptr; }
  HMODULE get() const { return module_.get(); }

  // The export `name` as the function type F; nullptr when it is missing.
  template <class F>
  F function(const char* name) const {
    return find_function<F>(module_.get(), name);
  }

  template <class F>
  static F find_function(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    // GetProcAddress hands out a generic function pointer; void(*)() may be
    // converted to any other function-pointer type.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  }

 private:
  explicit Library(HMODULE module) : module_(module) {}
  ModuleHandle module_;
};

}  // namespace shell::win
