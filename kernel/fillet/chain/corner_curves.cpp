/*
 * Both cuts here follow one scheme: curve searches find where the fillets' contact curves stop,
 * the points found become the cut's two vertices, and crossing_edge runs a new curve between them.
 * The contact-curve parameters also serve as the guesses from which the points in between are
 * searched. Neighbour and seam edges are cut through context.edge_cut_cache. A failed step returns
 * its error at once, so the later steps can rely on the earlier results.
 */
#include "kernel/fillet/chain/corner_curves.hpp"

#include <optional>
#include <vector>

#include "base/checked.hpp"
#include "kernel/fillet/geometry/curve_search.hpp"
#include "kernel/fillet/geometry/rolling_ball.hpp"
#include "kernel/fillet/surfaces/fillet_utilities.hpp"

namespace vantorel::kernel::fillet {

namespace {

using CutResult = base::Result<JunctionCut, FilletError>;

std::pair<double, double> u_range(const NurbsSurface& s) { return s.parameter_range().first; }

Point3 midpoint(const Point3& a, const Point3& b) { return a + (b - a) * 0.5; }

// The 31 crossing samples of S with T between the guesses g_a (start side)
// and g_b, framed by the two vertices' points; nothing when a sample finds
// no crossing.
std::optional<std::vector<Point3>> crossing_points(const NurbsSurface& s, const NurbsSurface& t,
                                                   double g_a, double g_b, const Vertex& start,
                                                   const Vertex& end) {
  const auto [u0, u1] = u_range(s);
  std::vector<Point3> points{start.point()};
  // Each crossing leaves its place on T in context.y_start, and that starts the search at the next
  // sample. The samples must therefore run in order along u; the first has no hint.
  std::optional<Point2> hint;
  for (int k = 1; k <= 31; ++k) {
    // The guess moves in step with u: with g_a = 0.2 and g_b = 0.6, sample k = 8 has f = 0.25 and
    // starts from v = 0.3. k = 0 and k = 32 are left out because the vertices stand there.
    const double f = k / 32.0;
    const double u = u0 + (u1 - u0) * f;
    IsoGapContext context{s, u, t, hint};
    const IsoCrossing crossing = iso_curve_crossing(context, g_a + (g_b - g_a) * f);
    if (!crossing.found) return std::nullopt;
    hint = context.y_start;
    // The point is taken on S, at the v found, so the inner points lie on the fillet even where
    // the crossing with T is only met within a tolerance.
    points.push_back(s.evaluate(u, crossing.v));
  }
  points.push_back(end.point());
  return points;
}

// The caller passes both messages, so a missed crossing and a failed interpolation are reported in
// the terms of its own cut. g_a belongs to the start vertex and g_b to the end vertex; swapping
// one pair alone would send the guesses the wrong way.
base::Result<Edge, FilletError> crossing_edge(const NurbsSurface& s, const NurbsSurface& t,
                                              double g_a, double g_b, const Vertex& start,
                                              const Vertex& end, const char* no_crossing,
                                              const char* no_curve) {
  const std::optional<std::vector<Point3>> points = crossing_points(s, t, g_a, g_b, start, end);
  if (!points) return base::Err(FilletError::geometry_failed(no_crossing));
  std::optional<RationalCurve> curve = interpolate_through_points(*points);
  if (!curve) return base::Err(FilletError::geometry_failed(no_curve));
  return Edge(start, end, SharedCurve(FilletCurve(std::move(*curve))));
}

}  // namespace

// Needs end.end_face to be set, which cut_junction tests before it calls.
CutResult end_curve_cut(JunctionContext& context, const NurbsSurface& surface,
                        const ChainEndNeighbours& end) {
  constexpr const char* kMissed = "fillet does not reach the end face";
  const std::size_t face = end.end_face.value();
  const NurbsSurface target = oriented_surface(base::checked_at(context.faces, face));
  const RationalCurve row0 = surface.row_curve(0);
  const RationalCurve last_row = surface.row_curve(surface.n_u() - 1);
  // The contact curves are searched against the neighbour edges, not the end face, because the new
  // vertices have to lie on those edges to cut them.
  const auto a = search_curve_intersection(row0, oriented_curve(end.shared_neighbour));
  if (!a) return base::Err(FilletError::geometry_failed(kMissed));
  const auto b = search_curve_intersection(last_row, oriented_curve(end.side_neighbour));
  if (!b) return base::Err(FilletError::geometry_failed(kMissed));
  const double v_a = a->first, v_b = b->first;

  auto row0_vertex = cut_seam_edge_at_contact(end.shared_neighbour, end.end_vertex,
                                              row0.evaluate(v_a), context.edge_cut_cache);
  if (!row0_vertex) return base::Err(row0_vertex.error());
  auto last_vertex = cut_seam_edge_at_contact(end.side_neighbour, end.end_vertex,
                                              last_row.evaluate(v_b), context.edge_cut_cache);
  if (!last_vertex) return base::Err(last_vertex.error());
  auto cut = crossing_edge(surface, target, v_a, v_b, row0_vertex.value(), last_vertex.value(),
                           kMissed, "interpolate end curve");
  if (!cut) return base::Err(cut.error());
  // Recorded last, once the curve exists, so a failure in this cut leaves no insertion behind for
  // it.
  context.end_curve_insertions.push_back({face, cut.value()});
  // Only one fillet stops here, so the same pair of parameters fills the previous and the next
  // side.
  return JunctionCut{v_a, v_b, v_a, v_b, row0_vertex.value(), last_vertex.value(), cut.value()};
}

CutResult mitre_cut(JunctionContext& context, const NurbsSurface& previous,
                    const NurbsSurface& next, const Edge& seam, const Vertex& junction) {
  constexpr const char* kApart = "fillets do not meet at corner";
  // Where the two shared-face contact curves cross: the 51 × 51 presearch
  // (counted with the surface presearches), Newton, and |A(s) − B(t)| < 1e-4.
  const RationalCurve a = previous.row_curve(0);
  const RationalCurve b = next.row_curve(0);
  const auto corner = search_curve_intersection(a, FilletCurve(b));
  if (!corner) return base::Err(FilletError::geometry_failed(kApart));
  const auto [s, t] = *corner;

  const FilletCurve seam_curve = oriented_curve(seam);
  // In both results the first value is the parameter on the fillet's last row and the second the
  // one on the seam.
  const auto on_p = search_curve_intersection(previous.row_curve(previous.n_u() - 1), seam_curve);
  const auto on_n = search_curve_intersection(next.row_curve(next.n_u() - 1), seam_curve);
  if (!on_p || !on_n) return base::Err(FilletError::geometry_failed(kApart));
  const double a_p = on_p->first, a_n = on_n->first;

  // The two contact curves may miss each other by up to 1e-4; the midpoint shares the gap, leaving
  // each at most 5e-5 from the vertex.
  const Vertex row0_vertex(midpoint(a.evaluate(s), b.evaluate(t)));
  // Each fillet reaches the seam at its own parameter. Cutting once, at the middle of the two
  // points, gives both fillets a single vertex there.
  auto last_vertex = cut_seam_edge_at_contact(
      seam, junction, midpoint(seam_curve.evaluate(on_p->second), seam_curve.evaluate(on_n->second)),
      context.edge_cut_cache);
  if (!last_vertex) return base::Err(last_vertex.error());
  // The previous fillet plays S, so both guesses, s and a_p, are v values on it. t and a_n belong
  // to the next fillet and go only into the result.
  auto cut = crossing_edge(previous, next, s, a_p, row0_vertex, last_vertex.value(), kApart,
                           "interpolate miter curve");
  if (!cut) return base::Err(cut.error());
  return JunctionCut{s, a_p, t, a_n, row0_vertex, last_vertex.value(), cut.value()};
}

}  // namespace vantorel::kernel::fillet
