#include "kernel/adapter/blends/section_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/geometry/bspline_curve.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

constexpr double kQuarterTurn = 1.5707963267948966;

Vector4 weighted(const Point3& p, double w) { return Vector4(p.x * w, p.y * w, p.z * w, w); }

double end_station(const BlendMap<VertexBlendFace, Vertex>& blend_ends, const EdgeBlend& blend,
                   std::uint64_t index, int end, const Point3& from) {
  const Vertex& at = end == 0 ? blend.front : blend.back;
  const VertexBlendFace key{at.id(), index, blend.face_a};
  const Point3 p = entry(blend_ends, key).point();
  return core::dot(p - from, blend.direction);
}

}  // namespace

RationalArc rational_arc(const Point3& c, const Vector3& u, const Vector3& v, double a0, double a1) {
  const double delta = a1 - a0;
  std::size_t n = 1;
  const double spans = std::ceil(std::abs(delta) / kQuarterTurn);
  // No caller turns by more than a full turn or two; a sweep beyond 64
  // quarter turns is a broken caller, not an arc to allocate.
  if (spans > 64.0) throw base::KernelPanic("arc sweep out of range");
  if (spans > 1.0) n = static_cast<std::size_t>(spans);
  const double b = delta / static_cast<double>(n);
  const double w = std::cos(b / 2.0);
  RationalArc arc;
  arc.points.reserve(2 * n + 1);
  for (std::size_t j = 0; j < n; ++j) {
    const double ts = a0 + static_cast<double>(j) * b;
    const double te = a0 + static_cast<double>(j + 1) * b;
    const double tm = (ts + te) / 2.0;
    if (j == 0) arc.points.push_back(weighted(c + std::cos(ts) * u + std::sin(ts) * v, 1.0));
    const Point3 m = c + (std::cos(tm) * u + std::sin(tm) * v) / w;
    arc.points.push_back(weighted(m, w));
    arc.points.push_back(weighted(c + std::cos(te) * u + std::sin(te) * v, 1.0));
  }
  std::vector<double> knots{0.0, 0.0, 0.0};
  for (std::size_t k = 1; k < n; ++k) {
    knots.push_back(static_cast<double>(k));
    knots.push_back(static_cast<double>(k));
  }
  for (int k = 0; k < 3; ++k) knots.push_back(static_cast<double>(n));
  arc.knots = geometry::KnotVec::from_vec(std::move(knots));
  return arc;
}

std::vector<std::vector<Vector4>> extruded_control_net(const std::vector<Vector4>& points,
                                                       const Point3& origin, const Vector3& d,
                                                       double s0, double s1) {
  std::vector<std::vector<Vector4>> net;
  net.reserve(points.size());
  for (const Vector4& p : points) {
    std::vector<Vector4> row;
    for (double s : {s0, s1}) {
      const Point3 o = origin + s * d;
      row.emplace_back(p.x + o.x * p.w, p.y + o.y * p.w, p.z + o.z * p.w, p.w);
    }
    net.push_back(std::move(row));
  }
  return net;
}

double end_station_from_centre(const BlendMap<VertexBlendFace, Vertex>& blend_ends,
                               const EdgeBlend& blend, std::uint64_t index, int end) {
  return end_station(blend_ends, blend, index, end, blend.centre);
}

double end_station_from_front(const BlendMap<VertexBlendFace, Vertex>& blend_ends,
                              const EdgeBlend& blend, std::uint64_t index, int end,
                              const Point3& front_point) {
  return end_station(blend_ends, blend, index, end, front_point);
}

SectionPolygon section_polygon(const EdgeBlend& blend, double s) {
  const Point3 a = blend.contact_a, c = blend.contact_b;
  const Point3 b = blend.front.point();
  const Vector3 shift = s * blend.direction;
  // (B − A)·0.5 + A and (B − C)·0.5 + C, the sums in that order.
  const Point3 ab = a + (b - a) * 0.5, cb = c + (b - c) * 0.5;
  return {a + shift, ab + shift, b + shift, cb + shift, c + shift};
}

std::vector<std::vector<Point3>> pair_section_polygons(const SectionPolygon& a,
                                                       const SectionPolygon& b, std::size_t first,
                                                       std::size_t last) {
  std::vector<std::vector<Point3>> rows;
  for (std::size_t i = first; i < last; ++i) {
    if (i >= 5) throw base::KernelPanic("section polygon index out of range");
    rows.push_back({a[i], b[i]});
  }
  return rows;
}

geometry::Curve quartic_section_curve(const SectionPolygon& points) {
  return geometry::Curve(geometry::BsplineCurve<Point3>(geometry::KnotVec::bezier_knots(4),
                                                        {points.begin(), points.end()}));
}

std::optional<Edge> find_edge_in_boundary(topology::WireEdgeIter<geometry::Curve> walk,
                                          const Edge& target) {
  while (std::optional<Edge> e = walk.next())
    if (e->id() == target.id()) return e;
  return std::nullopt;
}

base::Result<Vector3, BlendError> in_face_normal(const std::vector<Face>& faces,
                                                 std::uint64_t index, const Edge& edge,
                                                 const Vector3& n) {
  const Face& face = at(faces, index);
  for (topology::WireEdgeIter<geometry::Curve> walk : face.boundary_iters()) {
    if (std::optional<Edge> found = find_edge_in_boundary(walk, edge)) {
      const Point3 s = found->front().point(), e = found->back().point();
      const Vector3 d = (e - s) / core::magnitude(e - s);
      return core::cross(n, d);
    }
  }
  return base::Err(BlendError{BlendErrorKind::kFailed, "internal: edge not on its face"});
}

}  // namespace vantorel::kernel::adapter::blend
