// Knot vectors and B-spline curves and surfaces built from file-like data.
//
// Input: a knot vector (sorted from increments or taken as given), a degree,
// control points, parameters. Checks:
//   * constructors refuse as values (try_*) or with a stop where documented,
//     and what they accept is finite and sorted;
//   * evaluation and first derivatives inside the valid range [U_p, U_n]
//     agree with de Boor's algorithm written out here;
//   * knot insertion and degree raising keep the shape, a cut's two parts
//     reproduce the curve on their sides and meet at the cut;
//   * surfaces and their first partial derivatives agree with de Boor
//     applied row by row.
// Comparisons run only where the data are well scaled (knots and points
// below 1e100, non-zero knot gaps above 1e-280); elsewhere only the absence
// of faults counts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "base/number_text.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/degree_elevation.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace {

using vantorel::base::KernelPanic;
using vantorel::kernel::core::Point3;
using vantorel::fuzz::Input;
using vantorel::kernel::geometry::BsplineCurve;
using vantorel::kernel::geometry::BsplineSurface;
using vantorel::kernel::geometry::KnotVec;
using vantorel::kernel::geometry::raise_degree;

using Coords = std::array<double, 3>;

std::span<const std::uint8_t> g_input;

void check(bool ok, const std::string& what) {
  if (!ok) vantorel::fuzz::fail(what, g_input);
}

Coords coords(const Point3& p) { return {p.x, p.y, p.z}; }

double max_abs(std::span<const Coords> points) {
  double m = 0;
  for (const Coords& p : points)
    for (double c : p) m = std::max(m, std::fabs(c));
  return m;
}

double distance(const Coords& a, const Coords& b) {
  return std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])});
}

std::string describe(const Coords& a, const Coords& b, double t) {
  using vantorel::base::debug_number;
  return "at t = " + debug_number(t) + ": (" + debug_number(a[0]) + ", " + debug_number(a[1]) + ", " +
         debug_number(a[2]) + ") against (" + debug_number(b[0]) + ", " + debug_number(b[1]) + ", " +
         debug_number(b[2]) + ")";
}

// de Boor's algorithm on the span U[k] <= t < U[k+1] chosen inside [p, n-1];
// at t = U[n] the last non-empty span of the range. Needs U[p] < U[n].
Coords de_boor(std::span<const double> u, std::span<const Coords> points, std::size_t p, double t) {
  const std::size_t n = points.size();
  std::size_t k = n - 1;
  while (k > p && u[k] > t) --k;
  while (k > p && u[k] == u[k + 1]) --k;
  std::vector<Coords> d(points.begin() + static_cast<std::ptrdiff_t>(k - p),
                        points.begin() + static_cast<std::ptrdiff_t>(k + 1));
  for (std::size_t r = 1; r <= p; ++r) {
    for (std::size_t j = p; j >= r; --j) {
      const std::size_t i = j + k - p;
      const double alpha = (t - u[i]) / (u[i + p - r + 1] - u[i]);
      for (int c = 0; c < 3; ++c) d[j][c] = (1 - alpha) * d[j - 1][c] + alpha * d[j][c];
    }
  }
  return d[p];
}

// The derivative curve's control points p (P[i+1] − P[i]) / (U[i+p+1] − U[i+1])
// over the knots U[1 .. len − 1); a zero gap gives a zero point.
std::vector<Coords> derivative_points(std::span<const double> u, std::span<const Coords> points,
                                      std::size_t p) {
  std::vector<Coords> q;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const double gap = u[i + p + 1] - u[i + 1];
    Coords c{};
    if (gap != 0)
      for (int j = 0; j < 3; ++j) c[j] = static_cast<double>(p) * (points[i + 1][j] - points[i][j]) / gap;
    q.push_back(c);
  }
  return q;
}

std::string list_text(std::span<const double> values) {
  std::string out = "{";
  for (double x : values) out += (out.size() > 1 ? ", " : "") + vantorel::base::debug_number(x);
  return out + "}";
}

bool well_scaled(std::span<const double> knots, std::span<const Coords> points) {
  for (std::size_t i = 0; i < knots.size(); ++i) {
    if (!(std::fabs(knots[i]) <= 1e100)) return false;
    if (i > 0 && knots[i] != knots[i - 1] && knots[i] - knots[i - 1] < 1e-280) return false;
  }
  return max_abs(points) <= 1e100;
}

// Differences of points over knot gaps: rounding in the points grows by
// the inverse of the smallest gap.
double derivative_tolerance(std::span<const double> knots, std::span<const Coords> d_points, double scale,
                            std::size_t degree) {
  double min_gap = HUGE_VAL;
  for (std::size_t i = 0; i + 1 < knots.size(); ++i)
    if (knots[i + 1] > knots[i]) min_gap = std::min(min_gap, knots[i + 1] - knots[i]);
  return 1e-8 * max_abs(d_points) + 1e-12 * scale * static_cast<double>(degree) / min_gap;
}

std::vector<double> read_knots(Input& in) {
  const std::size_t count = 1 + in.below(20);
  std::vector<double> knots;
  if (in.byte() % 4 != 0) {  // sorted: a start and increments
    double x = in.coordinate();
    for (std::size_t i = 0; i < count; ++i) {
      knots.push_back(x);
      const std::uint8_t kind = in.byte() % 8;
      const double step = kind < 2 ? 0.0 : kind < 6 ? 1.0 : kind == 6 ? 1e-7 : std::fabs(in.coordinate());
      x += step;
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) knots.push_back(in.coordinate());
  }
  return knots;
}

// The parameters checked on a curve over U with valid range [a, b]: every
// knot inside, midpoints of the gaps, points beside knots and input picks.
// b itself only when it is the last knot: before it, evaluation takes the
// piece to the right of b, which lies outside the range.
std::vector<double> sample_parameters(Input& in, std::span<const double> u, double a, double b) {
  std::vector<double> ts{a, b, 0.5 * (a + b)};
  for (std::size_t i = 0; i + 1 < u.size(); ++i) {
    if (u[i] >= a && u[i] <= b) {
      ts.push_back(u[i]);
      ts.push_back(std::nextafter(u[i], b));
    }
    if (u[i] < u[i + 1]) ts.push_back(0.5 * (u[i] + u[i + 1]));
  }
  for (int i = 0; i < 3; ++i) ts.push_back(a + (b - a) * (in.byte() / 255.0));
  const bool b_included = b == u.back();
  ts.erase(std::remove_if(ts.begin(), ts.end(),
                          [&](double t) { return !(t >= a && (t < b || (b_included && t == b))); }),
           ts.end());
  return ts;
}

void check_knot_vector_is_sound(const KnotVec& kv, const char* after) {
  const auto& k = kv.as_slice();
  for (std::size_t i = 0; i < k.size(); ++i) {
    check(std::isfinite(k[i]), std::string("a knot that is not finite after ") + after);
    if (i > 0) check(k[i - 1] <= k[i], std::string("unsorted knots after ") + after);
  }
}

void knot_operations(Input& in, KnotVec kv) {
  // Each operation either stops (a documented refusal) or keeps the vector
  // finite and sorted.
  const int ops = 1 + static_cast<int>(in.below(4));
  for (int i = 0; i < ops; ++i) {
    KnotVec copy = kv;
    try {
      switch (in.byte() % 5) {
        case 0: copy.add_knot(in.coordinate()); break;
        case 1: copy.scale_and_shift(in.coordinate(), in.coordinate()); break;
        case 2: copy.invert(); break;
        case 3: copy.push_front(in.coordinate()); break;
        default: copy.normalize(); break;
      }
    } catch (const KernelPanic&) {
      continue;
    }
    check_knot_vector_is_sound(copy, "a knot operation");
    kv = std::move(copy);
  }
  // Multiplicities of the runs expand back to a vector of the same length.
  const auto [values, mults] = kv.to_values_and_multiplicities();
  std::size_t total = 0;
  for (std::size_t m : mults) total += m;
  check(total == kv.len(), "runs do not add up to the knot count");
  check(values.size() == mults.size(), "values and multiplicities differ in count");
}

void curve_checks(Input& in, const std::vector<double>& knots, std::size_t degree) {
  const std::size_t n = knots.size() > degree + 1 ? knots.size() - degree - 1 : 1;
  std::vector<Point3> points;
  std::vector<Coords> ref_points;
  for (std::size_t i = 0; i < n; ++i) {
    points.emplace_back(in.finite_coordinate(), in.finite_coordinate(), in.finite_coordinate());
    ref_points.push_back(coords(points.back()));
  }
  auto kv = KnotVec::try_from_vec(knots);
  if (!kv) return;
  auto built = BsplineCurve<Point3>::try_new(kv.value(), points);
  if (!built) return;
  const BsplineCurve<Point3>& curve = built.value();
  if (knots.size() != n + degree + 1) return;

  // Hostile parameters: no fault, whatever the value.
  for (int i = 0; i < 2; ++i) {
    const double t = in.coordinate();
    (void)curve.evaluate(t);
    (void)curve.derivative(t);
  }

  const double a = knots[degree];
  const double b = knots[n];
  const std::string context = " knots " + list_text(knots) + " degree " + std::to_string(degree);
  if (!(a < b) || !well_scaled(knots, ref_points)) return;
  const double scale = max_abs(ref_points) + 1e-300;
  const std::vector<double> ts = sample_parameters(in, knots, a, b);
  const std::vector<Coords> d_points = derivative_points(knots, ref_points, degree);
  const std::span<const double> d_knots(knots.data() + 1, knots.size() - 2);
  const double d_tolerance = derivative_tolerance(knots, d_points, scale, degree);
  for (double t : ts) {
    const Coords got = coords(curve.evaluate(t));
    const Coords want = de_boor(knots, ref_points, degree, t);
    check(distance(got, want) <= 1e-9 * scale, "curve point differs from de Boor " + describe(got, want, t) + context);
    // First derivatives away from knots, where both sides agree.
    if (degree >= 1 && std::find(knots.begin(), knots.end(), t) == knots.end()) {
      const auto dv = curve.derivative(t);
      const Coords dgot{dv.x, dv.y, dv.z};
      const Coords dwant = de_boor(d_knots, d_points, degree - 1, t);
      check(distance(dgot, dwant) <= d_tolerance,
            "curve derivative differs from de Boor " + describe(dgot, dwant, t) + context);
    }
  }

  // Knot insertion inside the range keeps the shape.
  {
    BsplineCurve<Point3> inserted = curve;
    const double x = std::min(b, a + (b - a) * (in.byte() / 255.0));  // rounding may pass b
    try {
      inserted.add_knot(x);
    } catch (const KernelPanic& e) {
      check(false, std::string("add_knot inside the range stopped: ") + e.what() + context);
    }
    for (double t : ts) {
      const Coords got = coords(inserted.evaluate(t));
      const Coords want = de_boor(knots, ref_points, degree, t);
      check(distance(got, want) <= 1e-8 * scale,
            "knot insertion moved the curve " + describe(got, want, t) + context);
    }
  }

  // Raising the degree keeps the curve on the valid range, knots closer
  // than the run tolerance and full interior runs included; it never stops.
  {
    BsplineCurve<Point3> raised = curve;
    try {
      raise_degree(raised);
    } catch (const KernelPanic& e) {
      check(false, std::string("raise_degree stopped: ") + e.what() + context);
    }
    check(raised.degree() == degree + 1, "raise_degree did not raise by one" + context);
    for (double t : ts) {
      const Coords got = coords(raised.evaluate(t));
      const Coords want = de_boor(knots, ref_points, degree, t);
      check(distance(got, want) <= 1e-8 * scale,
            "raising the degree moved the curve " + describe(got, want, t) + context);
    }
  }

  // A cut inside the range: the parts reproduce the curve on their sides.
  {
    BsplineCurve<Point3> left = curve;
    // Inside the range, at any knot, or beside one by a fraction of the
    // run tolerance.
    double t_cut = a + (b - a) * (in.byte() / 255.0);
    const std::uint8_t where = in.byte() % 4;
    if (where == 1) t_cut = knots[in.below(knots.size())];
    if (where == 2) t_cut = knots[in.below(knots.size())] + (static_cast<double>(in.byte() % 9) - 4.0) * 1e-7;
    std::optional<BsplineCurve<Point3>> right;
    try {
      right = left.cut(t_cut);
    } catch (const KernelPanic& e) {
      // Only a cut beyond the last knot may stop.
      check(t_cut > knots.back() + 1e-6,
            std::string("cut at ") + vantorel::base::debug_number(t_cut) + " stopped: " + e.what() + context);
      return;
    }
    // Each part on its own side of where the cut happened (a cut within the
    // run tolerance of a knot happens at that knot). The left part ends in
    // the left limit there, the curve takes the right one: they differ
    // where the curve jumps, so the left part's end is not compared.
    const auto side_checks = [&](const BsplineCurve<Point3>& part, double from, double to,
                                 bool left_side) {
      const auto [front, back] = part.parameter_range();
      if (!(back - front > 1e-6)) return;
      from = std::max(from, front);
      to = std::min(to, back);
      for (double t : ts) {
        if (t < from || t > to || (left_side && t == back)) continue;
        const Coords got = coords(part.evaluate(t));
        const Coords want = de_boor(knots, ref_points, degree, t);
        check(distance(got, want) <= 1e-8 * scale,
              std::string("the ") + (left_side ? "left" : "right") + " part of a cut at " +
                  vantorel::base::debug_number(t_cut) + " leaves the curve " + describe(got, want, t) +
                  context);
      }
    };
    if (t_cut >= knots.front() && t_cut <= knots.back()) {
      side_checks(left, a, b, true);
      side_checks(*right, a, b, false);
    }
  }
}

void surface_checks(Input& in, const std::vector<double>& u, std::size_t p) {
  const std::vector<double> v = read_knots(in);
  const std::size_t q = in.below(4);
  const std::size_t nu = u.size() > p + 1 ? u.size() - p - 1 : 1;
  const std::size_t nv = v.size() > q + 1 ? v.size() - q - 1 : 1;
  if (nu * nv > 400) return;
  std::vector<std::vector<Point3>> grid(nu);
  std::vector<std::vector<Coords>> ref(nu);
  for (std::size_t i = 0; i < nu; ++i)
    for (std::size_t j = 0; j < nv; ++j) {
      grid[i].emplace_back(in.finite_coordinate(), in.finite_coordinate(), in.finite_coordinate());
      ref[i].push_back(coords(grid[i].back()));
    }
  if (in.byte() % 16 == 0 && nu > 1) grid[1].pop_back();  // an irregular grid
  auto ku = KnotVec::try_from_vec(u);
  auto kv = KnotVec::try_from_vec(v);
  if (!ku || !kv) return;
  auto built = BsplineSurface<Point3>::try_new(ku.value(), kv.value(), grid);
  if (!built) return;
  const BsplineSurface<Point3>& surface = built.value();
  (void)surface.evaluate(in.coordinate(), in.coordinate());
  if (u.size() != nu + p + 1 || v.size() != nv + q + 1) return;
  const double ua = u[p], ub = u[nu], va = v[q], vb = v[nv];
  if (!(ua < ub) || !(va < vb)) return;
  std::vector<Coords> all;
  for (const auto& row : ref) all.insert(all.end(), row.begin(), row.end());
  if (!well_scaled(u, all) || !well_scaled(v, all)) return;
  const double scale = max_abs(all) + 1e-300;
  const std::vector<double> us = sample_parameters(in, u, ua, ub);
  const std::vector<double> vs = sample_parameters(in, v, va, vb);
  for (std::size_t i = 0; i < us.size() && i < 6; ++i)
    for (std::size_t j = 0; j < vs.size() && j < 6; ++j) {
      std::vector<Coords> column;
      for (const auto& row : ref) column.push_back(de_boor(v, row, q, vs[j]));
      const Coords want = de_boor(u, column, p, us[i]);
      const Coords got = coords(surface.evaluate(us[i], vs[j]));
      const std::string context = " v = " + vantorel::base::debug_number(vs[j]) + " u knots " + list_text(u) +
                                  " v knots " + list_text(v) + " grid " + std::to_string(nu) + " x " +
                                  std::to_string(nv);
      check(distance(got, want) <= 1e-9 * scale, "surface point differs from de Boor " + describe(got, want, us[i]) + context);
      // First partial derivatives away from the knots of their direction:
      // the derivative in u of each v-row's blend, and in v of each row.
      const bool u_free = p >= 1 && std::find(u.begin(), u.end(), us[i]) == u.end();
      const bool v_free = q >= 1 && std::find(v.begin(), v.end(), vs[j]) == v.end();
      if (u_free) {
        const std::vector<Coords> du = derivative_points(u, column, p);
        const Coords dwant = de_boor(std::span<const double>(u).subspan(1, u.size() - 2), du, p - 1, us[i]);
        const auto d = surface.evaluate_derivative(1, 0, us[i], vs[j]);
        const Coords dgot{d.x, d.y, d.z};
        check(distance(dgot, dwant) <= derivative_tolerance(u, du, scale, p),
              "surface u derivative differs from de Boor " + describe(dgot, dwant, us[i]) + context);
      }
      if (v_free) {
        std::vector<Coords> row_derivatives;
        for (const auto& row : ref) {
          const std::vector<Coords> dv = derivative_points(v, row, q);
          row_derivatives.push_back(de_boor(std::span<const double>(v).subspan(1, v.size() - 2), dv, q - 1, vs[j]));
        }
        const Coords dwant = de_boor(u, row_derivatives, p, us[i]);
        const auto d = surface.evaluate_derivative(0, 1, us[i], vs[j]);
        const Coords dgot{d.x, d.y, d.z};
        double bound = 0;
        for (const auto& row : ref) bound = std::max(bound, derivative_tolerance(v, derivative_points(v, row, q), scale, q));
        check(distance(dgot, dwant) <= bound,
              "surface v derivative differs from de Boor " + describe(dgot, dwant, us[i]) + context);
      }
    }
}

void knot_checks(Input& in, const std::vector<double>& knots, std::size_t degree) {
  // Construction from file data never stops; what it accepts is sound.
  auto kv = KnotVec::try_from_vec(knots);
  if (kv) check_knot_vector_is_sound(kv.value(), "try_from_vec");
  {
    std::vector<std::size_t> mults;
    for (std::size_t i = 0; i < knots.size(); ++i) mults.push_back(in.below(4));
    auto grouped = KnotVec::from_values_and_multiplicities(knots, mults);
    if (grouped) check_knot_vector_is_sound(grouped.value(), "from_values_and_multiplicities");
  }
  if (!kv) return;
  knot_operations(in, kv.value());
  // Basis functions anywhere: a value or an error, never a fault; inside
  // the valid range of well-scaled knots they sum to one (at its end only
  // when that is the last knot, as for points).
  const KnotVec& vec = kv.value();
  double t = in.coordinate();
  const std::size_t n = knots.size() > degree + 1 ? knots.size() - degree - 1 : 0;
  const bool scaled = n > 0 && knots[degree] < knots[n] && well_scaled(knots, {});
  if (scaled && in.flag()) t = knots[degree] + (knots[n] - knots[degree]) * (in.byte() / 255.0);
  const std::size_t order = in.below(3);
  auto basis = vec.try_basis_functions(degree, order, t);
  if (!basis) return;
  const auto& b = basis.value();
  check(b.start + b.size() <= b.count, "basis window beyond the functions");
  const bool inside = scaled && t >= knots[degree] && (t < knots[n] || (t == knots[n] && t == knots.back()));
  if (order == 0 && inside) {
    double sum = 0;
    for (double x : b.values()) sum += x;
    check(std::fabs(sum - 1) <= 1e-12, "basis functions do not sum to one at t = " +
                                           std::to_string(t) + ": " + std::to_string(sum) +
                                           " knots " + list_text(knots));
  }
}

void one(std::span<const std::uint8_t> data) {
  g_input = data;
  Input in(data);
  const std::vector<double> knots = read_knots(in);
  const std::size_t degree = in.below(6);
  switch (in.byte() % 3) {
    case 0: knot_checks(in, knots, degree); break;
    case 1: curve_checks(in, knots, degree); break;
    default: surface_checks(in, knots, std::min<std::size_t>(degree, 3)); break;
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(bspline) { return vantorel::fuzz::run(argc, argv, "bspline", one); }
