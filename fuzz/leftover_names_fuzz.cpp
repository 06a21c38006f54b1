// The recognisers of temporary files that killed writes leave, under
// mutated file names (anyone who may write in a folder can plant a name).
//
// Each input is one file name. Checks:
//   * nothing throws; a name taken as a temporary file ends in ".tmp" and
//     holds the writer's id in decimal, of at most ten digits;
//   * the name of a save's temporary file is taken by both recognisers
//     with the same id, the file's own name being what comes before it;
//   * a name the save recogniser takes for one file it takes for no other.
#include <span>
#include <string>
#include <string_view>

#include "base/atomic_file.hpp"
#include "fuzz/harness.hpp"
#include "shell/files/state_file.hpp"

namespace {

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string name(reinterpret_cast<const char*>(input.data()), input.size());
  const auto writer = vantorel::shell::files::temporary_file_writer(name);
  if (!writer) return;
  expect(name.ends_with(".tmp"), "a name taken without .tmp", input);
  const std::string id = std::to_string(*writer);
  expect(id.size() <= 10 && name.find("." + id) != std::string::npos, "the id is not in the name", input);
  // A save's form: "<file>.<id>.<8 hex>.tmp".
  const std::size_t cut = name.size() - std::string_view(".12345678.tmp").size();
  if (name[cut] != '.') return;
  const std::size_t id_start = name.rfind('.', cut - 1);
  const std::string file = name.substr(0, id_start);
  const auto saved = vantorel::base::save_temporary_writer(name, file);
  expect(saved && *saved == *writer, "the save recogniser disagrees", input);
  expect(!vantorel::base::save_temporary_writer(name, file + "x"), "taken for another file", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(leftover_names) { return vantorel::fuzz::run(argc, argv, "leftover_names", one); }
