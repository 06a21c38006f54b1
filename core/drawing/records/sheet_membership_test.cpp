/*
 * Checks the sheet rules of DrawingDocument on small drawings read from JSON text, so reading the
 * file format is exercised along with them. The cases cover a drawing without sheet records,
 * sheets that override part of the drawing's settings, and annotations whose view and own sheet
 * disagree or whose view does not exist.
 */
#include <gtest/gtest.h>

#include "core/drawing/records/drawing_document.hpp"

namespace vantorel::core::drawing {
namespace {

// EXPECT_TRUE is used because the fatal ASSERT macros need a function that returns void; on
// failure the caller gets an empty document.
DrawingDocument read(std::string_view text) {
  auto r = read_drawing_file("x.vtdrw", text);
  EXPECT_TRUE(r) << r.error().message;
  return r ? std::move(r).value() : DrawingDocument{};
}

// The reference points into d, so the document must outlive it. The fallback is static so that a
// reference to it stays valid after the return.
const View& view(const DrawingDocument& d, std::string_view id) {
  for (const View& v : d.views) {
    if (v.id == id) return v;
  }
  static const View none;
  ADD_FAILURE() << "no view " << id;
  return none;
}

TEST(SheetMembership, ADrawingWithoutSheetsPutsEverythingOnS1WithItsOwnSettings) {
  const DrawingDocument d = read(R"({"source":{"model":"p.vtpart"},"sheet":{"size":"A2","scale":2},
    "views":[{"id":"v1","orientation":"front"}],"annotations":[{"id":"n1","type":"note","text":"x"}]})");
  EXPECT_EQ(DrawingDocument::sheet_ids(d), std::vector<std::string>{"s1"});
  EXPECT_EQ(DrawingDocument::sheet_index(d.sheets, "s1"), 0u);
  // Ids are compared as exact texts, so a capital S names no sheet, even for the implicit one.
  EXPECT_EQ(DrawingDocument::sheet_index(d.sheets, "S1"), std::nullopt);
  EXPECT_EQ(DrawingDocument::view_sheet(d.sheets, view(d, "v1")), "s1");
  EXPECT_EQ(DrawingDocument::view_sheet_settings(d, view(d, "v1")), d.sheet);
  EXPECT_EQ(DrawingDocument::item_sheet(d, d.annotations[0]), "s1");
}

TEST(SheetMembership, AViewTakesItsSheetsSettingsOverTheDrawings) {
  const DrawingDocument d = read(R"({"source":{"model":"p.vtpart"},
    "sheet":{"size":"A2","orientation":"landscape","scale":2},
    "sheets":[{"id":"s1","size":"A4"},{"id":"s2","orientation":"portrait"}],
    "views":[{"id":"v1","orientation":"front"},{"id":"v2","orientation":"top","sheet":"s2"},
             {"id":"v3","orientation":"left","sheet":"s9"}]})");
  EXPECT_EQ(DrawingDocument::sheet_index(d.sheets, "s2"), 1u);

  // v1 names no sheet and so lands on the first record, s1. Its A4 replaces the drawing's A2,
  // while the orientation it leaves out stays landscape.
  const SheetDef first = DrawingDocument::view_sheet_settings(d, view(d, "v1"));
  EXPECT_EQ(first.size, SheetSize::kA4);
  EXPECT_EQ(first.orientation, SheetOrientation::kLandscape);

  // Only the orientation is the sheet's own; size and scale stay the drawing's.
  const SheetDef second = DrawingDocument::view_sheet_settings(d, view(d, "v2"));
  EXPECT_EQ(second.size, SheetSize::kA2);
  EXPECT_EQ(second.orientation, SheetOrientation::kPortrait);
  ASSERT_TRUE(second.scale.has_value());
  EXPECT_EQ(second.scale->value, 2.0);
  EXPECT_EQ(DrawingDocument::view_sheet(d.sheets, view(d, "v2")), "s2");

  // A sheet id naming no record is kept as the view's sheet, but drawn with
  // the first sheet's settings.
  EXPECT_EQ(DrawingDocument::view_sheet(d.sheets, view(d, "v3")), "s9");
  EXPECT_EQ(DrawingDocument::view_sheet_settings(d, view(d, "v3")).size, SheetSize::kA4);
}

TEST(SheetMembership, AnAnnotationIsOnItsViewsSheetBeforeItsOwn) {
  const DrawingDocument d = read(R"({"source":{"model":"p.vtpart"},
    "sheets":[{"id":"s1"},{"id":"s2"}],
    "views":[{"id":"v1","orientation":"front","sheet":"s2"}],
    "annotations":[{"id":"n1","type":"balloon","view":"v1","sheet":"s1","refs":["b:e1"]},
                   {"id":"n2","type":"balloon","view":"gone","sheet":"s2","refs":["b:e1"]},
                   {"id":"n3","type":"balloon","view":"gone","refs":["b:e1"]}]})");
  // n1 has a view on s2, which wins over its own "s1". The view of n2 does not exist, so its own
  // "s2" counts. n3 has neither an existing view nor a sheet and goes to the first sheet, s1.
  EXPECT_EQ(DrawingDocument::item_sheet(d, d.annotations[0]), "s2");
  EXPECT_EQ(DrawingDocument::item_sheet(d, d.annotations[1]), "s2");
  EXPECT_EQ(DrawingDocument::item_sheet(d, d.annotations[2]), "s1");
}

}  // namespace
}  // namespace vantorel::core::drawing
