// The start-up loader of remembered path grants (known-paths.json) under
// mutated files.
//
// An input whose first byte is 0 is a list instead of a file: the bytes
// after the second, split at line breaks, become the strings of a JSON
// array, repeated (second byte % 64) + 1 times, so the loader sees long
// arrays of odd paths and not only refused syntax. Any other input is the
// file itself. Checks:
//   * a file that is not a JSON array of strings loads nothing, and a file
//     that exists never sets the seed flag;
//   * what loads is at most 200 entries, each with an access key that is
//     allowed and distinct from the others, in the order of the file's
//     first 200 strings, and every absolute path among those strings
//     without ".." is allowed;
//   * after one more remembered grant, the written file is within the size
//     limit and a fresh load of it gives the same list back.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "fuzz/harness.hpp"
#include "shell/files/limits.hpp"
#include "shell/files/path_access.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = vantorel::shell::files;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

std::string file_bytes(std::span<const std::uint8_t> input) {
  const std::string_view raw(reinterpret_cast<const char*>(input.data()), input.size());
  if (raw.empty() || raw[0] != '\0') return std::string(raw);
  const std::size_t repeats = raw.size() > 1 ? static_cast<unsigned char>(raw[1]) % 64 + 1 : 1;
  const std::string_view body = raw.size() > 2 ? raw.substr(2) : std::string_view();
  json::Writer w;
  w.begin_array();
  for (std::size_t r = 0; r < repeats; ++r) {
    std::size_t start = 0;
    while (start <= body.size()) {
      const std::size_t end = std::min(body.find('\n', start), body.size());
      w.string(body.substr(start, end - start));
      start = end + 1;
    }
  }
  w.end_array();
  return std::move(w).text();
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's strings when it is an array of strings within the limit.
std::optional<std::vector<std::string>> strings_of(const std::string& bytes) {
  if (bytes.size() > files::kMaxKnownPathsFileBytes) return std::nullopt;
  const auto value = json::parse(bytes);
  if (!value || !value.value().is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& element : value.value().as_array()) {
    if (!element.is_string()) return std::nullopt;
    out.push_back(element.as_string());
  }
  return out;
}

void one(std::span<const std::uint8_t> input) {
  static const vantorel::fuzz::ScratchFolder folder("known-paths-fuzz");
  const fs::path file = folder.path() / "known-paths.json";
  const std::string bytes = file_bytes(input);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

  files::PathAccess access;
  expect(!access.load_known_paths(file), "an existing file set the seed flag", input);
  const std::vector<std::string> loaded = access.remembered();
  const auto strings = strings_of(bytes);
  if (!strings) {
    expect(loaded.empty(), "a refused file loaded paths", input);
  } else {
    expect(loaded.size() <= files::kMaxRememberedPaths, "more than 200 paths loaded", input);
    const std::size_t considered = std::min(strings->size(), files::kMaxRememberedPaths);
    std::set<std::string> keys;
    std::size_t next = 0;  // loaded entries follow the file's order
    for (const std::string& p : loaded) {
      const auto key = files::normalize_access_path(p);
      expect(key && keys.insert(*key).second, "a loaded path without a key or with a repeated one", input);
      expect(access.is_allowed(p), "a loaded path is not allowed", input);
      while (next < considered && (*strings)[next] != p) ++next;
      expect(next < considered, "a loaded path out of order or beyond the first 200", input);
      ++next;
    }
    for (std::size_t i = 0; i < considered; ++i) {
      const std::string& p = (*strings)[i];
      // Short enough to be remembered even if every byte needs a \u escape.
      if (p.size() * 6 + 2 <= files::kMaxRememberedEntryBytes && files::normalize_access_path(p)) {
        expect(access.is_allowed(p), "a loadable path of the file is not allowed", input);
      }
    }
  }

  access.grant("/fuzz/new.vtpt", true);
  const std::string written = read_file(file);
  expect(written.size() <= files::kMaxKnownPathsFileBytes, "the written file exceeds the load limit", input);
  files::PathAccess again;
  expect(!again.load_known_paths(file), "the written file set the seed flag", input);
  expect(again.remembered() == access.remembered(), "the written file loads another list", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(known_paths) { return vantorel::fuzz::run(argc, argv, "known_paths", one); }
