/*
 * Compares every sampled segment of one curve with every one of the other, and turns each crossing
 * into a parameter pair that Newton's method then moves along the exact curves. Cheap rejections
 * come first: disjoint boxes, parallel segments, then crossings outside either segment. A refined
 * pair is kept only if its two points really lie close together and no earlier hit has the same
 * parameters.
 */
#include "core/sketch/curves/curve_intersection.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel::core::sketch {

namespace {

// Segment boxes are widened by this many tolerances; a refined pair is kept
// when its points lie within the acceptance count of tolerances.
constexpr double kBoxMargin = 4.0;
constexpr double kAcceptTolerances = 10.0;
constexpr double kParallel = 1e-300;
// In fractions of a segment; it keeps a crossing that falls exactly on a sample point from being
// lost to rounding in both neighbouring segments.
constexpr double kSegmentSlack = 1e-9;
constexpr int kNewtonSteps = 12;
constexpr double kNewtonDone = 1e-13;
constexpr double kNewtonStill = 1e-15;
// Compared with curve parameters, not lengths.
constexpr double kSameHit = 1e-7;

// Position and derivative as Newton's method uses them: only Bézier chains
// clamp the parameter.
std::pair<Point2, Point2> eval(const Curve2d& c, double t) {
  if (const auto* l = std::get_if<Curve2d::Line>(&c.kind)) {
    const Point2 d{l->end.x - l->start.x, l->end.y - l->start.y};
    return {{l->start.x + t * d.x, l->start.y + t * d.y}, d};
  }
  if (const auto* a = std::get_if<Curve2d::Arc>(&c.kind)) {
    const double th = a->start_angle + t * a->sweep;
    return {{a->center.x + a->radius * std::cos(th), a->center.y + a->radius * std::sin(th)},
            {-a->radius * a->sweep * std::sin(th), a->radius * a->sweep * std::cos(th)}};
  }
  if (const auto* e = std::get_if<Curve2d::Ellipse>(&c.kind)) {
    const double th = e->start + t * e->sweep;
    const double cs = std::cos(th), sn = std::sin(th);
    return {{e->center.x + cs * e->major.x + sn * e->minor.x, e->center.y + cs * e->major.y + sn * e->minor.y},
            {e->sweep * (-sn * e->major.x + cs * e->minor.x), e->sweep * (-sn * e->major.y + cs * e->minor.y)}};
  }
  const auto& b = std::get<Curve2d::Bezier>(c.kind);
  // The parameter 0 to 1 spans the whole chain. With 3 segments, t = 0.5 gives u = 1.5: segment 1
  // at local 0.5. The derivative is multiplied by n because u moves n times as fast as t.
  const double n = static_cast<double>(b.segments.size());
  const double u = std::clamp(t, 0.0, 1.0) * n;
  // At t = 1, u equals the segment count, so the index is held to the last segment, which is then
  // evaluated at local 1.
  const std::size_t i = std::min(static_cast<std::size_t>(u), b.segments.size() - 1);
  const double local = u - static_cast<double>(i);
  const Point2 d = rational_bezier_derivative(b.segments[i], local);
  return {rational_bezier_point(b.segments[i], local), {n * d.x, n * d.y}};
}

}  // namespace

std::vector<std::pair<double, double>> intersect_curves(const Curve2d& a, const Curve2d& b, double tol) {
  const std::vector<CurveSample> sa = a.tessellate(tol);
  const std::vector<CurveSample> sb = b.tessellate(tol);
  const double m = kBoxMargin * tol;
  std::vector<std::pair<double, double>> hits;
  for (std::size_t i = 0; i + 1 < sa.size(); ++i) {
    const Point2 a0 = sa[i].point, a1 = sa[i + 1].point;
    for (std::size_t j = 0; j + 1 < sb.size(); ++j) {
      const Point2 b0 = sb[j].point, b1 = sb[j + 1].point;
      if (std::max(a0.y, a1.y) + m < std::min(b0.y, b1.y) || std::min(b0.x, b1.x) > std::max(a0.x, a1.x) + m ||
          std::min(a0.x, a1.x) > std::max(b0.x, b1.x) + m || std::min(a0.y, a1.y) > std::max(b0.y, b1.y) + m) {
        continue;
      }
      const Point2 da{a1.x - a0.x, a1.y - a0.y}, db{b1.x - b0.x, b1.y - b0.y};
      const double den = da.x * db.y - da.y * db.x;
      // Parallel segments have no single crossing, so collinear overlaps yield no hit here.
      if (std::fabs(den) < kParallel) continue;
      const Point2 e{b0.x - a0.x, b0.y - a0.y};
      // Solves a0 + s_a·da = b0 + s_b·db by cross products. For (0,0)-(10,0) and (4,-1)-(4,3), den
      // = 40 and e = (4, -1), giving s_a = 16/40 = 0.4 and s_b = 10/40 = 0.25.
      const double s_a = (e.x * db.y - db.x * e.y) / den;
      const double s_b = (e.x * da.y - e.y * da.x) / den;
      // Written as a negated range test so that a NaN is rejected too.
      if (!(s_a >= -kSegmentSlack && s_a <= 1 + kSegmentSlack && s_b >= -kSegmentSlack && s_b <= 1 + kSegmentSlack)) {
        continue;
      }
      double ta = sa[i].t + std::clamp(s_a, 0.0, 1.0) * (sa[i + 1].t - sa[i].t);
      double tb = sb[j].t + std::clamp(s_b, 0.0, 1.0) * (sb[j + 1].t - sb[j].t);
      for (int step = 0; step < kNewtonSteps; ++step) {
        const auto [pa, da_] = eval(a, ta);
        const auto [pb, db_] = eval(b, tb);
        const Point2 d{pa.x - pb.x, pa.y - pb.y};
        if (std::hypot(d.x, d.y) < kNewtonDone) break;
        // This is the negated cross product of the derivatives; the signs of both steps below
        // depend on that choice.
        const double det = da_.y * db_.x - da_.x * db_.y;
        if (std::fabs(det) < kParallel) break;
        // Lines, arcs and ellipses evaluate beyond their ends, so clamping here is what keeps hits
        // on the curves.
        const double na = std::clamp(ta + (db_.y * d.x - db_.x * d.y) / det, 0.0, 1.0);
        const double nb = std::clamp(tb + (da_.y * d.x - da_.x * d.y) / det, 0.0, 1.0);
        if (std::fabs(na - ta) < kNewtonStill && std::fabs(nb - tb) < kNewtonStill) break;
        ta = na;
        tb = nb;
      }
      // The loop can stop without converging, on a vanishing determinant or after its last step,
      // so the distance is measured afresh.
      const Point2 pa = eval(a, ta).first, pb = eval(b, tb).first;
      if (!(std::hypot(pa.x - pb.x, pa.y - pb.y) <= kAcceptTolerances * tol)) continue;
      // Neighbouring segments can refine to one crossing. Both parameters must agree, so a curve
      // passing twice through a point keeps both hits.
      const bool seen = std::any_of(hits.begin(), hits.end(), [&](const std::pair<double, double>& h) {
        return std::fabs(h.first - ta) < kSameHit && std::fabs(h.second - tb) < kSameHit;
      });
      if (!seen) hits.emplace_back(ta, tb);
    }
  }
  return hits;
}

}  // namespace vantorel::core::sketch
