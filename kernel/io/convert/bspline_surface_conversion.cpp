/*
 * Converts a surface record by building its u and v knot vectors, then the scaled control grid,
 * and checking the two together in try_new. A rational record goes through the same non-rational
 * path first and has its weights joined to the checked grid afterwards. Each step returns its
 * refusal at once, so the order of the checks decides which error a record with several faults
 * reports.
 */
#include "kernel/io/convert/bspline_surface_conversion.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "kernel/io/convert/knot_conversion.hpp"

namespace vantorel::kernel::io::convert {
namespace {

namespace sg = geometry::step_geometry;
using geometry::KnotVec;

struct Knots {
  KnotVec u, v;
};

// Only the first row is measured; rows of other lengths are not noticed here. An empty grid gives
// 0 instead of reading a missing front row.
std::size_t first_row_length(const PointRecordGrid& grid) {
  return grid.empty() ? 0 : grid.front().size();
}

// The knot vector of one direction of a form that builds it from the
// control count n and the degree.
template <class Form>
ConversionResult<KnotVec> counted_knots(std::size_t n, std::int64_t degree) {
  auto d = checked_degree(degree);
  if (!d) return base::Err(std::move(d).error());
  if constexpr (std::is_same_v<Form, entities::UniformSurface>) {
    return step_uniform_knots(n, *d);
  } else if constexpr (std::is_same_v<Form, entities::QuasiUniformSurface>) {
    return step_quasi_uniform_knots(n, *d);
  } else {
    return KnotVec::bezier_knots(*d);
  }
}

// The with-knots branch never looks at the written degrees; they are left to the implied-degree
// check that follows construction. The other branch counts rows for u and positions in the first
// row for v.
template <class Form>
ConversionResult<Knots> form_knots(const Form& form) {
  const PointRecordGrid& grid = form.control_points_list;
  if constexpr (std::is_same_v<Form, entities::BsplineSurfaceWithKnots>) {
    auto u = knots_from_step(form.u_knots, form.u_multiplicities);
    if (!u) return base::Err(std::move(u).error());
    auto v = knots_from_step(form.v_knots, form.v_multiplicities);
    if (!v) return base::Err(std::move(v).error());
    return Knots{std::move(*u), std::move(*v)};
  } else {
    auto u = counted_knots<Form>(grid.size(), form.u_degree);
    if (!u) return base::Err(std::move(u).error());
    // The u knots come first, so a bad u degree is reported ahead of this message. Other counted
    // forms without rows carry on with a row length of 0 and meet the surface checks instead.
    if (std::is_same_v<Form, entities::UniformSurface> && grid.empty()) {
      return base::Err(message_error("control points list is empty."));
    }
    auto v = counted_knots<Form>(first_row_length(grid), form.v_degree);
    if (!v) return base::Err(std::move(v).error());
    return Knots{std::move(*u), std::move(*v)};
  }
}

// The degree the knots imply, bounded like a written one: evaluation costs
// grow with it.
std::optional<ConversionError> implied_degree_refusal(const KnotVec& knots, std::size_t n) {
  // Seven knots over four control points imply degree 2. The subtraction is unsigned, so this must
  // run on a surface that try_new has accepted, where the knots outnumber the points.
  const std::size_t degree = knots.len() - n - 1;
  if (degree <= kMaxStepDegree) return std::nullopt;
  // checked_degree is called just for its error, so its limit has to agree with kMaxStepDegree.
  return checked_degree(static_cast<std::int64_t>(degree)).error();
}

template <class Form>
ConversionResult<geometry::BsplineSurface<core::Point3>> non_rational_surface(const Form& form) {
  const PointRecordGrid& grid = form.control_points_list;
  std::size_t count = 0;
  // Summing row by row counts a ragged grid correctly, and doing it first refuses an oversized one
  // before knots or points are built.
  for (const PointRecords& row : grid) count += row.size();
  if (auto checked = checked_control_count(count); !checked) {
    return base::Err(std::move(checked).error());
  }
  auto knots = form_knots(form);
  if (!knots) return base::Err(std::move(knots).error());
  auto surface = geometry::BsplineSurface<core::Point3>::try_new(
      std::move(knots->u), std::move(knots->v), scaled_point_grid_from_step(grid));
  if (!surface) return base::Err(geometry_error(surface.error()));
  // Needed even for forms whose written degree was checked: a Bézier degree of 3 over two rows has
  // eight knots and so implies degree 5.
  if (auto refusal = implied_degree_refusal(surface->u_knot_vec(), surface->n_u())) {
    return base::Err(std::move(*refusal));
  }
  if (auto refusal = implied_degree_refusal(surface->v_knot_vec(), surface->n_v())) {
    return base::Err(std::move(*refusal));
  }
  return std::move(surface).value();
}

ConversionResult<geometry::BsplineSurface<core::Point3>> non_rational_surface(
    const entities::NonRationalBsplineSurface& surface) {
  return std::visit([](const auto& form) { return non_rational_surface(*form); }, surface.value);
}

ConversionResult<sg::Surface> rational_surface(const entities::RationalBsplineSurface& rational) {
  auto surface = non_rational_surface(*rational.non_rational_surface);
  if (!surface) return base::Err(std::move(surface).error());
  const auto& rows = surface->control_points();
  // Only the number of rows is compared here; weighted_control_grid can still refuse the weights,
  // and that error is passed on below.
  if (rational.weights_data.size() != rows.size()) {
    return base::Err(geometry_error(geometry::GeometryError::DifferentLength()));
  }
  auto grid = weighted_control_grid(rows, rational.weights_data);
  if (!grid) return base::Err(geometry_error(grid.error()));
  // The weighted grid has the checked grid's shape.
  return sg::Surface(geometry::NurbsSurface(geometry::BsplineSurface<core::Vector4>::new_unchecked(
      surface->u_knot_vec(), surface->v_knot_vec(), std::move(*grid))));
}

}  // namespace

ConversionResult<sg::Surface> convert_bspline_surface(const entities::BsplineSurfaceAny& surface) {
  return std::visit(
      [](const auto& box) -> ConversionResult<sg::Surface> {
        using T = std::remove_cvref_t<decltype(*box)>;
        if constexpr (std::is_same_v<T, entities::RationalBsplineSurface>) {
          return rational_surface(*box);
        } else {
          auto s = non_rational_surface(*box);
          if (!s) return base::Err(std::move(s).error());
          return sg::Surface(std::move(*s));
        }
      },
      surface.value);
}

}  // namespace vantorel::kernel::io::convert
