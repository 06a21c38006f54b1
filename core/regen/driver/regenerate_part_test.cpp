#include "core/regen/driver/regenerate_part.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "base/number_text.hpp"
#include "kernel/adapter/booleans/disjoint_operands.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/queries/body_extent.hpp"
#include "kernel/api/forwarding_operations.hpp"

namespace vantorel::core::regen {
namespace {

namespace api = kernel::api;

const api::KernelOperations& real() {
  static const auto kernel = kernel::adapter::make_kernel();
  return *kernel->operations();
}

part::PartDocument document(const std::string& features, const std::string& extra = "") {
  const std::string text = R"({"schema":"vantorel.part/1","name":"p",)" + extra + R"("features":[)" + features + "]}";
  auto value = base::json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  auto doc = part::read_part_document(value.value());
  EXPECT_TRUE(doc.has_value()) << text << ": " << (doc.has_value() ? "" : doc.error());
  return doc.has_value() ? std::move(doc.value()) : part::PartDocument{};
}

// A 20 x 10 rectangle of four lines on XY.
const std::string kSketch =
    R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"entities":[)"
    R"({"type":"line","id":"a","start":[0,0],"end":[20,0]},{"type":"line","id":"b","start":[20,0],"end":[20,10]},)"
    R"({"type":"line","id":"c","start":[20,10],"end":[0,10]},{"type":"line","id":"d","start":[0,10],"end":[0,0]}]})";
const std::string kExtrude = R"({"id":"e1","type":"extrude","sketch":"s1","distance":"h"})";
const std::string kFillet = R"({"id":"f1","type":"fillet","edges":{"parallel":"Z"},"radius":2})";
const std::string kParams = R"("parameters":[{"name":"h","value":5}],)";

const PartFiles kNoFiles;

double volume(const RegenResult& r, std::size_t i) { return r.bodies.at(i).volume.value_or(std::nan("")); }

TEST(RegeneratePart, SketchExtrudeFillet) {
  const part::PartDocument doc = document(kSketch + "," + kExtrude + "," + kFillet, kParams);
  const RegenResult r = regenerate_part(real(), doc, {}, kNoFiles);
  ASSERT_EQ(r.features.size(), 3u);
  for (const FeatureReport& f : r.features) EXPECT_EQ(f.status, FeatureStatus::kOk) << f.id << ": " << f.message.value_or("");
  EXPECT_EQ(r.features[0].message.value_or("").rfind("1 region(s); ", 0), 0u) << r.features[0].message.value_or("");
  ASSERT_EQ(r.bodies.size(), 1u);
  EXPECT_EQ(r.bodies[0].id, "b0");
  EXPECT_EQ(r.bodies[0].name, "Body 1");
  EXPECT_TRUE(r.bodies[0].exact);
  const double expected = 20.0 * 10.0 * 5.0 - (4.0 - std::numbers::pi) * 4.0 * 5.0;
  EXPECT_NEAR(volume(r, 0), expected, expected * 1e-3);
  ASSERT_EQ(r.sketches.size(), 1u);
  EXPECT_EQ(r.sketches[0].regions, 1u);
  ASSERT_TRUE(r.sketches[0].solve.has_value());
  EXPECT_EQ(r.parameters.values.at("h"), 5.0);
  EXPECT_TRUE(r.regen_cache != nullptr);
  EXPECT_EQ(r.regen_cache->snapshots.size(), 3u);
}

TEST(RegeneratePart, RollbackFailureAndSuppression) {
  const std::string bad = R"({"id":"x1","type":"extrude","sketch":"missing","distance":1})";
  const std::string suppressed = R"({"id":"e2","suppressed":true,"type":"extrude","sketch":"s1","distance":1})";
  {  // "@start": nothing evaluated.
    const RegenResult r = regenerate_part(real(), document(kSketch + "," + kExtrude, kParams + R"("rollback":"@start",)"), {},
                                          kNoFiles);
    for (const FeatureReport& f : r.features) {
      EXPECT_EQ(f.status, FeatureStatus::kSkipped);
      EXPECT_EQ(f.message, "rolled back");
    }
    EXPECT_TRUE(r.bodies.empty());
  }
  {  // A failure skips what follows up to the marker; past the marker is rolled back.
    const RegenResult r = regenerate_part(
        real(), document(kSketch + "," + kExtrude + "," + bad + "," + suppressed + "," + kFillet, kParams + R"("rollback":"e2",)"),
        {}, kNoFiles);
    ASSERT_EQ(r.features.size(), 5u);
    EXPECT_EQ(r.features[1].status, FeatureStatus::kOk);
    EXPECT_EQ(r.features[2].status, FeatureStatus::kError);
    EXPECT_FALSE(r.features[2].message.value_or("").empty());
    EXPECT_EQ(r.features[3].status, FeatureStatus::kSkipped);  // suppressed, but after the failure
    EXPECT_EQ(r.features[3].message, std::nullopt);
    EXPECT_EQ(r.features[4].status, FeatureStatus::kSkipped);
    EXPECT_EQ(r.features[4].message, "rolled back");
    ASSERT_EQ(r.bodies.size(), 1u);  // the bodies before the failure
    EXPECT_NEAR(volume(r, 0), 1000.0, 1e-6);
    EXPECT_EQ(r.regen_cache->snapshots.size(), 3u);
  }
  {  // A suppressed feature before any failure.
    const RegenResult r = regenerate_part(real(), document(kSketch + "," + suppressed, kParams), {}, kNoFiles);
    EXPECT_EQ(r.features[1].status, FeatureStatus::kSuppressed);
    EXPECT_TRUE(r.bodies.empty());
  }
  EXPECT_EQ(rollback_index(document(kSketch + "," + kExtrude, R"("rollback":"nothing",)")), 2u);
  EXPECT_EQ(rollback_index(document(kSketch + "," + kExtrude, R"("rollback":"s1",)")), 1u);
}

TEST(RegeneratePart, ReuseThroughTheRegenerationCache) {
  const part::PartDocument doc = document(kSketch + "," + kExtrude + "," + kFillet, kParams);
  const RegenResult first = regenerate_part(real(), doc, {}, kNoFiles);
  const RegenResult second = regenerate_part(real(), doc, {first.regen_cache}, kNoFiles);
  ASSERT_EQ(second.features.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(second.features[i].ms, 0.0);
    EXPECT_EQ(second.features[i].status, first.features[i].status);
    EXPECT_EQ(second.features[i].message, first.features[i].message);
  }
  ASSERT_EQ(second.bodies.size(), 1u);
  EXPECT_EQ(second.bodies[0].mesh, first.bodies[0].mesh);  // the body record is reused, not rebuilt
  EXPECT_EQ(second.sketches, first.sketches);

  // A parameter used by the extrude: the sketch is restored, the rest evaluated.
  part::PartDocument taller = doc;
  taller.parameters[0].value = part::Expr(6.0);
  const RegenResult third = regenerate_part(real(), taller, {first.regen_cache}, kNoFiles);
  EXPECT_EQ(third.features[0].ms, 0.0);
  EXPECT_GT(third.features[1].ms, 0.0);
  EXPECT_GT(third.features[2].ms, 0.0);
  EXPECT_NEAR(volume(third, 0), (200.0 - (4.0 - std::numbers::pi) * 4.0) * 6.0, 2.0);
}

// Extrudes crash the way a broken kernel would.
struct CrashingExtrude : api::ForwardingOperations {
  CrashingExtrude() : api::ForwardingOperations(real()) {}
  api::KernelResult<api::ShapeHandle> extrude_profile(const api::PlanarProfile&, double, double, double) const override {
    throw std::runtime_error("index out of range");
  }
  api::KernelResult<api::ShapeHandle> extrude(const api::ShapeHandle&, const api::Vector3&) const override {
    throw std::runtime_error("index out of range");
  }
};

TEST(RegeneratePart, ACrashInsideAFeatureIsItsError) {
  const CrashingExtrude kernel;
  const RegenResult r = regenerate_part(kernel, document(kSketch + "," + kExtrude + "," + kFillet, kParams), {}, kNoFiles);
  EXPECT_EQ(r.features[0].status, FeatureStatus::kOk);
  EXPECT_EQ(r.features[1].status, FeatureStatus::kError);
  EXPECT_EQ(r.features[1].message, "internal crash: index out of range");
  EXPECT_EQ(r.features[2].status, FeatureStatus::kSkipped);
}

// Counts how often the pieces of a body are measured.
struct CountingPieces : api::ForwardingOperations {
  CountingPieces() : api::ForwardingOperations(real()) {}
  mutable int measured = 0;
  api::KernelResult<std::vector<api::PieceInfo>> piece_count(const api::ShapeHandle& body) const override {
    ++measured;
    return api::ForwardingOperations::piece_count(body);
  }
};

// Separate boxes added to one body one after another: every addition warns
// of one more piece, and measures only the body it made (the body before it
// was measured by the feature that made it); within that body the kernel
// measures only the new box, for its union, its box and its pieces alike.
TEST(RegeneratePart, EachAddedPieceWarnsAndMeasuresOnlyTheNewBody) {
  std::string features;
  const int count = 5;
  for (int i = 0; i < count; ++i) {
    features += (i ? "," : "") + std::string(R"({"id":"f)") + std::to_string(i) +
                R"(","type":"box","size":[1,1,1],"corner":[)" + std::to_string(3 * i) + R"(,0,0])" +
                (i ? R"(,"operation":"add","target":"b0")" : "") + "}";
  }
  const CountingPieces kernel;
  const std::uint64_t union_boxes = kernel::adapter::disjoint_boxes_measured();
  const std::uint64_t extents = kernel::adapter::body_extent_shells_measured();
  const RegenResult r = regenerate_part(kernel, document(features), {}, kNoFiles);
  EXPECT_EQ(kernel::adapter::disjoint_boxes_measured() - union_boxes, static_cast<std::uint64_t>(count));
  EXPECT_EQ(kernel::adapter::body_extent_shells_measured() - extents, static_cast<std::uint64_t>(count));
  ASSERT_EQ(r.features.size(), static_cast<std::size_t>(count));
  for (int i = 1; i < count; ++i) {
    ASSERT_TRUE(r.features[i].message.has_value()) << i;
    EXPECT_EQ(r.features[i].message->rfind("warning: body b0 now has " + std::to_string(i + 1) + " disconnected pieces", 0),
              0u)
        << *r.features[i].message;
  }
  // The first addition also measures the single box it started from.
  EXPECT_EQ(kernel.measured, count);
  EXPECT_NEAR(volume(r, 0), count, 1e-6);
}

// Four lines closing a square of side s at (x0, y0), their ids `id` + a…d.
std::string square_lines(const std::string& id, double x0, double y0, double s) {
  const auto at = [](double x, double y) {
    return "[" + base::plain_number(x) + "," + base::plain_number(y) + "]";
  };
  const std::string corners[] = {at(x0, y0), at(x0 + s, y0), at(x0 + s, y0 + s), at(x0, y0 + s)};
  std::string out;
  for (int k = 0; k < 4; ++k) {
    out += std::string(k ? "," : "") + R"({"type":"line","id":")" + id +
           static_cast<char>('a' + k) + R"(","start":)" + corners[k] + R"(,"end":)" +
           corners[(k + 1) % 4] + "}";
  }
  return out;
}

// A body made in pieces warns as a body split into them does: a plate whose
// hole holds an island (a letter's counter, once the letter is cut through)
// comes out with the island loose. A plate with its hole alone is one piece.
TEST(RegeneratePart, ABodyMadeInPiecesWarnsOfThem) {
  struct Row {
    std::string entities;
    std::string warning;  // empty: none
  };
  const Row rows[] = {
      {square_lines("p", 0, 0, 60) + "," + square_lines("h", 10, 10, 30) + "," +
           square_lines("i", 20, 20, 10),
       "warning: body b0 now has 2 disconnected pieces (1 detached from the main piece; main piece "
       "10 faces, volume "
       "13500 mm3; detached: piece 2 has 6 faces, volume 500 mm3, bbox [20, 20, 0]..[30, 30, 5])"},
      {square_lines("p", 0, 0, 40) + "," + square_lines("h", 5, 5, 30) + "," +
           square_lines("i", 8, 8, 4) + "," + square_lines("j", 20, 20, 6),
       "warning: body b0 now has 3 disconnected pieces"},
      {square_lines("p", 0, 0, 60) + "," + square_lines("h", 10, 10, 30), ""},
  };
  for (const Row& row : rows) {
    const std::string features =
        R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"entities":[)" + row.entities +
        R"(]},{"id":"e1","type":"extrude","sketch":"s1","distance":5})";
    const RegenResult r = regenerate_part(real(), document(features), {}, kNoFiles);
    ASSERT_EQ(r.features.size(), 2u);
    ASSERT_EQ(r.features[1].status, FeatureStatus::kOk) << r.features[1].message.value_or("");
    const std::string message = r.features[1].message.value_or("");
    if (row.warning.empty())
      EXPECT_EQ(message.find("disconnected"), std::string::npos) << message;
    else
      EXPECT_NE(message.find(row.warning), std::string::npos) << message;
  }
}

// A bar that bridges two separate boxes joins them (no warning: the body has
// fewer pieces), and boxes added apart after it warn again. Regenerated from
// the first regeneration's cache after an edit of the last box only, the body
// left by the box before it grows again: the part must be the one a fresh
// regeneration of the edited document gives, report for report and body text
// for body text.
TEST(RegeneratePart, PiecesJoinedByABarThenGrownAgainFromTheCache) {
  const auto box = [](const std::string& id, const std::string& corner, const std::string& size, bool first = false) {
    return R"({"id":")" + id + R"(","type":"box","size":)" + size + R"(,"corner":)" + corner +
           (first ? "" : R"(,"operation":"add","target":"b0")") + "}";
  };
  const std::string features = box("f0", "[0,0,0]", "[1,1,1]", true) + "," + box("f1", "[3,0,0]", "[1,1,1]") + "," +
                               box("bar", "[0.5,0.25,0.25]", "[3,0.5,0.5]") + "," + box("f3", "[6,0,0]", "[1,1,1]") +
                               "," + box("f4", "[9,0,0]", "[1,1,1]") + "," + box("f5", "[12,0,0]", R"(["s","s","s"])");
  const auto with_size = [&](int s) {
    return document(features, R"("parameters":[{"name":"s","value":)" + std::to_string(s) + "}],");
  };
  const RegenResult first = regenerate_part(real(), with_size(1), {}, kNoFiles);
  const std::vector<std::string> pieces = {"", "2", "", "2", "3", "4"};
  ASSERT_EQ(first.features.size(), pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    ASSERT_EQ(first.features[i].status, FeatureStatus::kOk) << i;
    const std::string message = first.features[i].message.value_or("");
    if (pieces[i].empty())
      EXPECT_EQ(message, "") << i;
    else
      EXPECT_EQ(message.rfind("warning: body b0 now has " + pieces[i] + " disconnected pieces", 0), 0u) << message;
  }
  // Each box 1, and the bar's 0.5 of its 0.75 outside the two it joins.
  EXPECT_NEAR(volume(first, 0), 5.5, 1e-6);

  const RegenResult again = regenerate_part(real(), with_size(2), {first.regen_cache}, kNoFiles);
  const RegenResult fresh = regenerate_part(real(), with_size(2), {}, kNoFiles);
  ASSERT_EQ(again.features.size(), fresh.features.size());
  for (std::size_t i = 0; i < fresh.features.size(); ++i) {
    EXPECT_EQ(again.features[i].status, fresh.features[i].status) << i;
    EXPECT_EQ(again.features[i].message, fresh.features[i].message) << i;
  }
  EXPECT_EQ(again.features[4].ms, 0.0);  // restored, not evaluated
  ASSERT_EQ(again.bodies.size(), 1u);
  ASSERT_EQ(fresh.bodies.size(), 1u);
  EXPECT_EQ(real().serialize_body(again.bodies[0].solid).value(), real().serialize_body(fresh.bodies[0].solid).value());
  EXPECT_NEAR(volume(again, 0), 12.5, 1e-6);
  EXPECT_EQ(real().piece_count(again.bodies[0].solid).value(), real().piece_count(fresh.bodies[0].solid).value());
}

// A feature whose body shares part of the shape of the body it works on: a
// pin shortened by a cylinder of its own radius is the shorter pin, and one
// cut across its middle leaves its two ends (the cut once
// came back whole with the tool as a void against its wall, then was
// refused); a box added against another along part of an edge gives a valid
// body of two pieces and the warning (the validity check once took the
// second for a void of the first).
TEST(RegeneratePart, FeaturesSharingPartOfTheirShapeGiveAValidBody) {
  const struct {
    const char* name;
    std::string features;
    std::optional<std::string> error;  // what the second feature's refusal holds
    std::string warning;               // else the start of its message
    double volume;
    std::size_t pieces;
  } cases[] = {
      {"pin shortened by a cylinder of its radius",
       R"({"id":"rod","type":"cylinder","radius":5,"height":14},)"
       R"({"id":"cut","type":"cylinder","radius":5,"height":8,"base":[0,0,6],"operation":"cut","target":"b0"})",
       std::nullopt, "", 150 * std::numbers::pi, 1},
      {"pin cut across its middle by a cylinder of its radius",
       R"({"id":"rod","type":"cylinder","radius":5,"height":10},)"
       R"({"id":"cut","type":"cylinder","radius":5,"height":6,"base":[0,0,2],"operation":"cut","target":"b0"})",
       std::nullopt, "", 100 * std::numbers::pi, 2},
      {"box added along part of an edge",
       R"({"id":"f0","type":"box","size":[1,1,1],"corner":[0,0,0]},)"
       R"({"id":"f1","type":"box","size":[1,1,1],"corner":[1,1,0.1],"operation":"add","target":"b0"})",
       std::nullopt, "warning: body b0 now has 2 disconnected pieces", 2.0, 2},
  };
  for (const auto& c : cases) {
    const RegenResult r = regenerate_part(real(), document(c.features), {}, kNoFiles);
    ASSERT_EQ(r.features.size(), 2u) << c.name;
    EXPECT_EQ(r.features[0].status, FeatureStatus::kOk) << c.name;
    const std::string message = r.features[1].message.value_or("");
    if (c.error) {
      EXPECT_EQ(r.features[1].status, FeatureStatus::kError) << c.name;
      EXPECT_NE(message.find(*c.error), std::string::npos) << c.name << ": " << message;
    } else {
      EXPECT_EQ(r.features[1].status, FeatureStatus::kOk) << c.name << ": " << message;
      EXPECT_EQ(message.rfind(c.warning, 0), 0u) << c.name << ": " << message;
    }
    ASSERT_EQ(r.bodies.size(), 1u) << c.name;
    EXPECT_NEAR(volume(r, 0), c.volume, 1e-6 * c.volume) << c.name;
    // A body of one piece lists none.
    const std::size_t listed = real().piece_count(r.bodies[0].solid).value().size();
    EXPECT_EQ(std::max<std::size_t>(listed, 1), c.pieces) << c.name;
    const auto report = real().validity_check(r.bodies[0].solid);
    ASSERT_TRUE(report) << c.name;
    EXPECT_TRUE(report->valid) << c.name << ": " << report->message.value_or("");
  }
}

TEST(RegeneratePart, PlanesReferencesAndAppearances) {
  const std::string plane = R"({"id":"p1","type":"plane","base":"XY","offset":3})";
  const std::string sketch_on_plane =
      R"({"id":"s2","type":"sketch","plane":{"ref":"p1"},"profiles":[{"kind":"circle","center":[0,0],"radius":1}]})";
  const std::string late_ref = R"({"id":"s3","type":"sketch","plane":{"ref":"p9"},"profiles":[{"kind":"circle","center":[0,0],"radius":1}]})";
  const std::string extra = kParams +
                            R"("references":[{"id":"ref1","image":{"path":"/a/b.png"},"plane":{"ref":"p1"},"placement":{"origin":[0,0],"width":10,"rotation":0}},)"
                            R"({"id":"ref2","image":{"path":"/a/c.png"},"plane":{"ref":"p9"},"placement":{"origin":[0,0],"width":10,"rotation":0}}],)"
                            R"("appearance":{"finish":"brushed","roughness":0.5},"bodyStyles":{"b7":{"appearance":{"color":"red"}}},)";
  const RegenResult r =
      regenerate_part(real(), document(plane + "," + sketch_on_plane + "," + kSketch + "," + kExtrude + "," + late_ref, extra), {},
                      kNoFiles);
  EXPECT_EQ(r.features[0].status, FeatureStatus::kOk);
  EXPECT_EQ(r.features[0].message, std::nullopt);
  EXPECT_EQ(r.features[1].message, "1 region(s)");
  ASSERT_EQ(r.planes.size(), 1u);
  EXPECT_EQ(r.planes[0].frame.origin, (std::array<double, 3>{0, 0, 3}));
  EXPECT_EQ(r.sketches.at(0).frame.origin, (std::array<double, 3>{0, 0, 3}));
  EXPECT_FALSE(r.sketches.at(0).solve.has_value());
  EXPECT_EQ(r.features[4].status, FeatureStatus::kError);
  EXPECT_EQ(r.features[4].message, "unknown plane id 'p9'");
  ASSERT_EQ(r.references.size(), 2u);
  ASSERT_TRUE(r.references[0].frame.has_value());
  EXPECT_EQ(r.references[0].frame->origin, (std::array<double, 3>{0, 0, 3}));
  EXPECT_EQ(r.references[1].error, "unknown plane id 'p9'");

  ASSERT_EQ(r.appearance.bodies.size(), 1u);
  const auto& look = r.appearance.bodies[0].appearance;
  ASSERT_TRUE(look.has_value());
  EXPECT_EQ(look->roughness, 0.5);
  EXPECT_EQ(look->anisotropy, 0.7);
  EXPECT_EQ(look->metalness, 0.15);
  EXPECT_EQ(look->color, "#c3ccd6");
  EXPECT_EQ(r.appearance.warnings, std::vector<std::string>{"bodyStyles: no body 'b7' (bodies: b0)"});
}

TEST(RegeneratePart, EmptyDocument) {
  const RegenResult r = regenerate_part(real(), document(""), {}, kNoFiles);
  EXPECT_TRUE(r.features.empty());
  EXPECT_TRUE(r.bodies.empty());
  EXPECT_TRUE(r.appearance.warnings.empty());
}

}  // namespace
}  // namespace vantorel::core::regen

namespace vantorel::core::regen {
namespace {

TEST(RegeneratePart, CutsThatLieOffTheBodyAreCountedInTheReport) {
  const auto run = [](int width) {
    return regenerate_part(
        real(),
        document(R"({"id":"b","type":"box","size":[)" + std::to_string(width) + R"(,10,5]},)"
                 R"({"id":"c1","type":"box","size":[2,2,20],"corner":[2,2,-5],"operation":"cut","target":"b0"},)"
                 R"({"id":"p1","type":"linear_pattern","features":["c1"],"direction":[1,0,0],"count":5,"spacing":10},)"
                 R"({"id":"c2","type":"box","size":[2,2,20],"corner":[100,2,-5],"operation":"cut","target":"b0"})"),
        {}, kNoFiles);
  };
  // All four copies cut the long plate; in the short one three of them lie beyond its end.
  const RegenResult wide = run(50);
  ASSERT_EQ(wide.features.size(), 4u);
  EXPECT_EQ(wide.features[2].message.value_or("").find("cut nothing"), std::string::npos) << *wide.features[2].message;
  EXPECT_EQ(wide.features[1].message.value_or("").find("cut nothing"), std::string::npos);
  const RegenResult narrow = run(20);
  EXPECT_EQ(narrow.features[2].status, FeatureStatus::kOk);
  EXPECT_NE(narrow.features[2].message.value_or("").find("3 of 4 instances cut nothing: they lie off the body"),
            std::string::npos)
      << narrow.features[2].message.value_or("");
  EXPECT_EQ(narrow.features[3].message.value_or(""), "its cut does nothing: it lies off the body");
  EXPECT_NEAR(volume(narrow, 0), 20 * 10 * 5 - 2 * (2 * 2 * 5), 1e-6);
}

TEST(RegeneratePart, PatternsAndMirrorsThroughTheDriver) {
  const std::string block =
      R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","center":[20,0],"width":10,"height":10}]},)"
      R"({"id":"e1","type":"extrude","sketch":"s1","distance":10})";
  const auto total = [](const RegenResult& r) {
    double v = 0.0;
    for (const auto& b : r.bodies) v += b.volume.value_or(0.0);
    return v;
  };
  const RegenResult pattern = regenerate_part(
      real(), document(block + R"(,{"id":"p1","type":"linear_pattern","features":["e1"],"direction":[1,0,0],"count":3,"spacing":30})"),
      {}, kNoFiles);
  ASSERT_EQ(pattern.features.size(), 3u);
  EXPECT_EQ(pattern.features[2].status, FeatureStatus::kOk) << pattern.features[2].message.value_or("");
  EXPECT_NEAR(total(pattern), 3000.0, 1e-3);

  const RegenResult mirror = regenerate_part(
      real(), document(block + R"(,{"id":"m1","type":"mirror","features":["e1"],"plane":{"base":"YZ"}})"), {}, kNoFiles);
  EXPECT_EQ(mirror.features[2].status, FeatureStatus::kOk) << mirror.features[2].message.value_or("");
  EXPECT_NEAR(total(mirror), 2000.0, 1e-3);
  double min_x = 1e9;
  for (const auto& b : mirror.bodies) min_x = std::min(min_x, b.bbox_min[0]);
  EXPECT_NEAR(min_x, -25.0, 1e-6);
}

}  // namespace
}  // namespace vantorel::core::regen

namespace vantorel::core::regen {
namespace {

TEST(RegeneratePart, SketchesProjectModelEdges) {
  const std::string features =
      R"({"id":"b1","type":"box","size":[10,10,10]},)"
      R"({"id":"s1","type":"sketch","plane":{"base":"XY","offset":10},"entities":[)"
      R"({"type":"point","id":"p","at":[0,0],"projected":{"edge":[5,0,10]}},)"
      R"({"type":"line","id":"a","start":[0,0],"end":[4,0]},{"type":"line","id":"b","start":[4,0],"end":[4,4]},)"
      R"({"type":"line","id":"c","start":[4,4],"end":[0,4]},{"type":"line","id":"d","start":[0,4],"end":[0,0]}]})";
  const RegenResult r = regenerate_part(real(), document(features), {}, kNoFiles);
  ASSERT_EQ(r.features.size(), 2u);
  EXPECT_EQ(r.features[1].status, FeatureStatus::kOk) << r.features[1].message.value_or("");
  ASSERT_EQ(r.sketches.size(), 1u);
  EXPECT_EQ(r.sketches[0].regions, 1u);
  // A projection that finds no edge names why.
  const std::string lost = R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"entities":[)"
                           R"({"type":"point","id":"p","at":[0,0],"projected":{"edge":[5,0,10]}}]})";
  const RegenResult none = regenerate_part(real(), document(lost), {}, kNoFiles);
  EXPECT_EQ(none.features[0].status, FeatureStatus::kError);
  EXPECT_FALSE(none.features[0].message.value_or("").empty());
}

}  // namespace
}  // namespace vantorel::core::regen

namespace vantorel::core::regen {
namespace {

// Counts the booleans the regeneration runs.
struct CountingBooleans : api::ForwardingOperations {
  CountingBooleans() : api::ForwardingOperations(real()) {}
  mutable int booleans = 0;
  api::KernelResult<api::ShapeHandle> boolean(const api::ShapeHandle& a, const api::ShapeHandle& b,
                                              api::BooleanKind kind) const override {
    ++booleans;
    return api::ForwardingOperations::boolean(a, b, kind);
  }
};

// A grid of Ø4 through holes made as one hole and a row and a column of
// rows is the part one hole feature of the same points makes: the same body,
// the same hole records, cut in as many booleans; copies that lie off the
// plate, or cross its edge, are counted as now, and a copy that takes away an
// end of a narrow strip (its box shrinks) still gives that part.
TEST(RegeneratePart, AHolePatternCutsThePartOneHoleFeatureOfItsPointsCuts) {
  struct Case {
    const char* name;
    double width, depth;
    int columns, rows;
    double x0, pitch;
    const char* row_report;
    const char* grid_report;
  };
  const Case cases[] = {
      {"3 x 2", 60, 40, 3, 2, 5, 10, "2 instances added", "3 instances added"},
      {"6 x 4", 60, 40, 6, 4, 5, 10, "5 instances added", "18 instances added"},
      {"two copies a row off the plate", 60, 40, 8, 3, 5, 10,
       "7 instances added; 2 of 7 instances cut nothing: they lie off the body",
       "16 instances added; 4 of 16 instances cut nothing: they lie off the body"},
      {"copies across the plate's edge", 59, 40, 4, 2, 8, 17, "3 instances added", "4 instances added"},
      {"a copy takes off the strip's end", 41, 3, 2, 1, 1, 39, "1 instance added", "0 instances added"},
  };
  const auto hole = [](const std::string& points) {
    return R"({"id":"h","type":"hole","plane":{"base":"XY","offset":10},"points":[)" + points +
           R"(],"diameter":4,"through":true})";
  };
  for (const Case& c : cases) {
    const std::string plate = R"({"id":"plate","type":"box","size":[)" + std::to_string(c.width) + "," +
                              std::to_string(c.depth) + R"(,10],"corner":[0,0,0]},)";
    const double y0 = c.depth < 10 ? c.depth / 2 : 5;
    std::string points;
    for (int j = 0; j < c.rows; ++j)
      for (int i = 0; i < c.columns; ++i)
        points += (points.empty() ? "[" : ",[") + std::to_string(c.x0 + c.pitch * i) + "," +
                  std::to_string(y0 + 10.0 * j) + "]";
    const std::string patterned =
        plate + hole("[" + std::to_string(c.x0) + "," + std::to_string(y0) + "]") +
        R"(,{"id":"row","type":"linear_pattern","features":["h"],"direction":[1,0,0],"count":)" +
        std::to_string(c.columns) + R"(,"spacing":)" + std::to_string(c.pitch) +
        R"(},{"id":"grid","type":"linear_pattern","features":["row"],"direction":[0,1,0],"count":)" +
        std::to_string(c.rows) + R"(,"spacing":10})";
    const CountingBooleans by_pattern, by_points;
    const RegenResult pattern = regenerate_part(by_pattern, document(patterned), {}, kNoFiles);
    const RegenResult one = regenerate_part(by_points, document(plate + hole(points)), {}, kNoFiles);
    ASSERT_EQ(pattern.features.size(), 4u) << c.name;
    for (const FeatureReport& f : pattern.features)
      EXPECT_EQ(f.status, FeatureStatus::kOk) << c.name << " " << f.id << ": " << f.message.value_or("");
    EXPECT_EQ(pattern.features[2].message.value_or(""), c.row_report) << c.name;
    EXPECT_EQ(pattern.features[3].message.value_or(""), c.grid_report) << c.name;
    ASSERT_EQ(pattern.bodies.size(), 1u) << c.name;
    ASSERT_EQ(one.bodies.size(), 1u) << c.name;
    // Bodies cut in another order agree to rounding; their measures, taken
    // by the measuring passes where a strip is cut across, to about 1e-8.
    EXPECT_NEAR(volume(pattern, 0), volume(one, 0), 1e-8 * volume(one, 0)) << c.name;
    EXPECT_EQ(pattern.bodies[0].face_count, one.bodies[0].face_count) << c.name;
    EXPECT_EQ(pattern.bodies[0].edge_count, one.bodies[0].edge_count) << c.name;
    EXPECT_EQ(pattern.holes, one.holes) << c.name;
    // The seed, the row and the column each cut once however many copies they hold.
    EXPECT_LE(by_pattern.booleans, 3 * std::max(by_points.booleans, 1)) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::core::regen

namespace vantorel::core::regen {
namespace {

// The hole features of a plate, one after another: `apart` puts a plane
// feature between every two, so that each hole is cut on its own.
struct HoleRun {
  std::vector<std::string> holes;  // the hole features' texts, ids h0, h1, ...

  std::string features(bool apart) const {
    std::string out = R"({"id":"plate","type":"box","size":[60,40,10],"corner":[0,0,0]})";
    for (std::size_t k = 0; k < holes.size(); ++k) {
      if (apart && k > 0) out += R"(,{"id":"q)" + std::to_string(k) + R"(","type":"plane","base":"XY","offset":3})";
      out += "," + holes[k];
    }
    return out;
  }
  part::PartDocument doc(bool apart, const std::string& rollback = "") const {
    return document(features(apart), rollback.empty() ? "" : R"("rollback":")" + rollback + R"(",)");
  }
};

std::string through_hole(std::size_t k, const std::string& points, double offset = 10, const std::string& more = "") {
  return R"({"id":"h)" + std::to_string(k) + R"(","type":"hole","plane":{"base":"XY","offset":)" + std::to_string(offset) +
         R"(},"points":[)" + points + R"(],"diameter":4,"through":true)" + more + "}";
}

// Each hole's report, in order, with the status.
std::vector<std::pair<std::string, std::string>> hole_reports(const RegenResult& r) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const FeatureReport& f : r.features)
    if (f.id[0] == 'h')
      out.emplace_back(f.id, std::string(f.status == FeatureStatus::kOk ? "ok: " : "not ok: ") + f.message.value_or(""));
  return out;
}

void expect_same_part(const RegenResult& got, const RegenResult& want, const std::string& name) {
  EXPECT_EQ(hole_reports(got), hole_reports(want)) << name;
  ASSERT_EQ(got.bodies.size(), want.bodies.size()) << name;
  for (std::size_t b = 0; b < got.bodies.size(); ++b) {
    EXPECT_NEAR(volume(got, b), volume(want, b), 1e-9 * volume(want, b)) << name;
    EXPECT_EQ(got.bodies[b].face_count, want.bodies[b].face_count) << name;
    EXPECT_EQ(got.bodies[b].edge_count, want.bodies[b].edge_count) << name;
  }
  EXPECT_EQ(got.holes, want.holes) << name;
  EXPECT_EQ(got.threads.size(), want.threads.size()) << name;
}

// Hole features one after another on a plate are the part they make cut one
// by one: the same body, records and reports (a hole off the plate, one of
// two points, one whose plane floats above the plate, a tapped or a blind
// drilled one among them), in fewer booleans than holes.
TEST(RegeneratePart, HoleFeaturesInARowCutThePartTheyCutOneByOne) {
  std::vector<std::string> grid;
  for (int k = 0; k < 12; ++k)
    grid.push_back(through_hole(k, "[" + std::to_string(5 + 10 * (k % 6)) + "," + std::to_string(5 + 10 * (k / 6)) + "]"));
  std::vector<std::string> mixed = {
      through_hole(0, "[5,5]"),
      through_hole(1, "[75,5]"),
      through_hole(2, "[15,5],[25,5]"),
      through_hole(3, "[35,5]", 12),
      through_hole(4, "[59,20]"),
      R"({"id":"h5","type":"hole","plane":{"base":"XY","offset":10},"points":[[45,15]],"kind":"tapped","size":"M6","endCondition":"through_all"})",
      through_hole(6, "[5,25]"),
      R"({"id":"h7","type":"hole","plane":{"base":"XY","offset":10},"points":[[15,25]],"diameter":4,"depth":5,"drillPoint":118})",
      through_hole(8, "[25,25]"),
      through_hole(9, "[35,25]"),
  };
  // A bore tangent to the plate's side cannot be cut: the holes before it
  // stand, it fails with the kernel's sentence and the rest are skipped.
  std::vector<std::string> tangent = grid;
  tangent[4] = through_hole(4, "[58,20]");
  struct Case {
    const char* name;
    std::vector<std::string> holes;
    bool cut = true;
  };
  const Case cases[] = {{"a grid", grid}, {"holes of every kind", mixed}, {"a bore tangent to a side", tangent, false}};
  for (const Case& c : cases) {
    const HoleRun run{c.holes};
    const CountingBooleans together, alone;
    const RegenResult got = regenerate_part(together, run.doc(false), {}, kNoFiles);
    const RegenResult want = regenerate_part(alone, run.doc(true), {}, kNoFiles);
    expect_same_part(got, want, c.name);
    if (c.cut) {
      EXPECT_LT(together.booleans, alone.booleans) << c.name;
    }
  }
  const RegenResult mixed_part = regenerate_part(real(), HoleRun{mixed}.doc(false), {}, kNoFiles);
  const auto reports = hole_reports(mixed_part);
  ASSERT_EQ(reports.size(), 10u);
  EXPECT_EQ(reports[1].second, "ok: its cut does nothing: it lies off the body");
  EXPECT_EQ(reports[2].second, "ok: 2 holes");
  EXPECT_EQ(reports[3].second.rfind("ok: hole plane is 2 mm above the body", 0), 0u) << reports[3].second;
}

// A rollback marker inside a run of holes shows the part as far as the
// marker; reused regenerations (unchanged, rolled back, one hole moved, the
// marker taken away again) give what a fresh regeneration gives.
TEST(RegeneratePart, ARunOfHolesRestoresEveryStateBetweenItsHoles) {
  std::vector<std::string> holes, moved;
  for (int k = 0; k < 8; ++k) {
    holes.push_back(through_hole(k, "[" + std::to_string(5 + 7 * k) + ",20]"));
    moved.push_back(through_hole(k, "[" + std::to_string(5 + 7 * k) + "," + (k == 5 ? "30" : "20") + "]"));
  }
  const HoleRun run{holes}, edited{moved};
  const auto fresh_apart = [](const HoleRun& r, const std::string& rollback) {
    return regenerate_part(real(), r.doc(true, rollback), {}, kNoFiles);
  };
  const RegenResult first = regenerate_part(real(), run.doc(false), {}, kNoFiles);
  expect_same_part(first, fresh_apart(run, ""), "fresh");
  const CountingBooleans unchanged_kernel;
  const RegenResult unchanged = regenerate_part(unchanged_kernel, run.doc(false), {first.regen_cache}, kNoFiles);
  expect_same_part(unchanged, first, "unchanged");
  EXPECT_EQ(unchanged_kernel.booleans, 0);
  const RegenResult rolled = regenerate_part(real(), run.doc(false, "h3"), {first.regen_cache}, kNoFiles);
  expect_same_part(rolled, fresh_apart(run, "h3"), "rolled back to h3");
  EXPECT_NEAR(volume(rolled, 0), 60 * 40 * 10 - 4 * std::numbers::pi * 4 * 10, 1e-6);
  const RegenResult again = regenerate_part(real(), run.doc(false, "h3"), {rolled.regen_cache}, kNoFiles);
  expect_same_part(again, rolled, "rolled back again");
  const RegenResult shifted = regenerate_part(real(), edited.doc(false), {rolled.regen_cache}, kNoFiles);
  expect_same_part(shifted, fresh_apart(edited, ""), "h5 moved");
  const RegenResult whole = regenerate_part(real(), run.doc(false), {shifted.regen_cache}, kNoFiles);
  expect_same_part(whole, first, "marker taken away");
}

}  // namespace
}  // namespace vantorel::core::regen

namespace vantorel::core::regen {
namespace {

namespace ball_cases {

std::string n(double x) { return base::plain_number(x); }

// A ball of radius r bored through its centre by a bore of radius `bore`.
double bored(double ball, double bore) {
  return 4.0 / 3.0 * std::numbers::pi * std::pow(ball * ball - bore * bore, 1.5);
}

std::string sphere(double r) { return R"({"id":"ball","type":"sphere","radius":)" + n(r) + "},"; }

// A ball turned from a half disc on XZ about z.
std::string turned(double r) {
  return R"({"id":"s1","type":"sketch","plane":{"base":"XZ"},"profiles":[{"kind":"path","start":[0,)" + n(-r) +
         R"(],"segments":[{"arc":{"through":[)" + n(r) + R"(,0],"to":[0,)" + n(r) + R"(]}},{"line":[0,)" + n(-r) +
         R"(]}]}]},{"id":"ball","type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]}},)";
}

// A hole through all at the origin from the plane z = above.
std::string hole(double above, double diameter) {
  return R"({"id":"tool","type":"hole","plane":{"base":"XY","offset":)" + n(above) +
         R"(},"points":[[0,0]],"diameter":)" + n(diameter) + R"(,"through":true})";
}

}  // namespace ball_cases

// A ball, turned from a half disc or made as a sphere, and a dome drilled,
// bored or pinned along z: each bore's crossing lies inside one face of the
// ball, or runs through the turned body's poles.
TEST(RegeneratePart, BallsAndDomesTakeBoresHolesAndPinsOfEverySize) {
  using namespace ball_cases;
  const double pi = std::numbers::pi;
  const auto cylinder = [&](double r, double z, double height, const char* operation) {
    return R"({"id":"tool","type":"cylinder","radius":)" + n(r) + R"(,"height":)" + n(height) +
           R"(,"base":[0,0,)" + n(z) + R"(],"operation":")" + operation + R"(","target":"b0"})";
  };
  // The cap of a ball of radius 50 above a bore of radius 3's mouth.
  const double mouth = std::sqrt(2500.0 - 9.0);
  const double cap = pi * (50.0 - mouth) * (50.0 - mouth) * (100.0 + mouth) / 3.0;
  struct Case {
    std::string name;
    std::string features;
    double volume;
  };
  const Case cases[] = {
      {"ball 10 bored 1", sphere(10) + cylinder(1, -20, 40, "cut"), bored(10, 1)},
      {"ball 30 bored 2", sphere(30) + cylinder(2, -60, 120, "cut"), bored(30, 2)},
      {"ball 50 bored 5", sphere(50) + cylinder(5, -100, 200, "cut"), bored(50, 5)},
      {"ball 50 drilled by a hole of 6 from above", sphere(50) + hole(60, 6), bored(50, 3)},
      {"ball 50 pinned from the centre to z 80", sphere(50) + cylinder(3, 0, 80, "add"),
       4.0 / 3.0 * pi * 125000.0 + 9.0 * pi * (80.0 - mouth) - cap},
      {"turned ball 10 bored 3", turned(10) + cylinder(3, -20, 40, "cut"), bored(10, 3)},
      {"turned ball 50 bored 3", turned(50) + cylinder(3, -100, 200, "cut"), bored(50, 3)},
      {"turned ball 100 bored 1", turned(100) + cylinder(1, -200, 400, "cut"), bored(100, 1)},
      {"turned ball 150 bored 1", turned(150) + cylinder(1, -300, 600, "cut"), bored(150, 1)},
      {"turned ball 200 bored 1.25", turned(200) + cylinder(1.25, -400, 800, "cut"),
       bored(200, 1.25)},
      {"turned ball 500 bored 1", turned(500) + cylinder(1, -1000, 2000, "cut"), bored(500, 1)},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // A dome: a quarter disc turned about z, its arc through a point of the
  // 45° line given as r cos 45° and as r / √2 and their neighbours (three
  // points put the arc's end a rounding past the axis or short of it),
  // bored from below through its apex or drilled from above.
  for (const double r : {10.0, 50.0, 100.0})
    for (const double through :
         {r * std::cos(pi / 4), r / std::sqrt(2.0), std::nextafter(r / std::sqrt(2.0), 0.0),
          std::nextafter(r * std::cos(pi / 4), 2 * r)}) {
      const std::string dome =
          R"({"id":"s1","type":"sketch","plane":{"base":"XZ"},"profiles":[{"kind":"path","start":[0,0],"segments":[{"line":[)" +
          n(r) + R"(,0]},{"arc":{"through":[)" + n(through) + "," + n(through) + R"(],"to":[0,)" +
          n(r) +
          R"(]}},{"line":[0,0]}]}]},{"id":"dome","type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]}},)";
      const double h = std::sqrt(r * r - 9.0);
      const double kept =
          2.0 / 3.0 * pi * r * r * r - 9.0 * pi * h - pi * (r - h) * (r - h) * (2.0 * r + h) / 3.0;
      const std::string at = std::to_string(r) + " through " + n(through);
      all.push_back({"dome " + at + " bored", dome + cylinder(3, -10, r + 20, "cut"), kept});
      all.push_back({"dome " + at + " drilled from above", dome + hole(r + 10, 6), kept});
    }
  for (const auto& c : all) {
    const RegenResult r = regenerate_part(real(), document(c.features), {}, kNoFiles);
    ASSERT_FALSE(r.features.empty()) << c.name;
    const FeatureReport& last = r.features.back();
    EXPECT_EQ(last.status, FeatureStatus::kOk) << c.name << ": " << last.message.value_or("");
    ASSERT_EQ(r.bodies.size(), 1u) << c.name;
    EXPECT_NEAR(volume(r, 0), c.volume, 1e-9 * c.volume) << c.name;
    const auto report = real().validity_check(r.bodies[0].solid);
    ASSERT_TRUE(report) << c.name;
    EXPECT_TRUE(report->valid) << c.name << ": " << report->message.value_or("");
  }
}

// Through cuts from a plane above a ball reach past its far pole: the size
// box a ball's edges give falls short of its extremes inside its faces (by
// 1.1 mm at radius 100), and a cut spanning only that box left a skin at the
// bottom. A turned ball's poles are vertices, so its box was always whole.
TEST(RegeneratePart, ThroughCutsFromAbovePassTheWholeBall) {
  using namespace ball_cases;
  const auto extruded = [&](double above, double radius) {
    return R"({"id":"s2","type":"sketch","plane":{"base":"XY","offset":)" + n(above) +
           R"(},"profiles":[{"kind":"circle","center":[0,0],"radius":)" + n(radius) +
           R"(}]},{"id":"tool","type":"extrude","sketch":"s2","through":true,"direction":"reverse",)"
           R"("operation":"cut"})";
  };
  struct Case {
    std::string name;
    std::string features;
    double ball, bore;
  };
  std::vector<Case> cases;
  for (const double r : {10.0, 50.0, 100.0, 200.0}) {
    for (const double d : {2.0, 6.0}) {
      const std::string at = n(r) + " through " + n(d);
      cases.push_back({"ball " + at + " by a hole", sphere(r) + hole(r + 10, d), r, d / 2});
      cases.push_back({"ball " + at + " by an extruded cut", sphere(r) + extruded(r + 10, d / 2), r, d / 2});
      if (r <= 100) cases.push_back({"turned ball " + at + " by a hole", turned(r) + hole(r + 10, d), r, d / 2});
    }
  }
  for (const Case& c : cases) {
    const RegenResult r = regenerate_part(real(), document(c.features), {}, kNoFiles);
    ASSERT_FALSE(r.features.empty()) << c.name;
    const FeatureReport& last = r.features.back();
    EXPECT_EQ(last.status, FeatureStatus::kOk) << c.name << ": " << last.message.value_or("");
    ASSERT_EQ(r.bodies.size(), 1u) << c.name;
    EXPECT_NEAR(volume(r, 0), bored(c.ball, c.bore), 1e-9 * bored(c.ball, c.bore)) << c.name;
  }
}

// A shallow hole at the top of a ball cuts a dimple that lies wholly past
// the size box of the ball's edges: it is a hole of the part, not a cut
// beside the body.
TEST(RegeneratePart, AShallowHoleAtTheTopOfABallIsKept) {
  using namespace ball_cases;
  for (const double r : {50.0, 100.0, 200.0}) {
    // From z = r + 0.5 down 1 mm, Ø2: the part of the bore below the sphere.
    const double floor = r - 0.5;
    const double dimple =
        2.0 * std::numbers::pi * ((r * r * r - std::pow(r * r - 1.0, 1.5)) / 3.0 - floor / 2.0);
    const std::string features = sphere(r) + R"({"id":"tool","type":"hole","plane":{"base":"XY","offset":)" +
                                 n(r + 0.5) + R"(},"points":[[0,0]],"diameter":2,"depth":1})";
    const RegenResult got = regenerate_part(real(), document(features), {}, kNoFiles);
    ASSERT_FALSE(got.features.empty()) << r;
    const FeatureReport& last = got.features.back();
    EXPECT_EQ(last.status, FeatureStatus::kOk) << r;
    EXPECT_EQ(last.message.value_or("").find("lies off the body"), std::string::npos) << r << ": " << last.message.value_or("");
    EXPECT_EQ(got.holes.size(), 1u) << r;
    ASSERT_EQ(got.bodies.size(), 1u) << r;
    const double exact = bored(r, 0.0) - dimple;
    EXPECT_NEAR(volume(got, 0), exact, 1e-9 * exact) << r;
  }
}

}  // namespace
}  // namespace vantorel::core::regen

namespace vantorel::core::regen {
namespace {

namespace box_cases {

// A sketch on XY of the closed polygon through `points`, as lines.
std::string polygon_sketch(const std::string& id, const std::vector<std::pair<double, double>>& points) {
  std::string entities;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto& [x0, y0] = points[i];
    const auto& [x1, y1] = points[(i + 1) % points.size()];
    if (i > 0) entities += ",";
    entities += R"({"type":"line","id":"l)" + std::to_string(i) + R"(","start":[)" + std::to_string(x0) + "," +
                std::to_string(y0) + "],\"end\":[" + std::to_string(x1) + "," + std::to_string(y1) + "]}";
  }
  return R"({"id":")" + id + R"(","type":"sketch","plane":{"base":"XY"},"entities":[)" + entities + "]}";
}

std::string block(double x, double y, double z) {
  return R"({"id":"b","type":"box","corner":[0,0,0],"size":[)" + std::to_string(x) + "," + std::to_string(y) + "," +
         std::to_string(z) + "]}";
}

std::string rounded(const std::string& axis, double r) {
  return R"(,{"id":"f","type":"fillet","edges":{"parallel":")" + axis + R"("},"radius":)" + std::to_string(r) + "}";
}

std::string holes(double top, const std::vector<std::pair<double, double>>& points, double diameter) {
  std::string list;
  for (const auto& [x, y] : points)
    list += (list.empty() ? "[" : ",[") + std::to_string(x) + "," + std::to_string(y) + "]";
  return R"(,{"id":"h","type":"hole","plane":{"base":"XY","offset":)" + std::to_string(top) + R"(},"points":[)" +
         list + R"(],"diameter":)" + std::to_string(diameter) + R"(,"through":true})";
}

std::string turned(const std::vector<std::pair<double, double>>& profile) {
  return polygon_sketch("s", profile) +
         R"(,{"id":"r","type":"revolve","sketch":"s","axis":{"origin":[0,0],"direction":[0,1]}})";
}

}  // namespace box_cases

// The box a part's body is shown with (the inspector's extents, and what
// mass_properties answers for a part) is the body's own, within 1e-9 of its
// size: rounds, holes and turned faces whose surfaces run on past their
// edges stretched it along their axis (a block 80 × 50 × 15 rounded 3 read
// 15.14 high), by an amount that followed the surfaces rather than the
// body, so that a part edited many times read otherwise than the same part
// made afresh.
TEST(RegeneratePart, BodiesAreShownInTheirOwnBox) {
  using namespace box_cases;
  std::vector<std::pair<double, double>> grid;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) grid.emplace_back(10.0 * (i + 1), 10.0 * (j + 1));
  const struct Case {
    std::string name, features;
    api::Point3 min, max;
  } cases[] = {
      {"block 80 50 15 rounded 3", block(80, 50, 15) + rounded("Z", 3), {0, 0, 0}, {80, 50, 15}},
      {"block 80 50 15 rounded 6", block(80, 50, 15) + rounded("Z", 6), {0, 0, 0}, {80, 50, 15}},
      {"block 60 40 13 rounded 5", block(60, 40, 13) + rounded("Z", 5), {0, 0, 0}, {60, 40, 13}},
      {"block 80 50 15 edges along x rounded 6", block(80, 50, 15) + rounded("X", 6), {0, 0, 0}, {80, 50, 15}},
      {"plate 5 thick with 20 holes", block(60, 50, 5) + holes(5, grid, 4), {0, 0, 0}, {60, 50, 5}},
      {"plate 30 20 10 with one hole", block(30, 20, 10) + holes(10, {{15, 10}}, 8), {0, 0, 0}, {30, 20, 10}},
      {"cone frustum", turned({{0, 0}, {10, 0}, {5, 20}, {0, 20}}), {-10, 0, -10}, {10, 20, 10}},
      {"revolved profile",
       turned({{0, 0}, {12, 0}, {12, 10}, {8, 14}, {8, 30}, {5, 40}, {0, 40}}),
       {-12, 0, -12},
       {12, 40, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegenResult r = regenerate_part(real(), document(c.features), {}, kNoFiles);
    for (const FeatureReport& f : r.features)
      ASSERT_EQ(f.status, FeatureStatus::kOk) << f.id << ": " << f.message.value_or("");
    ASSERT_EQ(r.bodies.size(), 1u);
    const double size = std::hypot(c.max.x - c.min.x, c.max.y - c.min.y, c.max.z - c.min.z);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(r.bodies[0].bbox_min[k], c.min[k], 1e-9 * size) << k;
      EXPECT_NEAR(r.bodies[0].bbox_max[k], c.max[k], 1e-9 * size) << k;
    }
  }
}

// The same rounded block edited through the regeneration cache, its height
// stepped down and up again: every state reads the box a fresh part of that
// height reads.
TEST(RegeneratePart, AnEditedPartIsShownInTheBoxOfTheSamePartMadeAfresh) {
  using namespace box_cases;
  const std::string features =
      polygon_sketch("s1", {{0, 0}, {80, 0}, {80, 50}, {0, 50}}) +
      R"(,{"id":"e1","type":"extrude","sketch":"s1","distance":"h"},)"
      R"({"id":"f1","type":"fillet","edges":{"parallel":"Z"},"radius":3})";
  part::PartDocument doc = document(features, R"("parameters":[{"name":"h","value":15}],)");
  RegenResult last = regenerate_part(real(), doc, {}, kNoFiles);
  for (const double h : {14.0, 13.0, 12.5, 20.0, 12.0, 16.0, 12.0}) {
    SCOPED_TRACE(h);
    doc.parameters[0].value = part::Expr(h);
    last = regenerate_part(real(), doc, {last.regen_cache}, kNoFiles);
    ASSERT_EQ(last.bodies.size(), 1u);
    EXPECT_NEAR(last.bodies[0].bbox_min[2], 0.0, 1e-9 * 100);
    EXPECT_NEAR(last.bodies[0].bbox_max[2], h, 1e-9 * 100);
    EXPECT_NEAR(last.bodies[0].bbox_max[0], 80.0, 1e-9 * 100);
    EXPECT_NEAR(last.bodies[0].bbox_max[1], 50.0, 1e-9 * 100);
  }
}

}  // namespace
}  // namespace vantorel::core::regen

namespace vantorel::core::regen {
namespace {

// Rounds made in features one after another along rounds made before: an L
// bracket's uprights, bottom and top rounded 4 in three features (its
// horizontal sections integrate to 34461.1485105 mm³), and an enclosure's
// bottom rounded 3, then its uprights 8, then shelled 2 open at the top
// (the rounded box less the same box moved in by the wall, its rounds 6
// and 1). Every feature builds and the part has the closed form's volume.
TEST(RegeneratePart, RoundsAlongEarlierRoundsBuildFeatureByFeature) {
  using box_cases::block;
  using box_cases::polygon_sketch;
  constexpr double kPi = std::numbers::pi;
  const auto round = [](const std::string& id, const std::string& edges, double r) {
    return R"(,{"id":")" + id + R"(","type":"fillet","edges":)" + edges + R"(,"radius":)" +
           std::to_string(r) + "}";
  };
  // A box a × b × c with its uprights rounded r and its bottom q.
  const auto rounded_box = [&](double a, double b, double c, double r, double q) {
    const double k1 = 2 * (4 - kPi) * r - 2 * (a + b);
    return (a * b - (4 - kPi) * r * r) * c + k1 * q * q * (1 - kPi / 4) +
           kPi * q * q * q * (5.0 / 3 - kPi / 2);
  };
  const struct Case {
    std::string name, features;
    double expected;
  } cases[] = {
      {"L 60 x 40 less 30 x 20, 20 high, rounded 4 three times",
       polygon_sketch("s", {{0, 0}, {60, 0}, {60, 20}, {30, 20}, {30, 40}, {0, 40}}) +
           R"(,{"id":"e","type":"extrude","sketch":"s","distance":20})" +
           round("f1", R"({"parallel":"Z"})", 4) + round("f2", R"({"plane":"min_z"})", 4) +
           round("f3", R"({"plane":"max_z"})", 4),
       34461.1485105},
      {"enclosure 100 x 70 x 30, bottom 3, uprights 8, shelled 2",
       block(100, 70, 30) + round("f1", R"({"plane":"min_z"})", 3) +
           round("f2", R"({"parallel":"Z"})", 8) +
           R"(,{"id":"sh","type":"shell","thickness":2,"openFaces":{"plane":"max_z"}})",
       rounded_box(100, 70, 30, 8, 3) - rounded_box(96, 66, 28, 6, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegenResult r = regenerate_part(real(), document(c.features), {}, kNoFiles);
    for (const FeatureReport& f : r.features)
      ASSERT_EQ(f.status, FeatureStatus::kOk) << f.id << ": " << f.message.value_or("");
    ASSERT_EQ(r.bodies.size(), 1u);
    EXPECT_NEAR(volume(r, 0), c.expected, 1e-9 * c.expected);
  }
}

}  // namespace
}  // namespace vantorel::core::regen
