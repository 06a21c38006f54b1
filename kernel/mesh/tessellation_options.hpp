#pragma once
// The parameters of one tessellation call. The caller owns the record; the
// stages only read it.
//
// The member defaults are the values every caller in the system passes for
// the structuring options and the search limit; `tolerance` has no sensible
// default and must be set (the shell driver refuses anything below 1e-6).
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>

namespace vantorel::kernel::mesh {

// What the structuring filter makes of a face's triangles. The enumerators
// carry a `k` because X11 headers, which the desktop program includes,
// define a macro `None`.
enum class StructuringMode : std::uint8_t {
  kNone = 0,           // triangles stay as the triangulation made them
  kPairTriangles = 1,  // adjacent, nearly coplanar triangle pairs become quads
  kAllQuads = 2,       // as kPairTriangles, then every left-over triangle becomes three quads
  kIsoGrid = 3,        // trimmed faces on an iso-parameter grid, filled by the triangulation
};

// The turn of the normal the display meshes leave unrefined: 12 degrees.
inline constexpr double kDisplayNormalAngleLimit = 0.20943951023931953;

struct TessellationOptions {
  // Largest turn of the normal (of the tangent, for edge polylines) left
  // unrefined, in radians. Absent: edge polylines use 90 degrees and the
  // other stages skip their angle criteria.
  std::optional<double> normal_angle_limit;
  // Largest signed height of the fourth vertex above the plane of a triangle
  // pair that may still become a quad.
  double quad_plane_tolerance = 0.01;
  // A merged quad is kept only when its shape score is below this.
  double quad_score_limit = 1.0;
  // Normals of a split vertex are averaged only within this angle (radians).
  double normal_merge_angle = std::numbers::pi / 4.0;
  // Smallest area of each of the three quads of a split triangle.
  double split_min_area = 1e-12;
  // Largest corner angle of each of the three quads of a split triangle (radians).
  double split_max_corner_angle = 3.0543261909900763;
  StructuringMode structuring = StructuringMode::kNone;
  // Chord tolerance of every division, in model units; at least 1e-6.
  double tolerance = 0.0;
  // Iteration limit of the boundary projection's parameter searches.
  std::size_t search_trials = 100;
  // Size-relative tolerance of the first pass's boundary point search; 0
  // switches that test off. The retry pass ignores it.
  double size_tolerance = 0.0;
  // Refined spline grids split a deviating cell only across a direction
  // that bends where the other one is straight (the measuring meshes of
  // volumes and mass properties), instead of along its longer extent: a
  // slender cylinder's side then gets rows for its bend, not thousands
  // along its straight length.
  bool bending_grids = false;
  // Trimmed faces get the grid their chord tolerance asks for and no more:
  // without the minimum of segments per direction by iso-line length that
  // display meshes keep so that a face never looks faceted along a
  // direction the chord test finds straight. For meshes that only decide
  // (the boolean's face pairs and classification), where a flat strip of a
  // cylinder's side is as good as 32 rows of it.
  bool chord_grids = false;
  // Measuring meshes of a face whose one loop runs around its parameter box
  // leave out the rows that the segment minimum adds along a straight
  // direction, all but the first and the last, where neighbouring rulings
  // lie in one plane (a cylinder's, cone's or extrusion's side): each strip
  // between two columns is then one flat quad, and two triangles of it sum
  // to what its rows do. For mass properties, which read only those sums;
  // their grids also split a cell along the direction it bends in
  // (traits::GridMarking::kBendingShares), and a face is taken for planar
  // only where its points lie in its plane.
  bool ruled_strips = false;
  // A revolution's turn divided by its chord in a power of two of steps
  // (traits::RotationSteps::kChordPowerOfTwo) instead of the rule every
  // other mesh keeps: for mass properties, whose two passes at t and 4t
  // then cut it into exactly n and n / 2 steps.
  bool chord_rotation = false;
  // With chord_rotation, for the fine of the two measuring passes: the
  // grid of a face bounded along its parameter lines is the coarse pass's
  // (four times the tolerance) with every interval halved
  // (traits::RotationSteps::kHalvedCoarsePass), so that the two passes'
  // grids nest as their extrapolation assumes.
  bool halved_coarse_grids = false;
  // With chord_grids: faces trimmed by parameter lines alone take the
  // measuring meshes' ruled grids (a cylinder's side cut only across its
  // bend, no rows along its straight length). The boolean sets it for an
  // operand pair that solid::ruled_grids_fit accepts: no curved face of one
  // can meet a curved face of the other, and planes cut the sides square.
  // A crossing of two curved faces, or of a tilted plane and a side, is
  // sampled along the leader the two meshes' crossing gives, whose density
  // follows the rows (crossing cylinders came out farther from their
  // closed forms on the lean grid).
  bool ruled_chord_grids = false;

  friend bool operator==(const TessellationOptions&, const TessellationOptions&) = default;
};

}  // namespace vantorel::kernel::mesh
