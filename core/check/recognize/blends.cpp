/*
 * Recognizes fillets and chamfers from classified faces and their edges, and lists the largest
 * planes. A fillet starts as a strip, a non-planar face with two opposite smooth edges, and grows
 * across its end edges into neighbouring strips of like convexity and radius. A chamfer is a
 * four-sided plane meeting its two neighbours at sharp edges and nearly equal angles. Both
 * recognizers skip faces in the shared consumed set and add the ones they take; as one takes only
 * non-planar faces and the other only planes, neither takes faces from the other.
 */
#include "core/check/recognize/blends.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <numbers>
#include <optional>
#include <string>

#include "base/total_order.hpp"
#include "core/check/recognize/limits.hpp"

namespace vantorel::core::check {
namespace {

using kernel::api::EdgeClass;
using kernel::api::EdgeInfo;
using kernel::api::EdgeKind;
using kernel::api::FaceClass;
using kernel::api::FaceClassification;
using kernel::api::SurfaceKind;
using kernel::core::dot;
using kernel::core::magnitude;
using kernel::core::magnitude2;

constexpr std::uint8_t kConvexEdge = 1;
constexpr std::uint8_t kUndeterminedEdge = 2;

// The radius stays empty when it cannot be derived. The ends are the edges that cross the strip,
// where a chain may go on; a closed ring has none.
struct StripInfo {
  std::optional<double> radius;
  bool convex = true;
  std::vector<std::uint32_t> ends;
};

// Rounding can push the dot of two unit vectors just past 1, where acos would return NaN.
double clamped_acos(double cosine) { return std::acos(std::clamp(cosine, -1.0, 1.0)); }

// Keeps a reference to the classification's edge classes and pointers into the listing, so both
// must outlive it. Classes are found by position but listed items by their index field, so an edge
// may have one without the other.
class EdgeLookup {
 public:
  EdgeLookup(const FaceClassification& c, std::span<const EdgeInfo> listing) : classes_(c.edge_classes) {
    for (const EdgeInfo& e : listing) items_.emplace(e.index, &e);
  }
  const EdgeClass* edge(std::uint32_t index) const {
    return index < classes_.size() ? &classes_[index] : nullptr;
  }
  bool two_sided(std::uint32_t index) const {
    const EdgeClass* e = edge(index);
    // A seam edge, with the same face on both sides, does not count.
    return e != nullptr && e->faces.size() == 2 && e->faces[0] != e->faces[1];
  }
  bool smooth(std::uint32_t index) const {
    const EdgeClass* e = edge(index);
    return e != nullptr && e->smooth;
  }
  const EdgeInfo* item(std::uint32_t index) const {
    const auto it = items_.find(index);
    return it == items_.end() ? nullptr : it->second;
  }
  std::optional<Point3> middle_sample(std::uint32_t index) const {
    const EdgeInfo* e = item(index);
    if (e == nullptr || e->samples.empty()) return std::nullopt;
    return e->samples[e->samples.size() / 2];
  }
  // The first face across the edge that is not `face`.
  std::optional<std::uint32_t> across(std::uint32_t index, std::uint32_t face) const {
    const EdgeClass* e = edge(index);
    if (e == nullptr) return std::nullopt;
    for (const std::uint32_t f : e->faces) {
      if (f != face) return f;
    }
    return std::nullopt;
  }

 private:
  const std::vector<EdgeClass>& classes_;
  std::map<std::uint32_t, const EdgeInfo*> items_;  // the first item listed per edge
};

const FaceClass* face_at(const FaceClassification& c, std::optional<std::uint32_t> id) {
  return id && *id < c.face_classes.size() ? &c.face_classes[*id] : nullptr;
}

std::optional<StripInfo> strip_of(std::uint32_t id, const FaceClassification& c, const EdgeLookup& edges) {
  const FaceClass& f = c.face_classes[id];
  struct Rails {
    std::uint32_t a, b;
    std::vector<std::uint32_t> ends;
  };
  std::vector<Rails> candidates;
  if (f.loops.size() == 1 && f.loops[0].size() == 4) {
    const auto& l = f.loops[0];
    if (!((edges.two_sided(l[0]) && edges.two_sided(l[2])) || (edges.two_sided(l[1]) && edges.two_sided(l[3])))) {
      return std::nullopt;
    }
    // Opposite edges of the four-sided loop form the rail pairs. If both pairs are smooth, the
    // first one wins and the other becomes the ends.
    candidates = {{l[0], l[2], {l[1], l[3]}}, {l[1], l[3], {l[2], l[0]}}};
  } else if (f.loops.size() == 2 && f.loops[0].size() == 1 && f.loops[1].size() == 1) {
    // A ring bounded by two closed edges has no ends, so no chain grows out of it.
    candidates = {{f.loops[0][0], f.loops[1][0], {}}};
  } else {
    return std::nullopt;
  }
  const auto rails = std::find_if(candidates.begin(), candidates.end(), [&](const Rails& r) {
    return edges.smooth(r.a) && edges.smooth(r.b);
  });
  if (rails == candidates.end()) return std::nullopt;

  StripInfo strip;
  strip.convex = !f.concave;
  strip.ends = rails->ends;
  if (f.kind == SurfaceKind::Cylinder || f.kind == SurfaceKind::Torus) {
    strip.radius = f.radius;
  } else {
    // The distance between the rails is taken as the chord of an arc that turns by the angle
    // between the neighbours' normals: chord = 2 r sin(angle / 2). Rails 2.828 apart at 90° give r
    // = 2. A near-zero angle is left out because the divisor vanishes; the strip is then still
    // returned, without a radius.
    const auto m1 = edges.middle_sample(rails->a), m2 = edges.middle_sample(rails->b);
    const FaceClass* n1 = face_at(c, edges.across(rails->a, id));
    const FaceClass* n2 = face_at(c, edges.across(rails->b, id));
    if (m1 && m2 && n1 && n2 && n1->normal && n2->normal) {
      const double angle = clamped_acos(dot(*n1->normal, *n2->normal));
      if (angle > kMinimumBlendAngle) strip.radius = magnitude(*m1 - *m2) / (2.0 * std::sin(angle / 2.0));
    }
  }
  return strip;
}

// Two unknown radii agree, but an unknown one never matches a known one.
bool radii_agree(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a && !b) return true;
  return a && b && std::abs(*a - *b) < kChainRadiusTolerance;
}

// The width of a chamfer across rails a and b, when the rails allow one.
std::optional<double> chamfer_width(std::uint32_t a, std::uint32_t b, const EdgeLookup& edges) {
  const EdgeInfo* ia = edges.item(a);
  const EdgeInfo* ib = edges.item(b);
  if (ia == nullptr || ib == nullptr || ib->samples.empty()) return std::nullopt;
  const auto ma = edges.middle_sample(a);
  if (!ma) return std::nullopt;
  double squared = 0.0;
  // For a straight rail the distance to its line is used, so it does not matter where along the
  // rail the samples fall.
  if (ib->kind == EdgeKind::Line && ib->direction) {
    const Vector3 w = *ma - ib->start;
    squared = magnitude2(w - *ib->direction * dot(*ib->direction, w));
  } else {
    squared = magnitude2(*ma - *edges.middle_sample(b));
  }
  if (squared == 0.0) return std::nullopt;
  const double w = std::sqrt(squared);
  // Only faces narrow for their length pass: rails of 10 and 8 allow a width up to 4. The negated
  // test also rejects NaN.
  if (!(w <= 0.5 * std::min(ia->length, ib->length))) return std::nullopt;
  return w;
}

struct Chamfer {
  double width = 0.0;
  double distance = 0.0;
  bool convex = true;
};

std::optional<Chamfer> chamfer_across(std::uint32_t id, std::uint32_t a, std::uint32_t b, const Vector3& n,
                                      const FaceClassification& c, const EdgeLookup& edges, double model_size) {
  const EdgeClass* ea = edges.edge(a);
  const EdgeClass* eb = edges.edge(b);
  if (ea == nullptr || eb == nullptr || ea->smooth || eb->smooth) return std::nullopt;
  if (ea->convexity == kUndeterminedEdge || ea->convexity != eb->convexity) return std::nullopt;
  const FaceClass* fa = face_at(c, edges.across(a, id));
  const FaceClass* fb = face_at(c, edges.across(b, id));
  if (fa == nullptr || fb == nullptr || !fa->normal || !fb->normal) return std::nullopt;
  const double alpha = clamped_acos(dot(n, *fa->normal));
  const double beta = clamped_acos(dot(n, *fb->normal));
  const double alpha_degrees = alpha * 180.0 / std::numbers::pi;
  if (!(std::abs(alpha - beta) <= kChamferAngleAgreement)) return std::nullopt;
  if (!(alpha_degrees >= kChamferMinimumDegrees && alpha_degrees <= kChamferMaximumDegrees)) return std::nullopt;
  const auto w = chamfer_width(a, b, edges);
  if (!w) return std::nullopt;
  const double gamma = clamped_acos(dot(*fa->normal, *fb->normal));
  // The angles add up only if the chamfer's normal lies between its neighbours' normals. With 45°
  // on each side, gamma must be near 90°; neighbours tilted the same way would give 0.
  if (!(std::abs(gamma - (alpha + beta)) <= kChamferAngleSum)) return std::nullopt;
  // The setback along each neighbour is the leg of an isosceles triangle with the width as base:
  // width 1.414 at gamma 90° gives 1. As gamma nears 180° the divisor nears 0, and the next test
  // drops the huge result.
  const double d = *w / (2.0 * std::cos(gamma / 2.0));
  if (!std::isfinite(d) || !(d <= 0.5 * model_size)) return std::nullopt;
  return Chamfer{*w, d, ea->convexity == kConvexEdge};
}

}  // namespace

std::vector<RecognizedFillet> recognize_fillets(const FaceClassification& c, std::span<const EdgeInfo> edge_listing,
                                                ConsumedFaces& consumed) {
  const EdgeLookup edges(c, edge_listing);
  std::map<std::uint32_t, StripInfo> strips;
  for (std::uint32_t id = 0; id < c.face_classes.size(); ++id) {
    if (c.face_classes[id].kind == SurfaceKind::Plane || consumed.contains(id)) continue;
    if (auto strip = strip_of(id, c, edges)) strips.emplace(id, std::move(*strip));
  }

  std::vector<RecognizedFillet> fillets;
  std::set<std::uint32_t> chained;
  // Ids are visited in ascending order, so each seed is the lowest face of its chain and the "r"
  // numbers follow those lowest ids.
  for (const auto& [seed_id, seed] : strips) {
    if (chained.contains(seed_id)) continue;
    chained.insert(seed_id);
    std::set<std::uint32_t> chain{seed_id};
    std::deque<std::uint32_t> queue{seed_id};
    while (!queue.empty()) {
      const std::uint32_t member = queue.front();
      queue.pop_front();
      for (const std::uint32_t end : strips.at(member).ends) {
        const auto next = edges.across(end, member);
        if (!next || chained.contains(*next)) continue;
        const auto it = strips.find(*next);
        // Radii are compared with the seed's, not the previous member's, so small differences
        // cannot add up along a chain.
        if (it == strips.end() || it->second.convex != seed.convex || !radii_agree(it->second.radius, seed.radius)) {
          continue;
        }
        // Marked when queued, not when visited, so strips that close into a loop enter once.
        chained.insert(*next);
        chain.insert(*next);
        queue.push_back(*next);
      }
    }
    RecognizedFillet fillet;
    fillet.id = "r" + std::to_string(fillets.size() + 1);
    fillet.face_ids.assign(chain.begin(), chain.end());
    if (seed.radius) fillet.radius = round6(*seed.radius);
    fillet.convex = seed.convex;
    for (const std::uint32_t f : fillet.face_ids) fillet.near.push_back(round6(c.face_classes[f].point));
    consumed.insert(chain.begin(), chain.end());
    fillets.push_back(std::move(fillet));
  }
  return fillets;
}

std::vector<RecognizedChamfer> recognize_chamfers(const FaceClassification& c, std::span<const EdgeInfo> edge_listing,
                                                  double model_size, ConsumedFaces& consumed) {
  const EdgeLookup edges(c, edge_listing);
  std::vector<RecognizedChamfer> chamfers;
  for (std::uint32_t id = 0; id < c.face_classes.size(); ++id) {
    const FaceClass& f = c.face_classes[id];
    if (f.kind != SurfaceKind::Plane || consumed.contains(id) || !f.normal) continue;
    if (f.loops.size() != 1 || f.loops[0].size() != 4) continue;
    const auto& l = f.loops[0];
    auto found = chamfer_across(id, l[0], l[2], *f.normal, c, edges, model_size);
    // The second pair of opposite edges is tried only if the first does not qualify.
    if (!found) found = chamfer_across(id, l[1], l[3], *f.normal, c, edges, model_size);
    if (!found) continue;
    consumed.insert(id);
    chamfers.push_back(RecognizedChamfer{"c" + std::to_string(chamfers.size() + 1), {id}, round6(found->width),
                                         round6(found->distance), found->convex, {round6(f.point)}});
  }
  return chamfers;
}

// Planes already taken as chamfers are listed too, since the consumed set is not consulted.
PlaneList list_planes(const FaceClassification& c) {
  PlaneList out;
  for (std::uint32_t id = 0; id < c.face_classes.size(); ++id) {
    const FaceClass& f = c.face_classes[id];
    if (f.kind != SurfaceKind::Plane) continue;
    out.planes.push_back(
        RecognizedPlane{id, f.normal ? round6(*f.normal) : Vector3{}, round6(f.area), round6(f.point)});
  }
  // Areas were rounded above, so those equal after rounding fall back to the face id. Sorting must
  // come before the cut below, which keeps the largest planes and counts the rest as omitted.
  std::stable_sort(out.planes.begin(), out.planes.end(), [](const RecognizedPlane& a, const RecognizedPlane& b) {
    if (base::total_order_less(b.area, a.area)) return true;
    if (base::total_order_less(a.area, b.area)) return false;
    return a.face_id < b.face_id;
  });
  if (out.planes.size() > kReportedPlaneLimit) {
    out.omitted = out.planes.size() - kReportedPlaneLimit;
    out.planes.resize(kReportedPlaneLimit);
  }
  return out;
}

}  // namespace vantorel::core::check
