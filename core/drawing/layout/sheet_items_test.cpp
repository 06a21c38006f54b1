/*
 * Pins the exact JSON text of a sheet, the way a SheetBuilder tags its items, and the geometry of
 * the text and arrow helpers. The JSON is compared as one string, so a change in key order, number
 * format or omitted members fails the test. The arrow corners are compared without tolerance,
 * which works because the inputs lead to values that doubles hold exactly.
 */
#include "core/drawing/layout/sheet_items.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::drawing {
namespace {

TEST(RenderedSheetJson, WritesKeysInOrderAndLeavesOutAbsentMembers) {
  RenderedSheet sheet;
  sheet.id = "s1";
  sheet.index = 0;
  sheet.width = 420;
  sheet.height = 297;
  // After shape and layer come view, ref, dim and ann, in that order. Across the items each tag is
  // set at least once and left out at least once.
  sheet.items.push_back({SheetLine{{0, 0}, {1.5, 2}}, SheetLayer::kVisible, "v1", "b0:e12", std::nullopt, std::nullopt});
  sheet.items.push_back({SheetPolyline{{{0, 0}, {1, 0}}, false}, SheetLayer::kBorder, {}, {}, {}, {}});
  sheet.items.push_back({SheetPolyline{{{0, 0}, {1, 0}, {1, 1}}, true}, SheetLayer::kTitle, {}, {}, {}, {}});
  sheet.items.push_back({SheetArc{{1, 2}, 3, 0, 90}, SheetLayer::kDim, {}, {}, "d1", {}});
  sheet.items.push_back({SheetCircle{{1, 2}, 0.5}, SheetLayer::kCenter, {}, {}, {}, "n1"});
  // The two texts form a pair: the first, unrotated and not bold, must show neither "rot" nor
  // "bold", and the second must show both.
  sheet.items.push_back({SheetText{"A", {7.5, 10}, 2.5, 0, false, TextAnchor::kMiddle}, SheetLayer::kText, {}, {}, {}, {}});
  sheet.items.push_back({SheetText{"B", {1, 1}, 3.5, 90, true, TextAnchor::kEnd}, SheetLayer::kText, {}, {}, {}, {}});
  sheet.items.push_back({SheetFill{{{0, 0}, {1, 0}, {0, 1}}}, SheetLayer::kHatch, {}, {}, {}, {}});
  // A view without a caption, to show that "label" comes out as null rather than disappearing.
  sheet.views.push_back({"v1", std::nullopt, {10, 20}, {30, 40}, {20, 30}, {0, 0}, 0.5});
  sheet.views.push_back({"v2", "SECTION A-A", {1, 1}, {1, 1}, {1, 1}, {0.25, 0}, 1});
  // A failed dimension: "value" is missing, the empty "text" stays and "error" follows it.
  sheet.dimensions.push_back({"d2", std::nullopt, "", "no projected edge 'b0:e9' in this view"});
  // The literal is split because a hex escape takes in every hex digit that follows; unsplit, the
  // 25 would become part of \x98.
  sheet.dimensions.push_back({"d1", 25.0, "\xC3\x98" "25", std::nullopt});
  sheet.warnings.push_back("annotation n1: centerlines need a view");

  EXPECT_EQ(write_rendered_sheet_json(sheet),
            R"({"id":"s1","index":0,"width":420.0,"height":297.0,"items":[)"
            R"({"k":"line","a":[0.0,0.0],"b":[1.5,2.0],"layer":"visible","view":"v1","ref":"b0:e12"},)"
            R"({"k":"polyline","pts":[[0.0,0.0],[1.0,0.0]],"layer":"border"},)"
            R"({"k":"polyline","pts":[[0.0,0.0],[1.0,0.0],[1.0,1.0]],"closed":true,"layer":"title"},)"
            R"({"k":"arc","c":[1.0,2.0],"r":3.0,"start":0.0,"sweep":90.0,"layer":"dim","dim":"d1"},)"
            R"({"k":"circle","c":[1.0,2.0],"r":0.5,"layer":"center","ann":"n1"},)"
            R"({"k":"text","p":[7.5,10.0],"h":2.5,"text":"A","anchor":"middle","layer":"text"},)"
            R"({"k":"text","p":[1.0,1.0],"h":3.5,"text":"B","anchor":"end","rot":90.0,"bold":true,"layer":"text"},)"
            R"({"k":"fill","pts":[[0.0,0.0],[1.0,0.0],[0.0,1.0]],"layer":"hatch"}],)"
            R"("views":[{"id":"v1","min":[10.0,20.0],"max":[30.0,40.0],"position":[20.0,30.0],"anchor":[0.0,0.0],"scale":0.5,"label":null},)"
            R"({"id":"v2","min":[1.0,1.0],"max":[1.0,1.0],"position":[1.0,1.0],"anchor":[0.25,0.0],"scale":1.0,"label":"SECTION A-A"}],)"
            R"("dimensions":[{"id":"d2","text":"","error":"no projected edge 'b0:e9' in this view"},)"
            R"({"id":"d1","value":25.0,"text":"Ø25"}],)"
            R"("warnings":["annotation n1: centerlines need a view"]})");

  // Second pass over the same sheet: id, width and height stay as set above, the name now appears
  // between id and index, and emptied lists must still be written as [].
  sheet.name = "Details";
  sheet.index = 2;
  sheet.items.clear();
  sheet.views.clear();
  sheet.dimensions.clear();
  sheet.warnings.clear();
  EXPECT_EQ(write_rendered_sheet_json(sheet),
            R"({"id":"s1","name":"Details","index":2,"width":420.0,"height":297.0,"items":[],"views":[],)"
            R"("dimensions":[],"warnings":[]})");
}

TEST(SheetBuilder, ItemsTakeTheCurrentTagsAsCopies) {
  SheetBuilder builder;
  // Added before any tag is set, so all four of its tags must stay empty.
  add_sheet_item(builder, SheetLine{}, SheetLayer::kBorder);
  builder.current_view = "v1";
  add_sheet_item(builder, SheetLine{}, SheetLayer::kVisible, "b0:e1");
  builder.current_dimension = "d1";
  builder.current_annotation = "n1";
  // The view set before the previous item still applies: tags last until they are changed, not for
  // one item. The ref does not carry over, since it belongs to a single call.
  add_sheet_item(builder, SheetLine{}, SheetLayer::kDim);
  // Clearing the builder's view after the items were added shows that they hold their own copies;
  // items 1 and 2 must still say "v1" below.
  builder.current_view.reset();
  ASSERT_EQ(builder.items.size(), 3u);
  EXPECT_FALSE(builder.items[0].view || builder.items[0].ref || builder.items[0].dim || builder.items[0].ann);
  EXPECT_EQ(builder.items[1].view, "v1");
  EXPECT_EQ(builder.items[1].ref, "b0:e1");
  EXPECT_FALSE(builder.items[1].dim);
  EXPECT_EQ(builder.items[2].view, "v1");
  EXPECT_EQ(builder.items[2].dim, "d1");
  EXPECT_EQ(builder.items[2].ann, "n1");
  EXPECT_FALSE(builder.items[2].ref);
}

TEST(SheetBuilder, TextAndArrowPrimitives) {
  std::vector<DrawnShape> shapes;
  draw_text_item(shapes, {1, 2}, 3.5, "", TextAnchor::kStart, false);
  EXPECT_TRUE(shapes.empty());
  // The size check after this call is a fatal ASSERT, because shapes[0] is read next.
  draw_text_item(shapes, {1, 2}, 3.5, "X", TextAnchor::kMiddle, true);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0], (DrawnShape{SheetText{"X", {1, 2}, 3.5, 0, true, TextAnchor::kMiddle}, SheetLayer::kText}));

  draw_leader_arrow(shapes, {10, 10}, {0, 0}, 3, 1);  // no heading: along +x
  // With u = (1,0) the base centre is 10 - 3 = 7 in x, and half the width of 1 puts the corners at
  // y = 10.5 and 9.5.
  EXPECT_EQ(shapes[1], (DrawnShape{SheetFill{{{10, 10}, {7, 10.5}, {7, 9.5}}}, SheetLayer::kDim}));
  // Pointing down puts the base above the tip, and the left side of the heading is then +x, so the
  // corner with positive x comes first.
  draw_leader_arrow(shapes, {0, 0}, {0, -5}, 2, 1);
  EXPECT_EQ(shapes[2], (DrawnShape{SheetFill{{{0, 0}, {0.5, 2}, {-0.5, 2}}}, SheetLayer::kDim}));

  SheetBuilder builder;
  builder.current_dimension = "d3";
  // The direction has length 2, yet the base lies 3 behind the tip: size comes from kArrowLength
  // and kArrowWidth alone.
  draw_arrowhead(builder, {0, 0}, {2, 0});
  ASSERT_EQ(builder.items.size(), 1u);
  EXPECT_EQ(builder.items[0].shape, (SheetShape{SheetFill{{{0, 0}, {-3, 0.5}, {-3, -0.5}}}}));
  EXPECT_EQ(builder.items[0].layer, SheetLayer::kDim);
  EXPECT_EQ(builder.items[0].dim, "d3");
}

}  // namespace
}  // namespace vantorel::core::drawing
