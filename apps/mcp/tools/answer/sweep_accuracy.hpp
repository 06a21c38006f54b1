#pragma once
// How near a part's curved sweeps are to the sweeps they stand for. A sweep
// along arcs or a helix is built by skinning its profile through copies set
// every 15° at most along each curved run (24 a helix turn): the body is an
// exact solid, so what is measured on it is exact for it, but it lies just
// inside the exact sweep. Measured against the exact volume (profile area
// times the length its centroid travels), springs of whole turns and pipe
// bends of any size, radius, pitch and profile come out 2.5e-4 below it, and
// a helix that ends one copy past a whole turn up to 7e-4 below: 0.1 %
// bounds both. Pure; never fails.
#include <string>
#include <vector>

#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// One sentence per built sweep (neither suppressed nor failed) whose path
// has an arc or is a helix, in feature order: "spring: a sweep along a
// helix, built through profile copies every 15° at most; its body's
// volume and mass lie less than 0.1 % below those of the exact sweep".
std::vector<std::string> sweep_accuracy_notes(const base::json::Value& document, const base::json::Value& report);

}  // namespace vantorel::apps::mcp::tools
