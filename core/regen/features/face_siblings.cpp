/*
 * Grows a resolved face selection until it holds the whole connected surface behind each picked
 * face, and answers geometric questions about such selections. A face id doubles as the index into
 * the classification's face_classes, while adjacency comes from its edge_classes, so siblings are
 * reached by walking shared edges. The growing loop compares neighbours through
 * faces_on_same_surface, with a tolerance scaled to the body. The remaining functions work on
 * lists the caller passes in and keep no state, so ids and lists must describe the same body.
 */
#include "core/regen/features/face_siblings.hpp"

#include <algorithm>
#include <cmath>

#include "base/number_text.hpp"
#include "core/regen/features/feature_helpers.hpp"

namespace vantorel::core::regen {

using kernel::api::FaceClass;
using kernel::api::SurfaceKind;

namespace {

// Unit vectors this close to ±1 in their dot product are parallel.
constexpr double kParallelDot = 0.999999999;
// Siblings agree within 1e-5 of the body's size (at least 1 mm).
constexpr double kSiblingRelative = 1e-5;
// Diameters closer than this (mm) are one.
constexpr double kDedupTolerance = 1e-6;

double vdot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 vsub(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double vlen(const Vector3& v) { return std::sqrt(vdot(v, v)); }
Vector3 vcross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A size absent on both sides agrees, so a cylinder without a major radius can still match
// another; a size present on one side only is a mismatch.
bool same_optional(const std::optional<double>& a, const std::optional<double>& b, double tol) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::abs(*a - *b) <= tol;
}

}  // namespace

bool faces_on_same_surface(const FaceClass& j, const FaceClass& l, double a) {
  if (j.kind != l.kind || j.kind == SurfaceKind::Freeform) return false;
  switch (j.kind) {
    case SurfaceKind::Plane:
      // The dot product keeps its sign, so planes facing opposite ways differ. Only the offset
      // along the normal counts: with a tolerance of 1e-4, a point moved by (5, 0, 0.00001) still
      // matches under normal (0, 0, 1), one raised by 0.1 does not.
      return j.normal && l.normal && vdot(*j.normal, *l.normal) > kParallelDot &&
             std::abs(vdot(*j.normal, vsub(l.point, j.point))) <= a;
    case SurfaceKind::Sphere:
      return same_optional(j.radius, l.radius, a) && j.center && l.center &&
             vlen(vsub(*l.center, *j.center)) <= a;
    default:
      break;
  }
  if (!same_optional(j.radius, l.radius, a) || !same_optional(j.major_radius, l.major_radius, a) ||
      !same_optional(j.cone_angle, l.cone_angle, a))
    return false;
  if (j.axis) {
    // The absolute value lets axes match in either direction. The negated comparison also turns a
    // NaN dot product into a mismatch.
    if (!l.axis || !(std::abs(vdot(*j.axis, *l.axis)) > kParallelDot)) return false;
  } else if (l.axis) {
    return false;
  }
  // Concavity separates two walls of equal radius and axis that face opposite ways. The presence
  // checks must stay ahead of the dereferences below.
  if (j.concave != l.concave || !j.axis || !j.center || !l.center) return false;
  // A torus is fixed at one place on its axis, so its centres must coincide. The other kinds may
  // have centres anywhere along the line: (0, 0, 0) and (0, 0, 7) on a Z axis give a zero cross
  // product. That product's length is a distance only because the axis is a unit vector.
  if (j.kind == SurfaceKind::Torus) return vlen(vsub(*l.center, *j.center)) <= a;
  // Distance of L's axis point from J's axis line.
  return vlen(vcross(vsub(*l.center, *j.center), *j.axis)) <= a;
}

namespace {

// The pointer refers into the classification, so it is good only while that object lives and its
// face_classes are not resized.
const FaceClass* record_of(const kernel::api::FaceClassification& c, std::uint32_t id) {
  return id < c.face_classes.size() ? &c.face_classes[id] : nullptr;
}

}  // namespace

base::Result<FaceSelection, std::string> select_faces_with_siblings(
    const RegenContext& context, const part::FaceSelector& selector, std::size_t body_index,
    const FaceSelectorResolver& resolve_faces) {
  auto selection = select_feature_faces(context, selector, body_index, "faces", resolve_faces);
  if (!selection) return selection;
  FaceSelection out = std::move(selection).value();
  const ShapeHandle& body = context.bodies.at(body_index).body;
  // A classification the selection already carries is reused; the kernel is asked only when there
  // is none, and then it must support direct edits.
  if (!out.classification) {
    const auto* direct = context.kernel.direct_edit();
    if (direct == nullptr) return base::Err(std::string("this geometry kernel cannot edit faces directly"));
    auto classes = direct->face_classification(body);
    if (!classes) return base::Err(kernel_error_text(classes.error()));
    out.classification = std::move(classes).value();
  }
  auto box = context.kernel.bounding_box(body);
  if (!box) return base::Err(kernel_error_text(box.error()));
  // An empty box leaves the tolerance at 1e-5, as does a diagonal below 1. For a 25 × 10 × 5 box
  // the diagonal is about 27.39, giving about 2.74e-4.
  double a = kSiblingRelative;
  if (!box.value().empty())
    a = kSiblingRelative * std::max(1.0, vlen(vsub(box.value().max, box.value().min)));

  const auto& classes = *out.classification;
  FaceIdList& list = out.ids;
  // The list is its own work queue: faces appended below are visited later, so the growth spreads
  // across chains of siblings. The index is needed because push_back may reallocate, and the loop
  // ends because no id is appended twice.
  for (std::size_t k = 0; k < list.size(); ++k) {
    const std::uint32_t e = list[k];
    const FaceClass* j = record_of(classes, e);
    if (j == nullptr) continue;
    for (const auto& adjacency : classes.edge_classes) {
      if (std::find(adjacency.faces.begin(), adjacency.faces.end(), e) == adjacency.faces.end())
        continue;
      for (const std::uint32_t f : adjacency.faces) {
        if (f == e || std::find(list.begin(), list.end(), f) != list.end()) continue;
        const FaceClass* l = record_of(classes, f);
        if (l != nullptr && faces_on_same_surface(*j, *l, a)) list.push_back(f);
      }
    }
  }
  std::sort(list.begin(), list.end());
  return out;
}

std::vector<std::pair<std::uint32_t, FaceIdList>> tangent_face_neighbours(
    const kernel::api::FaceClassification& classification, const FaceIdList& selected) {
  const auto is_selected = [&](std::uint32_t id) {
    return std::find(selected.begin(), selected.end(), id) != selected.end();
  };
  std::vector<std::pair<std::uint32_t, FaceIdList>> touched;
  for (const auto& adjacency : classification.edge_classes) {
    // Only an edge between exactly two faces has a clear opposite side.
    if (!adjacency.smooth || adjacency.faces.size() != 2) continue;
    // Either side of the edge may be the selected one, so both orders are tried; at most one
    // passes, as a must be selected and b must not.
    for (const auto& [a, b] : {std::pair{adjacency.faces[0], adjacency.faces[1]},
                               std::pair{adjacency.faces[1], adjacency.faces[0]}}) {
      const FaceClass* record = record_of(classification, b);
      if (!is_selected(a) || is_selected(b) || record == nullptr ||
          record->kind == SurfaceKind::Plane)
        continue;
      auto it = std::find_if(touched.begin(), touched.end(), [&](const auto& t) { return t.first == b; });
      if (it == touched.end()) it = touched.insert(touched.end(), {b, {}});
      // Two faces can meet along several smooth edges, yet the selected one is recorded once.
      if (std::find(it->second.begin(), it->second.end(), a) == it->second.end())
        it->second.push_back(a);
    }
  }
  std::stable_sort(touched.begin(), touched.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  return touched;
}

std::vector<std::optional<Vector3>> face_normals(const FaceIdList& selected,
                                                 const std::vector<kernel::api::ListedFace>& faces) {
  std::vector<std::optional<Vector3>> out;
  for (const std::uint32_t id : selected) {
    auto it = std::find_if(faces.begin(), faces.end(), [&](const auto& f) { return f.index == id; });
    // Every id gets a slot, so the result stays aligned with the selection even when a face is not
    // listed.
    out.push_back(it == faces.end() ? std::nullopt : it->normal);
  }
  return out;
}

bool all_normals_parallel(const std::vector<std::optional<Vector3>>& normals,
                          const Vector3& reference) {
  // An empty list yields true, so a caller that needs at least one face must check that itself.
  // The threshold assumes unit vectors.
  return std::all_of(normals.begin(), normals.end(), [&](const std::optional<Vector3>& n) {
    return n && vdot(*n, reference) > kParallelDot;
  });
}

// Comparing with the last kept value stops a slow creep from collapsing into one: 0, 6e-7, 1.2e-6
// keeps 0 and 1.2e-6. Equal values that are not neighbours both stay, so sort first if they should
// merge.
void dedup_close_values(std::vector<double>& values) {
  std::vector<double> kept;
  for (const double v : values)
    if (kept.empty() || !(std::abs(v - kept.back()) < kDedupTolerance)) kept.push_back(v);
  values = std::move(kept);
}

std::vector<std::string> format_compact_numbers(const std::vector<double>& values) {
  std::vector<std::string> out;
  for (const double v : values) {
    std::string text = base::fixed_number(v, 4);
    // Zeros are trimmed only after a decimal point, otherwise "10" would shrink to "1". "12.5000"
    // becomes "12.5", and "10.0000" passes through "10." to "10".
    if (text.find('.') != std::string::npos) {
      while (!text.empty() && text.back() == '0') text.pop_back();
      if (!text.empty() && text.back() == '.') text.pop_back();
    }
    out.push_back(text);
  }
  return out;
}

std::optional<std::pair<double, double>> axial_extent_of_faces(
    const std::vector<FaceClass>& faces, const std::vector<kernel::api::ListedEdge>& edges,
    const Point3& origin, const Vector3& direction) {
  std::optional<std::pair<double, double>> extent;
  for (const FaceClass& face : faces)
    for (const auto& loop : face.loops)
      for (const std::uint32_t id : loop) {
        auto it = std::find_if(edges.begin(), edges.end(), [&](const auto& e) { return e.index == id; });
        if (it == edges.end()) continue;
        for (const Point3& p : it->samples) {
          // The distance is signed and measured from the origin, in units of the direction's
          // length, so a unit direction gives plain lengths.
          const double t = vdot(vsub(p, origin), direction);
          // A NaN taken as the first value would stick, since std::min and std::max keep their
          // first argument when a comparison with NaN is false.
          if (std::isnan(t)) continue;
          if (!extent) extent = std::pair{t, t};
          extent->first = std::min(extent->first, t);
          extent->second = std::max(extent->second, t);
        }
      }
  return extent;
}

}  // namespace vantorel::core::regen
