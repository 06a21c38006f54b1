/*
 * Builds small DXF drawings in memory as lists of group-code pairs, converts them and checks the
 * entities, counters, warnings and refusals that come back. Helpers write one entity each, concat
 * joins them, and dxf_file wraps them with header and table pairs before the text becomes bytes. A
 * test that expects success goes through convert_ok, and one that expects a refusal calls convert
 * and compares the exact message. Many tests choose ends 0.0004 mm apart, near enough to weld at
 * the default tolerance, so their expected numbers depend on that default.
 */
#include "core/exchange/dxf/dxf_to_sketch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/exchange/dxf/testing/dxf_test_support.hpp"

namespace vantorel::core::exchange {
namespace {

using part::SketchEntity;
using testing::bytes_of;
using testing::concat;
using testing::dxf_file;
using testing::layer_table;
using testing::Pairs;

// std::to_string writes six decimals, so an offset such as 10.0004 survives as 10.000400, while
// differences below a millionth would be lost.
Pairs line(double x0, double y0, double x1, double y1, const std::string& layer = "0") {
  return {{0, "LINE"}, {8, layer}, {10, std::to_string(x0)}, {20, std::to_string(y0)},
          {11, std::to_string(x1)}, {21, std::to_string(y1)}};
}
Pairs circle(double x, double y, double r, const std::string& layer = "0") {
  return {{0, "CIRCLE"}, {8, layer}, {10, std::to_string(x)}, {20, std::to_string(y)}, {40, std::to_string(r)}};
}
// Angles are in degrees and run counter-clockwise from a0 to a1, so swapping them gives the rest
// of the circle and not the same arc reversed. No layer code is written.
Pairs arc(double x, double y, double r, double a0, double a1) {
  return {{0, "ARC"}, {10, std::to_string(x)}, {20, std::to_string(y)}, {40, std::to_string(r)},
          {50, std::to_string(a0)}, {51, std::to_string(a1)}};
}
// $INSUNITS 4 means millimetres, so coordinates pass through unscaled and no warning about missing
// units is added.
const Pairs kMm = {{9, "$INSUNITS"}, {70, "4"}};

base::Result<DxfConversion, std::string> convert(const std::string& file, const DxfImportOptions& o = {}) {
  return dxf_to_sketch(bytes_of(file), o);
}

// A refusal is recorded as a test failure and an empty conversion is returned, since gtest's
// ASSERT macros cannot be used in a function that returns a value.
DxfConversion convert_ok(const std::string& file, const DxfImportOptions& o = {}) {
  auto r = convert(file, o);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  return r ? std::move(r.value()) : DxfConversion{};
}

// Keeps the order of the entities, so comparing this list checks the numbering and the sequence
// together.
std::vector<std::string> ids(const DxfConversion& c) {
  std::vector<std::string> out;
  for (const SketchEntity& e : c.entities) out.push_back(part::entity_id(e));
  return out;
}

TEST(DxfToSketch, RefusalsComeInTheirOrder) {
  const std::string file = dxf_file(line(0, 0, 10, 0), kMm);
  struct Case {
    DxfImportOptions options;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({{.units = "furlong"}, "unknown units 'furlong' (use mm, cm, m, in, ft or um)"});
  // Both options are wrong here and the units message wins, which pins the units check ahead of
  // the scale check.
  cases.push_back({{.units = "furlong", .scale = 0.0}, "unknown units 'furlong' (use mm, cm, m, in, ft or um)"});
  cases.push_back({{.scale = 0.0}, "scale must be > 0 (got 0)"});
  cases.push_back({{.scale = -2.0}, "scale must be > 0 (got -2)"});
  // Negative zero is not greater than zero, so it is refused too, and its sign stays in the
  // message.
  cases.push_back({{.scale = -0.0}, "scale must be > 0 (got -0)"});
  // NaN compares false with everything, so a check written as scale <= 0 would let it through; the
  // test has to be that scale > 0 holds.
  cases.push_back({{.scale = std::nan("")}, "scale must be > 0 (got NaN)"});
  cases.push_back({{.layers = std::vector<std::string>{"0", "Nope"}}, "the file has no layer 'Nope'"});
  cases.push_back({{.origin = "Center"}, "origin must be file, center or min (got 'Center')"});
  cases.push_back({{.tolerance = -1.0}, "tolerance must be ≥ 0"});
  cases.push_back({{.tolerance = std::nan("")}, "tolerance must be ≥ 0"});
  // An empty list is not the same as an unset option: it selects no layer at all, so nothing is
  // left to import.
  cases.push_back({{.layers = std::vector<std::string>{}}, "nothing to import (no supported entities on the selected layers)"});
  for (const Case& c : cases) {
    auto r = convert(file, c.options);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
  EXPECT_EQ(convert("0\nLINE\n").error(), "not a DXF file (no SECTION found)");
}

TEST(DxfToSketch, FrozenAndOffLayersAreLeftOutUnlessNamed) {
  // Bit 1 of code 70 marks a layer as frozen. Code 62 is the colour, which is negative for a layer
  // that is switched off, so the 3 leaves "Shown" visible.
  const Pairs tables = layer_table({{0, "LAYER"}, {2, "Frozen"}, {70, "1"}, {0, "LAYER"}, {2, "Shown"}, {62, "3"}});
  const std::string frozen_only = dxf_file(line(0, 0, 10, 0, "Frozen"), kMm, tables);
  EXPECT_EQ(convert(frozen_only).error(), "nothing to import (no supported entities on the selected layers)");
  // Naming the layer in the options overrides its frozen state; the same file was refused just
  // above.
  const DxfConversion named = convert_ok(frozen_only, {.layers = std::vector<std::string>{"Frozen"}});
  EXPECT_EQ(named.entities.size(), 1u);

  // Undeclared layers are taken; declared visible ones too.
  const DxfConversion mixed =
      convert_ok(dxf_file(concat({line(0, 0, 1, 0, "Frozen"), line(0, 1, 1, 1, "Shown"), line(0, 2, 1, 2, "Other")}),
                          kMm, tables));
  // The frozen line comes first in the file but uses up no number, so the two lines that are kept
  // become l1 and l2.
  EXPECT_EQ(ids(mixed), (std::vector<std::string>{"l1", "l2"}));
}

TEST(DxfToSketch, UnitsScaleTheDrawingAndMissingUnitsWarn) {
  const DxfConversion inches = convert_ok(dxf_file(line(0, 0, 1, 0), {{9, "$INSUNITS"}, {70, "1"}}));
  EXPECT_EQ(inches.units, "in");
  EXPECT_DOUBLE_EQ(inches.scale_to_mm, 25.4);
  EXPECT_EQ(std::get<part::LineEntity>(inches.entities[0]).end, (part::SketchPoint{25.4, 0}));
  EXPECT_TRUE(inches.warnings.empty());
  // The scale option multiplies the unit factor and does not replace it: 25.4 × 2 = 50.8.
  EXPECT_DOUBLE_EQ(convert_ok(dxf_file(line(0, 0, 1, 0), {{9, "$INSUNITS"}, {70, "1"}}), {.scale = 2.0}).scale_to_mm, 50.8);

  const std::string unitless = dxf_file(line(0, 0, 1, 0));
  EXPECT_EQ(convert_ok(unitless).warnings,
            std::vector<std::string>{"the file does not state its units ($INSUNITS); millimetres are assumed"});
  // Units given in the options settle the question, so the warning goes away even though the file
  // still states none.
  EXPECT_TRUE(convert_ok(unitless, {.units = "mm"}).warnings.empty());
}

TEST(DxfToSketch, DuplicatesAndZeroLengthCurvesAreDropped) {
  const Pairs entities = concat({
      line(0, 0, 10, 0), line(0, 0, 10, 0), line(10, 0, 0, 0),  // one line, two duplicates
      line(20, 0, 20.0005, 0),                                  // shorter than the tolerance
      circle(5, 5, 2), circle(5, 5, 2),
      arc(0, 20, 5, 0, 90),                                      // counter-clockwise A → B
      {{0, "ARC"}, {10, "0"}, {20, "20"}, {40, "5"}, {50, "0"}, {51, "90"}, {230, "-1"}},  // a different arc
      arc(0, 20, 5, 90, 0),                                      // same ends, other middle: kept
  });
  const DxfConversion c = convert_ok(dxf_file(entities, kMm));
  // Two repeated lines, one of them drawn backwards, and one repeated circle make three.
  EXPECT_EQ(c.duplicates, 3u);
  EXPECT_EQ(c.skipped.at("zero-length"), 1u);
  // Counts hold only what was kept: of four lines drawn, two were duplicates and one too short,
  // which leaves one. The three arcs share a centre and radius but cover different parts of the
  // circle. Mirroring by the -1 extrusion makes the second run from (-5, 20) to (0, 25), while the
  // first starts at (5, 20).
  EXPECT_EQ(c.counts, (std::map<std::string, std::uint64_t>{{"arc", 3}, {"circle", 1}, {"line", 1}}));
}

// A closed polyline of `vertices` points on a circle of radius 100.
Pairs fine_outline(int vertices) {
  // Code 70 set to 1 closes the polyline, so the last vertex joins the first and there are as many
  // segments as vertices.
  Pairs out = {{0, "LWPOLYLINE"}, {90, std::to_string(vertices)}, {70, "1"}};
  // Fifteen significant digits keep the closely spaced vertices accurate, where std::to_string
  // would cut them to six decimals. Values near zero come out in exponent form.
  const auto text = [](double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return std::string(buffer);
  };
  for (int i = 0; i < vertices; ++i) {
    const double a = 2.0 * M_PI * i / vertices;
    out.push_back({10, text(100.0 * std::cos(a))});
    out.push_back({20, text(100.0 * std::sin(a))});
  }
  return out;
}

TEST(DxfToSketch, SegmentsSharingOnlyAnEndAreNoDuplicatesHoweverShort) {
  struct Row {
    int vertices;  // 30,000 gives segments of 21 µm, well inside ten weld tolerances
    int copies;    // a second copy of the outline is all duplicates
  };
  for (const Row row : {Row{30000, 1}, Row{30000, 2}, Row{200, 2}}) {
    SCOPED_TRACE(std::to_string(row.vertices) + " vertices, " + std::to_string(row.copies) + " copies");
    Pairs entities;
    for (int k = 0; k < row.copies; ++k) entities = concat({entities, fine_outline(row.vertices)});
    const DxfConversion c = convert_ok(dxf_file(entities, kMm));
    // The first outline must lose nothing and each further copy must vanish whole: 0 for one copy,
    // 30,000 for two copies of 30,000 segments.
    EXPECT_EQ(c.duplicates, static_cast<std::uint64_t>((row.copies - 1) * row.vertices));
    ASSERT_EQ(c.entities.size(), static_cast<std::size_t>(row.vertices));
    for (std::size_t i = 0; i < c.entities.size(); ++i) {
      const auto& here = std::get<part::LineEntity>(c.entities[i]);
      // The modulo wraps the last segment round to the first, so the closing joint is checked as
      // well.
      const auto& next = std::get<part::LineEntity>(c.entities[(i + 1) % c.entities.size()]);
      // Compared exactly, not within a tolerance, because neighbouring segments must share the
      // very same end point. ASSERT stops at the first gap instead of reporting thousands.
      ASSERT_EQ(here.end, next.start) << "the outline opens after segment " << i;
    }
  }
}

TEST(DxfToSketch, ClockwiseArcDrawnBackwardsIsOneArc) {
  // Under a mirrored extrusion, centre (0, 0) radius 5 from 90° to 180° runs
  // clockwise from (0, 5) to (5, 0): the counter-clockwise quarter reversed.
  const Pairs entities = concat({arc(0, 0, 5, 0, 90),
                                 {{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "5"}, {50, "90"}, {51, "180"}, {230, "-1"}}});
  const DxfConversion c = convert_ok(dxf_file(entities, kMm));
  EXPECT_EQ(c.duplicates, 1u);
  ASSERT_EQ(c.entities.size(), 1u);
  const auto& a = std::get<part::ArcEntity>(c.entities[0]);
  // The surviving arc runs counter-clockwise from (5, 0) to (0, 5).
  EXPECT_NEAR(a.start[0], 5, 1e-12);
  EXPECT_NEAR(a.end[1], 5, 1e-12);
}

TEST(DxfToSketch, NearbyEndsWeldAndOnlyMovedEndsCount) {
  const DxfConversion lines = convert_ok(dxf_file(concat({line(0, 0, 10, 0), line(10.0004, 0, 10, 10)}), kMm));
  // Two line ends have equal standing, so both move to their midpoint, (10 + 10.0004) / 2 =
  // 10.0002, and both are counted.
  EXPECT_EQ(lines.merged_points, 2u);
  const auto& l1 = std::get<part::LineEntity>(lines.entities[0]);
  const auto& l2 = std::get<part::LineEntity>(lines.entities[1]);
  EXPECT_DOUBLE_EQ(l1.end[0], 10.0002);
  EXPECT_EQ(l1.end, l2.start);

  // The arc's end is preferred: only the line end moves.
  const DxfConversion arc_line = convert_ok(dxf_file(concat({arc(0, 0, 10, 0, 90), line(10.0004, 0, 20, 0)}), kMm));
  EXPECT_EQ(arc_line.merged_points, 1u);
  EXPECT_NEAR(std::get<part::LineEntity>(arc_line.entities[1]).start[0], 10, 1e-12);

  // An elliptical arc's ends are never moved, and so not counted.
  const Pairs half_ellipse = {{0, "ELLIPSE"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"}, {40, "0.5"},
                              {41, "0"},      {42, "3.141592653589793"}};
  // The line comes first in the file here, yet it is still the one that moves: the kind of curve
  // decides, not the order. The half ellipse starts at (10, 0), the tip of its major axis.
  const DxfConversion ellipse_line = convert_ok(dxf_file(concat({line(10.0004, 0, 20, 0), half_ellipse}), kMm));
  EXPECT_EQ(ellipse_line.merged_points, 1u);
  EXPECT_EQ(ellipse_line.counts, (std::map<std::string, std::uint64_t>{{"elliptical_arc", 1}, {"line", 1}}));
  EXPECT_EQ(ids(ellipse_line), (std::vector<std::string>{"l1", "ea1"}));
  const auto& e = std::get<part::EllipticalArcEntity>(ellipse_line.entities[1]);
  EXPECT_NEAR(e.start[0], 10, 1e-12);

  // A tolerance of zero is accepted and leaves these ends, 0.0004 apart, where they were drawn.
  const DxfConversion unwelded = convert_ok(dxf_file(concat({line(0, 0, 10, 0), line(10.0004, 0, 10, 10)}), kMm),
                                            {.tolerance = 0.0});
  EXPECT_EQ(unwelded.merged_points, 0u);
}

TEST(DxfToSketch, OriginMinMovesTheDrawingToZero) {
  const Pairs square = concat({line(10, 10, 20, 10), line(20, 10, 20, 20), line(20, 20, 10, 20), line(10, 20, 10, 10),
                               {{0, "POINT"}, {10, "15"}, {20, "15"}}});
  const DxfConversion c = convert_ok(dxf_file(square, kMm), {.origin = "min", .points = true});
  // The lower left corner of the drawing, (10, 10), moves to zero, which takes the point from (15,
  // 15) to (5, 5).
  EXPECT_EQ(std::get<part::LineEntity>(c.entities[0]).start, (part::SketchPoint{0, 0}));
  EXPECT_EQ(std::get<part::PointEntity>(c.entities[4]).at, (part::SketchPoint{5, 5}));
  const DxfConversion centred = convert_ok(dxf_file(square, kMm), {.origin = "center"});
  // The box from 10 to 20 has its centre at (15, 15), so the corner at (10, 10) lands on (-5, -5).
  EXPECT_EQ(std::get<part::LineEntity>(centred.entities[0]).start, (part::SketchPoint{-5, -5}));
}

TEST(DxfToSketch, IdsRunPerKindAndRestartOnEveryImport) {
  const std::string file = dxf_file(concat({line(0, 0, 1, 0), circle(0, 0, 1), line(0, 1, 1, 1), circle(5, 0, 1),
                                            line(0, 2, 1, 2)}),
                                    kMm);
  EXPECT_EQ(ids(convert_ok(file)), (std::vector<std::string>{"l1", "c1", "l2", "c2", "l3"}));
  // Converting the same file again must give the same ids, so no counter may live on between
  // calls.
  EXPECT_EQ(ids(convert_ok(file)), (std::vector<std::string>{"l1", "c1", "l2", "c2", "l3"}));
}

TEST(DxfToSketch, PointsAndTextsFollowTheirOptions) {
  const Pairs entities = concat({line(0, 0, 1, 0), {{0, "POINT"}, {10, "1"}, {20, "1"}},
                                 {{0, "TEXT"}, {10, "0"}, {20, "0"}, {40, "2"}, {50, "30.0000000001"}, {1, "Hi"}},
                                 {{0, "TEXT"}, {40, "0"}, {1, "flat"}}});
  const DxfConversion defaults = convert_ok(dxf_file(entities, kMm));
  EXPECT_EQ(ids(defaults), (std::vector<std::string>{"l1", "t1"}));
  // The text of height 0 makes no entity, yet it does not appear among the skipped reasons; only
  // the point does, as points are off by default.
  EXPECT_EQ(defaults.skipped, (std::map<std::string, std::uint64_t>{{"POINT", 1}}));
  // An exact comparison: the tiny excess in 30.0000000001 must be rounded away.
  EXPECT_EQ(std::get<part::TextEntity>(defaults.entities[1]).angle, 30);

  const DxfConversion no_text = convert_ok(dxf_file(entities, kMm), {.text = false, .points = true});
  EXPECT_EQ(ids(no_text), (std::vector<std::string>{"l1", "p1"}));
  // With text import off both texts are counted under this reason, the one of height 0 included,
  // because the option applies before the height matters.
  EXPECT_EQ(no_text.skipped, (std::map<std::string, std::uint64_t>{{"TEXT (text import off)", 2}}));
}

TEST(DxfToSketch, TextsTheFontRefusesAreLeftOutWithAWarning) {
  // One character over the limit of 2000.
  const std::string long_text(2001, 'x');
  const Pairs entities = {{0, "TEXT"}, {40, "2"}, {1, long_text}, {0, "TEXT"}, {40, "2"}, {1, "A\xE4\xB8\x80"},
                          {0, "TEXT"}, {40, "2"}, {1, "ok"}};
  const DxfConversion c = convert_ok(dxf_file(entities, kMm));
  // The refused text still uses up its number, so the ids begin at t2. The second text is kept
  // without the character that has no glyph.
  EXPECT_EQ(ids(c), (std::vector<std::string>{"t2", "t3"}));
  const std::vector<std::string> warnings = {
      "text \"" + std::string(30, 'x') + "\" skipped: text is limited to 2000 characters",
      "text \"A\xE4\xB8\x80\": characters without a glyph in the bundled font were left out"};
  EXPECT_EQ(c.warnings, warnings);
}

TEST(DxfToSketch, ConstructionLayersCompareExactly) {
  const DxfConversion c = convert_ok(dxf_file(concat({line(0, 0, 1, 0, "constr"), line(0, 1, 1, 1, "Constr")}), kMm),
                                     {.construction_layers = std::vector<std::string>{"Constr"}});
  // The two layer names differ only in case, so ignoring case would turn this line into
  // construction geometry as well.
  EXPECT_FALSE(std::get<part::LineEntity>(c.entities[0]).construction);
  EXPECT_TRUE(std::get<part::LineEntity>(c.entities[1]).construction);
}

TEST(DxfToSketch, ClosedSplinesTakeNoPartInWelding) {
  // The outline is given by fit points (codes 11 and 21) instead of control points, and the last
  // one repeats the first.
  const Pairs spline = {{0, "SPLINE"}, {70, "1"}, {11, "0"}, {21, "0"}, {11, "10"}, {21, "0"},
                        {11, "10"},    {21, "10"}, {11, "0"}, {21, "10"}, {11, "0"}, {21, "0"}};
  const DxfConversion c = convert_ok(dxf_file(concat({spline, line(0.0004, 0, -10, 0)}), kMm));
  // The line starts 0.0004 from the spline's start, a distance at which other ends weld, and still
  // stays put.
  EXPECT_EQ(c.merged_points, 0u);
  const auto& s = std::get<part::SplineEntity>(c.entities[0]);
  // Although the file sets the closed flag, the entity does not: the loop is closed by equal first
  // and last points, so code that looks for closed splines cannot rely on this field alone.
  EXPECT_FALSE(s.closed);
  EXPECT_EQ(s.kind, part::SplineKind::kControl);
  EXPECT_EQ(s.points.front(), s.points.back());
  EXPECT_FALSE(s.weights.has_value());
}

TEST(DxfToSketch, RationalSplinesKeepWeightsAndKnots) {
  Pairs spline = {{0, "SPLINE"}, {71, "2"}};
  // Three control points with weights 1, √½ and 1 at degree 2 describe a quarter circle; dropping
  // the weights would flatten it into a parabola.
  for (const auto& [x, y, w] : std::vector<std::array<double, 3>>{{1, 0, 1}, {1, 1, std::sqrt(0.5)}, {0, 1, 1}}) {
    spline = concat({spline, {{10, std::to_string(x)}, {20, std::to_string(y)}, {41, std::to_string(w)}}});
  }
  // Three points at degree 2 need 3 + 2 + 1 = 6 knots, and repeating each end value three times
  // makes the curve start and finish on its end points.
  spline = concat({spline, {{40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}}});
  const DxfConversion c = convert_ok(dxf_file(spline, kMm));
  const auto& s = std::get<part::SplineEntity>(c.entities[0]);
  EXPECT_EQ(s.degree, 2u);
  ASSERT_TRUE(s.weights.has_value());
  EXPECT_TRUE(s.knots.has_value());
}

// Handing the file's bytes over changes nothing of the conversion or its
// refusal.
TEST(DxfToSketch, BytesHandedOverConvertAsBytesLent) {
  // Generated drawings cover the conversions, and the last string is no DXF at all, so the
  // refusals are compared too.
  const std::string files[] = {testing::generated_dxf("mixed", 40), testing::generated_dxf("LWPOLYLINE", 7),
                               testing::generated_dxf("SPLINE", 3, 5), "not a drawing"};
  for (const std::string& file : files) {
    const auto lent = dxf_to_sketch(bytes_of(file), {});
    // The temporary vector selects the overload that takes the bytes over.
    const auto handed = dxf_to_sketch(std::vector<std::uint8_t>(file.begin(), file.end()), {});
    ASSERT_EQ(lent.has_value(), handed.has_value());
    if (!lent) {
      EXPECT_EQ(handed.error(), lent.error());
      // A refused file has no conversion to read, so the comparisons below must be passed over.
      continue;
    }
    EXPECT_EQ(handed->entities, lent->entities);
    EXPECT_EQ(handed->counts, lent->counts);
    EXPECT_EQ(handed->skipped, lent->skipped);
    EXPECT_EQ(handed->warnings, lent->warnings);
    EXPECT_EQ(handed->merged_points, lent->merged_points);
    EXPECT_EQ(handed->duplicates, lent->duplicates);
  }
}

}  // namespace
}  // namespace vantorel::core::exchange
