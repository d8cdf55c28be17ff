#include <cstdio>
#include <cstdlib>
#include <exception>

#include "shell/app/run.h"

namespace shell {

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

}  // namespace shell

#if defined(_WIN32) && defined(__GLIBCXX__)
// libstdc++'s default terminate handler, replaced in the static Windows
// executables: the library's own demangles the exception's type name and
// links the whole demangler (about 45 KiB) for a line on a standard error
// stream a GUI program does not have. This one says what() and aborts, as
// the original does. It lives here because this object is always linked
// before libstdc++ is searched, so the library's version is never pulled in.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  const char* how = "without an active exception";
  const char* what = "";
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& exception) {
      how = "after throwing: ";
      what = exception.what();
    } catch (...) {
      how = "after throwing something that is not a std::exception";
    }
  }
  std::fprintf(stderr, "terminate called %s%s\n", how, what);
  std::fflush(stderr);
  std::abort();
}
}  // namespace __gnu_cxx
#endif
