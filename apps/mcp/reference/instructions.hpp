#pragma once
// The instructions an AI client reads at initialize: the full text of the
// full tool profile and the compact text of the core profile, whose worked
// example is filled in from the same JSON pieces wherever it occurs.
#include <string>
#include <string_view>

namespace vantorel::apps::mcp::reference {

std::string_view full_instructions();

// The compact template with every placeholder filled.
std::string compact_instructions();

// The pieces of the worked example, as the compact text shows them.
std::string_view example_parameter_values();
std::string_view example_sketch_feature();
std::string_view example_extrude_feature();
std::string_view example_hole_feature();
// The one apply_operations call that builds the whole plate.
std::string example_one_call();

}  // namespace vantorel::apps::mcp::reference
