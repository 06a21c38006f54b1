/*
 * Turns a face selector into a sorted list of face ids. The selector is first reduced to a set of
 * filters, with its radius or diameter evaluated to a number, and each listed face is tested
 * against them. The near points and explicit ids then choose among the faces that passed; without
 * such picks all passing faces are the answer. Near points rank faces by a distance that comes
 * from the caller's source where it has one and from the boundary and plane geometry here
 * otherwise. Failures come back as error text, never as an empty list.
 */
#include "core/regen/selectors/face_selector.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "base/total_order.hpp"
#include "core/regen/selectors/limits.hpp"
#include "core/regen/selectors/plane_frame.hpp"
#include "core/regen/selectors/selection_common.hpp"

namespace vantorel::core::regen {

namespace {

using kernel::core::Vector3;
constexpr double kInf = std::numeric_limits<double>::infinity();

Vector3 direction_vector(part::AxisDirection d) {
  using part::AxisDirection;
  // The six directions are unit vectors, so a dot product with a unit normal is directly the
  // cosine held against kAxisAlignmentCosine.
  switch (d) {
    case AxisDirection::kPosX: return {1, 0, 0};
    case AxisDirection::kNegX: return {-1, 0, 0};
    case AxisDirection::kPosY: return {0, 1, 0};
    case AxisDirection::kNegY: return {0, -1, 0};
    case AxisDirection::kPosZ: return {0, 0, 1};
    case AxisDirection::kNegZ: return {0, 0, -1};
  }
  return {0, 0, 1};
}

// An empty list counts the same as an absent one, so a selector holding just empty pick lists is
// reported as empty instead of matching nothing.
bool has_entries(const std::optional<std::vector<part::ExprPoint3>>& near) {
  return near && !near->empty();
}
bool has_entries(const std::optional<std::vector<std::uint32_t>>& ids) { return ids && !ids->empty(); }

const FaceClass* find_class(FaceClasses classification, std::uint32_t id) {
  if (!classification) return nullptr;
  // The first record with the id wins, the same choice that emplace makes in
  // resolve_face_selector.
  for (const FaceClass& c : *classification)
    if (c.index == id) return &c;
  return nullptr;
}

// Even-odd rule on a loop projected to plane coordinates.
bool inside_loop(const std::vector<kernel::core::Point2>& loop, double u, double v) {
  if (loop.size() < 3) return false;
  bool inside = false;
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const auto& a = loop[k];
    const auto& b = loop[k == 0 ? loop.size() - 1 : k - 1];
    // The first test holds only when the edge's ends lie on different sides of v, so b.y - a.y is
    // never zero in the division. For the square (0,0), (10,0), (10,10), (0,10) and the point
    // (5,5), the edge at x = 0 is not to the right, the edge at x = 10 is, and the single flip
    // gives inside.
    if ((a.y > v) != (b.y > v) && u < (v - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}


}  // namespace

double polyline_distance(std::span<const Point3> points, const Point3& p) {
  if (points.empty()) return kInf;
  if (points.size() == 1) return kernel::core::distance(p, points[0]);
  double best = kInf;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Point3& a = points[i];
    const Vector3 ab = points[i + 1] - a;
    const double len2 = kernel::core::dot(ab, ab);
    // The foot of the perpendicular as a fraction of the segment. A zero-length segment takes t =
    // 0 and so measures to its start point, without dividing by zero.
    double t = len2 > 0 ? kernel::core::dot(p - a, ab) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double d = kernel::core::distance(p, a + ab * t);
    // A segment with a NaN coordinate is passed over, so the rest of the polyline still gives a
    // usable distance.
    if (!std::isnan(d) && d < best) best = d;
  }
  return best;
}

double face_point_distance(const ListedFace& face, const Point3& p) {
  double boundary = kInf;
  for (const auto& loop : face.loops) {
    if (loop.empty()) continue;
    // Loops are listed without relying on a repeated end point; appending the first one adds the
    // closing edge that polyline_distance, which treats its input as open, would leave out.
    std::vector<Point3> closed(loop.begin(), loop.end());
    closed.push_back(loop.front());
    const double d = polyline_distance(closed, p);
    if (!std::isnan(d) && d < boundary) boundary = d;
  }
  if (!face.planar || !face.normal || !face.origin) return boundary;
  auto frame = plane_frame_from_normal(*face.origin, *face.normal, std::nullopt);
  if (!frame) return boundary;
  const Point3& o = *face.origin;
  auto project = [&](const Point3& q) {
    const Vector3 d = q - o;
    return kernel::core::Point2(kernel::core::dot(d, frame->x_axis), kernel::core::dot(d, frame->y_axis));
  };
  // Projection drops the height above the plane, so the inside test answers for the point straight
  // below or above p.
  const auto uv = project(p);
  bool inside = false;
  for (std::size_t i = 0; i < face.loops.size(); ++i) {
    std::vector<kernel::core::Point2> loop;
    loop.reserve(face.loops[i].size());
    for (const Point3& q : face.loops[i]) loop.push_back(project(q));
    const bool in = inside_loop(loop, uv.x, uv.y);
    // Loop 0 is taken as the outer boundary and the later ones as holes. Being outside loop 0 or
    // inside a hole settles the answer, and the boundary distance found above is used.
    if (i == 0) {
      inside = in;
      if (!inside) break;
    } else if (in) {
      inside = false;
      break;
    }
  }
  // The dot product is a distance because the normal has unit length; abs makes both sides of the
  // face count alike.
  if (inside) return std::abs(kernel::core::dot(*face.normal, p - o));
  return boundary;
}

namespace {

// The filter step with the face's classification record already found
// (null when it has none).
bool passes_filters(const FaceFilters& filters, const ListedFace& face, const FaceClass* record,
                    const BoundingBox& box) {
  // A face without a record fails as soon as one classification filter is set, so the checks below
  // may dereference the record.
  if (filters.needs_classification()) {
    if (record == nullptr) return false;
    if (filters.surface && static_cast<int>(record->kind) != static_cast<int>(*filters.surface))
      return false;
    // Written as a negated "within tolerance", so a NaN radius drops the face instead of passing
    // it.
    if (filters.radius &&
        !(record->radius && std::abs(*record->radius - *filters.radius) <= filters.radius_tolerance))
      return false;
    // A plane is neither concave nor convex here: it fails for concave = false as well as for
    // true.
    if (filters.concave &&
        !(record->kind != kernel::api::SurfaceKind::Plane && record->concave == *filters.concave))
      return false;
    // The absolute value lets an axis pointing along -Z match the Z filter too.
    if (filters.axis &&
        !(record->axis &&
          std::abs((*record->axis)[selection::axis_index(*filters.axis)]) > kAxisAlignmentCosine))
      return false;
  }
  // Every point of every loop must lie on the side; one point off it drops the face.
  if (filters.plane) {
    const auto side = selection::box_side(*filters.plane, box);
    for (const auto& loop : face.loops)
      for (const Point3& q : loop)
        if (!(std::abs(q[side.axis] - side.bound) <= kBoundsSideTolerance)) return false;
  }
  if (filters.normal) {
    if (!face.planar || !face.normal) return false;
    if (!(kernel::core::dot(*face.normal, direction_vector(*filters.normal)) > kAxisAlignmentCosine))
      return false;
  }
  return true;
}

}  // namespace

bool face_passes_filters(const FaceFilters& filters, const ListedFace& face,
                         FaceClasses classification, const BoundingBox& box) {
  // The linear search is skipped when no filter reads the record.
  const FaceClass* record = filters.needs_classification() ? find_class(classification, face.index) : nullptr;
  return passes_filters(filters, face, record, box);
}

base::Result<std::vector<std::uint32_t>, std::string> resolve_face_selector(
    const part::FaceSelector& selector, std::span<const ListedFace> faces,
    FaceClasses classification, const FaceDistanceSource& distances, const BoundingBox& box,
    const part::ParameterScope& scope) {
  using Out = base::Result<std::vector<std::uint32_t>, std::string>;
  FaceFilters filters;
  filters.plane = selector.plane;
  filters.normal = selector.normal;
  filters.surface = selector.surface;
  filters.concave = selector.concave;
  filters.axis = selector.axis;
  const bool wants_radius = selector.radius || selector.diameter;
  const bool picks = has_entries(selector.near) || has_entries(selector.ids);

  // These checks run in a fixed order, which decides the message when several apply: empty
  // selector, missing classification, then radius together with diameter.
  if (!filters.any() && !wants_radius && !picks)
    return Out::err(
        "empty face selector: give at least one of near, plane, normal, surface, radius, diameter, "
        "concave, axis, ids");
  // wants_radius is tested on its own because filters.radius is not filled in until the
  // expressions are evaluated further down.
  if (!classification && (filters.needs_classification() || wants_radius))
    return Out::err("this geometry kernel cannot classify faces (surface/radius/diameter/concave/axis)");
  if (selector.radius && selector.diameter)
    return Out::err("give either radius or diameter, not both");
  if (selector.radius) {
    auto r = part::evaluate_expr(scope, *selector.radius);
    if (!r) return Out::err("faces.radius: " + r.error());
    filters.radius = *r;
    filters.radius_tolerance = kRadiusTolerance;
  } else if (selector.diameter) {
    auto d = part::evaluate_expr(scope, *selector.diameter);
    if (!d) return Out::err("faces.diameter: " + d.error());
    // A diameter of 6 becomes radius 3 with tolerance 0.005, which accepts diameters from 5.99 to
    // 6.01.
    filters.radius = *d / 2.0;
    filters.radius_tolerance = kDiameterRadiusTolerance;
  }

  // The first classification record of each face id.
  std::unordered_map<std::uint32_t, const FaceClass*> records;
  // Must follow the radius evaluation, since a selector with only a radius needs records too. The
  // map spares a scan of the records for each face.
  if (filters.needs_classification() && classification)
    for (const FaceClass& c : *classification) records.emplace(c.index, &c);
  std::vector<const ListedFace*> kept;
  for (const ListedFace& face : faces) {
    const auto it = records.find(face.index);
    if (passes_filters(filters, face, it == records.end() ? nullptr : it->second, box)) kept.push_back(&face);
  }

  // Ids are looked up in sets, so that long pick lists stay linear.
  std::unordered_set<std::uint32_t> listed_ids, kept_ids, added;
  for (const ListedFace& f : faces) listed_ids.insert(f.index);
  for (const ListedFace* f : kept) kept_ids.insert(f->index);
  std::vector<std::uint32_t> result;
  // Shared by near points and ids, so a face chosen by both, or twice by either, enters the result
  // once.
  auto add = [&result, &added](std::uint32_t id) {
    if (added.insert(id).second) result.push_back(id);
  };
  if (!picks) {
    for (const ListedFace* f : kept) result.push_back(f->index);
  } else {
    if (selector.near) {
      for (std::size_t i = 0; i < selector.near->size(); ++i) {
        auto point = selection::evaluate_near_point((*selector.near)[i], "face.near", i, scope);
        if (!point) return Out::err(std::move(point).error());
        // Skipped only after the point is evaluated, so a bad expression is reported even when no
        // face passed the filters.
        if (kept.empty()) continue;
        if (kept.size() == 1) {
          add(kept.front()->index);
          continue;
        }
        std::optional<std::vector<double>> answered;
        if (distances) answered = distances(*point);
        const ListedFace* best = nullptr;
        double best_distance = 0.0;
        for (const ListedFace* f : kept) {
          double d;
          // The fallback is decided per face: a short answer or a NaN entry sends only that face
          // to face_point_distance, and both kinds of distance compete in the same ranking.
          if (answered && f->index < answered->size() && !std::isnan((*answered)[f->index]))
            d = (*answered)[f->index];
          else
            d = face_point_distance(*f, *point);
          // Only a strictly smaller distance replaces the best, so a tie stays with the face
          // listed first.
          if (best == nullptr || base::total_order_less(d, best_distance)) {
            best = f;
            best_distance = d;
          }
        }
        add(best->index);
      }
    }
    if (selector.ids) {
      for (std::uint32_t id : *selector.ids) {
        // An id the body lacks is an error, while an existing id that the filters dropped is left
        // out silently.
        if (!listed_ids.contains(id))
          return Out::err("face id " + std::to_string(id) + " does not exist (body has " +
                          std::to_string(faces.size()) + " faces)");
        if (kept_ids.contains(id)) add(id);
      }
    }
  }
  if (result.empty())
    return Out::err("face selector matched no faces (body has " + std::to_string(faces.size()) +
                    " faces, " + std::to_string(kept.size()) + " pass the filters)");
  std::sort(result.begin(), result.end());
  return result;
}

FaceDistanceSource kernel_face_distances(const kernel::api::DirectEditOperations* direct_edit,
                                         std::optional<kernel::api::ShapeHandle> body) {
  // The closure owns its body handle but keeps direct_edit as a plain pointer, so the operations
  // object must outlive the returned source.
  return [direct_edit, body = std::move(body)](const Point3& point) -> std::optional<std::vector<double>> {
    if (direct_edit == nullptr || !body) return std::nullopt;
    auto answer = direct_edit->face_distances(*body, point);
    if (!answer) return std::nullopt;
    // One record per face; each goes to its face's position, positions the
    // kernel skipped stay unanswered.
    const auto& records = *answer;
    // Slots start as NaN, which the resolver reads as unanswered. With records for faces 0 and 2
    // only, the list has two slots: slot 1 stays NaN and face 2 falls outside, so both go to the
    // resolver's own measure.
    std::vector<double> by_id(records.size(), std::numeric_limits<double>::quiet_NaN());
    for (const auto& r : records)
      if (r.face < by_id.size()) by_id[r.face] = r.distance;
    return by_id;
  };
}

}  // namespace vantorel::core::regen
