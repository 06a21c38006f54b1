/*
 * Pins down the PDF writer's output by exact text, so a changed operator, space or rounding shows
 * up as a failure. Most tests build sheets from one or more items, write them and cut out the
 * page's drawing operators through a shared helper; the others look at the whole file, its object
 * numbers and its count of dropped items. Expected numbers are the writer's results rounded to
 * four decimals. The last test trades exact text for volume and checks properties that must hold
 * for random sheets.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/exchange/drawing/drawing_export.hpp"
#include "core/exchange/drawing/testing/drawing_test_support.hpp"

namespace vantorel::core::exchange {
namespace {

using testing::item;
using testing::parse_pdf;
using testing::random_sheet;
using testing::sheet;
using drawing::PlanePoint;
using drawing::RenderedSheet;
using drawing::SheetItem;
using drawing::SheetLayer;


// The defaults give an unturned, regular text anchored at its start, the one case in which the
// writer needs no text width and puts the point down unshifted.
drawing::SheetText text(std::string t, PlanePoint p, double h, double rot = 0.0, bool bold = false,
                        drawing::TextAnchor anchor = drawing::TextAnchor::kStart) {
  return drawing::SheetText{std::move(t), p, h, rot, bold, anchor};
}

// The stroked content of one sheet between the fixed opening and "Q\n".
std::string content_of(std::vector<SheetItem> items, double w = 210, double h = 297) {
  const RenderedSheet s = sheet(w, h, std::move(items));
  const DrawingExport pdf = write_drawing_pdf({&s, 1}, "t");
  const std::vector<std::string> streams = parse_pdf(pdf.bytes);
  EXPECT_EQ(streams.size(), 1u);
  // EXPECT_EQ records a failure but lets the function go on, so this return keeps streams[0] from
  // being read when there is none.
  if (streams.size() != 1) return {};
  const std::string& c = streams[0];
  // 2.8346 is 72 / 25.4, points per millimetre, rounded to four decimals. The numbers after it are
  // therefore plain sheet millimetres.
  const std::string open = "q 2.8346 0 0 2.8346 0 0 cm 1 J 1 j 0 G 0 g\n";
  EXPECT_TRUE(c.starts_with(open));
  EXPECT_TRUE(c.ends_with("Q\n"));
  return c.substr(open.size(), c.size() - open.size() - 2);
}

TEST(DrawingPdf, EmptyDocumentIsTheFixedObjectsOnly) {
  const DrawingExport pdf = write_drawing_pdf({}, "Plan");
  // The cross-reference offsets count bytes from the start of the file: the header takes 15, so
  // object 1 starts at 15, and its 49 bytes put object 2 at 64. Any change to the fixed text moves
  // every later offset and startxref. The size is 6 because the free entry 0 counts along with the
  // five objects.
  const std::string expected =
      "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
      "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n"
      "4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>\nendobj\n"
      "5 0 obj\n<< /Title (Plan) /Producer (Vantorel) /Creator (Vantorel drawings) >>\nendobj\n"
      "xref\n0 6\n0000000000 65535 f \n0000000015 00000 n \n0000000064 00000 n \n0000000116 00000 n \n"
      "0000000213 00000 n \n0000000315 00000 n \n"
      "trailer\n<< /Size 6 /Root 1 0 R /Info 5 0 R >>\nstartxref\n400\n%%EOF\n";
  EXPECT_EQ(pdf.bytes, expected);
  EXPECT_EQ(pdf.left_out, 0u);
}

TEST(DrawingPdf, PagesFollowTheSheetsWithTheirSizes) {
  const std::vector<RenderedSheet> sheets = {sheet(297, 210), sheet(210, 297, {item(drawing::SheetLine{{0, 0}, {1, 1}})})};
  const std::string pdf = write_drawing_pdf(sheets, "Two").bytes;
  const std::vector<std::string> streams = parse_pdf(pdf);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0], "q 2.8346 0 0 2.8346 0 0 cm 1 J 1 j 0 G 0 g\nQ\n");
  // The length covers the 43 bytes of the opening line and the 2 of "Q\n", but not the line break
  // the writer puts before "endstream".
  EXPECT_NE(pdf.find("7 0 obj\n<< /Length 45 >>\nstream\n"), std::string::npos);
  EXPECT_NE(pdf.find("/Kids [6 0 R 8 0 R] /Count 2 >>"), std::string::npos);
  // The page box lies outside the content's scaling, so it is in points: 297 mm × 72 / 25.4 =
  // 841.8898.
  EXPECT_NE(pdf.find("6 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 841.8898 595.2756] /Resources << /Font "
                     "<< /F1 3 0 R /F2 4 0 R >> >> /Contents 7 0 R >>\nendobj\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 595.2756 841.8898]"), std::string::npos);
  EXPECT_NE(pdf.find("/Contents 9 0 R"), std::string::npos);
  // Two sheets add four objects to the five fixed ones, and the free entry 0 makes ten.
  EXPECT_NE(pdf.find("xref\n0 10\n"), std::string::npos);
  EXPECT_NE(pdf.find("/Size 10 "), std::string::npos);
  // The second page starts its own pen state.
  EXPECT_EQ(streams[1], "q 2.8346 0 0 2.8346 0 0 cm 1 J 1 j 0 G 0 g\n0.5 w\n[] 0 d\n0 0 m 1 1 l S\nQ\n");
}

TEST(DrawingPdf, PenChangesAreWrittenOnlyWhenTheLayerPenDiffers) {
  using drawing::SheetLine;
  using drawing::SheetPolyline;
  const std::string c = content_of({
      item(SheetLine{{1, 2}, {3, 4}}, SheetLayer::kHidden),
      item(SheetLine{{5, 6}, {7, 8}}, SheetLayer::kHidden),
      item(SheetLine{{0, 0}, {10, 0}}, SheetLayer::kVisible),
      item(SheetPolyline{{{0, 0}}, false}, SheetLayer::kCenter),  // too short: its pen still changes
      item(SheetPolyline{{{0, 0}, {1, 0}, {1, 1}}, true}, SheetLayer::kTangent),
      item(SheetPolyline{{{0, 0}, {2, 0.5}}, false}, SheetLayer::kDim),
  });
  // Width and dash are compared separately. From centre to tangent the width stays 0.18 and only
  // the dash is reset; from tangent to dimension both are equal and nothing is written.
  EXPECT_EQ(c,
            "0.25 w\n[3 1.5] 0 d\n1 2 m 3 4 l S\n5 6 m 7 8 l S\n"
            "0.5 w\n[] 0 d\n0 0 m 10 0 l S\n"
            "0.18 w\n[8 1.5 1.5 1.5] 0 d\n"
            "[] 0 d\n0 0 m 1 0 l 1 1 l s\n"
            "0 0 m 2 0.5 l S\n");
  // Texts and fills neither write nor change the pen.
  const std::string only = content_of({item(text("A", {1, 1}, 3.5), SheetLayer::kText),
                                       item(drawing::SheetFill{{{0, 0}, {1, 0}, {0, 1}}}, SheetLayer::kDim),
                                       item(drawing::SheetFill{{{0, 0}, {1, 0}}}, SheetLayer::kDim)});
  // The fill with two points leaves no trace, as a fill needs three. The font size is the cap
  // height divided by the cap height per em: 3.5 / 0.718 = 4.8747.
  EXPECT_EQ(only, "BT /F1 4.8747 Tf 1 0 0 1 1 1 Tm (A) Tj ET\n0 0 m 1 0 l 0 1 l h f\n");
}

TEST(DrawingPdf, ArcsAreQuarterTurnBezierSegments) {
  using drawing::SheetArc;
  EXPECT_EQ(content_of({item(SheetArc{{0, 0}, 10, 0, 90})}),
            "0.5 w\n[] 0 d\n10 0 m 10 5.5228 5.5228 10 0 10 c S\n");
  // A negative sweep makes the handle length negative too, which turns the handles round, so one
  // formula serves both directions.
  EXPECT_EQ(content_of({item(SheetArc{{0, 0}, 10, 90, -90})}),
            "0.5 w\n[] 0 d\n0 10 m 5.5228 10 10 5.5228 10 0 c S\n");
  EXPECT_EQ(content_of({item(drawing::SheetCircle{{0, 0}, 1})}),
            "0.5 w\n[] 0 d\n1 0 m 1 0.5523 0.5523 1 0 1 c -0.5523 1 -1 0.5523 -1 0 c -1 -0.5523 -0.5523 -1 0 -1 c "
            "0.5523 -1 1 -0.5523 1 0 c s\n");
  struct Case {
    double sweep;
    std::size_t segments;
  };
  // The segment count is |sweep| / 90 rounded up, but at least 1: 200 / 90 = 2.22 gives 3, and a
  // zero sweep still gives one segment.
  for (const Case& k : {Case{90, 1}, Case{90.0001, 2}, Case{360, 4}, Case{0, 1}, Case{-200, 3}}) {
    const std::string c = content_of({item(SheetArc{{5, 5}, 2, 30, k.sweep})});
    std::size_t n = 0;
    // Searching for " c" counts curve operators only because the helper has already removed the
    // opening line with its "cm".
    for (std::size_t at = c.find(" c"); at != std::string::npos; at = c.find(" c", at + 1)) ++n;
    EXPECT_EQ(n, k.segments) << k.sweep;
  }
  // A whole turn ends where it started.
  EXPECT_TRUE(content_of({item(SheetArc{{5, 5}, 2, 30, 360})}).ends_with(" 6.7321 6 c S\n"));
}

TEST(DrawingPdf, TextsAreAlignedByTheirAdvanceWidths) {
  using drawing::TextAnchor;
  // Bold "AB" is 1444 units; at cap height 3.5 the size is 4.8747 and the
  // middle lies half of 1.444 × 4.8747 back along the baseline.
  EXPECT_EQ(content_of({item(text("AB", {100, 50}, 3.5, 0, true, TextAnchor::kMiddle))}),
            "BT /F2 4.8747 Tf 1 0 0 1 96.4805 50 Tm (AB) Tj ET\n");
  // Regular "AB" is 1334 units; an end anchor turned by 90° moves down.
  EXPECT_EQ(content_of({item(text("AB", {100, 50}, 3.5, 90, false, TextAnchor::kEnd))}),
            "BT /F1 4.8747 Tf 0 1 -1 0 100 43.4972 Tm (AB) Tj ET\n");
  // "Ø" takes 778 from the symbol table, a tab and "€" 556 each.
  EXPECT_EQ(content_of({item(text("\xC3\x98\t\xE2\x82\xAC", {0, 0}, 0.718, 0, false, TextAnchor::kEnd))}),
            "BT /F1 1 Tf 1 0 0 1 -1.89 0 Tm (\\330?" "?) Tj ET\n");
}

TEST(DrawingPdf, TitleIsALiteralStringInWinAnsi) {
  const std::string pdf = write_drawing_pdf({}, "\xC3\x98 10 (max) \xE2\x82\xAC").bytes;
  EXPECT_NE(pdf.find("<< /Title (\\330 10 \\(max\\) ?) /Producer"), std::string::npos);
  parse_pdf(pdf);
}

TEST(DrawingPdf, ItemsThatWouldWriteNonFiniteNumbersAreLeftOutAndCounted) {
  using drawing::SheetArc;
  using drawing::SheetLine;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Items are dropped by three routes: a non-finite field is caught before drawing, the huge sweep
  // by the arc limit before any segment is computed, and the circle only while writing, when 1e308
  // + 1e308 exceeds the largest double. In that last case the bytes already written are cut off
  // again.
  const RenderedSheet s = sheet(nan, inf,
                                {
                                    item(SheetLine{{nan, 0}, {1, 1}}, SheetLayer::kHidden),
                                    item(drawing::SheetPolyline{{{0, 0}, {1, inf}}, false}),
                                    item(SheetArc{{0, 0}, 1, 0, nan}),
                                    item(SheetArc{{0, 0}, 1, 0, 1e12}),  // far more than a sheet's turn
                                    // Finite, but its right end overflows: the hidden pen it
                                    // set is taken back with it.
                                    item(drawing::SheetCircle{{1e308, 0}, 1e308}, SheetLayer::kHidden),
                                    item(text("x", {0, 0}, 3.5, -inf)),
                                    item(drawing::SheetFill{{{0, 0}, {1, 0}, {nan, nan}}}),
                                    item(SheetLine{{0, 0}, {1, 0}}),
                                });
  const DrawingExport pdf = write_drawing_pdf({&s, 1}, "t");
  EXPECT_EQ(pdf.left_out, 7u);
  const std::vector<std::string> streams = parse_pdf(pdf.bytes);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0], "q 2.8346 0 0 2.8346 0 0 cm 1 J 1 j 0 G 0 g\n0.5 w\n[] 0 d\n0 0 m 1 0 l S\nQ\n");
  EXPECT_NE(pdf.bytes.find("/MediaBox [0 0 0 0]"), std::string::npos);
  EXPECT_EQ(pdf.bytes.find("NaN"), std::string::npos);
  // The search is case-sensitive, so the "/Info" key in the trailer does not match.
  EXPECT_EQ(pdf.bytes.find("inf"), std::string::npos);
}

TEST(DrawingPdf, RandomSheetsAlwaysGiveAReadableFileWithoutNonFiniteNumbers) {
  // The fixed seed repeats the same engine sequence on each run, so a reported round can be
  // reproduced.
  std::mt19937_64 rng(49);
  for (int round = 0; round < 300; ++round) {
    std::vector<RenderedSheet> sheets;
    std::size_t items = 0;
    // Counting down to 0 inclusive gives one, two or three sheets, never an empty document.
    for (int i = round % 3; i >= 0; --i) {
      sheets.push_back(random_sheet(rng));
      items += sheets.back().items.size();
    }
    const DrawingExport pdf = write_drawing_pdf(sheets, "random");
    EXPECT_EQ(parse_pdf(pdf.bytes).size(), sheets.size()) << round;
    EXPECT_LE(pdf.left_out, items);
    EXPECT_EQ(pdf.bytes.find("NaN"), std::string::npos) << round;
    EXPECT_EQ(pdf.bytes.find("inf"), std::string::npos) << round;
  }
}

}  // namespace
}  // namespace vantorel::core::exchange
