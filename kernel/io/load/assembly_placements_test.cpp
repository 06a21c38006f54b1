#include "kernel/io/load/assembly_placements.hpp"

#include <gtest/gtest.h>

namespace vantorel::kernel::io::load {
namespace {

using core::Matrix4;
using Path = std::vector<std::uint64_t>;

Matrix4 move(double x, double y, double z) { return Matrix4::from_translation({x, y, z}); }

void occurs(AssemblyGraph& g, std::uint64_t occurrence, std::uint64_t parent, std::uint64_t child,
            Matrix4 transform = Matrix4::identity()) {
  g.occurrences_by_child[child].push_back({occurrence, parent, transform});
}

std::vector<Path> paths(const std::vector<WorldPlacement>& placements) {
  std::vector<Path> out;
  for (const WorldPlacement& p : placements) out.push_back(p.path);
  return out;
}

TEST(AssemblyPlacements, AComponentIsPlacedThroughEveryPathFromTheTop) {
  // P (#100) in S1 (#101, occurrence 10) and in S2 (#102, occurrence 11);
  // S1 twice in T (#103, occurrences 1 and 2), S2 once (occurrence 3).
  AssemblyGraph g;
  occurs(g, 1, 103, 101, move(1, 0, 0));
  occurs(g, 2, 103, 101, move(2, 0, 0));
  occurs(g, 3, 103, 102, move(3, 0, 0));
  occurs(g, 10, 101, 100, move(0, 10, 0));
  occurs(g, 11, 102, 100, move(0, 11, 0));
  PlacementCaches caches;
  const auto placed = definition_world_placements(100, g, caches);
  EXPECT_EQ(paths(placed), (std::vector<Path>{{1, 10}, {2, 10}, {3, 11}}));
  EXPECT_EQ(placed[0].transform, move(1, 10, 0));
  EXPECT_EQ(placed[2].transform, move(3, 11, 0));
  // Asked again, the cached list; a definition that is no component: the root.
  EXPECT_EQ(definition_world_placements(100, g, caches), placed);
  EXPECT_EQ(definition_world_placements(103, g, caches), std::vector<WorldPlacement>{{}});
}

TEST(AssemblyPlacements, ACycleEndsWhereItCloses) {
  AssemblyGraph g;
  occurs(g, 50, 21, 20);  // 20 in 21
  occurs(g, 51, 20, 21);  // 21 in 20
  occurs(g, 52, 30, 21);  // and 21 also in the root 30
  PlacementCaches caches;
  EXPECT_EQ(paths(definition_world_placements(21, g, caches)),
            (std::vector<Path>{{50, 51}, {52}}));
  PlacementCaches fresh;
  EXPECT_EQ(paths(definition_world_placements(20, g, fresh)),
            (std::vector<Path>{{51, 50}, {52, 50}}));
}

TEST(AssemblyPlacements, ListsStopAtTheCap) {
  // A part 500 times in a sub-assembly that is 500 times in the top.
  AssemblyGraph g;
  for (std::uint64_t k = 1; k <= 500; ++k) occurs(g, k, 1, 2);
  for (std::uint64_t k = 1; k <= 500; ++k) occurs(g, 1000 + k, 2, 3);
  PlacementCaches caches;
  const auto placed = definition_world_placements(3, g, caches);
  ASSERT_EQ(placed.size(), kMaxPlacementsPerList);
  EXPECT_EQ(placed.front().path, (Path{1, 1001}));
  EXPECT_EQ(placed[1].path, (Path{2, 1001}));
  EXPECT_EQ(placed.back().path, (Path{500, 1200}));
  EXPECT_FALSE(caches.cut);
}

TEST(AssemblyPlacements, DeepChainsWalkOnTheHeapAndStayWithinTheBudget) {
  // 2,000 levels keep their whole path; 50,000 levels (whose paths would
  // need 1.25e9 words) run out of budget without exhausting the stack.
  for (const std::uint64_t levels : {std::uint64_t{2000}, std::uint64_t{50000}}) {
    AssemblyGraph g;
    for (std::uint64_t d = 0; d + 1 < levels; ++d) occurs(g, 1'000'000 + d, d + 1, d, move(1, 0, 0));
    PlacementCaches caches;
    const auto placed = definition_world_placements(0, g, caches);
    ASSERT_EQ(placed.size(), 1u);
    if (levels == 2000) {
      EXPECT_EQ(placed[0].path.size(), levels - 1);
      EXPECT_EQ(placed[0].path.front(), 1'000'000 + levels - 2);  // outermost first
      EXPECT_EQ(placed[0].transform, move(static_cast<double>(levels - 1), 0, 0));
      EXPECT_FALSE(caches.cut);
    } else {
      EXPECT_TRUE(caches.cut);
    }
  }
}

TEST(AssemblyPlacements, ClassInstancesComposeWithTheirHoldersPlacements) {
  // Class 5 instanced twice in class 6, which belongs to definition 7,
  // placed by occurrence 70 in 8. Class 9 is instanced in itself.
  AssemblyGraph g;
  g.class_instances[5] = {{6, move(1, 0, 0)}, {6, move(2, 0, 0)}};
  g.class_definitions[6] = {7};
  occurs(g, 70, 8, 7, move(0, 0, 3));
  g.class_instances[9] = {{9, move(4, 0, 0)}};
  PlacementCaches caches;
  const auto placed = class_world_placements(5, g, caches);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0], (WorldPlacement{{70}, move(1, 0, 3)}));
  EXPECT_EQ(placed[1], (WorldPlacement{{70}, move(2, 0, 3)}));
  EXPECT_TRUE(class_world_placements(12, g, caches).empty());
  const auto self = class_world_placements(9, g, caches);
  EXPECT_EQ(self, (std::vector<WorldPlacement>{{{}, move(8, 0, 0)}}));
}

TEST(AssemblyPlacements, PruningKeepsTheDeepestDefinitions) {
  AssemblyGraph g;
  occurs(g, 1, 10, 11);  // 11 in 10
  occurs(g, 2, 11, 12);  // 12 in 11
  const std::set<std::uint64_t> all{10, 12, 13};
  EXPECT_EQ(prune_shell_definitions(all, g.occurrences_by_child, false),
            (std::set<std::uint64_t>{12, 13}));
  // With placements already there, roots (13 is no component) add nothing.
  EXPECT_EQ(prune_shell_definitions(all, g.occurrences_by_child, true),
            (std::set<std::uint64_t>{12}));
  // Two definitions inside each other are ancestors of each other.
  occurs(g, 3, 12, 10);
  EXPECT_EQ(prune_shell_definitions({10, 12}, g.occurrences_by_child, false),
            (std::set<std::uint64_t>{}));
  // A member above nothing but itself (through the cycle) stays.
  EXPECT_EQ(prune_shell_definitions({10}, g.occurrences_by_child, false),
            (std::set<std::uint64_t>{10}));

  // Every member of a 20,000-level chain: only the bottom one remains.
  AssemblyGraph chain;
  std::set<std::uint64_t> members;
  for (std::uint64_t d = 0; d < 20000; ++d) {
    members.insert(d);
    if (d + 1 < 20000) occurs(chain, 100000 + d, d + 1, d);
  }
  EXPECT_EQ(prune_shell_definitions(members, chain.occurrences_by_child, false),
            (std::set<std::uint64_t>{0}));
}

}  // namespace
}  // namespace vantorel::kernel::io::load
