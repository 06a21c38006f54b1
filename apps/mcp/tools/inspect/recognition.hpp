#pragma once
// What recognize_features makes of the desktop's recognition reply: per
// body a counterbore or counterdrill moved into the hole it belongs to, the
// holes grouped by size or hole-wizard label, every feature list
// counted and cut to `max_items`, the planar faces reduced to their number
// unless they were asked for; then the edit advice and the units. A reply
// of any shape gives an answer.
#include <cstddef>
#include <string>

#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// Rounds the reply and rewrites it in place (see above).
void condense_recognition(base::json::Value& reply, std::size_t max_items, bool include_planes);

// "Ø6.6 through", "Ø10 blind", "M6 counterbore (f3)", "custom hole (?)".
std::string hole_label(const base::json::Value& hole);

}  // namespace vantorel::apps::mcp::tools
