#include "kernel/meshing/wire_projection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/meshing/testing/meshing_test_support.hpp"

namespace vantorel::kernel::meshing {
namespace {

using testing::kPi;

ModelSurface square_tube() {
  const std::vector<Point3> ring{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}};
  std::vector<std::vector<Point3>> rows;
  for (const Point3& p : ring) rows.push_back({p, Point3(p.x, p.y, 1)});
  return geometry::BsplineSurface<Point3>(
      geometry::KnotVec::from_vec({0, 0, kPi / 2, kPi, 3 * kPi / 2, 2 * kPi, 2 * kPi}),
      geometry::KnotVec::from_vec({0, 0, 1, 1}), rows);
}

TEST(WireProjection, ClosedDirectionsAreUnwrappedAndRecentred) {
  Polyline p{{6.2, 0.5, 0, 0, 0}, {0.05, 0.5, 0, 0, 0}, {0.1, 0.5, 0, 0, 0}};
  unwrap_closed_directions(square_tube(), p);
  EXPECT_NEAR(p[0].u, 6.2 - 2 * kPi, 1e-12);
  EXPECT_NEAR(p[1].u, 0.05, 1e-12);
  EXPECT_NEAR(p[2].u, 0.1, 1e-12);
}

TEST(WireProjection, ChainsEdgePolylinesWithoutTheirLastPoints) {
  const std::vector<std::vector<Point3>> table{
      {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 0}}, {{0, 1, 0}, {0, 0, 0}}};
  const std::vector<StepEdgeUse> uses{{0, true}, {1, true}, {2, true}, {3, true}, {9, true}};
  const WirePoints forward = collect_wire_points(uses, true, table);
  EXPECT_EQ(forward.points.size(), 4u);
  EXPECT_EQ(forward.edge_starts, (std::vector<std::size_t>{0, 1, 3}));
  const WirePoints reversed = collect_wire_points(uses, false, table);
  EXPECT_EQ(reversed.points.front(), Point3(0, 0, 0));
  EXPECT_EQ(reversed.points[1], Point3(0, 1, 0));
}

// A circle once around a cylinder ends a whole turn from where it started,
// at a regular point: it stays open for the loop builder.
TEST(WireProjection, FullTurnAroundACylinderStaysOpen) {
  const ModelSurface s = testing::cylinder(1.0, 1.0);
  WirePoints wire;
  for (int k = 0; k < 12; ++k) wire.points.push_back(s.evaluate(0.5, 2 * kPi * k / 12));
  wire.edge_starts = {0, 6};
  const SurfaceSearches<ModelSurface> searches = model_surface_searches();
  const std::optional<Polyline> p = project_wire_points(
      s, wire, 0.01, pass_search(PointSearchSettings{}, searches, s));
  ASSERT_TRUE(p.has_value());
  ASSERT_EQ(p->size(), 13u);
  EXPECT_NEAR(std::abs(p->back().v - p->front().v), 2 * kPi, 1e-9);
  for (const mesh::BoundaryPoint& b : *p) EXPECT_NEAR(b.u, 0.5, 1e-9);
  EXPECT_FALSE(project_wire_points(s, WirePoints{}, 0.01,
                                   pass_search(PointSearchSettings{}, searches, s)));
}

// ---- remembered projections

bool same_bits(const std::optional<Polyline>& a, const std::optional<Polyline>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->size() == b->size() &&
         (a->empty() || std::memcmp(a->data(), b->data(), a->size() * sizeof(mesh::BoundaryPoint)) == 0);
}

double next_up(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()); }

// A hole's ring of n points about (cx, cy) at height z, chained from two
// edges as a model wire's would be.
WirePoints ring(const Point3& centre, double r, int n) {
  WirePoints wire;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * kPi * k / n;
    wire.points.push_back(Point3(centre.x + r * std::cos(a), centre.y + r * std::sin(a), centre.z));
  }
  wire.edge_starts = {0, static_cast<std::size_t>(n / 2)};
  return wire;
}

struct Projection {
  std::string name;
  ModelSurface surface;
  WirePoints wire;
  double tolerance = 0.01;
  PointSearchSettings settings{};
  bool predicted = false;
};

std::optional<Polyline> project(const Projection& c, const SurfaceSearches<ModelSurface>& searches) {
  return project_model_wire_points(c.surface, c.wire, c.tolerance, c.settings, searches, c.predicted);
}

// What the walk gives with nothing remembered: the reference every answer
// must equal bit for bit.
std::optional<Polyline> fresh(const Projection& c) {
  const SurfaceSearches<ModelSurface> searches = model_surface_searches();
  return project_wire_points(c.surface, c.wire, c.tolerance, pass_search(c.settings, searches, c.surface),
                             c.predicted);
}

Projection plate_hole() { return {"plate hole", testing::xy_plane(), ring(Point3(0.3, -0.2, 0), 0.1, 64)}; }

Projection cylinder_circle() {
  const ModelSurface s = testing::cylinder(1.0, 1.0);
  WirePoints wire;
  for (int k = 0; k < 24; ++k) wire.points.push_back(s.evaluate(0.25 + 0.1 * std::sin(k * 0.7), 2 * kPi * k / 24));
  wire.edge_starts = {0, 12};
  return {"cylinder", s, wire};
}

TEST(RememberedWireProjection, AWireMetAgainIsAnsweredWithTheSameBits) {
  const SurfaceSearches<ModelSurface> searches = model_surface_searches();
  for (const Projection& c : {plate_hole(), cylinder_circle()}) {
    SCOPED_TRACE(c.name);
    clear_face_mesh_cache();
    const std::optional<Polyline> reference = fresh(c);
    ASSERT_TRUE(reference.has_value());
    const std::optional<Polyline> first = project(c, searches);
    EXPECT_TRUE(same_bits(first, reference));
    EXPECT_EQ(face_mesh_cache_counts().wires_projected, 1u);
    EXPECT_EQ(face_mesh_cache_counts().wires_reused, 0u);
    for (int again = 0; again < 2; ++again) EXPECT_TRUE(same_bits(project(c, searches), reference));
    EXPECT_EQ(face_mesh_cache_counts().wires_projected, 1u);
    EXPECT_EQ(face_mesh_cache_counts().wires_reused, 2u);
  }
  clear_face_mesh_cache();
}

// Every input of the walk takes part in the key: a wire that differs from
// a remembered one in its lowest bit anywhere is projected afresh, and
// answers what the walk gives for it.
TEST(RememberedWireProjection, AnythingNudgedIsProjectedAfresh) {
  const SurfaceSearches<ModelSurface> searches = model_surface_searches();
  const Projection base = plate_hole();
  std::vector<Projection> nudged;
  const auto with = [&](std::string name, auto change) {
    Projection c = base;
    c.name = std::move(name);
    change(c);
    nudged.push_back(std::move(c));
  };
  with("one point one ulp", [](Projection& c) { c.wire.points[17].y = next_up(c.wire.points[17].y); });
  with("points turned by one", [](Projection& c) {
    std::rotate(c.wire.points.begin(), c.wire.points.begin() + 1, c.wire.points.end());
  });
  with("other edge starts", [](Projection& c) { c.wire.edge_starts = {0, 20}; });
  with("one point fewer", [](Projection& c) { c.wire.points.pop_back(); });
  with("plane moved one ulp", [](Projection& c) {
    c.surface = geometry::Plane{Point3(0, 0, std::bit_cast<double>(std::uint64_t{1})), Point3(1, 0, 0),
                                Point3(0, 1, 0)};
  });
  with("tolerance one ulp", [](Projection& c) { c.tolerance = next_up(c.tolerance); });
  with("other trials", [](Projection& c) { c.settings.trials = 99; });
  with("other search kind", [](Projection& c) { c.settings.kind = PointSearchKind::kLenient; });
  with("size tolerance", [](Projection& c) { c.settings.size_tolerance = 1e-9; });
  clear_face_mesh_cache();
  ASSERT_TRUE(project(base, searches).has_value());
  for (const Projection& c : nudged) {
    SCOPED_TRACE(c.name);
    const FaceMeshCacheCounts before = face_mesh_cache_counts();
    EXPECT_TRUE(same_bits(project(c, searches), fresh(c)));
    EXPECT_EQ(face_mesh_cache_counts().wires_reused, before.wires_reused);
    EXPECT_EQ(face_mesh_cache_counts().wires_projected, before.wires_projected + 1);
  }
  // The first wire is still there, for itself alone.
  const FaceMeshCacheCounts before = face_mesh_cache_counts();
  EXPECT_TRUE(same_bits(project(base, searches), fresh(base)));
  EXPECT_EQ(face_mesh_cache_counts().wires_reused, before.wires_reused + 1);
  clear_face_mesh_cache();
}

// Searches other than the model surfaces' own may answer anything: their
// projections are neither remembered nor answered from what is. Nor are a
// measuring pass's (predicted starts), remembered or not without them.
TEST(RememberedWireProjection, OtherSearchesAndPredictedStartsAreProjectedEveryTime) {
  const SurfaceSearches<ModelSurface> model = model_surface_searches();
  int calls = 0;
  SurfaceSearches<ModelSurface> counted = model;
  counted.exact = [&](const ModelSurface& s, const Point3& p, std::optional<Point2> hint, std::size_t trials) {
    ++calls;
    return model.exact(s, p, hint, trials);
  };
  const Projection c = plate_hole();
  clear_face_mesh_cache();
  ASSERT_TRUE(project(c, model).has_value());
  for (int k = 0; k < 2; ++k) {
    const int before = calls;
    EXPECT_TRUE(same_bits(project(c, counted), fresh(c)));
    EXPECT_GT(calls, before);
  }
  Projection measuring = c;
  measuring.predicted = true;
  for (int k = 0; k < 2; ++k) EXPECT_TRUE(same_bits(project(measuring, model), fresh(measuring)));
  measuring.surface = cylinder_circle().surface;
  measuring.wire = cylinder_circle().wire;
  for (int k = 0; k < 2; ++k) EXPECT_TRUE(same_bits(project(measuring, model), fresh(measuring)));
  EXPECT_EQ(face_mesh_cache_counts().wires_projected, 1u);
  EXPECT_EQ(face_mesh_cache_counts().wires_reused, 0u);
  clear_face_mesh_cache();
}

// The projections share the cache's budget: under a small one the oldest
// wires are dropped, the latest kept.
TEST(RememberedWireProjection, HeldWithinTheCacheBudget) {
  const SurfaceSearches<ModelSurface> searches = model_surface_searches();
  clear_face_mesh_cache();
  const std::size_t budget = set_face_mesh_cache_budget(std::size_t{64} << 10);
  std::vector<Projection> holes;
  for (int k = 0; k < 40; ++k) {
    Projection c = plate_hole();
    c.wire = ring(Point3(0.01 * k, 0, 0), 0.1, 64);
    holes.push_back(std::move(c));
    ASSERT_TRUE(project(holes.back(), searches).has_value());
  }
  FaceMeshCacheCounts before = face_mesh_cache_counts();
  EXPECT_TRUE(same_bits(project(holes.back(), searches), fresh(holes.back())));
  EXPECT_EQ(face_mesh_cache_counts().wires_reused, before.wires_reused + 1);
  before = face_mesh_cache_counts();
  EXPECT_TRUE(same_bits(project(holes.front(), searches), fresh(holes.front())));
  EXPECT_EQ(face_mesh_cache_counts().wires_reused, before.wires_reused);
  EXPECT_EQ(face_mesh_cache_counts().wires_projected, before.wires_projected + 1);
  // Lowering the budget drops at once what no longer fits.
  set_face_mesh_cache_budget(0);
  before = face_mesh_cache_counts();
  project(holes.back(), searches);
  EXPECT_EQ(face_mesh_cache_counts().wires_reused, before.wires_reused);
  set_face_mesh_cache_budget(budget);
  clear_face_mesh_cache();
}

// ---- the brute-seed attempt's positions

// Every position while they fit the bound; past it, the bound's worth spread
// over the whole wire (no stretch of it left farther than one gap from a
// tried position), not its first points.
TEST(WireProjection, BruteSeedPositionsSpreadOverTheWholeWireWithinTheBound) {
  const std::size_t k = kMaxBruteSeeds;
  const std::vector<std::size_t> sizes{0, 1, 2, 7, k, k + 1, k + 2, 3 * k + 5, 131096};
  for (const std::size_t n : sizes) {
    SCOPED_TRACE(n);
    const std::vector<std::size_t> positions = brute_seed_positions(n);
    const std::size_t others = n < 2 ? 0 : n - 1;
    ASSERT_EQ(positions.size(), std::min(others, k));
    if (others == 0) continue;
    if (others <= k) {
      for (std::size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(positions[i], i + 1);
      continue;
    }
    const std::size_t gap = (others + k - 1) / k;
    EXPECT_EQ(positions.front(), 1u);
    EXPECT_LE(positions.back(), n - 1);
    EXPECT_LT(n - 1 - positions.back(), gap);
    for (std::size_t i = 1; i < positions.size(); ++i) {
      EXPECT_GT(positions[i], positions[i - 1]);
      EXPECT_LE(positions[i] - positions[i - 1], gap);
    }
  }
}

// A long wire whose head lies off the plane by more than the tolerance, so
// that neither a search without a hint nor the sampled rescue places it
// (a search from a neighbour's pair answers its foot), and that has no
// other edge start: the last resort still places it from a seed, after at
// most the bound's worth of searches without a hint, not one per point.
TEST(WireProjection, TheLastResortOfALongWireSearchesWithinTheBound) {
  const ModelSurface plane = testing::xy_plane();
  const WirePoints wire = [] {
    WirePoints w = ring(Point3(0.3, -0.2, 0), 0.5, 5000);
    w.points.front().z = 0.05;
    w.edge_starts = {0};
    return w;
  }();
  const SurfaceSearches<ModelSurface> searches = model_surface_searches();
  const BoundaryPointSearch plain = pass_search(PointSearchSettings{}, searches, plane);
  std::size_t unhinted = 0;
  const BoundaryPointSearch search = [&](const Point3& p,
                                         std::optional<Point2> hint) -> std::optional<Point2> {
    if (!hint) ++unhinted;
    if (p == wire.points.front()) return hint ? std::optional(Point2(p.x, p.y)) : std::nullopt;
    return plain(p, hint);
  };
  const std::optional<Polyline> p = project_wire_points(plane, wire, 0.01, search);
  ASSERT_TRUE(p.has_value());
  ASSERT_EQ(p->size(), wire.points.size() + 1);
  for (const mesh::BoundaryPoint& b : *p) EXPECT_NEAR(std::hypot(b.u - 0.3, b.v + 0.2), 0.5, 1e-9);
  EXPECT_LE(unhinted, 1 + kMaxBruteSeeds);
}

}  // namespace
}  // namespace vantorel::kernel::meshing
