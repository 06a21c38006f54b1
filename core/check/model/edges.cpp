// The edge step of the check model. The display mesh gives each edge as its
// own polyline and each face as its own triangles, so adjacency is found
// geometrically: the faces whose triangles lie nearest the edge's midpoint.
// Convexity compares the two faces' triangle normals n_a, n_b with the
// in-face directions m̂ pointing from the edge into the other face: on a
// convex edge both side dots m̂_b · n_a and m̂_a · n_b are negative.
#include <algorithm>
#include <cmath>
#include <map>

#include "base/panic.hpp"
#include "base/total_order.hpp"
#include "core/check/model/check_model.hpp"
#include "core/check/model/limits.hpp"
#include "kernel/api/fitting.hpp"

namespace vantorel::core::check {
namespace {

namespace ml = model_limits;
using kernel::core::cross;
using kernel::core::dot;
using kernel::core::magnitude;

bool usable(double length) { return length > ml::kMinLength && std::isfinite(length); }

struct Candidate {
  double distance = 0.0;
  std::uint32_t triangle = 0;
};

std::vector<Point3> read_polyline(const std::vector<float>& values, std::uint32_t start, std::uint32_t count) {
  // Each point takes three floats, so start 4 and count 2 need 18 values. The 64-bit sum keeps the
  // product from wrapping, which in 32 bits would begin near 1.43 billion points.
  if ((std::uint64_t{start} + count) * 3 > values.size())
    base::panic("check model: edge range past the edge points");
  std::vector<Point3> pts;
  pts.reserve(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::size_t i = 3 * (std::size_t{start} + k);
    pts.push_back({values[i], values[i + 1], values[i + 2]});
  }
  return pts;
}

// Needs at least one point. A second walk finds the segment holding the half-way length and
// interpolates in it: for points at 0, 2 and 10 on a line, half is 5 and the second segment gives
// 2 + 8 * (5 - 2) / 8 = 5. If all points coincide, the first point and the +X tangent stay.
void measure_polyline(const std::vector<Point3>& pts, ModelEdge& e) {
  double total = 0.0;
  for (std::size_t k = 1; k < pts.size(); ++k) total += magnitude(pts[k] - pts[k - 1]);
  e.length = total;
  e.midpoint = pts.front();
  e.tangent = {1, 0, 0};
  const double half = total / 2;
  double before = 0.0;
  for (std::size_t k = 1; k < pts.size(); ++k) {
    const Vector3 seg = pts[k] - pts[k - 1];
    const double len = magnitude(seg);
    // With half = 0 a repeated point would pass the test below and divide 0 by 0.
    if (kernel::core::magnitude2(seg) == 0) continue;
    const double after = before + len;
    if (after >= half) {
      e.midpoint = pts[k - 1] + seg * ((half - before) / len);
      e.tangent = usable(len) ? seg / len : Vector3{1, 0, 0};
      return;
    }
    before = after;
  }
}

// Kind, direction, radius and the smooth flag; from the kernel's listing
// when it has the edge, else by fitting the polyline.
bool classify_curve(const CheckBody& body, const std::vector<Point3>& pts, ModelEdge& e) {
  if (body.listed_edges) {
    for (const kernel::api::EdgeInfo& listed : *body.listed_edges) {
      if (listed.index != e.id) continue;
      e.kind = static_cast<ModelEdgeKind>(listed.kind);
      e.radius = listed.radius;
      // The listed length replaces the polyline's sum, while the midpoint stays the one measured
      // on the polyline.
      e.length = listed.length;
      if (listed.direction) {
        e.direction = listed.direction;
        e.tangent = *listed.direction;
      }
      return listed.smooth;
    }
  }
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (const Point3& p : pts) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    for (std::size_t i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], p[i]);
      hi[i] = std::max(hi[i], p[i]);
    }
  }
  // With no finite point the box stays inverted and the bare factor is used. A diagonal of 50
  // gives 0.001; one of 0.2 is raised to 1 and gives 0.00002.
  const double tol = lo[0] > hi[0] ? ml::kEdgeFitRelative
                                   : ml::kEdgeFitRelative * std::fmax(magnitude(Vector3{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}), 1.0);
  e.kind = ModelEdgeKind::kCurve;
  if (const auto fit = kernel::api::fit_line_or_circle(pts, tol)) {
    if (const auto* line = std::get_if<kernel::api::CurveFit::Line>(&fit->shape)) {
      e.kind = ModelEdgeKind::kLine;
      e.direction = line->direction;
      e.tangent = line->direction;
    } else {
      e.kind = ModelEdgeKind::kCircle;
      e.radius = std::get<kernel::api::CurveFit::Circle>(fit->shape).radius;
    }
  }
  return false;
}

std::map<std::size_t, Candidate> adjacent_faces(const CheckModel& m, const Point3& at) {
  // For a body size of 99 the radius runs 0.001, 0.03, 0.9. Widening stops once two faces are in
  // reach; after the third try the map may still hold fewer.
  double r = ml::kAdjacencyRelative * (1 + m.size);
  std::map<std::size_t, Candidate> found;
  for (int attempt = 0; attempt < 3; ++attempt, r *= ml::kAdjacencyWiden) {
    found.clear();
    for (const NearTriangle& hit : m.bvh.triangles_within(at, r)) {
      const std::size_t f = m.triangle_faces.at(hit.triangle);
      auto it = found.find(f);
      if (it == found.end()) {
        found.emplace(f, Candidate{hit.distance, hit.triangle});
      } else if (hit.distance < it->second.distance ||
                 (hit.distance == it->second.distance && hit.triangle < it->second.triangle)) {
        // On equal distances the lower triangle index wins, so the order of the hits does not
        // matter.
        it->second = Candidate{hit.distance, hit.triangle};
      }
    }
    if (found.size() >= 2) break;
  }
  return found;
}

// Builds m̂_b in b's plane across the edge and turns it toward b's centroid, because the cross
// product's sign follows the arbitrary tangent. On a box edge along Y with na = +Z and nb = +X the
// product is +Z; the centroid lies below, so it flips to -Z and the dot is -1.
std::optional<double> edge_side_dot(const CheckModel& m, const Vector3& tangent, const Point3& mid, std::uint32_t a,
                                    std::uint32_t b) {
  const Vector3 na = m.triangle_normal(a), nb = m.triangle_normal(b);
  const Vector3 v = cross(nb, tangent);
  const double len = magnitude(v);
  if (!usable(len)) return std::nullopt;
  Vector3 into_b = v / len;
  if (dot(into_b, m.triangle_centroid(b) - mid) < 0) into_b = -into_b;
  return dot(into_b, na);
}

EdgeConvexity convexity(const CheckModel& m, const ModelEdge& e, bool smooth, std::uint32_t t1, std::uint32_t t2) {
  if (smooth) return EdgeConvexity::kSmooth;
  if (dot(m.triangle_normal(t1), m.triangle_normal(t2)) > ml::kSmoothDot) return EdgeConvexity::kSmooth;
  const auto s1 = edge_side_dot(m, e.tangent, e.midpoint, t1, t2);
  const auto s2 = edge_side_dot(m, e.tangent, e.midpoint, t2, t1);
  if (!s1 || !s2) return EdgeConvexity::kUnknown;
  // Across an edge each dot is about the sine of the angle between the normals, negative when
  // convex. At the smooth limit, cosine 0.9998, that is 0.02 per side and 0.04 in sum, so the two
  // thresholds meet.
  const double s = *s1 + *s2;
  if (s > ml::kConvexitySum) return EdgeConvexity::kConcave;
  if (s < -ml::kConvexitySum) return EdgeConvexity::kConvex;
  return EdgeConvexity::kUnknown;
}

}  // namespace

// Reads m.size, m.bvh and the triangle data, so those must be filled first. Skipped edges leave no
// gap in m.edges: look an edge up by its id, not by its mesh position.
void build_check_model_edges(const CheckBody& body, CheckModel& m) {
  const auto& mesh = body.mesh;
  const std::size_t n = std::min(mesh.edge_ranges.size(), mesh.edge_ids.size());
  m.edges.reserve(n);
  for (std::size_t j = 0; j < n; ++j) {
    const std::uint32_t start = mesh.edge_ranges[j][0], count = mesh.edge_ranges[j][1];
    // Drops empty ranges, and also those whose 32-bit end wraps round, before read_polyline can
    // panic on them.
    if (static_cast<std::uint32_t>(start + count) <= start) continue;
    const std::vector<Point3> pts = read_polyline(mesh.edge_points, start, count);
    if (count == 1) continue;
    ModelEdge e;
    e.id = mesh.edge_ids[j];
    measure_polyline(pts, e);
    // The id must be set and the polyline measured before this call, which looks the edge up by id
    // and overwrites parts of the measurement.
    const bool smooth = classify_curve(body, pts, e);
    const auto found = adjacent_faces(m, e.midpoint);
    std::vector<std::pair<std::size_t, Candidate>> ordered(found.begin(), found.end());
    if (ordered.size() >= 2) {
      // Nearest face first, then lower face index; the two leading entries become the edge's
      // faces.
      std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        if (base::total_order_key(a.second.distance) != base::total_order_key(b.second.distance))
          return base::total_order_less(a.second.distance, b.second.distance);
        return a.first < b.first;
      });
    }
    for (std::size_t k = 0; k < ordered.size() && k < 2; ++k) e.faces.push_back(ordered[k].first);
    if (e.faces.size() < 2) {
      e.convexity = smooth ? EdgeConvexity::kSmooth : EdgeConvexity::kUnknown;
    } else {
      e.convexity = convexity(m, e, smooth, ordered[0].second.triangle, ordered[1].second.triangle);
    }
    m.edges.push_back(std::move(e));
  }
}

}  // namespace vantorel::core::check
