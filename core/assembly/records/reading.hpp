#pragma once
// Omission words of the assembly record descriptions (each also says how an
// absent member reads), shared by every record of the library.
#include "base/json/json.hpp"

namespace vantorel::core::assembly {

namespace json = base::json;

// required: refused when absent, written always.
inline constexpr unsigned kMandatory = json::kRequired;
// defaulted: absent reads as the record's default, written always.
inline constexpr unsigned kDefaulted = json::kDefault;
// when set: an optional member, left out when absent (never written null);
// absent or null reads as none.
inline constexpr unsigned kWhenSet = json::kDefault | json::kSkipIfNone;

}  // namespace vantorel::core::assembly
