/*
 * Compares the DXF writer's output with expected lists of group codes and values, byte for byte.
 * One helper formats such a list as file text, others build sheets and items, and another cuts the
 * entities out of a complete export so that a case needs to state only its own groups. The tests
 * cover the fixed parts of an empty sheet, the entity written for the different shapes, and items
 * whose numbers are not finite.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/exchange/drawing/drawing_export.hpp"

namespace vantorel::core::exchange {
namespace {

using drawing::PlanePoint;
using drawing::RenderedSheet;
using drawing::SheetItem;
using drawing::SheetLayer;
using drawing::TextAnchor;

using Pairs = std::vector<std::pair<int, std::string>>;

// The groups as an R12 file lays them out: the code right-aligned in three
// columns, the value on the next line.
std::string groups(const Pairs& pairs) {
  // The values are joined as they are, so an expected text must already be in its converted form,
  // such as %%c for the diameter sign.
  std::string out;
  for (const auto& [code, value] : pairs) {
    std::string c = std::to_string(code);
    // Code 0 becomes two blanks and a 0, code 10 one blank and 10. The size check also keeps the
    // unsigned subtraction from wrapping for longer codes.
    if (c.size() < 3) c.insert(0, 3 - c.size(), ' ');
    out += c + "\n" + value + "\n";
  }
  return out;
}

// Only size and items are set, because these are what the tests of this writer vary.
RenderedSheet sheet(double w, double h, std::vector<SheetItem> items = {}) {
  RenderedSheet s;
  s.width = w;
  s.height = h;
  s.items = std::move(items);
  return s;
}

// Takes the concrete shape type and stores it in the item's variant; the layer is visible unless a
// case is about layers.
template <class Shape>
SheetItem item(Shape shape, SheetLayer layer = SheetLayer::kVisible) {
  SheetItem i;
  i.shape = std::move(shape);
  i.layer = layer;
  return i;
}

// Both markers are built by groups(), so they have the same layout as the text they are searched
// in.
const std::string kEntitiesOpen = groups({{0, "SECTION"}, {2, "ENTITIES"}});
const std::string kEnd = groups({{0, "ENDSEC"}, {0, "EOF"}});

// The ENTITIES section's body of a sheet holding the items.
std::string entities_of(std::vector<SheetItem> items) {
  const std::string dxf = write_drawing_dxf(sheet(210, 297, std::move(items))).bytes;
  const std::size_t at = dxf.find(kEntitiesOpen);
  // An EXPECT lets the function run on, and ASSERT cannot be used in a function that returns a
  // value. The explicit return below keeps substr from being called with a position that was not
  // found.
  EXPECT_NE(at, std::string::npos);
  EXPECT_TRUE(dxf.ends_with(kEnd));
  if (at == std::string::npos || !dxf.ends_with(kEnd)) return {};
  const std::size_t body = at + kEntitiesOpen.size();
  // The body's length is the whole size less the end marker and everything before the body.
  return dxf.substr(body, dxf.size() - kEnd.size() - body);
}

TEST(DrawingDxf, EmptySheetIsTheHeaderTablesAndEmptySections) {
  // Spelled out in full, so a change to the header, a line type, a layer or the text style has to
  // be repeated here. The lengths 4.5 and 12.5 are the sums of the dashes and gaps listed after
  // them, without their signs.
  const Pairs expected = {
      {0, "SECTION"}, {2, "HEADER"},   {9, "$ACADVER"}, {1, "AC1009"}, {9, "$INSUNITS"}, {70, "4"},
      {9, "$EXTMIN"}, {10, "0"},       {20, "0"},       {9, "$EXTMAX"}, {10, "297"},     {20, "210"},
      {9, "$LIMMIN"}, {10, "0"},       {20, "0"},       {9, "$LIMMAX"}, {10, "297"},     {20, "210"},
      {9, "$LTSCALE"}, {40, "1"},      {0, "ENDSEC"},
      {0, "SECTION"}, {2, "TABLES"},
      {0, "TABLE"},   {2, "LTYPE"},    {70, "3"},
      {0, "LTYPE"},   {2, "CONTINUOUS"}, {70, "0"},     {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0"},
      {0, "LTYPE"},   {2, "DASHED"},   {70, "0"},       {3, "__ __ __"},  {72, "65"},  {73, "2"}, {40, "4.5"},
      {49, "3"},      {49, "-1.5"},
      {0, "LTYPE"},   {2, "CENTER"},   {70, "0"},       {3, "____ _ ____"}, {72, "65"}, {73, "4"}, {40, "12.5"},
      {49, "8"},      {49, "-1.5"},    {49, "1.5"},     {49, "-1.5"},
      {0, "ENDTAB"},
      {0, "TABLE"},   {2, "LAYER"},    {70, "7"},
      {0, "LAYER"},   {2, "VISIBLE"},  {70, "0"},       {62, "7"},     {6, "CONTINUOUS"},
      {0, "LAYER"},   {2, "HIDDEN"},   {70, "0"},       {62, "8"},     {6, "DASHED"},
      {0, "LAYER"},   {2, "CENTER"},   {70, "0"},       {62, "1"},     {6, "CENTER"},
      {0, "LAYER"},   {2, "DIM"},      {70, "0"},       {62, "3"},     {6, "CONTINUOUS"},
      {0, "LAYER"},   {2, "TEXT"},     {70, "0"},       {62, "7"},     {6, "CONTINUOUS"},
      {0, "LAYER"},   {2, "BORDER"},   {70, "0"},       {62, "7"},     {6, "CONTINUOUS"},
      {0, "LAYER"},   {2, "HATCH"},    {70, "0"},       {62, "9"},     {6, "CONTINUOUS"},
      {0, "ENDTAB"},
      {0, "TABLE"},   {2, "STYLE"},    {70, "1"},       {0, "STYLE"},  {2, "STANDARD"}, {70, "0"}, {40, "0"},
      {41, "1"},      {50, "0"},       {71, "0"},       {42, "3.5"},   {3, "txt"},      {4, ""},   {0, "ENDTAB"},
      {0, "ENDSEC"},
      {0, "SECTION"}, {2, "BLOCKS"},   {0, "ENDSEC"},
      {0, "SECTION"}, {2, "ENTITIES"}, {0, "ENDSEC"},   {0, "EOF"},
  };
  // Unequal sides show that the width goes to code 10 and the height to code 20.
  const DrawingExport dxf = write_drawing_dxf(sheet(297, 210));
  EXPECT_EQ(dxf.bytes, groups(expected));
  // Checks the opening against raw text, which does not pass through groups(); a mistake in the
  // helper's padding would show up here.
  EXPECT_TRUE(dxf.bytes.starts_with("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n"));
  EXPECT_EQ(dxf.left_out, 0u);
}

TEST(DrawingDxf, EachItemKindIsOneEntityOnItsLayer) {
  using drawing::SheetArc;
  using drawing::SheetFill;
  using drawing::SheetPolyline;
  using drawing::SheetText;
  // An empty group list means that the item must leave no trace in the ENTITIES section.
  struct Case {
    const char* what;
    SheetItem item;
    Pairs groups;
  };
  // The angles follow from start plus sweep, brought into 0 to 360: -90 + 180 gives 270 to 90, 350
  // + 20 = 370 gives 350 to 10, and a whole turn gives 0 to 0. The clockwise arc from 90 by -90 is
  // written from 0 to 90. In texts the diameter and degree signs become %%c and %%d, while the
  // superscript two and the line break become a question mark. Title items land on BORDER and
  // tangent items on VISIBLE. The triangle repeats its third corner as the fourth.
  const Case cases[] = {
      {"line", item(drawing::SheetLine{{1, 2.5}, {-3, 4}}, SheetLayer::kHidden),
       {{0, "LINE"}, {8, "HIDDEN"}, {10, "1"}, {20, "2.5"}, {30, "0"}, {11, "-3"}, {21, "4"}, {31, "0"}}},
      {"closed polyline", item(SheetPolyline{{{0, 0}, {1, 0}, {1, 1}}, true}, SheetLayer::kTitle),
       {{0, "POLYLINE"}, {8, "BORDER"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "1"},
        {0, "VERTEX"}, {8, "BORDER"}, {10, "0"}, {20, "0"}, {30, "0"},
        {0, "VERTEX"}, {8, "BORDER"}, {10, "1"}, {20, "0"}, {30, "0"},
        {0, "VERTEX"}, {8, "BORDER"}, {10, "1"}, {20, "1"}, {30, "0"},
        {0, "SEQEND"}, {8, "BORDER"}}},
      {"open polyline", item(SheetPolyline{{{0, 0}, {2, 3}}, false}, SheetLayer::kHatch),
       {{0, "POLYLINE"}, {8, "HATCH"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "0"},
        {0, "VERTEX"}, {8, "HATCH"}, {10, "0"}, {20, "0"}, {30, "0"},
        {0, "VERTEX"}, {8, "HATCH"}, {10, "2"}, {20, "3"}, {30, "0"},
        {0, "SEQEND"}, {8, "HATCH"}}},
      {"one-point polyline", item(SheetPolyline{{{0, 0}}, false}), {}},
      {"arc across 0°", item(SheetArc{{5, 6}, 2, -90, 180}, SheetLayer::kCenter),
       {{0, "ARC"}, {8, "CENTER"}, {10, "5"}, {20, "6"}, {30, "0"}, {40, "2"}, {50, "270"}, {51, "90"}}},
      {"arc past 360°", item(SheetArc{{0, 0}, 1, 350, 20}, SheetLayer::kTangent),
       {{0, "ARC"}, {8, "VISIBLE"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {50, "350"}, {51, "10"}}},
      {"whole-turn arc", item(SheetArc{{0, 0}, 1, 0, 360}),
       {{0, "ARC"}, {8, "VISIBLE"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {50, "0"}, {51, "0"}}},
      {"clockwise arc", item(SheetArc{{0, 0}, 1, 90, -90}),
       {{0, "ARC"}, {8, "VISIBLE"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {50, "0"}, {51, "90"}}},
      {"circle", item(drawing::SheetCircle{{7, 8}, 0.125}, SheetLayer::kDim),
       {{0, "CIRCLE"}, {8, "DIM"}, {10, "7"}, {20, "8"}, {30, "0"}, {40, "0.125"}}},
      {"start text", item(SheetText{"\xC3\x98" "25 x\xC2\xB2", {1, 2}, 3.5, 0, true, TextAnchor::kStart},
                          SheetLayer::kText),
       {{0, "TEXT"}, {8, "TEXT"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "3.5"}, {1, "%%c25 x?"}}},
      {"end text, turned", item(SheetText{"10\xC2\xB0\n", {1, 2}, 2.5, 30, false, TextAnchor::kEnd}, SheetLayer::kDim),
       {{0, "TEXT"}, {8, "DIM"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "2.5"}, {1, "10%%d?"}, {50, "30"},
        {72, "2"}, {11, "1"}, {21, "2"}, {31, "0"}}},
      {"middle text", item(SheetText{"", {1, 2}, 2.5, 0, false, TextAnchor::kMiddle}, SheetLayer::kText),
       {{0, "TEXT"}, {8, "TEXT"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "2.5"}, {1, ""},
        {72, "1"}, {11, "1"}, {21, "2"}, {31, "0"}}},
      {"filled triangle", item(SheetFill{{{0, 0}, {3, 1}, {3, -1}}}, SheetLayer::kDim),
       {{0, "SOLID"}, {8, "DIM"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "3"}, {21, "1"}, {31, "0"},
        {12, "3"}, {22, "-1"}, {32, "0"}, {13, "3"}, {23, "-1"}, {33, "0"}}},
      {"filled hexagon", item(SheetFill{{{0, 0}, {1, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}}}, SheetLayer::kHatch),
       {{0, "SOLID"}, {8, "HATCH"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"},
        {12, "2"}, {22, "1"}, {32, "0"}, {13, "1"}, {23, "2"}, {33, "0"}}},
      {"two-point fill", item(SheetFill{{{0, 0}, {1, 0}}}), {}},
  };
  // The case's name is printed on failure, since the line number is the same for the whole table.
  // The order check that follows uses the circle at index 8 and the line at index 0, so rows
  // inserted earlier shift what it picks.
  for (const Case& c : cases) EXPECT_EQ(entities_of({c.item}), groups(c.groups)) << c.what;
  // Items keep their order, whatever their layers.
  EXPECT_EQ(entities_of({cases[8].item, cases[0].item}), groups(cases[8].groups) + groups(cases[0].groups));
}

TEST(DrawingDxf, ItemsWithNonFiniteNumbersAreLeftOutAndCounted) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The sheet's size is not finite either, so header and items are tested in one export. The first
  // four items hide the bad number in different places: an end point, a rotation, a sweep and the
  // second point of a polyline. The circle is sound and comes last, to show that writing goes on
  // after them.
  RenderedSheet s = sheet(nan, -inf,
                          {
                              item(drawing::SheetLine{{0, 0}, {inf, 0}}),
                              item(drawing::SheetText{"x", {0, 0}, 2, nan}),
                              item(drawing::SheetArc{{0, 0}, 1, 0, -inf}),
                              item(drawing::SheetPolyline{{{0, 0}, {nan, 1}}, false}),
                              item(drawing::SheetCircle{{1, 2}, 3}),
                          });
  const DrawingExport dxf = write_drawing_dxf(s);
  // Counts items alone; the two bad sheet sizes are not part of it.
  EXPECT_EQ(dxf.left_out, 4u);
  // A size that is not finite is written as 0, so the header keeps its groups and remains
  // readable.
  EXPECT_NE(dxf.bytes.find(groups({{9, "$EXTMAX"}, {10, "0"}, {20, "0"}})), std::string::npos);
  // The circle must follow directly on the opening of the section, which proves that the four
  // others left no partial entity behind.
  EXPECT_TRUE(dxf.bytes.ends_with(kEntitiesOpen +
                                  groups({{0, "CIRCLE"}, {8, "VISIBLE"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "3"}}) +
                                  kEnd));
  // Searches the whole export, header included, for number words that a DXF reader could not
  // parse.
  EXPECT_EQ(dxf.bytes.find("NaN"), std::string::npos);
  EXPECT_EQ(dxf.bytes.find("inf"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::core::exchange
