/*
 * Builds small T-meshes with the shared fixtures, lets the inference walk them and compares the
 * cached knot vectors with values worked out by hand; further tests cover linking, copying and
 * releasing control points. A knot test first fills the cache through generate_knot_vectors and
 * then reads the pair at a point's list index, because the cache follows the order of the point
 * list. The knots compared are integers or binary fractions such as 0.25, so sums of intervals are
 * exact and plain equality is enough. A kept point handle refers to the mesh's own point, so some
 * tests alter a const mesh through it.
 */
#include "kernel/geometry/tmesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/testing/tmesh_test_fixtures.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::grid_mesh;
using testing::loose_point;
using testing::set_edge;
using testing::sketch_mesh;
using Kind = GeometryError::Kind;

std::vector<double> knots_of(const KnotVec& k) { return k.as_slice(); }

const Tmesh::KnotVectorPair& cached_pair(const Tmesh& mesh, std::size_t index) {
  // The cache is only replaced by a later inference, never edited, so the
  // reference stays valid while the test does not infer again.
  const auto view = mesh.knot_vectors();
  // The first star reaches the optional cache and the second its vector, so the cache must have
  // been filled before the call. The view's read lock ends on return.
  return (**view).at(index);
}

// A point that is not in the mesh's list makes value() throw, so a wrong probe cannot pass as
// index 0.
std::size_t point_index(const Tmesh& mesh, const TmeshControlPointHandle& p) {
  return mesh.index_of(p.get()).value();
}

TEST(TmeshKnotInference, RegularGridGetsNeighbouringKnotsAndRepeatsOuterKnotsAtTheBorder) {
  const std::vector<double> s{0, 1, 3, 6, 7};
  const std::vector<double> t{0, 2, 3, 5};
  const double edge = 0.5;
  const Tmesh mesh = grid_mesh(s, t, edge, [](std::size_t i, std::size_t j) {
    return core::Point3(double(i), double(j), 0.0);
  });
  ASSERT_TRUE(mesh.generate_knot_vectors().has_value());

  // Border points take (edge interval, 0); next to the border
  // (interval to the border point, its edge interval).
  const auto window = [edge](const std::vector<double>& c, std::size_t i) {
    // Padding both ends with a doubled outer knot lets one slice serve border and inner points
    // alike. For s the line is -0.5, -0.5, 0, 1, 3, 6, 7, 7.5, 7.5; i = 0 gives -0.5, -0.5, 0, 1,
    // 3 and i = 4 gives 3, 6, 7, 7.5, 7.5, each with c[i] in the middle.
    std::vector<double> line{c.front() - edge, c.front() - edge};
    line.insert(line.end(), c.begin(), c.end());
    line.push_back(c.back() + edge);
    line.push_back(c.back() + edge);
    return std::vector<double>(line.begin() + i, line.begin() + i + 5);
  };
  for (std::size_t j = 0; j < t.size(); ++j) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      // grid_mesh lists its points row by row, so the s index runs fastest.
      const auto& [sk, tk] = cached_pair(mesh, j * s.size() + i);
      EXPECT_EQ(knots_of(sk), window(s, i)) << "point " << i << ", " << j;
      EXPECT_EQ(knots_of(tk), window(t, j)) << "point " << i << ", " << j;
    }
  }
}

// The probe is looked up by exact (s, t) key in the sketch's point map, so it must repeat a row's
// numbers exactly.
struct JunctionCase {
  const char* name;
  testing::TmeshSketch sketch;
  std::pair<double, double> probe;
  std::vector<double> s_knots, t_knots;
};

TEST(TmeshKnotInference, RaysThroughTJunctionsFindTheFaceEdges) {
  // In the third case the ray up from (0.5, 1) starts with lateral 0.5 and reaches t = 2.5 at (0,
  // 2.5). The point 0.25 leaves 0.25 to go, and the next one, at 1, overshoots; the walk therefore
  // climbs from s = 0.25 by 2 to t = 4.5. In the fourth it arrives at (0.25, 2.5), which has no
  // connection up, so it steps back to s = 0 before climbing the same 2.
  const JunctionCase cases[] = {
      // Walk left, up the face height 2 and back right onto (0.5, 3), which
      // lies on the ray: the walk goes on from there to (0.5, 4).
      {"ray up through the gap",
       testing::facing_junctions(),
       {0.5, 1},
       {-0.25, 0, 0.5, 1.5, 3},
       {-0.25, 0, 1, 3, 4}},
      // The same from above: right, down, back left onto (0.5, 1).
      {"ray down through the gap",
       testing::facing_junctions(),
       {0.5, 3},
       {-0.25, 0, 0.5, 1.5, 3},
       {0, 1, 3, 4, 6}},
      {"crossing past a column short of the ray",
       testing::offset_column_above(),
       {0.5, 1},
       {-0.25, 0, 0.5, 1, 1.25},
       {-0.25, 0, 1, 2.5, 4.5}},
      {"column ending beside the ray",
       testing::column_ending_beside_ray(),
       {0.5, 1},
       {0, 0.25, 0.5, 1, 1.25},
       {-0.25, 0, 1, 2.5, 4.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sketched = sketch_mesh(c.sketch);
    ASSERT_TRUE(sketched.mesh.generate_knot_vectors().has_value());
    const auto& probe = sketched.at.at(c.probe);
    const auto& [sk, tk] = cached_pair(sketched.mesh, point_index(sketched.mesh, probe));
    EXPECT_EQ(knots_of(sk), c.s_knots);
    EXPECT_EQ(knots_of(tk), c.t_knots);
  }
}

// A cache that is present but empty differs from an absent one: inference over no points succeeds
// and still stores its result.
TEST(TmeshKnotInference, EmptyMeshStoresAnEmptyArray) {
  const Tmesh mesh;
  EXPECT_FALSE(mesh.has_knot_vectors());
  ASSERT_TRUE(mesh.generate_knot_vectors().has_value());
  ASSERT_TRUE(mesh.has_knot_vectors());
  EXPECT_TRUE((**mesh.knot_vectors()).empty());
}

// Broken meshes, as they may come from a file: each is refused with an
// error, never by looping or reading a dropped point, and stores nothing.
TEST(TmeshKnotInference, BrokenMeshesAreRefusedAndLeaveTheCacheAbsent) {
  struct Case {
    const char* name;
    std::function<Tmesh()> make;
    Kind expected;
  };
  // The point starts with four empty slots, and Up is the first ray tried. Its junction walk turns
  // left: an empty Left slot gives TmeshConnectionNotFound, while an edge condition there is a
  // slot without a neighbour and gives TmeshControlPointNotFound.
  const auto lone = [](bool left_edge) {
    auto p = loose_point({0, 0, 0}, 0, 0);
    if (left_edge) set_edge(p, TmeshDirection::Left, 1.0);
    return Tmesh({p});
  };
  const Case cases[] = {
      {"junction without a side connection", [&] { return lone(false); },
       Kind::TmeshConnectionNotFound},
      {"junction beside the border", [&] { return lone(true); }, Kind::TmeshControlPointNotFound},
      {"cycle of neighbours without a way up",
       [] {
         // Going left leads from p to q and back to p, and neither has an Up connection, so only
         // the step limit, taken from the mesh size, ends the walk.
         auto p = loose_point({0, 0, 0}, 0, 0);
         auto q = loose_point({1, 0, 0}, 1, 0);
         p->write()->connection(TmeshDirection::Left) = TmeshConnection::to_point(q, 1.0);
         q->write()->connection(TmeshDirection::Left) = TmeshConnection::to_point(p, 1.0);
         return Tmesh({p, q});
       },
       Kind::TmeshMalformedMesh},
      {"knot coordinate not a number",
       [] {
         // This constructor sets edge conditions in all four slots, so every ray succeeds and the
         // failure can come only from the check of the finished knots.
         auto p = std::make_shared<TmeshControlPoint>(core::Point3(0, 0, 0));
         p->write()->knot_coordinates = {std::numeric_limits<double>::quiet_NaN(), 0.0};
         return Tmesh({p});
       },
       Kind::TmeshMalformedMesh},
      {"neighbour dropped",
       [] {
         auto p = std::make_shared<TmeshControlPoint>(core::Point3(0, 0, 0));
         // The local handle is the only strong reference, so the point dies when the lambda
         // returns and the weak reference in p's Right slot then yields null.
         auto gone = std::make_shared<TmeshControlPoint>(core::Point3(1, 0, 0));
         p->write()->connection(TmeshDirection::Right) = TmeshConnection::to_point(gone, 1.0);
         return Tmesh({p});
       },
       Kind::TmeshControlPointNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Tmesh mesh = c.make();
    const auto result = mesh.generate_knot_vectors();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, c.expected);
    EXPECT_FALSE(mesh.has_knot_vectors());
  }
}

TEST(TmeshKnotInference, FailureKeepsThePreviousCache) {
  auto p = std::make_shared<TmeshControlPoint>(core::Point3(0, 0, 0));
  p->write()->knot_coordinates = {0, 0};
  const Tmesh mesh({p});
  ASSERT_TRUE(mesh.generate_knot_vectors().has_value());
  // Emptying Up turns the point into a junction whose Left slot is an edge condition, so the
  // second inference fails before its store.
  p->write()->connection(TmeshDirection::Up).reset();
  ASSERT_FALSE(mesh.generate_knot_vectors().has_value());
  ASSERT_TRUE(mesh.has_knot_vectors());
  // These are the knots of the first run: each edge interval of 1 counts once, and the outer knot
  // repeats.
  EXPECT_EQ(knots_of(cached_pair(mesh, 0).second), (std::vector<double>{-1, -1, 0, 1, 1}));
}

TEST(TmeshControlPointConnect, LinksBothWaysAndPlacesTheNeighbour) {
  const std::pair<TmeshDirection, std::pair<double, double>> cases[] = {
      {TmeshDirection::Up, {1, 2.5}},
      {TmeshDirection::Right, {1.5, 2}},
      {TmeshDirection::Down, {1, 1.5}},
      {TmeshDirection::Left, {0.5, 2}},
  };
  for (const auto& [d, expected] : cases) {
    // Both points need empty slots, since connect refuses even an edge condition. The 9, 9 of b is
    // a marker that must be overwritten; going Up by 0.5 from (1, 2) gives (1, 2.5).
    auto a = loose_point({0, 0, 0}, 1, 2);
    auto b = loose_point({1, 0, 0}, 9, 9);
    ASSERT_TRUE(TmeshControlPoint::connect(a, b, d, 0.5).has_value());
    // The slot is copied out, so the read guard is gone by the end of the statement.
    const auto forward = a->read()->connection(d);
    const auto backward = b->read()->connection(opposite(d));
    ASSERT_TRUE(forward && backward);
    EXPECT_TRUE(forward->connects_to(b.get()));
    EXPECT_TRUE(backward->connects_to(a.get()));
    EXPECT_EQ(forward->knot_interval, 0.5);
    EXPECT_EQ(backward->knot_interval, 0.5);
    EXPECT_EQ(b->knot_coordinates(), expected);
  }
}

TEST(TmeshControlPointConnect, RefusesSelfOccupiedSlotsAndBusyPoints) {
  auto a = loose_point({0, 0, 0}, 0, 0);
  auto b = loose_point({1, 0, 0}, 1, 0);
  EXPECT_EQ(TmeshControlPoint::connect(a, a, TmeshDirection::Right, 1).error().kind,
            Kind::TmeshExistingControlPoint);

  // Only b's side is occupied here; a's free slot must stay empty, or a one-sided connection would
  // remain.
  set_edge(b, TmeshDirection::Left, 2.0);
  EXPECT_EQ(TmeshControlPoint::connect(a, b, TmeshDirection::Right, 1).error().kind,
            Kind::TmeshExistingConnection);
  EXPECT_FALSE(a->read()->connection(TmeshDirection::Right).has_value());
  EXPECT_EQ(b->read()->connection(TmeshDirection::Left)->knot_interval, 2.0);

  // Freeing the slot again leaves the held lock as the only reason for the next refusal.
  b->write()->connection(TmeshDirection::Left).reset();
  {
    const auto reader = b->read();  // a reader blocks the write lock
    EXPECT_EQ(TmeshControlPoint::connect(a, b, TmeshDirection::Right, 1).error().kind,
              Kind::TmeshControlPointNotFound);
  }
  // connect takes a's write lock before it finds b busy, but writes nothing until it holds both.
  EXPECT_FALSE(a->read()->connection(TmeshDirection::Right).has_value());
  EXPECT_TRUE(TmeshControlPoint::connect(a, b, TmeshDirection::Right, 1).has_value());
}

TEST(TmeshCopy, RebuildsTheGraphWithNewPointsAndNoCache) {
  const auto sketched = sketch_mesh(testing::column_ending_beside_ray());
  const Tmesh& source = sketched.mesh;
  ASSERT_TRUE(source.generate_knot_vectors().has_value());
  // Knot coordinates are copied as they are, even where they do not follow
  // from the intervals.
  source.control_points()[0]->write()->knot_coordinates = {-7, 7};

  const Tmesh copy(source);
  EXPECT_FALSE(copy.has_knot_vectors());
  ASSERT_EQ(copy.size(), source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    // Each guard ends with its statement; the references stay valid because the state lives in the
    // points, and nothing writes to them during the loop.
    const auto& from = *source.control_points()[i]->read();
    const auto& to = *copy.control_points()[i]->read();
    EXPECT_NE(source.control_points()[i], copy.control_points()[i]);
    EXPECT_EQ(to.point, from.point);
    EXPECT_EQ(to.knot_coordinates, from.knot_coordinates);
    for (TmeshDirection d : kTmeshDirections) {
      const auto& a = from.connection(d);
      const auto& b = to.connection(d);
      ASSERT_EQ(a.has_value(), b.has_value());
      if (!a) continue;
      EXPECT_EQ(a->knot_interval, b->knot_interval);
      ASSERT_EQ(a->is_point_connection(), b->is_point_connection());
      if (a->is_point_connection()) {
        // Handles differ between the two meshes, so neighbours are matched by their list index.
        EXPECT_EQ(copy.index_of(b->neighbour_point().get()),
                  source.index_of(a->neighbour_point().get()));
      }
    }
  }

  copy.control_points()[1]->write()->point = {9, 9, 9};
  EXPECT_NE(source.control_points()[1]->point(), core::Point3(9, 9, 9));
}

TEST(TmeshCopy, NeighbourOutsideTheListStopsTheCopy) {
  auto p = std::make_shared<TmeshControlPoint>(core::Point3(0, 0, 0));
  // The stranger stays alive through the copy, so its handle is not null; it is refused because
  // the source's list does not hold it.
  auto stranger = std::make_shared<TmeshControlPoint>(core::Point3(1, 0, 0));
  p->write()->connection(TmeshDirection::Right) = TmeshConnection::to_point(stranger, 1.0);
  const Tmesh mesh({p});
  EXPECT_EQ(testing::stop_text([&] { const Tmesh copy(mesh); }),
            "All connected points must be stored in tmesh control_points vector");
}

TEST(TmeshOwnership, DroppingTheMeshReleasesItsConnectedPoints) {
  std::weak_ptr<TmeshControlPoint> watched;
  {
    auto sketched = sketch_mesh(testing::facing_junctions());
    sketched.at.clear();  // only the mesh holds the points now
    // Index 5 is the point (0.5, 1), linked to neighbours left, right and below. If connections
    // held strong references, these cycles would keep it alive after the list is gone.
    watched = sketched.mesh.control_points()[5];
    Tmesh moved(std::move(sketched.mesh));
    EXPECT_EQ(sketched.mesh.size(), 0u);
    EXPECT_FALSE(watched.expired());
  }
  EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace vantorel::kernel::geometry
