#pragma once
// Repairs of the add-feature operations a small model sends: members put
// beside the feature instead of inside it, hole positions in shorthand, and
// "operation": "add" on the first solid of a part that has nothing to add
// to. JSON only: the operation and feature formats are the desktop's, and
// nothing else of them is checked here.
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// One pass over an operation list. `body_exists` says whether the part has
// a body at the start of the list; while it is false the first solid
// feature loses an "operation": "add". Never fails.
void normalize_add_feature_ops(base::json::Value::Array& operations, bool body_exists);

// "holes"/"centers"/"positions" become "points"; "symmetric": {"x", "y"}
// becomes the four points [-X,-Y], [X,-Y], [X,Y], [-X,Y].
void expand_hole_pattern(base::json::Map& feature);

// A number as its negated double (10 gives -10.0), a string s as "-(s)",
// anything else unchanged.
base::json::Value negate_coordinate(const base::json::Value& coordinate);

}  // namespace vantorel::apps::mcp::tools
