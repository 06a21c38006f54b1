// The crash-recovery record reader, entry ids and the folder listing under
// mutated inputs.
//
// Checks:
//   * reading never throws; a refusal is one non-empty sentence;
//   * an accepted record's written text reads back equal;
//   * parse_entry_id accepts exactly two parts of 1 to 64 id characters
//     split at the first '/', and check_model_id agrees with it;
//   * a folder holding the input as a record lists at most that record,
//     with an id built from the folder and the record's model id.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "core/document/recovery/recovery_entry.hpp"
#include "core/document/recovery/recovery_store.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace document = vantorel::core::document;
namespace fs = std::filesystem;

bool id_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool id_part(std::string_view p) {
  if (p.empty() || p.size() > 64) return false;
  for (char c : p) {
    if (!id_character(c)) return false;
  }
  return true;
}

void check_entry_id(std::string_view text, std::span<const std::uint8_t> input) {
  const auto parts = document::parse_entry_id(text);
  const std::size_t slash = text.find('/');
  const bool expected =
      slash != std::string_view::npos && id_part(text.substr(0, slash)) && id_part(text.substr(slash + 1));
  if (parts.has_value() != expected) vantorel::fuzz::fail("entry id judged wrongly", input);
  if (parts && std::string(parts->first) + "/" + std::string(parts->second) != text) {
    vantorel::fuzz::fail("entry id parts do not make the id", input);
  }
  const bool model_ok = document::check_model_id(text).has_value();
  if (model_ok != document::parse_entry_id("x/" + std::string(text)).has_value()) {
    vantorel::fuzz::fail("model id check disagrees with the entry id rule", input);
  }
}

const fs::path& scratch_folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "vantorel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path session = fs::path(pattern) / "s1-1";
    fs::create_directories(session);
    for (const char* ext : {"vtpt", "vtasm", "vtdrw"}) std::ofstream(session / (std::string("m1.") + ext)) << "{}";
    return fs::path(pattern);
  }();
  return folder;
}

void check_listing(std::string_view text, std::span<const std::uint8_t> input) {
  const fs::path folder = scratch_folder() / "s1-1";
  std::ofstream(folder / "m1.json", std::ios::binary) << text;
  const auto entries = document::RecoveryStore::list_folder(folder, "s1-1");
  if (entries.size() > 1) vantorel::fuzz::fail("one record listed twice", input);
  for (const auto& e : entries) {
    if (e.id != "s1-1/" + e.model_id || !document::parse_entry_id(e.id)) {
      vantorel::fuzz::fail("listed id not built from folder and model id", input);
    }
  }
}

long g_accepted = 0;
long g_count = 0;

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  const auto read = document::read_recovery_entry(text);
  if (read) {
    ++g_accepted;
    const std::string written = document::recovery_entry_text(read.value());
    const auto again = document::read_recovery_entry(written);
    if (!again || !(again.value() == read.value())) vantorel::fuzz::fail("written record does not read back\n" + written, input);
  } else if (read.error().empty()) {
    vantorel::fuzz::fail("refusal without its sentence", input);
  }
  check_entry_id(text, input);
  if (const std::size_t nl = text.find('\n'); nl != std::string_view::npos) check_entry_id(text.substr(0, nl), input);
  if (++g_count % 32 == 0) check_listing(text, input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(recovery_entry) {
  const int code = vantorel::fuzz::run(argc, argv, "recovery_entry", one);
  std::printf("recovery records accepted: %ld\n", g_accepted);
  std::error_code ignored;
  fs::remove_all(scratch_folder(), ignored);
  return code;
}
