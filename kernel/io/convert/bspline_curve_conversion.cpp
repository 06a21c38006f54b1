/*
 * Turns a file's curve record into a geometry curve, in space or in the parameter plane, along one
 * shared path. any_curve tells a plain record from a rational one, plain_curve builds knots and
 * points for whichever knot form the record holds, and weights are joined on last. The two entry
 * points differ in their point types and in the reader and weigher they pass in. The first refusal
 * ends the work and goes up unchanged.
 */
#include "kernel/io/convert/bspline_curve_conversion.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "kernel/core/overloaded.hpp"
#include "kernel/io/convert/knot_conversion.hpp"

namespace vantorel::kernel::io::convert {

namespace {

namespace e = entities;
namespace g = geometry;
using core::Point2;
using core::Point3;
using core::Vector3;
using core::Vector4;

// The knot vector of a form; the degree is read by the three forms that
// derive their knots from it.
ConversionResult<g::KnotVec> knots_of(const e::BsplineCurveWithKnots& c) {
  auto knots = knots_from_step(c.knots, c.knot_multiplicities);
  if (!knots) return base::Err(std::move(knots).error());
  return rescale_tiny_range(std::move(knots).value());
}

// Overload resolution prefers the plain function above for the with-knots form, so this template
// serves the other forms. The degree is checked before the count, so a record that fails both
// reports its degree.
template <class Form>
ConversionResult<g::KnotVec> knots_of(const Form& c) {
  auto degree = checked_degree(c.degree);
  if (!degree) return base::Err(std::move(degree).error());
  auto count = checked_control_count(c.control_points_list.size());
  if (!count) return base::Err(std::move(count).error());
  // Bézier knots follow from the degree alone: degree 3 gives four zeros and four ones. The other
  // forms need the control count as well.
  if constexpr (std::is_same_v<Form, e::BezierCurve>) {
    return g::KnotVec::bezier_knots(*degree);
  } else if constexpr (std::is_same_v<Form, e::QuasiUniformCurve>) {
    return step_quasi_uniform_knots(*count, *degree);
  } else {
    return step_uniform_knots(*count, *degree);
  }
}

// The non-rational curve over the points that `read` makes of the records.
template <class P, class Read>
ConversionResult<g::BsplineCurve<P>> plain_curve(const e::NonRationalBsplineCurve& curve,
                                                 Read read) {
  return std::visit(
      [&](const auto& form) -> ConversionResult<g::BsplineCurve<P>> {
        auto knots = knots_of(*form);
        if (!knots) return base::Err(std::move(knots).error());
        return from_geometry(
            g::BsplineCurve<P>::try_new(std::move(knots).value(), read(form->control_points_list)));
      },
      curve.value);
}

// P is the plain point type and V the one with a weight coordinate added. `read` must yield points
// of type P and `weigh` must turn them into V, so the four arguments are chosen together.
template <class P, class V, class Read, class Weigh>
ConversionResult<std::variant<g::BsplineCurve<P>, g::NurbsCurve<V>>> any_curve(
    const e::BsplineCurveAny& curve, Read read, Weigh weigh) {
  using Out = std::variant<g::BsplineCurve<P>, g::NurbsCurve<V>>;
  if (const auto* plain = std::get_if<e::Box<e::NonRationalBsplineCurve>>(&curve.value)) {
    auto c = plain_curve<P>(**plain, read);
    if (!c) return base::Err(std::move(c).error());
    return Out(std::move(c).value());
  }
  const e::RationalBsplineCurve& rational = *std::get<e::Box<e::RationalBsplineCurve>>(curve.value);
  auto c = plain_curve<P>(*rational.non_rational_curve, read);
  if (!c) return base::Err(std::move(c).error());
  // new_unchecked below does not compare lengths, so a mismatch has to be refused here: four
  // points with three weights go no further.
  if (rational.weights_data.size() != c->control_points().size()) {
    return base::Err(geometry_error(g::GeometryError::DifferentLength()));
  }
  auto points = weigh(c->control_points(), rational.weights_data);
  // The knots already passed try_new with this number of points, so they are not checked again.
  // The weighted points are made first because c is given up here.
  return Out(g::NurbsCurve<V>::new_unchecked(std::move(*c).knot_vec(), std::move(points)));
}

}  // namespace

ConversionResult<g::step_geometry::Curve> convert_bspline_curve(const e::BsplineCurveAny& curve) {
  auto c = any_curve<Point3, Vector4>(curve, scaled_points_from_step, weighted_control_points);
  if (!c) return base::Err(std::move(c).error());
  return std::visit([](auto&& k) { return g::step_geometry::Curve(std::move(k)); },
                    std::move(c).value());
}

ConversionResult<g::UvCurve> convert_uv_bspline_curve(const e::BsplineCurveAny& curve) {
  auto c = any_curve<Point2, Vector3>(curve, uv_points_from_step, weighted_uv_points);
  if (!c) return base::Err(std::move(c).error());
  return std::visit([](auto&& k) { return g::UvCurve(std::move(k)); }, std::move(c).value());
}

}  // namespace vantorel::kernel::io::convert
