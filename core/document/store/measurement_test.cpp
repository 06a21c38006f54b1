/*
 * Exercises measure() end to end on small models whose distances, angles and volumes can be worked
 * out by hand. Most tests build a BoxPart, look up face or edge ids in its kernel measurement by
 * geometry, and pass those ids back as entity references. Others mix in an imported tessellation,
 * a drawing, an unreadable mesh or a store with nothing open. One test runs measurements from
 * several threads while the same part is rebuilt.
 */
#include "core/document/store/measurement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "core/document/store/mass_properties.hpp"
#include "core/document/store/rebuild.hpp"
#include "core/document/store/recognition.hpp"
#include "core/document/store/testing/analysis_test_support.hpp"

namespace vantorel::core::document {
namespace {

using check::EntityKind;
using operation::ErrorCode;
using namespace testing;

// Owns a store with one open part and the kernel's measurement of that part's first body. The ids
// returned by the lookups index this body, which the references name "b0".
struct BoxPart {
  ModelStore store{analysis_kernel()};
  std::string id;
  std::shared_ptr<const kernel::api::BodyMeasurement> measured;

  // The features are a comma-separated run of JSON objects, so a test can append a cut to the box.
  explicit BoxPart(const std::string& features = R"({"type":"box","size":[20,10,10]})") {
    id = open_features(store, features);
    const auto part = store.find_part(id).value();
    // The part's state is read through a reference, so the shared lock stays held until the body's
    // solid has been measured.
    std::shared_lock lock(part->state_lock());
    measured = store.measured_body(part->state().result->bodies.at(0).solid).value();
  }

  // The first face whose kind and normal (or axis) match.
  std::uint32_t face(kernel::api::SurfaceFitKind kind, const check::Vector3& direction = {}) const {
    for (const auto& f : measured->faces) {
      if (f.kind != kind) continue;
      const auto& v = kind == kernel::api::SurfaceFitKind::Plane ? f.normal : f.axis;
      // Kinds other than plane and cylinder match on kind alone; the direction is ignored for
      // them.
      if (kind != kernel::api::SurfaceFitKind::Plane && kind != kernel::api::SurfaceFitKind::Cylinder) return f.index;
      // For unit vectors a dot product near 1 or -1 means parallel. Planes must also agree in
      // sign, since opposite faces differ only there: asking for {0,0,1}, the bottom normal
      // {0,0,-1} gives -1 and is passed over. A cylinder's axis has no preferred sense, so either
      // sign matches.
      if (v && std::abs(kernel::core::dot(*v, direction)) > 1 - 1e-9 &&
          (kind == kernel::api::SurfaceFitKind::Cylinder || kernel::core::dot(*v, direction) > 0))
        return f.index;
    }
    // This records a failure without leaving the function, so an id must still be returned; the 0
    // is a filler, not a found face.
    ADD_FAILURE() << "no such face";
    return 0;
  }
  // The first straight edge along this direction (either sense) whose start
  // satisfies `where`.
  template <class Where>
  std::uint32_t line_edge(const check::Vector3& direction, Where where) const {
    for (const auto& e : measured->edges)
      if (e.kind == kernel::api::EdgeKind::Line && e.direction &&
          std::abs(kernel::core::dot(*e.direction, direction)) > 1 - 1e-9 && where(e.start))
        return e.index;
    ADD_FAILURE() << "no such edge";
    return 0;
  }

  // The model is left unset, so the reference falls back to the model id given to measure().
  EntityRef face_ref(std::uint32_t face_id) const { return {EntityKind::kFace, std::nullopt, "b0", face_id, std::nullopt}; }
};

TEST(Measure, OppositeFacesOfABoxAreTenApartAndParallel) {
  BoxPart box;
  const auto bottom = box.face(kernel::api::SurfaceFitKind::Plane, {0, 0, -1});
  const auto top = box.face(kernel::api::SurfaceFitKind::Plane, {0, 0, 1});
  const auto m = measure(box.store, box.id, box.face_ref(bottom), box.face_ref(top));
  ASSERT_TRUE(m.has_value()) << m.error().message;
  const check::Measurement& r = m.value();
  EXPECT_TRUE(r.exact);
  EXPECT_EQ(r.method, "kernel");
  EXPECT_EQ(r.tolerance, std::nullopt);
  EXPECT_TRUE(r.warnings.empty());
  ASSERT_TRUE(r.distance.has_value());
  EXPECT_NEAR(r.distance->value, 10.0, 1e-9);
  EXPECT_NEAR(r.distance->point_a.z, 0.0, 1e-9);
  EXPECT_NEAR(r.distance->point_b.z, 10.0, 1e-9);
  // The absolute value leaves the direction of delta open; only its length along z is fixed here.
  EXPECT_NEAR(std::abs(r.distance->delta.z), 10.0, 1e-9);
  EXPECT_NEAR(std::hypot(r.distance->delta.x, r.distance->delta.y), 0.0, 1e-9);
  ASSERT_TRUE(r.angle.has_value());
  EXPECT_EQ(r.angle->between, "planes");
  // The faces' outward normals point opposite ways, yet the angle is expected as 0 with 180 as the
  // supplement: planes are compared without regard to which side they face.
  EXPECT_NEAR(r.angle->degrees, 0.0, 1e-6);
  EXPECT_NEAR(r.angle->supplement, 180.0, 1e-6);
  EXPECT_EQ(r.a.model_id, box.id);
  EXPECT_EQ(r.a.body_id, "b0");
  EXPECT_EQ(r.a.geometry, "plane");
}

TEST(Measure, AnEntityAloneReportsOnlyItsGeometry) {
  BoxPart box;
  const auto m = measure(box.store, box.id, {EntityKind::kBody, std::nullopt, "b0", std::nullopt, std::nullopt}, std::nullopt);
  ASSERT_TRUE(m.has_value()) << m.error().message;
  EXPECT_TRUE(m.value().exact);
  EXPECT_EQ(m.value().method, "kernel");
  EXPECT_FALSE(m.value().b || m.value().distance || m.value().angle || m.value().tolerance);
  EXPECT_EQ(m.value().a.geometry, "solid");
  // 20 x 10 x 10 gives 2000. A missing volume becomes 0 and fails the comparison instead of
  // throwing.
  EXPECT_NEAR(m.value().a.volume.value_or(0), 2000.0, 1e-6);
  EXPECT_NEAR(m.value().a.area.value_or(0), 2 * (200 + 200 + 100), 1e-6);
  ASSERT_TRUE(m.value().a.bbox.has_value());
  EXPECT_NEAR(m.value().a.bbox->max.x, 20.0, 1e-9);
}

TEST(Measure, PointsEdgesAndCylindersMeetAtTheirAngles) {
  // The cut leaves a bore of radius 2 along z, centred on x = 10, y = 5, through the full height
  // of the box.
  BoxPart box(R"({"type":"box","size":[20,10,10]}, {"type":"cylinder","radius":2,"height":10,"base":[10,5,0],"operation":"cut"})");
  const auto top = box.face(kernel::api::SurfaceFitKind::Plane, {0, 0, 1});
  const auto bore = box.face(kernel::api::SurfaceFitKind::Cylinder, {0, 0, 1});
  // Every start point is accepted because any edge parallel to z gives the same angles below.
  const auto vertical = box.line_edge({0, 0, 1}, [](const check::Point3&) { return true; });
  // Edges along x exist at the bottom as well, so the start must lie at z = 10 to get one in the
  // top plane.
  const auto on_top = box.line_edge({1, 0, 0}, [](const check::Point3& p) { return std::abs(p.z - 10) < 1e-9; });
  const EntityRef point{EntityKind::kPoint, std::nullopt, std::nullopt, std::nullopt, std::array<double, 3>{3, 4, 25}};
  const auto edge = [](std::uint32_t id) { return EntityRef{EntityKind::kEdge, std::nullopt, "b0", id, std::nullopt}; };
  // An empty `between` means that no angle may be reported, as for a point against a plane;
  // `degrees` is then not looked at.
  struct Case {
    const char* what;
    EntityRef a, b;
    std::optional<std::string> between;
    double degrees;
  } cases[] = {
      {"cylinder and a vertical edge", box.face_ref(bore), edge(vertical), "axes", 0},
      {"line in the plane", edge(on_top), box.face_ref(top), "line_plane", 0},
      {"line across the plane", edge(vertical), box.face_ref(top), "line_plane", 90},
      {"point and plane", point, box.face_ref(top), std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const auto m = measure(box.store, box.id, c.a, c.b);
    ASSERT_TRUE(m.has_value()) << c.what << ": " << m.error().message;
    EXPECT_TRUE(m.value().exact) << c.what;
    ASSERT_EQ(m.value().angle.has_value(), c.between.has_value()) << c.what;
    // Without an angle there is nothing to dereference in the checks that follow.
    if (!c.between) continue;
    EXPECT_EQ(m.value().angle->between, *c.between) << c.what;
    EXPECT_NEAR(m.value().angle->degrees, c.degrees, 1e-6) << c.what;
    EXPECT_NEAR(m.value().angle->supplement, 180 - c.degrees, 1e-6) << c.what;
  }
  const auto to_plane = measure(box.store, box.id, point, box.face_ref(top));
  // The point is at z = 25 and the top face at z = 10, so the gap is 15. Its foot at (3, 4) is on
  // the face, well outside the bore.
  EXPECT_NEAR(to_plane.value().distance->value, 15.0, 1e-9);
  EXPECT_NEAR(to_plane.value().distance->point_b.z, 10.0, 1e-9);
  // The bore's wall is exactly its radius from its axis, not a facet's distance.
  const EntityRef inside{EntityKind::kPoint, std::nullopt, std::nullopt, std::nullopt, std::array<double, 3>{10.5, 5, 5}};
  const auto to_wall = measure(box.store, box.id, inside, box.face_ref(bore));
  // The point lies 0.5 from the bore's axis, so the wall of radius 2 is 1.5 away.
  EXPECT_NEAR(to_wall.value().distance->value, 1.5, 1e-12);
  EXPECT_TRUE(to_wall.value().exact);
  EXPECT_TRUE(to_wall.value().warnings.empty());
}

TEST(Measure, ImportedFacesAreApproximateAndSaySo) {
  BoxPart box;
  ImportedBody shell = box_display_body(box.store, "s1", "Shell", {0, 0, 20}, {5, 5, 25});
  // The mesh has to be decoded before the shell is moved into the import, because its face ids are
  // needed for the reference.
  const auto mesh = kernel::api::decode_kdm_buffer(*shell.mesh).value();
  const std::string imported = add_import(box.store, {std::move(shell)});
  const EntityRef face{EntityKind::kFace, imported, "s1", mesh.face_ids.at(0), std::nullopt};
  const std::string warning = "computed from the display tessellation (imported model): values are approximate";

  const auto alone = measure(box.store, box.id, face, std::nullopt);
  ASSERT_TRUE(alone.has_value()) << alone.error().message;
  EXPECT_FALSE(alone.value().exact);
  EXPECT_EQ(alone.value().method, "tessellation");
  EXPECT_EQ(alone.value().tolerance, 0.05);
  EXPECT_EQ(alone.value().warnings, std::vector<std::string>{warning});
  EXPECT_EQ(alone.value().a.model_id, imported);

  const auto top = box.face(kernel::api::SurfaceFitKind::Plane, {0, 0, 1});
  // The request's model is the box, while the second reference names the import, so the pair spans
  // two models. One tessellated side is enough to make the whole result approximate.
  const auto mixed = measure(box.store, box.id, box.face_ref(top),
                             EntityRef{EntityKind::kBody, imported, "s1", std::nullopt, std::nullopt});
  ASSERT_TRUE(mixed.has_value()) << mixed.error().message;
  EXPECT_FALSE(mixed.value().exact);
  EXPECT_EQ(mixed.value().method, "tessellation");
  // With two sources the looser tolerance of the two is the one reported.
  EXPECT_EQ(mixed.value().tolerance, std::max(0.05, box.measured->tolerance));
  EXPECT_EQ(mixed.value().warnings, std::vector<std::string>{warning});
  // The box ends at z = 10 and the shell begins at z = 20.
  EXPECT_NEAR(mixed.value().distance->value, 10.0, 1e-5);
}

TEST(Measure, RefusesEntitiesItCannotFind) {
  BoxPart box;
  const std::string drawing = add_drawing(box.store);
  // The mesh is three bytes of value 7, too short for a header. The import itself is accepted; the
  // error appears once the body is measured.
  const std::string imported = add_import(box.store, {{"s1", "Shell", std::make_shared<const std::vector<std::uint8_t>>(3, 7)}});
  using K = EntityKind;
  // Each case gives a reference and the exact message and code expected. The two drawing cases
  // also fix the order of the checks: without a body id the missing field is reported, and only
  // with one is the model's kind reported.
  struct Case {
    EntityRef ref;
    const char* message;
    ErrorCode code;
  } cases[] = {
      {{K::kPoint, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "a point needs 'point': [x, y, z]", ErrorCode::kBadRequest},
      {{K::kPoint, std::nullopt, std::nullopt, std::nullopt, std::array<double, 3>{0, INFINITY, 0}},
       "point coordinates must be finite numbers", ErrorCode::kBadRequest},
      {{K::kEdge, std::nullopt, std::nullopt, 1, std::nullopt}, "a edge needs 'bodyId'", ErrorCode::kBadRequest},
      {{K::kFace, drawing, std::nullopt, 1, std::nullopt}, "a face needs 'bodyId'", ErrorCode::kBadRequest},
      {{K::kFace, drawing, "b0", 1, std::nullopt}, "model 'm2' is a drawing; measure its source part instead",
       ErrorCode::kBadRequest},
      {{K::kFace, "m99", "b0", 1, std::nullopt}, "no open model with id 'm99'", ErrorCode::kNotFound},
      {{K::kFace, std::nullopt, "b7", 1, std::nullopt}, "no body 'b7' in model 'm1'", ErrorCode::kNotFound},
      {{K::kFace, std::nullopt, "b0", std::nullopt, std::nullopt},
       "faces and edges need a numeric 'id' (from get_selection or the viewport)", ErrorCode::kBadRequest},
      {{K::kFace, std::nullopt, "b0", 4000, std::nullopt}, "no face 4000 on body 'b0'", ErrorCode::kNotFound},
      {{K::kEdge, std::nullopt, "b0", 4000, std::nullopt}, "no edge 4000 on body 'b0'", ErrorCode::kNotFound},
      {{K::kBody, imported, "s1", std::nullopt, std::nullopt}, "mesh: buffer too small for KDM header", ErrorCode::kInternal},
  };
  // The expected messages spell out these ids, so the order in which the models are opened
  // matters.
  ASSERT_EQ(box.id, "m1");
  ASSERT_EQ(drawing, "m2");
  for (const Case& c : cases) {
    // As the first entity and as the second: either refusal is the answer.
    const EntityRef good{K::kPoint, std::nullopt, std::nullopt, std::nullopt, std::array<double, 3>{0, 0, 0}};
    for (const auto& m : {measure(box.store, box.id, c.ref, std::nullopt), measure(box.store, box.id, good, c.ref)}) {
      ASSERT_FALSE(m.has_value()) << c.message;
      EXPECT_EQ(m.error().message, c.message);
      EXPECT_EQ(m.error().code, c.code) << c.message;
    }
  }
}

TEST(Measure, ReadersKeepAnsweringWhileThePartIsRebuilt) {
  BoxPart box;
  // The ids are looked up once, before any rebuild, so the readers also depend on the same ids
  // naming the same faces afterwards.
  const auto bottom = box.face(kernel::api::SurfaceFitKind::Plane, {0, 0, -1});
  const auto top = box.face(kernel::api::SurfaceFitKind::Plane, {0, 0, 1});
  // Three reader threads add to this count, hence the atomic. An error result counts as wrong just
  // like a bad number.
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      for (int i = 0; i < 15; ++i) {
        const auto m = measure(box.store, box.id, box.face_ref(bottom), box.face_ref(top));
        if (!m || !m.value().distance || std::abs(m.value().distance->value - 10) > 1e-9) ++wrong;
        const auto mass = mass_properties(box.store, box.id, std::nullopt);
        if (!mass || std::abs(mass.value().volume - 2000) > 1e-6) ++wrong;
        const auto features = recognize_features(box.store, box.id, std::nullopt);
        if (!features || features.value().bodies.at(0).planes.size() != 6) ++wrong;
      }
    });
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(rebuild_part(box.store, box.id, true).has_value());
  // The readers hold references to locals of this test, and the count is final only once they have
  // all finished.
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong, 0);
  // Five rebuilds, each adding one to the first revision, end at 6.
  EXPECT_EQ(recognize_features(box.store, box.id, std::nullopt).value().revision, 6u);
}

TEST(Measure, APointResolvesWithNoModelOpen) {
  ModelStore store(analysis_kernel());
  // The named model and body do not exist. For a point they are ignored and not echoed in the
  // result either.
  const EntityRef a{EntityKind::kPoint, "gone", "b0", std::nullopt, std::array<double, 3>{0, 0, 0}};
  const EntityRef b{EntityKind::kPoint, std::nullopt, std::nullopt, std::nullopt, std::array<double, 3>{3, 4, 0}};
  const auto m = measure(store, "nothing", a, b);
  ASSERT_TRUE(m.has_value()) << m.error().message;
  // The offsets 3 and 4 give 5 exactly, so no tolerance is needed.
  EXPECT_EQ(m.value().distance->value, 5.0);
  EXPECT_EQ(m.value().center_distance, 5.0);
  EXPECT_EQ(m.value().a.model_id, std::nullopt);
  EXPECT_EQ(m.value().a.body_id, std::nullopt);
}

}  // namespace
}  // namespace vantorel::core::document
