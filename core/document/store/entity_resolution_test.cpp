/*
 * Checks how references are read from JSON and how they resolve against an imported model. The
 * reading test compares either the whole reference or the exact refusal sentence. The resolving
 * test puts a closed box and an open triangle into one import and asks for both bodies and an
 * edge, so that solid, sheet and line geometry are told apart from mesh data alone.
 */
#include "core/document/store/entity_resolution.hpp"

#include <gtest/gtest.h>

#include "core/document/store/testing/analysis_test_support.hpp"

namespace vantorel::core::document {
namespace {

using check::EntityKind;
using namespace testing;

// The refused ids lie just outside u32: -1 is below its range and 4294967296 is 2^32, one above
// its largest value. The texts are all valid JSON, so each refusal comes from the reader and not
// the parser.
TEST(ReadEntityRef, ReadsTheKeysItKnowsAndRefusesBadValues) {
  struct Case {
    const char* text;
    std::optional<EntityRef> ref;
    const char* refusal;
  } cases[] = {
      {R"({"kind":"face","modelId":"m1","bodyId":"b0","id":7})", EntityRef{EntityKind::kFace, "m1", "b0", 7, std::nullopt}, ""},
      {R"({"kind":"point","point":[1,2.5,-3]})",
       EntityRef{EntityKind::kPoint, std::nullopt, std::nullopt, std::nullopt, std::array<double, 3>{1, 2.5, -3}}, ""},
      {R"({"kind":"line","bodyId":"b0"})", std::nullopt, "unknown variant `line`, expected one of `face`, `edge`, `body`, `point`"},
      {R"({"bodyId":"b0"})", std::nullopt, "missing field `kind`"},
      {R"({"kind":"edge","bodyId":"b0","id":-1})", std::nullopt, "invalid value: integer `-1`, expected u32"},
      {R"({"kind":"edge","bodyId":"b0","id":4294967296})", std::nullopt, "invalid value: integer `4294967296`, expected u32"},
      {R"({"kind":"point","point":[1,2]})", std::nullopt, "invalid length 2, expected an array of length 3"},
      {R"({"kind":"body","bodyId":7})", std::nullopt, "invalid type: integer `7`, expected a string"},
      {R"("face")", std::nullopt, "invalid type: string \"face\", expected struct EntityRef"},
  };
  for (const Case& c : cases) {
    const auto read = read_entity_ref(base::json::parse(c.text).value());
    // Stops on a mismatch, because reading value() or error() below needs the result to be on the
    // expected side.
    ASSERT_EQ(read.has_value(), c.ref.has_value()) << c.text;
    if (c.ref) {
      EXPECT_EQ(read.value(), *c.ref) << c.text;
    } else if (c.refusal != nullptr) {
      EXPECT_EQ(read.error(), c.refusal) << c.text;
    }
  }
}

TEST(ResolveEntity, ImportedBodiesAndEdgesComeFromTheirMeshes) {
  ModelStore store(analysis_kernel());
  ImportedBody shell = box_display_body(store, "s1", "Shell", {0, 0, 0}, {4, 2, 1});
  // Decoded before the shell is moved into the store below; the copy supplies the expected
  // triangle count and a real edge id.
  const auto mesh = kernel::api::decode_kdm_buffer(*shell.mesh).value();
  // A flat sheet: one triangle, enclosing nothing.
  kernel::meshing::DisplayMesh sheet;
  sheet.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  sheet.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  sheet.indices = {0, 1, 2};
  const std::string id = add_import(
      store, {std::move(shell),
              {"s2", "Sheet", std::make_shared<const std::vector<std::uint8_t>>(kernel::api::encode_kdm_buffer(sheet).value())}});

  const auto body = resolve_entity(store, id, {EntityKind::kBody, std::nullopt, "s1", std::nullopt, std::nullopt});
  ASSERT_TRUE(body.has_value()) << body.error().message;
  EXPECT_FALSE(body.value().exact);
  EXPECT_EQ(body.value().tolerance, 0.05);
  EXPECT_EQ(body.value().geometry.geometry, "solid");
  EXPECT_NEAR(body.value().geometry.volume.value_or(0), 8, 1e-5);
  // Three indices make a triangle, and each triangle is expected as one primitive of the distance
  // search.
  EXPECT_EQ(body.value().primitives.size(), mesh.indices.size() / 3);
  EXPECT_EQ(body.value().shapes.size(), 1u);
  EXPECT_EQ(body.value().geometry.model_id, id);

  const auto flat = resolve_entity(store, id, {EntityKind::kBody, std::nullopt, "s2", std::nullopt, std::nullopt});
  ASSERT_TRUE(flat.has_value()) << flat.error().message;
  // The right triangle has legs of 1, so its area is 1 · 1 / 2 = 0.5.
  EXPECT_NEAR(flat.value().geometry.area.value_or(0), 0.5, 1e-7);
  EXPECT_TRUE(flat.value().geometry.bbox.has_value());
  // An open sheet must leave both out instead of reporting zero.
  EXPECT_FALSE(flat.value().geometry.volume || flat.value().geometry.centroid);

  ASSERT_FALSE(mesh.edge_ids.empty());
  const auto edge = resolve_entity(store, id, {EntityKind::kEdge, std::nullopt, "s1", mesh.edge_ids[0], std::nullopt});
  ASSERT_TRUE(edge.has_value()) << edge.error().message;
  EXPECT_EQ(edge.value().geometry.kind, EntityKind::kEdge);
  EXPECT_EQ(edge.value().geometry.geometry, "line");
  EXPECT_EQ(edge.value().geometry.body_id, "s1");
  EXPECT_FALSE(edge.value().exact);
}

}  // namespace
}  // namespace vantorel::core::document
