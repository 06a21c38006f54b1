// Query points from the document core (hostile coordinates included) against
// a cube body, and soups of triangles drawn from the input's bytes.
//
// Checks: the face-distance query refuses exactly the points with a
// coordinate that is not finite and otherwise answers one record per face, in
// order, each distance non-negative and never NaN, the nearest face no
// farther than the point's distance to the cube's surface (to the box from
// outside, to the nearest side plane from inside); for raw soups the
// per-face distances are never NaN; the inside test never reads outside the
// soup (the sanitizers watch) and says outside for an empty soup.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/adapter/queries/face_distances.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace topology = vantorel::kernel::topology;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;
using vantorel::kernel::core::Point3;

const vantorel::kernel::api::ShapeHandle& cube_body() {
  static const auto body = adapter::make_solid_handle(topology::Solid::new_unchecked(
      {topology::Shell{topology::testing::unit_cube().faces}}));
  return body;
}

// Distance from p to the surface of the box [0, 1]³: from outside the
// distance to the box, from inside the distance to its nearest side, which
// some face of the cube reaches.
double surface_distance(const Point3& p) {
  const auto gap = [](double c) { return std::max({0.0, -c, c - 1.0}); };
  const double outside = std::hypot(gap(p.x), gap(p.y), gap(p.z));
  if (outside > 0.0) return outside;
  const auto depth = [](double c) { return std::min(c, 1.0 - c); };
  return std::min({depth(p.x), depth(p.y), depth(p.z)});
}

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  const Point3 query(in.coordinate(), in.coordinate(), in.coordinate());
  const bool finite = std::isfinite(query.x) && std::isfinite(query.y) && std::isfinite(query.z);
  const auto answer = adapter::face_distances_operation(cube_body(), query);
  if (answer.has_value() != finite) fail("refusal does not match the point's finiteness", data);
  if (answer.has_value()) {
    const auto& records = answer.value();
    if (records.size() != 6) fail("not one distance per face", data);
    double nearest = INFINITY;
    for (std::size_t f = 0; f < records.size(); ++f) {
      if (records[f].face != f) fail("faces out of order", data);
      if (!(records[f].distance >= 0.0)) fail("negative or NaN distance", data);
      nearest = std::min(nearest, records[f].distance);
    }
    const double bound = surface_distance(query);
    if (std::isfinite(bound) && nearest > bound * (1 + 1e-9) + 1e-9 && bound < 1e150)
      fail("nearest face farther than the cube's surface", data);
  }

  adapter::FaceTriangles faces(in.below(4));
  for (auto& face : faces)
    for (std::size_t k = 0, n = in.below(5); k < n; ++k) {
      adapter::Triangle t;
      for (Point3& p : t) p = Point3(in.coordinate(), in.coordinate(), in.coordinate());
      face.push_back(t);
    }
  for (double d : adapter::distances_to_faces(faces, query))
    if (std::isnan(d)) fail("a face distance is NaN", data);

  std::vector<adapter::Triangle> soup;
  for (const auto& face : faces) soup.insert(soup.end(), face.begin(), face.end());
  const std::size_t rays = in.below(10);
  const bool inside = adapter::point_inside_mesh(soup, query, rays);
  if (soup.empty() && inside) fail("inside an empty soup", data);
  if (rays == 0 && inside) fail("inside without any ray", data);
}

}  // namespace

VANTOREL_FUZZ_MAIN(face_queries) { return vantorel::fuzz::run(argc, argv, "face_queries", one); }
