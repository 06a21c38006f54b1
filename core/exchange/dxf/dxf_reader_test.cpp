/*
 * Feeds whole files, ASCII text or binary bytes built in memory, to read_dxf and checks the
 * drawing or the exact refusal sentence. Most ASCII inputs are lists of group pairs turned into
 * text by the support helpers, while malformed ones are written out by hand. Good files go through
 * read_ok, which reports a refusal as a test failure, and refusals through read, which keeps the
 * result. The tests share no changing state and can run in any order. Refusal texts are compared
 * word for word, so rewording one in the reader means changing it here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/exchange/dxf/dxf_drawing.hpp"
#include "core/exchange/dxf/testing/dxf_test_support.hpp"

namespace vantorel::core::exchange {
namespace {

using testing::block;
using testing::bytes_of;
using testing::concat;
using testing::dxf_file;
using testing::layer_table;
using testing::Pairs;
using testing::pairs_text;

// One line on layer "Walls" from (0, 0) to (10, 5), with the z values a flat drawing would carry.
const Pairs kLine = {{0, "LINE"}, {8, "Walls"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "10"}, {21, "5"}, {31, "0"}};

base::Result<DxfDrawing, std::string> read(const std::string& text) { return read_dxf(bytes_of(text)); }

// Reports a refusal without stopping the test and hands back an empty drawing. Tests that index
// into the result need an ASSERT on the size first, or a refusal turns into an access past the
// end.
DxfDrawing read_ok(const std::string& text) {
  auto r = read(text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  return r ? std::move(r.value()) : DxfDrawing{};
}

// Expects a single entity. If its shape is not a straight line, std::get throws and the test fails
// there.
sketch::Curve2d::Line only_line(const DxfDrawing& d) {
  EXPECT_EQ(d.entities.size(), 1u);
  if (d.entities.empty()) return {};
  return std::get<sketch::Curve2d::Line>(std::get<sketch::Curve2d>(d.entities[0].shape).kind);
}

TEST(DxfReader, RefusesWhatIsNotDxfWithOneSentence) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "the file is empty or not a DXF file"},
      {"0", "the file is empty or not a DXF file"},
      {"0\rSECTION\r2\rENTITIES\r", "the file is empty or not a DXF file"},
      {"\n\n\n", "the file is empty or not a DXF file"},
      {"0\nLINE\n", "not a DXF file (no SECTION found)"},
      {"  0\nSECTION\n\n1.5\nX\n", "line 4: expected a group code (not a DXF file?)"},
      {"2147483648\nX\n", "line 1: expected a group code (not a DXF file?)"},
      {"{\"json\": 1}\n\n", "line 1: expected a group code (not a DXF file?)"},
  };
  for (const Case& c : cases) {
    auto r = read(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
}

TEST(DxfReader, ByteOrderMarkCrLfAndBlankLinesReadLikeACleanFile) {
  const std::string clean = dxf_file(kLine);
  std::string messy = "\xEF\xBB\xBF" + dxf_file(kLine, {}, {}, {}, "\r\n");
  // The blank lines go before the code line of the layer pair, hence between two pairs. Put
  // between a code and its value, the first of them would be read as the value.
  messy.insert(messy.find("  8\r\n"), "\r\n\r\n");
  const DxfDrawing a = read_ok(clean), b = read_ok(messy);
  EXPECT_EQ(a.entities, b.entities);
  EXPECT_EQ(b.entities[0].layer, "Walls");
  EXPECT_EQ(only_line(b).end, (sketch::Point2{10, 5}));

  // Blank lines count in the line number of a refusal.
  auto bad = read("  0\r\nSECTION\r\n\r\n\r\nfoo\r\nx\r\n");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "line 5: expected a group code (not a DXF file?)");
}

TEST(DxfReader, GroupCodesTakeSignsAndSpacesAndTextAfterEofIsIgnored) {
  // Code -1 is valid and not 0, so it stays inside the LINE and changes nothing there. The two
  // lines after EOF would form a pair with an unreadable code, so reading on would refuse the
  // file.
  const std::string text = pairs_text({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}}) + "+10\n1\n 20 \n2\n-1\nx\n" +
                           pairs_text({{0, "ENDSEC"}, {0, "EOF"}}) + "this is { not DXF\n\x01\x02";
  const DxfDrawing d = read_ok(text);
  EXPECT_EQ(only_line(d).start, (sketch::Point2{1, 2}));
}

TEST(DxfReader, LinesThatAreNotUtf8ReadAsLatin1OneLineAtATime) {
  // A lone FC byte is not valid UTF-8 and is read as Latin-1, giving C3 BC. The second name
  // already holds C3 BC and must not be converted again, which shows that one odd line does not
  // set the encoding of the others.
  const Pairs tables = layer_table({{0, "LAYER"}, {2, "Gr\xFC" "n"}, {70, "0"}, {0, "LAYER"}, {2, "Gr\xC3\xBC" "n2"}});
  const DxfDrawing d = read_ok(dxf_file({}, {}, tables));
  ASSERT_EQ(d.layers.size(), 2u);
  EXPECT_EQ(d.layers[0].name, "Gr\xC3\xBC" "n");
  EXPECT_EQ(d.layers[1].name, "Gr\xC3\xBC" "n2");
}

TEST(DxfReader, HeaderKeepsTheLastVersionAndUnitCode) {
  // Both variables appear twice, so the later values must win. The spaces around AC1015 are
  // trimmed, "4.0" still reads as the integer 4, and the unknown $EXTMIN is passed over.
  const Pairs header = {{9, "$ACADVER"}, {1, "AC1009"}, {9, "$INSUNITS"}, {70, "1"}, {9, "$EXTMIN"},
                        {10, "0"},       {9, "$ACADVER"}, {1, " AC1015 "}, {9, "$INSUNITS"}, {70, "4.0"}};
  const DxfDrawing d = read_ok(dxf_file({}, header));
  EXPECT_EQ(d.version, "AC1015");
  EXPECT_EQ(d.insunits, 4);
  EXPECT_FALSE(d.binary);
  const DxfDrawing none = read_ok(dxf_file({}));
  // Absent variables stay unset, so a caller can tell them from a unit code of 0 or an empty
  // version.
  EXPECT_FALSE(none.insunits.has_value());
  EXPECT_FALSE(none.version.has_value());
}

TEST(DxfReader, LayerTableFlagsAndColours) {
  const Pairs tables = layer_table({{0, "LAYER"}, {70, "0"}, {62, "3"},                  // no name: dropped
                                    {0, "LAYER"}, {2, "Off"}, {70, "0"}, {62, "-7"},     // off, colour 7
                                    {0, "LAYER"}, {2, "Frozen"}, {70, "1"},              // frozen, no colour
                                    {0, "LAYER"}, {2, "Locked"}, {70, "4"}, {62, "1"},   // locked is not frozen
                                    {0, "LAYER"}, {2, "Off"}});                           // duplicates stay
  const DxfDrawing d = read_ok(dxf_file({}, {}, tables));
  // After the name and colour come frozen and then off. The second "Off" layer has no colour and
  // therefore counts as on; it is not merged with the first.
  const std::vector<DxfLayer> expected = {{"Off", 7, false, true},
                                          {"Frozen", std::nullopt, true, false},
                                          {"Locked", 1, false, false},
                                          {"Off", std::nullopt, false, false}};
  EXPECT_EQ(d.layers, expected);
}

TEST(DxfReader, LaterBlockDefinitionsWinEvenForEarlierInserts) {
  // Same name, different points: the block table keeps one entry per name, so the single INSERT
  // must yield the second block's (2, 2).
  const Pairs blocks = concat({block("B", 0, 0, {{0, "POINT"}, {10, "1"}, {20, "1"}}),
                               block("B", 0, 0, {{0, "POINT"}, {10, "2"}, {20, "2"}})});
  const Pairs entities = {{0, "INSERT"}, {8, "0"}, {2, "B"}, {10, "0"}, {20, "0"}};
  const DxfDrawing d = read_ok(dxf_file(entities, {}, {}, blocks));
  ASSERT_EQ(d.entities.size(), 1u);
  EXPECT_EQ(std::get<DxfPoint>(d.entities[0].shape), (DxfPoint{2, 2}));
}

TEST(DxfReader, GroupingOfPolylinesAttributesAndSequenceEnds) {
  const Pairs blocks = block("Tag", 0, 0, {{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}});
  // Grouping leaves five records: the POLYLINE with two vertices, the first INSERT without its two
  // attributes, the second INSERT, its ATTRIB and the stray VERTEX. The second INSERT has no group
  // 66, so the ATTRIB after it is an entity in its own right and ends up as text.
  const Pairs entities = {
      {0, "POLYLINE"}, {66, "1"}, {70, "0"},
      {0, "VERTEX"}, {10, "0"}, {20, "0"},
      {0, "VERTEX"}, {10, "3"}, {20, "4"},
      {0, "SEQEND"},
      {0, "INSERT"}, {2, "Tag"}, {66, "1"},
      {0, "ATTRIB"}, {1, "dropped"}, {10, "0"}, {20, "0"},
      {0, "ATTRIB"}, {1, "dropped too"},
      {0, "SEQEND"},
      {0, "INSERT"}, {2, "Tag"},
      {0, "ATTRIB"}, {1, "kept"}, {10, "7"}, {20, "8"},
      {0, "VERTEX"}, {10, "9"}, {20, "9"},
  };
  const DxfDrawing d = read_ok(dxf_file(entities, {}, {}, blocks));
  // Polyline segment, two block lines, one attribute text; the stray vertex is skipped.
  ASSERT_EQ(d.entities.size(), 4u);
  const auto& seg = std::get<sketch::Curve2d::Line>(std::get<sketch::Curve2d>(d.entities[0].shape).kind);
  EXPECT_EQ(seg.end, (sketch::Point2{3, 4}));
  const auto& text = std::get<DxfText>(d.entities[3].shape);
  EXPECT_EQ(text.text, "kept");
  // SEQEND and the dropped attributes are used up while grouping, so they do not show among the
  // skipped kinds.
  EXPECT_EQ(d.skipped, (std::map<std::string, std::uint64_t>{{"VERTEX", 1}}));
}

TEST(DxfReader, OnlyTheLastEntitiesSectionCountsAndOtherSectionsArePassedOver) {
  const std::string text =
      pairs_text(concat({testing::section("ENTITIES", {{0, "POINT"}, {10, "1"}, {20, "1"}}),
                         testing::section("OBJECTS", {{0, "DICTIONARY"}, {0, "LINE"}}),
                         testing::section("ENTITIES", {{0, "POINT"}, {10, "5"}, {20, "6"}}), {{0, "EOF"}}}));
  // The LINE under OBJECTS does not reach the entity reader, so it is neither drawn nor counted as
  // skipped. The point (1, 1) goes with the first ENTITIES section.
  const DxfDrawing d = read_ok(text);
  ASSERT_EQ(d.entities.size(), 1u);
  EXPECT_EQ(std::get<DxfPoint>(d.entities[0].shape), (DxfPoint{5, 6}));
  EXPECT_TRUE(d.skipped.empty());
}

TEST(DxfReader, SectionsCutShortReadAsEmpty) {
  // An empty section, a SECTION without even a name, and one without ENDSEC whose point has x but
  // no y.
  for (const std::string& text : {std::string("  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n"),
                                 std::string("0\nSECTION\n"), std::string("0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n")}) {
    auto r = read(text);
    ASSERT_TRUE(r.has_value()) << text;
  }
  // The half-given point still counts as an entity.
  EXPECT_EQ(read_ok("0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n").entities.size(), 1u);
}

TEST(DxfReader, EntityLimitCountsCopiesAfterExpansion) {
  // 200 × 50 copies of a block of 21 points: 210000 entities.
  Pairs body;
  for (int i = 0; i < 21; ++i) body.insert(body.end(), {{0, "POINT"}, {10, std::to_string(i)}, {20, "0"}});
  // Groups 70 and 71 ask for 100 by 100 copies; 10000 times 21 points is 210000, over the limit of
  // 200000.
  const Pairs entities = {{0, "INSERT"}, {2, "P"}, {70, "100"}, {71, "100"}, {44, "1"}, {45, "1"}};
  auto r = read(dxf_file(entities, {}, {}, block("P", 0, 0, body)));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "the drawing has more than 200000 entities (after expanding blocks)");

  // Arrays of arrays of empty blocks run into the step limit with the same sentence.
  const Pairs nest = concat({block("E", 0, 0, {}),
                             block("A", 0, 0, {{0, "INSERT"}, {2, "E"}, {70, "100"}, {71, "100"}}),
                             block("A2", 0, 0, {{0, "INSERT"}, {2, "A"}, {70, "100"}, {71, "100"}})});
  // A2 places 10000 copies of A and each of those 10000 of E, 100 million in all. None adds an
  // entity, so counting entities alone would not stop the expansion.
  auto steps = read(dxf_file({{0, "INSERT"}, {2, "A2"}}, {}, {}, nest));
  ASSERT_FALSE(steps.has_value());
  EXPECT_EQ(steps.error(), "the drawing has more than 200000 entities (after expanding blocks)");
}

TEST(DxfReader, ArraysOfHugeBlocksRunOutOfTheirBudgets) {
  // One spline of 1000 control points: about 70 kB of shape per copy; its
  // 10000 copies would need 700 MB, far beyond the size budget.
  Pairs spline = {{0, "SPLINE"}, {71, "1"}};
  for (int i = 0; i < 1000; ++i) {
    spline.push_back({10, std::to_string(i)});
    spline.push_back({20, std::to_string(i % 2)});
  }
  // Degree 1 with 1000 control points needs 1000 + 1 + 1 = 1002 knots. Clamping i - 1 to 0..999
  // gives 0, 0, 1, ..., 998, 999, 999, with both ends doubled.
  for (int i = 0; i < 1002; ++i) spline.push_back({40, std::to_string(std::max(0, std::min(i - 1, 999)))});
  // Row holds 10 by 10 copies of Big and Grid 10 by 10 of Row: 10000 entities, far under the
  // entity limit. The size budget must therefore be what stops it, at 70 kB a copy after roughly
  // 1900 copies.
  const Pairs big = concat({block("Big", 0, 0, spline), block("Row", 0, 0, {{0, "INSERT"}, {2, "Big"}, {70, "10"}, {71, "10"}}),
                            block("Grid", 0, 0, {{0, "INSERT"}, {2, "Row"}, {70, "10"}, {71, "10"}})});
  auto r = read(dxf_file({{0, "INSERT"}, {2, "Grid"}}, {}, {}, big));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            "the drawing has more than 200000 entities (after expanding blocks): its shapes need more memory than a "
            "file of its size may take (128 MiB)");

  // A text whose 256 kB of content decodes to nothing costs work on every
  // copy and adds no entity.
  const Pairs empty_text = {{0, "MTEXT"}, {1, std::string(1 << 18, '{')}};
  const Pairs nest = concat({block("T", 0, 0, empty_text),
                             block("A", 0, 0, {{0, "INSERT"}, {2, "T"}, {70, "100"}, {71, "100"}}),
                             block("B", 0, 0, {{0, "INSERT"}, {2, "A"}, {70, "100"}, {71, "100"}})});
  auto t = read(dxf_file({{0, "INSERT"}, {2, "B"}}, {}, {}, nest));
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error(),
            "the drawing has more than 200000 entities (after expanding blocks): its blocks expand to more work than a "
            "file of its size may take");
}

// One polyline of more segments than a drawing may hold entities is named
// as that, and stops at the limit instead of making every segment first.
TEST(DxfReader, APolylineOfTooManySegmentsIsNamed) {
  Pairs polyline = {{0, "LWPOLYLINE"}, {8, "0"}};
  // x alternates and y rises by one, so no two neighbours coincide and no segment is dropped as
  // empty: 300000 vertices would make 299999 segments.
  for (int i = 0; i < 300000; ++i) {
    polyline.push_back({10, std::to_string(i % 2)});
    polyline.push_back({20, std::to_string(i)});
  }
  auto r = read(dxf_file(polyline, {}, {}, {}));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            "the drawing has more than 200000 entities (after expanding blocks): one polyline of 300000 vertices makes "
            "an entity of each segment");
  // Many small entities keep the plain sentence.
  Pairs lines;
  // One line more than the limit. The end x starts at 1 so that no line ends at x 0.
  for (int i = 0; i < 200001; ++i) lines.insert(lines.end(), {{0, "LINE"}, {11, std::to_string(i + 1)}});
  auto many = read(dxf_file(lines, {}, {}, {}));
  ASSERT_FALSE(many.has_value());
  EXPECT_EQ(many.error(), "the drawing has more than 200000 entities (after expanding blocks)");
}

// ---- binary

struct BinaryWriter {
  // Starts with the 22 sentinel bytes, the NUL included, so a fresh writer already holds a
  // recognizable binary file with no pairs. The methods below append a two-byte code and then the
  // value, copied straight from memory; this matches the little-endian format on a little-endian
  // machine.
  std::string out{"AutoCAD Binary DXF\r\n\x1a\0", 22};
  void code(std::uint16_t c) { out.append(reinterpret_cast<const char*>(&c), 2); }
  // The closing NUL is what ends a string value; without it the reader would run on into the next
  // pair.
  void text(std::uint16_t c, const std::string& v) {
    code(c);
    out += v;
    out.push_back('\0');
  }
  void real(std::uint16_t c, double v) {
    code(c);
    out.append(reinterpret_cast<const char*>(&v), 8);
  }
  void int16(std::uint16_t c, std::int16_t v) {
    code(c);
    out.append(reinterpret_cast<const char*>(&v), 2);
  }
};

TEST(DxfReader, BinaryFilesGiveTheSamePairsAsAscii) {
  BinaryWriter w;
  w.text(0, "SECTION");
  w.text(2, "HEADER");
  w.text(9, "$INSUNITS");
  w.int16(70, 1);
  w.text(0, "ENDSEC");
  w.text(0, "SECTION");
  w.text(2, "ENTITIES");
  w.text(0, "LINE");
  w.text(8, "Gr\xFC");
  w.code(1004);  // extended binary data, skipped
  // A length byte of 3 and three data bytes; the explicit 4 states the full count. If the reader
  // took a wrong number of bytes here or for the one-byte value of 290, the coordinates after them
  // would be misread.
  w.out += std::string("\x03\x01\x02\x03", 4);
  w.code(290);
  w.out.push_back('\x01');
  // The reader turns doubles into decimal text and back, so 0.1 and 1e20 must survive that trip
  // exactly to compare equal below.
  w.real(10, 0.1);
  w.real(20, -2.5);
  w.real(11, 1e20);
  w.real(21, 3);
  w.text(0, "ENDSEC");
  w.text(0, "EOF");
  const std::string tail = "garbage after EOF";
  // The tail would be misread as codes and strings if reading went on after EOF.
  auto r = read(w.out + tail);
  ASSERT_TRUE(r.has_value()) << r.error();
  const DxfDrawing& d = r.value();
  EXPECT_TRUE(d.binary);
  EXPECT_EQ(d.insunits, 1);
  EXPECT_EQ(d.entities[0].layer, "Gr\xC3\xBC");
  EXPECT_EQ(only_line(d).start, (sketch::Point2{0.1, -2.5}));
  EXPECT_EQ(only_line(d).end, (sketch::Point2{1e20, 3}));
}

TEST(DxfReader, BinaryCutsAreRefused) {
  BinaryWriter w;
  w.text(0, "SECTION");
  w.text(2, "ENTITIES");
  w.text(0, "POINT");
  w.real(10, 1.0);
  const std::string whole = w.out;
  struct Case {
    std::string bytes;
    std::string message;
  };
  // The last pair takes 10 bytes: 2 of code and 8 of value. Cutting 3 leaves a short double,
  // cutting 9 leaves half a code, and cutting 11 also removes the NUL that ends "POINT". The fifth
  // case puts one code byte back by hand. The last keeps "SEC" without its NUL, and the first
  // keeps the sentinel alone, which tokenizes to an empty list.
  const Case cases[] = {
      {whole.substr(0, 22), "not a DXF file (no SECTION found)"},
      {whole.substr(0, whole.size() - 3), "binary DXF ends unexpectedly"},
      {whole.substr(0, whole.size() - 9), "binary DXF ends unexpectedly"},
      {whole.substr(0, whole.size() - 11), "binary DXF: unterminated string"},
      {whole.substr(0, whole.size() - 10) + "\x0a", "binary DXF ends unexpectedly"},
      {whole.substr(0, 22 + 2 + 3), "binary DXF: unterminated string"},
  };
  for (const Case& c : cases) {
    auto r = read(c.bytes);
    ASSERT_FALSE(r.has_value()) << c.bytes.size();
    EXPECT_EQ(r.error(), c.message) << c.bytes.size();
  }
  // A chunk running past the end ends the pairs quietly.
  BinaryWriter chunk = w;
  chunk.code(310);
  // The length byte announces 16 bytes but one follows. The pairs read so far are kept, so the
  // POINT with its x value is still there.
  chunk.out += "\x10\x01";
  auto ok = read(chunk.out);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(ok.value().entities.size(), 1u);
}

}  // namespace
}  // namespace vantorel::core::exchange
