#pragma once
// Trimming of Unicode White_Space around a UTF-8 text.
#include <string_view>

namespace vantorel::base {

// True for the code points with Unicode's White_Space property.
bool is_white_space(char32_t c);

// The text without leading and trailing White_Space characters. Bytes that
// are not well-formed UTF-8 count as other characters and stop the trim.
std::string_view trim_white_space(std::string_view text);

}  // namespace vantorel::base
