/*
 * Small entity texts go through load_data, and what the import would convert is compared, as
 * entity ids, with tables of expected roots and notices. The root tests append solids to a shared
 * set of shells and flatten the roots they get, while the notice tests append hiding entities and
 * compare items and issues together. The faceted notices are driven by setting counters on the
 * model by hand. Roots point into their model, so a test keeps the model in a local until its
 * comparisons are done.
 */
#include "kernel/adapter/import/work_items.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::adapter {
namespace {

using io::load::LoadedStepModel;
using io::load::testing::load_data;
using meshing::ImportIssue;

// A root as ids: the shell and its voids' oriented shells.
struct RootIds {
  std::uint64_t shell = 0;
  std::vector<std::uint64_t> voids;
  // Voids compare in order and with repeats, so an expected list also fixes the order of the voids
  // and whether duplicates survive.
  friend bool operator==(const RootIds&, const RootIds&) = default;
};

// Reduces roots to ids and checks on the way that each pointer is the very record the model's
// table holds under that id. Addresses are compared, so `model` must be the one the roots were
// found in; an equal record in another model would fail.
std::vector<RootIds> ids_of(const LoadedStepModel& model, const std::vector<ShellRoot>& roots) {
  std::vector<RootIds> out;
  for (const ShellRoot& r : roots) {
    EXPECT_EQ(r.shell, &model.table<io::entities::ShellHolder>().at(r.shell_id));
    RootIds ids{r.shell_id, {}};
    for (const ShellVoid& v : r.voids) {
      EXPECT_EQ(v.oriented, &model.table<io::entities::OrientedShellHolder>().at(v.id));
      ids.voids.push_back(v.id);
    }
    out.push_back(ids);
  }
  return out;
}

// Four shells; oriented shells 31 -> 3 and 34 -> 4.
constexpr const char* kShells =
    "#1=CLOSED_SHELL('',(#11));#2=CLOSED_SHELL('',(#12));#3=CLOSED_SHELL('',(#13));"
    "#4=CLOSED_SHELL('',(#14));#31=ORIENTED_CLOSED_SHELL('',*,#3,.F.);"
    "#34=ORIENTED_CLOSED_SHELL('',*,#4,.F.);";

// `solids` is appended to kShells before loading, and `expected` lists the roots in ascending
// shell id.
struct RootCase {
  const char* name;
  std::string solids;
  std::vector<RootIds> expected;
};

// Shell 4 shows whether a void was accepted: with oriented shell 34 kept by solid 10, root 1
// carries 34 and shell 4 has no root, leaving 1, 2 and 3. When the void is refused, all four
// shells are roots again.
TEST(ShellRoots, VoidsGoToTheirOuterShellOnlyWhenAllAreUsable) {
  // In the shared-void row #20 is written before #10, so the winner is decided by id and not by
  // place in the text. In the row with another solid's outer shell, 34 leads to shell 4, which
  // solid 20 owns, so solid 10 keeps no void; solid 20 still keeps 31, so shell 3 loses its root.
  const std::vector<RootCase> cases{
      {"no solids", "", {{1, {}}, {2, {}}, {3, {}}, {4, {}}}},
      {"a void joins its outer shell", "#10=BREP_WITH_VOIDS('',#1,(#34));", {{1, {34}}, {2, {}}, {3, {}}}},
      {"a void named twice stays twice", "#10=BREP_WITH_VOIDS('',#1,(#34,#34));",
       {{1, {34, 34}}, {2, {}}, {3, {}}}},
      {"the lower solid keeps a shared void",
       "#20=BREP_WITH_VOIDS('',#2,(#34));#10=BREP_WITH_VOIDS('',#1,(#34));",
       {{1, {34}}, {2, {}}, {3, {}}}},
      {"one unusable void drops them all", "#10=BREP_WITH_VOIDS('',#1,(#34,#99));",
       {{1, {}}, {2, {}}, {3, {}}, {4, {}}}},
      {"an outer shell that is no shell", "#10=BREP_WITH_VOIDS('',#9,(#34));",
       {{1, {}}, {2, {}}, {3, {}}, {4, {}}}},
      {"its own outer shell as a void", "#35=ORIENTED_CLOSED_SHELL('',*,#1,.F.);#10=BREP_WITH_VOIDS('',#1,(#35));",
       {{1, {}}, {2, {}}, {3, {}}, {4, {}}}},
      {"a void that is another solid's outer shell",
       "#10=BREP_WITH_VOIDS('',#1,(#34));#20=BREP_WITH_VOIDS('',#4,(#31));",
       {{1, {}}, {2, {}}, {4, {31}}}},
      {"a solid without voids", "#10=MANIFOLD_SOLID_BREP('',#1);", {{1, {}}, {2, {}}, {3, {}}, {4, {}}}},
  };
  for (const RootCase& c : cases) {
    // Names the running row in a failure, including failures raised inside ids_of.
    SCOPED_TRACE(c.name);
    const LoadedStepModel model = load_data(kShells + c.solids);
    EXPECT_EQ(ids_of(model, find_shell_roots(model)), c.expected);
  }
}

TEST(ShellRoots, VoidsBecomeRootsOfTheirOwn) {
  const LoadedStepModel model = load_data(std::string(kShells) +
                                          "#35=ORIENTED_CLOSED_SHELL('',*,#9,.F.);"
                                          "#36=ORIENTED_CLOSED_SHELL('',*,@2,.F.);"
                                          "#10=BREP_WITH_VOIDS('',#1,(#34,#31));");
  const std::vector<ShellRoot> roots = find_shell_roots(model);
  // This has to be an ASSERT, since roots[0] is read next. The voids stay in the order the solid
  // lists them, 34 before 31, not in ascending id.
  ASSERT_EQ(ids_of(model, roots), (std::vector<RootIds>{{1, {34, 31}}, {2, {}}}));
  const std::vector<ShellVoid>& voids = roots[0].voids;
  // Index 1 is void 31 over shell 3, 5 is out of range and gives nothing, 0 is void 34 over shell
  // 4, and the second 1 gives shell 3 again: 3, 4, 3, with the repeat kept.
  const std::vector<std::size_t> picked{1, 5, 0, 1};
  EXPECT_EQ(ids_of(model, roots_from_voids(model, voids, picked)),
            (std::vector<RootIds>{{3, {}}, {4, {}}, {3, {}}}));
  EXPECT_EQ(ids_of(model, all_voids_as_roots(model, voids)), (std::vector<RootIds>{{4, {}}, {3, {}}}));
  // A void naming no shell of the model, or naming one by a value reference.
  const auto& oriented = model.table<io::entities::OrientedShellHolder>();
  // 35 names #9, which is not in the text. 36 names shell 2, which does exist, so only the @ form
  // of the reference can be what rules it out.
  const std::vector<ShellVoid> strays{{35, &oriented.at(35)}, {36, &oriented.at(36)}};
  EXPECT_TRUE(all_voids_as_roots(model, strays).empty());
}

// Three shells, each the outer shell of one solid, and an unused open shell
// without faces.
constexpr const char* kThreeSolids =
    "#1=CLOSED_SHELL('',(#11));#2=CLOSED_SHELL('',(#12));#3=CLOSED_SHELL('',(#13,#15));"
    "#5=OPEN_SHELL('',());"
    "#21=MANIFOLD_SOLID_BREP('',#1);#22=MANIFOLD_SOLID_BREP('',#2);#23=MANIFOLD_SOLID_BREP('',#3);"
    "#15=ORIENTED_FACE('',*,#16,.F.);";

// An empty `issue` expects no notice at all, not merely a different one.
struct HiddenCase {
  const char* name;
  std::string extra;
  std::vector<std::uint64_t> items;
  std::optional<ImportIssue> issue;
};

// The closing flag is false for bodies left out, while the notice for a wholly hidden file carries
// true.
ImportIssue hidden_notice(const char* text) { return {"hidden_bodies", text, std::nullopt, false}; }

TEST(ImportNotices, HiddenShellsAreLeftOutWithOneNotice) {
  // Shell 3 has faces 13 and 15, and 15 is an oriented face over 16, so hiding 13 with either 15
  // or 16 hides the shell, while 13 alone does not. Shell 5 has no faces and still counts as
  // visible in the first row. In the last row shell 4 is a void without a root of its own, so
  // hiding it neither removes an item nor adds to a count.
  const std::vector<HiddenCase> cases{
      {"nothing hidden", "", {1, 2, 3, 5}, std::nullopt},
      {"an invisibility naming nothing known", "#40=INVISIBILITY((#99));", {1, 2, 3, 5}, std::nullopt},
      {"its solid hidden", "#40=INVISIBILITY((#21));", {2, 3, 5},
       hidden_notice("1 body hidden in the source file was not imported")},
      {"two solids hidden", "#40=INVISIBILITY((#21));#41=INVISIBILITY(((#22)));", {3, 5},
       hidden_notice("2 bodies hidden in the source file were not imported")},
      {"every shell hidden", "#40=INVISIBILITY((#1,#2,#3,#5));", {1, 2, 3, 5},
       ImportIssue{"all_hidden_imported",
                   "every body in the source file (4) is marked hidden; they were imported anyway",
                   std::nullopt, true}},
      {"a layer stands for its members", "#30=PRESENTATION_LAYER_ASSIGNMENT('L','',(#21,#22));#40=INVISIBILITY((#30));",
       {3, 5}, hidden_notice("2 bodies hidden in the source file were not imported")},
      {"a styled item hides what it styles", "#30=STYLED_ITEM('',(#50),#22);#40=INVISIBILITY((#30));",
       {1, 3, 5}, hidden_notice("1 body hidden in the source file was not imported")},
      {"a styled item in a hidden layer",
       "#30=STYLED_ITEM('',(#50),#22);#31=PRESENTATION_LAYER_ASSIGNMENT('L','',(#30));"
       "#40=INVISIBILITY((#31));",
       {1, 3, 5}, hidden_notice("1 body hidden in the source file was not imported")},
      {"one of two users hidden keeps the shell", "#24=MANIFOLD_SOLID_BREP('',#3);#40=INVISIBILITY((#23));",
       {1, 2, 3, 5}, std::nullopt},
      {"every face hidden, one through an oriented face",
       "#24=MANIFOLD_SOLID_BREP('',#3);#40=INVISIBILITY((#13,#16));", {1, 2, 5},
       hidden_notice("1 body hidden in the source file was not imported")},
      {"the oriented face itself hidden", "#40=INVISIBILITY((#13,#15));", {1, 2, 5},
       hidden_notice("1 body hidden in the source file was not imported")},
      {"some faces hidden", "#24=MANIFOLD_SOLID_BREP('',#3);#40=INVISIBILITY((#13));", {1, 2, 3, 5},
       std::nullopt},
      {"a surface model through an oriented shell",
       "#6=OPEN_SHELL('',(#17));#36=ORIENTED_OPEN_SHELL('',*,#6,.T.);"
       "#25=SHELL_BASED_SURFACE_MODEL('',(#36,#5));#40=INVISIBILITY((#25));",
       {1, 2, 3}, hidden_notice("2 bodies hidden in the source file were not imported")},
      {"a hidden void shell changes nothing",
       "#4=CLOSED_SHELL('',(#14));#34=ORIENTED_CLOSED_SHELL('',*,#4,.F.);"
       "#26=BREP_WITH_VOIDS('',#1,(#34));#40=INVISIBILITY((#4));",
       {1, 2, 3, 5}, std::nullopt},
  };
  for (const HiddenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadedStepModel model = load_data(kThreeSolids + c.extra);
    const ImportNotices notices = build_import_notices(model);
    std::vector<std::uint64_t> items;
    for (const ShellRoot& r : notices.items) items.push_back(r.shell_id);
    EXPECT_EQ(items, c.items);
    // Holds one issue or none, so the comparison also fails on an extra notice.
    std::vector<ImportIssue> expected;
    if (c.issue) expected.push_back(*c.issue);
    EXPECT_EQ(notices.issues, expected);
  }
}

TEST(ImportNotices, FacetedNoticesComeLastWithCountedWords) {
  LoadedStepModel model = load_data(std::string(kThreeSolids) + "#40=INVISIBILITY((#21));");
  // The loaded text has no faceted faces, so the counters are set by hand; 1 and 2 bring out the
  // singular and the plural wording.
  model.facets_split_count = 1;
  model.facets_not_flat_count = 2;
  const ImportNotices notices = build_import_notices(model);
  ASSERT_EQ(notices.issues.size(), 3u);
  EXPECT_EQ(notices.issues[0].code, "hidden_bodies");
  EXPECT_EQ(notices.issues[1],
            (ImportIssue{"facets_split",
                         "1 faceted face was not flat and was split into flat triangles; the shape is unchanged",
                         std::nullopt, false}));
  EXPECT_EQ(notices.issues[2],
            (ImportIssue{"facets_not_flat",
                         "2 faceted faces with holes are not flat and were kept on a best-fit plane",
                         std::nullopt, true}));
}

struct FacetCase {
  std::uint64_t split, dropped, bent;
  std::vector<std::string> texts;
};

TEST(ImportNotices, FacetedNoticeWording) {
  // Split and dropped facets share one message: 3 split and 1 dropped give a single text, and 2
  // dropped alone still give one. The bent count has a message of its own, and three zeros give
  // none.
  const std::vector<FacetCase> cases{
      {0, 0, 0, {}},
      {3, 1, 0,
       {"3 faceted faces were not flat and were split into flat triangles; 1 zero-area facet was left "
        "out; the shape is unchanged"}},
      {0, 2, 0, {"2 zero-area facets were left out; the shape is unchanged"}},
      {0, 0, 1, {"1 faceted face with holes is not flat and was kept on a best-fit plane"}},
  };
  for (const FacetCase& c : cases) {
    // A model without entities is enough here, because the wording cases vary nothing but the
    // three counters.
    LoadedStepModel model;
    model.facets_split_count = c.split;
    model.facets_dropped_count = c.dropped;
    model.facets_not_flat_count = c.bent;
    std::vector<std::string> texts;
    for (const ImportIssue& i : faceted_face_notices(model)) texts.push_back(i.message);
    // The streamed counts identify the failing row, as these cases have no name.
    EXPECT_EQ(texts, c.texts) << c.split << " " << c.dropped << " " << c.bent;
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
