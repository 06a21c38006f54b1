// config.json under mutated files.
//
// An input whose first byte is 0 is a set of values instead of a file: the
// bytes after it, split at line breaks, become supabaseUrl, apiBaseUrl,
// updateUrl and updateChannel of an object whose supabaseAnonKey is a fixed
// sentinel, so the rules see odd URLs and channels next to a real key. Any
// other input is the file itself. Checks:
//   * every read ends with exactly one summary line, and writes at most one
//     line per member before it;
//   * the channel is "stable" or "beta"; every address kept is https or
//     http and has no trailing "/"; auth holds both members or none;
//   * the sentinel key is never written to a line.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "base/json/writer.hpp"
#include "fuzz/harness.hpp"
#include "shell/files/service_config.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = vantorel::shell::files;

constexpr std::string_view kSentinelKey = "eyJ-sentinel-anon-key-5d1c";

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

std::string file_bytes(std::span<const std::uint8_t> input, bool& structured) {
  const std::string_view raw(reinterpret_cast<const char*>(input.data()), input.size());
  structured = !raw.empty() && raw[0] == '\0';
  if (!structured) return std::string(raw);
  static constexpr std::string_view kNames[] = {"supabaseUrl", "apiBaseUrl", "updateUrl", "updateChannel"};
  vantorel::base::json::Writer w;
  w.begin_object();
  w.key("supabaseAnonKey");
  w.string(kSentinelKey);
  std::size_t start = 1;
  for (const std::string_view name : kNames) {
    if (start > raw.size()) break;
    const std::size_t end = std::min(raw.find('\n', start), raw.size());
    w.key(name);
    w.string(raw.substr(start, end - start));
    start = end + 1;
  }
  w.end_object();
  return std::move(w).text();
}

bool acceptable_address(const std::optional<std::string>& url) {
  if (!url) return true;
  std::string scheme = url->substr(0, 8);
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The accepted text is the configured one (libcurl also reads "https:/h"),
  // so only its scheme is checked here.
  return (scheme.starts_with("https:") || scheme.starts_with("http:")) && !url->ends_with("/");
}

void one(std::span<const std::uint8_t> input) {
  static const vantorel::fuzz::ScratchFolder folder("service-config-fuzz");
  bool structured = false;
  std::ofstream(folder.path() / "config.json", std::ios::binary | std::ios::trunc) << file_bytes(input, structured);
  std::ostringstream log;
  const files::ServiceConfig config = files::read_service_config(folder.path(), files::ServiceDefaults{}, log);
  const std::string text = log.str();
  const auto lines = std::count(text.begin(), text.end(), '\n');
  expect(lines >= 1 && lines <= 6, "not one summary line after at most one line per member", input);
  const std::size_t summary = text.rfind("[config] accounts: ");
  expect(summary != std::string::npos && text.find('\n', summary) == text.size() - 1, "no summary line last", input);
  expect(config.update_channel == "stable" || config.update_channel == "beta", "an unknown channel kept", input);
  expect(acceptable_address(config.api_base_url) && acceptable_address(config.feed_url), "a refused address kept",
         input);
  if (config.auth) {
    expect(!config.auth->supabase_url.empty() && !config.auth->anon_key.empty(), "half an account setting", input);
    expect(acceptable_address(config.auth->supabase_url), "a refused account address kept", input);
  }
  if (structured) expect(text.find(kSentinelKey) == std::string::npos, "the anon key was logged", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(service_config) { return vantorel::fuzz::run(argc, argv, "service_config", one); }
