/*
 * Checks the shared handles, then the vertices, edges, wires, faces and solids built on them.
 * Identity is the thread through the tests: ids follow the shared block rather than the value, so
 * copies and inverses keep an id while equal values in new handles get another. Use counts show
 * who holds a handle at a given moment. Refusals are tested through the error of try_new and, for
 * the constructors of Edge and Solid, through the panic text.
 */
#include "kernel/topology/topology.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::topology {
namespace {

using geometry::Line;
using geometry::testing::stop_text;

// Each call makes a new curve, so edges built from separate calls do not share a curve handle.
Curve segment(Point3 a, Point3 b) { return Curve(Line<Point3>{a, b}); }

// Three edges of a triangle a → b → c → a.
struct Triangle {
  // Members are initialised in declaration order, so the vertices must stay ahead of the edges and
  // the plane that read them.
  Vertex a{Point3(0, 0, 0)}, b{Point3(1, 0, 0)}, c{Point3(0, 1, 0)};
  Edge ab{a, b, segment(a.point(), b.point())};
  Edge bc{b, c, segment(b.point(), c.point())};
  Edge ca{c, a, segment(c.point(), a.point())};
  Shared<Surface> plane{Surface(geometry::Plane{a.point(), b.point(), c.point()})};
};

// Ids are collected in walk order. Orientations are appended to flags without clearing it, so a
// caller that reuses the vector must empty it first.
std::vector<EdgeId> walk_ids(const Face& face, std::vector<bool>* flags = nullptr) {
  std::vector<EdgeId> ids;
  face.for_each_walked_edge([&](const Edge& e) {
    ids.push_back(e.id());
    if (flags) flags->push_back(e.orientation());
  });
  return ids;
}

// ---------------------------------------------------------------- handle

TEST(SharedHandle, CopiesShareOneIdentityAndCountTheirHolders) {
  Shared<Point3> a(Point3(1, 2, 3));
  EXPECT_EQ(a.use_count(), 1u);
  {
    const Shared<Point3> b = a;
    Shared<Point3> moved = std::move(Shared<Point3>(b));  // a move copies: never empty
    EXPECT_TRUE(b.same_as(a));
    EXPECT_EQ(moved.address(), a.address());
    // The three holders are a, b and moved; the temporary that moved was built from is already
    // gone.
    EXPECT_EQ(a.use_count(), 3u);
    moved = Shared<Point3>(Point3(0, 0, 0));  // reassigning releases the old block
    EXPECT_EQ(a.use_count(), 2u);
    EXPECT_EQ(moved.use_count(), 1u);
  }
  EXPECT_EQ(a.use_count(), 1u);
  const Shared<Point3> equal_value(Point3(1, 2, 3));
  EXPECT_FALSE(equal_value.same_as(a));  // identity is the block, not the value
}

// Thread 0 stores points whose three coordinates are equal while the other three threads read, so
// a read that mixes two writes shows up as unequal coordinates.
TEST(SharedHandle, ReadsAndWritesHoldTheLockForTheWholeValue) {
  Shared<Point3> shared(Point3(0, 0, 0));
  Shared<long> counter(0L);
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        if (t == 0) {
          shared.set(Point3(i, i, i));
        } else {
          const Point3 p = shared.get();
          // Several readers may set the flag at once, hence the atomic.
          if (p.x != p.y || p.y != p.z) torn = true;
        }
        counter.update([](long& c) { ++c; });
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(torn.load());
  // A lost increment would leave the sum below 80000.
  EXPECT_EQ(counter.get(), 4 * 20000);
  // Only thread 0 writes the point, so its last value, i = 19999, must remain.
  EXPECT_EQ(shared.read([](const Point3& p) { return p.x; }), 19999.0);
}

TEST(SharedHandleDeathTest, AnIncrementPastTheMaximumAbortsInsteadOfWrapping) {
  // The threadsafe style re-executes the test binary for the dying child instead of continuing
  // from a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Starting one below the maximum lets the first increment succeed and makes the second the one
  // that must abort.
  std::atomic<std::uint32_t> count{std::numeric_limits<std::uint32_t>::max() - 1};
  shared_detail::increment_count(count);
  EXPECT_EQ(count.load(), std::numeric_limits<std::uint32_t>::max());
  EXPECT_DEATH(shared_detail::increment_count(count), "shared handle count overflow");
}

// ---------------------------------------------------------------- vertices, edges

TEST(Vertex, IdentityIsTheSharedPointNotItsValue) {
  const Vertex v(Point3(1, 0, 0));
  const Vertex copy = v;
  const Vertex other(Point3(1, 0, 0));
  EXPECT_EQ(copy.id(), v.id());
  EXPECT_NE(other.id(), v.id());
  EXPECT_EQ(v.stable_id(), 0u);
  // The holders are v and copy; other has a block of its own.
  EXPECT_EQ(v.point_handle().use_count(), 2u);
}

TEST(Edge, InverseIsTheSameEdgeWithSwappedEnds) {
  Triangle t;
  const Edge inv = t.ab.inverse();
  EXPECT_EQ(inv.id(), t.ab.id());
  EXPECT_FALSE(inv.orientation());
  EXPECT_EQ(inv.front().id(), t.b.id());
  EXPECT_EQ(inv.back().id(), t.a.id());
  // The stored pair stays: first at the curve's start.
  EXPECT_EQ(inv.vertices().first.id(), t.a.id());
  // The edge and its inverse hold one curve block between them, which is why their ids agree.
  EXPECT_EQ(inv.curve_handle().use_count(), 2u);
}

TEST(Edge, EqualCurvesInSeparateHandlesAreDifferentEdges) {
  Triangle t;
  // Same vertices and same geometry, but a new curve handle: the edge id does not come from the
  // end points or the curve's value.
  const Edge twin(t.a, t.b, segment(t.a.point(), t.b.point()));
  EXPECT_NE(twin.id(), t.ab.id());
}

TEST(Edge, SameVertexAtBothEndsIsRefusedEvenForAClosedCurve) {
  const Vertex v(Point3(1, 0, 0));
  const Curve closed = testing::half_circle(1.0, 0.0, 0.0);
  // The same refusal is checked on both paths: the constructor stops with a message, try_new hands
  // back the error.
  EXPECT_EQ(stop_text([&] { (void)Edge(v, v, closed); }),
            "Edge::new: front and back vertices must differ: SameVertex");
  const auto refused = Edge::try_new(v, v, Shared<Curve>(closed));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), TopologyError::SameVertex);
}

// ---------------------------------------------------------------- walking

TEST(FaceWalk, AReversedFaceWalksBackwardsWithEveryEdgeInverted) {
  Triangle t;
  Face face = Face::try_new({Wire{t.ab, t.bc, t.ca}}, t.plane).value();
  std::vector<bool> flags;
  EXPECT_EQ(walk_ids(face, &flags), (std::vector<EdgeId>{t.ab.id(), t.bc.id(), t.ca.id()}));
  EXPECT_EQ(flags, (std::vector<bool>{true, true, true}));

  face.invert();
  flags.clear();
  EXPECT_EQ(walk_ids(face, &flags), (std::vector<EdgeId>{t.ca.id(), t.bc.id(), t.ab.id()}));
  EXPECT_EQ(flags, (std::vector<bool>{false, false, false}));
  std::vector<VertexId> fronts;
  face.for_each_walked_edge([&](const Edge& e) { fronts.push_back(e.front().id()); });
  // The reversed walk runs a → c, c → b, b → a, so the fronts are a, c, b.
  EXPECT_EQ(fronts, (std::vector<VertexId>{t.a.id(), t.c.id(), t.b.id()}));

  face.invert();
  EXPECT_EQ(walk_ids(face), (std::vector<EdgeId>{t.ab.id(), t.bc.id(), t.ca.id()}));
}

TEST(FaceWalk, WalkedEdgesHoldTheHandlesOnlyWhileTheyLive) {
  Triangle t;
  const Face face = Face::try_new({Wire{t.ab, t.bc, t.ca}}, t.plane).value();
  // Taken after the face is built, because the wire's copies of the edge also hold the curve; only
  // the change from here on matters.
  const std::uint32_t before = t.ab.curve_handle().use_count();
  auto iters = face.boundary_iters();
  ASSERT_EQ(iters.size(), 1u);
  {
    // The iterator yields an edge by value, and that copy accounts for the one extra holder until
    // the block ends.
    const std::optional<Edge> first = iters[0].next();
    ASSERT_TRUE(first);
    EXPECT_EQ(t.ab.curve_handle().use_count(), before + 1);
  }
  EXPECT_EQ(t.ab.curve_handle().use_count(), before);
  // One of the three edges was taken above, so two steps remain before the end.
  EXPECT_TRUE(iters[0].next());
  EXPECT_TRUE(iters[0].next());
  EXPECT_FALSE(iters[0].next());
}

TEST(FaceWalk, AWireBuiltFromBothEndsWalksInItsLogicalOrder) {
  Triangle t;
  Wire wrapped;
  wrapped.push_back(t.bc);
  wrapped.push_back(t.ca);
  // Pushed last but first in the wire: the walk must follow the wire's order, not the order of
  // insertion.
  wrapped.push_front(t.ab);
  const Face face = Face::try_new({wrapped}, t.plane).value();
  EXPECT_EQ(walk_ids(face), (std::vector<EdgeId>{t.ab.id(), t.bc.id(), t.ca.id()}));
}

// ---------------------------------------------------------------- face checks

TEST(FaceNew, RefusesTheFirstBadWireByTheFirstFailingTest) {
  Triangle t;
  const Vertex d(Point3(5, 5, 0)), e(Point3(6, 5, 0)), f(Point3(5, 6, 0));
  // The triangle d → e → f shares no vertex with t, so both can bound one face.
  const Edge de(d, e, segment(d.point(), e.point()));
  const Edge ef(e, f, segment(e.point(), f.point()));
  const Edge fd(f, d, segment(f.point(), d.point()));
  // a → b → a → c → a closes but meets a twice.
  const Edge ba(t.b, t.a, segment(t.b.point(), t.a.point()));
  const Edge ac = t.ca.inverse();
  // A second triangle through a: disjointness fails only at the end.
  const Vertex g(Point3(-1, 0, 0)), h(Point3(-1, -1, 0));
  const Edge ag(t.a, g, segment(t.a.point(), g.point()));
  const Edge gh(g, h, segment(g.point(), h.point()));
  const Edge ha(h, t.a, segment(h.point(), t.a.point()));
  struct Case {
    const char* name;
    std::vector<Wire> wires;
    // Empty when the face must be accepted.
    std::optional<TopologyError> expected;
  };
  // The order of the tests shows in the mixed cases. An open first wire is reported although the
  // second is empty, and a → g → h fails as open although it also shares a, since sharing is
  // looked at only after every wire has passed alone. In the case of edges that do not meet, ab
  // ends at b while ca starts at c.
  const std::vector<Case> cases{
      {"two good disjoint wires", {Wire{t.ab, t.bc, t.ca}, Wire{de, ef, fd}}, std::nullopt},
      {"empty wire", {Wire{}}, TopologyError::EmptyWire},
      {"open wire", {Wire{t.ab, t.bc}}, TopologyError::NotClosedWire},
      {"edges that do not meet", {Wire{t.ab, t.ca, t.bc}}, TopologyError::NotClosedWire},
      {"closed but not simple", {Wire{t.ab, ba, ac, t.ca}}, TopologyError::NotSimpleWire},
      {"earlier wire wins", {Wire{t.ab, t.bc}, Wire{}}, TopologyError::NotClosedWire},
      {"shared vertex", {Wire{t.ab, t.bc, t.ca}, Wire{ag, gh, ha}}, TopologyError::NotDisjointWires},
      {"bad wire before sharing", {Wire{t.ab, t.bc, t.ca}, Wire{ag, gh}}, TopologyError::NotClosedWire},
  };
  for (const Case& c : cases) {
    const auto face = Face::try_new(c.wires, t.plane);
    if (c.expected) {
      // The case name tells which row of the table failed.
      ASSERT_FALSE(face) << c.name;
      EXPECT_EQ(face.error(), *c.expected) << c.name;
    } else {
      EXPECT_TRUE(face) << c.name;
    }
  }
}

TEST(Wire, SimpleOpenWireMayNotReturnToAnEarlierVertex) {
  Triangle t;
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_TRUE((Wire{t.ab, t.bc}).is_simple());
  EXPECT_FALSE((Wire{t.ab, t.bc}).is_closed());
  EXPECT_FALSE((Wire{t.ab, t.bc, t.bc.inverse()}).is_simple());  // ends at b, met before
  const Wire back = Wire{t.ab, t.bc, t.ca}.inverse();
  EXPECT_TRUE(back.is_closed());
  EXPECT_EQ(back.at(0).id(), t.ca.id());
  // The inverse starts with ca reversed, which runs a → c.
  EXPECT_EQ(back.front_vertex()->id(), t.a.id());
}

// ---------------------------------------------------------------- solids

TEST(Solid, NewChecksEveryShellAndStopsWithTheErrorText) {
  // The text after the prefix is the error's to_string sentence, whereas Edge prints its debug
  // name.
  EXPECT_EQ(stop_text([] { (void)Solid(std::vector<Shell>{Shell{}}); }),
            "Solid::new: This shell is empty.");
  testing::BuiltShell cube = testing::unit_cube();
  // Without one face, the edges that bordered it belong to a single face, so the shell is no
  // longer closed.
  cube.faces.pop_back();
  const auto open = Solid::try_new({Shell{cube.faces}});
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error(), TopologyError::NotClosedShell);
}

TEST(Solid, ACubeWithAnInwardCubeVoidIsASolidOfTwoShells) {
  const auto outer = testing::build_shell(testing::cube_points({0, 0, 0}, 3.0), testing::cube_loops());
  auto inner = testing::build_shell(testing::cube_points({1, 1, 1}, 1.0), testing::cube_loops());
  // Flipping each face turns the inner shell towards the void.
  for (Face& f : inner.faces) f.invert();
  Solid solid({Shell{outer.faces}, Shell{inner.faces}});
  EXPECT_EQ(solid.boundaries().size(), 2u);
  // The allocator holds the next id to give out: it starts at 1, hands out 1 and moves on to 2. A
  // fresh vertex reports 0, which is therefore not among the ids given here.
  EXPECT_EQ(solid.id_allocator(), 1u);
  EXPECT_EQ(solid.allocate_stable_id(), 1u);
  EXPECT_EQ(solid.id_allocator(), 2u);
}

}  // namespace
}  // namespace vantorel::kernel::topology
