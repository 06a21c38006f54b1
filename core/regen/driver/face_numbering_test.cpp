// Face numbering of full-turn revolves: each flat side one face, as a
// primitive cylinder's ends are, while documents that name the earlier
// quarter faces by id keep them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "core/regen/ops/op_batch.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::core::regen {
namespace {

namespace api = kernel::api;
constexpr double kPi = std::numbers::pi;

const api::KernelOperations& real() {
  static const auto kernel = kernel::adapter::make_kernel();
  return *kernel->operations();
}

part::PartDocument read_document(const std::string& text) {
  auto value = base::json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  auto doc = part::read_part_document(value.value());
  EXPECT_TRUE(doc.has_value()) << text << ": " << (doc.has_value() ? "" : doc.error());
  return doc.has_value() ? std::move(doc.value()) : part::PartDocument{};
}

// A closed outline of lines through the (u, v) corners on XY, turned about
// the sketch's v axis (model Y) by `angle` (a full turn when empty).
std::string turned(const std::vector<std::pair<double, double>>& corners,
                   const std::string& angle = "", const std::string& more = "") {
  std::string entities;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const auto& [u0, v0] = corners[i];
    const auto& [u1, v1] = corners[(i + 1) % corners.size()];
    if (i) entities += ",";
    entities += R"({"type":"line","id":"l)" + std::to_string(i) + R"(","start":[)" +
                std::to_string(u0) + "," + std::to_string(v0) + "],\"end\":[" + std::to_string(u1) +
                "," + std::to_string(v1) + "]}";
  }
  return R"({"schema":"vantorel.part/1","name":"p","features":[{"id":"s1","type":"sketch","plane":{"base":"XY"},"entities":[)" +
         entities +
         R"(]},{"id":"r1","type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]})" +
         (angle.empty() ? "" : ",\"angle\":" + angle) + "}" + more + "]}";
}

RegenResult regenerate(const part::PartDocument& doc) {
  static const PartFiles files;
  RegenResult r = regenerate_part(real(), doc, {}, files);
  for (const FeatureReport& f : r.features)
    EXPECT_EQ(f.status, FeatureStatus::kOk) << f.id << ": " << f.message.value_or("");
  return r;
}

std::size_t face_count(const RegenResult& r) {
  auto faces = real().face_listing(r.bodies.at(0).solid);
  return faces.has_value() ? faces.value().size() : 0;
}

// The areas of the body's plane faces, ascending.
std::vector<double> flat_areas(const RegenResult& r) {
  auto faces = real().face_listing(r.bodies.at(0).solid);
  auto measured = real().measurement(r.bodies.at(0).solid);
  EXPECT_TRUE(faces.has_value() && measured.has_value());
  std::vector<double> areas;
  if (!faces.has_value() || !measured.has_value()) return areas;
  for (const api::ListedFace& f : faces.value())
    if (f.planar) areas.push_back(measured.value().faces.at(f.index).area);
  std::sort(areas.begin(), areas.end());
  return areas;
}

TEST(FaceNumbering, AFullTurnsFlatSidesReadAndMeasureAsOneFaceEach) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> corners;
    std::string angle;
    std::size_t faces;
    std::vector<double> areas;  // of the plane faces, ascending
  };
  const double p = kPi;
  const std::vector<Case> cases = {
      {"rod r10 h20", {{0, 0}, {10, 0}, {10, 20}, {0, 20}}, "", 6, {100 * p, 100 * p}},
      {"disc r20 h5", {{0, 0}, {20, 0}, {20, 5}, {0, 5}}, "", 6, {400 * p, 400 * p}},
      {"ring 5..12 h3", {{5, 0}, {12, 0}, {12, 3}, {5, 3}}, "", 10, {119 * p, 119 * p}},
      {"stepped r12 h5 under r7 to h15",
       {{0, 0}, {12, 0}, {12, 5}, {7, 5}, {7, 15}, {0, 15}},
       "",
       11,
       {49 * p, 95 * p, 144 * p}},
      // A partial turn keeps its faces: caps and two quarter pieces per side.
      {"half turn", {{5, 0}, {12, 0}, {12, 3}, {5, 3}}, "180", 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegenResult r = regenerate(read_document(turned(c.corners, c.angle)));
    ASSERT_EQ(r.bodies.size(), 1u);
    EXPECT_EQ(face_count(r), c.faces);
    if (c.angle.empty()) {
      const std::vector<double> areas = flat_areas(r);
      ASSERT_EQ(areas.size(), c.areas.size());
      for (std::size_t i = 0; i < areas.size(); ++i)
        EXPECT_NEAR(areas[i], c.areas[i], 1e-6 * c.areas[i]);
    }
  }
  // As many faces as the primitive cylinder of the rod's size.
  const RegenResult cylinder = regenerate(read_document(
      R"({"schema":"vantorel.part/1","name":"p","features":[{"id":"c1","type":"cylinder","radius":10,"height":20}]})"));
  EXPECT_EQ(face_count(cylinder), 6u);
}

std::string fixture(const char* name) {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/core/regen/driver/testdata/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A cup r15 h30 shelled 2 open at its top: π (15² · 30 − 13² · 28).
constexpr double kCupVolume = kPi * (225 * 30 - 169 * 28);

TEST(FaceNumbering, AStoredPartNamingAQuarterByIdStillOpensIt) {
  // Written by a build whose turned ends were four quarters: face 5 is one
  // quarter of the top, and the shell opens the whole top through it.
  const part::PartDocument stored = read_document(fixture("turned_cup_quarter_ids.vtpt"));
  EXPECT_FALSE(stored.face_numbering.has_value());
  EXPECT_FALSE(part::whole_flat_sides(stored));
  const RegenResult r = regenerate(stored);
  ASSERT_EQ(r.bodies.size(), 1u);
  EXPECT_NEAR(r.bodies[0].volume.value_or(0), kCupVolume, 1e-6 * kCupVolume);

  // The same part picked by a point on that quarter, as the window stores
  // picks: the top is one face, and the shell opens it alike.
  std::string text = fixture("turned_cup_quarter_ids.vtpt");
  const std::string ids = "\"ids\": [\n          5\n        ]";
  ASSERT_NE(text.find(ids), std::string::npos);
  text.replace(text.find(ids), ids.size(), "\"near\": [[3, 30, 3]]");
  const part::PartDocument picked = read_document(text);
  EXPECT_TRUE(part::whole_flat_sides(picked));
  const RegenResult whole = regenerate(picked);
  ASSERT_EQ(whole.bodies.size(), 1u);
  EXPECT_NEAR(whole.bodies[0].volume.value_or(0), kCupVolume, 1e-6 * kCupVolume);
}

TEST(FaceNumbering, IdsNamedAfterTheTurnWasWholeKeepTheirFaces) {
  // A part that turns its ends whole takes a shell naming the top by its
  // whole-side id; the change records the numbering, so that the id keeps
  // naming the top on every later rebuild.
  const part::PartDocument doc = read_document(turned({{0, 0}, {15, 0}, {15, 30}, {0, 30}}));
  ASSERT_TRUE(part::whole_flat_sides(doc));
  const RegenResult before = regenerate(doc);
  auto faces = real().face_listing(before.bodies.at(0).solid);
  ASSERT_TRUE(faces.has_value());
  std::uint32_t top = 0;
  for (const api::ListedFace& f : faces.value())
    if (f.planar && f.origin && std::abs(f.origin->y - 30) < 1e-9) top = f.index;
  const auto op = base::json::parse(
      R"({"op":"add_feature","feature":{"id":"sh1","type":"shell","thickness":2,"openFaces":{"ids":[)" +
      std::to_string(top) + "]}}}");
  ASSERT_TRUE(op.has_value());
  auto applied = apply_part_op_list(doc, std::span(&op.value(), 1), true);
  ASSERT_TRUE(applied.has_value()) << applied.error().message;
  EXPECT_EQ(applied.value().document.face_numbering, 2u);
  const RegenResult shelled = regenerate(applied.value().document);
  ASSERT_EQ(shelled.bodies.size(), 1u);
  EXPECT_NEAR(shelled.bodies[0].volume.value_or(0), kCupVolume, 1e-6 * kCupVolume);
  // Written and read back, the numbering stays.
  std::string text;
  part::PartDocument::write_compact_json(applied.value().document, text);
  EXPECT_NE(text.find("\"faceNumbering\":2"), std::string::npos);
  EXPECT_TRUE(part::whole_flat_sides(read_document(text)));
}

// A box 40 x 40 x 20 with a hole at the middle of its top. Plain holes are
// cut by cylinders; holes with options add turned tools (drill points,
// countersinks, counterdrills), whose flat sides turn whole as a revolve's.
std::string drilled(const std::string& hole) {
  std::string text =
      R"({"schema":"vantorel.part/1","name":"p","features":[{"id":"b","type":"box","size":[40,40,20],"corner":[0,0,0]},)"
      R"({"id":"h","type":"hole",)" +
      hole;
  if (hole.find("\"points\"") == std::string::npos) text += R"(,"points":[[20,20]])";
  if (hole.find("\"plane\"") == std::string::npos) text += R"(,"plane":{"base":"XY","offset":20})";
  return text + "}]}";
}

TEST(FaceNumbering, AHolesFlatBottomAndStepAreOneFaceEach) {
  struct Case {
    const char* name;
    std::string hole;
    std::size_t faces;          // the box's 6, four quarters per round side, one per flat
    std::vector<double> flats;  // the hole's flat faces' areas, ascending
    double removed;             // volume taken out of the box, or 0: not judged
  };
  const double p = kPi;
  const double c30 = std::sqrt(3.0) / 2.0;
  const std::vector<Case> cases = {
      {"blind d6 depth 8", R"("diameter":6,"depth":8)", 11, {9 * p}, 9 * p * 8},
      {"blind d10 depth 3", R"("diameter":10,"depth":3)", 11, {25 * p}, 25 * p * 3},
      {"counterbore d11 x 6.4 over d6.6 depth 12",
       R"("diameter":6.6,"depth":12,"counterbore":{"diameter":11,"depth":6.4})",
       16,
       {3.3 * 3.3 * p, (5.5 * 5.5 - 3.3 * 3.3) * p},
       p * (5.5 * 5.5 * 6.4 + 3.3 * 3.3 * 5.6)},
      {"counterbore M6 with a flat bottom",
       R"("kind":"counterbore","size":"M6","depth":10,"drillPoint":0)",
       16,
       {3.3 * 3.3 * p, (5.5 * 5.5 - 3.3 * 3.3) * p},
       0},
      // Drilled at 30 degrees from a plane 10 above the top: the bore between
      // the top and its bottom is pi r^2 times its length along the axis.
      {"blind d6 at a tilt",
       R"("diameter":6,"depth":20,"points":[[0,0]],"plane":{"origin":[20,20,30],"normal":[0,0.5,0.8660254037844386]})",
       11,
       {9 * p},
       9 * p * (20 - 10 / c30)},
      // Started 5 below the top: a countersink's turned roof over the bore's.
      {"countersink M6 sunk 5 below the top",
       R"("kind":"countersink","size":"M6","through":true,"plane":{"base":"XY","offset":15})",
       16,
       {3.3 * 3.3 * p, (6.72 * 6.72 - 3.3 * 3.3) * p},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegenResult r = regenerate(read_document(drilled(c.hole)));
    ASSERT_EQ(r.bodies.size(), 1u);
    EXPECT_EQ(face_count(r), c.faces);
    std::vector<double> flats;
    for (double a : flat_areas(r)) {
      if (a < 700) flats.push_back(a);  // the box's own faces are 800 and more
    }
    ASSERT_EQ(flats.size(), c.flats.size());
    for (std::size_t i = 0; i < flats.size(); ++i)
      EXPECT_NEAR(flats[i], c.flats[i], 1e-6 * c.flats[i]);
    if (c.removed > 0) {
      EXPECT_NEAR(r.bodies[0].volume.value_or(0), 32000 - c.removed, 1e-9 * 32000);
    }
  }
}

TEST(FaceNumbering, AStoredPartNamingAFaceBesideAHolesQuartersStillFindsIt) {
  // Written when a hole's turned tools were quarters: face 21 was the box's
  // top (15 once the sunk countersink's roof is whole), and a boss stands on it.
  const part::PartDocument stored = read_document(fixture("sunk_cavity_quarter_ids.vtpt"));
  EXPECT_FALSE(part::whole_flat_sides(stored));
  const RegenResult r = regenerate(stored);
  ASSERT_EQ(r.bodies.size(), 1u);
  const auto box = real().bounding_box(r.bodies[0].solid);
  ASSERT_TRUE(box.has_value());
  EXPECT_NEAR(box.value().max.z, 25, 1e-9);
  // Against the same cavity rebuilt whole, plus the 10 x 10 x 5 boss.
  const RegenResult cavity = regenerate(read_document(drilled(
      R"("kind":"countersink","size":"M6","through":true,"plane":{"base":"XY","offset":15})")));
  EXPECT_NEAR(r.bodies[0].volume.value_or(0), cavity.bodies.at(0).volume.value_or(0) + 500,
              1e-9 * 32000);

  // Picked by a point on the top instead, the part turns its tools whole
  // and the boss stands on the same face.
  std::string text = fixture("sunk_cavity_quarter_ids.vtpt");
  const std::string ids = R"("ids": [21])";
  ASSERT_NE(text.find(ids), std::string::npos);
  text.replace(text.find(ids), ids.size(), R"("near": [[30, 30, 20]])");
  const part::PartDocument picked = read_document(text);
  EXPECT_TRUE(part::whole_flat_sides(picked));
  const RegenResult whole = regenerate(picked);
  ASSERT_EQ(whole.bodies.size(), 1u);
  EXPECT_NEAR(whole.bodies[0].volume.value_or(0), r.bodies[0].volume.value_or(0), 1e-9 * 32000);
}

}  // namespace
}  // namespace vantorel::core::regen
