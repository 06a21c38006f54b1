/*
 * Measures parts and imports through mass_properties and compares the figures with values worked
 * out by hand or taken from the kernel on a single body. The part tests cover materials, the box
 * and the choice of one body; the import tests tell the exact path from the mesh path by
 * from_display_mesh, with and without a readable STEP source. The last test pins the refusal texts
 * and codes, and uses a second store whose kernel cannot model. Tests that write STEP files do so
 * in a temporary folder and remove it again.
 */
#include "core/document/store/mass_properties.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <span>

#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/store/testing/analysis_test_support.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using namespace testing;

// Two bodies: a 10 mm cube at the origin and a 20 × 10 × 10 box at x = 30.
const std::string kTwoBodies =
    R"({"type":"box","size":[10,10,10]},{"type":"box","size":[20,10,10],"corner":[30,0,0],"operation":"new"})";

TEST(MassProperties, BodiesOfOnePartWeighedByTheirMaterials) {
  struct Case {
    const char* what;
    std::string members;
    std::optional<std::string> material;
    std::optional<double> mass;
    std::optional<double> density;
    double com_x;
    std::vector<std::string> unassigned;
  } cases[] = {
      {"one material", R"("material":"aluminium_6061",)", "Aluminium 6061-T6", 3000 * 2.7 / 1000, 2.7,
       (1000 * 5 + 2000 * 40) / 3000.0, {}},
      {"two materials", R"("bodyStyles":{"b0":{"material":"aluminium_6061"},"b1":{"material":"steel_1018"}},)", "mixed",
       2.7 + 2 * 7.87, 1000 * (2.7 + 2 * 7.87) / 3000, (2.7 * 5 + 15.74 * 40) / (2.7 + 15.74), {}},
      {"one body without", R"("bodyStyles":{"b0":{"material":"aluminium_6061"}},)", "mixed", std::nullopt, std::nullopt,
       (1000 * 5 + 2000 * 40) / 3000.0, {"b1"}},
      {"no material", "", std::nullopt, std::nullopt, std::nullopt, (1000 * 5 + 2000 * 40) / 3000.0, {"b0", "b1"}},
  };
  for (const Case& c : cases) {
    ModelStore store(analysis_kernel());
    const std::string id = open_features(store, kTwoBodies, c.members);
    const auto r = mass_properties(store, id, std::nullopt);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().message;
    const check::MassPropertiesReport& m = r.value();
    EXPECT_NEAR(m.volume, 3000, 1e-6) << c.what;
    // The cube has 6 · 100 = 600; the box has 2 · (200 + 200 + 100) = 1000.
    EXPECT_NEAR(m.area, 600 + 1000, 1e-6) << c.what;
    EXPECT_EQ(m.material, c.material) << c.what;
    EXPECT_EQ(m.mass.has_value(), c.mass.has_value()) << c.what;
    // The presence checks above do not stop the test, so both values are tested before they are
    // read.
    if (m.mass && c.mass) {
      EXPECT_NEAR(*m.mass, *c.mass, 1e-3) << c.what;
    }
    EXPECT_EQ(m.density.has_value(), c.density.has_value()) << c.what;
    if (m.density && c.density) {
      EXPECT_NEAR(*m.density, *c.density, 1e-3) << c.what;
    }
    EXPECT_NEAR(m.center_of_mass.x, c.com_x, 1e-3) << c.what;
    EXPECT_NEAR(m.bbox.max.x, 50, 1e-9) << c.what;
    EXPECT_EQ(m.unassigned, c.unassigned) << c.what;
    ASSERT_EQ(m.bodies.size(), 2u) << c.what;
    EXPECT_EQ(m.bodies[1].body_id, "b1");
    EXPECT_NEAR(m.bodies[1].volume, 2000, 1e-6);
  }
}

// The answered box holds a curved body: a ball's extremes lie inside its
// face, which the size box of its vertices and edge samples missed (a ball
// d 20 answered 19.8495 × 19.6443 × 19.7768).
TEST(MassProperties, ABallIsAnsweredWithTheBoxThatHoldsIt) {
  // The off-origin centre differs on each axis, so swapped axes or a lost sign would show: radius
  // 10 gives x from -9 to 11, y from -12 to 8 and z from -7 to 13. The tolerance grows with the
  // radius.
  for (const double r : {10.0, 50.0}) {
    ModelStore store(analysis_kernel());
    const std::string id = open_features(
        store, R"({"type":"sphere","radius":)" + std::to_string(r) + R"(,"center":[1,-2,3]})");
    const auto m = mass_properties(store, id, std::nullopt);
    ASSERT_TRUE(m.has_value()) << m.error().message;
    const kernel::core::Point3 centre(1, -2, 3);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(m.value().bbox.min[k], centre[k] - r, 1e-9 * r) << r << " " << k;
      EXPECT_NEAR(m.value().bbox.max[k], centre[k] + r, 1e-9 * r) << r << " " << k;
    }
  }
}

// Choosing b1 leaves the box of 2000 mm³, 5.4 g in aluminium. A single body would only repeat the
// totals, so the breakdown is empty and its key is absent from the JSON.
TEST(MassProperties, OneBodyOfAPartHasNoBreakdown) {
  ModelStore store(analysis_kernel());
  const std::string id = open_features(store, kTwoBodies, R"("material":"aluminium_6061",)");
  const auto r = mass_properties(store, id, "b1");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_NEAR(r.value().volume, 2000, 1e-6);
  EXPECT_NEAR(*r.value().mass, 2000 * 2.7 / 1000, 1e-9);
  EXPECT_TRUE(r.value().bodies.empty());
  EXPECT_EQ(check::mass_properties_json(r.value()).find("\"bodies\""), std::string::npos);
}

// The third body's four bytes are no mesh and drop out of the sum without failing the call, which
// leaves 1000 + 1000 = 2000 and a centre at x = (5 + 25) / 2 = 15. The unassigned list names the
// single entry, not the bodies behind it.
TEST(MassProperties, AnImportedModelIsOneEntryOfItsMeshes) {
  ModelStore store(analysis_kernel());
  const std::string id = add_import(store, {box_display_body(store, "s1", "A", {0, 0, 0}, {10, 10, 10}),
                                            box_display_body(store, "s2", "B", {20, 0, 0}, {30, 10, 10}),
                                            {"s3", "broken", std::make_shared<const std::vector<std::uint8_t>>(4, 0)}});
  const auto all = mass_properties(store, id, std::nullopt);
  ASSERT_TRUE(all.has_value()) << all.error().message;
  EXPECT_NEAR(all.value().volume, 2000, 1e-3);
  EXPECT_NEAR(all.value().center_of_mass.x, 15, 1e-6);
  EXPECT_EQ(all.value().unassigned, std::vector<std::string>{"all"});
  EXPECT_FALSE(all.value().mass || all.value().density || all.value().material);
  EXPECT_TRUE(all.value().bodies.empty());
  const auto one = mass_properties(store, id, "s2");
  ASSERT_TRUE(one.has_value());
  EXPECT_NEAR(one.value().volume, 1000, 1e-3);
  EXPECT_EQ(one.value().unassigned, std::vector<std::string>{"s2"});
  // Figures of meshes are approximate, and the answer says so beside them; a part's are not.
  EXPECT_TRUE(one.value().from_display_mesh);
  const std::string text = check::mass_properties_json(one.value());
  EXPECT_NE(text.find(R"x("exact":false,"accuracy":"approximate (from the display mesh)")x"), std::string::npos) << text;
  const auto part = mass_properties(store, open_features(store, kTwoBodies), std::nullopt);
  ASSERT_TRUE(part.has_value());
  EXPECT_FALSE(part.value().from_display_mesh);
  // A part's JSON leaves the key out instead of setting it to true.
  EXPECT_EQ(check::mass_properties_json(part.value()).find("\"exact\""), std::string::npos);
}

TEST(MassProperties, AnImportedModelWhoseSourceFileImportsIsMeasuredExactly) {
  char pattern[] = "/tmp/vantorel-mass-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  ModelStore store(analysis_kernel());
  const auto& ops = *store.kernel()->operations();
  const auto solid = ops.sphere({0, 0, 0}, 50).value();
  const std::filesystem::path step = folder / "ball.step";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // anything imports it.
  std::ofstream(step, std::ios::binary) << ops.step_export(std::span(&solid, 1), "ball").value();
  // The display record is a coarse mesh of the same ball: its volume falls short of the sphere's.
  const auto coarse = ops.tessellation(solid, 2.0).value();
  const std::string id = add_import(
      store, {{"s1", "ball", std::make_shared<const std::vector<std::uint8_t>>(kernel::api::encode_kdm_buffer(coarse).value())}},
      step);
  const double sphere = 4.0 / 3.0 * std::numbers::pi * 50 * 50 * 50;
  const auto exact = mass_properties(store, id, std::nullopt);
  ASSERT_TRUE(exact.has_value()) << exact.error().message;
  // The sphere holds about 523599 mm³, so this allows an error of some 5.2, while the mesh below
  // must fall short by more than 52; neither answer can pass for the other.
  EXPECT_NEAR(exact.value().volume, sphere, sphere * 1e-5);
  EXPECT_FALSE(exact.value().from_display_mesh);
  EXPECT_EQ(exact.value().unassigned, std::vector<std::string>{"all"});
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(exact.value().bbox.min[k], -50, 5e-8) << k;
    EXPECT_NEAR(exact.value().bbox.max[k], 50, 5e-8) << k;
  }
  // Without its source file only the mesh is left, and the answer says the figures are approximate.
  std::filesystem::remove_all(folder);
  // The same file was imported by the call above; the mesh answer is expected all the same once
  // the file cannot be read.
  const auto meshed = mass_properties(store, id, std::nullopt);
  ASSERT_TRUE(meshed.has_value());
  EXPECT_TRUE(meshed.value().from_display_mesh);
  EXPECT_LT(meshed.value().volume, sphere * (1 - 1e-4));
}

// A file of copies names every copy alike. Its bodies were paired with the
// file's solids by the name alone, so the first body answered for all the
// copies together and every other one fell back to its mesh (a box with
// every edge rounded 3 read its centroid micrometres off there), and the
// model's records gave every copy the first one's box. Each copy measures
// as one now, at its own place.
TEST(MassProperties, AFileOfCopiesNamedAlikeMeasuresEachCopyOnItsOwn) {
  struct Case {
    const char* what;
    kernel::core::Point3 size;
    double round;  // 0: no round
    int copies;
  } cases[] = {
      {"rounded box", {40, 30, 20}, 3, 4},
      {"small rounded box", {12, 10, 14}, 1.5, 3},
      {"box", {10, 20, 30}, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char pattern[] = "/tmp/vantorel-mass-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    ModelStore store(analysis_kernel());
    const auto& ops = *store.kernel()->operations();
    auto body = ops.box({0, 0, 0}, c.size).value();
    if (c.round > 0) {
      // Collected from the unrounded box first, because the indices belong to the shape that the
      // fillet then replaces.
      std::vector<std::uint32_t> edges;
      for (const kernel::api::ListedEdge& e : ops.edge_listing(body).value())
        edges.push_back(e.index);
      body = ops.fillet(body, edges, c.round, kernel::api::EdgeBlend::Fillet).value();
    }
    // The body before copying sets the reference; moving it leaves the volume as it is and shifts
    // the centroid by the move.
    const auto one = ops.mass_properties(body).value();
    std::vector<kernel::api::ShapeHandle> copies;
    std::vector<kernel::core::Point3> places;
    for (int i = 0; i < c.copies; ++i) {
      // Ten copies to a row, 60 apart, rows 50 apart and heights stepping through 0, -5 and -10:
      // copy 23 sits at (180, 100, -10). The largest body is 40 by 30 across, so copies do not
      // touch.
      places.push_back({60.0 * (i % 10), 50.0 * (i / 10), -5.0 * (i % 3)});
      copies.push_back(
          ops.transform(body, kernel::core::Matrix4::from_translation(places.back().to_vec()))
              .value());
    }
    const std::vector<std::string> names(copies.size(), "copy");
    const std::filesystem::path step = folder / "copies.step";
    std::ofstream(step, std::ios::binary) << ops.step_export_named(copies, names, "copies").value();
    const auto opened = open_file(store, step, 0.05);
    ASSERT_TRUE(opened) << opened.error().message;
    // The loop below indexes the opened bodies by copy number, which needs one body per copy in
    // the file's order.
    ASSERT_EQ(opened->bodies.size(), copies.size());
    const double size = kernel::core::magnitude(c.size.to_vec());
    for (int i = 0; i < c.copies; ++i) {
      const std::string id = "b" + std::to_string(i);
      const auto m = mass_properties(store, opened->model_id, id);
      ASSERT_TRUE(m.has_value()) << id << ": " << m.error().message;
      EXPECT_FALSE(m->from_display_mesh) << id;
      EXPECT_NEAR(m->volume, one.volume, 1e-12 * one.volume) << id;
      // For the plain box, copy 23 should have its centroid at (180, 100, -10) + (5, 10, 15) =
      // (185, 110, 5).
      const kernel::core::Point3 at = places[i] + (one.centroid - kernel::core::Point3::origin());
      EXPECT_NEAR(kernel::core::distance(m->center_of_mass, at), 0.0, 1e-9 * size) << id;
      // The record's box is this copy's.
      const operation::BodyBox& box = opened->bodies[i].bbox;
      // Rounding the edges leaves the middle of each face in place, so a rounded body fills the
      // same box as the plain one.
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(box.min[k], places[i][k], 1e-9 * size) << id << " " << k;
        EXPECT_NEAR(box.max[k], places[i][k] + c.size[k], 1e-9 * size) << id << " " << k;
      }
      ASSERT_TRUE(opened->bodies[i].volume) << id;
      EXPECT_NEAR(*opened->bodies[i].volume, one.volume, 1e-12 * one.volume) << id;
    }
    const auto all = mass_properties(store, opened->model_id, std::nullopt);
    ASSERT_TRUE(all.has_value()) << all.error().message;
    EXPECT_NEAR(all->volume, c.copies * one.volume, 1e-12 * c.copies * one.volume);
    std::filesystem::remove_all(folder);
  }
}

TEST(MassProperties, RefusalsSayWhatIsMissing) {
  ModelStore store(analysis_kernel());
  const std::string part = open_features(store, kTwoBodies);
  // The suppressed feature leaves a part that opens but has no bodies.
  const std::string empty = open_features(store, R"({"type":"box","size":[10,10,10],"suppressed":true})");
  const std::string drawing = add_drawing(store);
  const std::string imported = add_import(store, {box_display_body(store, "s1", "A", {0, 0, 0}, {1, 1, 1})});
  // On the empty part the code depends on the question: the whole part is a bad request, a named
  // body is not found.
  struct Case {
    std::string model;
    std::optional<std::string> body;
    std::string message;
    ErrorCode code;
  } cases[] = {
      {"m404", std::nullopt, "no open model with id 'm404'", ErrorCode::kNotFound},
      {drawing, std::nullopt, "model '" + drawing + "' is a drawing; use its source part", ErrorCode::kBadRequest},
      {part, "b9", "no body 'b9' in model '" + part + "'", ErrorCode::kNotFound},
      {empty, std::nullopt, "the part has no bodies", ErrorCode::kBadRequest},
      {empty, "b0", "no body 'b0' in model '" + empty + "'", ErrorCode::kNotFound},
      {imported, "s9", "no body 's9' in model '" + imported + "'", ErrorCode::kNotFound},
  };
  for (const Case& c : cases) {
    const auto r = mass_properties(store, c.model, c.body);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().code, c.code) << c.message;
  }
  // This kernel offers no modeling operations, so a part cannot be measured there.
  ModelStore viewer(std::make_shared<ViewerKernel>());
  const std::string imported_there = add_import(viewer, {box_display_body(store, "s1", "A", {0, 0, 0}, {1, 1, 1})});
  // Shares the part already built in the first store under a new id, so that measuring is the step
  // that is refused.
  auto entry = store.find_model(part).value();
  viewer.add_model({"p1", entry.model});
  const auto refused = mass_properties(viewer, "p1", std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "kernel 'viewer' does not support parametric modeling");
  EXPECT_EQ(refused.error().code, ErrorCode::kUnsupported);
  // An import needs no modeling operations: the exact attempt gives up without them and the mesh
  // report is returned.
  EXPECT_TRUE(mass_properties(viewer, imported_there, std::nullopt).has_value());
}

}  // namespace
}  // namespace vantorel::core::document
