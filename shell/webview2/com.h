#pragma once
// Holding and implementing the WebView2 objects: ComPtr (a reference-holding
// pointer), CoTaskString (a string the engine allocated) and make_handler (a
// completion/event handler object around a std::function).

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <utility>

// Handler implements interfaces whose objects are released, never deleted
// through an interface pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace shell::webview2 {

// Holds one reference to a COM object.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : ptr_(other.ptr_) { add_ref(); }
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already owns.
  static ComPtr adopt(T* ptr) {
    ComPtr result;
    result.ptr_ = ptr;
    return result;
  }
  // Takes a new reference to a borrowed pointer.
  static ComPtr retain(T* ptr) {
    ComPtr result;
    result.ptr_ = ptr;
    result.add_ref();
    return result;
  }

  // The same object as interface U; empty when it does not have U (an
  // older runtime).
  template <class U>
  ComPtr<U> query() const {
    ComPtr<U> result;
    if (ptr_ == nullptr || FAILED(ptr_->QueryInterface(U::iid, reinterpret_cast<void**>(result.put())))) {
      return ComPtr<U>();
    }
    return result;
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // For out-parameters: releases the current object first.
  T** put() {
    reset();
    return &ptr_;
  }
  void reset() {
    if (ptr_) std::exchange(ptr_, nullptr)->Release();
  }

 private:
  void add_ref() {
    if (ptr_) ptr_->AddRef();
  }
  T* ptr_ = nullptr;
};

// A string the engine allocated with CoTaskMemAlloc.
class CoTaskString {
 public:
  CoTaskString() = default;
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString() { CoTaskMemFree(text_); }
  LPWSTR* put() {
    CoTaskMemFree(std::exchange(text_, nullptr));
    return &text_;
  }
  const wchar_t* get() const { return text_ ? text_ : L""; }

 private:
  LPWSTR text_ = nullptr;
};

// A handler object for the engine: IUnknown with reference counting and
// QueryInterface for IUnknown and the handler's own IID, and Invoke
// forwarding to a std::function. Exceptions never cross into the engine.
template <class Interface, class Signature = typename Interface::Signature>
class Handler;

template <class Interface, class... Args>
class Handler<Interface, HRESULT(Args...)> final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;
  explicit Handler(Function function) : function_(std::move(function)) {}
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Interface::iid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG remaining = --references_;
    if (remaining == 0) delete this;
    return remaining;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return function_(args...);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "webview2: handler failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "webview2: handler failed\n");
    }
    return E_UNEXPECTED;
  }

 private:
  ~Handler() = default;
  Function function_;
  std::atomic<ULONG> references_{1};
};

template <class Interface, class F>
ComPtr<Interface> make_handler(F&& function) {
  auto* handler = new (std::nothrow) Handler<Interface>(std::forward<F>(function));
  return ComPtr<Interface>::adopt(handler);
}

}  // namespace shell::webview2

#pragma GCC diagnostic pop
