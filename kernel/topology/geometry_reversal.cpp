/*
 * Turns curves and surfaces round and cuts curves in two, choosing the method by the kind of
 * geometry held in the variant. A surface is turned by exchanging its two parameter directions or
 * by flipping an orientation flag, and comes back as a new value. Curves are reversed or cut in
 * place, and a cut also returns the second part. Curves built from other curves pass the work on:
 * a parameter curve to its uv curve, an intersection curve to its leader and to whichever
 * boundaries it has, so that these stay in step.
 */
#include "kernel/topology/geometry_reversal.hpp"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/uv_split.hpp"

namespace vantorel::kernel::topology {

namespace {

using geometry::BsplineCurve;
using geometry::BsplineSurface;
using geometry::Curve;
using geometry::IntersectionCurve;
using geometry::KnotVec;
using geometry::Line;
using geometry::NurbsCurve;
using geometry::NurbsSurface;
using geometry::ParameterCurve;
using geometry::Surface;
using geometry::UvCurve;

using core::Overloaded;

// ---------------------------------------------------------------- surfaces

// Knot vectors exchanged, new point (j, i) = old point (i, j). Every row must
// have the first row's length: a shorter one would leave holes and a longer
// one would lose its extra points, both a surface other than the one given.
template <class P>
BsplineSurface<P> exchange_directions(const BsplineSurface<P>& surface) {
  const auto& rows = surface.control_points();
  // A surface without rows has zero columns, so both loops do nothing and the result has no rows
  // either.
  const std::size_t columns = rows.empty() ? 0 : rows.front().size();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].size() != columns)
      base::panic("cannot exchange the directions of a B-spline surface whose control rows differ "
                  "in length: row " + std::to_string(i) + " has " + std::to_string(rows[i].size()) +
                  " points, row 0 has " + std::to_string(columns));
  }
  // Two rows of three points become three rows of two.
  std::vector<std::vector<P>> transposed(columns);
  for (std::size_t j = 0; j < columns; ++j) {
    transposed[j].reserve(rows.size());
    for (const auto& row : rows) transposed[j].push_back(row[j]);
  }
  // The knot vectors change places along with the points, so each one still belongs to the
  // direction whose points it was made for.
  return BsplineSurface<P>::new_unchecked(surface.v_knot_vec(), surface.u_knot_vec(),
                                          std::move(transposed));
}

// Each point of the (already copied) mesh exchanges Up with Right and Down
// with Left, and its two knot coordinates; the knot-vector cache is rebuilt
// from the transposed mesh on its next use. One point lock at a time.
geometry::TsplineSurface transposed(geometry::TsplineSurface surface) {
  for (const geometry::TmeshControlPointHandle& point : surface.mesh().control_points()) {
    auto state = point->write();
    // The links are exchanged on every point, so a link and the one leading back stay a matching
    // pair: if A had B as Up and B had A as Down, they are now Right and Left.
    std::swap(state->connections[0], state->connections[1]);
    std::swap(state->connections[2], state->connections[3]);
    std::swap(state->knot_coordinates.first, state->knot_coordinates.second);
  }
  surface.mesh().clear_knot_vectors();
  return surface;
}

// ---------------------------------------------------------------- curves

KnotVec mirrored(const KnotVec& knots) {
  KnotVec copy = knots;
  copy.invert();
  return copy;
}

// Takes the points by value, so the curve that they came from is not disturbed while its
// replacement is being built.
template <class P>
std::vector<P> reversed(std::vector<P> points) {
  std::reverse(points.begin(), points.end());
  return points;
}

// Knots and points have to be turned together. With unevenly spaced knots, reversing the points
// alone would give a different shape, not the same one run backwards.
template <class P>
void reverse_bspline(BsplineCurve<P>& curve) {
  curve = BsplineCurve<P>::new_unchecked(mirrored(curve.knot_vec()),
                                         reversed(curve.control_points()));
}

// The control points are homogeneous, so each weight moves with its point.
template <class V>
void reverse_nurbs(NurbsCurve<V>& curve) {
  curve = NurbsCurve<V>::new_unchecked(mirrored(curve.knot_vec()), reversed(curve.control_points()));
}

// The line keeps the part up to t and the rest is returned. On a coordinate running from 0 to 8, t
// = 0.25 gives 2: the line becomes 0 to 2 and the result 2 to 8.
template <class P>
Line<P> split_line(Line<P>& line, double t) {
  P point;
  for (std::size_t i = 0; i < P::kDim; ++i) point[i] = line.p0[i] + t * (line.p1[i] - line.p0[i]);
  // Has to be built before p1 is overwritten, since it takes the old end point.
  Line<P> second{point, line.p1};
  line.p1 = point;
  return second;
}

}  // namespace

// Exchanging p and q of a plane reverses its normal: axes x and y, with normal +z, become y and x,
// with normal -z.
Surface inverted(const Surface& surface) {
  return std::visit(
      Overloaded{
          [](const geometry::Plane& p) -> Surface { return geometry::Plane{p.o, p.q, p.p}; },
          [](const BsplineSurface<core::Point3>& s) -> Surface { return exchange_directions(s); },
          [](const NurbsSurface& s) -> Surface {
            // The exchange runs on the homogeneous points, so weights are transposed with their
            // points.
            return NurbsSurface(exchange_directions(s.non_rationalized()));
          },
          [](const geometry::TsplineSurface& s) -> Surface { return transposed(s); },
          [](const auto& placed) -> Surface {
            // Catches every kind not named above. A new surface kind lands here too, and compiles
            // only if it has an orientation member.
            auto copy = placed;
            copy.orientation = !copy.orientation;
            return copy;
          },
      },
      surface.kind);
}

// There is no catch-all here or in reverse, so a new curve kind fails to compile until its
// reversal is written.
void invert(UvCurve& curve) {
  std::visit(Overloaded{
                 [](Line<core::Point2>& l) { std::swap(l.p0, l.p1); },
                 [](geometry::Polyline<core::Point2>& p) {
                   std::reverse(p.points.begin(), p.points.end());
                 },
                 [](geometry::UvConic& c) { c.orientation = !c.orientation; },
                 [](BsplineCurve<core::Point2>& c) { reverse_bspline(c); },
                 [](NurbsCurve<core::Vector3>& c) { reverse_nurbs(c); },
             },
             curve.kind);
}

void reverse(Curve& curve) {
  std::visit(Overloaded{
                 [](Line<core::Point3>& l) { std::swap(l.p0, l.p1); },
                 [](BsplineCurve<core::Point3>& c) { reverse_bspline(c); },
                 [](NurbsCurve<core::Vector4>& c) { reverse_nurbs(c); },
                 [](ParameterCurve& c) { invert(c.curve); },
                 [](IntersectionCurve& c) {
                   // The leader and both boundaries must turn together, or one parameter would
                   // mean different places on them. The surfaces stay as they are, since only the
                   // direction of travel changes.
                   reverse(*c.leader);
                   if (c.boundary0) invert(c.boundary0->curve);
                   if (c.boundary1) invert(c.boundary1->curve);
                 },
             },
             curve.kind);
}

Curve inverted(const Curve& curve) {
  // reverse writes through the leader pointer, so leaving the argument unchanged depends on a
  // copied Curve having a leader of its own.
  Curve copy = curve;
  reverse(copy);
  return copy;
}

ParameterCurve split_off(ParameterCurve& curve, double t) {
  UvCurve second = geometry::split_off(curve.curve, t);
  // The first part keeps its surface, and the second gets a separate copy.
  return ParameterCurve(std::move(second), Surface(*curve.surface));
}

Curve split_off(Curve& curve, double t) {
  return std::visit(
      Overloaded{
          [t](Line<core::Point3>& l) -> Curve { return split_line(l, t); },
          [t](BsplineCurve<core::Point3>& c) -> Curve { return c.cut(t); },
          [t](NurbsCurve<core::Vector4>& c) -> Curve { return c.cut(t); },
          [t](ParameterCurve& c) -> Curve { return split_off(c, t); },
          [t](IntersectionCurve& c) -> Curve {
            // Copied, not moved, because c remains in use as the first part and still needs both
            // surfaces.
            Surface surface0 = *c.surface0;
            Surface surface1 = *c.surface1;
            // The leader and the boundaries are cut at the same t, which keeps them matched in
            // both parts.
            Curve leader = split_off(*c.leader, t);
            // A boundary that is absent stays absent in both parts.
            std::optional<ParameterCurve> boundary0, boundary1;
            if (c.boundary0) boundary0 = split_off(*c.boundary0, t);
            if (c.boundary1) boundary1 = split_off(*c.boundary1, t);
            return IntersectionCurve(std::move(surface0), std::move(surface1), std::move(leader),
                                     std::move(boundary0), std::move(boundary1));
          },
      },
      curve.kind);
}

}  // namespace vantorel::kernel::topology
