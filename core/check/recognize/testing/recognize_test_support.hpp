#pragma once
// Hand-built face classifications: faces with their boundary samples and
// edges with the faces that use them, as the kernel's listings give them.
#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/api/operation_records.hpp"

namespace vantorel::core::check::testing {

using kernel::api::EdgeClass;
using kernel::api::EdgeInfo;
using kernel::api::EdgeKind;
using kernel::api::FaceClass;
using kernel::api::FaceClassification;
using kernel::api::FaceInfo;
using kernel::api::SurfaceKind;
using kernel::core::Point3;
using kernel::core::Vector3;

inline constexpr std::uint8_t kConcave = 0, kConvex = 1, kUndetermined = 2;

struct BodyBuilder {
  FaceClassification c;
  std::vector<FaceInfo> faces;
  std::vector<EdgeInfo> edges;

  std::uint32_t face(FaceClass f, std::vector<std::vector<Point3>> boundary = {}) {
    const auto id = static_cast<std::uint32_t>(c.face_classes.size());
    f.index = id;
    c.face_classes.push_back(std::move(f));
    if (!boundary.empty()) {
      FaceInfo item;
      item.index = id;
      item.loops = std::move(boundary);
      faces.push_back(std::move(item));
    }
    return id;
  }
  std::uint32_t edge(std::vector<std::uint32_t> using_faces, bool smooth = false,
                     std::uint8_t convexity = kUndetermined) {
    const auto id = static_cast<std::uint32_t>(c.edge_classes.size());
    c.edge_classes.push_back(EdgeClass{std::move(using_faces), id, smooth, convexity});
    return id;
  }
  // A straight listed edge from a to b with `n` samples.
  void line_item(std::uint32_t id, Point3 a, Point3 b, int n = 5) {
    EdgeInfo e;
    e.index = id;
    e.kind = EdgeKind::Line;
    e.start = a;
    e.end = b;
    const Vector3 d = b - a;
    e.length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    e.direction = d * (1.0 / e.length);
    for (int i = 0; i < n; ++i) e.samples.push_back(a + d * (static_cast<double>(i) / (n - 1)));
    edges.push_back(std::move(e));
  }
  void loops(std::uint32_t face_id, std::vector<std::vector<std::uint32_t>> l) {
    c.face_classes[face_id].loops = std::move(l);
  }
};

inline FaceClass plane(Vector3 normal, Point3 point, double area = 1.0) {
  FaceClass f;
  f.kind = SurfaceKind::Plane;
  f.normal = normal;
  f.point = point;
  f.area = area;
  return f;
}

inline FaceClass cylinder(Vector3 axis, Point3 center, double radius, bool concave, Point3 point) {
  FaceClass f;
  f.kind = SurfaceKind::Cylinder;
  f.axis = axis;
  f.center = center;
  f.radius = radius;
  f.concave = concave;
  f.point = point;
  return f;
}

// `n` points of the circle about the z-parallel axis through (cx, cy) at
// height z, from angle `from` to `to` degrees (both included).
inline std::vector<Point3> arc(double cx, double cy, double z, double r, double from = 0, double to = 360,
                               int n = 17) {
  std::vector<Point3> out;
  for (int i = 0; i < n; ++i) {
    const double a = (from + (to - from) * i / (n - 1)) * std::numbers::pi / 180.0;
    out.push_back({cx + r * std::cos(a), cy + r * std::sin(a), z});
  }
  return out;
}

inline std::vector<Point3> square(double half, double z) {
  return {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
}

}  // namespace vantorel::core::check::testing
