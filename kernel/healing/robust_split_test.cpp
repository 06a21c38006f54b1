#include "kernel/healing/robust_split.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <string>

#include "kernel/healing/testing/healing_test_shells.hpp"

namespace vantorel::kernel::healing {
namespace {

using namespace testing;

constexpr double kPi = std::numbers::pi;

TEST(HealingTolerances, ClampBothWays) {
  struct Case {
    double size, sliver, model;
  } cases[] = {{1000, 0.001, 0.05}, {10, 1e-5, 0.01}, {0.05, 1e-5, 1e-4}, {5e5, 0.5, 0.05}, {1e12, 1e6, 1e5}};
  for (const Case& c : cases) {
    const HealingTolerances t = healing_tolerances(c.size);
    EXPECT_DOUBLE_EQ(t.sliver, c.sliver) << c.size;
    EXPECT_DOUBLE_EQ(t.model, c.model) << c.size;
  }
}

TEST(RobustSplit, CylinderWithClosedCirclesBecomesAValidSolid) {
  // The circles are closed edges and the side face has two open loops: the
  // circles are cut, the side gets a seam and is cut into two halves.
  auto shell = robust_split(cylinder_with_closed_circles(1.0, 2.0), 3.0);
  ASSERT_TRUE(shell) << to_string(shell.error());
  EXPECT_EQ(shell->faces.size(), 4u);
  expect_valid_solid(*shell, kPi * 2.0, 0.02);
}

TEST(RobustSplit, SeamThroughAHoleCutsTheHoleAndMergesItIntoTheSeamLoop) {
  // The seam from the bottom circle to the top one runs through the hole:
  // the hole's edges are cut where it crosses, and the loops are traced over
  // the cut pieces.
  auto shell = robust_split(cylinder_with_plugged_hole(1.0, 2.0), 3.0);
  ASSERT_TRUE(shell) << to_string(shell.error());
  expect_valid_solid(*shell, kPi * 2.0, 0.02);
}

TEST(RobustSplit, FaceRunningOverItsSeamTwiceIsCutInTwo) {
  auto shell = robust_split(cylinder_with_seam(1.0, 2.0), 3.0);
  ASSERT_TRUE(shell) << to_string(shell.error());
  EXPECT_EQ(shell->faces.size(), 4u);
  for (const auto& face : shell->faces)
    for (const auto& wire : face.boundaries()) EXPECT_TRUE(wire.is_simple());
  expect_valid_solid(*shell, kPi * 2.0, 0.02);
}

TEST(RobustSplit, SoundShellComesThroughUnchanged) {
  const CompressedShell input = cube();
  auto shell = robust_split(topology::deep_copy(input), std::sqrt(3.0));
  ASSERT_TRUE(shell);
  ASSERT_EQ(shell->faces.size(), 6u);
  for (std::size_t f = 0; f < 6; ++f) EXPECT_EQ(shell->faces[f].boundaries()[0].size(), 4u);
  expect_valid_solid(*shell, 1.0, 1e-9);
}

// A cube whose front-top edge (4 → 5) is doubled: the top face uses one
// copy, the front face the other, and a two-edge face lies between them.
CompressedShell cube_with_sliver() {
  CompressedShell s = cube();
  std::size_t a = 0;
  bool top_forward = true;
  for (const CompressedEdgeIndex& u : s.faces[1].boundaries[0])
    if (s.edges[u.index].vertices == std::pair<std::size_t, std::size_t>{4, 5} ||
        s.edges[u.index].vertices == std::pair<std::size_t, std::size_t>{5, 4}) {
      a = u.index;
      top_forward = u.orientation;
    }
  const std::size_t b = s.edges.size();
  s.edges.push_back({s.edges[a].vertices, line(s.vertices[s.edges[a].vertices.first],
                                               s.vertices[s.edges[a].vertices.second])});
  bool front_forward = true;
  for (CompressedEdgeIndex& u : s.faces[2].boundaries[0])
    if (u.index == a) {
      u.index = b;
      front_forward = u.orientation;
    }
  s.faces.push_back({{{{a, !top_forward}, {b, !front_forward}}}, true,
                     plane({0, 0, 1}, {1, 0, 1}, {0, 1, 1})});
  s.face_stable_ids = std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7};
  return s;
}

TEST(RobustSplit, SliverBetweenTwoFacesIsRemoved) {
  CompressedShell s = cube_with_sliver();
  auto shell = robust_split(std::move(s), std::sqrt(3.0));
  ASSERT_TRUE(shell) << to_string(shell.error());
  EXPECT_EQ(shell->faces.size(), 6u);
  EXPECT_EQ(shell->faces[5].stable_id(), 6u);
  expect_valid_solid(*shell, 1.0, 1e-9);
}

TEST(RobustSplit, EdgeThroughANeighboursVertexIsCutThere) {
  // The front face is two halves meeting at x = 0.5; the bottom and top
  // faces still use the whole front edges, which run through the halves'
  // middle vertices. After the cut both sides of each crack use the same
  // vertices, and the shell encloses the unit cube.
  CompressedShell s = cube();
  const std::size_t m0 = s.vertices.size(), m1 = m0 + 1;
  s.vertices.emplace_back(0.5, 0, 0);
  s.vertices.emplace_back(0.5, 0, 1);
  auto add = [&](std::size_t a, std::size_t b) {
    s.edges.push_back({{a, b}, line(s.vertices[a], s.vertices[b])});
    return s.edges.size() - 1;
  };
  auto existing = [&](std::size_t a, std::size_t b) {
    for (std::size_t e = 0; e < s.edges.size(); ++e)
      if (s.edges[e].vertices == std::pair{a, b}) return CompressedEdgeIndex{e, true};
      else if (s.edges[e].vertices == std::pair{b, a}) return CompressedEdgeIndex{e, false};
    ADD_FAILURE() << "no edge " << a << "-" << b;
    return CompressedEdgeIndex{};
  };
  const std::size_t e0 = add(0, m0), e1 = add(m0, 1), e2 = add(m0, m1), e3 = add(4, m1),
                    e4 = add(m1, 5);
  const CompressedEdgeIndex up_right = existing(1, 5), down_left = existing(4, 0);
  // Loops 0 → m0 → m1 → 4 → 0 and m0 → 1 → 5 → m1 → m0 (outward, normal −y),
  // in place of the cube's front face.
  s.faces[2] = {{{{e0, true}, {e2, true}, {e3, false}, down_left}}, true,
                plane({0, 0, 0}, {0.5, 0, 0}, {0, 0, 1})};
  s.faces.push_back({{{{e1, true}, up_right, {e4, false}, {e2, false}}}, true,
                     plane({0.5, 0, 0}, {1, 0, 0}, {0.5, 0, 1})});
  auto shell = robust_split(std::move(s), std::sqrt(3.0));
  ASSERT_TRUE(shell) << to_string(shell.error());
  // Every directed pair of vertices is walked once each way.
  std::map<std::pair<const void*, const void*>, int> pairs;
  topology::for_each_edge_use(shell->faces, [&](std::size_t, const topology::Edge& e) {
    ++pairs[{e.front().point_handle().address(), e.back().point_handle().address()}];
  });
  for (const auto& [pair, count] : pairs) {
    EXPECT_EQ(count, 1);
    EXPECT_EQ(pairs.count({pair.second, pair.first}), 1u);
  }
  EXPECT_EQ(pairs.size(), 2u * 15u);
  EXPECT_NEAR(meshed_volume(*shell, 0.005), 1.0, 1e-9);
}

TEST(RobustSplit, CutShellThatOnlyTheRepairRebuildsGivesTheRepairedShell) {
  // A face that walks one edge out and back (a → b → a) is a valid wire;
  // the isolated vertex on that edge cuts it, the wire then passes the
  // vertex twice, and the repair drops the out-and-back spike.
  CompressedShell s;
  s.vertices = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0.5, 0, 0)};
  s.edges.push_back({{0, 1}, line(s.vertices[0], s.vertices[1])});
  s.faces.push_back({{{{0, true}, {0, false}}}, true, plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
  s.faces.push_back({{{{0, false}, {0, true}}}, true, plane({0, 0, 0}, {0, 1, 0}, {1, 0, 0})});
  auto shell = robust_split(std::move(s), 1.0);
  ASSERT_TRUE(shell) << to_string(shell.error());
  ASSERT_EQ(shell->faces.size(), 2u);
  // The kept wire runs over the first piece only: 0 → 0.5 → 0.
  const auto& wire = shell->faces[0].boundaries()[0];
  ASSERT_EQ(wire.size(), 2u);
  EXPECT_EQ(wire.at(0).back().point(), Point3(0.5, 0, 0));
}

// A shell no phase or repair can rebuild: an open wire.
CompressedShell open_wire() {
  CompressedShell s;
  s.vertices = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
  s.edges.push_back({{0, 1}, line(s.vertices[0], s.vertices[1])});
  s.edges.push_back({{1, 2}, line(s.vertices[1], s.vertices[2])});
  s.faces.push_back({{{{0, true}, {1, true}}}, true, plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
  return s;
}

TEST(RobustSplit, FailureReportsTheFirstRebuildError) {
  // An open wire: every rebuild fails, the first one with NotClosedWire.
  auto shell = robust_split(open_wire(), 1.0);
  ASSERT_FALSE(shell);
  EXPECT_EQ(to_string(shell.error()), "This wire is not closed.");
}

// A caller that can make the shell again is asked for it only when the last
// try is reached; the answers are those of the healing that holds a copy.
// That try rebuilds what it is given, its slivers removed as the first time.
TEST(RobustSplit, TheBackupIsMadeAgainOnlyForTheLastTry) {
  const struct {
    const char* name;
    CompressedShell shell;
    double size;
  } cases[] = {
      {"sound cube", cube(), std::sqrt(3.0)},
      {"closed circles", cylinder_with_closed_circles(1.0, 2.0), 3.0},
      {"seam run over twice", cylinder_with_seam(1.0, 2.0), 3.0},
      {"sliver", cube_with_sliver(), std::sqrt(3.0)},
      {"open wire", open_wire(), 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    const ShellAgain again = [&] {
      ++asked;
      return std::optional(topology::deep_copy(c.shell));
    };
    const auto copied = robust_split(topology::deep_copy(c.shell), c.size);
    const auto remade = robust_split(topology::deep_copy(c.shell), c.size, again);
    ASSERT_EQ(copied.has_value(), remade.has_value());
    EXPECT_EQ(asked, copied ? 0 : 1);
    if (!copied) {
      EXPECT_EQ(copied.error(), remade.error());
      continue;
    }
    ASSERT_EQ(copied->faces.size(), remade->faces.size());
    for (std::size_t f = 0; f < copied->faces.size(); ++f) {
      EXPECT_EQ(copied->faces[f].stable_id(), remade->faces[f].stable_id());
      ASSERT_EQ(copied->faces[f].boundaries().size(), remade->faces[f].boundaries().size());
      for (std::size_t w = 0; w < copied->faces[f].boundaries().size(); ++w)
        EXPECT_EQ(copied->faces[f].boundaries()[w].size(), remade->faces[f].boundaries()[w].size());
    }
  }
  // What the last try is handed is what it rebuilds, without its sliver.
  const auto restored =
      robust_split(open_wire(), 1.0, [] { return std::optional(cube_with_sliver()); });
  ASSERT_TRUE(restored) << to_string(restored.error());
  EXPECT_EQ(restored->faces.size(), 6u);
  expect_valid_solid(*restored, 1.0, 1e-9);
  // Nothing to try: the first error.
  const auto none = robust_split(open_wire(), 1.0, [] { return std::optional<CompressedShell>(); });
  ASSERT_FALSE(none);
  EXPECT_EQ(to_string(none.error()), "This wire is not closed.");
}

TEST(RobustSplit, RecordNamingAMissingEdgeIsRefusedUnhealed) {
  CompressedShell s = cylinder_with_closed_circles(1.0, 2.0);
  s.faces[2].boundaries[1][0].index = 9;
  auto shell = robust_split(std::move(s), 3.0);
  ASSERT_FALSE(shell);
  // The closed edges are not cut first: the rebuild stops at them.
  EXPECT_EQ(shell.error(), topology::TopologyError::SameVertex);
}

TEST(RobustSplit, SwitchesSkipOrForceThePassThroughSplitAndTrace) {
  struct Case {
    bool force, disable;
    const char* skipped;
  } cases[] = {{false, false, "true"}, {true, false, "false"}, {true, true, "true"}};
  for (const Case& c : cases) {
    // One face only: skipped unless forced; the disable switch wins.
    CompressedShell s = cube();
    s.faces.erase(s.faces.begin() + 1, s.faces.end());
    ::setenv("MT_BOOL_TRACE", "", 1);
    if (c.force) ::setenv("MT_BOOL_FORCE_SINGLE_FACE_PASS_THROUGH", "", 1);
    if (c.disable) ::setenv("MT_BOOL_DISABLE_PASS_THROUGH_SPLIT", "x", 1);
    ::testing::internal::CaptureStderr();
    auto shell = robust_split(std::move(s), 1.0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("MT_BOOL_TRACE");
    ::unsetenv("MT_BOOL_FORCE_SINGLE_FACE_PASS_THROUGH");
    ::unsetenv("MT_BOOL_DISABLE_PASS_THROUGH_SPLIT");
    ASSERT_TRUE(shell);
    EXPECT_EQ(err.find("trace bool robust_split start vertices=8 edges=12 faces=1\n"), 0u) << err;
    EXPECT_NE(err.find("trace bool robust_split after_edges elapsed_ms="), std::string::npos);
    EXPECT_NE(err.find(std::string(" skipped=") + c.skipped + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" changed=false\n"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace vantorel::kernel::healing
