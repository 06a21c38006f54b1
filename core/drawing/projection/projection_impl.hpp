#pragma once
// The steps of the projection that tests check on their own; used by
// projection.cpp only. Notation as in projection.hpp.
#include <optional>
#include <utility>
#include <vector>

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

// Gives pieces shorter than size·0.002 the visibility of a neighbour and
// merges equal neighbours, until no short piece is left among two or more.
void absorb_short_pieces(std::vector<EdgePiece>& pieces, const Frame& f);

// A Circle when the points sweep at least 359.9° around c, else an Arc.
ViewCurve circle_geometry(const std::vector<Point2>& p, Point2 c, double r);

// Joins the first pair of arcs that continue one another; false when none does.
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
