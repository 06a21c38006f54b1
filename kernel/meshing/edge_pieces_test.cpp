#include "kernel/meshing/edge_pieces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry/step_surface_search.hpp"

namespace vantorel::kernel::meshing {
namespace {

namespace sg = geometry::step_geometry;
constexpr double kHalfPi = 1.5707963267948966;

// The plane z = 0 with (u, v) = (x, y), and a search that inverts it exactly
// and counts its calls; points with x < 0 are refused.
struct FlatFace {
  StepSurface surface{sg::ElementarySurface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})};
  int searches = 0;
  std::vector<std::optional<Point2>> hints;
  bool failed = false;

  PieceContext<StepSurface> context(bool prefer_points = true) {
    PieceContext<StepSurface> c;
    c.surface = &surface;
    c.prefer_points = prefer_points;
    c.search = [this](const Point3& p, std::optional<Point2> hint) -> std::optional<Point2> {
      ++searches;
      hints.push_back(hint);
      if (p.x < 0) return std::nullopt;
      return Point2(p.x, p.y);
    };
    c.failed = &failed;
    return c;
  }
};

ProjectedVertex at(double u, double v, const Point3& p) { return {u, v, p.x, p.y, p.z}; }

TEST(EdgePieces, ConsecutivePiecesShareTheirVertexParameter) {
  FlatFace face;
  const auto context = face.context();
  // The first piece's last (u, v) is deliberately not the plane's inverse:
  // the second piece must reuse it, not search its first point again.
  PieceCursor cursor{at(1.0 + 1e-7, 0.0, {1, 0, 0})};
  const EdgePiece piece{std::nullopt, {{1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}}};
  const auto run = piece_vertices(piece, cursor, context);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->size(), 3u);
  EXPECT_EQ((*run)[0], at(1.0 + 1e-7, 0.0, {1, 0, 0}));
  EXPECT_EQ((*run)[2], at(1.0, 1.0, {1, 1, 0}));
  EXPECT_EQ(face.searches, 2);
  EXPECT_EQ(face.hints[0], Point2(1.0 + 1e-7, 0.0));  // the previous (u, v) as hint
  EXPECT_EQ(cursor.last, (*run)[2]);

  // 2e-6 away from the last record: projected from scratch.
  const EdgePiece apart{std::nullopt, {{1, 1 + 2e-6, 0}, {0.5, 1, 0}}};
  const auto second = piece_vertices(apart, cursor, context);
  ASSERT_TRUE(second);
  EXPECT_EQ(face.searches, 4);
  EXPECT_EQ((*second)[0], at(1, 1 + 2e-6, {1, 1 + 2e-6, 0}));
}

TEST(EdgePieces, StrategiesAreTriedInOrder) {
  FlatFace face;
  const std::vector<Point2> samples{{0.25, 0.5}, {0.75, 0.5}};
  // Points the search refuses, so the plain samples are the last resort.
  const EdgePiece refused{samples, {{-1, 0, 0}, {-2, 0, 0}}};
  int matchings = 0;
  for (const bool prefer_points : {true, false}) {
    auto context = face.context(prefer_points);
    context.match_samples = [&](const StepSurface&, std::span<const Point2>, std::span<const Point3>,
                                const PieceCursor&) -> std::optional<std::pair<VertexRun, PieceCursor>> {
      ++matchings;
      EXPECT_EQ(face.searches, prefer_points ? 1 : 0);  // points first only when preferred
      return std::nullopt;
    };
    face.searches = 0;
    PieceCursor cursor;
    const auto run = piece_vertices(refused, cursor, context);
    ASSERT_TRUE(run);
    // Taken as they are: the surface's points, and the loop closed.
    EXPECT_EQ(*run, (VertexRun{at(0.25, 0.5, {0.25, 0.5, 0}), at(0.75, 0.5, {0.75, 0.5, 0}),
                               at(0.25, 0.5, {0.25, 0.5, 0})}));
    EXPECT_EQ(cursor.last, run->back());
    EXPECT_FALSE(face.failed);
  }
  EXPECT_EQ(matchings, 2);

  // A successful matching wins over the points when they are not preferred.
  auto context = face.context(false);
  const VertexRun matched{at(9, 9, {0, 0, 0})};
  context.match_samples = [&](const StepSurface&, std::span<const Point2>, std::span<const Point3>,
                              const PieceCursor&) {
    return std::optional(std::pair{matched, PieceCursor{matched.back()}});
  };
  face.searches = 0;
  PieceCursor cursor;
  EXPECT_EQ(piece_vertices(EdgePiece{samples, {{0, 0, 0}}}, cursor, context), matched);
  EXPECT_EQ(face.searches, 0);
  EXPECT_EQ(cursor.last, matched.back());
}

TEST(EdgePieces, APieceWithoutAnyStrategyFailsTheLoop) {
  FlatFace face;
  const auto context = face.context();
  const std::vector<EdgePiece> pieces{{std::nullopt, {{0, 0, 0}, {1, 0, 0}}},
                                      {std::nullopt, {{1, 0, 0}, {-1, 1, 0}}},
                                      {std::nullopt, {{-1, 1, 0}, {0, 0, 0}}}};
  EdgePieceIter<StepSurface> iter(pieces, 0, 3, context);
  EXPECT_TRUE(iter.next());
  EXPECT_FALSE(iter.next());
  EXPECT_TRUE(face.failed);
  EXPECT_FALSE(iter.next());  // and stays ended
}

TEST(EdgePieces, IterationIsCyclicFromTheStartPiece) {
  FlatFace face;
  const auto context = face.context();
  const std::vector<EdgePiece> pieces{{std::nullopt, {{0, 0, 0}, {1, 0, 0}}},
                                      {std::nullopt, {{1, 0, 0}, {1, 1, 0}}},
                                      {std::nullopt, {{1, 1, 0}, {0, 0, 0}}}};
  EdgePieceIter<StepSurface> iter(pieces, 2, 4, context);
  std::vector<double> first_u;
  while (const auto run = iter.next()) first_u.push_back(run->front().u);
  EXPECT_EQ(first_u, (std::vector<double>{1.0, 0.0, 1.0, 1.0}));
  EXPECT_FALSE(face.failed);
  EXPECT_EQ(face.searches, 5);  // 2 for the first piece, then shared vertices reuse theirs
}

TEST(EdgePieces, RunEndsAtADegeneracyTakeTheirNeighboursCoordinate) {
  // A unit sphere with (longitude, latitude): the longitude is undefined at
  // the poles, where S_u vanishes.
  const StepSurface sphere(sg::ElementarySurface(
      sg::SphereSurface{geometry::Sphere{{0, 0, 0}, 1.0}, core::Matrix4::identity(), true}));
  const Point3 north(0, 0, 1);
  VertexRun run{at(0.0, kHalfPi, north), at(1.2, 1.0, sphere.evaluate(1.2, 1.0)),
                at(1.3, 0.5, sphere.evaluate(1.3, 0.5))};
  fix_degenerate_run_ends(sphere, run);
  EXPECT_EQ(run[0].u, 1.2);
  EXPECT_EQ(run[0].v, kHalfPi);
  EXPECT_EQ(run[2].u, 1.3);  // a regular end stays
}

TEST(EdgePieces, LoopsDropRepeatsAndCloseOnTheirFirstRecord) {
  const Point3 p(0, 0, 0);
  EXPECT_EQ(close_vertex_loop({at(0, 0, p), at(0, 5e-7, p), at(1, 0, p), at(1, 0, p)}),
            (VertexRun{at(0, 0, p), at(1, 0, p), at(0, 0, p)}));
  EXPECT_EQ(close_vertex_loop({at(0, 0, p), at(1, 0, p), at(5e-7, 0, p)}),
            (VertexRun{at(0, 0, p), at(1, 0, p), at(5e-7, 0, p)}));
  EXPECT_FALSE(close_vertex_loop({}));
  EXPECT_EQ(join_vertex_runs(std::nullopt, VertexRun{at(1, 0, p)}), VertexRun{at(1, 0, p)});
  EXPECT_EQ(join_vertex_runs(VertexRun{at(0, 0, p)}, VertexRun{at(1, 0, p)}),
            (VertexRun{at(0, 0, p), at(1, 0, p)}));
}

}  // namespace
}  // namespace vantorel::kernel::meshing
