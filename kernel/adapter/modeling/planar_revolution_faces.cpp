#include "kernel/adapter/modeling/planar_revolution_faces.hpp"

#include <cmath>
#include <utility>
#include <variant>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;
using topology::Face;

FaceBoundarySamples::FaceBoundarySamples(const Face& face) : walkers_(face.boundary_iters()) {}

std::optional<Point3> FaceBoundarySamples::next() {
  while (taken_ >= points_.size()) {
    if (walker_ >= walkers_.size()) return std::nullopt;
    std::optional<topology::Edge> edge = walkers_[walker_].next();
    if (!edge) {
      ++walker_;
      continue;
    }
    const geometry::Curve curve = edge->curve_handle().read(
        [&](const geometry::Curve& c) { return edge->orientation() ? c : topology::inverted(c); });
    const auto [t0, t1] = curve.parameter_range();
    points_.clear();
    taken_ = 0;
    for (int i = 0; i < 8; ++i) points_.push_back(curve.evaluate(t0 + i * (t1 - t0) / 8));
    points_.push_back(curve.evaluate(t0 + (t1 - t0) * 8 / 8));
  }
  return points_[taken_++];
}

namespace {

std::optional<Face> flat_face(const Face& face, const Vector3& axis) {
  const bool revolution = face.surface_handle().read([](const geometry::Surface& s) {
    return std::holds_alternative<geometry::RevolutedCurve>(s.kind);
  });
  if (!revolution) return std::nullopt;
  std::vector<Point3> samples;
  FaceBoundarySamples walk(face);
  while (std::optional<Point3> p = walk.next()) samples.push_back(*p);
  if (samples.empty()) return std::nullopt;
  const Point3 p0 = samples.front();
  double size = 0.0;
  for (const Point3& p : samples) {
    const double d = core::distance(p, p0);
    if (d > size) size = d;
  }
  const double tol = std::max(size, 1.0) * kFineRelative;
  for (const Point3& p : samples)
    if (std::abs(core::dot(p - p0, axis)) > tol) return std::nullopt;

  const geometry::Surface oriented = face.surface_handle().read(
      [&](const geometry::Surface& s) { return face.orientation() ? s : topology::inverted(s); });
  Vector3 sum(0, 0, 0);
  for (const Point3& p : samples) sum = sum + p.to_vec();
  const Point3 centroid = Point3::from_vec(sum / static_cast<double>(samples.size()));
  std::optional<core::Point2> uv =
      geometry::nearest_parameter(oriented, centroid, std::nullopt, 100);
  if (!uv) uv = geometry::nearest_parameter(oriented, p0, std::nullopt, 100);
  if (!uv) return std::nullopt;
  const Vector3 n = geometry::normal(oriented, uv->x, uv->y);
  if (!(core::magnitude2(n) > 0.5)) return std::nullopt;

  const Vector3 d = core::dot(n, axis) >= 0 ? axis : -axis;
  const Vector3 e = std::abs(axis.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  const Vector3 x = core::normalize(e - d * core::dot(e, d));
  const Vector3 y = core::cross(d, x);
  const geometry::Plane plane{p0, p0 + x, p0 + y};

  std::vector<topology::Wire> wires;
  wires.reserve(face.boundaries().size());
  for (const topology::Wire& w : face.boundaries())
    wires.push_back(face.orientation() ? w : w.inverse());
  return Face::new_unchecked(std::move(wires),
                             topology::Shared<geometry::Surface>(geometry::Surface(plane)));
}

}  // namespace

std::vector<Face> replace_flat_revolution_faces(const std::vector<Face>& faces,
                                                const Vector3& axis) {
  std::vector<Face> out;
  out.reserve(faces.size());
  for (const Face& f : faces) {
    std::optional<Face> flat = flat_face(f, axis);
    out.push_back(flat ? std::move(*flat) : f);
  }
  return out;
}

std::vector<topology::Shell> replace_flat_revolution_faces_in_shells(
    std::vector<topology::Shell> shells, const Vector3& axis) {
  for (topology::Shell& shell : shells) {
    std::vector<Face> faces = replace_flat_revolution_faces(shell.faces, axis);
    shell.faces = std::move(faces);
  }
  return shells;
}

}  // namespace vantorel::kernel::adapter
