/*
 * Turns one resolved STEP curve into an import curve by dispatching on its variant, with a nesting
 * check in front. Simple curves are built directly from scaled points and sizes, while pcurves and
 * surface curves hand their surfaces to the pcurve conversion, which can lead back here. Errors
 * are moved up unchanged, so the order of the steps decides which failure is reported. The scale
 * comes from the thread's state and must be installed before the call. The steps in the detail
 * namespace take already converted parts where they can, so that the edge conversion can put its
 * own trimming between them.
 */
#include "kernel/io/convert/curve_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <variant>

#include "kernel/core/overloaded.hpp"
#include "kernel/io/convert/bspline_curve_conversion.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/curve_conversion_impl.hpp"
#include "kernel/io/convert/knot_conversion.hpp"
#include "kernel/io/convert/pcurve_conversion.hpp"
#include "kernel/io/convert/placement_frame.hpp"
#include "kernel/io/convert/uv_curve_conversion.hpp"

namespace vantorel::kernel::io::convert {

namespace {

namespace e = entities;
namespace g = geometry;
namespace sg = geometry::step_geometry;
using core::Matrix4;
using core::Point3;
using core::Vector3;

constexpr double kTurn = 2.0 * std::numbers::pi;

// Only the magnitude takes the scale: the ratios are pure numbers, and scaling both would apply s
// twice. With P = (1, 2, 3), ratios (0, 0, 2), magnitude 5 and s = 1000 the line runs from (1000,
// 2000, 3000) to (1000, 2000, 13000).
ConversionResult<sg::Curve> line(const e::Line& record) {
  const Point3 p = scaled_location(*record.pnt);
  const Vector3 d = xyz_of(record.dir->orientation->direction_ratios);
  return sg::Curve(g::Line<Point3>{p, p + d * scaled_length(record.dir->magnitude)});
}

ConversionResult<sg::Curve> bounded(const e::BoundedCurveAny& record) {
  if (const auto* polyline = std::get_if<e::Box<e::Polyline>>(&record.value)) {
    return sg::Curve(g::Polyline<Point3>{scaled_points_from_step((*polyline)->points)});
  }
  // Anything that is not a polyline is taken for a B-spline form; std::get throws if the variant
  // ever holds a third alternative.
  return convert_bspline_curve(*std::get<e::Box<e::BsplineCurveAny>>(record.value));
}

ConversionResult<sg::Curve> conic(const e::Conic& record) {
  auto placed = detail::placed_conic(record);
  if (!placed) return base::Err(std::move(placed).error());
  return detail::trimmed(*placed, placed->full_range);
}

// Takes the box, not the record, because the box is put into a curve-or-surface element so that a
// pcurve alone and one inside a surface curve go through the same conversion. The pcurve of the
// result is dereferenced unchecked: an element holding a pcurve has to yield one.
ConversionResult<sg::Curve> pcurve(const e::Box<e::Pcurve>& record) {
  e::PcurveOrSurface element;
  element.value = record;
  auto pair = convert_pcurve_or_surface(element);
  if (!pair) return base::Err(std::move(pair).error());
  return sg::Curve(sg::StepParameterCurve(std::move(*pair->pcurve), std::move(*pair->surface)));
}

// The associated geometries go first, so when both they and the 3-D curve are bad, the error of
// the geometries is the one returned.
ConversionResult<sg::Curve> surface_curve(const e::SurfaceCurve& record) {
  auto geometries = detail::associated_geometries(record);
  if (!geometries) return base::Err(std::move(geometries).error());
  auto curve_3d = convert_curve_any(*record.curve_3d);
  if (!curve_3d) return base::Err(std::move(curve_3d).error());
  return detail::surface_curve_of(record, std::move(geometries).value(),
                                  std::move(curve_3d).value());
}

// S = diag(a·s, b·s, c·s, 1), c taken by `third` from the two scaled sizes.
template <class C, class Third>
ConversionResult<detail::PlacedConic> place(const C& record, g::UnitConic kind, double a, double b,
                                            Third third, const char* failed_text) {
  const auto* position = std::get_if<e::Box<e::Axis2Placement3d>>(&record.position->value);
  if (position == nullptr) return base::Err(message_error(kNotA3dPlacement));
  auto frame = step_placement_matrix(**position);
  if (!frame) return base::Err(std::move(frame).error());
  // The sizes are scaled before the third one is chosen. An ellipse with semi-axes 3 and 1 at s =
  // 25.4 gives S = diag(3 · 25.4, 25.4, 25.4, 1). S stands to the right of the frame, so the unit
  // conic is sized in its own axes before it is rotated and moved.
  const double sa = scaled_length(a);
  const double sb = scaled_length(b);
  return detail::PlacedConic{
      kind, *frame * Matrix4::from_nonuniform_scale(sa, sb, third(sa, sb)), failed_text,
      kind == g::UnitConic::Ellipse ? std::pair{0.0, kTurn} : std::pair{-1.0, 1.0}};
}

// The third axis of a circle or parabola has their one size; an ellipse's or
// hyperbola's takes the smaller one (a NaN size passed over), so that the
// frame stays invertible exactly when the conic's plane is.
double first(double a, double) { return a; }
// With one NaN argument std::fmin returns the other, whereas the result of std::min would depend
// on the argument order.
double smaller(double a, double b) { return std::fmin(a, b); }

}  // namespace

namespace detail {

// A circle is an ellipse with equal sizes. A parabola passes its focal distance for both axes:
// with 2, the unit parabola's point at t = 1 lands on (2, 4, 0) in the placement's frame.
ConversionResult<PlacedConic> placed_conic(const e::Conic& record) {
  return std::visit(
      core::Overloaded{
          [](const e::Box<e::Circle>& c) {
            return place(*c, g::UnitConic::Ellipse, c->radius, c->radius, first,
                         kFailedCircle);
          },
          [](const e::Box<e::Ellipse>& c) {
            return place(*c, g::UnitConic::Ellipse, c->semi_axis_1, c->semi_axis_2, smaller,
                         kFailedCircle);
          },
          [](const e::Box<e::Hyperbola>& c) {
            return place(*c, g::UnitConic::Hyperbola, c->semi_axis, c->semi_imag_axis, smaller,
                         kFailedHyperbola);
          },
          [](const e::Box<e::Parabola>& c) {
            return place(*c, g::UnitConic::Parabola, c->focal_dist, c->focal_dist, first,
                         kFailedParabola);
          },
      },
      record.value);
}

sg::Curve trimmed(const PlacedConic& conic, std::pair<double, double> range) {
  return sg::Curve(sg::Conic{g::TrimmedCurve<sg::ConicKind>{conic.kind, range}, conic.transform,
                             true});
}

ConversionResult<std::vector<sg::AssociatedGeometry>> associated_geometries(
    const e::SurfaceCurve& record) {
  std::vector<sg::AssociatedGeometry> out;
  out.reserve(record.associated_geometry.size());
  for (const auto& element : record.associated_geometry) {
    auto pair = convert_pcurve_or_surface(*element);
    if (!pair) return base::Err(std::move(pair).error());
    out.push_back(std::move(pair).value());
  }
  return out;
}

// The geometries must come from this same record in list order, since their count guards the
// indexing into the record's list below. Two planes give an intersection curve, and a third is
// dropped; a pcurve and a plane give a surface curve with both entries.
ConversionResult<sg::Curve> surface_curve_of(const e::SurfaceCurve& record,
                                             std::vector<sg::AssociatedGeometry> geometries,
                                             sg::Curve curve_3d) {
  const bool no_pcurve = std::none_of(geometries.begin(), geometries.end(),
                                      [](const auto& a) { return a.pcurve.has_value(); });
  if (geometries.size() >= 2 && no_pcurve) {
    auto surface0 = surface_of_pcurve_or_surface(*record.associated_geometry[0]);
    if (!surface0) return base::Err(std::move(surface0).error());
    auto surface1 = surface_of_pcurve_or_surface(*record.associated_geometry[1]);
    if (!surface1) return base::Err(std::move(surface1).error());
    return sg::Curve(sg::IntersectionCurve(std::move(surface0).value(), std::move(surface1).value(),
                                           std::move(curve_3d)));
  }
  // The casts carry the enumerators over by number, so both pairs of enums must keep the same
  // values in the same order.
  return sg::Curve(sg::SurfaceCurve(static_cast<sg::SurfaceCurveEntityKind>(record.kind),
                                    std::move(curve_3d), std::move(geometries),
                                    static_cast<sg::PreferredSurfaceCurveRepresentation>(
                                        record.master_representation)));
}

}  // namespace detail

ConversionResult<sg::Curve> convert_curve_any(const e::CurveAny& curve) {
  // The guard has to be a named local: it holds its level open during the whole visit, including
  // the calls that come back here through a 3-D curve or a swept surface.
  const NestingGuard guard;
  if (guard.too_deep()) return base::Err(nesting_too_deep_error());
  return std::visit(core::Overloaded{
                        [](const e::Box<e::Line>& c) { return line(*c); },
                        [](const e::Box<e::BoundedCurveAny>& c) { return bounded(*c); },
                        [](const e::Box<e::Conic>& c) { return conic(*c); },
                        [](const e::Box<e::Pcurve>& c) { return pcurve(c); },
                        [](const e::Box<e::SurfaceCurve>& c) { return surface_curve(*c); },
                    },
                    curve.value);
}

}  // namespace vantorel::kernel::io::convert
