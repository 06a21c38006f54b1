/*
 * Turns points and section settings into JSON values, making sure that no NaN or infinity, which
 * JSON cannot express, gets into them.
 */
#include "apps/mcp/tools/args/geometry_json.hpp"

#include <cmath>

#include "apps/mcp/tools/args/local_checks.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

json::Value xyz_to_json(const std::array<double, 3>& xyz) {
  json::Value::Array out;
  // Null keeps the position: (1, NaN, 3) becomes [1, null, 3].
  for (double v : xyz) out.emplace_back(std::isfinite(v) ? json::Value(v) : json::Value(nullptr));
  return out;
}

base::Result<json::Value, control::ControlClientError> section_to_json(const SectionArgs& section) {
  const char* axis = nullptr;
  switch (section.axis) {
    // Returns before the offset check, so even a NaN offset is accepted when the section is off.
    case SectionAxis::kOff: return json::Value("off");
    case SectionAxis::kX: axis = "x"; break;
    case SectionAxis::kY: axis = "y"; break;
    case SectionAxis::kZ: axis = "z"; break;
  }
  json::Map out{{"axis", axis}};
  if (section.offset) {
    if (!std::isfinite(*section.offset)) return base::Err(bad_request("section offset must be a finite number (mm)"));
    out.insert_or_assign("offset", *section.offset);
  }
  if (section.flip) out.insert_or_assign("flip", *section.flip);
  return json::Value(std::move(out));
}

}  // namespace vantorel::apps::mcp::tools
