#pragma once
// Small text rules shared by the control client and the server: Unicode
// white space (the White_Space property, not only blanks) and the
// "cannot ...: {message} (os error N)" spelling of system errors.
#include <string>
#include <string_view>

namespace vantorel::apps::mcp::control {

bool is_unicode_space(char32_t c);

// The scalar starting at byte `i` and its length in bytes; an ill-formed
// byte gives U+FFFD of length 1.
char32_t decode_utf8_at(std::string_view text, std::size_t i, std::size_t& length);

// `text` without leading and trailing Unicode white space. Bytes that are not
// UTF-8 count as non-space.
std::string_view trim_unicode(std::string_view text);

// "{strerror} (os error N)"
std::string os_error_text(int error_number);

}  // namespace vantorel::apps::mcp::control
