#include "kernel/io/convert/surface_conversion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>
#include <type_traits>
#include <variant>

#include "base/number_text.hpp"
#include "kernel/geometry/bspline_interpolation.hpp"
#include "kernel/geometry/bspline_surface_grid.hpp"

#include "kernel/io/convert/bspline_surface_conversion.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/curve_conversion.hpp"
#include "kernel/io/convert/elementary_surface_conversion.hpp"
#include "kernel/io/convert/placement_frame.hpp"
#include "kernel/io/imported/tolerances.hpp"

namespace vantorel::kernel::io::convert {
namespace {

namespace sg = geometry::step_geometry;
using core::Vector3;

bool is_finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

ConversionResult<sg::Surface> extrusion(const entities::SurfaceOfLinearExtrusion& record) {
  auto curve = convert_curve_any(*record.swept_curve);
  if (!curve) return base::Err(std::move(curve).error());
  const entities::Vector& axis = *record.extrusion_axis;
  const Vector3 v = xyz_of(axis.orientation->direction_ratios) * scaled_length(axis.magnitude);
  if (!is_finite(v)) {
    return base::Err(
        message_error("SURFACE_OF_LINEAR_EXTRUSION refused: the extrusion vector is not finite"));
  }
  if (!(core::magnitude(v) > 0.0)) {
    return base::Err(
        message_error("SURFACE_OF_LINEAR_EXTRUSION refused: the extrusion vector has zero length"));
  }
  return sg::Surface(sg::SweptSurface(sg::ExtrusionSurface{std::move(*curve), v}));
}

ConversionResult<sg::Surface> revolution(const entities::SurfaceOfRevolution& record) {
  auto curve = convert_curve_any(*record.swept_curve);
  if (!curve) return base::Err(std::move(curve).error());
  const entities::Axis1Placement& placement = *record.axis_position;
  const core::Point3 origin = scaled_location(*placement.location);
  const Vector3 a =
      placement.axis ? xyz_of((*placement.axis)->direction_ratios) : Vector3(0, 0, 1);
  if (!is_finite(a)) {
    return base::Err(message_error("AXIS1_PLACEMENT refused: the axis is not finite"));
  }
  const double length = core::magnitude(a);
  if (!(length > 0.0)) {
    return base::Err(message_error("AXIS1_PLACEMENT refused: the axis has zero length"));
  }
  return sg::Surface(sg::SweptSurface(sg::RevolutionSurface{
      sg::RevolvedCurve{std::move(*curve), origin, a / length}, core::Matrix4::identity(), false}));
}

// ------------------------------------------------------------ offsets
// The offset of an elementary surface is the same kind of surface again, in
// the same parameters: a plane moved along its normal, a sphere, cylinder or
// torus (tube) of another radius, a cone whose generating line moved along
// its normal. Which way "along the normal" runs depends on the record's
// orientation and placement, so each kind offers both candidates and the one
// that carries a sample point P of the basis to P + d·N (N the unit normal
// of the basis's own parameters) is kept.

ConversionError offset_refusal(const std::string& why) {
  return message_error("OFFSET_SURFACE refused: " + why);
}

// The candidate of the basis moved by `signed_distance` outwards (away from
// the centre or axis; along the plane's normal), or none where that leaves
// no surface of the kind.
std::optional<sg::Surface> moved(const sg::ElementarySurface& basis, double signed_distance) {
  return std::visit(
      [&](const auto& kind) -> std::optional<sg::Surface> {
        using K = std::decay_t<decltype(kind)>;
        K out = kind;
        if constexpr (std::is_same_v<K, geometry::Plane>) {
          const Vector3 n = core::normalize(core::cross(kind.p - kind.o, kind.q - kind.o));
          out.o = kind.o + n * signed_distance;
          out.p = kind.p + n * signed_distance;
          out.q = kind.q + n * signed_distance;
        } else if constexpr (std::is_same_v<K, sg::SphereSurface>) {
          out.entity.radius = kind.entity.radius + signed_distance;
          if (!(out.entity.radius > kMinRadius)) return std::nullopt;
        } else if constexpr (std::is_same_v<K, sg::TorusSurface>) {
          out.entity.small_radius = kind.entity.small_radius + signed_distance;
          if (!(out.entity.small_radius > kMinRadius)) return std::nullopt;
        } else {
          // A revolved line (cylinder or cone): the line moves within its
          // meridian plane, square to itself, away from the axis.
          const sg::RevolvedLine& r = kind.entity;
          const Vector3 k = core::normalize(r.axis);
          const Vector3 along = core::normalize(r.line.p1 - r.line.p0);
          Vector3 radial = (r.line.p0 - r.origin) - k * core::dot(r.line.p0 - r.origin, k);
          if (core::magnitude(radial) <= kMinRadius) {
            radial = (r.line.p1 - r.origin) - k * core::dot(r.line.p1 - r.origin, k);
          }
          Vector3 normal = radial - along * core::dot(radial, along);
          if (!(core::magnitude(normal) > 0.0)) normal = k;  // a flat ring
          normal = core::normalize(normal);
          out.entity.line.p0 = r.line.p0 + normal * signed_distance;
          out.entity.line.p1 = r.line.p1 + normal * signed_distance;
          if constexpr (std::is_same_v<K, sg::CylinderSurface>) {
            const Vector3 off = out.entity.line.p0 - r.origin;
            if (!(core::magnitude(off - k * core::dot(off, k)) > kMinRadius)) {
              return std::nullopt;
            }
          }
        }
        return sg::Surface(sg::ElementarySurface(std::move(out)));
      },
      basis.kind);
}

double middle(const geometry::ParameterBounds& range) {
  const double a = range.first.value, b = range.second.value;
  return range.first.is_bounded() && range.second.is_bounded() ? 0.5 * (a + b) : 0.0;
}

// The offset of a spline or swept basis has no exact form of its own: it is
// fitted by a bicubic B-spline through the exact offset points on a grid of
// the basis's parameters, piece by piece between the basis's knots (where
// the offset may bend sharply; eight even pieces along a direction without
// knots), sixteen steps per piece, at most eight pieces per direction
// (every so many knots when there are more), the pieces
// joined with triple knots. The fit keeps the basis's parameters at the
// grid points and is accepted when it stays within kOffsetFitTolerance × the
// grid's size of the exact offset at the middles between them.
constexpr std::size_t kOffsetSteps = 16;
constexpr std::size_t kMaxOffsetPieces = 8;

// One direction's pieces: their ends (increasing), and the grid parameters,
// kOffsetSteps per piece and the last end.
struct OffsetGrid {
  std::vector<double> breaks;
  std::vector<double> samples;
};

OffsetGrid offset_grid(double lo, double hi, std::span<const double> knots) {
  std::vector<double> inner;
  for (const double k : knots)
    if (k > lo + kOffsetKnotTolerance * (hi - lo) && k < hi - kOffsetKnotTolerance * (hi - lo) &&
        (inner.empty() || k > inner.back() + kOffsetKnotTolerance * (hi - lo)))
      inner.push_back(k);
  OffsetGrid grid;
  grid.breaks.push_back(lo);
  if (inner.empty()) {
    // A swept direction, or a single polynomial piece: even pieces.
    for (std::size_t i = 1; i < kMaxOffsetPieces; ++i)
      grid.breaks.push_back(lo + (hi - lo) * static_cast<double>(i) / kMaxOffsetPieces);
  }
  const std::size_t every = inner.size() / kMaxOffsetPieces + 1;
  for (std::size_t i = every - 1; i < inner.size(); i += every) grid.breaks.push_back(inner[i]);
  grid.breaks.push_back(hi);
  for (std::size_t b = 0; b + 1 < grid.breaks.size(); ++b)
    for (std::size_t i = 0; i < kOffsetSteps; ++i)
      grid.samples.push_back(grid.breaks[b] + (grid.breaks[b + 1] - grid.breaks[b]) *
                                                  static_cast<double>(i) / kOffsetSteps);
  grid.samples.push_back(hi);
  return grid;
}

// The cubic fits of one direction's pieces, each through kOffsetSteps + 1
// samples: every row (or column) of the grid has the same parameters, so the
// fits are prepared once per direction and only their substitutions are
// paid per row.
base::Result<std::vector<geometry::PreparedCurveFit>, std::string> prepared_pieces(
    const OffsetGrid& grid) {
  std::vector<geometry::PreparedCurveFit> fits;
  for (std::size_t b = 0; b + 1 < grid.breaks.size(); ++b) {
    auto fit = geometry::PreparedCurveFit::prepare(
        std::span(grid.samples).subspan(b * kOffsetSteps, kOffsetSteps + 1));
    if (!fit) return base::Err(std::move(fit).error());
    fits.push_back(std::move(fit).value());
  }
  return fits;
}

// The cubic through the points at the grid's samples, piece by piece, the
// pieces joined at their shared end points with triple knots.
base::Result<std::pair<std::vector<double>, std::vector<core::Point3>>, std::string> piecewise_fit(
    std::span<const geometry::PreparedCurveFit> pieces, std::span<const core::Point3> points) {
  std::vector<double> knots;
  std::vector<core::Point3> control;
  for (std::size_t b = 0; b < pieces.size(); ++b) {
    auto fit = pieces[b].fit(points.subspan(b * kOffsetSteps, kOffsetSteps + 1));
    if (!fit) return base::Err(std::move(fit).error());
    const std::vector<double>& k = fit->knot_vec().as_slice();
    const std::vector<core::Point3>& c = fit->control_points();
    const std::size_t last = b + 1 == pieces.size() ? k.size() : k.size() - 1;
    knots.insert(knots.end(), k.begin() + (b == 0 ? 0 : 4), k.begin() + static_cast<std::ptrdiff_t>(last));
    control.insert(control.end(), c.begin() + (b == 0 ? 0 : 1), c.end());
  }
  return std::pair{std::move(knots), std::move(control)};
}

std::pair<std::vector<double>, std::vector<double>> spline_knots(const sg::Surface& basis) {
  if (const auto* b = std::get_if<geometry::BsplineSurface<core::Point3>>(&basis.kind)) {
    const auto& [ku, kv] = b->knot_vecs();
    return {ku.as_slice(), kv.as_slice()};
  }
  if (const auto* n = std::get_if<geometry::NurbsSurface>(&basis.kind)) {
    const auto& [ku, kv] = n->knot_vecs();
    return {ku.as_slice(), kv.as_slice()};
  }
  return {};
}

// The basis point and its two first derivatives. A polynomial basis takes
// them from one basis table per direction, the very values of the three
// single evaluations: the fit evaluates some 33,000 of them, and a basis of
// degree 14 made each single evaluation cost its own two tables.
struct PointAndFirsts {
  core::Point3 p;
  Vector3 du, dv;
};
PointAndFirsts point_and_firsts(const sg::Surface& basis, double u, double v) {
  if (const auto* b = std::get_if<geometry::BsplineSurface<core::Point3>>(&basis.kind)) {
    std::array<Vector3, 4> table{};  // entries (m, n) at m·2 + n
    if (b->try_evaluate_derivatives(1, u, v, table).has_value())
      return {core::Point3::from_vec(table[0]), table[2], table[1]};
  }
  return {basis.evaluate(u, v), basis.u_derivative(u, v), basis.v_derivative(u, v)};
}

// The basis points and first derivatives at every (us[i], vs[j]), rows in
// u, from one basis table per parameter where the basis is a polynomial
// spline of a degree that takes them (the very values of point_and_firsts);
// none where the single evaluations must be taken.
std::optional<std::vector<PointAndFirsts>> grid_points_and_firsts(const sg::Surface& basis,
                                                                  std::span<const double> us,
                                                                  std::span<const double> vs) {
  const auto* b = std::get_if<geometry::BsplineSurface<core::Point3>>(&basis.kind);
  if (b == nullptr) return std::nullopt;
  std::vector<Vector3> tables(4 * us.size() * vs.size());
  if (!geometry::try_first_derivative_grid(*b, us, vs, tables).has_value()) return std::nullopt;
  std::vector<PointAndFirsts> out(us.size() * vs.size());
  for (std::size_t k = 0; k < out.size(); ++k)
    out[k] = {core::Point3::from_vec(tables[4 * k]), tables[4 * k + 2], tables[4 * k + 1]};
  return out;
}

std::optional<core::Point3> exact_offset(const PointAndFirsts& d, double distance) {
  const Vector3 n = core::cross(d.du, d.dv);
  const core::Point3 p = d.p;
  if (!is_finite(n) || !(core::magnitude(n) > 0.0)) return std::nullopt;
  const core::Point3 q = p + core::normalize(n) * distance;
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return std::nullopt;
  return q;
}

// The exact offset at (us[i], vs[j]): from the grid's tables where there are
// some, else from a single evaluation.
std::optional<core::Point3> exact_offset(const sg::Surface& basis,
                                         const std::optional<std::vector<PointAndFirsts>>& tables,
                                         std::size_t i, std::size_t j, std::span<const double> us,
                                         std::span<const double> vs, double distance) {
  if (tables) return exact_offset((*tables)[i * vs.size() + j], distance);
  return exact_offset(point_and_firsts(basis, us[i], vs[j]), distance);
}

ConversionResult<sg::Surface> fitted_offset(const sg::Surface& basis, double distance) {
  const auto [u_range, v_range] = basis.parameter_range();
  if (!u_range.first.is_bounded() || !u_range.second.is_bounded() ||
      !v_range.first.is_bounded() || !v_range.second.is_bounded() ||
      !(u_range.second.value > u_range.first.value) || !(v_range.second.value > v_range.first.value)) {
    return base::Err(offset_refusal("its basis surface has no bounded parameter range"));
  }
  const auto [u_knots, v_knots] = spline_knots(basis);
  const OffsetGrid us = offset_grid(u_range.first.value, u_range.second.value, u_knots);
  const OffsetGrid vs = offset_grid(v_range.first.value, v_range.second.value, v_knots);
  const auto no_normal = [](double u, double v) {
    return base::Err(offset_refusal("its basis surface has no normal at (" +
                                    base::plain_number(u) + ", " + base::plain_number(v) + ")"));
  };
  const auto fit_failed = [](const std::string& text) {
    return base::Err(offset_refusal("its offset could not be fitted (" + text + ")"));
  };
  // Rows through the grid in v, then columns through the rows' control
  // points in u.
  std::vector<std::vector<core::Point3>> rows;
  std::vector<double> v_fit;
  std::vector<geometry::PreparedCurveFit> v_pieces;
  core::Point3 low(1e300, 1e300, 1e300), high(-1e300, -1e300, -1e300);
  const std::optional<std::vector<PointAndFirsts>> tables =
      grid_points_and_firsts(basis, us.samples, vs.samples);
  for (std::size_t i = 0; i < us.samples.size(); ++i) {
    std::vector<core::Point3> points;
    for (std::size_t j = 0; j < vs.samples.size(); ++j) {
      const std::optional<core::Point3> q =
          exact_offset(basis, tables, i, j, us.samples, vs.samples, distance);
      if (!q) return no_normal(us.samples[i], vs.samples[j]);
      points.push_back(*q);
      low = core::Point3(std::min(low.x, q->x), std::min(low.y, q->y), std::min(low.z, q->z));
      high = core::Point3(std::max(high.x, q->x), std::max(high.y, q->y), std::max(high.z, q->z));
    }
    if (v_pieces.empty()) {
      auto prepared = prepared_pieces(vs);
      if (!prepared) return fit_failed(prepared.error());
      v_pieces = std::move(prepared).value();
    }
    auto row = piecewise_fit(v_pieces, points);
    if (!row) return fit_failed(row.error());
    v_fit = std::move(row->first);
    rows.push_back(std::move(row->second));
  }
  std::vector<std::vector<core::Point3>> grid;
  std::vector<double> u_fit;
  auto u_pieces = prepared_pieces(us);
  if (!u_pieces) return fit_failed(u_pieces.error());
  for (std::size_t j = 0; j < rows.front().size(); ++j) {
    std::vector<core::Point3> column;
    for (const auto& row : rows) column.push_back(row[j]);
    auto fit = piecewise_fit(*u_pieces, column);
    if (!fit) return fit_failed(fit.error());
    u_fit = std::move(fit->first);
    if (grid.empty()) grid.resize(fit->second.size());
    for (std::size_t i = 0; i < grid.size(); ++i) grid[i].push_back(fit->second[i]);
  }
  auto surface = geometry::BsplineSurface<core::Point3>::try_new(
      geometry::KnotVec::from_vec(std::move(u_fit)), geometry::KnotVec::from_vec(std::move(v_fit)),
      std::move(grid));
  if (!surface) return fit_failed(geometry::to_string(surface.error()));
  const double tolerance = kOffsetFitTolerance * std::max(1.0, core::distance(low, high));
  double worst = 0.0;
  std::vector<double> u_middles, v_middles;
  for (std::size_t i = 0; i + 1 < us.samples.size(); ++i)
    u_middles.push_back(0.5 * (us.samples[i] + us.samples[i + 1]));
  for (std::size_t j = 0; j + 1 < vs.samples.size(); ++j)
    v_middles.push_back(0.5 * (vs.samples[j] + vs.samples[j + 1]));
  const std::optional<std::vector<PointAndFirsts>> middle_tables =
      grid_points_and_firsts(basis, u_middles, v_middles);
  std::vector<core::Point3> fitted(u_middles.size() * v_middles.size());
  geometry::evaluate_grid(*surface, u_middles, v_middles, fitted);
  for (std::size_t i = 0; i < u_middles.size(); ++i)
    for (std::size_t j = 0; j < v_middles.size(); ++j) {
      const std::optional<core::Point3> q =
          exact_offset(basis, middle_tables, i, j, u_middles, v_middles, distance);
      if (!q) return no_normal(u_middles[i], v_middles[j]);
      worst = std::max(worst, core::distance(*q, fitted[i * v_middles.size() + j]));
    }
  if (!(worst <= tolerance)) {
    return base::Err(offset_refusal("its offset strays " + base::plain_number(worst) +
                                    " mm from the fit through its points (at most " +
                                    base::plain_number(tolerance) + " mm)"));
  }
  return sg::Surface(std::move(*surface));
}

// The fits an OffsetFitScope remembers, in the order they were made, the
// latest kRememberedFits of them: a fit holds up to 129 × 129 points, and a
// shell of thousands of offset faces must not keep them all (one that
// names more offsets than that fits some of them again).
constexpr std::size_t kRememberedFits = 64;
struct RememberedFit {
  sg::Surface basis;
  double distance;
  ConversionResult<sg::Surface> fit;
};
thread_local std::vector<RememberedFit>* remembered_fits = nullptr;

ConversionResult<sg::Surface> remembered_fitted_offset(const sg::Surface& basis, double distance) {
  if (remembered_fits == nullptr) return fitted_offset(basis, distance);
  for (const RememberedFit& r : *remembered_fits)
    if (r.distance == distance && r.basis == basis) return r.fit;
  ConversionResult<sg::Surface> fit = fitted_offset(basis, distance);
  if (remembered_fits->size() == kRememberedFits) remembered_fits->erase(remembered_fits->begin());
  remembered_fits->push_back({basis, distance, fit});
  return fit;
}

ConversionResult<sg::Surface> offset_of(sg::Surface basis, double distance) {
  if (distance == 0.0) return basis;
  const auto* elementary = std::get_if<sg::ElementarySurface>(&basis.kind);
  if (elementary == nullptr) return remembered_fitted_offset(basis, distance);
  const auto [u_range, v_range] = basis.parameter_range();
  double u = middle(u_range), v = middle(v_range);
  // A torus is sampled on its outer equator: inside a spindle torus's axis
  // the tube's normal turns over, and a face is cut from the outer sheet.
  if (const auto* torus = std::get_if<sg::TorusSurface>(&elementary->kind)) {
    (torus->orientation ? v : u) = 0.0;
  }
  const core::Point3 p = basis.evaluate(u, v);
  const Vector3 n = core::cross(basis.u_derivative(u, v), basis.v_derivative(u, v));
  if (!is_finite(n) || !(core::magnitude(n) > 0.0)) {
    return base::Err(offset_refusal("its basis surface has no normal to offset along"));
  }
  const core::Point3 target = p + core::normalize(n) * distance;
  const double tolerance = kOffsetSideTolerance *
                           (1.0 + std::abs(distance) + core::magnitude(p - core::Point3::origin()));
  std::optional<sg::Surface> best;
  for (const double sign : {1.0, -1.0}) {
    std::optional<sg::Surface> candidate = moved(*elementary, sign * distance);
    if (candidate && core::magnitude(candidate->evaluate(u, v) - target) <= tolerance) {
      best = std::move(candidate);
      break;
    }
  }
  if (!best) {
    return base::Err(offset_refusal("the offset by " + base::plain_number(distance) +
                                    " mm passes through its basis surface's centre or axis"));
  }
  return std::move(*best);
}

ConversionResult<sg::Surface> offset(const entities::OffsetSurface& record) {
  auto basis = convert_surface_any(*record.basis_surface);
  if (!basis) return base::Err(std::move(basis).error());
  const double distance = scaled_length(record.distance);
  if (!std::isfinite(distance)) return base::Err(offset_refusal("the distance is not finite"));
  return offset_of(std::move(*basis), distance);
}

}  // namespace

OffsetFitScope::OffsetFitScope() {
  if (remembered_fits != nullptr) return;
  remembered_fits = new std::vector<RememberedFit>();
  owner_ = true;
}

OffsetFitScope::~OffsetFitScope() {
  if (!owner_) return;
  delete remembered_fits;
  remembered_fits = nullptr;
}

ConversionResult<sg::Surface> convert_swept_surface(const entities::SweptSurfaceAny& surface) {
  return std::visit(
      [](const auto& box) -> ConversionResult<sg::Surface> {
        using T = std::remove_cvref_t<decltype(*box)>;
        if constexpr (std::is_same_v<T, entities::SurfaceOfLinearExtrusion>) {
          return extrusion(*box);
        } else {
          return revolution(*box);
        }
      },
      surface.value);
}

ConversionResult<sg::Surface> convert_surface_any(const entities::SurfaceAny& surface) {
  const NestingGuard level;
  if (level.too_deep()) return base::Err(nesting_too_deep_error());
  return std::visit(
      [](const auto& box) -> ConversionResult<sg::Surface> {
        using T = std::remove_cvref_t<decltype(*box)>;
        if constexpr (std::is_same_v<T, entities::ElementarySurfaceAny>) {
          return convert_elementary_surface(*box);
        } else if constexpr (std::is_same_v<T, entities::BsplineSurfaceAny>) {
          return convert_bspline_surface(*box);
        } else if constexpr (std::is_same_v<T, entities::OffsetSurface>) {
          return offset(*box);
        } else {
          return convert_swept_surface(*box);
        }
      },
      surface.value);
}

}  // namespace vantorel::kernel::io::convert
