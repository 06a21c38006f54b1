#pragma once
// Flat triangles for a polygon-bounded face that is not flat: the polygons
// projected onto the plane of the fitted normal, holes bridged into the
// outer ring, the ring cut by ear clipping, the result accepted only when
// its area is the polygons' area. A simpler fallback serves single polygons.
// Cost grows with the cube of the vertex count, so the full method takes at
// most 512 positions and the fallback clips ears only up to 64 vertices (a
// fan beyond).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/io/load/faceted_support.hpp"

namespace vantorel::kernel::io::load {

using KeyTriangle = std::array<std::uint64_t, 3>;

// Polygons as vertex keys, the outer first, each in its bound's orientation.
std::optional<std::vector<KeyTriangle>> triangulate_polygon_face(
    const std::vector<std::vector<std::uint64_t>>& polygons, const FacetedPointMap& points,
    const Vector3& normal);

// Never fails: m − 2 triangles for m ≥ 3 keys.
std::vector<KeyTriangle> triangulate_polygon_fallback(const std::vector<std::uint64_t>& keys,
                                                      const FacetedPointMap& points,
                                                      const Vector3& normal);

}  // namespace vantorel::kernel::io::load
