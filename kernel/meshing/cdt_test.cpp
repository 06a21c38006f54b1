#include "kernel/meshing/cdt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "base/panic.hpp"

namespace vantorel::kernel::meshing {
namespace {

using EdgeSet = std::set<std::pair<CdtVertex, CdtVertex>>;

std::pair<CdtVertex, CdtVertex> undirected(CdtVertex a, CdtVertex b) {
  return {std::min(a, b), std::max(a, b)};
}

// Lexicographic order of positions, which orders collinear points along
// their line.
bool lex_less(PlanePoint p, PlanePoint q) {
  return p.x < q.x || (p.x == q.x && p.y < q.y);
}

// The vertices on the closed segment a-b, ordered from a to b (brute force).
std::vector<CdtVertex> vertices_on_segment(const ConstrainedTriangulation& cdt,
                                             CdtVertex a, CdtVertex b) {
  const PlanePoint pa = cdt.position(a);
  const PlanePoint pb = cdt.position(b);
  const bool forward = lex_less(pa, pb);
  std::vector<CdtVertex> out;
  for (CdtVertex v = 0; v < cdt.vertex_count(); ++v) {
    const PlanePoint p = cdt.position(v);
    if (orient2d(pa, pb, p) != 0) continue;
    const PlanePoint lo = forward ? pa : pb;
    const PlanePoint hi = forward ? pb : pa;
    if (lex_less(p, lo) || lex_less(hi, p)) continue;
    out.push_back(v);
  }
  std::sort(out.begin(), out.end(), [&](CdtVertex l, CdtVertex r) {
    return forward ? lex_less(cdt.position(l), cdt.position(r))
                   : lex_less(cdt.position(r), cdt.position(l));
  });
  return out;
}

// Checks a triangulation from its public view: counter-clockwise triangles
// forming a manifold whose boundary is the convex hull (Euler count
// 2V - h - 2), every unconstrained inner edge locally Delaunay by the exact
// in-circle test, and exactly the expected constraint edges.
::testing::AssertionResult is_valid_cdt(const ConstrainedTriangulation& cdt,
                                        const EdgeSet& expected_constraints,
                                        bool check_hull_by_brute_force = true) {
  if (const auto defect = cdt.structural_defect()) {
    return ::testing::AssertionFailure() << "structural defect: " << *defect;
  }
  const std::size_t n = cdt.vertex_count();
  const std::vector<CdtTriangle> tris = cdt.triangles();
  if (tris.size() != cdt.triangle_count()) {
    return ::testing::AssertionFailure() << "triangle_count disagrees";
  }
  if (tris.empty()) {
    for (CdtVertex v = 2; v < n; ++v) {
      if (orient2d(cdt.position(0), cdt.position(1), cdt.position(v)) != 0) {
        return ::testing::AssertionFailure() << "no triangles but not collinear";
      }
    }
    return ::testing::AssertionSuccess();
  }
  struct Side {
    std::size_t tri;
    int k;
  };
  std::map<std::pair<CdtVertex, CdtVertex>, Side> directed;
  std::vector<bool> used(n, false);
  for (std::size_t t = 0; t < tris.size(); ++t) {
    const auto& v = tris[t].vertices;
    if (v[0] >= n || v[1] >= n || v[2] >= n) {
      return ::testing::AssertionFailure() << "vertex index out of range";
    }
    if (v[0] > v[1] || v[0] > v[2]) {
      return ::testing::AssertionFailure() << "triangle not listed from its smallest vertex";
    }
    if (orient2d(cdt.position(v[0]), cdt.position(v[1]), cdt.position(v[2])) <= 0) {
      return ::testing::AssertionFailure() << "triangle " << t << " not counter-clockwise";
    }
    for (int k = 0; k < 3; ++k) {
      used[v[k]] = true;
      const CdtEdge e = tris[t].edge(k);
      if (!directed.emplace(std::pair{e.from, e.to}, Side{t, k}).second) {
        return ::testing::AssertionFailure() << "directed edge used twice";
      }
    }
  }
  EdgeSet constrained;
  std::vector<std::pair<CdtVertex, CdtVertex>> hull;
  for (const auto& [edge, side] : directed) {
    const bool flag = tris[side.tri].constrained[side.k];
    if (flag) constrained.insert(undirected(edge.first, edge.second));
    const auto twin = directed.find({edge.second, edge.first});
    if (twin == directed.end()) {
      hull.push_back(edge);
      continue;
    }
    if (tris[twin->second.tri].constrained[twin->second.k] != flag) {
      return ::testing::AssertionFailure() << "constraint flag differs between sides";
    }
    if (flag) continue;
    const auto& t = tris[side.tri].vertices;
    const CdtVertex w = tris[twin->second.tri].vertices[(twin->second.k + 2) % 3];
    if (incircle(cdt.position(t[0]), cdt.position(t[1]), cdt.position(t[2]),
                 cdt.position(w)) > 0) {
      return ::testing::AssertionFailure()
             << "edge " << edge.first << "-" << edge.second << " not Delaunay";
    }
  }
  if (tris.size() != 2 * n - hull.size() - 2) {
    return ::testing::AssertionFailure()
           << "Euler count: " << tris.size() << " triangles, " << n << " vertices, "
           << hull.size() << " on the hull";
  }
  if (std::find(used.begin(), used.end(), false) != used.end()) {
    return ::testing::AssertionFailure() << "a vertex is in no triangle";
  }
  if (check_hull_by_brute_force) {
    for (const auto& [x, y] : hull) {
      for (CdtVertex z = 0; z < n; ++z) {
        if (orient2d(cdt.position(x), cdt.position(y), cdt.position(z)) < 0) {
          return ::testing::AssertionFailure() << "boundary is not the convex hull";
        }
      }
    }
  }
  if (constrained != expected_constraints) {
    return ::testing::AssertionFailure()
           << constrained.size() << " constraint edges, expected "
           << expected_constraints.size();
  }
  return ::testing::AssertionSuccess();
}

std::vector<CdtVertex> insert_all(ConstrainedTriangulation& cdt,
                                    const std::vector<PlanePoint>& points) {
  std::vector<CdtVertex> ids;
  for (const PlanePoint& p : points) {
    const auto id = cdt.insert(p);
    EXPECT_TRUE(id.has_value());
    ids.push_back(id.value_or(0));
  }
  return ids;
}

TEST(ConstrainedTriangulation, StartsEmpty) {
  const ConstrainedTriangulation cdt;
  EXPECT_EQ(cdt.vertex_count(), 0u);
  EXPECT_TRUE(cdt.triangles().empty());
  EXPECT_TRUE(is_valid_cdt(cdt, {}));
  EXPECT_THROW(cdt.position(0), base::KernelPanic);
}

TEST(ConstrainedTriangulation, IndicesAreDenseAndExactDuplicatesReuseThem) {
  ConstrainedTriangulation cdt;
  struct Step {
    PlanePoint p;
    CdtVertex expected;
  };
  const Step steps[] = {
      {{0.0, 0.0}, 0}, {{-0.0, 0.0}, 0},  {{1.0, 0.0}, 1},
      {{1.0, 0.0}, 1}, {{2.0, 0.0}, 2},   {{0.0, 1.0}, 3},
      {{1.0, 0.0}, 1}, {{0.5, 0.5}, 4},   {{0.0, -0.0}, 0},
      {{0.5, 0.5}, 4}, {{0.5, 0.5000000000000001}, 5},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(cdt.insert(s.p), std::optional<CdtVertex>(s.expected))
        << s.p.x << " " << s.p.y;
  }
  EXPECT_EQ(cdt.vertex_count(), 6u);
  EXPECT_EQ(cdt.position(5).y, 0.5000000000000001);
  EXPECT_TRUE(is_valid_cdt(cdt, {}));
}

TEST(ConstrainedTriangulation, RefusesCoordinatesThePredicatesCannotTake) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const PlanePoint refused[] = {
      {nan, 0.0}, {0.0, nan}, {inf, 1.0}, {1.0, -inf}, {1e300, 0.0}, {0.0, 1e-300},
  };
  ConstrainedTriangulation cdt;
  for (int round = 0; round < 2; ++round) {
    for (const PlanePoint& p : refused) {
      EXPECT_EQ(cdt.insert(p), std::nullopt) << p.x << " " << p.y;
    }
    // The first round refuses while empty, the second once triangulated.
    insert_all(cdt, {{0, 0}, {1, 0}, {0, 1}});
  }
  EXPECT_EQ(cdt.vertex_count(), 3u);
  EXPECT_TRUE(is_valid_cdt(cdt, {}));
}

TEST(ConstrainedTriangulation, OutOfRangeIndicesPanic) {
  ConstrainedTriangulation cdt;
  insert_all(cdt, {{0, 0}, {1, 0}, {0, 1}});
  EXPECT_THROW(cdt.add_constraint(0, 3), base::KernelPanic);
  EXPECT_THROW((void)cdt.can_add_constraint(7, 0), base::KernelPanic);
  EXPECT_THROW(cdt.position(3), base::KernelPanic);
}

// Points that stay collinear for a while, in scrambled order, with a
// constraint along the line before any triangle exists.
TEST(ConstrainedTriangulation, CollinearStartWaitsForTheFirstTriangle) {
  ConstrainedTriangulation cdt;
  std::vector<PlanePoint> line;
  for (int k : {5, 0, 9, 2, 7, 1, 8, 3, 6, 4}) line.push_back({1.0 + k, 2.0 * k - 3.0});
  const auto ids = insert_all(cdt, line);
  EXPECT_EQ(cdt.triangle_count(), 0u);
  // ids[1] is k = 0 and ids[2] is k = 9: the whole line, split at every vertex.
  const auto created = cdt.add_constraint(ids[1], ids[2]);
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->size(), 9u);
  EXPECT_EQ(created->front().from, ids[1]);
  EXPECT_EQ(created->back().to, ids[2]);
  // A vertex inserted on the constrained line before triangulation splits it.
  const auto mid = cdt.insert({1.5, -2.0});
  ASSERT_TRUE(mid.has_value());
  EXPECT_EQ(cdt.triangle_count(), 0u);
  EdgeSet expected;
  const auto on_line = vertices_on_segment(cdt, ids[1], ids[2]);
  ASSERT_EQ(on_line.size(), 11u);
  for (std::size_t k = 0; k + 1 < on_line.size(); ++k) {
    expected.insert(undirected(on_line[k], on_line[k + 1]));
  }
  ASSERT_TRUE(cdt.insert({0.0, 5.0}).has_value());
  EXPECT_EQ(cdt.triangle_count(), 10u);
  EXPECT_TRUE(is_valid_cdt(cdt, expected));
  ASSERT_TRUE(cdt.insert({4.0, -20.0}).has_value());
  ASSERT_TRUE(cdt.insert({30.0, 1.0}).has_value());
  EXPECT_TRUE(is_valid_cdt(cdt, expected));
}

// A square grid is cocircular everywhere; in scrambled order every in-circle
// decision between grid points needs the exact stage.
TEST(ConstrainedTriangulation, CocircularGridInAnyOrder) {
  std::vector<PlanePoint> grid;
  for (int i = 0; i < 24; ++i) {
    for (int j = 0; j < 24; ++j) grid.push_back({0.1 * i, 0.1 * j});
  }
  std::mt19937 rng(7);
  std::shuffle(grid.begin(), grid.end(), rng);
  ConstrainedTriangulation cdt;
  insert_all(cdt, grid);
  EXPECT_EQ(cdt.vertex_count(), 576u);
  EXPECT_TRUE(is_valid_cdt(cdt, {}));
}

// Random points, then a ring of points outside them in angular order, so
// every ring point is inserted beyond the hull and the hull keeps turning.
TEST(ConstrainedTriangulation, RandomPointsAndHullGrowth) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  ConstrainedTriangulation cdt;
  for (int k = 0; k < 3000; ++k) ASSERT_TRUE(cdt.insert({unit(rng), unit(rng)}));
  for (int k = 0; k < 400; ++k) {
    const double a = 0.0157 * k;
    ASSERT_TRUE(cdt.insert({0.5 + 3.0 * std::cos(a), 0.5 + 3.0 * std::sin(a)}));
  }
  EXPECT_TRUE(is_valid_cdt(cdt, {}, /*check_hull_by_brute_force=*/false));
}

struct ConstraintCase {
  const char* name;
  std::vector<PlanePoint> points;
  std::vector<std::pair<CdtVertex, CdtVertex>> constraints;
  // Per constraint: the created edges, or none when it must be refused.
  std::vector<std::optional<std::vector<CdtEdge>>> created;
};

TEST(ConstrainedTriangulation, ConstraintsSplitAtVerticesAndRefuseCrossings) {
  const std::vector<PlanePoint> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 3}, {3, 1}};
  // 0..3 on the diagonal y = x, 4..7 on the anti-diagonal x + y = 4, which
  // meets the diagonal at vertex 2.
  const std::vector<PlanePoint> diagonal = {{0, 0}, {1, 1}, {2, 2}, {3, 3},
                                            {4, 0}, {0, 4}, {1, 3}, {3, 1}};
  const ConstraintCase cases[] = {
      {"crossing diagonal refused",
       square,
       {{0, 2}, {1, 3}, {4, 5}},
       {std::vector<CdtEdge>{{0, 2}}, std::nullopt, std::nullopt}},
      {"through vertices on the segment",
       diagonal,
       {{0, 3}, {0, 3}, {1, 2}, {3, 0}},
       {std::vector<CdtEdge>{{0, 1}, {1, 2}, {2, 3}}, std::vector<CdtEdge>{},
        std::vector<CdtEdge>{}, std::vector<CdtEdge>{}}},
      {"overlapping constraints add only new pieces",
       diagonal,
       {{1, 2}, {0, 3}},
       {std::vector<CdtEdge>{{1, 2}}, std::vector<CdtEdge>{{0, 1}, {2, 3}}}},
      {"meeting at a vertex is no crossing",
       diagonal,
       {{0, 3}, {5, 4}, {6, 7}},
       {std::vector<CdtEdge>{{0, 1}, {1, 2}, {2, 3}},
        std::vector<CdtEdge>{{5, 6}, {6, 2}, {2, 7}, {7, 4}}, std::vector<CdtEdge>{}}},
      {"a vertex is no constraint", square, {{2, 2}}, {std::vector<CdtEdge>{}}},
  };
  for (const ConstraintCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConstrainedTriangulation cdt;
    insert_all(cdt, c.points);
    EdgeSet expected;
    for (std::size_t k = 0; k < c.constraints.size(); ++k) {
      const auto [a, b] = c.constraints[k];
      EXPECT_EQ(cdt.can_add_constraint(a, b), c.created[k].has_value()) << k;
      const auto before = cdt.triangles();
      const auto got = cdt.add_constraint(a, b);
      EXPECT_EQ(got, c.created[k]) << k;
      if (!got) {
        EXPECT_EQ(cdt.triangles().size(), before.size());
        continue;
      }
      const auto on = vertices_on_segment(cdt, a, b);
      for (std::size_t m = 0; m + 1 < on.size(); ++m) {
        expected.insert(undirected(on[m], on[m + 1]));
      }
      EXPECT_TRUE(is_valid_cdt(cdt, expected)) << k;
    }
  }
}

// Inserting a point on a constraint keeps both halves constrained, whether
// the point lands exactly on it or the rounded midpoint lands just beside it.
TEST(ConstrainedTriangulation, PointOnAConstraintKeepsBothHalves) {
  ConstrainedTriangulation cdt;
  insert_all(cdt, {{0, 0}, {4, 2}, {1, 3}, {3, -1}, {0.3, 0.9}, {0.1, 0.7}});
  ASSERT_TRUE(cdt.add_constraint(0, 1));
  ASSERT_TRUE(cdt.add_constraint(4, 5));
  const auto mid = cdt.insert({2, 1});
  ASSERT_TRUE(mid.has_value());
  EdgeSet expected = {undirected(0, *mid), undirected(*mid, 1), undirected(4, 5)};
  EXPECT_TRUE(is_valid_cdt(cdt, expected));
  // The midpoint of 4-5 is not exactly on that segment: the constraint stays.
  const PlanePoint p4 = cdt.position(4);
  const PlanePoint p5 = cdt.position(5);
  const PlanePoint m{(p4.x + p5.x) / 2, (p4.y + p5.y) / 2};
  ASSERT_TRUE(cdt.insert(m).has_value());
  if (orient2d(p4, p5, m) == 0) {
    expected.erase(undirected(4, 5));
    expected.insert(undirected(4, cdt.vertex_count() - 1));
    expected.insert(undirected(cdt.vertex_count() - 1, 5));
  }
  EXPECT_TRUE(is_valid_cdt(cdt, expected));
  // Further splits of the same constraint.
  for (double x : {1.0, 3.0, 0.5, 3.5}) ASSERT_TRUE(cdt.insert({x, x / 2}));
  const auto on = vertices_on_segment(cdt, 0, 1);
  EXPECT_EQ(on.size(), 7u);
  expected.erase(undirected(0, *mid));
  expected.erase(undirected(*mid, 1));
  for (std::size_t k = 0; k + 1 < on.size(); ++k) {
    expected.insert(undirected(on[k], on[k + 1]));
  }
  EXPECT_TRUE(is_valid_cdt(cdt, expected));
}

// A constraint whose cavity runs along an earlier constraint must leave that
// edge constrained: the cavity's boundary edges keep their flags.
TEST(ConstrainedTriangulation, CavityBoundaryKeepsItsConstraints) {
  ConstrainedTriangulation cdt;
  insert_all(cdt, {{29.353640996026982, 0.75}, {0, 7.125}, {-15.874999876, 2.125},
                   {-14.750000047, -6.875}, {-0.125, 9.875}, {-1, 1.75}, {-9.125, 0.5}});
  ASSERT_EQ(cdt.add_constraint(5, 1), (std::vector<CdtEdge>{{5, 1}}));
  ASSERT_EQ(cdt.insert({0.125, 0.75}), CdtVertex{7});
  ASSERT_EQ(cdt.add_constraint(2, 0), (std::vector<CdtEdge>{{2, 0}}));
  EXPECT_TRUE(is_valid_cdt(cdt, {undirected(1, 5), undirected(0, 2)}));
}

// Proper crossing of integer segments at a point that is no lattice point
// (every lattice point of the grid is a vertex, where constraints only touch).
bool crosses_between_lattice_points(std::array<long long, 4> s,
                                    std::array<long long, 4> t) {
  const auto cross = [](long long ax, long long ay, long long bx, long long by) {
    return ax * by - ay * bx;
  };
  const long long dx = s[2] - s[0];
  const long long dy = s[3] - s[1];
  const long long ex = t[2] - t[0];
  const long long ey = t[3] - t[1];
  const long long o1 = cross(dx, dy, t[0] - s[0], t[1] - s[1]);
  const long long o2 = cross(dx, dy, t[2] - s[0], t[3] - s[1]);
  const long long o3 = cross(ex, ey, s[0] - t[0], s[1] - t[1]);
  const long long o4 = cross(ex, ey, s[2] - t[0], s[3] - t[1]);
  if (!((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0))) return false;
  if (!((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return false;
  // Intersection s0 + (num / den) (dx, dy).
  const long long num = cross(t[0] - s[0], t[1] - s[1], ex, ey);
  const long long den = cross(dx, dy, ex, ey);
  return (num * dx) % den != 0 || (num * dy) % den != 0;
}

TEST(ConstrainedTriangulation, Grid256WithRandomConstraints) {
  constexpr int kSide = 256;
  ConstrainedTriangulation cdt;
  std::vector<CdtVertex> id(kSide * kSide);
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      const auto v = cdt.insert({static_cast<double>(i), static_cast<double>(j)});
      ASSERT_TRUE(v.has_value());
      id[i * kSide + j] = *v;
    }
  }
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> coord(0, kSide - 1);
  std::uniform_int_distribution<int> offset(-12, 12);
  // Accepted segments by 16 x 16 buckets of their start, for the oracle.
  constexpr int kBucket = 16;
  std::vector<std::vector<std::array<long long, 4>>> buckets(
      (kSide / kBucket) * (kSide / kBucket));
  EdgeSet expected;
  int accepted = 0;
  int refused = 0;
  while (accepted < 2000) {
    const int x0 = coord(rng);
    const int y0 = coord(rng);
    const int x1 = std::clamp(x0 + offset(rng), 0, kSide - 1);
    const int y1 = std::clamp(y0 + offset(rng), 0, kSide - 1);
    if (x0 == x1 && y0 == y1) continue;
    const std::array<long long, 4> seg = {x0, y0, x1, y1};
    bool crosses = false;
    // Crossing segments start less than 2 x 12 apart in each coordinate.
    for (int bx = x0 / kBucket - 2; bx <= x0 / kBucket + 2 && !crosses; ++bx) {
      for (int by = y0 / kBucket - 2; by <= y0 / kBucket + 2 && !crosses; ++by) {
        if (bx < 0 || by < 0 || bx >= kSide / kBucket || by >= kSide / kBucket) continue;
        for (const auto& other : buckets[bx * (kSide / kBucket) + by]) {
          if (crosses_between_lattice_points(seg, other)) {
            crosses = true;
            break;
          }
        }
      }
    }
    const CdtVertex a = id[x0 * kSide + y0];
    const CdtVertex b = id[x1 * kSide + y1];
    ASSERT_EQ(cdt.can_add_constraint(a, b), !crosses) << x0 << "," << y0 << " " << x1 << "," << y1;
    const auto created = cdt.add_constraint(a, b);
    ASSERT_EQ(created.has_value(), !crosses);
    if (crosses) {
      ++refused;
      continue;
    }
    ++accepted;
    buckets[(x0 / kBucket) * (kSide / kBucket) + y0 / kBucket].push_back(seg);
    const int g = std::gcd(std::abs(x1 - x0), std::abs(y1 - y0));
    std::vector<CdtEdge> fresh;
    for (int k = 0; k < g; ++k) {
      const CdtVertex p = id[(x0 + k * (x1 - x0) / g) * kSide + y0 + k * (y1 - y0) / g];
      const CdtVertex q =
          id[(x0 + (k + 1) * (x1 - x0) / g) * kSide + y0 + (k + 1) * (y1 - y0) / g];
      if (expected.insert(undirected(p, q)).second) fresh.push_back({p, q});
    }
    ASSERT_EQ(*created, fresh);
  }
  EXPECT_GT(refused, 100);
  EXPECT_EQ(cdt.triangle_count(), 2u * kSide * kSide - 4u * (kSide - 1) - 2u);
  EXPECT_TRUE(is_valid_cdt(cdt, expected, /*check_hull_by_brute_force=*/false));
}

// Random operations on a coarse lattice (many duplicates, collinear runs and
// cocircular quadruples), each followed by a full validation against
// brute-force expectations. A twin fed the same calls through
// add_constraint_count must answer the same counts and end with the same
// triangles.
TEST(ConstrainedTriangulation, SeededFuzzKeepsEveryInvariant) {
  std::mt19937 rng(99);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const int side = 2 + round % 6;
    // Odd rounds use coordinates that are not exact binary fractions.
    const double scale = round % 2 ? 0.1 : 1.0;
    const double shift = round % 4 == 3 ? 1000.0 : 0.0;
    std::uniform_int_distribution<int> coord(0, side);
    std::uniform_int_distribution<int> op(0, 9);
    ConstrainedTriangulation cdt;
    ConstrainedTriangulation twin;
    std::vector<std::pair<CdtVertex, CdtVertex>> accepted;
    const int steps = 20 + round % 40;
    for (int step = 0; step < steps; ++step) {
      const int kind = op(rng);
      // Early steps of some rounds stay on one line.
      const bool on_line = round % 3 == 0 && step < 8;
      if (kind < 7 || cdt.vertex_count() < 2) {
        const int x = coord(rng);
        const int y = on_line ? x : coord(rng);
        const std::size_t before = cdt.vertex_count();
        const auto v = cdt.insert({shift + scale * x, shift + scale * y});
        ASSERT_TRUE(v.has_value());
        ASSERT_LE(*v, before);
        ASSERT_EQ(twin.insert({shift + scale * x, shift + scale * y}), v);
      } else {
        std::uniform_int_distribution<CdtVertex> pick(
            0, static_cast<CdtVertex>(cdt.vertex_count() - 1));
        const CdtVertex a = pick(rng);
        const CdtVertex b = pick(rng);
        // Oracle: a proper crossing of an accepted segment at a point that
        // holds no vertex.
        bool crosses = false;
        const PlanePoint pa = cdt.position(a);
        const PlanePoint pb = cdt.position(b);
        for (const auto& [c, d] : accepted) {
          const PlanePoint pc = cdt.position(c);
          const PlanePoint pd = cdt.position(d);
          if (orient2d(pa, pb, pc) * orient2d(pa, pb, pd) >= 0) continue;
          if (orient2d(pc, pd, pa) * orient2d(pc, pd, pb) >= 0) continue;
          bool at_vertex = false;
          for (CdtVertex v : vertices_on_segment(cdt, a, b)) {
            const auto on_other = vertices_on_segment(cdt, c, d);
            if (std::find(on_other.begin(), on_other.end(), v) != on_other.end()) {
              at_vertex = true;
            }
          }
          if (!at_vertex) crosses = true;
        }
        ASSERT_EQ(cdt.can_add_constraint(a, b), !crosses);
        EdgeSet before;
        for (const auto& [c, d] : accepted) {
          const auto on = vertices_on_segment(cdt, c, d);
          for (std::size_t k = 0; k + 1 < on.size(); ++k) {
            before.insert(undirected(on[k], on[k + 1]));
          }
        }
        const auto created = cdt.add_constraint(a, b);
        ASSERT_EQ(created.has_value(), !crosses);
        const std::optional<std::size_t> counted = twin.add_constraint_count(a, b);
        ASSERT_EQ(counted.has_value(), created.has_value());
        if (counted) {
          ASSERT_EQ(*counted, created->size());
        }
        if (created) {
          std::vector<CdtEdge> fresh;
          const auto on = vertices_on_segment(cdt, a, b);
          for (std::size_t k = 0; a != b && k + 1 < on.size(); ++k) {
            if (!before.count(undirected(on[k], on[k + 1]))) fresh.push_back({on[k], on[k + 1]});
          }
          ASSERT_EQ(*created, fresh);
          accepted.push_back({a, b});
        }
      }
      EdgeSet expected;
      for (const auto& [c, d] : accepted) {
        const auto on = vertices_on_segment(cdt, c, d);
        for (std::size_t k = 0; k + 1 < on.size(); ++k) {
          expected.insert(undirected(on[k], on[k + 1]));
        }
      }
      ASSERT_TRUE(is_valid_cdt(cdt, expected)) << "step " << step;
    }
    const auto mine = cdt.triangles();
    const auto twins = twin.triangles();
    ASSERT_EQ(mine.size(), twins.size());
    for (std::size_t k = 0; k < mine.size(); ++k) {
      ASSERT_EQ(mine[k].vertices, twins[k].vertices);
      ASSERT_EQ(mine[k].constrained, twins[k].constrained);
    }
  }
}

// The triangle list, constraint flags included, of a fixed sequence of calls
// that takes every path of insertion and flipping: grid rows in order (long
// flip cascades and cocircular ties), a round hole's loop points with
// inexact coordinates (near-cocircular in-circle tests), points beyond the
// hull, on edges and on constraints, and constraints that cut cavities.
std::uint64_t pinned_sequence_digest() {
  ConstrainedTriangulation cdt;
  std::vector<CdtVertex> ids;
  const auto take = [&](double x, double y) {
    if (const auto v = cdt.insert({x, y})) ids.push_back(*v);
  };
  for (int i = 0; i < 24; ++i) {
    for (int j = 0; j < 16; ++j) take(0.1 * i, 0.15 * j);
  }
  for (int k = 0; k < 90; ++k) {
    const double a = 6.283185307179586 * k / 90;
    take(1.1 + 0.7 * std::cos(a), 1.2 + 0.7 * std::sin(a));
  }
  for (int k = 0; k < 40; ++k) take(2.5 + 0.05 * k, -0.3 + 0.02 * k * k / 40.0);
  std::uint32_t state = 12345;
  const auto next = [&]() {
    state = state * 1103515245U + 12345U;
    return state >> 8;
  };
  for (int k = 0; k < 60; ++k) {
    const CdtVertex a = ids[next() % ids.size()];
    const CdtVertex b = ids[next() % ids.size()];
    (void)cdt.add_constraint(a, b);
  }
  for (int k = 0; k < 40; ++k) take(0.05 * (next() % 48), 0.075 * (next() % 32));
  std::uint64_t h = 1469598103934665603ULL;
  const auto mix = [&](std::uint64_t x) {
    h ^= x;
    h *= 1099511628211ULL;
  };
  for (const auto& t : cdt.triangles()) {
    for (int k = 0; k < 3; ++k) mix(t.vertices[k] * 2ULL + (t.constrained[k] ? 1 : 0));
  }
  mix(cdt.triangle_count());
  return h;
}

// The triangle order feeds later stages whose results are recorded, and the
// insertion and flip steps decide it (which slot each triangle takes, which
// vertex a walk starts from, how ties between cocircular points fall).
// Work on the speed of those steps must leave this list as it is.
TEST(ConstrainedTriangulation, PinnedSequenceKeepsItsTriangleList) {
  EXPECT_EQ(pinned_sequence_digest(), 6898008008687215986ULL);
}

// Long grid rows taken in row order: each point of a new row flips the fan
// of slivers between the previous point and the rest of the row below, up to
// hundreds of flips in one insertion (the flip stack grows several times in
// one pass); then points at existing vertices and on edges, constraints
// across the rows and points beyond the hull. The vertex answers and the
// triangle list must stay those of the straightforward flip loop.
std::uint64_t long_fan_digest() {
  ConstrainedTriangulation cdt;
  std::vector<CdtVertex> ids;
  const auto take = [&](double x, double y) {
    if (const auto v = cdt.insert({x, y})) ids.push_back(*v);
  };
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 300; ++j) take(0.5 * i, 0.01 * j);
  }
  for (int j = 0; j < 300; j += 7) take(0.5, 0.01 * j);
  for (int j = 0; j < 299; j += 11) take(0.25, 0.01 * j + 0.005);
  for (int j = 0; j + 1 < 300; j += 13) (void)cdt.add_constraint(ids[j], ids[600 + j + 1]);
  for (int j = 0; j < 40; ++j) take(1.75, 0.075 * j);
  EXPECT_EQ(cdt.structural_defect(), std::nullopt);
  std::uint64_t h = 1469598103934665603ULL;
  const auto mix = [&](std::uint64_t x) {
    h ^= x;
    h *= 1099511628211ULL;
  };
  for (CdtVertex v : ids) mix(v);
  for (const auto& t : cdt.triangles()) {
    for (int k = 0; k < 3; ++k) mix(t.vertices[k] * 2ULL + (t.constrained[k] ? 1 : 0));
  }
  mix(cdt.triangle_count());
  return h;
}

TEST(ConstrainedTriangulation, LongFlipFansKeepTheirTriangleList) {
  EXPECT_EQ(long_fan_digest(), 10251107261620419220ULL);
}

// The work a triangulation spends is an in-circle test per flip candidate,
// counted also for candidates a constraint keeps from being tested, and the
// budget stops the first call that would spend past it. A grid with
// constraints along every third row, then points inside its cells and on
// its constraints, spends 30382: with that budget every call goes through,
// with one less the last insertions stop, naming the budget.
TEST(ConstrainedTriangulation, WorkBudgetStopsTheCallThatSpendsPastIt) {
  const auto run = [](std::uint64_t budget) {
    ConstrainedTriangulation cdt(budget);
    std::vector<CdtVertex> ids;
    const auto take = [&](double x, double y) {
      if (const auto v = cdt.insert({x, y})) ids.push_back(*v);
    };
    for (int i = 0; i < 30; ++i)
      for (int j = 0; j < 30; ++j) take(0.1 * i, 0.1 * j);
    for (int i = 0; i < 30; i += 3)
      for (int j = 0; j + 1 < 30; ++j) (void)cdt.add_constraint(ids[i * 30 + j], ids[i * 30 + j + 1]);
    for (int i = 0; i + 1 < 30; ++i)
      for (int j = 0; j + 1 < 30; j += 2) take(0.1 * i + 0.05, 0.1 * j + 0.05);
    for (int i = 0; i < 30; i += 3)
      for (int j = 0; j + 1 < 30; j += 4) take(0.1 * i, 0.1 * j + 0.05);
    return cdt.structural_defect();
  };
  EXPECT_EQ(run(30382), std::nullopt);
  try {
    (void)run(30381);
    ADD_FAILURE() << "no stop one below the spent work";
  } catch (const base::KernelPanic& stop) {
    EXPECT_NE(std::string(stop.what()).find("needs more than 30381 in-circle tests"),
              std::string::npos)
        << stop.what();
  }
}

// Walking to the points is charged apart from the in-circle tests. A grid
// of 2000 columns of 8 points, inserted a column at a time, bottom to top,
// walks under 2^17 steps in all (a few per point) when its cells are square
// or ten times taller than wide; with rows 10^12 apart (a surface stretched
// by a wild weight) the nearest of the sampled starts lies in the point's
// own row, and the walk runs along the row from there: the same grid needs
// more than 2^22. A budget of 2^20 steps holds the first two and stops the
// third, naming the budget.
TEST(ConstrainedTriangulation, WalkBudgetStopsGridsOfCellsTooThinToWalk) {
  struct Case {
    double row_spacing;
    bool stops;
  };
  const Case cases[] = {{1.0 / 1999, false}, {10.0 / 1999, false}, {1e12, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row_spacing);
    ConstrainedTriangulation cdt(kTriangulationWorkBudget, std::uint64_t{1} << 20);
    const auto fill = [&] {
      for (int i = 0; i < 2000; ++i)
        for (int j = 0; j < 8; ++j) (void)cdt.insert({i / 1999.0, j * c.row_spacing});
    };
    if (!c.stops) {
      fill();
      EXPECT_EQ(cdt.vertex_count(), 16000u);
      EXPECT_EQ(cdt.structural_defect(), std::nullopt);
      continue;
    }
    try {
      fill();
      ADD_FAILURE() << "no stop for cells too thin to walk";
    } catch (const base::KernelPanic& stop) {
      EXPECT_NE(std::string(stop.what()).find("needs more than 1048576 steps to locate its points"),
                std::string::npos)
          << stop.what();
      EXPECT_LT(cdt.vertex_count(), 16000u);
    }
  }
}

TEST(ConstrainedTriangulation, SameCallsGiveTheSameTriangles) {
  const auto build = []() {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> coord(0, 40);
    ConstrainedTriangulation cdt;
    for (int k = 0; k < 1500; ++k) {
      (void)cdt.insert({coord(rng) * 0.25, coord(rng) * 0.25});
    }
    std::uniform_int_distribution<CdtVertex> pick(
        0, static_cast<CdtVertex>(cdt.vertex_count() - 1));
    for (int k = 0; k < 200; ++k) (void)cdt.add_constraint(pick(rng), pick(rng));
    return cdt.triangles();
  };
  const auto first = build();
  const auto second = build();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(first[k].vertices, second[k].vertices);
    EXPECT_EQ(first[k].constrained, second[k].constrained);
  }
}

// A plate's boundary in its parameter plane: the four corners, then per
// hole a loop of 64 points on a circle of radius 2 (inexact coordinates, so
// the in-circle tests between a hole's points are near ties), on a grid of
// 10 by 10 hole places.
std::vector<std::vector<PlanePoint>> plate_loops(int holes) {
  std::vector<std::vector<PlanePoint>> loops{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}};
  for (int h = 0; h < holes; ++h) {
    auto& loop = loops.emplace_back();
    for (int k = 0; k < 64; ++k) {
      const double a = -6.283185307179586 * k / 64;
      loop.push_back(
          {5.0 + 10.0 * (h % 10) + 2.0 * std::cos(a), 5.0 + 10.0 * (h / 10) + 2.0 * std::sin(a)});
    }
  }
  return loops;
}

constexpr CdtVertex kNoVertexAnswer = std::numeric_limits<CdtVertex>::max();

struct Triangulated {
  std::vector<CdtVertex> answers;
  std::vector<CdtTriangle> triangles;
};

// The loops' points in order, then every loop's sides as constraints: the
// boundary stage of a face.
Triangulated triangulate_loops(const std::vector<std::vector<PlanePoint>>& loops) {
  ConstrainedTriangulation cdt;
  Triangulated out;
  std::vector<std::vector<CdtVertex>> ids;
  for (const auto& loop : loops) ids.push_back(insert_all(cdt, loop));
  for (const auto& row : ids) out.answers.insert(out.answers.end(), row.begin(), row.end());
  for (const auto& row : ids)
    for (std::size_t k = 0; k < row.size(); ++k)
      EXPECT_TRUE(cdt.add_constraint(row[k], row[(k + 1) % row.size()]));
  EXPECT_EQ(cdt.structural_defect(), std::nullopt);
  out.triangles = cdt.triangles();
  return out;
}

::testing::AssertionResult same_triangulation(const Triangulated& got, const Triangulated& want) {
  if (got.answers != want.answers) return ::testing::AssertionFailure() << "vertex answers differ";
  if (got.triangles.size() != want.triangles.size())
    return ::testing::AssertionFailure()
           << got.triangles.size() << " triangles, want " << want.triangles.size();
  for (std::size_t k = 0; k < got.triangles.size(); ++k) {
    if (got.triangles[k].vertices != want.triangles[k].vertices ||
        got.triangles[k].constrained != want.triangles[k].constrained)
      return ::testing::AssertionFailure() << "triangle " << k << " differs";
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::vector<PlanePoint>> first_loops(const std::vector<std::vector<PlanePoint>>& loops,
                                                 std::size_t n) {
  return {loops.begin(), loops.begin() + static_cast<std::ptrdiff_t>(n)};
}

// A face cut once more repeats the insertions of its last triangulation and
// adds a hole's: resumed from the remembered run (or from none, when the run
// was too short to remember), it gives the triangles, in their order, of the
// same calls made one by one.
TEST(RememberedTriangulations, ResumedRunsGiveTheTrianglesOfTheCallsMadeOneByOne) {
  struct Case {
    int holes;     // of the face triangulated
    int before;    // holes of the run triangulated before it
    bool resumed;  // whether it resumes from that run
  };
  for (const Case c : {Case{1, 0, false}, Case{2, 1, true}, Case{20, 19, true}, Case{100, 99, true},
                       Case{20, 5, true}, Case{20, 20, true}}) {
    SCOPED_TRACE("holes " + std::to_string(c.holes) + " after " + std::to_string(c.before));
    const auto loops = plate_loops(c.holes);
    clear_remembered_triangulations();
    const Triangulated fresh = triangulate_loops(loops);
    clear_remembered_triangulations();
    (void)triangulate_loops(first_loops(loops, static_cast<std::size_t>(c.before) + 1));
    const RememberedTriangulationCounts before = remembered_triangulation_counts();
    EXPECT_EQ(before.remembered, c.resumed ? 1U : 0U);
    EXPECT_TRUE(same_triangulation(triangulate_loops(loops), fresh));
    const RememberedTriangulationCounts after = remembered_triangulation_counts();
    EXPECT_EQ(after.resumed, c.resumed ? 1U : 0U);
    EXPECT_EQ(after.answered, c.resumed ? 4U + 64U * static_cast<unsigned>(c.before) : 0U);
    // A face met again as it was resumes without remembering itself twice.
    EXPECT_EQ(after.remembered, before.remembered + (c.holes != c.before ? 1U : 0U));
  }
  clear_remembered_triangulations();
}

// Calls that leave a remembered run before its end (a point off by its last
// bit, or a constraint after only part of the run) are made one by one past
// the longest run they matched to its end (from the start, without one); the
// queries asked on the way (vertex positions, the triangles so far) answer
// as for the calls made one by one.
TEST(RememberedTriangulations, CallsLeavingARunAnswerAsWithoutIt) {
  auto loops = plate_loops(20);
  loops[2].push_back(loops[2][0]);  // a loop closed by its first point: no new vertex
  auto moved = loops;
  moved[3][0].x = std::nextafter(moved[3][0].x, 1e9);
  moved.back().push_back(moved[0][2]);  // an exact repeat answers the corner's vertex
  const auto half = first_loops(loops, 11);
  clear_remembered_triangulations();
  const Triangulated fresh_moved = triangulate_loops(moved);
  const Triangulated fresh_half = triangulate_loops(half);
  std::vector<CdtTriangle> fresh_half_points;
  {
    ConstrainedTriangulation cdt;
    for (const auto& loop : half) insert_all(cdt, loop);
    fresh_half_points = cdt.triangles();
  }
  clear_remembered_triangulations();
  (void)triangulate_loops(first_loops(loops, 6));
  (void)triangulate_loops(loops);
  const std::uint64_t resumed = remembered_triangulation_counts().resumed;
  EXPECT_TRUE(same_triangulation(triangulate_loops(moved), fresh_moved));
  EXPECT_EQ(fresh_moved.answers.back(), 2U);
  EXPECT_EQ(remembered_triangulation_counts().resumed, resumed);

  ConstrainedTriangulation cdt;
  std::vector<std::vector<CdtVertex>> ids;
  for (const auto& loop : half) ids.push_back(insert_all(cdt, loop));
  ASSERT_EQ(cdt.vertex_count(), 4U + 64U * 10U);
  EXPECT_EQ(ids[2].back(), ids[2].front());
  for (std::size_t k = 0; k < half[7].size(); ++k) {
    EXPECT_EQ(cdt.position(ids[7][k]).x, half[7][k].x);
    EXPECT_EQ(cdt.position(ids[7][k]).y, half[7][k].y);
  }
  const std::vector<CdtTriangle> so_far = cdt.triangles();
  ASSERT_EQ(so_far.size(), fresh_half_points.size());
  for (std::size_t k = 0; k < so_far.size(); ++k)
    EXPECT_EQ(so_far[k].vertices, fresh_half_points[k].vertices);
  EXPECT_TRUE(cdt.can_add_constraint(ids[3][0], ids[3][1]));
  Triangulated half_run;
  for (const auto& row : ids)
    half_run.answers.insert(half_run.answers.end(), row.begin(), row.end());
  for (const auto& row : ids)
    for (std::size_t k = 0; k < row.size(); ++k)
      EXPECT_TRUE(cdt.add_constraint(row[k], row[(k + 1) % row.size()]));
  EXPECT_EQ(cdt.structural_defect(), std::nullopt);
  half_run.triangles = cdt.triangles();
  EXPECT_TRUE(same_triangulation(half_run, fresh_half));
  EXPECT_EQ(remembered_triangulation_counts().resumed, resumed + 1);
  clear_remembered_triangulations();
}

// Seeded sequences that share starts with two remembered runs (one the
// start of the other) and then go their own ways: repeated and collinear
// positions, points on edges, constraints early or late. Each answers, call
// by call, as the same calls made with nothing remembered.
TEST(RememberedTriangulations, SharedStartsAnswerAsWithNothingRemembered) {
  std::mt19937 rng(20261229);
  std::uniform_int_distribution<int> coord(0, 24);
  std::vector<PlanePoint> base;
  for (int k = 0; k < 160; ++k) base.push_back({coord(rng) * 0.125, coord(rng) * 0.125});
  struct Call {
    bool constraint;
    PlanePoint p;
    std::size_t a, b;  // constraint ends, as indices into the answers so far
  };
  const auto run = [](const std::vector<Call>& calls) {
    ConstrainedTriangulation cdt;
    std::vector<CdtVertex> answers;
    std::vector<std::uint8_t> added;
    for (const Call& c : calls) {
      if (!c.constraint) {
        answers.push_back(cdt.insert(c.p).value_or(kNoVertexAnswer));
        EXPECT_EQ(cdt.vertex_count(), 1 + *std::max_element(answers.begin(), answers.end()));
      } else if (!answers.empty()) {
        const CdtVertex a = answers[c.a % answers.size()], b = answers[c.b % answers.size()];
        added.push_back(cdt.add_constraint(a, b).has_value() ? 1 : 0);
      }
    }
    EXPECT_EQ(cdt.structural_defect(), std::nullopt);
    return std::tuple(answers, added, cdt.triangles());
  };
  const auto inserts = [&](std::size_t n) {
    std::vector<Call> calls;
    for (std::size_t k = 0; k < n; ++k) calls.push_back({false, base[k], 0, 0});
    calls.push_back({true, {}, 1, 7});
    return calls;
  };
  for (int variant = 0; variant < 40; ++variant) {
    SCOPED_TRACE("variant " + std::to_string(variant));
    std::vector<Call> calls = inserts(std::uniform_int_distribution<std::size_t>(0, 170)(rng));
    calls.pop_back();
    calls.resize(std::min(calls.size(), base.size()));
    for (int k = 0, extra = std::uniform_int_distribution<int>(0, 60)(rng); k < extra; ++k) {
      if (rng() % 5 == 0) {
        calls.push_back({true, {}, rng(), rng()});
      } else {
        calls.push_back({false, {coord(rng) * 0.125, coord(rng) * 0.0625}, 0, 0});
      }
    }
    clear_remembered_triangulations();
    const auto fresh = run(calls);
    clear_remembered_triangulations();
    (void)run(inserts(100));
    (void)run(inserts(160));
    const auto got = run(calls);
    EXPECT_EQ(std::get<0>(got), std::get<0>(fresh));
    EXPECT_EQ(std::get<1>(got), std::get<1>(fresh));
    const auto& t = std::get<2>(got);
    const auto& want = std::get<2>(fresh);
    ASSERT_EQ(t.size(), want.size());
    for (std::size_t k = 0; k < t.size(); ++k) {
      EXPECT_EQ(t[k].vertices, want[k].vertices);
      EXPECT_EQ(t[k].constrained, want[k].constrained);
    }
  }
  EXPECT_GT(remembered_triangulation_counts().resumed, 0U);
  clear_remembered_triangulations();
}

// A triangulation with another work budget spends its own work: it never
// resumes from a run made under the default budget, and stops where the
// calls made one by one stop.
TEST(RememberedTriangulations, AnotherBudgetResumesNothing) {
  const auto loops = plate_loops(20);
  clear_remembered_triangulations();
  (void)triangulate_loops(loops);
  ConstrainedTriangulation cdt(1000);
  EXPECT_THROW(
      {
        for (const auto& loop : loops) insert_all(cdt, loop);
      },
      base::KernelPanic);
  EXPECT_EQ(remembered_triangulation_counts().resumed, 0U);
  clear_remembered_triangulations();
}

// The memory holds a bounded number of runs, dropping the least recently
// used: after many other faces, the first is triangulated anew (and still
// the same).
TEST(RememberedTriangulations, OldRunsAreDroppedFirst) {
  clear_remembered_triangulations();
  const auto face = [](int shift) {
    auto loops = plate_loops(1);
    for (auto& loop : loops)
      for (PlanePoint& p : loop) p.x += shift;
    return loops;
  };
  const Triangulated first = triangulate_loops(face(0));
  for (int k = 1; k <= 100; ++k) (void)triangulate_loops(face(k));
  EXPECT_EQ(remembered_triangulation_counts().remembered, 101U);
  EXPECT_TRUE(same_triangulation(triangulate_loops(face(100)), triangulate_loops(face(100))));
  EXPECT_EQ(remembered_triangulation_counts().resumed, 2U);
  EXPECT_TRUE(same_triangulation(triangulate_loops(face(0)), first));
  EXPECT_EQ(remembered_triangulation_counts().resumed, 2U);
  clear_remembered_triangulations();
}

}  // namespace
}  // namespace vantorel::kernel::meshing
