/*
 * Pins down what write_drawing_svg produces for sheets put together with sheet() and item(). The
 * first tests compare its output with expected text, in full or in parts, and cover grouping, the
 * direction of y, escaping, blanks and left-out items. A seeded random run then checks properties
 * instead of exact bytes. These results also go through xml_problem, so the last test feeds that
 * checker broken documents to show that it can refuse something.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "core/exchange/drawing/drawing_export.hpp"
#include "core/exchange/drawing/testing/drawing_test_support.hpp"

namespace vantorel::core::exchange {
namespace {

using testing::item;
using testing::xml_problem;
using testing::random_sheet;
using testing::sheet;
using drawing::PlanePoint;
using drawing::RenderedSheet;
using drawing::SheetItem;
using drawing::SheetLayer;
using drawing::TextAnchor;


// Ends inside an open quote, so the width must be the next thing appended.
constexpr std::string_view kGroupStyle = R"( fill="none" stroke="#000" stroke-width=")";
// Builds the opening tag expected for one layer's group. It must match the writer byte for byte,
// with the order of attributes and the final line feed; the caller adds the items and the closing
// tag.
std::string group(std::string_view id, std::string_view width, std::string_view dash = {}) {
  std::string g = "<g id=\"" + std::string(id) + "\"" + std::string(kGroupStyle) + std::string(width) +
                  R"(" stroke-linecap="round" stroke-linejoin="round")";
  // A solid layer must have no dash attribute at all, not an empty one.
  if (!dash.empty()) g += " stroke-dasharray=\"" + std::string(dash) + "\"";
  return g + ">\n";
}

// Without items there are no groups, just the root, the title, the white background and the end
// tag. An ampersand is escaped even where the title already spells an entity, since the title is
// plain text and not markup.
TEST(DrawingSvg, EmptySheetIsFourLines) {
  const DrawingExport svg = write_drawing_svg(sheet(420, 297), "A&B <1> &amp; 'q' \"x\"");
  EXPECT_EQ(svg.bytes,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"420mm\" height=\"297mm\" viewBox=\"0 0 420 297\">\n"
            "<title>A&amp;B &lt;1&gt; &amp;amp; 'q' &quot;x&quot;</title>\n"
            "<rect x=\"0\" y=\"0\" width=\"420\" height=\"297\" fill=\"#ffffff\"/>\n"
            "</svg>\n");
  EXPECT_EQ(svg.left_out, 0u);
  EXPECT_EQ(xml_problem(svg.bytes), "");
}

// Sheet y grows upwards and SVG y downwards, so a point (x, y) must appear at (x, 210 - y) here:
// the upper end of the center line, y = 20.25, becomes 189.75.
TEST(DrawingSvg, ItemsAreGroupedByLayerWithYTurnedDown) {
  using drawing::SheetArc;
  using drawing::SheetLine;
  using drawing::SheetPolyline;
  // The items are listed out of layer order, with three visible ones spread over the list, so the
  // result shows both the order of the groups and that items keep their own order inside a group.
  // The polyline without points holds no bad number and is still written.
  const RenderedSheet s = sheet(
      210, 210,
      {
          item(SheetLine{{0, 0}, {10, 0}}),
          item(SheetPolyline{{{0, 0}, {210, 0}, {210, 210}}, true}, SheetLayer::kBorder),
          item(SheetLine{{1, 1}, {2, 2}}, SheetLayer::kTitle),
          item(drawing::SheetCircle{{50, 50}, 5}, SheetLayer::kTangent),
          item(SheetArc{{0, 0}, 10, 0, 270}, SheetLayer::kHidden),
          item(SheetLine{{5, 0}, {5, 20.25}}, SheetLayer::kCenter),
          item(drawing::SheetText{"A&B", {10, 20}, 3.5, 90, true, TextAnchor::kMiddle}, SheetLayer::kText),
          item(drawing::SheetFill{{{0, 0}, {3, 1}, {3, -1}}}, SheetLayer::kDim),
          item(SheetPolyline{{}, false}, SheetLayer::kHatch),
          item(SheetArc{{100, 100}, 10, 0, 180}),
          item(SheetArc{{100, 100}, 10, 90, -90}),
          item(drawing::SheetText{"end", {1, 2}, 2.5, 0, false, TextAnchor::kEnd}, SheetLayer::kText),
      });
  const DrawingExport svg = write_drawing_svg(s, "T");
  // The arc around (100, 100) with start 0 and sweep 180 begins at (110, 100), written 110 110,
  // and ends at 90 110. Turning y over reverses the direction, so positive sweeps have sweep flag
  // 0 and the negative one has 1; only the 270 degree arc sets the large-arc flag. Font sizes are
  // about 1.3928 times the text height (3.5 gives 4.8747), and the text's rotation of 90 becomes
  // -90.
  const std::string expected =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"210mm\" viewBox=\"0 0 210 210\">\n"
      "<title>T</title>\n"
      "<rect x=\"0\" y=\"0\" width=\"210\" height=\"210\" fill=\"#ffffff\"/>\n" +
      group("border", "0.7") + "<polygon points=\"0,210 210,210 210,0\"/>\n</g>\n" +  //
      group("border", "0.35") + "<line x1=\"1\" y1=\"209\" x2=\"2\" y2=\"208\"/>\n</g>\n" +
      group("visible", "0.5") +
      "<line x1=\"0\" y1=\"210\" x2=\"10\" y2=\"210\"/>\n"
      "<path d=\"M110 110 A10 10 0 0 0 90 110\"/>\n"
      "<path d=\"M100 100 A10 10 0 0 1 110 110\"/>\n</g>\n" +
      group("hidden", "0.25", "3 1.5") + "<path d=\"M10 210 A10 10 0 1 0 0 220\"/>\n</g>\n" +
      group("visible", "0.18") + "<circle cx=\"50\" cy=\"160\" r=\"5\"/>\n</g>\n" +
      group("center", "0.18", "8 1.5 1.5 1.5") + "<line x1=\"5\" y1=\"210\" x2=\"5\" y2=\"189.75\"/>\n</g>\n" +
      group("dim", "0.18") + "<polygon points=\"0,210 3,209 3,211\" fill=\"#000\" stroke=\"none\"/>\n</g>\n" +
      group("text", "0.25") +
      "<text x=\"10\" y=\"190\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"4.8747\" "
      "text-anchor=\"middle\" fill=\"#000\" stroke=\"none\" font-weight=\"bold\" "
      "transform=\"rotate(-90 10 190)\">A&amp;B</text>\n"
      "<text x=\"1\" y=\"208\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"3.4819\" "
      "text-anchor=\"end\" fill=\"#000\" stroke=\"none\">end</text>\n</g>\n" +
      group("hatch", "0.13") + "<polyline points=\"\"/>\n</g>\n" + "</svg>\n";
  EXPECT_EQ(svg.bytes, expected);
  EXPECT_EQ(xml_problem(svg.bytes), "");
}

TEST(DrawingSvg, TextsStayWellFormedWhateverTheyHold) {
  // Controls XML cannot hold become "?", a byte that is not UTF-8 its
  // Latin-1 character; line feeds and tabs stay.
  const RenderedSheet s = sheet(100, 100, {item(drawing::SheetText{"a\x01<b>\x7F\xB0\n\t\xEF\xBF\xBF]]>", {0, 0}, 1},
                                                SheetLayer::kText)});
  // 0xE9 would open a three-byte sequence, but the title ends there, so it reads as U+00E9 and is
  // written as C3 A9.
  const DrawingExport svg = write_drawing_svg(s, "\x1B[0m\xE9");
  EXPECT_NE(svg.bytes.find("<title>?[0m\xC3\xA9</title>"), std::string::npos);
  // U+007F is allowed in XML and stays, the lone 0xB0 becomes C2 B0, and U+FFFF turns into a
  // question mark. The search starts at the bracket that closes the tag, so the attributes before
  // it are not compared here.
  EXPECT_NE(svg.bytes.find(">a?&lt;b&gt;\x7F\xC2\xB0\n\t?]]&gt;</text>"), std::string::npos);
  EXPECT_EQ(xml_problem(svg.bytes), "");
}

// The xml:space attribute is expected for a leading blank and for two blanks in a row. A single
// blank between words, as in the last item, needs none.
TEST(DrawingSvg, ATextWhoseBlanksAReaderWouldDropKeepsThem) {
  // A dimension's trail is its own text after the value: its leading blank is the gap between them.
  const RenderedSheet s = sheet(100, 100,
                                {item(drawing::SheetText{"\xC3\x98" "10", {0, 0}, 3.5}, SheetLayer::kText),
                                 item(drawing::SheetText{" THRU", {8, 0}, 3.5}, SheetLayer::kText),
                                 item(drawing::SheetText{"A  B", {0, 9}, 3.5}, SheetLayer::kText),
                                 item(drawing::SheetText{"2X Ø8", {0, 19}, 3.5}, SheetLayer::kText)});
  const std::string svg = write_drawing_svg(s, "t").bytes;
  // The literal is split before the digits because a hex escape takes in every hex digit that
  // follows it.
  EXPECT_NE(svg.find("stroke=\"none\">\xC3\x98" "10</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("stroke=\"none\" xml:space=\"preserve\"> THRU</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("stroke=\"none\" xml:space=\"preserve\">A  B</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("stroke=\"none\">2X Ø8</text>"), std::string::npos) << svg;
  EXPECT_EQ(xml_problem(svg), "");
}

// Four of the five items must go: three for a NaN or infinite input, and the text because the size
// computed from its finite height overflows. The hidden, text and dim layers hold nothing else, so
// their groups must be missing too.
TEST(DrawingSvg, ItemsWithNonFiniteNumbersAreLeftOutWithTheirEmptyGroups) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const RenderedSheet s =
      sheet(inf, 100,
            {
                item(drawing::SheetLine{{0, nan}, {1, 1}}, SheetLayer::kHidden),
                item(drawing::SheetText{"x", {0, 0}, 1.7e308, 0}, SheetLayer::kText),  // its size overflows
                item(drawing::SheetFill{{{0, 0}, {1, 1}, {-inf, 0}}}, SheetLayer::kDim),
                item(drawing::SheetArc{{0, 0}, 1, nan, 90}),
                item(drawing::SheetCircle{{1, 1}, 1}),
            });
  const DrawingExport svg = write_drawing_svg(s, "t");
  EXPECT_EQ(svg.left_out, 4u);
  // An infinite sheet width is written as 0 and does not count in left_out, which counts items.
  EXPECT_NE(svg.bytes.find("width=\"0mm\" height=\"100mm\" viewBox=\"0 0 0 100\""), std::string::npos);
  EXPECT_EQ(svg.bytes.find("<g id=\"hidden\""), std::string::npos);
  EXPECT_EQ(svg.bytes.find("<g id=\"text\""), std::string::npos);
  EXPECT_EQ(svg.bytes.find("<g id=\"dim\""), std::string::npos);
  // The visible group loses its arc but stays for the circle, whose centre y = 1 becomes 99. The
  // end tag right after it shows that no other group follows.
  EXPECT_NE(svg.bytes.find(group("visible", "0.5") + "<circle cx=\"1\" cy=\"99\" r=\"1\"/>\n</g>\n</svg>\n"),
            std::string::npos);
  EXPECT_EQ(svg.bytes.find("NaN"), std::string::npos);
  EXPECT_EQ(svg.bytes.find("inf"), std::string::npos);
  EXPECT_EQ(xml_problem(svg.bytes), "");
}

TEST(DrawingSvg, RandomSheetsAlwaysGiveWellFormedXmlWithoutNonFiniteNumbers) {
  // The fixed seed repeats the same sheets on each run with the same standard library, so the
  // round printed by a failure leads back to its sheet.
  std::mt19937_64 rng(49);
  for (int round = 0; round < 300; ++round) {
    const RenderedSheet s = random_sheet(rng);
    // The titles alternate between a control character and a byte that never occurs in UTF-8.
    const DrawingExport svg = write_drawing_svg(s, round % 2 == 0 ? "a&b\x01" : "\xFF<t>");
    EXPECT_EQ(xml_problem(svg.bytes), "") << round;
    EXPECT_LE(svg.left_out, s.items.size());
    // None of the random texts or titles holds these words, so a hit can only come from a written
    // number.
    EXPECT_EQ(svg.bytes.find("NaN"), std::string::npos) << round;
    EXPECT_EQ(svg.bytes.find("inf"), std::string::npos) << round;
  }
}

// In order: crossed tags, a repeated attribute, an entity XML does not define, a control
// character, a second root, a bare angle bracket in an attribute, a cut-off UTF-8 sequence, and an
// element that is not closed.
TEST(DrawingSvg, CheckerRefusesBrokenDocuments) {
  // The checker itself must catch what a writer could get wrong.
  for (const std::string_view bad : {"<a><b></a></b>", "<a x=\"1\" x=\"2\"/>", "<a>&nbsp;</a>", "<a>\x01</a>",
                                     "<a/><b/>", "<a x=\"<\"/>", "<a>\xC3</a>", "<a>"}) {
    EXPECT_NE(xml_problem(bad), "") << bad;
  }
}

}  // namespace
}  // namespace vantorel::core::exchange
