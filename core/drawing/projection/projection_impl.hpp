#pragma once
// The stages of the projection, each in a file of its own, listed by the
// numbers of their steps (project_view runs 2, 3 to 5, 1, 6 to 8, 9 to 11),
// and the steps that tests check on their own. Used by the projection's
// files and its tests only. Notation as in projection.hpp; a stage reads the
// frame and what the stages before it made, and writes only what it returns
// (or what it is handed).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/drawing/projection/occlusion.hpp"
#include "core/drawing/projection/records.hpp"

namespace vantorel::core::drawing::projection::detail {

// The lengths of one call.
struct Frame {
  Vector3 d, x, y;
  double size = 1.0;
  double eps = 0.0;
  double tiny2 = 0.0;
  double tolerance = 0.0;  // the scene's meshing tolerance
  double depth(const Point3& p) const { return dot(p.to_vec(), d); }
  Point2 view(const Point3& p) const { return {dot(p.to_vec(), x), dot(p.to_vec(), y)}; }
};

// Helpers every stage uses.
inline Point3 lerp(const Point3& a, const Point3& b, double t) { return a + (b - a) * t; }

inline double view_distance(const Point2& a, const Point2& b) {
  const double du = b.x - a.x, dv = b.y - a.y;
  return std::sqrt(du * du + dv * dv);
}

inline void extend_bounds(ProjectedView& out, const Point2& p) {
  if (p.x != p.x || p.y != p.y) return;
  out.min = {std::min(out.min.x, p.x), std::min(out.min.y, p.y)};
  out.max = {std::max(out.max.x, p.x), std::max(out.max.y, p.y)};
}

inline double mean_depth(const std::vector<Point3>& points, const Frame& f) {
  double sum = 0.0;
  for (const Point3& p : points) sum += f.depth(p);
  return sum / static_cast<double>(points.size());
}

// Step 1 (occluder_triangles.cpp): the occluders of the scene's triangles,
// cut at the section depth d0 when given, that may hide a point `asked` holds.
OccluderList occluder_triangles(const ProjectionScene& scene, const Frame& f,
                                std::optional<double> d0, const AskedCells& asked);

// Step 2 (section_cut.cpp): the loops where the section plane at depth d0
// cuts the scene's triangles, in the view.
std::vector<ViewLoop> section_loops(const ProjectionScene& scene, const Frame& f, double d0);

// Step 3 (edge_preparation.cpp): the scene edge made ready to project, or
// none for a seam that outlines nothing in this view.
std::optional<ProbedEdge> prepare_edge(const SceneEdge& edge, const ProjectionScene& scene,
                                       const Frame& f);
// Gives e probes just off the material beside a tangent edge on the body's
// outline, from the edge's stations; leaves it as it is without them.
void probe_off_material(ProbedEdge& e, const SceneEdge& edge, const Vector3& d, double tolerance);
// The parts of a tangent edge along which the body's outline runs on it.
std::vector<ProbedEdge> tangent_outline_parts(const SceneEdge& edge, const Frame& f);
// The points of a straight edge: 8 to 400 equal segments of about size/400.
std::vector<Point3> resample_line(const Point3& first, const Point3& last, const Frame& f);

// The circle through the view points, with the farthest any point lies off
// it, or none when they are collinear, stray from it, or form a short and
// nearly straight arc.
struct FittedCircle {
  Point2 center;
  double radius = 0.0;
  double deviation = 0.0;
};
std::optional<FittedCircle> fit_circle(const std::vector<Point2>& p);

// Step 5 (section_cut.cpp): appends to `out` the parts of e behind the
// section plane at depth d0.
void cut_edge(const ProbedEdge& e, double d0, const Frame& f, std::vector<ProbedEdge>& out);

// Step 6 (visibility_split.cpp): edge e (number `index`) split into pieces
// of one visibility, as `test` answers at its probes.
std::vector<EdgePiece> split_by_visibility(const ProbedEdge& e, std::size_t index,
                                           const OcclusionTest& test, const Frame& f);
// The length of a piece in the view.
double piece_length(const EdgePiece& piece, const Frame& f);
// Step 7: gives pieces shorter than size·0.002 the visibility of a
// neighbour and merges equal neighbours, until no short piece is left among
// two or more.
void absorb_short_pieces(std::vector<EdgePiece>& pieces, const Frame& f);
// The same, leaving the first (last) piece as it is when `spare_first`
// (`spare_last`) is set, however short.
void absorb_short_pieces(std::vector<EdgePiece>& pieces, const Frame& f, bool spare_first,
                         bool spare_last);
// Parts each piece where its view turns back by more than kFoldTurn.
void part_at_folds(std::vector<EdgePiece>& pieces, const Frame& f);

// After step 7 (visibility_changes.cpp): moves each change of visibility
// between an edge's pieces in `split` onto the nearest crossing of a visible
// line in front within `reach` of it, or else onto the end of one touching
// the edge near it.
// Returns, per edge, which of its end pieces' changes it put on a line:
// kFirstChangeOnLine, kLastChangeOnLine.
inline constexpr std::uint8_t kFirstChangeOnLine = 1, kLastChangeOnLine = 2;
std::vector<std::uint8_t> put_changes_on_lines(std::vector<std::vector<EdgePiece>>& split,
                                               const Frame& f, double reach);

// Step 9 (coverage.cpp): the runs of the pieces, taken in claiming order,
// that what was drawn before does not cover, in the view.
struct DrawnPiece {
  std::vector<Point2> view;
  std::size_t edge = 0;
  bool visible = true;
};
std::vector<DrawnPiece> uncovered_runs(const std::vector<EdgePiece>& sorted,
                                       std::span<const ProbedEdge> edges,
                                       const ProjectionScene& scene, const Frame& f);

// Step 10 (drawn_curves.cpp): the curve a run of edge e is drawn as. A
// curve drawn as a polyline is simplified so that each of `met` (the ends
// of other runs beside its segments) stays as near it as to the run's own
// points.
struct EndOnRun {
  std::size_t segment = 0;  // of the run's view points
  Point2 at;
};
ViewCurve drawn_geometry(const DrawnPiece& piece, const ProbedEdge& e, const Frame& f,
                         std::span<const EndOnRun> met = {});
// Per run, the ends of the other runs that lie beside a segment of it
// within the curves' simplification tolerance, in segment order; none for
// runs not drawn as curves.
std::vector<std::vector<EndOnRun>> run_ends_on_curves(const std::vector<DrawnPiece>& runs,
                                                      std::span<const ProbedEdge> edges,
                                                      const Frame& f);
// Extends the view's box by the curve as it is drawn (a circle's box is
// taken once arcs are joined).
void extend_bounds_by(ProjectedView& out, const ViewCurve& curve);
// A Circle when the points sweep at least 359.9° around c, else an Arc.
ViewCurve circle_geometry(const std::vector<Point2>& p, Point2 c, double r);

// Step 11 (drawn_curves.cpp): joins the first pair of arcs that continue one another; false when
// none does.
bool join_one_pair(std::vector<ProjectedPiece>& pieces, double j);
// Joins arcs as join_one_pair would until none is left to join, seeking
// each arc's partners only among the arcs with a centre near its own.
void join_continuing_arcs(std::vector<ProjectedPiece>& pieces, double j);

// The projection of project_body_edges, its occluders thinned to those whose
// box meets the asked boxes or (thin = false, the reference the thinning
// must reproduce) all of them; `occluders`, when given, receives how many
// the view kept.
ProjectedView project_view(const ProjectionScene& scene, const ViewFrame& frame,
                           const std::optional<Point3>& section_point, bool thin, std::size_t* occluders);

}  // namespace vantorel::core::drawing::projection::detail
