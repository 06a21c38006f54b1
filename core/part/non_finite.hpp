#pragma once
// The guard against saving numbers that cannot be read back.
//
// JSON text never yields NaN or an infinity, but operations compute
// numbers. The writer stays total and spells such a number `null`, which
// the readers refuse, so a document holding one could be saved but never
// reopened (and it never equals its own copy). Callers that save or commit
// a document ask this guard first and refuse with the path it names.
#include <optional>
#include <string>
#include <string_view>

#include "core/part/part_document.hpp"

namespace vantorel::core::part {

// The path of the first non-finite number in written order
// ("features[3].size[1]", "bodyStyles.b0.appearance.opacity"), or none.
std::optional<std::string> find_non_finite_number(const PartDocument& document);

// The same for the text another record's writer gave, where null likewise
// stands only for a number that was not finite: the path of its first
// null, or none. Text that does not read gives the empty path.
std::optional<std::string> find_null_path(std::string_view text);

}  // namespace vantorel::core::part
