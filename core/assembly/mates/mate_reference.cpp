/*
 * Finds what a mate reference points at: a body of a loaded component, then faces on that body.
 * resolve_mate_reference turns the reference's expressions into a locating point and picks the
 * body with the smallest gap between box and point; find_component_body picks by id instead.
 * resolve_mate_face_selector gathers the kernel data a selector needs and leaves the matching to
 * the regen resolver. The body's shape comes from component_body_shape, and its measurement is
 * kept in the body's cells after the first request.
 */
#include "core/assembly/mates/mate_reference.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/regen/selectors/face_selector.hpp"

namespace vantorel::core::assembly {

namespace {

using kernel::core::Vector3;

// A triangle whose normal is shorter than this is treated as a segment.
constexpr double kDegenerateNormal = 1e-300;

std::string joined_ids(const LoadedComponent& component) {
  std::string out;
  for (const ComponentBody& b : component.bodies) {
    if (!out.empty()) out += ", ";
    out += b.id;
  }
  return out;
}

// Squared distance from the point to the box, 0 inside it; the root is skipped because gaps are
// only compared. For a box from 0 to 10 on each axis and the point (13, 5, -4) it is 9 + 0 + 16 =
// 25.
double box_gap2(const kernel::api::BoundingBox& box, const Point3& p) {
  double sum = 0.0;
  for (std::size_t k = 0; k < 3; ++k) {
    const double g = std::max({box.min[k] - p[k], 0.0, p[k] - box.max[k]});
    sum += g * g;
  }
  return sum;
}

double segment_distance(const Point3& a, const Point3& b, const Point3& q) {
  const Vector3 ab = b - a;
  const double len2 = kernel::core::dot(ab, ab);
  // A segment of zero length takes t = 0, its start, which avoids dividing zero by zero.
  double t = len2 == 0.0 ? 0.0 : kernel::core::dot(q - a, ab) / len2;
  // Clamping keeps the nearest point on the segment: from (0,0,0) to (10,0,0) with q = (13,4,0), t
  // falls from 1.3 to 1 and the distance is 5.
  t = std::clamp(t, 0.0, 1.0);
  return kernel::core::distance(q, a + ab * t);
}

}  // namespace

base::Result<Point3, std::string> evaluate_field_expr(const part::ParameterScope& scope, const part::ExprPoint3& point,
                                                      std::string_view field) {
  Point3 out;
  for (std::size_t k = 0; k < 3; ++k) {
    auto value = part::evaluate_expr(scope, point[k]);
    if (!value) return base::Err(std::string(field) + ": " + value.error());
    out[k] = *value;
  }
  return out;
}

// The pointer refers into component.bodies, so it is valid only while the component lives and that
// vector is unchanged. If ids repeat, the first match wins.
base::Result<const ComponentBody*, std::string> find_component_body(const LoadedComponent& component,
                                                                    const std::optional<std::string>& body_id) {
  if (body_id) {
    for (const ComponentBody& b : component.bodies)
      if (b.id == *body_id) return &b;
    return base::Err("'" + component.label + "' has no body '" + *body_id + "' (bodies: " + joined_ids(component) +
                     ")");
  }
  if (component.bodies.empty()) return base::Err("'" + component.label + "' has no bodies");
  return &component.bodies.front();
}

base::Result<const ComponentBody*, std::string> resolve_mate_reference(const LoadedComponent& component,
                                                                       const MateRef& ref,
                                                                       const part::ParameterScope& scope) {
  std::optional<Point3> locator;
  // The first locator present decides: if its expression fails, the error is returned and the next
  // kind is not tried. This runs before the check for bodies, so a bad expression is reported even
  // for an empty component.
  if (ref.vertex) {
    auto p = evaluate_field_expr(scope, *ref.vertex, "vertex");
    if (!p) return base::Err(std::move(p).error());
    locator = *p;
  } else if (ref.face && ref.face->near && !ref.face->near->empty()) {
    auto p = evaluate_field_expr(scope, ref.face->near->front(), "face.near");
    if (!p) return base::Err(std::move(p).error());
    locator = *p;
  } else if (ref.edge && ref.edge->near && !ref.edge->near->empty()) {
    auto p = evaluate_field_expr(scope, ref.edge->near->front(), "edge.near");
    if (!p) return base::Err(std::move(p).error());
    locator = *p;
  }
  if (component.bodies.empty()) return base::Err("'" + component.label + "' has no bodies");
  if (!locator) return &component.bodies.front();
  const ComponentBody* best = &component.bodies.front();
  double best_gap = box_gap2(best->bounds, *locator);
  for (const ComponentBody& b : component.bodies) {
    const double gap = box_gap2(b.bounds, *locator);
    // Strictly smaller, so the earlier body keeps a tie; a point inside several overlapping boxes
    // has gap 0 in each and goes to the first of them.
    if (gap < best_gap) {
      best = &b;
      best_gap = gap;
    }
  }
  return best;
}

double point_triangle_distance(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& q) {
  const Vector3 n = kernel::core::cross(p1 - p0, p2 - p0);
  const double length = kernel::core::magnitude(n);
  // Too small a normal cannot be normalised usefully, so such a triangle is measured by its edges
  // alone.
  if (length > kDegenerateNormal) {
    const Vector3 u = n / length;
    const double d = kernel::core::dot(q - p0, u);
    const Point3 f = q - u * d;
    // The foot f is inside when it lies on the inner side of all three edges. Since u comes from
    // the same corner order, either winding works.
    const bool inside = kernel::core::dot(kernel::core::cross(p1 - p0, f - p0), u) >= 0 &&
                        kernel::core::dot(kernel::core::cross(p2 - p1, f - p1), u) >= 0 &&
                        kernel::core::dot(kernel::core::cross(p0 - p2, f - p2), u) >= 0;
    if (inside) return std::abs(d);
  }
  // Reached when the foot lies outside. For corners (0,0,0), (4,0,0), (0,4,0) and q = (7,0,4), the
  // nearest point is the corner (4,0,0), at distance 5.
  return std::min({segment_distance(p0, p1, q), segment_distance(p1, p2, q), segment_distance(p2, p0, q)});
}

base::Result<std::vector<std::uint32_t>, std::string> resolve_mate_face_selector(
    const kernel::api::Kernel& kernel, const ComponentBody& body, std::span<const kernel::api::ListedFace> faces,
    const part::FaceSelector& selector, const part::ParameterScope& scope) {
  const kernel::api::KernelOperations* ops = kernel.operations();
  const kernel::api::DirectEditOperations* direct = ops != nullptr ? ops->direct_edit() : nullptr;
  const bool needs_classes =
      selector.surface || selector.radius || selector.diameter || selector.concave || selector.axis;

  std::optional<kernel::api::ShapeHandle> shape;
  if (has_exact_geometry(body) && direct != nullptr) {
    const auto& read = component_body_shape(kernel, body);
    // An unreadable shape is passed over here and only leaves the distances without a shape; when
    // classes are needed, the block below returns the read error.
    if (read) shape = *read;
  }

  std::vector<kernel::api::FaceClass> classes;
  bool classified = false;
  if (has_exact_geometry(body) && direct != nullptr && needs_classes) {
    const auto& read = component_body_shape(kernel, body);
    if (!read) return base::Err(read.error());
    auto answer = direct->face_classification(*read);
    if (!answer) return base::Err(answer.error().message);
    classes = std::move(answer).value().face_classes;
    classified = true;
  }
  core::regen::FaceClasses classification;
  // The span only views classes, which therefore has to outlive the resolver call. The flag keeps
  // an empty answer from the kernel apart from no classification at all.
  if (classified) classification = std::span<const kernel::api::FaceClass>(classes);
  return core::regen::resolve_face_selector(selector, faces, classification,
                                            core::regen::kernel_face_distances(direct, shape), body.bounds, scope);
}

std::shared_ptr<const kernel::api::Measurement> measure_component_body_once(const kernel::api::Kernel& kernel,
                                                                            const ComponentBody& body) {
  ComponentBodyCells& cells = *body.cells;
  // The early returns also use up the once flag, so a body that could not be measured stays that
  // way, even if a later call brings another kernel.
  std::call_once(cells.measurement_once, [&] {
    const kernel::api::KernelOperations* ops = kernel.operations();
    if (!has_exact_geometry(body) || ops == nullptr) return;
    const auto& shape = component_body_shape(kernel, body);
    if (!shape) return;
    try {
      auto measured = ops->measurement(*shape);
      if (measured) cells.measurement = std::make_shared<const kernel::api::Measurement>(std::move(measured).value());
    } catch (const std::exception&) {
      // A stop inside the kernel leaves the body unmeasured, like a failure.
    }
  });
  return cells.measurement;
}

}  // namespace vantorel::core::assembly
