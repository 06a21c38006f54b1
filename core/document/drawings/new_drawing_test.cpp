// New drawings: the views asked for and their ids, names, the sheet chosen
// to fit, the refusals, and the title block's date.
#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/document/drawings/drawings_test_support.hpp"
#include "core/document/drawings/new_drawing.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;

struct NewDrawingFixture : ::testing::Test {
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(drawing_kernel());
  std::string part = open_holed_block(*store);
  base::Result<DrawingState, operation::OpError> make(std::optional<std::string> views,
                                                      std::optional<std::string> name = std::nullopt,
                                                      std::optional<std::string> sheet = std::nullopt) {
    NewDrawingRequest r;
    r.source = part;
    if (views) r.views = base::json::parse(*views).value();
    if (sheet) r.sheet = base::json::parse(*sheet).value();
    r.name = std::move(name);
    return new_drawing(*store, r);
  }
};

std::vector<std::string> described(const DrawingState& s) {
  std::vector<std::string> out;
  for (const auto& v : s.document.views)
    out.push_back(v.id + ":" + std::to_string(static_cast<int>(v.orientation.value_or(drawing::ViewOrientation::kFront))));
  return out;
}

TEST_F(NewDrawingFixture, ViewsByNameOrObjectTakeTheSmallestFreeIds) {
  auto named = make(R"(["Front", " ISO ", "Isometric"])");
  ASSERT_TRUE(named) << named.error().message;
  EXPECT_EQ(described(named.value()), (std::vector<std::string>{"v1:0", "v2:6", "v3:6"}));
  auto mixed = make(R"([{"id":"v1","type":"standard","orientation":"top"}, "front"])");
  ASSERT_TRUE(mixed) << mixed.error().message;
  EXPECT_EQ(described(mixed.value()), (std::vector<std::string>{"v1:4", "v2:0"}));
  auto none = make("[]");
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_TRUE(none.value().document.views.empty());
  EXPECT_NE(named.value().model_id, mixed.value().model_id);
}

TEST_F(NewDrawingFixture, NamesSheetsAndTheCandidateSizes) {
  EXPECT_EQ(make(std::nullopt, "   ").value().document.name, "block drawing");
  EXPECT_EQ(make(std::nullopt, " Plan ").value().document.name, " Plan ");
  auto a2 = make(std::nullopt, std::nullopt, R"({"size":"A2"})");
  ASSERT_TRUE(a2) << a2.error().message;
  EXPECT_EQ(a2.value().document.sheet.size, drawing::SheetSize::kA2);
  auto portrait = make(std::nullopt, std::nullopt, R"({"orientation":"portrait"})");
  ASSERT_TRUE(portrait) << portrait.error().message;
  EXPECT_EQ(portrait.value().document.sheet.orientation, drawing::SheetOrientation::kPortrait);
  EXPECT_EQ(portrait.value().document.sheet.size, drawing::SheetSize::kA4);
  // A part that would need a reduction on A4 gets A3.
  const std::string big = open_holed_block(*store, 400, 300, 100);
  NewDrawingRequest r;
  r.source = big;
  auto large = new_drawing(*store, r);
  ASSERT_TRUE(large) << large.error().message;
  EXPECT_EQ(large.value().document.sheet.size, drawing::SheetSize::kA3);
  EXPECT_EQ(large.value().document.title_block.revision, "A");
  EXPECT_EQ(large.value().document.title_block.title, "block");
}

TEST_F(NewDrawingFixture, RefusalsLeaveNoDrawing) {
  const std::size_t models = store->model_ids().size();
  struct Case {
    std::optional<std::string> views;
    std::optional<std::string> sheet;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"("front")", {}, "'views' must be an array of view names or view objects"},
      {R"(["side"])", {}, "views[0]: unknown view 'side' (front, back, left, right, top, bottom, iso)"},
      {"[42]", {}, "invalid views[0]: invalid type: integer `42`, expected struct View"},
      {{}, R"({"size":"A9"})", ""},
      {R"([{"id":"v1","type":"standard","orientation":"top"},{"id":"v1","type":"standard","orientation":"top"}])", {},
       "duplicate view id 'v1'"},
  };
  for (const Case& c : cases) {
    auto r = make(c.views, std::nullopt, c.sheet);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, operation::ErrorCode::kBadRequest);
    if (c.message.empty()) EXPECT_EQ(r.error().message.rfind("sheet: ", 0), 0u) << r.error().message;
    else EXPECT_EQ(r.error().message, c.message);
  }
  EXPECT_EQ(store->model_ids().size(), models);
}

TEST(UtcDates, ProlepticGregorianFromTheEpochNeverBefore) {
  const std::vector<std::pair<std::int64_t, std::string>> rows = {
      {0, "1970-01-01"}, {-86400 * 400, "1970-01-01"}, {951782400, "2000-02-29"}, {1772841600, "2026-03-07"},
      {4107542399, "2100-02-28"}};
  for (const auto& [seconds, text] : rows) EXPECT_EQ(utc_date_text(seconds), text) << seconds;
}

TEST(NewAssemblyDrawing, GetsA3ABomTableAndABalloonPerItem) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  const std::string id = open_block_assembly(*store, {{"c1", 0}, {"c2", 60}});
  NewDrawingRequest r;
  r.source = id;
  auto made = new_drawing(*store, r);
  ASSERT_TRUE(made) << made.error().message;
  const DrawingState& s = made.value();
  EXPECT_EQ(s.document.sheet.size, drawing::SheetSize::kA3);
  EXPECT_EQ(s.document.source.kind, drawing::SourceKind::kAssembly);
  ASSERT_EQ(s.bom.size(), 1u);
  EXPECT_EQ(s.bom[0].quantity, 2u);
  std::vector<std::string> kinds;
  for (const auto& a : s.document.annotations) {
    kinds.push_back(a.id + (a.type == drawing::AnnotationKind::kBomTable ? ":table" : a.type == drawing::AnnotationKind::kBalloon ? ":balloon" : ":other"));
    if (a.type == drawing::AnnotationKind::kBalloon) {
      EXPECT_EQ(a.view, std::optional<std::string>("v4"));  // the iso view
      ASSERT_EQ(a.refs.size(), 1u);
      EXPECT_TRUE(a.refs[0].starts_with("c1/b0:e") || a.refs[0].starts_with("c2/b0:e")) << a.refs[0];
      EXPECT_TRUE(a.position);  // pinned where the layout put it
    }
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"n1:table", "n2:balloon"}));

  // Without table and balloons the views get the room the table kept free.
  r.bom_table = false;
  r.balloons = false;
  auto bare = new_drawing(*store, r);
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_TRUE(bare.value().document.annotations.empty());
  ASSERT_TRUE(s.document.sheet.scale && bare.value().document.sheet.scale);
  EXPECT_GE(bare.value().document.sheet.scale->value, s.document.sheet.scale->value);
}

}  // namespace
}  // namespace vantorel::core::document
