#pragma once
// Owning handles for the Win32 objects the shell keeps: each closes its
// object with the one function that frees that kind.

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <type_traits>

namespace shell::win {

namespace detail {
template <class Handle, auto Free>
struct Deleter {
  void operator()(Handle handle) const { Free(handle); }
};
}  // namespace detail

template <class Handle, auto Free>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, detail::Deleter<Handle, Free>>;

// A kernel object (thread, process, event, file).
using KernelHandle = Owned<HANDLE, CloseHandle>;
// An open registry key.
using KeyHandle = Owned<HKEY, RegCloseKey>;
// A loaded DLL; see library.h for loading one safely.
using ModuleHandle = Owned<HMODULE, FreeLibrary>;
// An icon made at run time (CreateIconIndirect), not a shared resource icon.
using IconHandle = Owned<HICON, DestroyIcon>;
using BitmapHandle = Owned<HBITMAP, DeleteObject>;
using BrushHandle = Owned<HBRUSH, DeleteObject>;
// A menu of our own (CreatePopupMenu); its submenus go with it.
using MenuHandle = Owned<HMENU, DestroyMenu>;

// Memory the system allocated with CoTaskMemAlloc (known-folder paths,
// strings from COM objects).
template <class T>
using CoTaskMemory = Owned<T*, CoTaskMemFree>;
// Memory from LocalAlloc (FormatMessage buffers, CommandLineToArgvW).
template <class T>
using LocalMemory = Owned<T*, LocalFree>;

}  // namespace shell::win
