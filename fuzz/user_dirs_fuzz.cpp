// The documents folder named in a mutated user-dirs.dirs text. Checks: the
// reader never throws; what it names is an absolute path of one line, and
// a "$HOME" at its start stands for the home folder given.
#include <string>
#include <string_view>

#include "fuzz/harness.hpp"
#include "shell/files/file_dialog.hpp"

namespace {

void expect_user_dirs(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void user_dirs_one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  const std::string home = "/home/fuzz";
  const auto named = vantorel::shell::files::documents_folder_in(text, home);
  if (!named) return;
  expect_user_dirs(!named->empty() && named->front() == '/', "a folder that is not absolute", input);
  expect_user_dirs(named->find('\n') == std::string::npos, "a folder of more than one line", input);
  expect_user_dirs(named->find("$HOME") != 0, "a $HOME left in place", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(user_dirs) { return vantorel::fuzz::run(argc, argv, "user_dirs", user_dirs_one); }
