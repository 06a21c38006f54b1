#include "core/regen/report/feature_warnings.hpp"

#include <cctype>

namespace vantorel::core::regen {

namespace {

constexpr std::string_view kSeparator = "; ";

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Skips a run of decimal digits; npos when there is none.
std::size_t after_digits(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  return end == at ? std::string_view::npos : end;
}

// "warning: …", "its cut does nothing…" or "<n> of <m> instances cut nothing…".
bool starts_warning(std::string_view text) {
  if (starts_with(text, "warning: ") || starts_with(text, "its cut does nothing")) return true;
  std::size_t at = after_digits(text, 0);
  if (at == std::string_view::npos || !starts_with(text.substr(at), " of ")) return false;
  at = after_digits(text, at + 4);
  return at != std::string_view::npos && starts_with(text.substr(at), " instances cut nothing");
}

}  // namespace

std::vector<std::string> feature_warnings(std::string_view message) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= message.size()) {
    // The next place where "; " is followed by a warning.
    std::size_t cut = message.find(kSeparator, start);
    while (cut != std::string_view::npos && !starts_warning(message.substr(cut + kSeparator.size())))
      cut = message.find(kSeparator, cut + 1);
    const std::string_view piece = message.substr(start, cut == std::string_view::npos ? message.npos : cut - start);
    if (starts_warning(piece)) out.emplace_back(piece);
    if (cut == std::string_view::npos) break;
    start = cut + kSeparator.size();
  }
  return out;
}

}  // namespace vantorel::core::regen
