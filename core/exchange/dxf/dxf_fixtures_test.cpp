// Files written by an independent DXF writer (ezdxf; testdata/make_fixtures.py
// writes them): R2000 with its full header, classes and objects, its binary
// twin, and R12.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include "core/exchange/dxf/dxf_drawing.hpp"
#include "core/exchange/dxf/dxf_to_sketch.hpp"

namespace vantorel::core::exchange {
namespace {

using sketch::Curve2d;

// Binary mode keeps the bytes unchanged, which the binary fixture needs. A file that can't be
// opened gives an empty vector and no error, so callers have to notice that themselves.
std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/core/exchange/dxf/testdata/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first check tells a missing fixture from one that the reader refuses. Neither stops the
// test: a failed read gives an empty drawing.
DxfDrawing read_fixture(const std::string& name) {
  const std::vector<std::uint8_t> bytes = fixture(name);
  EXPECT_FALSE(bytes.empty()) << name;
  auto r = read_dxf(bytes);
  EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error());
  return r ? std::move(r.value()) : DxfDrawing{};
}

// The pointers lead into the drawing's own entities and keep their order, so the drawing has to
// stay alive and unchanged while they are used.
std::vector<const DxfEntity*> on_layer(const DxfDrawing& d, const std::string& layer) {
  std::vector<const DxfEntity*> out;
  for (const DxfEntity& e : d.entities) {
    if (e.layer == layer) out.push_back(&e);
  }
  return out;
}

// The first side is 4 in long, and 4 × 25.4 = 101.6 mm. The length is measured on the converted
// entity, so this also shows that the scale was applied to the coordinates and not just reported.
TEST(DxfFixtures, InchFileImportsInMillimetres) {
  auto r = dxf_to_sketch(fixture("inch_rectangle.dxf"), {});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r.value().units, "in");
  EXPECT_DOUBLE_EQ(r.value().scale_to_mm, 25.4);
  EXPECT_EQ(r.value().counts, (std::map<std::string, std::uint64_t>{{"line", 4}}));
  const auto& first = std::get<part::LineEntity>(r.value().entities[0]);
  EXPECT_NEAR(std::hypot(first.end[0] - first.start[0], first.end[1] - first.start[1]), 101.6, 1e-9);
  EXPECT_TRUE(r.value().warnings.empty());
}

// Layers, entities with their order, and skip counts have to agree between the two encodings,
// while the binary flag tells the files apart.
TEST(DxfFixtures, BinaryTwinReadsLikeTheAsciiFile) {
  const DxfDrawing ascii = read_fixture("mixed_r2000.dxf");
  const DxfDrawing binary = read_fixture("mixed_r2000_binary.dxf");
  EXPECT_FALSE(ascii.binary);
  EXPECT_TRUE(binary.binary);
  EXPECT_EQ(ascii.version, "AC1015");
  EXPECT_EQ(binary.version, "AC1015");
  EXPECT_EQ(ascii.insunits, 4);
  EXPECT_EQ(ascii.layers, binary.layers);
  EXPECT_EQ(ascii.entities, binary.entities);
  EXPECT_EQ(ascii.skipped, binary.skipped);
}

TEST(DxfFixtures, R2000EntitiesLayersAndBlocks) {
  const DxfDrawing d = read_fixture("mixed_r2000.dxf");
  // Both flags start as false, so a layer that is missing from the table fails the test as well.
  bool hidden_off = false, frozen = false;
  for (const DxfLayer& l : d.layers) {
    // DXF marks a layer as off with a negative colour number. The reader has to separate the two
    // and report the colour as positive 3.
    if (l.name == "Hidden") hidden_off = l.off && l.color == 3;
    if (l.name == "Frozen") frozen = l.frozen;
  }
  EXPECT_TRUE(hidden_off);
  EXPECT_TRUE(frozen);

  // The rectangle: a half-circle bulge then three lines.
  const auto outline = on_layer(d, "Outline");
  ASSERT_GE(outline.size(), 4u);
  const auto& bulge = std::get<Curve2d::Arc>(std::get<Curve2d>(outline[0]->shape).kind);
  EXPECT_NEAR(bulge.sweep, std::numbers::pi, 1e-12);
  EXPECT_NEAR(bulge.center.x, 5, 1e-12);

  // The block line on layer 0 takes the INSERT's layer; placed by
  // Outer at (100, 0) turned 30°, Inner turned 90° and scaled 2 about its base (1, 0).
  const auto doors = on_layer(d, "Doors");
  ASSERT_EQ(doors.size(), 1u);
  const auto& line = std::get<Curve2d::Line>(std::get<Curve2d>(doors[0]->shape).kind);
  // With cos 30° ≈ 0.866 and sin 30° = 0.5 the line ends at (100 - 2, 3.464), about (98, 3.464).
  // Its start is the block's base point, which scaling and turning leave in place, so it lands on
  // Outer's insertion point.
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  EXPECT_NEAR(line.start.x, 100, 1e-9);
  EXPECT_NEAR(line.start.y, 0, 1e-9);
  // Inner's (3, 0) → (4, 0) scaled about the base → turned 90° → (0, 4) → turned 30°.
  EXPECT_NEAR(line.end.x, 100 - 4 * s, 1e-9);
  EXPECT_NEAR(line.end.y, 4 * c, 1e-9);

  // Under the -Z extrusion the arc runs clockwise; the mirrored INSERT flips another.
  int clockwise = 0;
  // The direction of an arc is held in the sign of its sweep. Curves of other kinds and entities
  // that are not curves are passed over.
  for (const DxfEntity& e : d.entities) {
    if (const auto* cv = std::get_if<Curve2d>(&e.shape)) {
      if (const auto* a = std::get_if<Curve2d::Arc>(&cv->kind); a != nullptr && a->sweep < 0) ++clockwise;
    }
  }
  EXPECT_EQ(clockwise, 2);

  std::vector<std::string> texts;
  for (const DxfEntity& e : d.entities) {
    if (const auto* t = std::get_if<DxfText>(&e.shape)) texts.push_back(t->text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Ø10 °", "Hello", "World"}));
}

// Default options are used, so the layers that are off or frozen drop out without being named, and
// leaving them out raises no warning.
TEST(DxfFixtures, R2000ImportLeavesOutFrozenAndOffLayers) {
  auto r = dxf_to_sketch(fixture("mixed_r2000.dxf"), {});
  ASSERT_TRUE(r.has_value()) << r.error();
  const auto& counts = r.value().counts;
  // A kind that never occurred has no key in the map, and at() would throw for it, hence count().
  EXPECT_EQ(counts.count("circle"), 0u);  // on the layer that is off
  EXPECT_EQ(counts.at("elliptical_arc"), 1u);
  EXPECT_EQ(counts.at("spline"), 1u);
  EXPECT_EQ(counts.at("text"), 3u);
  EXPECT_TRUE(r.value().warnings.empty());
}

// Entities are checked by position: the polyline's pieces come first, then the content of the
// inserted blocks.
TEST(DxfFixtures, R12PolylinesAndScaledBlocks) {
  const DxfDrawing d = read_fixture("mixed_r12.dxf");
  EXPECT_EQ(d.version, "AC1009");
  ASSERT_EQ(d.entities.size(), 5u);
  const auto& arc = std::get<Curve2d::Arc>(std::get<Curve2d>(d.entities[0].shape).kind);
  // The sweep is four times the arctangent of the bulge, so a bulge of 0.5 gives about 1.855 rad,
  // or 106.3°.
  EXPECT_NEAR(arc.sweep, 4 * std::atan(0.5), 1e-12);
  EXPECT_TRUE(std::holds_alternative<Curve2d::Line>(std::get<Curve2d>(d.entities[2].shape).kind));
  // A circle is held as an Arc with a full sweep, and it stays one under a uniform scale. An
  // uneven scale would make it an Ellipse, and std::get would throw.
  const auto& bolt = std::get<Curve2d::Arc>(std::get<Curve2d>(d.entities[3].shape).kind);
  EXPECT_DOUBLE_EQ(bolt.radius, 1);
  EXPECT_EQ(bolt.center, (sketch::Point2{10, 10}));
  const auto& label = std::get<DxfText>(d.entities[4].shape);
  EXPECT_EQ(label.text, "M5");
  EXPECT_DOUBLE_EQ(label.height, 2);
  EXPECT_DOUBLE_EQ(label.x, 12);
}

}  // namespace
}  // namespace vantorel::core::exchange
