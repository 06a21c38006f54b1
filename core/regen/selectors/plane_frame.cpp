/*
 * Builds orthonormal plane frames, shifts them along their normal, and decides which planar faces
 * together form one flat patch. The frame and expression functions return failures as text in a
 * Result, while the face queries answer false or leave faces out. Both patch queries take a
 * tolerance from the size of the geometry, test faces against one reference plane, then walk from
 * face to face over shared loop points. Nothing is kept between calls.
 */
#include "core/regen/selectors/plane_frame.hpp"

#include <algorithm>
#include <cmath>

#include "core/regen/selectors/limits.hpp"

namespace vantorel::core::regen {

namespace {

// NaN fails the comparison and infinity fails isfinite, so a length that passes can be divided by.
bool usable_length(double length) { return length > kMinDirectionLength && std::isfinite(length); }

}  // namespace

base::Result<PlaneFrame, std::string> plane_frame_from_normal(
    const Point3& origin, const Vector3& normal, const std::optional<Vector3>& x_direction) {
  const double length = kernel::core::magnitude(normal);
  if (!usable_length(length)) return base::Err(std::string("plane normal must be non-zero"));
  const Vector3 n = normal / length;
  Vector3 x;
  if (x_direction) {
    const Vector3& d = *x_direction;
    // Taking off the part along the normal leaves the component in the plane. With d = (2, 0, 1)
    // and n = (0, 0, 1) the dot product is 1 and x becomes (2, 0, 0), scaled to (1, 0, 0) further
    // down.
    x = d - n * kernel::core::dot(d, n);
    // A direction parallel to the normal leaves almost nothing after the projection, and a zero
    // direction ends here too, with the same message.
    if (!usable_length(kernel::core::magnitude(x)))
      return base::Err(std::string("plane xDir must not be parallel to the normal"));
  } else {
    // The Y axis replaces the X axis as seed when the normal lies close to X, in either sense. The
    // seed is therefore never nearly parallel to n, which is why this branch has no length check
    // of its own.
    const Vector3 seed = std::abs(n.x) > kNormalNearXAxis ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
    x = seed - n * kernel::core::dot(seed, n);
  }
  PlaneFrame frame;
  frame.origin = origin;
  frame.x_axis = x / kernel::core::magnitude(x);
  // The operand order makes the frame right-handed; swapping it would mirror every sketch. Both
  // inputs are unit and perpendicular, so the result needs no scaling. For n = (0, 0, -1) and x =
  // (1, 0, 0) it gives (0, -1, 0).
  frame.y_axis = kernel::core::cross(n, frame.x_axis);
  frame.normal = n;
  return frame;
}

base::Result<PlaneFrame, std::string> offset_plane_frame(const PlaneFrame& frame,
                                                         const std::optional<part::Expr>& offset,
                                                         const part::ParameterScope& scope) {
  if (!offset) return frame;
  auto value = part::evaluate_expr(scope, *offset);
  if (!value) return base::Err("plane offset: " + value.error());
  PlaneFrame moved = frame;
  // The normal has unit length, so the value is a true distance, and a negative one moves against
  // the normal. The axes stay as they were.
  moved.origin = frame.origin + frame.normal * *value;
  return moved;
}

base::Result<std::array<double, 3>, std::string> evaluate_vector_expr(
    const part::Expr& x, const part::Expr& y, const part::Expr& z, std::string_view name,
    const part::ParameterScope& scope) {
  const part::Expr* parts[3] = {&x, &y, &z};
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    // Evaluation stops at the first component that fails, so an error names the lowest failing
    // index.
    auto value = part::evaluate_expr(scope, *parts[i]);
    if (!value)
      return base::Err(std::string(name) + "[" + std::to_string(i) + "]: " + value.error());
    out[static_cast<std::size_t>(i)] = *value;
  }
  return out;
}

std::vector<ListedFace> planar_faces_by_id(std::span<const std::uint32_t> ids,
                                           std::span<const ListedFace> faces) {
  std::vector<ListedFace> out;
  for (std::uint32_t id : ids) {
    // Ids are matched against f.index, not against the position in the list. An id given twice
    // yields its face twice.
    auto it = std::find_if(faces.begin(), faces.end(),
                           [id](const ListedFace& f) { return f.index == id; });
    if (it != faces.end() && it->planar) out.push_back(*it);
  }
  return out;
}

namespace {

// Compares axis by axis, so the accepted region is a cube around the point rather than a ball.
bool points_coincide(const Point3& a, const Point3& b, double tolerance) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
         std::abs(a.z - b.z) <= tolerance;
}

// At least two loop points of `a` each coincide with some loop point of `b`.
bool faces_linked(const ListedFace& a, const ListedFace& b, double tolerance) {
  // Two points are asked for because faces that meet at a corner share one, while faces along a
  // common edge share both its ends.
  int shared = 0;
  for (const auto& loop : a.loops)
    for (const Point3& p : loop) {
      bool found = false;
      for (const auto& other_loop : b.loops) {
        for (const Point3& q : other_loop)
          if (points_coincide(p, q, tolerance)) {
            found = true;
            break;
          }
        // The break above leaves only the current loop; this one ends the search over the other
        // loops, so a point of `a` counts once even if several points of `b` match it.
        if (found) break;
      }
      if (found && ++shared >= 2) return true;
    }
  return false;
}

// How far off the plane a face's origin may lie: kCoplanarRelative of the
// largest distance of any loop point from the origin (at least 1).
double coplanar_tolerance(std::span<const ListedFace> faces) {
  // Distances are taken from the world origin, so the tolerance grows with position as well as
  // size. A farthest point of (20, 10, 5) gives a scale of about 22.9; the floor of 1 keeps tiny
  // parts from getting a vanishing tolerance.
  double scale = 1.0;
  for (const ListedFace& f : faces)
    for (const auto& loop : f.loops)
      for (const Point3& q : loop) scale = std::max(scale, kernel::core::magnitude(q.to_vec()));
  return scale * kCoplanarRelative;
}

}  // namespace

bool faces_coplanar_and_connected(std::span<const ListedFace> faces) {
  if (faces.empty()) return false;
  const ListedFace& first = faces.front();
  if (!first.normal || !first.origin) return false;
  const Vector3 n = *first.normal;
  const double height = kernel::core::dot(n, first.origin->to_vec());

  const double t = coplanar_tolerance(faces);
  const double point_tolerance = kCoplanarPointFactor * t;

  for (const ListedFace& f : faces) {
    if (!f.planar || !f.normal || !f.origin) return false;
    // The dot product is signed, so a face turned the other way gives about -1 and fails. Writing
    // the test as a negated comparison makes NaN fail as well.
    if (!(kernel::core::dot(*f.normal, n) > kCoplanarNormalCosine)) return false;
    if (!(std::abs(kernel::core::dot(n, f.origin->to_vec()) - height) <= t)) return false;
    for (const auto& loop : f.loops)
      for (const Point3& q : loop)
        if (!(std::abs(kernel::core::dot(n, q.to_vec()) - height) <= point_tolerance)) return false;
  }

  // Depth-first walk over the links from the first face.
  std::vector<bool> visited(faces.size(), false);
  std::vector<std::size_t> stack{0};
  // Faces are marked when pushed, not when popped, so each enters the stack once and `reached`
  // counts it once.
  visited[0] = true;
  std::size_t reached = 1;
  while (!stack.empty()) {
    const std::size_t a = stack.back();
    stack.pop_back();
    for (std::size_t b = 0; b < faces.size(); ++b) {
      if (visited[b] || !faces_linked(faces[a], faces[b], point_tolerance)) continue;
      visited[b] = true;
      ++reached;
      stack.push_back(b);
    }
  }
  return reached == faces.size();
}

std::vector<std::uint32_t> with_coplanar_neighbours(std::span<const std::uint32_t> ids,
                                                  std::span<const ListedFace> faces) {
  std::vector<std::uint32_t> out(ids.begin(), ids.end());
  // The tolerance comes from all listed faces, so it does not depend on which ones were picked.
  const double t = coplanar_tolerance(faces);
  const double point_tolerance = kCoplanarPointFactor * t;
  const auto in_plane = [&](const ListedFace& f, const Vector3& n, double height) {
    if (!f.planar || !f.normal || !f.origin) return false;
    if (!(kernel::core::dot(*f.normal, n) > kCoplanarNormalCosine)) return false;
    for (const auto& loop : f.loops)
      for (const Point3& q : loop)
        if (!(std::abs(kernel::core::dot(n, q.to_vec()) - height) <= point_tolerance)) return false;
    return true;
  };
  std::vector<bool> taken(faces.size(), false);
  // Picked faces count as taken from the start, so a walk never adds or crosses them; each gets
  // its own walk below instead.
  for (std::size_t k = 0; k < faces.size(); ++k)
    taken[k] = std::find(ids.begin(), ids.end(), faces[k].index) != ids.end();
  for (std::size_t start = 0; start < faces.size(); ++start) {
    const ListedFace& first = faces[start];
    // Curved picks, or those lacking a normal or origin, start no walk but stay in the result. A
    // face added by an earlier walk is taken too, so if it sits later in the list it also serves
    // as a start, with its own normal and height.
    if (!taken[start] || !first.planar || !first.normal || !first.origin) continue;
    const Vector3 n = *first.normal;
    const double height = kernel::core::dot(n, first.origin->to_vec());
    // Depth-first through the pieces linked to the picked one in its plane.
    std::vector<std::size_t> stack{start};
    while (!stack.empty()) {
      const std::size_t a = stack.back();
      stack.pop_back();
      for (std::size_t b = 0; b < faces.size(); ++b) {
        if (taken[b] || !in_plane(faces[b], n, height) ||
            !faces_linked(faces[a], faces[b], point_tolerance))
          continue;
        taken[b] = true;
        out.push_back(faces[b].index);
        stack.push_back(b);
      }
    }
  }
  // unique removes only adjacent repeats, so the sort must come first. Picked ids that match no
  // listed face are kept.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::uint32_t> face_ids_of(std::span<const ListedFace> faces) {
  std::vector<std::uint32_t> ids;
  ids.reserve(faces.size());
  for (const ListedFace& f : faces) ids.push_back(f.index);
  return ids;
}

}  // namespace vantorel::core::regen
