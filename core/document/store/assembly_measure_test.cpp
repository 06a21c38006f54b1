/*
 * Checks that entities of placed components resolve and measure in assembly coordinates. Two
 * instances of one block, the second turned and moved, give a pair of facing planes whose distance
 * and angle are known by hand. The face index is found once on the shared source body and used for
 * both instances. Malformed, suppressed and unknown body names, and a face index out of range,
 * must each give their own error.
 */
#include <gtest/gtest.h>

#include "core/document/loading/component_loader.hpp"
#include "core/document/loading/testing/loading_test_support.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/store/entity_resolution.hpp"
#include "core/document/store/measurement.hpp"

namespace vantorel::core::document {
namespace {

using check::EntityKind;
using testing::assembly_of;
using testing::box_part;
using testing::path_component;

TEST(AssemblyMeasure, FacesOfPlacedComponentsMeasureInAssemblySpace) {
  testing::LoadingFolder temp;
  temp.write("block.vtpt", box_part("block"));
  const auto store = std::make_shared<ModelStore>(testing::real_kernel());
  auto open = std::make_shared<OpenAssembly>();
  // c2 is turned half a turn about z and stands at x 20…30, y −10…0.
  open->document = assembly::AssemblyDocument::deserialize(
                       assembly_of("pair", path_component("c1", "block.vtpt", R"(,"fixed":true)") + "," +
                                               path_component("c2", "block.vtpt",
                                                              R"(,"fixed":true,"transform":{"position":[30,0,0],"rotation":[0,0,180]})") +
                                               "," + path_component("c3", "block.vtpt", R"(,"suppressed":true)")))
                       .value();
  auto regenerated = regenerate_assembly_guarded(*store, open->document, temp.path, std::nullopt);
  ASSERT_TRUE(regenerated) << regenerated.error();
  // The result is set before the assembly is added to the store, and the test keeps its own
  // pointer to read the source body from it.
  open->result = std::make_shared<const assembly::regen::AssemblyRegenResult>(std::move(regenerated).value());
  const std::string id = store->next_model_id();
  store->add_model({id, open});

  // The block's +x face, in its own frame.
  const auto& body = open->result->components.at(0).source->bodies.at(0);
  ASSERT_TRUE(body.solid);
  const auto measured = store->measured_body(*body.solid).value();
  std::optional<std::uint32_t> plus_x;
  // Picks the face by its direction and not by a fixed index, so the test does not depend on how
  // the kernel numbers faces.
  for (const auto& f : measured->faces)
    if (f.normal && f.normal->x > 0.99) plus_x = f.index;
  ASSERT_TRUE(plus_x);

  // Both components load the same block, so one face index names the same face on either; only the
  // body name tells the instances apart.
  const EntityRef a{EntityKind::kFace, std::nullopt, "c1/b0", plus_x, std::nullopt};
  const EntityRef b{EntityKind::kFace, std::nullopt, "c2/b0", plus_x, std::nullopt};
  const auto placed = resolve_entity(*store, id, b);
  ASSERT_TRUE(placed) << placed.error().message;
  ASSERT_TRUE(placed->geometry.normal);
  // The half turn about z reverses the face's +x normal, which shows that the placement's rotation
  // was applied and not just its position.
  EXPECT_NEAR(placed->geometry.normal->x, -1.0, 1e-9);
  EXPECT_EQ(placed->geometry.body_id, "c2/b0");
  EXPECT_EQ(placed->geometry.model_id, id);

  const auto m = measure(*store, id, a, b);
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_TRUE(m->exact);
  ASSERT_TRUE(m->distance);
  // On c1 the face lies at x = 10. On c2 it turns to x = -10 and moves by 30 to x = 20, so the gap
  // is 20 - 10 = 10.
  EXPECT_NEAR(m->distance->value, 10.0, 1e-6);
  ASSERT_TRUE(m->angle);
  EXPECT_EQ(m->angle->between, "planes");
  // The normals point against each other, yet the planes are parallel: the angle between planes is
  // 0 here, not 180.
  EXPECT_NEAR(m->angle->degrees, 0.0, 1e-6);

  const auto whole = resolve_entity(*store, id, {EntityKind::kBody, std::nullopt, "c2/b0", std::nullopt, std::nullopt});
  ASSERT_TRUE(whole) << whole.error().message;
  ASSERT_TRUE(whole->geometry.bbox);
  // The block's 0…10 range turns to -10…0 in x and y; adding 30 to x alone gives minima of 20 and
  // -10. The volume is unchanged by the placement.
  EXPECT_NEAR(whole->geometry.bbox->min.x, 20.0, 1e-6);
  EXPECT_NEAR(whole->geometry.bbox->min.y, -10.0, 1e-6);
  ASSERT_TRUE(whole->geometry.volume);
  EXPECT_NEAR(*whole->geometry.volume, 1000.0, 1e-6);

  struct Case {
    std::string body;
    operation::ErrorCode code;
    std::string message;
  };
  // A bare component id is a bad request here, while mass properties accept it as a selection of
  // all its bodies. A well-formed name that matches nothing is not found, and the suppressed c3
  // counts as such.
  const Case cases[] = {
      {"c1", operation::ErrorCode::kBadRequest, R"(assembly bodies are named "<componentId>/<bodyId>" (got "c1"))"},
      {"c3/b0", operation::ErrorCode::kNotFound, "no body 'c3/b0' in assembly '" + id + "'"},
      {"c1/b0/x", operation::ErrorCode::kNotFound, "no body 'c1/b0/x' in assembly '" + id + "'"},
      {"c9/b0", operation::ErrorCode::kNotFound, "no body 'c9/b0' in assembly '" + id + "'"},
  };
  for (const Case& c : cases) {
    const auto r = resolve_entity(*store, id, {EntityKind::kFace, std::nullopt, c.body, plus_x, std::nullopt});
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error().code, c.code) << c.body;
    EXPECT_EQ(r.error().message, c.message);
  }
  // The body exists this time, so the error is about the face index and names the body in its
  // assembly form.
  const auto no_face = resolve_entity(*store, id, {EntityKind::kFace, std::nullopt, "c1/b0", 999u, std::nullopt});
  ASSERT_FALSE(no_face);
  EXPECT_EQ(no_face.error().message, "no face 999 on body 'c1/b0'");
}

}  // namespace
}  // namespace vantorel::core::document
