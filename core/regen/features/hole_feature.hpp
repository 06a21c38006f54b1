#pragma once
// The hole feature: one identical hole below the placement plane at every
// given point. Each point gets its depth from the end condition, a note when
// the plane floats above the target, its cutting tools (bore, drill-point
// cone, counterbore, countersink, counterdrill), a hole record with its
// drawing callout and, for a tapped hole, a thread record. The tools of all
// points come back in one list of cuts so that many holes are cut at once;
// drill-point cones are registered so that a cone that cannot be cut only
// leaves the bottom flat.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/part/features/hole.hpp"
#include "core/regen/features/tool_solid.hpp"
#include "core/regen/holes/hole_spec.hpp"

namespace vantorel::core::regen {

base::Result<std::vector<ToolSolid>, std::string> evaluate_hole(RegenContext& context, std::string_view feature_id,
                                                                const part::Hole& hole, const Placement& placement);

// In the feature's own coordinates: the hole starts at `origin` on a plane
// whose unit normal `normal` points out of the material and runs `depth`
// down. The bore and the counterbore rise `lift` above the plane (a through
// hole clears the face it starts on). Order: bore, drill point, counterbore,
// countersink, counterdrill. `whole_flat_sides` as for revolve_hole_profile.
base::Result<std::vector<ShapeHandle>, std::string> build_hole_tools(
    const KernelOperations& kernel, const HoleSpec& spec, const Point3& origin,
    const Vector3& normal, double depth, bool depth_limited, double lift = 0.0,
    bool whole_flat_sides = false);

// The solid swept by the closed polygon of (radius, height) points turned a
// full turn about the axis through `origin` along `normal`. With
// `whole_flat_sides` each flat side is one face, as a full-turn revolve's
// are (the document's face numbering decides); else four quarters.
base::Result<ShapeHandle, std::string> revolve_hole_profile(
    const KernelOperations& kernel, const std::vector<std::array<double, 2>>& points,
    const Point3& origin, const Vector3& normal, bool whole_flat_sides = false);

// How far the body's box reaches from `point` along `direction` (at least
// 0; 0 when the box cannot be had).
double reach_along_axis(const RegenContext& context, std::size_t body, const Point3& point,
                        const Vector3& direction);

// The drawing callout, one text per line.
std::vector<std::string> format_hole_callout(const HoleSpec& spec, bool through, bool depth_limited, double depth);

// " THRU", " ↧<depth>" or nothing.
std::string callout_depth_text(bool through, bool depth_limited, double depth);

}  // namespace vantorel::core::regen
