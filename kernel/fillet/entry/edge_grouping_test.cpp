#include "kernel/fillet/entry/edge_grouping.hpp"

#include <gtest/gtest.h>

#include "kernel/fillet/entry/testing/entry_test_shells.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::box_shell;
using testing::edge_at;

// The top face (face 1) of the 1 × 1 × 1 box walks its four edges in the
// order front, right, back, left.
struct TopEdges {
  Shell box = box_shell(1, 1, 1);
  EdgeId front = edge_at(box, {0, 0, 1}, {1, 0, 1});
  EdgeId right = edge_at(box, {1, 0, 1}, {1, 1, 1});
  EdgeId back = edge_at(box, {1, 1, 1}, {0, 1, 1});
  EdgeId left = edge_at(box, {0, 1, 1}, {0, 0, 1});
};

struct GroupingCase {
  const char* name;
  std::vector<int> selected;  // indices into {front, right, back, left}
  std::vector<std::pair<std::vector<int>, std::size_t>> groups;
};

TEST(FilletEdgeGrouping, RunsAlongWiresLongestFirst) {
  const GroupingCase cases[] = {
      {"nothing selected", {}, {}},
      // The side faces' one-edge runs find every edge taken by the top's run.
      {"whole top wire", {0, 1, 2, 3}, {{{0, 1, 2, 3}, 1}}},
      // Back, left and front pass over the end of the wire's list: one run,
      // in visiting order after the first unselected edge.
      {"stretch over the wire's end", {2, 3, 0}, {{{2, 3, 0}, 1}}},
      // Two stretches on one wire, found from the first unselected edge on
      // (right), so back before front; each on the lower face index.
      {"separate stretches", {0, 2}, {{{2}, 1}, {{0}, 1}}},
      {"single edge takes the lower face", {1}, {{{1}, 1}}},
  };
  for (const GroupingCase& c : cases) {
    const TopEdges top;
    const EdgeId ids[] = {top.front, top.right, top.back, top.left};
    std::unordered_set<EdgeId> selected;
    for (const int i : c.selected) selected.insert(ids[i]);
    const std::vector<FilletGroup> groups = group_fillet_edges(top.box.faces, selected);
    ASSERT_EQ(groups.size(), c.groups.size()) << c.name;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      std::vector<EdgeId> expected;
      for (const int i : c.groups[g].first) expected.push_back(ids[i]);
      EXPECT_EQ(groups[g].edges, expected) << c.name;
      EXPECT_EQ(groups[g].face, c.groups[g].second) << c.name;
    }
  }
}

TEST(FilletEdgeGrouping, EdgesTakenByALongerRunSplitAShorterOne) {
  // Three edges at the corner (1, 0, 1): the top face (1), the front face
  // (2) and the right face (5) each see a run of two of them.
  const TopEdges top;
  const EdgeId vertical = edge_at(top.box, {1, 0, 0}, {1, 0, 1});
  const std::unordered_set<EdgeId> selected{top.front, top.right, vertical};
  const std::vector<FilletGroup> groups = group_fillet_edges(top.box.faces, selected);
  ASSERT_EQ(groups.size(), 2u);
  // The top's run comes first by its face index and takes both its edges;
  // the front's run keeps only the vertical edge, the right's run nothing.
  EXPECT_EQ(groups[0].edges, (std::vector<EdgeId>{top.front, top.right}));
  EXPECT_EQ(groups[0].face, 1u);
  EXPECT_EQ(groups[1].edges, std::vector<EdgeId>{vertical});
  EXPECT_EQ(groups[1].face, 2u);
}

}  // namespace
}  // namespace vantorel::kernel::fillet
