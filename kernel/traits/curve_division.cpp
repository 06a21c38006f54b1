// The adaptive division and the closed-form divisions of lines, polylines,
// circle arcs and placed conics. Notation as in the header: P0, P1 the
// interval's end points, M the chord midpoint, p the probe fraction, d² the
// squared probe deviation, m the parameter midpoint. The recursion appends
// each final chord's far end to one output, which equals joining the halves
// with the shared midpoint sample kept once.
#include "kernel/traits/curve_division.hpp"

#include <algorithm>
#include <cmath>

#include "base/checked.hpp"
#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "base/saturating_cast.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/matrix3_qdu.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/point_hash.hpp"

namespace vantorel::kernel::traits {

using core::Matrix3;
using core::Matrix4;
using core::Vector3;
using core::Vector4;
using geometry::UnitConic;

std::string division_tolerance_message() {
  return "tolerance must be no less than " + base::debug_number(kMinDivisionTolerance);
}

void panic_division_tolerance() { base::panic(division_tolerance_message()); }

namespace {

template <core::PointType P>
P chord_point(const P& p0, const P& p1, double s) {
  return p0 + (p1 - p0) * s;
}

template <core::PointType P>
P point_from_plane(double x, double y) {
  if constexpr (std::is_same_v<P, Point2>) {
    return {x, y};
  } else {
    return {x, y, 0.0};
  }
}

// One interval's probe: the squared deviation of the curve from its chord
// at the hashed fraction, the parameter midpoint, and whether the interval
// ends here whatever the tolerance (no room to halve, a deviation that is
// not finite, no trials left).
struct Probe {
  double d2;
  double m;
  bool forced;
};

template <core::PointType P>
Probe probe_interval(const division_detail::PointSource<P>& curve, double t0, double t1,
                     const P& p0, const P& p1, std::uint32_t trials) {
  const double hash = geometry::point_hash(chord_point(p0, p1, 0.5));
  const double p = (0.2 * hash + (-0.1)) + 0.5;
  const double probe = t1 * p + (1.0 - p) * t0;
  const double d2 = core::distance2(chord_point(p0, p1, p), curve(probe));
  const double m = (t0 + t1) * 0.5;
  return {d2, m, !(m > t0) || !std::isfinite(d2) || !(t1 > m) || trials == 0};
}

template <core::PointType P>
struct Subdivision {
  const division_detail::PointSource<P>& curve;
  double tol;
  std::uint64_t& budget;
  Division<P>& out;

  // Appends the samples of (t0, t1] to out.
  void run(double t0, double t1, const P& p0, const P& p1, std::uint32_t trials) {
    const Probe probe = probe_interval(curve, t0, t1, p0, p1, trials);
    const double m = probe.m;
    if (tol * tol > probe.d2 || probe.forced || budget == 0) {
      out.params.push_back(t1);
      out.points.push_back(p1);
      return;
    }
    --budget;
    cancel_checkpoint();
    const P pm = curve(m);
    run(t0, m, p0, pm, trials - 1);
    run(m, t1, pm, p1, trials - 1);
  }
};

// The nodes of one subdivision in visit order (a node, its first half's
// subtree, then its second's), each with what decides whether it is a final
// chord: its squared probe deviation, whether it is final whatever the
// tolerance (no room for a midpoint, a deviation that is not finite, no
// levels left), and for a split node its midpoint's sample and the index
// past its subtree.
template <core::PointType P>
struct RecordedNode {
  double d2 = 0.0;
  bool forced = false;
  P pm{};
  std::size_t end = 0;
};

// Subdivision::run with every node recorded: the same samples, probes and
// decisions.
template <core::PointType P>
struct RecordingSubdivision {
  const division_detail::PointSource<P>& curve;
  double tol;
  std::uint64_t& budget;
  Division<P>& out;
  std::vector<RecordedNode<P>>& nodes;

  void run(double t0, double t1, const P& p0, const P& p1, std::uint32_t trials) {
    const Probe probe = probe_interval(curve, t0, t1, p0, p1, trials);
    const double d2 = probe.d2;
    const double m = probe.m;
    const bool forced = probe.forced;
    const std::size_t at = nodes.size();
    nodes.push_back({d2, forced, P{}, 0});
    if (tol * tol > d2 || forced || budget == 0) {
      out.params.push_back(t1);
      out.points.push_back(p1);
      nodes[at].end = nodes.size();
      return;
    }
    --budget;
    cancel_checkpoint();
    const P pm = curve(m);
    nodes[at].pm = pm;
    run(t0, m, p0, pm, trials - 1);
    run(m, t1, pm, p1, trials - 1);
    nodes[at].end = nodes.size();
  }
};

// The division at a tolerance no finer than the recorded one's, read off
// the recorded nodes. A subdivision whose budget never ran out splits a node
// exactly when it is neither forced nor within the tolerance; a coarser
// tolerance finds every node within it that the finer one did, so the nodes
// it splits are among the recorded splits, visited in the same order with
// the same samples, and its own budget (charged for fewer splits) never
// runs out either.
template <core::PointType P>
void replay(const std::vector<RecordedNode<P>>& nodes, std::size_t i, double tol, double t0,
            double t1, const P& p1, Division<P>& out) {
  const RecordedNode<P>& node = nodes[i];
  if (tol * tol > node.d2 || node.forced) {
    out.params.push_back(t1);
    out.points.push_back(p1);
    return;
  }
  const double m = (t0 + t1) * 0.5;
  replay(nodes, i + 1, tol, t0, m, node.pm, out);
  replay(nodes, nodes[i + 1].end, tol, m, t1, p1, out);
}

template <core::PointType P>
Division<P> subdivide_impl(const division_detail::PointSource<P>& curve, double t0, double t1,
                           const P& p0, const P& p1, double tol, std::uint32_t trials,
                           std::uint64_t& budget) {
  Division<P> out;
  out.params.push_back(t0);
  out.points.push_back(p0);
  Subdivision<P>{curve, tol, budget, out}.run(t0, t1, p0, p1, trials);
  return out;
}

template <core::PointType P>
Division<P> adaptive_impl(const division_detail::PointSource<P>& curve, double t0, double t1,
                          double tol) {
  if (!division_tolerance_ok(tol)) panic_division_tolerance();
  std::uint64_t budget = kDivisionSplitBudget;
  const P p0 = curve(t0);
  const P p1 = curve(t1);
  return subdivide_impl(curve, t0, t1, p0, p1, tol, kDivisionDepth, budget);
}

template <core::PointType P>
std::vector<Division<P>> adaptive_many_impl(const division_detail::PointSource<P>& curve, double t0,
                                            double t1, std::span<const double> tols) {
  std::vector<Division<P>> out;
  if (tols.empty()) return out;
  const double finest = tols.front();
  bool shared = division_tolerance_ok(finest);
  for (const double tol : tols) shared = shared && tol * tol >= finest * finest;
  if (!shared) {
    for (const double tol : tols) out.push_back(adaptive_impl(curve, t0, t1, tol));
    return out;
  }
  std::uint64_t budget = kDivisionSplitBudget;
  const P p0 = curve(t0);
  const P p1 = curve(t1);
  std::vector<RecordedNode<P>> nodes;
  Division<P>& first = out.emplace_back();
  first.params.push_back(t0);
  first.points.push_back(p0);
  RecordingSubdivision<P>{curve, finest, budget, first, nodes}.run(t0, t1, p0, p1, kDivisionDepth);
  for (std::size_t k = 1; k < tols.size(); ++k) {
    if (budget == 0) {
      // The budget stopped the recorded subdivision somewhere: the others
      // are divided afresh.
      out.push_back(adaptive_impl(curve, t0, t1, tols[k]));
      continue;
    }
    Division<P>& division = out.emplace_back();
    division.params.push_back(t0);
    division.points.push_back(p0);
    replay(nodes, 0, tols[k], t0, t1, p1, division);
  }
  return out;
}

// ---- lines and polylines

template <core::PointType P>
Division<P> line_impl(const geometry::Line<P>& line, double a, double b) {
  return {{a, b}, {line.p0 + (line.p1 - line.p0) * a, line.p0 + (line.p1 - line.p0) * b}};
}

// Vertex i at parameter i; the ends hold their first and last vertex.
template <core::PointType P>
P polyline_point(const std::vector<P>& q, double t) {
  const std::size_t m = q.size();
  if (m == 0) return P{};
  if (t <= 0.0) return q.front();
  if (t + 1.0 >= static_cast<double>(m)) return q.back();
  const std::size_t i = base::saturating_cast<std::size_t>(t);
  if (i + 1 >= m) return q.back();  // only for a NaN t
  return q[i] + (q[i + 1] - q[i]) * (t - static_cast<double>(i));
}

template <core::PointType P>
Division<P> polyline_impl(const geometry::Polyline<P>& polyline, double a, double b) {
  const std::vector<P>& q = polyline.points;
  const std::int64_t l = base::saturating_cast<std::int64_t>(a);
  const std::int64_t u = base::saturating_cast<std::int64_t>(b);
  Division<P> out;
  if (l < u) {
    // Refuse before allocating: both ends of the whole-parameter run must
    // name vertices (the run lies between them).
    base::checked_index(l + 1, q.size());
    base::checked_index(u, q.size());
    const auto count = static_cast<std::size_t>(u - l) + 1;
    out.params.reserve(count);
    out.points.reserve(count);
  }
  out.params.push_back(a);
  out.points.push_back(polyline_point(q, a));
  if (l < u) {
    for (std::int64_t k = l + 1; k <= u; ++k) {
      out.params.push_back(static_cast<double>(k));
      out.points.push_back(q[static_cast<std::size_t>(k)]);
    }
  }
  out.params.push_back(b);
  out.points.push_back(polyline_point(q, b));
  return out;
}

// ---- conics

template <core::PointType P>
Division<P> unit_circle_impl(double a, double b, double tol) {
  if (!division_tolerance_ok(tol)) panic_division_tolerance();
  const double theta = std::acos(1.0 - std::min(tol, 0.8));
  const auto k = base::saturating_cast<std::uint64_t>((b - a) / (2.0 * theta));
  if (k > kMaxUniformDivisionSteps)
    base::panic("circle division would need more than " +
                std::to_string(kMaxUniformDivisionSteps + 1) + " steps");
  const std::uint64_t n = k + 1;
  Division<P> out;
  out.params.reserve(n + 1);
  out.points.reserve(n + 1);
  for (std::uint64_t i = 0; i <= n; ++i) {
    const double s = static_cast<double>(i) / static_cast<double>(n);
    const double t = s * b + (1.0 - s) * a;
    out.params.push_back(t);
    out.points.push_back(point_from_plane<P>(std::cos(t), std::sin(t)));
  }
  return out;
}

// The unit conic over (a, b) in its own coordinates with the local tolerance.
template <core::PointType P>
Division<P> unit_conic_division(UnitConic kind, double a, double b, double tol) {
  switch (kind) {
    case UnitConic::Ellipse:
      return unit_circle_impl<P>(a, b, tol);
    case UnitConic::Hyperbola:
      return adaptive_impl<P>(division_detail::PointSource<P>([](double t) {
                                return point_from_plane<P>(std::cosh(t), std::sinh(t));
                              }),
                              a, b, tol);
    case UnitConic::Parabola:
      break;
  }
  return adaptive_impl<P>(
      division_detail::PointSource<P>([](double t) { return point_from_plane<P>(t * t, 2.0 * t); }),
      a, b, tol);
}

// The placement's scale, or nothing for dependent columns: over the fourth
// Gram–Schmidt norm in space, the largest of three in a parameter plane.
std::optional<double> placement_scale(const Matrix4& m) {
  if (!geometry::decompose_qdu(m)) return std::nullopt;
  return geometry::max_scale(m);
}

std::optional<double> placement_scale(const Matrix3& m) {
  const std::optional<geometry::QduDecomposition3> qdu = geometry::decompose_qdu(m);
  if (!qdu) return std::nullopt;
  const Matrix3& d = qdu->d;
  // fmax lets a number win over NaN.
  return std::fmax(std::fmax(std::fabs(d(0, 0)), std::fabs(d(1, 1))), std::fabs(d(2, 2)));
}

Point3 place(const Matrix4& m, const Point3& p) { return geometry::place_point(m, p); }
Point2 place(const Matrix3& m, const Point2& p) { return geometry::place_point(m, p); }

template <core::PointType P, class Conic>
std::optional<Division<P>> placed_conic_impl(const Conic& conic, double a, double b, double tol,
                                             bool failing) {
  const auto [r0, r1] = conic.entity.range;
  const auto [ea, eb] = conic.entity_range(a, b, r0, r1);
  const std::optional<double> scale = placement_scale(conic.transform);
  if (!scale) {
    if (failing) base::panic("transform matrix must be invertible!");
    return std::nullopt;
  }
  const double local = tol / *scale;
  if (!failing && !division_tolerance_ok(local)) return std::nullopt;
  Division<P> out = unit_conic_division<P>(conic.entity.curve, ea, eb, local);
  for (P& p : out.points) p = place(conic.transform, p);
  conic.restore_division(out.params, out.points, r0, r1);
  return out;
}

}  // namespace

// ---------------------------------------------------------- adaptive entry

namespace division_detail {

Division<Point2> adaptive(PointSource<Point2> curve, double t0, double t1, double tol) {
  return adaptive_impl(curve, t0, t1, tol);
}
Division<Point3> adaptive(PointSource<Point3> curve, double t0, double t1, double tol) {
  return adaptive_impl(curve, t0, t1, tol);
}
Division<Point2> subdivide(PointSource<Point2> curve, double t0, double t1, const Point2& p0,
                           const Point2& p1, double tol, std::uint32_t trials,
                           std::uint64_t& budget) {
  return subdivide_impl(curve, t0, t1, p0, p1, tol, trials, budget);
}
Division<Point3> subdivide(PointSource<Point3> curve, double t0, double t1, const Point3& p0,
                           const Point3& p1, double tol, std::uint32_t trials,
                           std::uint64_t& budget) {
  return subdivide_impl(curve, t0, t1, p0, p1, tol, trials, budget);
}
std::vector<Division<Point2>> adaptive_many(PointSource<Point2> curve, double t0, double t1,
                                            std::span<const double> tols) {
  return adaptive_many_impl(curve, t0, t1, tols);
}
std::vector<Division<Point3>> adaptive_many(PointSource<Point3> curve, double t0, double t1,
                                            std::span<const double> tols) {
  return adaptive_many_impl(curve, t0, t1, tols);
}

}  // namespace division_detail

Division<Point3> parameter_division(const geometry::BsplineCurve<Point3>& curve, double t0,
                                    double t1, double tol) {
  return adaptive_curve_division(curve, t0, t1, tol);
}
Division<Point3> parameter_division(const geometry::NurbsCurve<Vector4>& curve, double t0,
                                    double t1, double tol) {
  return adaptive_curve_division(curve, t0, t1, tol);
}
std::vector<Division<Point3>> parameter_divisions(const geometry::BsplineCurve<Point3>& curve,
                                                  double t0, double t1,
                                                  std::span<const double> tols) {
  return adaptive_curve_divisions(curve, t0, t1, tols);
}
std::vector<Division<Point3>> parameter_divisions(const geometry::NurbsCurve<Vector4>& curve,
                                                  double t0, double t1,
                                                  std::span<const double> tols) {
  return adaptive_curve_divisions(curve, t0, t1, tols);
}
Division<Point2> parameter_division(const geometry::BsplineCurve<Point2>& curve, double t0,
                                    double t1, double tol) {
  return adaptive_curve_division(curve, t0, t1, tol);
}
Division<Point2> parameter_division(const geometry::NurbsCurve<Vector3>& curve, double t0,
                                    double t1, double tol) {
  return adaptive_curve_division(curve, t0, t1, tol);
}

// ------------------------------------------------------------ closed forms

Division<Point2> line_division(const geometry::Line<Point2>& line, double a, double b) {
  return line_impl(line, a, b);
}
Division<Point3> line_division(const geometry::Line<Point3>& line, double a, double b) {
  return line_impl(line, a, b);
}
Division<Point2> polyline_division(const geometry::Polyline<Point2>& polyline, double a, double b) {
  return polyline_impl(polyline, a, b);
}
Division<Point3> polyline_division(const geometry::Polyline<Point3>& polyline, double a, double b) {
  return polyline_impl(polyline, a, b);
}

template <core::PointType P>
Division<P> unit_circle_division(double a, double b, double tol) {
  return unit_circle_impl<P>(a, b, tol);
}
template Division<Point2> unit_circle_division<Point2>(double, double, double);
template Division<Point3> unit_circle_division<Point3>(double, double, double);

Division<Point3> placed_conic_division(const SpaceConic& conic, double a, double b, double tol) {
  return *placed_conic_impl<Point3>(conic, a, b, tol, true);
}
std::optional<Division<Point3>> try_placed_conic_division(const SpaceConic& conic, double a,
                                                          double b, double tol) {
  return placed_conic_impl<Point3>(conic, a, b, tol, false);
}
Division<Point2> placed_conic_division(const PlaneConic& conic, double a, double b, double tol) {
  return *placed_conic_impl<Point2>(conic, a, b, tol, true);
}
std::optional<Division<Point2>> try_placed_conic_division(const PlaneConic& conic, double a,
                                                          double b, double tol) {
  return placed_conic_impl<Point2>(conic, a, b, tol, false);
}

}  // namespace vantorel::kernel::traits
