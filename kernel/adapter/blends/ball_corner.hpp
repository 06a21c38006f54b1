#pragma once
// The spherical triangle left by the rolling ball where three circular
// fillets of one convexity meet at a three-edge vertex V: the three blend
// arcs about the ball centre K chained into one wire, on a sphere of the
// fillet radius about K placed so that the triangle sits on the sphere's
// equator (away from both poles and the seam), facing away from K at a
// convex corner and towards it at a concave one.
#include <array>
#include <cstdint>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"

namespace vantorel::kernel::adapter::blend {

base::Result<Face, BlendError> ball_corner_face(double radius, const Vertex& v,
                                                const Point3& ball_centre,
                                                const std::array<std::uint64_t, 3>& blends,
                                                const std::vector<EdgeBlend>& edge_blends,
                                                const BlendMap<VertexFace, Vertex>& corner_points,
                                                const BlendMap<BlendVertex, Edge>& corner_arcs);

}  // namespace vantorel::kernel::adapter::blend
