#pragma once
// The size of a body: the axis-aligned box of its vertices and of points
// along its edges (so that a curved edge bulging beyond its ends lies
// inside). Most of the adapter's tolerances scale with its diagonal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/shell_facts_memo.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;

struct BoundingBox {
  Point3 min;
  Point3 max;

  double diagonal() const { return core::magnitude(max - min); }
  friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

using BoxMemo = ShellFactsMemo<std::optional<BoundingBox>>;

// The boxes below take an edge's curve at this many steps, 17 points.
inline constexpr std::size_t kBoxEdgeSamples = 16;

// The box holding `b` and, when there is one, `a`.
BoundingBox merged(const std::optional<BoundingBox>& a, const BoundingBox& b);

// Whether `inner` lies within `outer` grown by `slack` on every side.
bool box_within(const BoundingBox& inner, const BoundingBox& outer, double slack = 0.0);

// count + 1 points at evenly spaced parameters of the edge's curve, both
// ends included, running the way the edge does (the curve is copied under
// its lock and reversed for an inverted edge).
std::vector<Point3> sample_edge_points(const topology::Edge& edge, std::size_t count);

// The box of the vertex points of the face's wires as shells_bounding_box
// takes them (the front vertex of each edge use, in wire order); none when
// none is finite. Merged face by face in shell order, then with the
// edge_samples_box of each of solid_unique_edges in order, these give
// shells_bounding_box bit for bit: a corner is the first extreme value met
// either way.
std::optional<BoundingBox> face_vertices_box(const topology::Face& face);

// The parameters sample_edge_points evaluates a curve whose range is `range`
// at, in its order, bit for bit.
std::vector<double> sample_parameters(std::pair<double, double> range, std::size_t count);

// The box of every boundary vertex and of 17 points along each distinct edge
// of each shell (sampled in parallel); points with a coordinate that is not
// finite are skipped. None when no finite point was found.
std::optional<BoundingBox> shells_bounding_box(std::span<const topology::Shell> shells);

// The same box without the vertex points: the extent the edge curves give.
// A vertex that its edges' curves do not reach (a corrupted one) cannot
// stretch it.
std::optional<BoundingBox> edge_curves_bounding_box(std::span<const topology::Shell> shells);

// Whether a face of `shell` has an edge in one of its wires.
bool shell_has_edge(const topology::Shell& shell);

// The box of the shells among `shells` that have no edge at all (a whole
// sphere or torus as one face), which the boxes above cannot see: 17 × 17
// points spread evenly over the parameter rectangle of each of their faces'
// surfaces, both ends of each direction included. Points that are not finite
// and surfaces that are unbounded or cannot be evaluated are skipped; none
// when no shell is edgeless or no point was found.
std::optional<BoundingBox> edgeless_shells_box(std::span<const topology::Shell> shells);

// `box` widened by edgeless_shells_box(shells). Sized by nothing else, a
// shell without edges would be measured or meshed at an absolute tolerance
// however large it is (a ball of radius 1e5 in hundreds of millions of
// triangles), or not at all; for shells that all have edges `box` comes back
// as it was, bit for bit.
std::optional<BoundingBox> with_edgeless_shells(std::optional<BoundingBox> box,
                                                std::span<const topology::Shell> shells);

// The box of the 17 samples of one edge (as sample_edge_points takes them);
// none when no sample is finite.
std::optional<BoundingBox> edge_samples_box(const topology::Edge& edge);

// One shell's box kept in its parts, so that a caller who replaces a few
// edge curves can have the new box without sampling the other edges again:
// the box of its wires' vertex points and, per distinct edge in
// shell_unique_edges order, the box of its samples. box() gathers them in
// that order, which is the order shells_bounding_box meets the same points
// in: the same box for a single shell, bit for bit.
struct ShellBoxParts {
  std::optional<BoundingBox> vertices;
  std::vector<std::optional<BoundingBox>> edges;
  std::optional<BoundingBox> box() const;
};
ShellBoxParts shell_box_parts(const topology::Shell& shell);
// The same parts, with the edges and the points each edge's box was taken
// from: edges[n] is distinct edge n as shell_unique_edges gives it (its
// first use, in the direction of that use) and samples[n] what
// sample(edges[n], 16) gave for it, sample_edge_points or a sampler that
// takes its points at the same parameters the same way round.
using EdgeSampler = std::vector<Point3> (*)(const topology::Edge& edge, std::size_t count);
ShellBoxParts shell_box_parts(const topology::Shell& shell, std::vector<std::vector<Point3>>& samples,
                              std::vector<topology::Edge>& edges, EdgeSampler sample = sample_edge_points);
// The same for the shell's distinct edges given, as shell_unique_edges
// lists them.
ShellBoxParts shell_box_parts(const topology::Shell& shell, std::span<const topology::Edge> edges,
                              std::vector<std::vector<Point3>>& samples, EdgeSampler sample = sample_edge_points);

// shells_bounding_box, shell by shell, each shell's box remembered on the
// thread (a ShellFactsMemo) so that the operations of one boolean, and the
// next boolean on its result, do not sample a large body again. The same
// extents as shells_bounding_box (of several shells, a zero bound may carry
// the other sign); the diagonal is the same. A shell is known by its wires,
// surface and orientation, not by its curves' contents: the curve handles of
// a shell whose box is remembered must never be set in place (give a changed
// shell new handles, as the seams' copies get).
std::optional<BoundingBox> remembered_shells_box(std::span<const topology::Shell> shells);

// Holds the thread's round of remembered boxes open while it lives, so that
// every shell one operation meets (its operands, the result it hands out)
// stays remembered until it ends: a round drops what it did not meet only
// once that outnumbers what it met, and calls made each in a round of its
// own would drop the body between two questions about it.
class ShellBoxRound {
 public:
  ShellBoxRound();
  ShellBoxRound(const ShellBoxRound&) = delete;
  ShellBoxRound& operator=(const ShellBoxRound&) = delete;

 private:
  BoxMemo::Round round_;
};

// Records `box` as the box of `shell` for remembered_shells_box. The caller
// vouches that it is what shell_box_parts(shell).box() gives, and that the
// shell's curve handles will not be set in place afterwards.
void remember_shell_box(const topology::Shell& shell, const std::optional<BoundingBox>& box);

// Shells whose box remembered_shells_box or remember_shell_box had to take
// in (not found) on this thread so far, for tests.
std::uint64_t remembered_boxes_measured();

}  // namespace vantorel::kernel::adapter
