// The sheet layout driver: letters of section and detail views, where views
// land and at what scale, and the sheets laid out.
#include <gtest/gtest.h>

#include "core/document/drawings/sheet_layout.hpp"

namespace vantorel::core::document {
namespace {

namespace pj = drawing::projection;
using drawing::Projections;

drawing::DrawingDocument doc(std::string_view members) {
  auto r = drawing::read_drawing_file("x.vtdrw", std::string(R"({"source":{"model":"p.vtpt"},)") +
                                                     std::string(members) + "}");
  EXPECT_TRUE(r) << r.error().message;
  return r ? std::move(r).value() : drawing::DrawingDocument{};
}

Projections boxes(std::initializer_list<std::string> ids) {
  Projections p;
  for (const std::string& id : ids) {
    auto v = std::make_shared<pj::ProjectedView>();
    v->min = {0, 0};
    v->max = {40, 20};
    v->pieces.push_back({pj::LineCurve{{0, 0}, {40, 0}}, "b0:e1", true, pj::EdgeClass::Sharp});
    p[id] = v;
  }
  return p;
}

TEST(ViewLetters, RunPastZOnTwoAndThreeLetters) {
  const std::vector<std::pair<std::uint64_t, std::string>> rows = {
      {0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
  for (const auto& [n, text] : rows) EXPECT_EQ(view_letter(n), text) << n;
}

TEST(ViewLetters, SectionAndDetailViewsCountByPlaceOwnLabelsIncluded) {
  auto d = doc(R"("views":[{"id":"f","type":"standard","orientation":"front"},
    {"id":"s","type":"section","parent":"f","label":"S","plane":{"point":[0,0],"direction":"vertical"}},
    {"id":"dt","type":"detail","parent":"f","center":[0,0],"radius":4}])");
  EXPECT_EQ(view_labels(d), (drawing::ViewLabels{{"s", "S"}, {"dt", "B"}}));
  // Twenty-eight sections: the last is AB, and its caption says so.
  std::string views = R"({"id":"f","type":"standard","orientation":"front","position":[100,100]})";
  for (int i = 1; i <= 28; ++i)
    views += R"(,{"id":"s)" + std::to_string(i) +
             R"(","type":"section","parent":"f","position":[200,100],"plane":{"point":[0,0],"direction":"vertical"}})";
  auto many = doc(R"("sheet":{"size":"A0"},"views":[)" + views + "]");
  EXPECT_EQ(view_labels(many).at("s28"), "AB");
  Projections p = boxes({"f"});
  p["s28"] = p["f"];  // only the last section is projected; every one counts
  const auto sheets = layout_drawing_sheets(many, p, {});
  std::string texts;
  for (const auto& item : sheets.at(0).items)
    if (const auto* t = std::get_if<drawing::SheetText>(&item.shape)) texts += t->text + "|";
  EXPECT_NE(texts.find("SECTION AB-AB"), std::string::npos) << texts;
}

TEST(ViewPlacing, PositionScaleAndDetailCircleDefaults) {
  auto d = doc(R"("views":[{"id":"f","type":"standard","orientation":"front"},
    {"id":"t","type":"standard","orientation":"top","position":[50,60],"scale":2},
    {"id":"d1","type":"detail","parent":"f"},
    {"id":"d2","type":"detail","parent":"f","center":[3,4],"radius":0},
    {"id":"lost","type":"standard","orientation":"back"}])");
  d.views[0].scale = drawing::Scale{0.0};  // files refuse it; the layout still copes
  const auto placed = place_views(d, boxes({"f", "t"}));
  ASSERT_EQ(placed.size(), 4u);  // the back view has no projection
  EXPECT_EQ(placed[0].position, (drawing::PlanePoint{210, 148.5}));  // A3 landscape centre
  EXPECT_EQ(placed[0].scale, 1.0);
  EXPECT_EQ(placed[0].model_center, (drawing::PlanePoint{20, 10}));
  EXPECT_EQ(placed[1].position, (drawing::PlanePoint{50, 60}));
  EXPECT_EQ(placed[1].scale, 2.0);
  EXPECT_TRUE(placed[2].is_detail);
  EXPECT_EQ(placed[2].detail_radius, 10.0);
  EXPECT_EQ(placed[2].detail_center, (drawing::PlanePoint{20, 10}));
  EXPECT_EQ(placed[3].detail_radius, 1e-6);
  EXPECT_EQ(placed[3].model_center, (drawing::PlanePoint{3, 4}));
  EXPECT_EQ(placed[2].projection, placed[0].projection);  // one copy per projection

  // A drawing without sheet records is laid out on "s1".
  const auto sheets = layout_drawing_sheets(d, boxes({"f", "t"}), {});
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].id, "s1");
}

}  // namespace
}  // namespace vantorel::core::document
