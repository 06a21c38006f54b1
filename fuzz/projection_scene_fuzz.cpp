// The projection scene builder under mutated measured bodies.
//
// The input's bytes become one or two measured bodies: faces with vertices
// from hostile doubles, triangle indices that may point past the vertices,
// fitted kinds with or without their axis, origin and radius; edges with
// samples, circle data and tangent flags. Checks:
//   * the build never throws: it gives a scene or "projection crashed: …"
//     with the kind Crashed, and only when some triangle index is out of
//     range;
//   * a scene holds one triangle per index triple and one edge per edge of
//     two or more samples; its size is at least 1e-6 and its tolerance at
//     least size × 1e-6; every cylinder group that is thru is full and a hole;
//     only tangent edges have the faces beside them.
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>

#include "core/drawing/projection/scene.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace pj = vantorel::core::drawing::projection;
using vantorel::kernel::api::EdgeKind;
using vantorel::kernel::api::SurfaceFitKind;

long g_scenes = 0;
long g_crashes = 0;

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes), numbers_(vantorel::fuzz::doubles_from(bytes)) {}
  std::uint8_t byte() { return bytes_.empty() ? 0 : bytes_[b_++ % bytes_.size()]; }
  double number() { return numbers_.empty() ? 0.0 : numbers_[n_++ % numbers_.size()]; }
  // Mostly small, ordinary coordinates; now and then the raw (hostile) value.
  double coordinate() {
    const double v = number();
    if (byte() % 8 == 0) return v;
    return std::isfinite(v) ? std::fmod(v, 100.0) : static_cast<double>(byte());
  }
  pj::Point3 point() { return {coordinate(), coordinate(), coordinate()}; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::vector<double> numbers_;
  std::size_t b_ = 0, n_ = 0;
};

pj::MeasuredBody body_from(Reader& r, bool& index_out_of_range) {
  pj::MeasuredBody body;
  const int faces = r.byte() % 5;
  for (int f = 0; f < faces; ++f) {
    vantorel::kernel::api::FaceMeasurement face;
    const int vertices = r.byte() % 12;
    for (int v = 0; v < vertices; ++v) face.positions.push_back(r.point());
    const int triangles = r.byte() % 10;
    for (int t = 0; t < triangles; ++t) {
      std::array<std::uint32_t, 3> tri{};
      for (auto& i : tri) {
        i = (r.byte() % 64 == 0 && r.byte() % 8 == 0) ? static_cast<std::uint32_t>(vertices + r.byte() % 3) : r.byte() % std::max(vertices, 1);
        if (i >= static_cast<std::uint32_t>(vertices)) index_out_of_range = true;
      }
      face.triangles.push_back(tri);
    }
    face.kind = static_cast<SurfaceFitKind>(r.byte() % 4);
    if (r.byte() % 2) face.origin = r.point();
    if (r.byte() % 2) face.axis = pj::Vector3{r.coordinate(), r.coordinate(), r.coordinate()};
    if (r.byte() % 2) face.radius = std::abs(r.coordinate());
    // A plane's normal, from the axis bytes so that older inputs decode as
    // they did: the faces beside tangent edges are read from it.
    if (face.kind == SurfaceFitKind::Plane) face.normal = face.axis;
    face.index = r.byte();
    body.faces.push_back(std::move(face));
  }
  const int edges = r.byte() % 6;
  for (int e = 0; e < edges; ++e) {
    vantorel::kernel::api::EdgeInfo edge;
    const int samples = r.byte() % 6;
    for (int s = 0; s < samples; ++s) edge.samples.push_back(r.point());
    if (r.byte() % 2) edge.center = r.point();
    if (r.byte() % 2) edge.radius = r.coordinate();
    if (r.byte() % 2) edge.axis = pj::Vector3{r.coordinate(), r.coordinate(), r.coordinate()};
    edge.kind = static_cast<EdgeKind>(r.byte() % 3);
    edge.index = r.byte() % 16;
    body.edges.push_back(std::move(edge));
  }
  body.tolerance = r.byte() % 4 == 0 ? r.number() : 0.01;
  return body;
}

void one(std::span<const std::uint8_t> input) {
  Reader r(input);
  bool out_of_range = false;
  std::vector<pj::SceneBody> bodies;
  const int count = 1 + r.byte() % 2;
  std::size_t triangles = 0, edges = 0;
  for (int b = 0; b < count; ++b) {
    pj::SceneBody sb;
    sb.id = "b" + std::to_string(b);
    const int flags = r.byte() % 20;
    for (int k = 0; k < flags; ++k) sb.tangent_flags.push_back(r.byte() % 2);
    auto body = body_from(r, out_of_range);
    for (const auto& f : body.faces) triangles += f.triangles.size();
    for (const auto& e : body.edges) edges += e.samples.size() >= 2 ? 1 : 0;
    sb.measured = std::make_shared<const pj::MeasuredBody>(std::move(body));
    sb.explode_offset = pj::Vector3{r.coordinate(), r.coordinate(), r.coordinate()};
    bodies.push_back(std::move(sb));
  }
  const double explode = r.byte() % 3 == 0 ? r.coordinate() : 0.0;
  const auto scene = pj::build_projection_scene(bodies, explode);
  if (!scene) {
    ++g_crashes;
    if (scene.error().message.rfind("projection crashed: ", 0) != 0 ||
        scene.error().kind != vantorel::kernel::api::KernelErrorKind::Crashed) {
      vantorel::fuzz::fail("scene failure without its prefix or kind: " + scene.error().message, input);
    }
    if (!out_of_range) vantorel::fuzz::fail("a valid body crashed the scene: " + scene.error().message, input);
    return;
  }
  ++g_scenes;
  const pj::ProjectionScene& s = scene.value();
  if (s.triangles.size() != triangles) vantorel::fuzz::fail("triangle count differs", input);
  if (s.edges.size() != edges) vantorel::fuzz::fail("edge count differs", input);
  if (!(s.size >= 1e-6) || !(s.tolerance >= s.size * 1e-6)) vantorel::fuzz::fail("size or tolerance too small", input);
  for (const pj::SceneEdge& e : s.edges) {
    if (!e.tangent_stations.empty() && e.tangent == 0) vantorel::fuzz::fail("stations on an edge that is not tangent", input);
  }
  for (const pj::CylinderGroup& g : s.cylinder_groups) {
    if (g.thru && !(g.full && g.hole)) vantorel::fuzz::fail("a thru group that is not a full hole", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(projection_scene) {
  const int code = vantorel::fuzz::run(argc, argv, "projection_scene", one);
  std::fprintf(stderr, "projection_scene: %ld scenes, %ld crashes reported\n", g_scenes, g_crashes);
  return code;
}
