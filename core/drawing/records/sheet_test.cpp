/*
 * Pins how sheets are measured, read from JSON and written back, including the drawing-wide
 * settings and the title block. A read row pairs an input with the canonical text it must come out
 * as. A refusal row gives an input, the message of the text reader with its line and column, and
 * the message of the value reader, which starts with "invalid" and the place instead. The three
 * record types differ in how they treat unknown keys and nulls, and the rows keep those
 * differences apart.
 */
#include "core/drawing/records/sheet.hpp"

#include <gtest/gtest.h>

#include "core/drawing/records/testing/record_test_support.hpp"

namespace vantorel::core::drawing {
namespace {

using testing::expect_reads;
using testing::expect_refusals;

// Sizes are in millimetres, width first, so landscape is the portrait pair swapped. The North
// American sizes follow the same rule: Letter across is 279.4 by 215.9, which is 11 by 8.5 inches.
TEST(SheetPaperSize, LandscapePutsTheLongSideAcross) {
  EXPECT_EQ(sheet_paper_size(SheetSize::kA4, SheetOrientation::kPortrait), (PaperSize{210, 297}));
  EXPECT_EQ(sheet_paper_size(SheetSize::kA4, SheetOrientation::kLandscape), (PaperSize{297, 210}));
  EXPECT_EQ(sheet_paper_size(SheetSize::kA0, SheetOrientation::kLandscape), (PaperSize{1189, 841}));
  EXPECT_EQ(sheet_paper_size(SheetSize::kTabloid, SheetOrientation::kPortrait), (PaperSize{279.4, 431.8}));
  EXPECT_EQ(sheet_paper_size(SheetSize::kLetter, SheetOrientation::kLandscape), (PaperSize{279.4, 215.9}));
}

TEST(SheetSize, IsWrittenAsItsName) {
  EXPECT_EQ(to_json_value(SheetSize::kLetter), json::Value("Letter"));
  EXPECT_EQ(to_json_value(SheetSize::kA0), json::Value("A0"));
}

TEST(NoSheetError, ListsTheSheetIdsInOrderOrTheImplicitOne) {
  // With no sheets listed the message still offers `s1`, the id of the implicit sheet.
  EXPECT_EQ(no_sheet_error({}, "s9"), "no sheet 's9' (sheets: s1)");
  std::vector<Sheet> sheets(3);
  sheets[0].id = "a";
  sheets[1].id = "s1";
  sheets[2].id = "b";
  // The ids keep the order of the list and are not sorted, so `s1` stays between `a` and `b`.
  EXPECT_EQ(no_sheet_error(sheets, "c"), "no sheet 'c' (sheets: a, s1, b)");
}

TEST(SheetDef, DefaultSettingsWriteWithoutScale) {
  // Going through a json::Value sorts the keys by name, while writing the record directly keeps
  // its declared order. Both leave out the unset scale.
  EXPECT_EQ(json::to_text(SheetDef::to_json_value(SheetDef{})),
            R"({"orientation":"landscape","projection":"first-angle","size":"A3"})");
  EXPECT_EQ(json::to_text(SheetDef{}), R"({"size":"A3","orientation":"landscape","projection":"first-angle"})");
}

TEST(SheetRecords, ReadTheirAcceptedForms) {
  // Unknown keys such as `extra` and `scale2` are skipped here, and "1:5" is stored as 0.2. The
  // array form is positional: size, orientation, scale, projection, with null for an unset scale
  // and defaults for elements left off the end.
  expect_reads<SheetDef>(
      {
          {"{}", R"({"size":"A3","orientation":"landscape","projection":"first-angle"})"},
          {R"({"size":"A4","scale":"1:5","projection":"third-angle","extra":[1],"scale2":0})",
           R"({"size":"A4","orientation":"landscape","scale":0.2,"projection":"third-angle"})"},
          {R"(["A1",{"portrait":null},null])", R"({"size":"A1","orientation":"portrait","projection":"first-angle"})"},
      },
      SheetDef::from_json_value);
  expect_reads<Sheet>(
      {
          {"{}", R"({"id":""})"},
          {R"({"id":"s2","orientation":null,"scale":2})", R"({"id":"s2","scale":2.0})"},
          {R"(["s3","Main","A0","portrait",1])", R"({"id":"s3","name":"Main","size":"A0","orientation":"portrait","scale":1.0})"},
      },
      Sheet::from_json_value);
  // The text fields are written even when blank, while `checked` appears only once set. The date
  // is kept as given and not parsed.
  expect_reads<TitleBlock>(
      {
          {R"({"company":null,"logo":"x"})",
           R"({"title":"","partNumber":"","material":"","author":"","date":"","revision":""})"},
          {R"({"title":"T","date":"any text","checked":"me"})",
           R"({"title":"T","partNumber":"","material":"","author":"","date":"any text","revision":"","checked":"me"})"},
      },
      TitleBlock::from_json_value);
}

TEST(SheetRecords, RefuseMalformedValuesWithTheirPlaceNames) {
  // Unlike the settings, a sheet refuses unknown keys. Columns count from 1 and point at the last
  // character read: in the first row column 13 is the closing quote of "x".
  expect_refusals<Sheet>(
      {
          {R"({"id":"s","x":1})", "unknown field `x`, expected one of `id`, `name`, `size`, `orientation`, `scale` at line 1 column 13",
           "invalid sheet: unknown field `x`, expected one of `id`, `name`, `size`, `orientation`, `scale`"},
          {R"({"size":"a4"})",
           "unknown variant `a4`, expected one of `A4`, `A3`, `A2`, `A1`, `A0`, `Letter`, `Tabloid` at line 1 column 12",
           "invalid sheet: unknown variant `a4`, expected one of `A4`, `A3`, `A2`, `A1`, `A0`, `Letter`, `Tabloid`"},
          {R"({"scale":0})", "scale must be positive (got 0) at line 1 column 10", "invalid sheet: scale must be positive (got 0)"},
          {R"(["s","n","A4","portrait",1,2])", "trailing characters at line 1 column 28",
           "invalid sheet: invalid length 6, expected fewer elements in array"},
          {R"({"id":null})", "invalid type: null, expected a string at line 1 column 10",
           "invalid sheet: invalid type: null, expected a string"},
      },
      Sheet::from_json_value);
  // A key left out takes its default, but null does not stand for one: orientation is not optional
  // here, whereas a Sheet accepts null for it.
  expect_refusals<SheetDef>(
      {
          {R"({"orientation":null})", "expected value at line 1 column 16",
           "invalid sheet: invalid type: null, expected string or map"},
          {R"({"projection":"first angle"})",
           "unknown variant `first angle`, expected `first-angle` or `third-angle` at line 1 column 27",
           "invalid sheet: unknown variant `first angle`, expected `first-angle` or `third-angle`"},
      },
      SheetDef::from_json_value);
  // The repeated `title` can only be caught in the text, at the second key, because a parsed Value
  // holds each key once.
  expect_refusals<TitleBlock>(
      {
          {R"({"title":null})", "invalid type: null, expected a string at line 1 column 13",
           "invalid title block: invalid type: null, expected a string"},
          {R"({"title":"a","title":"b"})", "duplicate field `title` at line 1 column 20", ""},
      },
      TitleBlock::from_json_value);
}

}  // namespace
}  // namespace vantorel::core::drawing
