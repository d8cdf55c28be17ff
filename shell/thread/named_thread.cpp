/*
 * Runs a body on a new OS thread with a chosen name and stack size, using Win32 or pthreads.
 * start() packs the name and body into a heap-allocated StartBlock and passes it as the thread's
 * argument; thread_entry() takes it over, names the thread from inside and runs the body. Handle
 * keeps what join() needs, and the constructor, move and destructor at the end serve both
 * variants.
 */
#include "shell/thread/named_thread.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "shell/platform/win/handles.h"
#include "shell/platform/win/library.h"
#include "shell/platform/win/text.h"
#else
#include <pthread.h>
#endif

namespace shell::detail {

#ifdef _WIN32

namespace {

std::string system_error_text(DWORD code) {
  return win::system_message(code) + " (os error " + std::to_string(code) + ")";
}

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// SetThreadDescription exists from Windows 10 1607 on; older systems (and
// Wine) may lack it, and a name is only a debugging aid.
void name_current_thread(const std::wstring& name) {
  // The static makes the lookup happen once per process; a null result is kept too, and naming is
  // then skipped.
  static const auto set = win::Library::find_function<SetThreadDescriptionFn>(
      win::Library::already_loaded(L"kernel32.dll"), "SetThreadDescription");
  if (set != nullptr) (void)set(GetCurrentThread(), name.c_str());
}

struct StartBlock {
  std::wstring name;
  std::function<void()> body;
};

DWORD WINAPI thread_entry(void* arg) {
  // Takes over the block that start() releases. It is destroyed before the thread function
  // returns, so whatever the body captured is gone by the time join() returns.
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(arg));
  name_current_thread(block->name);
  block->body();
  return 0;
}

}  // namespace

struct NativeThread::Handle {
  win::KernelHandle thread;
  bool joined = false;
};

Result<NativeThread> NativeThread::start(const std::string& name, std::size_t stack_size, std::function<void()> body) {
  auto block = std::make_unique<StartBlock>(StartBlock{win::to_utf16(name), std::move(body)});
  // The size is the reservation, as a stack size means on every other system.
  win::KernelHandle thread(CreateThread(nullptr, stack_size, thread_entry, block.get(),
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  // On failure block still belongs to this function and is freed on return. On success the new
  // thread frees it, so it must be released here or it would be deleted twice.
  if (!thread) return Error{system_error_text(GetLastError())};
  (void)block.release();
  auto handle = std::make_unique<Handle>();
  handle->thread = std::move(thread);
  return NativeThread(std::move(handle));
}

void NativeThread::join() {
  // handle_ is null in an object that was moved from. The joined flag makes a second call, such as
  // the destructor's after an explicit join(), do nothing.
  if (!handle_ || handle_->joined) return;
  WaitForSingleObject(handle_->thread.get(), INFINITE);
  handle_->thread.reset();
  handle_->joined = true;
}

#else

namespace {

struct StartBlock {
  std::string name;
  std::function<void()> body;
};

void* thread_entry(void* arg) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(arg));
  // Linux limits thread names to 15 bytes.
  (void)pthread_setname_np(pthread_self(), block->name.substr(0, 15).c_str());
  block->body();
  return nullptr;
}

std::string errno_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

struct NativeThread::Handle {
  pthread_t thread{};
  bool joined = false;
};

Result<NativeThread> NativeThread::start(const std::string& name, std::size_t stack_size, std::function<void()> body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return Error{errno_text(rc)};
  struct AttrGuard {
    pthread_attr_t* attr;
    ~AttrGuard() { pthread_attr_destroy(attr); }
  } attr_guard{&attr};
  // The system may refuse a size, for instance one below its minimum; that ends in an Error before
  // any thread exists.
  if (int rc = pthread_attr_setstacksize(&attr, stack_size); rc != 0) return Error{errno_text(rc)};

  auto block = std::make_unique<StartBlock>(StartBlock{name, std::move(body)});
  // Allocated before the thread starts, because pthread_create writes the thread's id straight
  // into it.
  auto handle = std::make_unique<Handle>();
  if (int rc = pthread_create(&handle->thread, &attr, thread_entry, block.get()); rc != 0) {
    return Error{errno_text(rc)};
  }
  (void)block.release();
  return NativeThread(std::move(handle));
}

void NativeThread::join() {
  if (!handle_ || handle_->joined) return;
  // Joining the same pthread twice is undefined, hence the flag set right after.
  pthread_join(handle_->thread, nullptr);
  handle_->joined = true;
}

#endif

NativeThread::NativeThread(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Moving leaves the source's handle_ null, so only the new owner joins. These members are defined
// here because Handle is an incomplete type in the header.
NativeThread::NativeThread(NativeThread&& other) noexcept = default;
NativeThread::~NativeThread() { join(); }

}  // namespace shell::detail
