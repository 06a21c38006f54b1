#pragma once
// UTF-8 validity as Unicode defines it: no overlong forms, no surrogates
// (U+D800..U+DFFF), nothing above U+10FFFF, no truncated sequences.
#include <string_view>

namespace vantorel::base {

bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace vantorel::base
