#pragma once
// Exact curves for the edges a boolean leaves behind. Where two faces cross,
// the pipeline gives the new edge an intersection curve (a leader curve and
// the two surfaces, evaluated by nearest-point searches); many of those are
// really straight segments or circular arcs. exact_edge_curves finds them:
// per edge, a Line from the front to the back vertex point, a rational
// circular arc that starts at the front vertex point, or none (keep the
// curve). Every doubt gives none; only a raised token leaves by unwinding.
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Every edge of the shells once, at its first use: shells, faces and the
// wires as each face walks them, in order. Each edge is given in its own
// direction (flag set) and shares its vertex and curve handles.
class UniqueEdges {
 public:
  explicit UniqueEdges(std::span<const topology::Shell> shells);
  std::optional<topology::Edge> next();
  // The remaining edges, in order.
  std::vector<topology::Edge> collect();

 private:
  std::vector<topology::Edge> edges_;
  std::size_t next_ = 0;
};

// The points an examination judges a curve by at each of `ts` (out[i] at
// ts[i]): for an intersection curve the crossings found to rounding where
// its surfaces have a closed form (geometry::intersection_curve_crossings,
// within the general search's convergence tolerance of the curve's own
// points and far cheaper, each searched from its neighbour's), for any
// other curve its own points. `out` is at least as long as `ts`.
void examined_points(const topology::Curve& curve, std::span<const double> ts, std::span<core::Point3> out);

// The parameters of the seam samples of a curve whose range is `range`:
// those of sample_parameters(range, count) and those the examination takes
// its samples at, in increasing order, each once.
std::vector<double> seam_sample_parameters(std::pair<double, double> range, std::size_t count);

// An edge's samples for a box that also feeds the examination: for an
// intersection curve its examined points at seam_sample_parameters, along
// the stored curve whichever way the edge runs (a box is the same either
// way, and the examination takes the curve in its own direction); for any
// other curve sample_edge_points(edge, count).
std::vector<core::Point3> sample_seam_points(const topology::Edge& edge, std::size_t count);

// sample_seam_points(edge, count), with the samples of every edge that is
// not an intersection curve remembered by its curve's identity stream, its
// direction and the count: the seams of a plate cut hole after hole sample
// the edges of every earlier hole at each cut, and those curves are the
// same at every cut (the copies carry them bit for bit). An intersection
// curve is new with its cut and is sampled every time.
std::vector<core::Point3> remembered_seam_points(const topology::Edge& edge, std::size_t count);

// Edges sampled and edges answered from memory by remembered_seam_points
// since the process started or the memo was cleared (tests).
struct SeamSampleMemoCounts {
  std::uint64_t measured = 0;
  std::uint64_t remembered = 0;
};
SeamSampleMemoCounts seam_sample_memo_counts();
void clear_seam_sample_memo();

// Examined points of an edge's curve that were taken already (to rounding:
// they may come from searches started elsewhere), at these
// parameters of the curve in its own direction (points[k] at parameters[k]).
struct KnownCurvePoints {
  std::span<const double> parameters;
  std::span<const core::Point3> points;
};

// The crossing of a plane and a sphere, a circle in closed form: its
// centre (the sphere centre's foot on the plane), radius and unit normal
// (the plane's), with the plane's offset along that normal and the sphere.
struct PlaneSphereCrossing {
  core::Point3 centre;
  double radius = 0.0;
  core::Vector3 normal;
  double offset = 0.0;
  core::Point3 sphere_centre;
  double sphere_radius = 0.0;
};

// The circle of an intersection curve of a plane and a sphere (either
// way round, the sphere under a similarity placement); none for any other
// pair, or a plane that misses the sphere or meets it in a circle no
// larger than tol.
std::optional<PlaneSphereCrossing> plane_sphere_crossing(const geometry::IntersectionCurve& crossing,
                                                         double tol);

// The crossing search leaves the ends of a plane–sphere crossing up to
// about 1e-6 off its circle, and an arc pinned to such a vertex bends away
// from the circle over its first span. Each vertex that ends such an edge
// is moved onto the exact geometry: where two such circles of one sphere
// meet (a corner of two cutting planes), to the point of both planes and
// the sphere; elsewhere, where every such edge there lies on one circle,
// to its nearest point of that circle. A vertex whose
// settled point lies farther than 10 × tol stays where it is. The moved
// vertices come back.
std::unordered_set<topology::VertexId> settle_plane_sphere_vertices(std::span<const topology::Edge> edges,
                                                                    double tol);

// The straight edges among `edges` that end at a moved vertex and whose
// lines ran from vertex to vertex (their ends within 20 × tol of the
// vertices in all), their
// lines drawn again between their vertices: the cutting planes' common
// lines run through the settled corners exactly. Their indices come back.
std::vector<std::size_t> follow_moved_vertices(std::span<const topology::Edge> edges,
                                               const std::unordered_set<topology::VertexId>& moved,
                                               double tol);

// One replacement per edge, element i for edge i, computed on the pool.
// Straightness and roundness are judged within `tol`; the curve ends must
// lie within 10 × tol of the vertices. The samples that test a curve are
// its examined points, while a circle is built through the curve's own
// points. known[i], where given, holds examined points of edge i's curve: a
// test sample whose parameter is one of them bit for bit takes the known
// point instead of searching for it again.
std::vector<std::optional<topology::Curve>> exact_edge_curves(
    std::span<const topology::Edge> edges, double tol, const std::optional<CancelToken>& token,
    std::span<const KnownCurvePoints> known = {});

}  // namespace vantorel::kernel::adapter
