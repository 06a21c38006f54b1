// The drawing DXF writer checked through the reader: what a sheet exports
// is what a DXF program sees, layer by layer and entity by entity.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/exchange/drawing/drawing_export.hpp"
#include "core/exchange/drawing/testing/drawing_test_support.hpp"
#include "core/exchange/dxf/dxf_drawing.hpp"
#include "core/exchange/dxf/testing/dxf_test_support.hpp"

namespace vantorel::core::exchange {
namespace {

using drawing::SheetItem;
using drawing::SheetLayer;
using sketch::Curve2d;

// The item is default-constructed and only its shape and layer are set, so whatever else SheetItem
// holds keeps its default in these tests.
template <class Shape>
SheetItem item(Shape shape, SheetLayer layer) {
  SheetItem i;
  i.shape = std::move(shape);
  i.layer = layer;
  return i;
}

TEST(DrawingDxfRead, AWrittenSheetReadsBackWithItsLayersAndEntities) {
  drawing::RenderedSheet sheet;
  sheet.width = 297;
  sheet.height = 210;
  sheet.items = {
      item(drawing::SheetPolyline{{{10, 10}, {287, 10}, {287, 200}, {10, 200}}, true}, SheetLayer::kBorder),
      item(drawing::SheetLine{{200, 10}, {200, 40}}, SheetLayer::kTitle),
      item(drawing::SheetLine{{50, 50}, {90, 50}}, SheetLayer::kVisible),
      item(drawing::SheetLine{{50, 60}, {90, 60}}, SheetLayer::kHidden),
      item(drawing::SheetLine{{70, 45}, {70, 95}}, SheetLayer::kCenter),
      item(drawing::SheetCircle{{70, 80}, 12.5}, SheetLayer::kVisible),
      item(drawing::SheetArc{{70, 80}, 20, -90, 180}, SheetLayer::kDim),
      item(drawing::SheetText{"\xC3\x98" "25 \xC2\xB1" "0.1", {95, 80}, 2.5, 90, false, drawing::TextAnchor::kMiddle},
           SheetLayer::kDim),
      item(drawing::SheetFill{{{90, 80}, {87, 81}, {87, 79}}}, SheetLayer::kDim),
      item(drawing::SheetLine{{50, 50}, {60, 60}}, SheetLayer::kHatch),
  };
  const DrawingExport written = write_drawing_dxf(sheet);
  // Zero is expected although the sheet holds a fill: the writer does put it in the file, and it
  // is the reader that sets it aside as a SOLID.
  ASSERT_EQ(written.left_out, 0u);
  auto read = read_dxf(testing::bytes_of(written.bytes));
  ASSERT_TRUE(read.has_value()) << read.error();
  const DxfDrawing& d = read.value();

  EXPECT_EQ(d.version, "AC1009");
  EXPECT_EQ(d.insunits, 4);
  EXPECT_FALSE(d.binary);
  struct Layer {
    const char* name;
    std::int64_t color;
  };
  // The table is compared in file order. TEXT is declared although no item of this sheet lands on
  // it.
  const Layer layers[] = {{"VISIBLE", 7}, {"HIDDEN", 8}, {"CENTER", 1}, {"DIM", 3},
                          {"TEXT", 7},    {"BORDER", 7}, {"HATCH", 9}};
  // This must stop the test on a mismatch, because the loop below indexes the expected table by
  // the size of the table read.
  ASSERT_EQ(d.layers.size(), std::size(layers));
  for (std::size_t i = 0; i < d.layers.size(); ++i) {
    EXPECT_EQ(d.layers[i].name, layers[i].name);
    EXPECT_EQ(d.layers[i].color, layers[i].color);
    EXPECT_FALSE(d.layers[i].off || d.layers[i].frozen);
  }

  // The frame is four lines, the other strokes one entity each; the
  // filled arrowhead has no curve counterpart.
  std::vector<std::string> entity_layers;
  for (const DxfEntity& e : d.entities) entity_layers.push_back(e.layer);
  // The fifth BORDER entry is the kTitle line, which shares the frame's layer in the file.
  EXPECT_EQ(entity_layers, (std::vector<std::string>{"BORDER", "BORDER", "BORDER", "BORDER", "BORDER", "VISIBLE",
                                                     "HIDDEN", "CENTER", "VISIBLE", "DIM", "DIM", "HATCH"}));
  EXPECT_EQ(d.skipped, (std::map<std::string, std::uint64_t>{{"SOLID", 1}}));
  // A fatal check, since the lines below index up to entity 10.
  ASSERT_EQ(d.entities.size(), 12u);

  // The frame's last side runs from its fourth corner back to its first, which shows that the
  // closed flag survived.
  const auto& closing = std::get<Curve2d::Line>(std::get<Curve2d>(d.entities[3].shape).kind);
  EXPECT_EQ(closing.start, (sketch::Point2{10, 200}));
  EXPECT_EQ(closing.end, (sketch::Point2{10, 10}));
  const auto& hidden = std::get<Curve2d::Line>(std::get<Curve2d>(d.entities[6].shape).kind);
  EXPECT_EQ(hidden.start, (sketch::Point2{50, 60}));
  EXPECT_EQ(hidden.end, (sketch::Point2{90, 60}));

  const auto& circle = std::get<Curve2d::Arc>(std::get<Curve2d>(d.entities[8].shape).kind);
  EXPECT_EQ(circle.center, (sketch::Point2{70, 80}));
  EXPECT_EQ(circle.radius, 12.5);
  EXPECT_NEAR(circle.sweep, 2 * std::numbers::pi, 1e-12);

  // The half turn from -90° comes back counter-clockwise from 270°.
  const auto& arc = std::get<Curve2d::Arc>(std::get<Curve2d>(d.entities[9].shape).kind);
  EXPECT_EQ(arc.radius, 20);
  // Cosine and sine are compared instead of the angle, because -90° and 270° are the same
  // direction and atan2 in the reader yields the former.
  EXPECT_NEAR(std::cos(arc.start_angle), 0.0, 1e-12);
  EXPECT_NEAR(std::sin(arc.start_angle), -1.0, 1e-12);
  EXPECT_NEAR(arc.sweep, std::numbers::pi, 1e-12);

  const auto& text = std::get<DxfText>(d.entities[10].shape);
  // The literals are split so that the digits after an escape are not taken as more hex digits of
  // it.
  EXPECT_EQ(text.text, "\xC3\x98" "25 \xC2\xB1" "0.1");
  EXPECT_EQ(text.align, DxfTextAlign::kCenter);
  EXPECT_EQ(text.x, 95);
  EXPECT_EQ(text.y, 80);
  EXPECT_EQ(text.height, 2.5);
  EXPECT_NEAR(text.rotation, 90, 1e-9);
}

TEST(DrawingDxfRead, RandomSheetsAlwaysReadBackWithoutNonFiniteNumbers) {
  // The fixed seed repeats the same generator sequence on each run, so the round number printed
  // with a failure points to its sheet.
  std::mt19937_64 rng(49);
  for (int round = 0; round < 300; ++round) {
    const drawing::RenderedSheet s = testing::random_sheet(rng);
    const DrawingExport written = write_drawing_dxf(s);
    // The bytes are searched directly because the reader counts unreadable numbers as 0, which
    // could hide a bad value.
    EXPECT_EQ(written.bytes.find("NaN"), std::string::npos) << round;
    EXPECT_EQ(written.bytes.find("inf"), std::string::npos) << round;
    EXPECT_LE(written.left_out, s.items.size());
    for (const char c : written.bytes) {
      // Only newlines and printable ASCII pass; a tab, a carriage return or a UTF-8 byte ends the
      // test at its first occurrence.
      ASSERT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << round;
    }
    auto read = read_dxf(testing::bytes_of(written.bytes));
    ASSERT_TRUE(read.has_value()) << round << ": " << read.error();
    EXPECT_EQ(read.value().layers.size(), 7u);
  }
}

}  // namespace
}  // namespace vantorel::core::exchange
