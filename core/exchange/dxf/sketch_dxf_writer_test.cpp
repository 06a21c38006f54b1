/*
 * Tests the sketch writer from single numbers up to whole files. Small helpers cut the output back
 * into lines, entity groups or polylines, so most checks compare exact text or vertices. Two tests
 * go further: one opens the file with ezdxf in a Python process, the other reads it back through
 * dxf_to_sketch. Because the helpers find values by their position after a record's first line, a
 * change in the writer's group order breaks them.
 */
#include "core/exchange/dxf/sketch_dxf_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/json/json.hpp"
#include "base/number_text.hpp"
#include "core/exchange/dxf/dxf_drawing.hpp"
#include "core/exchange/dxf/dxf_to_sketch.hpp"
#include "core/exchange/dxf/testing/dxf_test_support.hpp"

namespace vantorel::core::exchange {
namespace {

using part::SketchEntity;

// The text must end in a newline, as the writer's output does: each step takes the line up to the
// next newline and moves past it.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// The groups after the ENTITIES section opens, up to its ENDSEC.
std::vector<std::string> entity_lines(const std::string& text) {
  // Includes the group code line, so the match is the section name itself and not the word in some
  // other place.
  const std::string marker = "  2\nENTITIES\n";
  const std::size_t from = text.find(marker) + marker.size();
  // HEADER and TABLES close with ENDSEC too, so the search runs from the back to find the one that
  // ends ENTITIES.
  return lines_of(text.substr(from, text.rfind("  0\nENDSEC\n") - from));
}

// Lines made here all share the id "l", which is harmless because ids do not appear in the output.
part::LineEntity line(double x0, double y0, double x1, double y1, bool construction = false) {
  return part::LineEntity{"l", {x0, y0}, {x1, y1}, construction, std::nullopt};
}

TEST(SketchDxfNumbers, RoundToMicrometresAndWriteShortest) {
  struct Case {
    double value;
    const char* text;
  };
  // The half case is 0.0000005: scaled it is 0.5, which rounds away from zero to one millionth.
  // 0.0000004 scales to 0.4 and vanishes, and the small negative value checks that no minus sign
  // is left on zero.
  const Case cases[] = {{0.1, "0.1"},       {100, "100"},       {1.0 / 3.0, "0.333333"}, {-2.25, "-2.25"},
                        {0.0000004, "0"},   {2.0000004, "2"},   {-0.0000001, "0"},       {-0.0, "0"},
                        {0.0000005, "0.000001"}, {std::nan(""), "NaN"}, {-INFINITY, "-inf"}};
  for (const Case& c : cases) EXPECT_EQ(format_sketch_dxf_number(c.value), c.text) << c.value;
  // Too large to scale by a million: written as it is, never as "inf".
  EXPECT_EQ(format_sketch_dxf_number(1e303), base::plain_number(1e303));
}

TEST(SketchDxfWriter, FileFrameAndPlainEntities) {
  const std::vector<SketchEntity> entities = {
      line(0, 0, 10, 0), line(0, 0, 0, 1.0 / 3.0, true),
      part::ArcEntity{"a", {0, 0}, {10, 0}, {0, 10}, false, std::nullopt},
      part::ArcEntity{"b", {0, 0}, {0, -5}, {5, 0}, false, std::nullopt},
      part::CircleEntity{"c", {1, 2}, 3, false, std::nullopt},
      part::PointEntity{"p", {4, 5}, true, std::nullopt}};
  const std::string text = write_sketch_dxf(entities);
  const std::vector<std::string> all = lines_of(text);
  // Fifty lines are 25 code and value pairs, which stops just before the group naming ENTITIES;
  // entity_lines relies on that one as its marker.
  const std::vector<std::string> head(all.begin(), all.begin() + 50);
  const std::vector<std::string> expected_head = {
      "  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009", "  9", "$INSUNITS", " 70", "4",
      "  0", "ENDSEC", "  0", "SECTION", "  2", "TABLES", "  0", "TABLE", "  2", "LAYER", " 70", "2",
      "  0", "LAYER", "  2", "SKETCH", " 70", "0", " 62", "7", "  6", "CONTINUOUS",
      "  0", "LAYER", "  2", "CONSTRUCTION", " 70", "0", " 62", "8", "  6", "CONTINUOUS",
      "  0", "ENDTAB", "  0", "ENDSEC", "  0", "SECTION"};
  EXPECT_EQ(head, expected_head);
  // The second arc starts at (0,-5) and ends at (5,0), so it runs from 270 to 0 degrees across the
  // x axis, with an end angle smaller than its start. The construction flag shows only in the
  // layer name.
  const std::vector<std::string> body = {
      "  0", "LINE", "  8", "SKETCH", " 10", "0", " 20", "0", " 30", "0", " 11", "10", " 21", "0", " 31", "0",
      "  0", "LINE", "  8", "CONSTRUCTION", " 10", "0", " 20", "0", " 30", "0", " 11", "0", " 21", "0.333333", " 31", "0",
      "  0", "ARC", "  8", "SKETCH", " 10", "0", " 20", "0", " 30", "0", " 40", "10", " 50", "0", " 51", "90",
      "  0", "ARC", "  8", "SKETCH", " 10", "0", " 20", "0", " 30", "0", " 40", "5", " 50", "270", " 51", "0",
      "  0", "CIRCLE", "  8", "SKETCH", " 10", "1", " 20", "2", " 30", "0", " 40", "3",
      "  0", "POINT", "  8", "CONSTRUCTION", " 10", "4", " 20", "5", " 30", "0"};
  EXPECT_EQ(entity_lines(text), body);
  EXPECT_TRUE(text.ends_with("  0\nENDSEC\n  0\nEOF\n"));
  EXPECT_EQ(text.find("BLOCKS"), std::string::npos);
}

// Vertex coordinates of each POLYLINE, with its closed flag.
struct Polyline {
  bool closed = false;
  std::vector<std::pair<std::string, std::string>> vertices;
};
// Steps two lines at a time, because a group is a code line followed by a value line; starting at
// an odd line would mix the two up.
std::vector<Polyline> polylines(const std::string& text) {
  const std::vector<std::string> l = lines_of(text);
  std::vector<Polyline> out;
  for (std::size_t i = 0; i + 1 < l.size(); i += 2) {
    if (l[i] == "  0" && l[i + 1] == "POLYLINE") out.emplace_back();
    // Code 70 also occurs in the header and layer table, but no polyline exists yet at that point.
    // Once a vertex has been read, the flag is settled.
    if (l[i] == " 70" && !out.empty() && out.back().vertices.empty()) out.back().closed = l[i + 1] == "1";
    // Counting from the VERTEX code line, +2 and +3 hold the layer group, +4 and +5 code 10 with
    // x, +6 and +7 code 20 with y.
    if (l[i] == "  0" && l[i + 1] == "VERTEX") out.back().vertices.push_back({l[i + 5], l[i + 7]});
  }
  return out;
}

TEST(SketchDxfWriter, OtherCurvesBecomeSampledPolylines) {
  const std::vector<SketchEntity> entities = {
      part::EllipseEntity{"e", {0, 0}, {10, 0}, 5, false},
      part::EllipticalArcEntity{"ea", {0, 0}, {10, 0}, 5, {10, 0}, {0, 5}, false},
      part::SlotEntity{"s", {0, 0}, {20, 0}, 4, false},
      part::EllipseEntity{"bad", {0, 0}, {10, 0}, -1, false},  // cannot be built: left out
  };
  const std::vector<Polyline> p = polylines(write_sketch_dxf(entities));
  // Four entities give three polylines, as the ellipse with the negative radius is dropped without
  // an error.
  ASSERT_EQ(p.size(), 3u);
  EXPECT_TRUE(p[0].closed);
  EXPECT_GT(p[0].vertices.size(), 8u);
  // A closed curve must not repeat its first point at the end, since the flag already closes it.
  EXPECT_NE(p[0].vertices.front(), p[0].vertices.back());
  EXPECT_FALSE(p[1].closed);
  // The open arc has to keep both its ends exactly, so they are compared as text.
  EXPECT_EQ(p[1].vertices.front(), (std::pair<std::string, std::string>{"10", "0"}));
  EXPECT_EQ(p[1].vertices.back(), (std::pair<std::string, std::string>{"0", "5"}));
  EXPECT_TRUE(p[2].closed);
  // The slot is made of several outline curves, yet it must come out as one polyline with no
  // doubled closing point.
  EXPECT_NE(p[2].vertices.front(), p[2].vertices.back());
}

TEST(SketchDxfWriter, TextGlyphsBecomeOneClosedPolylinePerContour) {
  part::TextEntity t;
  t.id = "t";
  t.text = "oB";
  // This height gives a glyph sampling tolerance of 0.005.
  t.height = 5;
  const std::vector<Polyline> p = polylines(write_sketch_dxf({t}));
  // "o" has an outer contour and a hole, "B" an outline and two holes.
  EXPECT_EQ(p.size(), 5u);
  for (const Polyline& x : p) EXPECT_TRUE(x.closed);
}

TEST(SketchDxfWriter, ProfilePathsBecomeCounterClockwiseEntities) {
  using sketch::PathSegment;
  using sketch::RegionLoop;
  // The chain runs (0,0) to (10,0), back over (5,5) to (0,0), along the axis to (2,0), then by the
  // cubic to (5,0). Each segment begins where the last one ended, so a wrong current point would
  // show in the next entity.
  const std::vector<RegionLoop> paths = {
      RegionLoop{RegionLoop::Circle{{1, 1}, 2}},
      RegionLoop{RegionLoop::Chain{{0, 0},
                                   {PathSegment{PathSegment::Line{{10, 0}}},
                                    // Half circle back over the top: counter-clockwise.
                                    PathSegment{PathSegment::Arc{{5, 5}, {0, 0}}},
                                    PathSegment{PathSegment::Arc{{1, 0}, {2, 0}}},  // collinear: a line
                                    PathSegment{PathSegment::Cubic{{3, 1}, {4, 1}, {5, 0}}}}}}};
  const std::vector<SketchEntity> e = profile_paths_to_entities(paths);
  // One circle and four segments, with ids counted across both paths.
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(std::get<part::CircleEntity>(e[0]).id, "p1");
  EXPECT_EQ(std::get<part::LineEntity>(e[1]).id, "p2");
  const auto& arc = std::get<part::ArcEntity>(e[2]);
  EXPECT_EQ(arc.id, "p3");
  // The centre comes out of divisions, so it is compared with a small slack, while the ends are
  // copied and must match exactly.
  EXPECT_NEAR(arc.center[0], 5, 1e-12);
  EXPECT_NEAR(arc.center[1], 0, 1e-12);
  // (10,0) → (5,5) → (0,0) turns counter-clockwise: start stays (10, 0).
  EXPECT_EQ(arc.start, (part::SketchPoint{10, 0}));
  EXPECT_EQ(std::get<part::LineEntity>(e[3]).end, (part::SketchPoint{2, 0}));
  const auto& s = std::get<part::SplineEntity>(e[4]);
  // The start (2,0), the two inner control points and the end (5,0).
  EXPECT_EQ(s.points.size(), 4u);
  EXPECT_EQ(s.degree, 3u);
  EXPECT_EQ(s.kind, part::SplineKind::kControl);
  EXPECT_FALSE(s.knots || s.weights);

  // The other direction swaps the ends.
  const auto cw = profile_paths_to_entities(
      {RegionLoop{RegionLoop::Chain{{10, 0}, {PathSegment{PathSegment::Arc{{5, -5}, {0, 0}}}}}}});
  // Passing through (5,-5) turns clockwise, so the path's end (0,0) becomes the start of the
  // stored arc.
  EXPECT_EQ(std::get<part::ArcEntity>(cw[0]).start, (part::SketchPoint{0, 0}));
  EXPECT_EQ(std::get<part::ArcEntity>(cw[0]).end, (part::SketchPoint{10, 0}));
}

// An independent reader: ezdxf (Debian's python3-ezdxf) reads the file and
// finds the layers, entity kinds and arc angles.
TEST(SketchDxfWriter, FileOpensInAnIndependentReader) {
  // A missing ezdxf fails the test instead of skipping it.
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null"), 0)
      << "no ezdxf for /usr/bin/python3: install the Debian package python3-ezdxf (scripts/install-deps installs every package)";
  // Marked as construction so that the script can check the layer of a sampled polyline as well.
  part::EllipseEntity ellipse{"e", {50, 0}, {60, 0}, 5, true};
  const std::vector<SketchEntity> entities = {
      line(0, 0, 10, 0), part::ArcEntity{"a", {0, 0}, {0, -5}, {5, 0}, false, std::nullopt},
      part::CircleEntity{"c", {1, 2}, 3, false, std::nullopt}, part::PointEntity{"p", {4, 5}, false, std::nullopt},
      ellipse};
  const std::string dir = ::testing::TempDir();
  // The names are joined without a separator because TempDir already ends in one.
  const std::string path = dir + "sketch.dxf", script = dir + "read_sketch.py";
  {
    // Binary mode keeps the bytes as the writer made them. The file is closed before Python
    // starts, so everything is flushed by then.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string text = write_sketch_dxf(entities);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // A failed assert ends Python with a non-zero status, which is all the test sees; the detail
    // goes to Python's error output. The expected kinds follow the order of the entity list, with
    // the ellipse as the final POLYLINE.
    std::fputs(
        "import sys, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "assert doc.dxfversion == 'AC1009', doc.dxfversion\n"
        "assert doc.header['$INSUNITS'] == 4\n"
        "names = {l.dxf.name: l.dxf.color for l in doc.layers}\n"
        "assert names['SKETCH'] == 7 and names['CONSTRUCTION'] == 8, names\n"
        "kinds = [e.dxftype() for e in doc.modelspace()]\n"
        "assert kinds == ['LINE', 'ARC', 'CIRCLE', 'POINT', 'POLYLINE'], kinds\n"
        "arc = doc.modelspace()[1]\n"
        "assert (arc.dxf.radius, arc.dxf.start_angle, arc.dxf.end_angle) == (5, 270, 0), arc.dxf.all_existing_dxf_attribs()\n"
        "poly = doc.modelspace()[4]\n"
        "assert poly.is_closed and poly.dxf.layer == 'CONSTRUCTION' and len(poly) > 8\n",
        f);
    std::fclose(f);
  }
  EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " " + path).c_str()), 0);
  std::remove(path.c_str());
  std::remove(script.c_str());
}

part::Sketch sketch_from(std::string_view json) {
  // A parse failure is recorded with EXPECT and an empty sketch returned, since ASSERT cannot be
  // used in a function that returns a value.
  auto s = base::json::from_text<part::Sketch>(json);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().text());
  return s ? std::move(s.value()) : part::Sketch{};
}

TEST(SketchDxfText, SolvedEntitiesThenProfilesAndTheRefusals) {
  const auto values = sketch::literal_dimension_values();
  // The horizontal constraint moves the slanted line's end when solved.
  const part::Sketch solved = sketch_from(
      R"({"plane":{"base":"XY"},"entities":[["line","l1",[0,0],[10,1]]],)"
      R"("constraints":[{"type":"horizontal","refs":["l1"]}]})");
  // An unsolved sketch is exported as stored and without an error, so success here does not prove
  // that the solver ran. The comparison of heights below does.
  const auto text = sketch_dxf_text(solved, "s1", values);
  ASSERT_TRUE(text.has_value()) << text.error();
  const std::vector<std::string> body = entity_lines(text.value());
  EXPECT_EQ(body[1], "LINE");
  EXPECT_EQ(body[13], body[7]) << text.value();  // both ends at the same height

  // Has no entities, so the solver is passed over and the output comes from the profile alone.
  const part::Sketch rect = sketch_from(R"({"plane":{"base":"XY"},"profiles":[{"kind":"rect","width":4,"height":2}]})");
  const auto rect_text = sketch_dxf_text(rect, "s1", values);
  ASSERT_TRUE(rect_text.has_value()) << rect_text.error();
  std::size_t lines = 0;
  // The pattern also fits the tail of a POLYLINE record, so extra sampled curves would raise the
  // count above the rectangle's four edges.
  for (std::size_t at = rect_text.value().find("LINE\n  8\nSKETCH"); at != std::string::npos;
       at = rect_text.value().find("LINE\n  8\nSKETCH", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 4u);

  const part::Sketch bad = sketch_from(
      R"({"plane":{"base":"XY"},"profiles":[{"kind":"polygon","center":[0,0],"sides":2,"radius":1}]})");
  // The unusual id s7 shows that the refusal names the sketch it was given.
  const auto refused = sketch_dxf_text(bad, "s7", values);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("sketch 's7': ")) << refused.error();
  EXPECT_NE(refused.error().find("sides must be a whole number from 3 to 1000"), std::string::npos) << refused.error();

  // With neither entities nor profiles, the export is refused rather than written as an empty
  // file.
  EXPECT_EQ(sketch_dxf_text(sketch_from(R"({"plane":{"base":"XY"}})"), "s1", values).error(),
            "the sketch has no geometry to export");
}

TEST(SketchDxfRoundTrip, WrittenSketchesReadBackThroughTheImport) {
  part::SplineEntity spline;
  spline.id = "s";
  spline.points = {{0, 20}, {10, 30}, {20, 20}, {30, 30}};
  const std::vector<SketchEntity> entities = {
      line(0, 0, 10, 0), part::ArcEntity{"a", {10, 5}, {10, 0}, {15, 5}, false, std::nullopt},
      part::CircleEntity{"c", {40, 40}, 3.25, true, std::nullopt}, spline};
  const std::string text = write_sketch_dxf(entities);
  DxfImportOptions options;
  // Without this mapping the importer would have only the layer name to tell that the circle is
  // construction geometry.
  options.construction_layers = std::vector<std::string>{"CONSTRUCTION"};
  auto r = dxf_to_sketch(testing::bytes_of(text), options);
  ASSERT_TRUE(r.has_value()) << r.error();
  const DxfConversion& c = r.value();
  // Read from the $INSUNITS value in the header.
  EXPECT_EQ(c.units, "mm");
  EXPECT_TRUE(c.warnings.empty());
  const auto& l = std::get<part::LineEntity>(c.entities[0]);
  // The slack equals the step to which the writer rounds coordinates.
  EXPECT_NEAR(l.end[0], 10, 1e-6);
  const auto& a = std::get<part::ArcEntity>(c.entities[1]);
  EXPECT_NEAR(a.center[0], 10, 1e-6);
  EXPECT_NEAR(a.start[1], 0, 1e-6);
  EXPECT_NEAR(a.end[0], 15, 1e-6);
  const auto& ci = std::get<part::CircleEntity>(c.entities[2]);
  EXPECT_NEAR(ci.radius, 3.25, 1e-6);
  EXPECT_TRUE(ci.construction);
  // The spline comes back as the lines of its sampled polyline, on the curve.
  EXPECT_GT(c.counts.at("line"), 10u);
  // The line, arc and circle take indexes 0 to 2, so index 4 is one of the spline's pieces.
  const auto& piece = std::get<part::LineEntity>(c.entities[4]);
  // The slack of 0.001 leaves room for the sampling tolerance, about 0.0006 for a sketch with a
  // diagonal near 61.
  EXPECT_GE(piece.start[1], 20 - 1e-3);
  EXPECT_LE(piece.start[1], 30 + 1e-3);
}

}  // namespace
}  // namespace vantorel::core::exchange
