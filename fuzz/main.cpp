// The one fuzz program: runs the loop its first argument names.
#include <cstdio>
#include <string_view>

#include "fuzz/harness.hpp"

// Resolves the first argument to a loop and returns that loop's result as the exit status.
int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first.empty() || first == "--list" || first == "-h" || first == "--help") {
    if (first != "--list") std::fprintf(stderr, "usage: %s <loop> [options]; the loops:\n", argv[0]);
    for (const auto& name : vantorel::fuzz::loop_names()) std::printf("%s\n", name.c_str());
    // Only --list succeeds; help and a missing name exit with 2, as an unknown loop does.
    return first == "--list" ? 0 : 2;
  }
  const vantorel::fuzz::LoopMain loop = vantorel::fuzz::find_loop(first);
  if (loop == nullptr) {
    std::fprintf(stderr, "no fuzz loop is named '%s' (--list names them)\n", argv[1]);
    return 2;
  }
  // Shifted by one, so the loop's own name becomes its argv[0].
  return loop(argc - 1, argv + 1);
}
