#pragma once
// Face pairs whose meshes cannot meet, proven before the collision sweep.
//
//   c          a centre: the centre of a sphere one of the two faces lies on
//   [lo, hi]   the radial extent of a face mesh about c: every point of
//              every triangle the collision sweep takes (the fan triangles
//              of each polygon) lies at a distance from c within it. hi is
//              the farthest corner (distance is convex); lo the nearest
//              point of any triangle (a degenerate one: its nearest corner
//              less its diameter), at least 0.
//   apart      one extent ends below the other's start by more than the
//              margin: kApartRelative of the corners' magnitudes (rounding
//              of the distances) plus kApartTriangleRatio of the largest
//              triangle diameter (the sweep's crossing test accepts points a
//              few 1e-12 of a triangle's size outside it)
//
// Meshes apart this way give the collision sweep no crossing segment, so a
// pair settled here yields exactly what the sweep would have given it (no
// curve), without building the sweep's boxes and grids. A ball inside a
// concentric ball is the case this serves: every pair is apart.
#include <cstddef>
#include <optional>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

struct RadialExtent {
  double lo = 0.0;
  double hi = 0.0;
  double magnitude = 0.0;     // the largest |corner coordinate| and |c| coordinate
  double max_diameter = 0.0;  // of any triangle
};

// The extent of the mesh's triangles about c; none for a mesh without
// triangles or with a corner that is not finite.
std::optional<RadialExtent> radial_extent(const mesh::PolygonMesh& mesh, const core::Point3& c);

// The extent in one pass over the corners and few nearest-point searches:
// hi, magnitude and max_diameter at or above radial_extent's, lo at or
// below it: the nearest corner less the largest triangle diameter (every
// point of a triangle lies within its diameter of each corner), less an
// allowance for the nearest-point search's rounding; a triangle too thin
// (an angle below about 1e-3) for that rounding to be bounded so takes the
// exact search, as radial_extent does. Meshes apart on these extents are
// apart on the exact ones (their margin is no smaller), so a pair settled
// here is settled as the exact test would settle it; a pair not settled here
// goes to the exact test. None where radial_extent gives none, and also for
// a position that is not finite or squares beyond their rounding bounds.
std::optional<RadialExtent> quick_radial_extent(const mesh::PolygonMesh& mesh, const core::Point3& c);

// The extent from the corners' reach alone, without a walk over the
// triangles: hi as quick_radial_extent gives it, magnitude the largest
// coordinate of c plus hi, max_diameter 2·hi (every corner lies within hi
// of c), each with the rounding allowance, and lo 0. It can only be the
// inner one of two extents apart, which is all it is asked for: a mesh that
// may lie inside another, whose own triangles then matter only through its
// reach and a millionth of their size. None for a mesh without triangles, a
// corner or a centre that is not finite, or a reach whose square lies beyond
// its rounding bounds.
std::optional<RadialExtent> corner_radial_extent(const mesh::PolygonMesh& mesh, const core::Point3& c);

// One extent lies wholly inside the other's inner radius, by more than the
// margin.
bool extents_apart(const RadialExtent& a, const RadialExtent& b);

// What the exact test of two meshes will say, from the outer mesh's exact
// extent and the inner one's corner extent alone. Apart: the corners reach
// no less than the inner mesh's triangles and their margin is no smaller, so
// the exact extents are apart too. Never apart: the outer mesh reaches the
// centre (inner bound 0) and at least as far as the inner mesh's corners, so
// neither exact extent can lie inside the other. Open otherwise: only the
// inner mesh's exact extent settles it.
enum class OuterVerdict { Apart, NeverApart, Open };
OuterVerdict outer_verdict(const RadialExtent& outer_exact, const RadialExtent& inner_corners);

// The centre of the sphere the surface is (a stored sphere, as placed, or a
// rational spherical patch), none for any other surface.
std::optional<core::Point3> sphere_centre(const geometry::Surface& surface);

}  // namespace vantorel::kernel::solid
