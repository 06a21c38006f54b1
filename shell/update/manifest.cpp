/*
 * Turns the text of an update manifest into checked fields and orders the version numbers it may
 * carry. parse_manifest works from the outside in: size, JSON, version, notes, then the entry for
 * this platform, and it stops at the first fault with a sentence for the user. It uses
 * parse_semver only to refuse a malformed version, while compare_precedence relies on the form
 * parse_semver guarantees, such as numeric identifiers without leading zeros. The functions keep
 * no state between calls.
 */
#include "shell/update/manifest.hpp"

#include <charconv>

#include "base/json/json.hpp"
#include "shell/update/limits.hpp"

namespace vantorel::shell::update {

namespace json = base::json;

namespace {

// Empty text counts as no number, so callers need no check of their own before looking at the
// first digit.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Takes "0" but refuses "01". from_chars reports a value beyond 64 bits as an error, so
// 18446744073709551615 is read and 18446744073709551616 gives none.
std::optional<std::uint64_t> number_part(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Splits at '.'; empty pieces stay (and are refused by the callers).
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t dot = s.find('.', from);
    parts.push_back(s.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from));
    if (dot == std::string_view::npos) return parts;
    from = dot + 1;
  }
}

// None has two meanings here: the member is absent or null, or it has the wrong type. Only the
// second fills error, so callers must look at error before they treat the value as missing.
std::optional<std::string> string_member(const json::Value& object, std::string_view name, std::string& error) {
  const json::Value* v = object.find(name);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) {
    error = "the update manifest's \"" + std::string(name) + "\" is not a string";
    return std::nullopt;
  }
  return v->as_string();
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // Build metadata is cut off before the search for '-', because it may hold dashes itself: in
  // "1.2.3+a-b" nothing is a pre-release. Its identifiers are checked and then dropped.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (std::string_view id : split_dots(text.substr(plus + 1))) {
      if (id.empty()) return std::nullopt;
      for (char c : id) {
        if (!is_identifier_char(c)) return std::nullopt;
      }
    }
    text = text.substr(0, plus);
  }
  std::string_view core = text, pre;
  // Only the first dash separates, so "1.2.3-a-b" has the single identifier "a-b".
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    pre = text.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
  }
  const auto numbers = split_dots(core);
  if (numbers.size() != 3) return std::nullopt;
  SemVer v;
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto n = number_part(numbers[i]);
    if (!n) return std::nullopt;
    *fields[i] = *n;
  }
  if (!pre.empty()) {
    for (std::string_view id : split_dots(pre)) {
      if (id.empty()) return std::nullopt;
      for (char c : id) {
        if (!is_identifier_char(c)) return std::nullopt;
      }
      // A numeric identifier may not start with a zero: "01" is refused, while "0" and "0a" pass.
      if (all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
      v.pre_release.emplace_back(id);
    }
  }
  return v;
}

int compare_precedence(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release stands above its pre-releases: 0.5.2 against 0.5.2-rc.1 gives 1, and two plain
  // releases give 0.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return a.pre_release.empty() == b.pre_release.empty() ? 0 : a.pre_release.empty() ? 1 : -1;
  }
  for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    const std::string& x = a.pre_release[i];
    const std::string& y = b.pre_release[i];
    const bool xn = all_digits(x), yn = all_digits(y);
    if (xn && yn) {
      // Compared as text because an identifier may have more digits than 64 bits can hold. "2" is
      // shorter than "11" and so lower; "11" and "12" are equally long and compare digit by digit.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;  // no leading zeros: length orders
      if (x != y) return x < y ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;
    } else if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  // The shared identifiers were all equal, so the longer list wins: alpha is below alpha.1.
  if (a.pre_release.size() == b.pre_release.size()) return 0;
  return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

base::Result<UpdateManifest, std::string> parse_manifest(std::string_view text) {
  if (text.size() > kMaxManifestBytes) return base::Err(std::string("the update manifest is larger than 1 MiB"));
  auto parsed = json::parse(text);
  if (!parsed) return base::Err("the update manifest is not JSON: " + parsed.error().message);
  const json::Value& raw = parsed.value();
  if (!raw.is_object()) return base::Err(std::string("the update manifest is not a JSON object"));
  UpdateManifest m;
  std::string error;
  auto version = string_member(raw, "version", error);
  if (!error.empty()) return base::Err(error);
  if (!version) return base::Err(std::string("the update manifest names no version"));
  // The parsed form is thrown away and the text kept as written, so a leading "v" stays in the
  // version field.
  if (!parse_semver(*version)) return base::Err("the update manifest's version \"" + *version + "\" is not a semantic version");
  m.version = *version;
  m.notes = string_member(raw, "notes", error);
  if (!error.empty()) return base::Err(error);
  // The date is passed on as written, and only when it is a string.
  if (const json::Value* date = raw.find("pub_date"); date && date->is_string()) m.pub_date = date->as_string();
  const json::Value* platforms = raw.find("platforms");
  if (platforms == nullptr || !platforms->is_object()) return base::Err(std::string("the update manifest lists no platforms"));
  const json::Value* entry = platforms->find(kPlatform);
  if (entry == nullptr || !entry->is_object()) {
    return base::Err("the update manifest has no package for " + std::string(kPlatform));
  }
  auto url = string_member(*entry, "url", error);
  if (!error.empty()) return base::Err(error);
  // Both members are read for their type before either is reported missing, so a signature of the
  // wrong type is named even when the url is absent.
  auto signature = string_member(*entry, "signature", error);
  if (!error.empty()) return base::Err(error);
  if (!url || url->empty()) return base::Err("the update manifest's " + std::string(kPlatform) + " entry has no url");
  if (!signature || signature->empty()) {
    return base::Err("the update manifest's " + std::string(kPlatform) + " entry has no signature");
  }
  m.url = *url;
  m.signature = *signature;
  // Copies the whole document, including platforms and members this function does not read.
  m.raw = raw;
  return m;
}

}  // namespace vantorel::shell::update
