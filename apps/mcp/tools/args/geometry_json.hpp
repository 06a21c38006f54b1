#pragma once
// Points, directions and section planes as the control requests carry
// them.
#include <array>

#include "apps/mcp/control/errors.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

// [x, y, z] as doubles; a value that is not finite is null.
base::json::Value xyz_to_json(const std::array<double, 3>& xyz);

// "off", or {"axis", "offset"?, "flip"?}; a non-finite offset is refused.
base::Result<base::json::Value, control::ControlClientError> section_to_json(const SectionArgs& section);

}  // namespace vantorel::apps::mcp::tools
