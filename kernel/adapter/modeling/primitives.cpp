/*
 * Builds boxes and cylinders from plain numbers. Each operation hands framed_on_numbers a refusal
 * check and a builder, and the builders count on the check having passed. The box is assembled
 * directly from shared vertices and edges, while the cylinder sweeps a disc along its axis. The
 * cylinder builder can still refuse, because a radius that passes the number check may be too
 * small for the disc's plane to be fitted.
 */
#include "kernel/adapter/modeling/primitives.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/planar_faces.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/modeling/model_size.hpp"
#include "kernel/adapter/modeling/modeling_frame.hpp"
#include "kernel/adapter/modeling/translational_sweep.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;
using topology::Edge;
using topology::Face;
using topology::Vertex;

namespace {

std::string point_text(const Point3& p) {
  return "[" + base::debug_number(p.x) + ", " + base::debug_number(p.y) + ", " +
         base::debug_number(p.z) + "]";
}

// "<what> must lie within 1000000000000 of the origin": the refusal of a body
// reaching beyond the model space.
std::string beyond_model_space(std::string_view what) {
  return std::string(what) + " must lie within " + base::plain_number(kLargestModelCoordinate) +
         " of the origin";
}

// The size test comes first, so a corner that is both infinite and out of range is reported as a
// bad size. A box from 2e12 to 2e12 + 1 has a good size and fails on the second test.
std::optional<KernelError> box_refusal(const Point3& first, const Point3& second) {
  const Vector3 size = second - first;
  bool refused = false;
  for (std::size_t k = 0; k < 3; ++k) refused = refused || !std::isfinite(first[k]);
  for (std::size_t k = 0; k < 3; ++k) refused = refused || !std::isfinite(second[k]);
  // The difference is signed, so swapped corners are refused although build_box_solid would sort
  // them. The negated form also refuses NaN.
  for (std::size_t k = 0; k < 3; ++k) refused = refused || !(size[k] >= kSmallestLength);
  if (refused)
    return KernelError::invalid("box size must be positive (got [" + base::debug_number(size.x) +
                                ", " + base::debug_number(size.y) + ", " +
                                base::debug_number(size.z) + "])");
  if (!within_model_space(first) || !within_model_space(second))
    return KernelError::invalid(beyond_model_space("box corners") + " (got " + point_text(first) +
                                " and " + point_text(second) + ")");
  return std::nullopt;
}

// The plane's normal is (p - o) × (q - o), and the ring must run counterclockwise about it; the
// caller turns the edges accordingly.
Face box_face(std::vector<Edge> ring, const Vertex& o, const Vertex& p, const Vertex& q) {
  geometry::Surface plane(geometry::Plane{o.point(), p.point(), q.point()});
  return Face::new_unchecked({topology::Wire(std::move(ring))},
                             topology::Shared<geometry::Surface>(std::move(plane)));
}

std::optional<KernelError> cylinder_refusal(const Point3& base, const Vector3& axis, double radius,
                                            double height) {
  const std::string sizes =
      " (r=" + base::plain_number(radius) + ", h=" + base::plain_number(height) + ")";
  // Comparisons with NaN are false, so a NaN radius or height is refused here as not positive.
  // Infinite ones pass and get the "finite" wording further down.
  bool accepted = radius > kSmallestLength && std::abs(height) > kSmallestLength;
  for (std::size_t k = 0; k < 3; ++k) accepted = accepted && std::isfinite(base[k]);
  for (std::size_t k = 0; k < 3; ++k) accepted = accepted && std::isfinite(axis[k]);
  // An axis of zero length gives no direction to sweep along.
  accepted = accepted && core::magnitude(axis) > 0.0;
  if (!accepted) return KernelError::invalid("cylinder radius and height must be positive" + sizes);
  if (!std::isfinite(radius) || !std::isfinite(height))
    return KernelError::invalid("cylinder radius and height must be finite" + sizes);
  // Every point of the cylinder lies within r + |h| of its base point.
  const double reach = radius + std::abs(height);
  // A base at the origin with r = 1 and h = 2e12 reaches 2e12 + 1 and is refused. A sum that
  // overflows to infinity fails the same comparison.
  for (std::size_t k = 0; k < 3; ++k)
    if (!(std::abs(base[k]) + reach <= kLargestModelCoordinate))
      return KernelError::invalid(beyond_model_space("cylinder") + sizes);
  return std::nullopt;
}

}  // namespace

// Makes the start disc by revolving one point about the axis, faces it along the sweep, then
// sweeps it. The axis may have any nonzero length, as only its direction is used.
KernelResult<topology::Solid> build_cylinder_solid(const Point3& base, const Vector3& axis,
                                                   double radius, double height) {
  const Vector3 n = core::normalize(axis);
  // The reference must not run nearly parallel to n, or the subtraction below would leave almost
  // nothing to normalize. Axis z gives e = (1, 0, 0); axis x switches to (0, 1, 0).
  const Vector3 r = std::abs(n.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  const Vector3 e = core::normalize(r - core::dot(n, r) * n);
  const Point3 start = base + radius * e;
  auto disc = planar_face_from_wires({revolve_vertex_edge(start, base, n)});
  if (!disc.has_value() && disc.error().kind == modeling::ProfileBuildError::Kind::NotOnOnePlane) {
    // The disc's plane is fitted to its circle's quarter points and their
    // middles: an octagon of area 2√2 r², whose area vector, taken twice,
    // needs a component along some axis over the smallest face area.
    const double along = std::max({std::abs(n.x), std::abs(n.y), std::abs(n.z)});
    // Solves 4√2 r² · along = kSmallestArea for r. A tilted axis has a smaller largest component
    // and so a larger limit: (1, 1, 1) has 0.577 and raises it by about 1.32 over an axis along z.
    const double least = std::sqrt(kSmallestArea / (4 * std::sqrt(2.0) * along));
    // Two significant figures, rounded up so that the size named builds.
    const double scale = std::pow(10.0, 1 - std::floor(std::log10(least)));
    // For least = 0.00042045 the scale is 1e5, giving 42.045, rounded up to 43 and so 0.00043.
    // Rounding to nearest would name 0.00042, which does not build.
    const double smallest = std::ceil(least * scale) / scale;
    return base::Err(
        KernelError::invalid("cylinder radius " + base::plain_number(radius) +
                             " mm is too small for its base to be built; the smallest radius "
                             "that builds is " +
                             base::plain_number(smallest) + " mm"));
  }
  // Other failures of the disc keep their own text behind a prefix.
  if (!disc.has_value())
    return base::Err(KernelError::invalid("cylinder base: " +
                                          std::string(modeling::to_string(disc.error()))));
  Face face = std::move(disc.value());
  const Vector3 sweep = height * n;
  // A negative height reverses the sweep: n = (0, 0, 1) with height -5 gives (0, 0, -5), and a
  // disc facing +z is inverted. The sweep thus starts from a disc facing the way it moves, for
  // either sign.
  if (const std::optional<Vector3> d = planar_face_normal(face); d && core::dot(*d, sweep) < 0)
    face.invert();
  return translational_sweep(face, core::Matrix4::from_translation(sweep), sweep);
}

topology::Solid build_box_solid(const Point3& first, const Point3& second) {
  const Point3 lo(std::min(first.x, second.x), std::min(first.y, second.y),
                  std::min(first.z, second.z));
  const Point3 hi(std::max(first.x, second.x), std::max(first.y, second.y),
                  std::max(first.z, second.z));
  // Vertices 0 to 3 go round the bottom counterclockwise seen from above, starting at lo, and k +
  // 4 sits above k. The edge and face indices below depend on this numbering.
  const std::array<Vertex, 8> v{
      Vertex(Point3(lo.x, lo.y, lo.z)), Vertex(Point3(hi.x, lo.y, lo.z)),
      Vertex(Point3(hi.x, hi.y, lo.z)), Vertex(Point3(lo.x, hi.y, lo.z)),
      Vertex(Point3(lo.x, lo.y, hi.z)), Vertex(Point3(hi.x, lo.y, hi.z)),
      Vertex(Point3(hi.x, hi.y, hi.z)), Vertex(Point3(lo.x, hi.y, hi.z))};
  std::vector<Edge> e;
  e.reserve(12);
  // Edge k runs along the bottom, 4 + k up from vertex k, 8 + k along the top. Two faces share
  // each edge object, one forward and one inverted, which is what closes the shell.
  for (int k = 0; k < 4; ++k) e.push_back(line_edge(v[k], v[(k + 1) % 4]));      // bottom loop
  for (int k = 0; k < 4; ++k) e.push_back(line_edge(v[k], v[k + 4]));            // verticals
  for (int k = 0; k < 4; ++k) e.push_back(line_edge(v[k + 4], v[(k + 1) % 4 + 4]));  // top loop
  topology::Shell shell;
  // The bottom is walked backwards, 0-3-2-1, so that its normal points down: +y × +x is -z.
  shell.faces.push_back(box_face({e[3].inverse(), e[2].inverse(), e[1].inverse(), e[0].inverse()},
                                 v[0], v[3], v[1]));
  // Wall 0 walks 0-1-5-4 and faces -y, since +x × +z is -y. For k = 3 the second plane point is
  // v[4], not v[0]; it also lies on x = lo.x, and with v[7] it still gives a normal along -x.
  for (int k = 0; k < 4; ++k)
    shell.faces.push_back(box_face({e[k], e[4 + (k + 1) % 4], e[8 + k].inverse(), e[4 + k].inverse()},
                                   v[k], v[k + 1], v[k + 4]));
  shell.faces.push_back(box_face({e[8], e[9], e[10], e[11]}, v[4], v[5], v[7]));
  std::vector<topology::Shell> shells;
  shells.push_back(std::move(shell));
  return topology::Solid(std::move(shells));
}

// The check sees the corners in the order given, before the builder sorts them.
KernelResult<api::ShapeHandle> box_operation(const Point3& first, const Point3& second) {
  return framed_on_numbers(
      kBoxLabel, [&] { return box_refusal(first, second); },
      [&] { return build_box_solid(first, second); });
}

// The builder returns a result rather than a bare solid, so its refusal of a thin disc reaches the
// caller through the frame.
KernelResult<api::ShapeHandle> cylinder_operation(const Point3& base, const Vector3& axis,
                                                  double radius, double height) {
  return framed_on_numbers(
      kCylinderLabel, [&] { return cylinder_refusal(base, axis, radius, height); },
      [&] { return build_cylinder_solid(base, axis, radius, height); });
}

}  // namespace vantorel::kernel::adapter
