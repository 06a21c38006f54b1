/*
 * Tests the layout of a sheet from hand-made projections, so no model has to be projected. Small
 * helpers build a plate, a view record and a placed view, and the tests pass these to layout_sheet
 * together with a document that lists the same views. The cases cover the order and tagging of
 * items, warnings for a missing parent and for overlapping views, and the JSON of an empty sheet.
 * Expected positions follow from the plate's half sizes, 20 by 10, around the point where it is
 * placed.
 */
#include "core/drawing/sheets/layout_sheet.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantorel::core::drawing {
namespace {

// A 40 × 20 plate with a Ø10 hole, seen from the front; the top edge is
// hidden behind nothing, the bottom one drawn hidden for the test.
std::shared_ptr<ViewProjection> plate() {
  // Pieces are what gets drawn, edges are what dimensions can refer to by key. The tangent piece
  // b0:s1 has no edge entry and exists to show that its style is skipped.
  auto p = std::make_shared<ViewProjection>();
  p->pieces = {{SheetLine{{-20, 10}, {20, 10}}, "b0:e0", true, 0},
               {SheetLine{{-20, -10}, {20, -10}}, "b0:e1", false, 0},
               {SheetCircle{{10, 0}, 5}, "b0:e3", true, 0},
               {SheetLine{{-20, 0}, {20, 0}}, "b0:s1", true, kTangentPieceStyle}};
  // The hole is a closed edge, so both of its ends are the same point: centre 10 plus radius 5
  // gives x = 15.
  p->edges = {{"b0:e0", 0, {-20, 10}, {20, 10}, {}, {}},
              {"b0:e1", 0, {-20, -10}, {20, -10}, {}, {}},
              {"b0:e3", 1, {15, 0}, {15, 0}, PlanePoint{10, 0}, 5.0}};
  p->circles = {{{10, 0}, {}, {}, 5, true, true}};
  // The bounds must agree with the pieces, since the cutting line on a parent is given these
  // corners.
  p->min = {-20, -10};
  p->max = {20, 10};
  return p;
}

// The projection is shared, not copied, so several placed views can use one plate.
PlacedView place(View view, std::shared_ptr<const ViewProjection> projection, PlanePoint at, double scale = 1) {
  PlacedView pv;
  pv.view = std::move(view);
  pv.projection = std::move(projection);
  pv.position = at;
  pv.scale = scale;
  return pv;
}

// Sections and details are left without an orientation; they hang on a parent, which the tests set
// themselves.
View view(std::string id, ViewKind kind = ViewKind::kStandard) {
  View v;
  v.id = std::move(id);
  v.type = kind;
  if (kind == ViewKind::kStandard) v.orientation = ViewOrientation::kFront;
  return v;
}

TEST(LayoutSheet, PassesRunInOrderAndTagTheirItems) {
  DrawingDocument d;
  View section = view("v2", ViewKind::kSection);
  section.parent = "v1";
  section.plane = SectionPlane{{0, 0}, SectionDirection::kVertical, false};
  View detail = view("v3", ViewKind::kDetail);
  detail.parent = "v1";
  detail.scale = Scale{2};
  d.views = {view("v1"), section, detail};
  Dimension dia;
  dia.id = "d1";
  dia.view = "v1";
  dia.kind = DrawingDimensionKind::kDiameter;
  dia.refs = {"b0:e3"};
  // Copies the good dimension and changes just the id and the edge key. No edge of the plate is
  // called b0:e9, so this one must fail.
  Dimension bad = dia;
  bad.id = "d2";
  bad.refs = {"b0:e9"};
  d.dimensions = {dia, bad};
  Annotation note;
  note.id = "n1";
  note.text = "NOTE";
  d.annotations = {note};

  auto projection = plate();
  auto cut = std::make_shared<ViewProjection>(*projection);
  // The section needs a projection of its own, because a hatch region added to the shared plate
  // would show up in the other views too.
  cut->hatch = std::vector<std::vector<PlanePoint>>{{{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}};
  // The detail reuses the parent's projection at scale 2 and is centred on the hole, with a radius
  // of 8 around a hole of radius 5.
  PlacedView detail_view = place(detail, projection, {300, 200}, 2);
  detail_view.is_detail = true;
  detail_view.detail_center = {10, 0};
  detail_view.detail_radius = 8;
  detail_view.model_center = {10, 0};
  const std::vector<PlacedView> placed = {place(d.views[0], projection, {100, 150}), place(section, cut, {200, 150}),
                                          detail_view};
  const ViewLabels labels = {{"v2", "A"}, {"v3", "B"}};
  const RenderedSheet sheet = layout_sheet(d, placed, labels, 0, "s1", 1, LayoutSources{});

  EXPECT_EQ(sheet.id, "s1");
  EXPECT_FALSE(sheet.name);
  EXPECT_EQ(sheet.width, 420);
  ASSERT_EQ(sheet.views.size(), 3u);
  // The plate reaches 20 left of and 10 below its centre, so placing it at (100, 150) gives 100 -
  // 20 = 80 and 150 - 10 = 140.
  EXPECT_EQ(sheet.views[0].min, (PlanePoint{80, 140}));  // the hidden bottom edge counts too
  EXPECT_FALSE(sheet.views[0].label);
  EXPECT_EQ(sheet.views[1].label, "SECTION A-A");
  EXPECT_EQ(sheet.views[2].label, "DETAIL B (2:1)");
  EXPECT_EQ(sheet.dimensions.size(), 2u);
  // The failed d2 is expected ahead of the good d1, although the document lists d1 first. Its
  // problem stays in the result's error, which is why the sheet's warnings are empty.
  EXPECT_EQ(sheet.dimensions[0].error, "no projected edge 'b0:e9' in this view");
  // The text is the UTF-8 diameter sign and twice the radius of 5. The literal is split because a
  // hex escape would otherwise swallow the digits 10.
  EXPECT_EQ(sheet.dimensions[1].text, "\xC3\x98" "10");
  EXPECT_TRUE(sheet.warnings.empty());

  // Frame first and untagged; then every view item tagged with its view;
  // edge items carry their key; the tangent piece is not drawn.
  std::size_t first_view_item = 0;
  // Counts past the untagged frame items; the loop relies on at least one item having a view.
  while (!sheet.items[first_view_item].view) {
    EXPECT_FALSE(sheet.items[first_view_item].ref || sheet.items[first_view_item].dim);
    ++first_view_item;
  }
  EXPECT_EQ(sheet.items[first_view_item].ref, "b0:e0");
  EXPECT_EQ(sheet.items[first_view_item + 1].layer, SheetLayer::kHidden);
  EXPECT_FALSE(std::any_of(sheet.items.begin(), sheet.items.end(), [](const SheetItem& i) { return i.ref == "b0:s1"; }));
  const auto count = [&](SheetLayer layer, const char* view) {
    return std::count_if(sheet.items.begin(), sheet.items.end(),
                         [&](const SheetItem& i) { return i.layer == layer && i.view == view; });
  };
  EXPECT_GT(count(SheetLayer::kHatch, "v2"), 0);
  EXPECT_GT(count(SheetLayer::kCenter, "v1"), 2);  // centre mark plus the cutting line on the parent
  // Items of a dimension carry the id of the view they measure as well as their own.
  EXPECT_EQ(count(SheetLayer::kDim, "v1") > 0, true);
  // The detail clips the plate to its circle: the top edge (10 above the
  // hole's centre) lies outside the 8 mm circle and is not drawn.
  EXPECT_FALSE(std::any_of(sheet.items.begin(), sheet.items.end(),
                           [](const SheetItem& i) { return i.view == "v3" && i.ref == "b0:e0"; }));
  // Dimensions after views, annotations last.
  const auto dim_at = std::find_if(sheet.items.begin(), sheet.items.end(), [](const SheetItem& i) { return i.dim; });
  ASSERT_NE(dim_at, sheet.items.end());
  EXPECT_EQ(sheet.items.back().ann, "n1");
}

TEST(LayoutSheet, SectionWithoutParentWarnsOnItsOwnSheet) {
  DrawingDocument d;
  Sheet s1, s2;
  s1.id = "s1";
  s2.id = "s2";
  s2.name = "Sections";
  d.sheets = {s1, s2};
  View orphan = view("v2", ViewKind::kSection);
  // No view is called v9, so the section has a parent id that leads nowhere.
  orphan.parent = "v9";
  orphan.sheet = "s2";
  orphan.plane = SectionPlane{};
  d.views = {orphan};
  const std::vector<PlacedView> placed = {place(orphan, plate(), {100, 100})};
  // The same placed views go to both sheets. The first must stay silent about the orphan, since it
  // belongs to s2.
  const RenderedSheet first = layout_sheet(d, placed, {}, 0, "s1", 2, LayoutSources{});
  EXPECT_TRUE(first.warnings.empty());
  EXPECT_TRUE(first.views.empty());
  const RenderedSheet second = layout_sheet(d, placed, {}, 1, "s2", 2, LayoutSources{});
  EXPECT_EQ(second.warnings, (std::vector<std::string>{"view v2: parent view not found"}));
  EXPECT_EQ(second.name, "Sections");
  EXPECT_EQ(second.index, 1u);
}

TEST(LayoutSheet, AViewDrawnOverOthersIsReportedByName) {
  DrawingDocument d;
  d.views = {view("v1"), view("v2"), view("v3"), view("v4")};
  // v2 lies on v1; v3 touches v1's right edge only; v4 sits over v1 and v2.
  const std::vector<PlacedView> placed = {place(d.views[0], plate(), {100, 100}), place(d.views[1], plate(), {130, 105}),
                                          place(d.views[2], plate(), {140, 100}), place(d.views[3], plate(), {115, 100})};
  // All plates are 40 wide, so the x ranges are 80 to 120, 110 to 150, 120 to 160 and 95 to 135.
  // v3 begins exactly where v1 ends and is reported for v2 alone, while v4 reaches into all three
  // before it, v3 included from 120 to 135.
  const RenderedSheet sheet = layout_sheet(d, placed, {}, 0, "s1", 1, LayoutSources{});
  EXPECT_EQ(sheet.warnings,
            (std::vector<std::string>{
                "view v2 overlaps view v1 on the sheet; move it to a free place or choose a smaller scale",
                "view v3 overlaps view v2 on the sheet; move it to a free place or choose a smaller scale",
                "view v4 overlaps views v1, v2, v3 on the sheet; move it to a free place or choose a smaller scale"}));
}

TEST(LayoutSheet, EmptySheetJsonStartsWithItsFrame) {
  DrawingDocument d;
  d.sheet.size = SheetSize::kA4;
  d.sheet.orientation = SheetOrientation::kPortrait;
  const RenderedSheet sheet = layout_sheet(d, {}, {}, 0, "s1", 1, LayoutSources{});
  const std::string json = write_rendered_sheet_json(sheet);
  // A4 portrait is 210 by 297, and the border runs 10 inside it, from 10 to 200 and from 10 to
  // 287. Lengths are written with a decimal point, the index without one.
  const std::string start =
      R"({"id":"s1","index":0,"width":210.0,"height":297.0,"items":[{"k":"polyline","pts":[[10.0,10.0],[200.0,10.0],[200.0,287.0],[10.0,287.0]],"closed":true,"layer":"border"},)";
  EXPECT_EQ(json.substr(0, start.size()), start);
  // Only the two ends of the JSON are compared, so changes to the title block between them do not
  // break this test. The empty lists must still be written out.
  EXPECT_NE(json.find(R"("views":[],"dimensions":[],"warnings":[]})"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::core::drawing
