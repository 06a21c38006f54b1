#pragma once
// Texts from outside (configuration, service answers, the page) trimmed and
// cut by Unicode's own rules: White_Space at both ends, lengths in scalar
// values, so that no character is ever split.
#include <cstddef>
#include <string>
#include <string_view>

namespace vantorel::shell::files {

// True for the 25 code points of Unicode's White_Space property.
bool is_unicode_white_space(char32_t c);

// `text` without White_Space at either end. Bytes that are not UTF-8 count
// as other characters and stop the trimming.
std::string_view trim_unicode_white_space(std::string_view text);

// The first `limit` scalar values of `text` (a stray byte counts as one).
std::string_view first_scalars(std::string_view text, std::size_t limit);

}  // namespace vantorel::shell::files
