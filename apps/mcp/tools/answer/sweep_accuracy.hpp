#pragma once
// How near a part's helical sweeps are to the sweeps they stand for. A sweep
// along a helix is built by skinning its profile through copies set every
// 15° at most (24 a turn): the body is an exact solid, so what is measured
// on it is exact for it, but it lies just inside the exact sweep. Measured
// against the exact volume (profile area times the length its centroid
// travels), springs of whole turns of any size, radius, pitch and profile
// come out 2.5e-4 below it, and a helix that ends one copy past a whole turn
// up to 7e-4 below: 0.1 % bounds both. A sweep along lines and arcs is the
// exact sweep (each arc's stretch its profile revolved or carried about the
// arc's axis), so it has no note. Pure; never fails.
#include <string>
#include <vector>

#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// One sentence per built sweep (neither suppressed nor failed) whose path
// is a helix, in feature order: "spring: a sweep along a
// helix, built through profile copies every 15° at most; its body's
// volume and mass lie less than 0.1 % below those of the exact sweep".
std::vector<std::string> sweep_accuracy_notes(const base::json::Value& document, const base::json::Value& report);

}  // namespace vantorel::apps::mcp::tools
