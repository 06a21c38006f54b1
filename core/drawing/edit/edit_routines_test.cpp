/*
 * Tests the choice of a free view id, the top-level merge of a JSON patch, and the removal of
 * views and sheet contents with what depends on them. Builders make records that carry little more
 * than ids and links, and the removal tests compare the ids left over, in list order. The removals
 * work as a pair: views_on_sheet yields the ids that remove_views takes, while annotations lying
 * directly on a sheet go through remove_sheet_annotations.
 */
#include "core/drawing/edit/edit_routines.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::core::drawing {
namespace {

namespace json = base::json;

// Parent and sheet stay unset unless given. A view without a sheet counts as lying on the first
// one, which the sheet tests rely on.
View view(const char* id, std::optional<std::string> parent = {}, std::optional<std::string> sheet = {}) {
  View v;
  v.id = id;
  v.parent = std::move(parent);
  v.sheet = std::move(sheet);
  return v;
}
Dimension dimension(const char* id, const char* on) {
  Dimension d;
  d.id = id;
  d.view = on;
  return d;
}
// An annotation hangs on a view, a dimension or a sheet. With all three unset it belongs to the
// first sheet.
Annotation annotation(const char* id, std::optional<std::string> on, std::optional<std::string> dim = {},
                      std::optional<std::string> sheet = {}) {
  Annotation a;
  a.id = id;
  a.view = std::move(on);
  a.dimension = std::move(dim);
  a.sheet = std::move(sheet);
  return a;
}
template <class T>
std::vector<std::string> ids(const std::vector<T>& items) {
  std::vector<std::string> out;
  for (const T& i : items) out.push_back(i.id);
  return out;
}
using Ids = std::vector<std::string>;

TEST(NextViewId, TakesTheSmallestNumberNoViewUses) {
  EXPECT_EQ(next_view_id({}), "v1");
  EXPECT_EQ(next_view_id({view("v1"), view("v2")}), "v3");
  // Gaps are filled: with only "v2" in use the answer is "v1", not "v3".
  EXPECT_EQ(next_view_id({view("v2")}), "v1");
  // Ids are compared as exact text, so neither "V1" nor "v01" occupies "v1".
  EXPECT_EQ(next_view_id({view("V1"), view("v01")}), "v1");
}

TEST(ApplyPatch, MergesTopLevelMembersAndGuardsTheId) {
  const struct {
    const char* target;
    const char* patch;
    std::optional<std::string_view> id;
    const char* result;  // merged target, or the refusal
  } rows[] = {
      {R"({"id":"v1","label":"A","position":[1,2]})", R"({"label":null,"position":[3,4]})", "v1",
       R"({"id":"v1","position":[3,4]})"},
      {R"({"id":"v1"})", R"({"id":"v1","name":"x"})", "v1", R"({"id":"v1","name":"x"})"},
      {R"({"id":"v1"})", R"({"id":"v2"})", "v1", "an id cannot be changed"},
      {R"({"id":"v1"})", R"({"id":null})", "v1", "an id cannot be changed"},
      {R"({"id":"v1"})", R"({"ID":"v2"})", "v1", R"({"ID":"v2","id":"v1"})"},
      {R"({"title":""})", R"({"id":"x","title":"T"})", std::nullopt, R"({"title":"T"})"},
      {R"({"tolerance":{"type":"fit","fit":"H7"}})", R"({"tolerance":{"type":"reference"}})", "d1",
       R"({"tolerance":{"type":"reference"}})"},
      {R"({"a":1})", R"({"missing":null})", "d1", R"({"a":1})"},
      {R"({})", "[]", "v1", "'patch' must be an object"},
      {R"({})", R"("x")", "v1", "'patch' must be an object"},
      {R"({})", "1", "v1", "'patch' must be an object"},
      {R"({})", "null", "v1", "'patch' must be an object"},
      {"[]", "{}", "v1", "internal: not an object"},
  };
  // The result column serves both outcomes, and r decides which text it is held against. A merge
  // that succeeds where a refusal was expected still fails, because the merged JSON differs from
  // the sentence.
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.target) + " + " + row.patch);
    json::Value target = json::parse(row.target).value();
    auto r = apply_patch(target, json::parse(row.patch).value(), row.id);
    if (r) {
      EXPECT_EQ(json::to_text(target), row.result);
    } else {
      EXPECT_EQ(r.error(), row.result);
    }
  }
}

TEST(ApplyPatch, APatchedViewReadsBackWithoutTheRemovedKey) {
  View v = view("v1");
  v.label = "A";
  json::Value target = View::to_json_value(v);
  ASSERT_TRUE(apply_patch(target, json::parse(R"({"label":null})").value(), "v1"));
  auto back = View::from_json_value(target, "view");
  ASSERT_TRUE(back);
  // Compares the whole record, so the removed label must come back as unset and no other member
  // may have changed.
  EXPECT_EQ(back.value(), view("v1"));
}

TEST(RemoveViews, CascadesThroughDerivedViewsTheirDimensionsAndAttachedFrames) {
  DrawingDocument doc;
  // The chain is v1, det, sec, each derived from the one before; v4 and v5 stand alone.
  doc.views = {view("v1"), view("det", "v1"), view("sec", "det"), view("v4"), view("v5")};
  doc.dimensions = {dimension("d1", "v1"), dimension("d2", "det"), dimension("d3", "sec"), dimension("d4", "v4")};
  doc.annotations = {annotation("n1", "v1"), annotation("n2", "sec"), annotation("fcf", "v4", "d3"),
                     annotation("n4", "v4", "d4"), annotation("n5", std::nullopt)};
  // Removing v1 takes det and sec, then d1 to d3, n1 and n2. The frame "fcf" sits on the surviving
  // v4 but goes too, because its dimension d3 is gone. The unknown id "nothing" is ignored.
  DrawingDocument::remove_views(doc, {"v1", "nothing"});
  EXPECT_EQ(ids(doc.views), (Ids{"v4", "v5"}));
  EXPECT_EQ(ids(doc.dimensions), (Ids{"d4"}));
  EXPECT_EQ(ids(doc.annotations), (Ids{"n4", "n5"}));

  DrawingDocument::remove_views(doc, {"v5"});
  EXPECT_EQ(ids(doc.views), (Ids{"v4"}));
  EXPECT_EQ(ids(doc.annotations), (Ids{"n4", "n5"}));
}

TEST(RemoveViews, ASheetRemovalTakesADetailOnAnotherSheet) {
  DrawingDocument doc;
  doc.sheets.resize(2);
  doc.sheets[0].id = "s1";
  doc.sheets[1].id = "s2";
  // The detail lies on s1 while its parent v1 lies on s2, so emptying s2 has to reach across
  // sheets.
  doc.views = {view("v1", {}, "s2"), view("v2"), view("det", "v1", "s1"), view("v3", {}, "s1")};
  doc.dimensions = {dimension("d1", "det")};
  doc.annotations = {annotation("n1", "det"), annotation("n2", std::nullopt, {}, "s2"),
                     annotation("n3", std::nullopt), annotation("n4", std::nullopt, {}, "s1")};
  EXPECT_EQ(DrawingDocument::views_on_sheet(doc, "s1"), (Ids{"v2", "det", "v3"}));
  EXPECT_EQ(DrawingDocument::views_on_sheet(doc, "s2"), (Ids{"v1"}));
  EXPECT_EQ(DrawingDocument::views_on_sheet(doc, "s9"), Ids{});
  // The ids are collected before anything is removed. Only v1 is on s2, yet det follows its
  // parent, and d1 and n1 follow det.
  DrawingDocument::remove_views(doc, DrawingDocument::views_on_sheet(doc, "s2"));
  DrawingDocument::remove_sheet_annotations(doc.annotations, "s1", "s2");
  EXPECT_EQ(ids(doc.views), (Ids{"v2", "v3"}));
  EXPECT_TRUE(doc.dimensions.empty());
  EXPECT_EQ(ids(doc.annotations), (Ids{"n3", "n4"}));
}

TEST(RemoveSheetAnnotations, TheFirstSheetTakesViewlessAnnotationsWithoutSheet) {
  std::vector<Annotation> list = {annotation("n1", std::nullopt), annotation("n2", std::nullopt, {}, "s1"),
                                  annotation("n3", std::nullopt, {}, "s2"), annotation("n4", "v1", {}, "s1")};
  // Passing s1 twice means the first sheet is the one removed, so n1 without a sheet goes as well.
  // The annotation n4 names s1 but stays, since it has a view and is left to remove_views.
  DrawingDocument::remove_sheet_annotations(list, "s1", "s1");
  EXPECT_EQ(ids(list), (Ids{"n3", "n4"}));
}

TEST(ViewsOnSheet, ADrawingWithoutSheetRecordsHasS1) {
  DrawingDocument doc;
  doc.views = {view("v1"), view("v2", {}, "s1"), view("v3", {}, "x")};
  EXPECT_EQ(DrawingDocument::views_on_sheet(doc, "s1"), (Ids{"v1", "v2"}));
}

}  // namespace
}  // namespace vantorel::core::drawing
