#include "apps/desktop/run/allocator.hpp"

#include <unistd.h>

#include <cstdlib>

namespace vantorel::apps::desktop::run {
namespace {

constexpr const char* kSwitch = "Malloc";
// Set beside the switch for the restart only: says the switch is the
// program's, not the user's, and that the restart has been made.
constexpr const char* kMark = "VANTOREL_SYSTEM_ALLOCATOR";

}  // namespace

void start_on_system_allocator(char** argv) {
  if (std::getenv(kMark) != nullptr) {
    // WebKit has read the switch as it loaded; the processes started from
    // here on (the page's among them) are not to inherit it.
    ::unsetenv(kMark);
    ::unsetenv(kSwitch);
    return;
  }
  if (std::getenv(kSwitch) != nullptr || argv == nullptr || argv[0] == nullptr) return;
#if defined(__SANITIZE_ADDRESS__)
  // Under the sanitizer WebKit's own blocks would all be the sanitizer's to
  // watch and account for at the exit: the program stays as it is.
  return;
#endif
  ::setenv(kSwitch, "1", 1);
  ::setenv(kMark, "1", 1);
  ::execv("/proc/self/exe", argv);
  ::unsetenv(kMark);
  ::unsetenv(kSwitch);
}

}  // namespace vantorel::apps::desktop::run
