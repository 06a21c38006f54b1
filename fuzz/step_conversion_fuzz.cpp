// Imported (STEP) curves and surfaces, nested as a file may nest them,
// through the checks, the conversion into model geometry and evaluation.
//
// Checks:
//   * the try_ conversions return every refusal as a value (an escaping
//     stop fails the run in the harness), and the imported geometry that
//     passed its check evaluates without a fault;
//   * a converted curve or surface of well-scaled data (finite numbers
//     below 1e6) evaluates to finite points over its parameter range;
//   * kinds that convert exactly (lines, B-spline and NURBS curves, planes,
//     B-spline and NURBS surfaces) give the imported points at the same
//     parameters, and a converted sphere keeps its points on the sphere.
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/geometry/step_geometry.hpp"
#include "kernel/io/imported/step_conversion.hpp"

namespace {

namespace g = vantorel::kernel::geometry;
namespace sg = vantorel::kernel::geometry::step_geometry;
namespace io = vantorel::kernel::io;
using vantorel::base::KernelPanic;
using vantorel::fuzz::Input;
using vantorel::kernel::core::Matrix3;
using vantorel::kernel::core::Matrix4;
using vantorel::kernel::core::Point2;
using vantorel::kernel::core::Point3;
using vantorel::kernel::core::Vector3;
using vantorel::kernel::core::Vector4;

// A view of the bytes of the current input, not a copy. It is set at the start of one(), so that
// check() can report the input without every helper passing it along.
std::span<const std::uint8_t> g_input;


// The message is built by the caller before the test, so even a passing check evaluates its text;
// whatever goes into it must be valid on success too.
void check(bool ok, const std::string& what) {
  if (!ok) vantorel::fuzz::fail(what, g_input);
}

// Builds imported geometry from the input and notes whether every number
// it used was well scaled.
class Builder {
 public:
  // Holds a reference to the caller's reader. Building and the later sampling therefore draw from
  // one stream, and an extra read anywhere shifts the meaning of all bytes after it.
  explicit Builder(Input& in) : in_(in) {}
  bool well_scaled() const { return well_scaled_; }

  double number() {
    const double x = in_.coordinate();
    // Written as a negated comparison so that NaN clears the flag too. Zero keeps it, while 5e-7,
    // 2e6 and infinity clear it. Nothing sets the flag again, so one such number marks the whole
    // geometry as badly scaled.
    if (!(std::fabs(x) <= 1e6) || (x != 0 && std::fabs(x) < 1e-6)) well_scaled_ = false;
    return x;
  }
  // Any weight: zero, negative and NaN weights must be refused by the checks.
  double weight() { return number(); }
  Point3 point() { return {number(), number(), number()}; }
  Vector3 vector() { return {number(), number(), number()}; }
  Point2 point2() { return {number(), number()}; }

  // From the identity to sixteen free numbers. The scale may be zero and the free matrix may be
  // singular or have any last row, so users of a placement cannot count on an inverse.
  Matrix4 placement() {
    switch (in_.byte() % 6) {
      case 0: return Matrix4::identity();
      case 1: return Matrix4::from_translation(vector());
      case 2: return Matrix4::from_scale(number());
      case 3: return Matrix4::from_axis_angle(vector(), number());
      case 4: return Matrix4::from_translation(vector()) * Matrix4::from_axis_angle(vector(), number());
      default: {
        std::array<double, 16> m{};
        for (double& x : m) x = number();
        return Matrix4::from_column_major(m);
      }
    }
  }

  // Builds a sequence that never decreases. The count is taken as given and need not fit any
  // control points; the fallback below ignores it altogether.
  g::KnotVec knots(std::size_t count) {
    std::vector<double> k;
    double x = number();
    for (std::size_t i = 0; i < count; ++i) {
      k.push_back(x);
      const std::uint8_t kind = in_.byte() % 6;
      // Two kinds in six repeat the knot, three step by 1 and one steps by 1e-7, a nearly repeated
      // knot. Starting at 2, the kinds 0, 3, 5 give the knots 2, 2, 3 and leave x just above 3.
      x += kind < 2 ? 0.0 : kind < 5 ? 1.0 : 1e-7;
    }
    // An infinite or NaN start stays so through every step, so testing the last x covers the whole
    // list.
    if (!std::isfinite(x)) return g::KnotVec::bezier_knots(1);
    auto kv = g::KnotVec::try_from_vec(k);
    return kv ? kv.value() : g::KnotVec::bezier_knots(1);
  }

  // Counts as a file gives them: usually consistent, sometimes not (a
  // degree of at least the point count among them).
  std::pair<std::size_t, std::size_t> counts() {
    const std::size_t points = 1 + in_.below(6);
    const std::size_t degree = in_.below(4);
    // The usual relation of a B-spline: 4 points of degree 3 need 8 knots. The degree itself is
    // not returned, since it follows from the two counts. One input in sixteen takes 0 to 9 knots
    // instead, which may be fewer than the points.
    std::size_t knots = points + degree + 1;
    if (in_.byte() % 16 == 0) knots = in_.below(10);
    return {points, knots};
  }

  g::UvCurve uv_curve() {
    switch (in_.byte() % 3) {
      case 0: return g::UvCurve(g::Line<Point2>{point2(), point2()});
      case 1: {
        const auto [n, k] = counts();
        std::vector<Point2> pts;
        for (std::size_t i = 0; i < n; ++i) pts.push_back(point2());
        // new_unchecked takes knots and points that may not fit together; judging them is left to
        // the checks and the conversion under test.
        return g::UvCurve(g::BsplineCurve<Point2>::new_unchecked(knots(k), std::move(pts)));
      }
      default: {
        std::vector<Point2> pts;
        // At least one point here, whereas the polyline in curve() may have none.
        for (std::size_t i = 0, n = 1 + in_.below(4); i < n; ++i) pts.push_back(point2());
        return g::UvCurve(g::Polyline<Point2>{std::move(pts)});
      }
    }
  }

  // curve() and surface() call each other and share one budget: each nested call passes depth - 1.
  // At depth 0 only the kinds that hold no other curve or surface are drawn, which ends the
  // recursion.
  sg::Curve curve(int depth) {
    const std::uint8_t kind = in_.byte() % (depth > 0 ? 8 : 5);
    switch (kind) {
      case 0: return sg::Curve(g::Line<Point3>{point(), point()});
      case 1: {
        std::vector<Point3> pts;
        for (std::size_t i = 0, n = in_.below(5); i < n; ++i) pts.push_back(point());
        return sg::Curve(g::Polyline<Point3>{std::move(pts)});
      }
      case 2: {
        const auto conic = static_cast<g::UnitConic>(in_.byte() % 3);
        // The two ends are read independently, so the trimmed range may be empty or run backwards.
        const double t0 = number();
        const double t1 = number();
        return sg::Curve(sg::Conic{g::TrimmedCurve<g::UnitConic>{conic, {t0, t1}}, placement(), in_.flag()});
      }
      case 3: {
        const auto [n, k] = counts();
        std::vector<Point3> pts;
        for (std::size_t i = 0; i < n; ++i) pts.push_back(point());
        return sg::Curve(g::BsplineCurve<Point3>::new_unchecked(knots(k), std::move(pts)));
      }
      case 4: {
        const auto [n, k] = counts();
        std::vector<Vector4> pts;
        for (std::size_t i = 0; i < n; ++i) {
          const Point3 p = point();
          const double w = in_.flag() ? 1.0 : weight();
          // Homogeneous coordinates, with the point already multiplied by its weight: (2, 0, 4)
          // with weight 0.5 is stored as (1, 0, 2, 0.5). A zero weight stores four zeros, and the
          // point cannot be recovered.
          pts.emplace_back(p.x * w, p.y * w, p.z * w, w);
        }
        return sg::Curve(g::NurbsCurve<Vector4>::new_unchecked(knots(k), std::move(pts)));
      }
      case 5: return sg::Curve(sg::StepParameterCurve(uv_curve(), surface(depth - 1)));
      case 6: {
        std::vector<sg::AssociatedGeometry> associated;
        // Zero to two associated surfaces, each with or without its own curve in (u, v). Nothing
        // makes them agree with the leading curve.
        for (std::size_t i = 0, n = in_.below(3); i < n; ++i) {
          std::optional<g::UvCurve> pcurve;
          if (in_.flag()) pcurve = uv_curve();
          associated.emplace_back(std::move(pcurve), surface(depth - 1));
        }
        return sg::Curve(sg::SurfaceCurve(static_cast<sg::SurfaceCurveEntityKind>(in_.byte() % 3),
                                          curve(depth - 1), std::move(associated),
                                          static_cast<sg::PreferredSurfaceCurveRepresentation>(in_.byte() % 3)));
      }
      default: {
        sg::Surface s0 = surface(depth - 1);
        sg::Surface s1 = surface(depth - 1);
        // The leading curve is drawn independently of both surfaces, so it need not lie on either
        // of them.
        return sg::Curve(sg::IntersectionCurve(std::move(s0), std::move(s1), curve(depth - 1)));
      }
    }
  }

  sg::Surface surface(int depth) {
    const std::uint8_t kind = in_.byte() % (depth > 0 ? 9 : 7);
    switch (kind) {
      // Three free points, which may coincide or lie on one line and then span no plane.
      case 0: return sg::Surface(sg::ElementarySurface(g::Plane{point(), point(), point()}));
      case 1: {
        const Point3 c = point();
        const double r = number();
        return sg::Surface(sg::ElementarySurface(sg::SphereSurface{g::Sphere{c, r}, placement(), in_.flag()}));
      }
      case 2:
      case 3: {
        // Cylinder and cone are filled from the same parts. The line and the axis are independent,
        // so the line of a cylinder need not be parallel to its axis, nor that of a cone meet it.
        sg::RevolvedLine line{g::Line<Point3>{point(), point()}, point(), vector()};
        const Matrix4 m = placement();
        const bool orientation = in_.flag();
        if (kind == 2) {
          sg::CylinderSurface cylinder;
          cylinder.entity = line;
          cylinder.transform = m;
          cylinder.orientation = orientation;
          return sg::Surface(sg::ElementarySurface(cylinder));
        }
        sg::ConeSurface cone;
        cone.entity = line;
        cone.transform = m;
        cone.orientation = orientation;
        return sg::Surface(sg::ElementarySurface(cone));
      }
      case 4: {
        const Point3 c = point();
        // Neither radius is held positive, and the small one may exceed the large one.
        const double large = number();
        const double small = number();
        return sg::Surface(
            sg::ElementarySurface(sg::TorusSurface{g::Torus{c, large, small}, placement(), in_.flag()}));
      }
      case 5:
      case 6: {
        const auto [nu, ku] = counts();
        const auto [nv, kv] = counts();
        // Both grids are filled and only one is used. For the plain B-spline the test below stops
        // at !rational, so no flag or weight is read from the input.
        const bool rational = kind == 6;
        std::vector<std::vector<Point3>> grid(nu);
        std::vector<std::vector<Vector4>> weighted(nu);
        for (std::size_t i = 0; i < nu; ++i)
          for (std::size_t j = 0; j < nv; ++j) {
            const Point3 p = point();
            const double w = !rational || in_.flag() ? 1.0 : weight();
            grid[i].push_back(p);
            weighted[i].emplace_back(p.x * w, p.y * w, p.z * w, w);
          }
        // Each row has at least one point, so the removal is valid. With a single row it would
        // only leave a shorter but regular grid, hence the need for two rows.
        if (in_.byte() % 16 == 0 && nu > 1) {  // an irregular grid
          grid[0].pop_back();
          weighted[0].pop_back();
        }
        if (rational)
          return sg::Surface(g::NurbsSurface(
              g::BsplineSurface<Vector4>::new_unchecked(knots(ku), knots(kv), std::move(weighted))));
        return sg::Surface(g::BsplineSurface<Point3>::new_unchecked(knots(ku), knots(kv), std::move(grid)));
      }
      case 7: {
        // The curve may itself hold surfaces, down to what is left of the shared depth.
        sg::Curve c = curve(depth - 1);
        return sg::Surface(sg::SweptSurface(sg::ExtrusionSurface{std::move(c), vector()}));
      }
      default: {
        sg::Curve c = curve(depth - 1);
        sg::RevolvedCurve revolved{std::move(c), point(), vector()};
        return sg::Surface(sg::SweptSurface(sg::RevolutionSurface{std::move(revolved), placement(), in_.flag()}));
      }
    }
  }

 private:
  Input& in_;
  bool well_scaled_ = true;
};

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The largest difference in one coordinate, not the Euclidean distance: (0, 0, 0) and (1, -3, 2)
// are 3 apart. It needs finite points, since std::max can pass over a NaN.
double gap(const Point3& a, const Point3& b) {
  return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}

std::string text(const Point3& p) {
  using vantorel::base::debug_number;
  return "(" + debug_number(p.x) + ", " + debug_number(p.y) + ", " + debug_number(p.z) + ")";
}

// Fractions of a closed range, its ends included.
std::vector<double> samples(double a, double b, Input& in) {
  // The order matters to surface_checks, which picks entries by index: start, end, middle, then
  // two places chosen by the input. A byte of 51 lies a fifth of the way along, and 255 lands on
  // the end.
  std::vector<double> ts{a, b, a + 0.5 * (b - a)};
  for (int i = 0; i < 2; ++i) ts.push_back(a + (b - a) * (in.byte() / 255.0));
  return ts;
}

const char* surface_label(const sg::Surface& s) {
  // Both tables are indexed by the position of the alternative in its variant. Reordering or
  // adding alternatives there needs the same change here; a new one past the end would read
  // outside the table.
  static const char* const kElementary[] = {"plane", "sphere", "cylinder", "torus", "cone"};
  static const char* const kSwept[] = {"extrusion", "revolution"};
  if (const auto* e = std::get_if<sg::ElementarySurface>(&s.kind)) return kElementary[e->kind.index()];
  if (const auto* w = std::get_if<sg::SweptSurface>(&s.kind)) return kSwept[w->kind.index()];
  return std::holds_alternative<g::NurbsSurface>(s.kind) ? "NURBS surface" : "B-spline surface";
}

// Whether a parameter curve's (u, v) at t lies off its rational surface's
// B-spline range [U_p, U_n] in either direction.
bool off_rational_range(const g::Curve& curve, double t) {
  const auto* pc = std::get_if<g::ParameterCurve>(&curve.kind);
  if (pc == nullptr) return false;
  const auto* nurbs = std::get_if<g::NurbsSurface>(&pc->surface->kind);
  if (nurbs == nullptr) return false;
  // Here p is the degree and n the number of control points. With degree 2, 4 points and the knots
  // 0 to 6 the range is [2, 4]. The negated test counts a NaN parameter as outside. If an index
  // does not fit the knots, the answer is "not outside" and nothing is read.
  const auto outside = [](double s, const g::KnotVec& k, std::size_t p, std::size_t n) {
    return n < k.len() && p < k.len() && !(s >= k[p] && s <= k[n]);
  };
  const auto uv = pc->curve.evaluate(t);
  return outside(uv.x, nurbs->u_knot_vec(), nurbs->u_degree(), nurbs->n_u()) ||
         outside(uv.y, nurbs->v_knot_vec(), nurbs->v_degree(), nurbs->n_v());
}

// The kinds whose converted curve is compared with the imported one at the same t. Other kinds are
// tested only for a finite result, so a kind belongs here only if its conversion keeps the
// parameters.
bool exact_curve_kind(const sg::Curve& c) {
  return std::holds_alternative<g::Line<Point3>>(c.kind) || std::holds_alternative<g::BsplineCurve<Point3>>(c.kind) ||
         std::holds_alternative<g::NurbsCurve<Vector4>>(c.kind);
}

bool exact_surface_kind(const sg::Surface& s) {
  // Of the elementary surfaces only the plane is compared point by point; the sphere has its own
  // test in check_on_sphere.
  if (const auto* e = std::get_if<sg::ElementarySurface>(&s.kind)) return std::holds_alternative<g::Plane>(e->kind);
  return std::holds_alternative<g::BsplineSurface<Point3>>(s.kind) || std::holds_alternative<g::NurbsSurface>(s.kind);
}

void curve_checks(Input& in, const sg::Curve& imported, bool well_scaled) {
  // The verdict of the check does not stop the conversion from being tried. A refused curve may
  // still convert, and it must then evaluate like the others, but it is not compared with the
  // imported one.
  const bool sound = !io::check_step_curve(imported).has_value();
  auto converted = io::try_curve_from_step(imported);
  if (!converted) {
    check(!converted.error().message.empty(), "a curve refused without a sentence");
    return;
  }
  // Evaluation of sound imported geometry and of its conversion: values
  // or documented stops, never faults.
  std::pair<double, double> range;
  // A curve without bounds answers with a stop rather than a value, so this stop is expected and
  // ends the checks quietly.
  try {
    range = converted.value().parameter_range();
  } catch (const KernelPanic&) {
    return;  // an unbounded range
  }
  // A rational curve's range runs from its first to its last knot; on
  // unclamped knots, outside [U_p, U_n] the weighted basis may sum to zero
  // (NaN), so points are compared only on the B-spline range.
  if (const auto* nurbs = std::get_if<g::NurbsCurve<Vector4>>(&converted.value().kind)) {
    const auto& b = nurbs->non_rationalized();
    const auto& k = b.knot_vec();
    const std::size_t p = b.degree();
    const std::size_t n = b.control_points().size();
    // With degree 2, 4 points and the knots 0 to 6, the range [0, 6] shrinks to [2, 4]. Clamped
    // knots, such as 0, 0, 0, 1, 2, 2, 2, keep their full range [0, 2].
    if (n < k.len()) range = {std::max(range.first, k[p]), std::min(range.second, k[n])};
  }
  // Tested after the narrowing, because samples() would turn an infinite or NaN end into
  // parameters that are not numbers.
  if (!(std::isfinite(range.first) && std::isfinite(range.second))) return;
  for (double t : samples(range.first, range.second, in)) {
    Point3 model;
    try {
      model = converted.value().evaluate(t);
    } catch (const KernelPanic& e) {
      // A stop is accepted only for badly scaled data. There is no point to examine then, so the
      // loop goes on with the next parameter.
      check(!well_scaled, std::string("a converted curve stopped on evaluation: ") + e.what());
      continue;
    }
    // An intersection curve is defined by its surfaces; where a file's
    // leader runs off them its points are undefined (NaN) by design. So is
    // a parameter curve's point where its (u, v) leaves a rational
    // surface's B-spline range, for the reason given above.
    const bool implicit = std::holds_alternative<g::IntersectionCurve>(converted.value().kind) ||
                          off_rational_range(converted.value(), t);
    if (well_scaled && !implicit)
      check(finite(model), "a converted " + std::string(imported.kind_label()) + " of well-scaled data evaluates to " +
                               text(model) + " at t = " + vantorel::base::debug_number(t) +
                               (sound ? "" : " (the check refused it)"));
    if (sound && well_scaled && exact_curve_kind(imported)) {
      // Outside any try block on purpose of the rule above: geometry that passed its check must
      // evaluate, so a stop here leaves the function instead of being excused.
      const Point3 original = imported.evaluate(t);
      // The tolerance is absolute up to a coordinate of 1 and relative beyond it: at 5000 the two
      // points may differ by 5e-6.
      const double scale = std::max({1.0, std::fabs(original.x), std::fabs(original.y), std::fabs(original.z)});
      check(!finite(original) || gap(model, original) <= 1e-9 * scale,
            "a converted " + std::string(imported.kind_label()) + " leaves the imported one: " + text(model) +
                " against " + text(original) + " at t = " + vantorel::base::debug_number(t));
    }
  }
}

// On the imported sphere: |M⁻¹ p − c| = r.
void check_on_sphere(const sg::SphereSurface& sphere, const Point3& p) {
  // A placement without an inverse flattens the sphere, and its points cannot be taken back, so
  // nothing is tested.
  const auto inverse = sphere.transform.inverse();
  if (!inverse) return;
  // The distance is measured in the sphere's own frame, because a placement that stretches or
  // shears turns the sphere into another shape in model space.
  const Point3 local = vantorel::kernel::core::transform_point(*inverse, p);
  const Point3& c = sphere.entity.center;
  const double r = std::hypot(local.x - c.x, local.y - c.y, local.z - c.z);
  // The centre counts towards the scale, since subtracting it loses digits: with the centre at x =
  // 300 and radius 2 the allowed error is 3e-4. The radius is compared by its size, so a negative
  // one is measured like its positive.
  const double scale = std::max({1.0, std::fabs(sphere.entity.radius), std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
  check(std::fabs(r - std::fabs(sphere.entity.radius)) <= 1e-6 * scale,
        "a converted sphere leaves the sphere: " + text(p) + " at distance " + vantorel::base::debug_number(r) +
            " for radius " + vantorel::base::debug_number(sphere.entity.radius));
}

void surface_checks(Input& in, const sg::Surface& imported, bool well_scaled) {
  const bool sound = !io::check_step_surface(imported).has_value();
  auto converted = io::try_surface_from_step(imported);
  if (!converted) {
    check(!converted.error().message.empty(), "a surface refused without a sentence");
    return;
  }
  const auto [ub, vb] = converted.value().parameter_range();
  // All four ends must be bounded and finite before their values are used; is_bounded is asked
  // first. A surface open in either direction is converted but not evaluated.
  const auto bounded = [](const g::ParameterBounds& b) {
    return b.first.is_bounded() && b.second.is_bounded() && std::isfinite(b.first.value) &&
           std::isfinite(b.second.value);
  };
  if (!bounded(ub) || !bounded(vb)) return;
  const std::vector<double> us = samples(ub.first.value, ub.second.value, in);
  const std::vector<double> vs = samples(vb.first.value, vb.second.value, in);
  // Points into the imported surface, which outlives the loop, and stays null for every kind but a
  // sphere.
  const sg::SphereSurface* sphere = nullptr;
  if (const auto* e = std::get_if<sg::ElementarySurface>(&imported.kind)) sphere = std::get_if<sg::SphereSurface>(&e->kind);
  // Steps of two take entries 0, 2 and 4 of each list: the start, the middle and the second place
  // chosen by the input. That makes 9 evaluations instead of 25.
  for (std::size_t i = 0; i < us.size(); i += 2)
    for (std::size_t j = 0; j < vs.size(); j += 2) {
      Point3 model;
      try {
        model = converted.value().evaluate(us[i], vs[j]);
      } catch (const KernelPanic& e) {
        check(!well_scaled, std::string("a converted surface stopped on evaluation: ") + e.what());
        continue;
      }
      // Badly scaled data has done its part by giving a point or a stop. From here on the numbers
      // must be finite, and the comparisons below also need the check to have passed.
      if (!well_scaled) continue;
      check(finite(model), "a converted " + std::string(surface_label(imported)) +
                               " of well-scaled data evaluates to " + text(model) +
                               (sound ? "" : " (the check refused it)"));
      if (!sound) continue;
      if (exact_surface_kind(imported)) {
        const Point3 original = imported.evaluate(us[i], vs[j]);
        const double scale = std::max({1.0, std::fabs(original.x), std::fabs(original.y), std::fabs(original.z)});
        check(!finite(original) || gap(model, original) <= 1e-9 * scale,
              "a converted " + std::string(surface_label(imported)) + " leaves the imported one: " + text(model) +
                  " against " + text(original) + " at (" + vantorel::base::debug_number(us[i]) + ", " +
                  vantorel::base::debug_number(vs[j]) + ")");
      }
      if (sphere) check_on_sphere(*sphere, model);
    }
}

void one(std::span<const std::uint8_t> data) {
  // Must come before anything is built or checked, as check() reports these bytes on failure.
  g_input = data;
  Input in(data);
  Builder build(in);
  // A depth of 0 to 3; at 0 the curve or surface holds no other geometry.
  const int depth = static_cast<int>(in.below(4));
  if (in.byte() % 32 == 0) {
    // A deep nest of surface curves around one curve, on both sides of the
    // nesting limit: refused or converted, in time either way.
    sg::Curve curve = build.curve(0);
    // The count is drawn once, from 0 to twice the limit plus 7. Each round moves the curve so far
    // into a new surface curve without associated surfaces, so the nest deepens by one level and
    // no copy of it is made.
    for (std::size_t i = 0, n = in.below(2 * vantorel::kernel::io::kMaxStepNesting + 8); i < n; ++i)
      curve = sg::Curve(sg::SurfaceCurve(sg::SurfaceCurveEntityKind::Surface, std::move(curve), {},
                                         sg::PreferredSurfaceCurveRepresentation::Curve3D));
    curve_checks(in, curve, build.well_scaled());
    return;
  }
  if (in.flag()) {
    const sg::Curve curve = build.curve(depth);
    // The flag is read only after the curve is complete, since every number drawn while building
    // can clear it. The same order holds for the surface below.
    curve_checks(in, curve, build.well_scaled());
  } else {
    const sg::Surface surface = build.surface(depth);
    surface_checks(in, surface, build.well_scaled());
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(step_conversion) { return vantorel::fuzz::run(argc, argv, "step_conversion", one); }
