/*
 * Lower-cases text by way of UTF-16, which ICU's `u_strToLower` works on. If the text is too long
 * or a step fails, the result is the UTF-8-repaired text with its case unchanged, and callers get
 * no sign of it.
 */
#include "apps/mcp/tools/args/lower_case.hpp"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <vector>

#include "base/utf8.hpp"

namespace vantorel::apps::mcp::tools {

std::string lower_case_text(std::string_view text) {
  const std::string valid = base::lossy_utf8(text);
  // Keeps the casts of the input length to `int32_t` in range.
  if (valid.size() > static_cast<std::size_t>(INT32_MAX / 4)) return valid;
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  // Each UTF-8 byte yields at most one UTF-16 unit, so this always fits, with room for the
  // terminator.
  std::vector<UChar> in(valid.size() + 1);
  u_strFromUTF8(in.data(), static_cast<int32_t>(in.size()), &units, valid.data(), static_cast<int32_t>(valid.size()),
                &status);
  if (U_FAILURE(status)) return valid;
  // Lower-casing can lengthen a text (U+0130 becomes two units): ask for
  // the length first when the first buffer is short.
  std::vector<UChar> lower(static_cast<std::size_t>(units) + 16);
  int32_t lower_units =
      u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), in.data(), units, "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // ICU calls do nothing while the status holds a failure, so the retry needs it cleared.
    status = U_ZERO_ERROR;
    lower.resize(static_cast<std::size_t>(lower_units) + 1);
    lower_units = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), in.data(), units, "", &status);
  }
  if (U_FAILURE(status)) return valid;
  // One UTF-16 unit needs at most three UTF-8 bytes.
  std::string out(static_cast<std::size_t>(lower_units) * 3 + 4, '\0');
  int32_t bytes = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &bytes, lower.data(), lower_units, &status);
  if (U_FAILURE(status)) return valid;
  out.resize(static_cast<std::size_t>(bytes));
  return out;
}

}  // namespace vantorel::apps::mcp::tools
