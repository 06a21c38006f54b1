/*
 * Checks refine_chords on single triangles of a plane or a sphere whose three sides are
 * constraints. The first test separates the inputs that must stay untouched from the one that must
 * gain points, and examines the first-pass data handed back when nothing was inserted. The second
 * runs refine_chords and a plain reference loop on two equal triangulations, then compares the
 * results vertex by vertex and triangle by triangle. Vertex numbers take part in that comparison,
 * so both sides must insert the same points in the same order.
 */
#include "kernel/meshing/chord_refinement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vantorel::kernel::meshing {
namespace {

// Deviation counts beyond twice this distance, 0.02 here; the sphere patch of the first test is
// off by about 0.17 at its centroid, so the outcome does not hang on rounding.
constexpr double kTolerance = 0.01;

// One triangle of the parameter plane, its three sides made constraints,
// and its loop; `boundary` says whether the corners carry boundary points
// (trimming edges) or not (grid joins).
struct OneTriangle {
  ConstrainedTriangulation cdt;
  BoundaryPointMap boundary;
  // Holds no loop until the constructor's last line, because the loop's records need the evaluated
  // corners first.
  mesh::PolyBoundary loops{std::vector<mesh::BoundaryLoop>{}};

  OneTriangle(const ModelSurface& surface, const std::array<Point2, 3>& corners, bool on_boundary) {
    mesh::BoundaryLoop loop;
    std::array<CdtVertex, 3> v{};
    for (std::size_t k = 0; k < 3; ++k) {
      const Point3 p = surface_point(surface, corners[k].x, corners[k].y);
      loop.push_back({corners[k].x, corners[k].y, p.x, p.y, p.z});
      // The result is dereferenced at once, so the corners given must be ones the triangulation
      // accepts.
      v[k] = *cdt.insert({corners[k].x, corners[k].y});
      if (on_boundary) boundary.set(v[k], p);
    }
    // Sides run 0-1, 1-2 and 2-0; they wait for all three insertions because a constraint names
    // its ends by vertex.
    for (std::size_t k = 0; k < 3; ++k) cdt.add_constraint(v[k], v[(k + 1) % 3]);
    loops = mesh::PolyBoundary({loop});
  }
};

TEST(ChordRefinement, SplitsDeviatingTrianglesButNeverTheTrimmingBoundary) {
  // Unit sphere, (u, v) = (polar angle, azimuth): a patch of about 1 radian
  // deviates far more than 2·tolerance from its chord triangle.
  const ModelSurface sphere = geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), 1.0}};
  const ModelSurface plane = geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
  const std::array<Point2, 3> corners{Point2(0.6, 0.0), Point2(1.6, 0.0), Point2(1.1, 1.0)};
  struct Case {
    const char* name;
    const ModelSurface* surface;
    bool on_boundary;
    bool refines;
  };
  for (const Case& c : {Case{"plane", &plane, false, false},
                        Case{"sphere, trimming edges", &sphere, true, false},
                        Case{"sphere, grid edges", &sphere, false, true}}) {
    OneTriangle t(*c.surface, corners, c.on_boundary);
    // Starts out filled, so that an empty value afterwards proves refine_chords cleared it.
    // Started empty, the refining case would pass even if the argument were ignored.
    std::optional<UnrefinedTriangulation> unrefined = UnrefinedTriangulation{};
    const std::uint64_t inserted =
        refine_chords(t.cdt, *c.surface, t.loops, t.boundary, kTolerance, &unrefined);
    EXPECT_EQ(inserted > 0, c.refines) << c.name;
    // Ties the returned count to the real growth: a point that landed on an existing vertex must
    // not be counted.
    EXPECT_EQ(t.cdt.vertex_count(), 3 + inserted) << c.name;
    EXPECT_FALSE(t.cdt.structural_defect()) << c.name;
    // The first pass is handed on exactly when the triangulation is the one
    // it measured, and it holds what the mesh would compute from it again.
    ASSERT_EQ(unrefined.has_value(), !c.refines) << c.name;
    if (!unrefined) continue;
    const std::vector<CdtTriangle> now = t.cdt.triangles();
    ASSERT_EQ(unrefined->triangles.size(), now.size()) << c.name;
    for (std::size_t k = 0; k < now.size(); ++k) {
      EXPECT_EQ(unrefined->triangles[k].vertices, now[k].vertices) << c.name;
      EXPECT_EQ(unrefined->triangles[k].constrained, now[k].constrained) << c.name;
    }
    EXPECT_EQ(unrefined->inside, centroids_inside(t.cdt, now, t.loops)) << c.name;
    std::size_t evaluated = 0;
    // Entries are indexed by vertex number and may be empty; the count after the loop demands that
    // exactly the three corners were evaluated.
    for (std::size_t v = 0; v < unrefined->corner_points.size(); ++v) {
      if (!unrefined->corner_points[v]) continue;
      ++evaluated;
      const PlanePoint p = t.cdt.position(static_cast<CdtVertex>(v));
      const Point3 q = surface_point(*c.surface, p.x, p.y);
      using Bits = std::array<std::uint64_t, 3>;
      // Bits instead of values, since == would accept 0.0 for -0.0 and a reused point has to equal
      // a fresh evaluation exactly.
      EXPECT_EQ(std::bit_cast<Bits>(*unrefined->corner_points[v]), std::bit_cast<Bits>(q)) << c.name;
    }
    EXPECT_EQ(evaluated, 3u) << c.name;
  }
}

// The refinement measuring every triangle in every pass, as it first did.
std::uint64_t refine_measuring_all(ConstrainedTriangulation& cdt, const ModelSurface& surface,
                                   const mesh::PolyBoundary& loops, const BoundaryPointMap& boundary,
                                   double tolerance) {
  // Fixed before the first insertion: from 3 vertices it is the larger of kChordRefinementMinCap
  // and 12, and it does not grow with the triangulation.
  const std::uint64_t cap = std::max<std::uint64_t>(kChordRefinementMinCap, 4 * cdt.vertex_count());
  std::uint64_t inserted = 0;
  // Midpoints proposed in any pass so far, by bit pattern. The set outlives the pass, so a point
  // that insert refused is not offered again. It also merges the proposals of two triangles
  // sharing their longest side, as adding the two ends in either order gives the same sum.
  std::set<std::pair<std::uint64_t, std::uint64_t>> chosen;
  for (std::size_t pass = 0; pass < kChordRefinementPasses; ++pass) {
    // Gathered first and inserted after the loop, because `triangles` and `inside` describe the
    // triangulation as it stood when the pass began.
    std::vector<PlanePoint> candidates;
    const std::vector<CdtTriangle> triangles = cdt.triangles();
    const std::vector<std::uint8_t> inside = centroids_inside(cdt, triangles, loops);
    for (std::size_t k = 0; k < triangles.size(); ++k) {
      const CdtTriangle& t = triangles[k];
      const std::array<PlanePoint, 3> p{cdt.position(t.vertices[0]), cdt.position(t.vertices[1]),
                                        cdt.position(t.vertices[2])};
      // The negated comparison drops a NaN area together with the slivers.
      if (!(std::abs(doubled_uv_area(p[0], p[1], p[2])) > 1e-12) || !inside[k]) continue;
      const PlanePoint c = uv_centroid(p[0], p[1], p[2]);
      const Point3 q = surface_point(surface, c.x, c.y);
      Vector3 sum(0, 0, 0);
      for (const PlanePoint& x : p) sum = sum + surface_point(surface, x.x, x.y).to_vec();
      // Compares the centroid of the flat triangle with the surface point at the (u, v) centroid;
      // a NaN distance fails the comparison and leaves the triangle alone.
      if (!std::isfinite(q.x) || !(core::distance(Point3::from_vec(sum / 3.0), q) > 2.0 * tolerance)) continue;
      int longest = 0;
      for (int e = 1; e < 3; ++e) {
        const auto l2 = [&](int i) {
          const double du = p[(i + 1) % 3].x - p[i].x, dv = p[(i + 1) % 3].y - p[i].y;
          return du * du + dv * dv;
        };
        // Strictly greater, so a tie keeps the earlier side: squared lengths 1, 4, 4 choose side
        // 1.
        if (l2(e) > l2(longest)) longest = e;
      }
      const CdtEdge edge = t.edge(longest);
      // The triangle then proposes nothing at all; its second-longest side is not tried.
      if (t.constrained[longest] && boundary.find(edge.from) && boundary.find(edge.to)) continue;
      const PlanePoint m{(p[longest].x + p[(longest + 1) % 3].x) * 0.5,
                         (p[longest].y + p[(longest + 1) % 3].y) * 0.5};
      if (chosen.insert({std::bit_cast<std::uint64_t>(m.x), std::bit_cast<std::uint64_t>(m.y)}).second)
        candidates.push_back(m);
    }
    // The whole pass is weighed before any insertion: with a cap of 12, 10 points inserted and 3
    // candidates, the loop ends at 10 and does not add two more.
    if (candidates.empty() || inserted + candidates.size() > cap) break;
    for (const PlanePoint& m : candidates)
      if (cdt.insert(snap_tiny_coordinates(m))) ++inserted;
  }
  return inserted;
}

// Refinements over several passes (patches of two spheres) end in the very triangulation
// that measuring every triangle in every pass gives: skipping the triangles
// a pass already measured changes no proposal.
TEST(ChordRefinement, MeasuringOnlyNewTrianglesEndsInTheSameTriangulation) {
  const ModelSurface sphere = geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), 1.0}};
  const ModelSurface large = geometry::SphericalSurface{geometry::Sphere{Point3(1, -2, 0.5), 30.0}};
  struct Case {
    const char* name;
    const ModelSurface* surface;
    std::array<Point2, 3> corners;
    bool on_boundary;
    double tolerance;
  };
  // No case carries boundary points: with them on all three corners the first triangle could not
  // be split, and both refinements would stop at once.
  const Case cases[] = {
      {"sphere patch", &sphere, {Point2(0.6, 0.0), Point2(1.6, 0.0), Point2(1.1, 1.0)}, false, 1e-4},
      {"sphere patch reaching a pole", &sphere, {Point2(0.0, 0.3), Point2(2.6, 0.1), Point2(1.4, 2.0)}, false, 1e-3},
      {"large sphere, long thin patch", &large, {Point2(0.3, 4.0), Point2(2.9, 4.3), Point2(1.0, 4.4)}, false, 1e-3},
  };
  for (const Case& c : cases) {
    OneTriangle fast(*c.surface, c.corners, c.on_boundary);
    OneTriangle all(*c.surface, c.corners, c.on_boundary);
    const std::uint64_t n = refine_chords(fast.cdt, *c.surface, fast.loops, fast.boundary, c.tolerance);
    EXPECT_EQ(n, refine_measuring_all(all.cdt, *c.surface, all.loops, all.boundary, c.tolerance)) << c.name;
    // A pass adds at most one point per triangle, so from a single triangle four passes give at
    // most 1 + 3 + 9 + 27 = 40 points; more than 50 needs a fifth.
    EXPECT_GT(n, 50u) << c.name << " takes too few passes to show anything";
    ASSERT_EQ(fast.cdt.vertex_count(), all.cdt.vertex_count()) << c.name;
    for (std::size_t v = 0; v < fast.cdt.vertex_count(); ++v) {
      const PlanePoint a = fast.cdt.position(static_cast<CdtVertex>(v));
      const PlanePoint b = all.cdt.position(static_cast<CdtVertex>(v));
      EXPECT_TRUE(std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
                  std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y))
          << c.name << " vertex " << v;
    }
    const std::vector<CdtTriangle> tf = fast.cdt.triangles(), ta = all.cdt.triangles();
    ASSERT_EQ(tf.size(), ta.size()) << c.name;
    for (std::size_t k = 0; k < tf.size(); ++k) EXPECT_EQ(tf[k].vertices, ta[k].vertices) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::kernel::meshing
