/*
 * Checks that the enums of the drawing records and their written spellings agree in both
 * directions, through the plain lookup and through JSON. A shared template walks a list of
 * spellings and derives the enum value from the position in that list, so the lists also pin down
 * the numeric order of the enumerators. Separate tests cover extra spellings that are accepted on
 * reading but replaced on writing, and the headings of some columns of the parts table.
 */
#include "core/drawing/records/vocabularies.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::core::drawing {
namespace {

// The list must be non-empty and follow the enumerators' numeric order from 0: in {"part",
// "assembly", "step"} the second word is checked against static_cast<E>(1). Inserting or
// reordering enumerators therefore means editing the matching list.
template <class E>
void expect_spellings_read_back(std::initializer_list<const char*> spellings) {
  std::size_t value = 0;
  for (const char* s : spellings) {
    SCOPED_TRACE(s);
    const E e = static_cast<E>(value++);
    EXPECT_EQ(spelling(e), s);
    EXPECT_EQ(lookup<E>(s), e);
    EXPECT_EQ(base::json::to_text(e), "\"" + std::string(s) + "\"");
  }
  // Matching is exact, so a trailing blank turns a known word into an unknown one and gives an
  // empty optional, not the nearest value.
  EXPECT_EQ(vocabulary<E>().lookup(std::string(*spellings.begin()) + " "), std::nullopt);
}

TEST(Vocabularies, EveryValueHasOneWrittenSpellingThatReadsBack) {
  expect_spellings_read_back<SourceKind>({"part", "assembly", "step"});
  expect_spellings_read_back<ProjectionAngle>({"first-angle", "third-angle"});
  expect_spellings_read_back<SheetSize>({"A4", "A3", "A2", "A1", "A0", "Letter", "Tabloid"});
  expect_spellings_read_back<SheetOrientation>({"landscape", "portrait"});
  expect_spellings_read_back<ViewKind>({"standard", "detail", "section"});
  expect_spellings_read_back<ViewOrientation>({"front", "back", "left", "right", "top", "bottom", "iso"});
  expect_spellings_read_back<SectionDirection>({"vertical", "horizontal"});
  expect_spellings_read_back<DrawingDimensionKind>(
      {"linear", "horizontal", "vertical", "radius", "diameter", "angle", "ordinate"});
  expect_spellings_read_back<DimensionAxis>({"x", "y"});
  expect_spellings_read_back<ToleranceKind>({"symmetric", "deviation", "limits", "fit", "basic", "reference"});
  expect_spellings_read_back<FitDisplay>({"class", "deviations", "limits"});
  expect_spellings_read_back<AnnotationKind>({"note", "hole_callout", "centerline", "center_mark", "datum",
                                              "feature_control_frame", "surface_finish", "bom_table", "balloon"});
  expect_spellings_read_back<GdtCharacteristic>({"straightness", "flatness", "circularity", "cylindricity",
                                                 "profile_line", "profile_surface", "perpendicularity",
                                                 "parallelism", "angularity", "position", "concentricity",
                                                 "symmetry", "runout", "total_runout"});
  expect_spellings_read_back<MaterialCondition>({"M", "L"});
  expect_spellings_read_back<FinishProcess>({"any", "removal", "no_removal"});
  expect_spellings_read_back<BomStructure>({"top", "indented", "flat"});
  expect_spellings_read_back<BomColumn>({"item", "name", "quantity", "file", "volume", "mass", "material"});
}

TEST(Vocabularies, AliasesReadButAreNeverWritten) {
  // Both aliases must give the same value by lookup and from JSON. Writing that value yields
  // feature_control_frame, so a record that is read and saved loses the alias it came with.
  for (const char* alias : {"fcf", "geometric_tolerance"}) {
    EXPECT_EQ(lookup<AnnotationKind>(alias), AnnotationKind::kFeatureControlFrame);
    auto read = base::json::from_text<AnnotationKind>("\"" + std::string(alias) + "\"");
    ASSERT_TRUE(read);
    EXPECT_EQ(base::json::to_text(read.value()), "\"feature_control_frame\"");
  }
  // Case matters: fcf is an alias, FCF is unknown.
  EXPECT_EQ(lookup<AnnotationKind>("FCF"), std::nullopt);
}

TEST(Vocabularies, BomColumnsHaveTheirHeadings) {
  EXPECT_EQ(bom_column_heading(BomColumn::kQuantity), "QTY");
  EXPECT_EQ(bom_column_heading(BomColumn::kVolume), "VOLUME mm³");
  EXPECT_EQ(bom_column_heading(BomColumn::kMass), "MASS g");
}

}  // namespace
}  // namespace vantorel::core::drawing
