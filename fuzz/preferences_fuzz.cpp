// preferences.json under mutated files and change sets.
//
// The input is split at its first 0 byte: the stored file before it, the
// change set after it (both as text). Checks:
//   * reading never throws and always gives an object;
//   * an update either fails and leaves the file's bytes as they were, or
//     succeeds, and the file then reads to exactly the answer, within the
//     size limit, with each change applied (a null one removing its name).
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "fuzz/harness.hpp"
#include "shell/files/preferences.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = vantorel::shell::files;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void one(std::span<const std::uint8_t> input) {
  static const vantorel::fuzz::ScratchFolder folder("preferences-fuzz");
  const fs::path file = folder.path() / "preferences.json";
  const std::string_view raw(reinterpret_cast<const char*>(input.data()), input.size());
  const std::size_t split = raw.find('\0');
  const std::string stored(raw.substr(0, split));
  const std::string changes_text(split == std::string_view::npos ? std::string_view("{}") : raw.substr(split + 1));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << stored;

  const json::Value read = files::read_preferences(file);
  expect(read.is_object(), "the stored preferences are no object", input);
  auto changes = json::parse(changes_text);
  if (!changes) return;
  auto answer = files::update_preferences(file, changes.value());
  if (!answer) {
    expect(read_file(file) == stored, "a refused update changed the file", input);
    return;
  }
  const std::string written = read_file(file);
  expect(written.size() <= files::kMaxPreferencesBytes, "the written file exceeds the limit", input);
  expect(files::read_preferences(file) == answer.value(), "the file does not read to the answer", input);
  // A change's null removes its name; every other change is stored as given.
  // (A null the file held already stays: only changes are judged.)
  for (const json::Member& m : changes.value().as_object()) {
    const json::Value* stored_value = answer.value().find(m.key);
    expect(m.value.is_null() ? stored_value == nullptr : stored_value != nullptr && *stored_value == m.value,
           "a change was not applied as given", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(preferences) { return vantorel::fuzz::run(argc, argv, "preferences", one); }
