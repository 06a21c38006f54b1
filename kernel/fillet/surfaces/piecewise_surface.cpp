// Notation: S_k the sections, B0 and B1 the Bézier images on faces 0 and 1
// of the piece's contact-parameter segments (raised to one degree d, N = d + 1
// control points), P = B0's and Q = B1's control point i (homogeneous, weights
// w_P, w_Q), M the middle point interpolated at λ = i/(N − 1) between the
// two sections' middle points. A column is the cross-section through P, M
// and Q; row r of the surface collects control point r of every column.
#include "kernel/fillet/surfaces/piecewise_surface.hpp"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/fillet/surfaces/section_arc.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/curve_interpolation.hpp"
#include "kernel/geometry/curve_join.hpp"
#include "kernel/geometry/degree_elevation.hpp"

namespace vantorel::kernel::fillet {

using geometry::BsplineCurve;
using geometry::BsplineSurface;
using geometry::KnotVec;

namespace {

// One column's control points from P, M and Q; nothing when the column
// cannot be built.
using ColumnBuilder = std::function<std::optional<std::vector<Vector4>>(
    const Vector4&, const Point3&, const Vector4&)>;

// The knots mapped onto [0, 1] by (x − first)/(last − first).
std::optional<KnotVec> unit_knots(const std::vector<double>& knots) {
  // front() and back() are undefined on an empty vector.
  if (knots.empty()) return std::nullopt;
  const double first = knots.front();
  const double range = knots.back() - first;
  // Refuses a range too small to divide by, and also a NaN range, which fails the comparison.
  if (!(range > kZeroRange)) return std::nullopt;
  std::vector<double> mapped;
  mapped.reserve(knots.size());
  // The ends map exactly to 0 and 1. Joined knots running from 0 to 2 put the joint at 1 on 0.5.
  for (const double x : knots) mapped.push_back((x - first) / range);
  auto result = KnotVec::try_from_vec(std::move(mapped));
  if (!result) return std::nullopt;
  return std::move(result).value();
}

// Builds the surface column by column but stores it row by row. For each pair of neighbouring
// sections it takes both contact curves, asks `column` for the cross-section at each of their
// control points, and deals point r of it to row r, so each row becomes a curve along v. The rows
// of successive pieces are joined and finally stacked as the control grid. The number of rows and
// across_knots must agree: the u degree is knots − rows − 1.
std::optional<NurbsSurface> skin(std::span<const BallContact> sections,
                                 const NurbsSurface& surface0, const NurbsSurface& surface1,
                                 const std::vector<double>& across_knots, std::size_t rows,
                                 const ColumnBuilder& column) {
  // At least one piece is needed: with none, `collected` would stay empty and the dereferences
  // after the loop would be invalid.
  if (sections.size() < 2) return std::nullopt;
  // The contact images are evaluated at the sections' parameters; a
  // parameter that is not a number would stop the evaluation itself.
  for (const BallContact& s : sections)
    if (!std::isfinite(s.uv0.x) || !std::isfinite(s.uv0.y) || !std::isfinite(s.uv1.x) ||
        !std::isfinite(s.uv1.y))
      return std::nullopt;
  // A row has no curve until piece 0 supplies one, hence the optionals.
  std::vector<std::optional<BsplineCurve<Vector4>>> collected(rows);
  for (std::size_t k = 0; k + 1 < sections.size(); ++k) {
    const BallContact& s = sections[k];
    const BallContact& t = sections[k + 1];
    // Kept in homogeneous form, so that the weights of the face images travel through degree
    // raising into the columns.
    BsplineCurve<Vector4> b0 =
        std::move(geometry::uv_segment_curve(surface0, s.uv0, t.uv0)).into_non_rationalized();
    BsplineCurve<Vector4> b1 =
        std::move(geometry::uv_segment_curve(surface1, s.uv1, t.uv1)).into_non_rationalized();
    while (b0.degree() < b1.degree()) geometry::raise_degree(b0);
    while (b1.degree() < b0.degree()) geometry::raise_degree(b1);
    const std::size_t n = b0.control_points().size();
    // The loop below indexes both curves with one i, so unequal counts would read past the shorter
    // one.
    if (n != b1.control_points().size()) return std::nullopt;

    std::vector<std::vector<Vector4>> piece_rows(rows);
    for (std::size_t i = 0; i < n; ++i) {
      // With n = 3 the columns sit at λ = 0, 0.5 and 1; a single control point would otherwise
      // divide 0 by 0. The ends λ = 0 and 1 use the sections' own middle points, so the last
      // column of one piece and the first of the next describe the same section and can be joined.
      const double lambda = n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1);
      const Point3 m = s.toward_point + (t.toward_point - s.toward_point) * lambda;
      const auto points = column(b0.control_points()[i], m, b1.control_points()[i]);
      // A column of the wrong length would leave the rows with unequal numbers of points, so one
      // bad column refuses the whole surface.
      if (!points || points->size() != rows) return std::nullopt;
      for (std::size_t r = 0; r < rows; ++r) piece_rows[r].push_back((*points)[r]);
    }

    std::vector<double> along = b0.knot_vec().as_slice();
    // Moves piece k to start at v = k, so that it follows on from the piece before it. With three
    // sections the joint lies at 1, which unit_knots later maps to 0.5.
    for (double& x : along) x += static_cast<double>(k);
    auto along_knots = KnotVec::try_from_vec(std::move(along));
    if (!along_knots) return std::nullopt;
    for (std::size_t r = 0; r < rows; ++r) {
      // Each row copies the same knots but gives up its own points, which are not used again.
      auto piece = BsplineCurve<Vector4>::try_new(along_knots.value(), std::move(piece_rows[r]));
      if (!piece) return std::nullopt;
      if (!collected[r]) {
        collected[r] = std::move(piece).value();
        continue;
      }
      // Fails where the pieces do not meet; a gap in a single row is enough to refuse the surface.
      auto joined = geometry::concat(*collected[r], piece.value());
      if (!joined) return std::nullopt;
      collected[r] = std::move(joined).value();
    }
  }

  const auto u_knots = unit_knots(across_knots);
  // Each row was joined from the same knot vectors in the same order, so row 0's knots serve them
  // all.
  const auto v_knots = unit_knots(collected[0]->knot_vec().as_slice());
  if (!u_knots || !v_knots) return std::nullopt;
  std::vector<std::vector<Vector4>> grid;
  grid.reserve(rows);
  // The outer index of the grid is u, so row 0, made of the P points, becomes the boundary on face
  // 0 and the last row the one on face 1.
  for (auto& row : collected) grid.push_back(std::move(*row).control_points());
  auto surface = BsplineSurface<Vector4>::try_new(*u_knots, *v_knots, std::move(grid));
  if (!surface) return std::nullopt;
  return NurbsSurface(geometry::merge_duplicate_v_joints(std::move(surface).value()));
}

}  // namespace

std::optional<NurbsSurface> skin_circular_surface(std::span<const BallContact> sections,
                                                  const NurbsSurface& surface0,
                                                  const NurbsSurface& surface1) {
  // Nine knots for six rows give u degree 2, with single interior knots at 0.25, 0.5 and 0.75.
  // These must match the six control points the arc returns for each column.
  return skin(sections, surface0, surface1, {0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1}, 6,
              [](const Vector4& p, const Point3& m,
                 const Vector4& q) -> std::optional<std::vector<Vector4>> {
                // The point to pass through goes last here, unlike in the column's own P, M, Q
                // order.
                auto arc = three_point_arc(p, q, m);
                if (!arc) return std::nullopt;
                return std::move(*arc).control_points();
              });
}

std::optional<NurbsSurface> skin_chamfer_surface(std::span<const BallContact> sections,
                                                 const NurbsSurface& surface0,
                                                 const NurbsSurface& surface1) {
  // Four knots for two rows give u degree 1. P and Q are passed on with their weights untouched,
  // so both boundary rows are the face images themselves; the middle point plays no part.
  return skin(sections, surface0, surface1, {0, 0, 1, 1}, 2,
              [](const Vector4& p, const Point3&, const Vector4& q) {
                return std::optional<std::vector<Vector4>>({p, q});
              });
}

std::optional<NurbsSurface> skin_ridge_surface(std::span<const BallContact> sections,
                                               const NurbsSurface& surface0,
                                               const NurbsSurface& surface1) {
  // Five knots for three rows give u degree 1, so the surface passes through its middle control
  // row at u = 0.5, where the crease lies.
  return skin(sections, surface0, surface1, {0, 0, 0.5, 1, 1}, 3,
              [](const Vector4& p, const Point3& m, const Vector4& q) {
                return std::optional<std::vector<Vector4>>({p, core::to_homogeneous(m), q});
              });
}

std::optional<NurbsSurface> skin_custom_surface(std::span<const BallContact> sections,
                                                const NurbsSurface& surface0,
                                                const NurbsSurface& surface1,
                                                const CustomProfile& profile) {
  // The profile must itself be a B-spline curve: sorted finite knots, more
  // knots than control points, a range above 1e-6.
  auto knots = KnotVec::try_from_vec(profile.knots);
  if (!knots) return std::nullopt;
  // The curve is built only to validate the profile and is dropped at once; skin then works from
  // the raw knots and points.
  if (!BsplineCurve<Point2>::try_new(std::move(knots).value(), profile.control_points))
    return std::nullopt;
  const std::vector<Point2>& shape = profile.control_points;
  // The lambda holds `shape` by reference, which is enough because skin calls it only before
  // returning. The knots may have any range here, since skin maps them onto [0, 1].
  return skin(sections, surface0, surface1, profile.knots, shape.size(),
              [&shape](const Vector4& p, const Point3& m, const Vector4& q) {
                // Positions are blended as ordinary points, with the weights divided out; mixing
                // the homogeneous vectors directly would pull the result toward the heavier end.
                const Point3 p0 = core::to_point(p);
                const Point3 p1 = core::to_point(q);
                const Point3 chord_mid = core::midpoint(p0, p1);
                std::vector<Vector4> points;
                points.reserve(shape.size());
                for (const Point2& c : shape) {
                  // The weight runs linearly from w_P to w_Q: 1 and 0.5 give 0.75 at c.x = 0.5. A
                  // profile point (0, 0) or (1, 0) therefore reproduces P or Q, weight included.
                  const double w = (1.0 - c.x) * p.w + c.x * q.w;
                  // For p0 = (0, 0, 0), p1 = (2, 0, 0), m = (1, 1, 0) and c = (0.5, 0.5) this is
                  // (1, 0, 0) + 0.5 · (0, 1, 0) = (1, 0.5, 0). Nothing clamps c, so values outside
                  // [0, 1] extrapolate.
                  const Point3 x = p0 + (p1 - p0) * c.x + (m - chord_mid) * c.y;
                  points.push_back(core::to_homogeneous(x, w));
                }
                return std::optional<std::vector<Vector4>>(std::move(points));
              });
}

std::optional<NurbsSurface> skin_profile_surface(std::span<const BallContact> sections,
                                                 const NurbsSurface& surface0,
                                                 const NurbsSurface& surface1,
                                                 const BlendProfile& profile) {
  // The case numbers follow the order of the alternatives in BlendProfile, so reordering them
  // there would silently choose the wrong builder.
  switch (profile.index()) {
    case 0:
      return skin_circular_surface(sections, surface0, surface1);
    case 1:
      return skin_chamfer_surface(sections, surface0, surface1);
    case 2:
      return skin_ridge_surface(sections, surface0, surface1);
    default:
      // A further alternative added to the variant would also land here, and std::get would throw
      // std::bad_variant_access.
      return skin_custom_surface(sections, surface0, surface1, std::get<CustomProfile>(profile));
  }
}

}  // namespace vantorel::kernel::fillet
