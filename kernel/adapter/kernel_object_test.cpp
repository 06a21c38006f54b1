/*
 * Exercises the kernel object through its public interface, then the frame that runs an
 * operation's work on a solid. The kernel tests make a kernel, take its operations table by
 * reference and feed it handles or profiles from the small builders at the top, so the kernel
 * pointer has to outlive the table. Answers are reduced to an optional error by one helper, which
 * lets results of different value types be compared alike. The mesh and mass counters are read
 * through free functions, so a test that counts must first release what earlier work left behind.
 */
#include "kernel/adapter/kernel_object.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/operation_frame.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/api/operation_slots.hpp"
#include "kernel/api/skin/drafted_extrusion.hpp"
#include "kernel/api/skin/loft_sections.hpp"
#include "kernel/api/skin/sweep_path.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::KernelOperations;
using api::PlanarProfile;

// Drops the value and keeps the error, so that answers of unlike types fit one signature and can
// be compared with a single expected error. No error means the slot answered.
template <class T>
std::optional<KernelError> error_of(const KernelResult<T>& answer) {
  if (answer.has_value()) return std::nullopt;
  return answer.error();
}

// Builds the full text of an unbuilt slot's answer. The slot test uses it both ways: a refusing
// slot must not say this, and a slot in neither of its sets must say exactly this.
std::string not_yet(std::string_view label) {
  return std::string(label) + ": not supported by this kernel yet";
}

// The cube has one corner at the origin and edges of length 1, so its volume is 1 and it has 6
// faces. Later expectations count on these numbers.
ShapeHandle unit_cube() {
  return make_solid_handle(testing::solid_of({testing::cube_shell({0, 0, 0}, 1)}));
}

// A circle of radius 1 about the plane's own origin, lifted to height z. Only the origin of the
// plane is set; the rest keeps its defaults, which one loft test overrides with a very long
// normal.
PlanarProfile circle_at(double z) {
  PlanarProfile p;
  p.outer = api::skin::CircleLoop{{0, 0}, 1.0};
  p.plane.origin = {0, 0, z};
  return p;
}

// A body that has a mesh but no exact geometry: one triangle, one edge line, and the reason why it
// stayed a mesh. The mass is computed from the mesh, so it has to be filled in after the positions
// and indices.
std::shared_ptr<meshing::MeshOnlyBody> triangle_body() {
  auto body = std::make_shared<meshing::MeshOnlyBody>();
  // Three numbers per point: (0,0,0), (2,0,0) and (0,3,0), all in the plane z = 0.
  body->mesh.positions = {0, 0, 0, 2, 0, 0, 0, 3, 0};
  body->mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  body->mesh.indices = {0, 1, 2};
  body->mesh.face_ranges = {{0, 3}};
  body->mesh.face_ids = {0};
  // The edge line rises to z = 5, away from the flat triangle, so a bounding box that looked at
  // the triangle alone would end at z = 0 and be caught.
  body->mesh.edge_points = {0, 0, 0, 0, 0, 5};
  body->mesh.edge_ranges = {{0, 2}};
  body->mesh.edge_ids = {0};
  body->mass = meshing::mesh_mass_properties(std::span(&body->mesh, 1));
  body->reason = "shell 3 is open";
  return body;
}

TEST(KernelObject, ConstantsAreAlwaysThere) {
  const auto kernel = make_kernel();
  EXPECT_EQ(kernel->name(), "vantorel-kernel");
  EXPECT_EQ(kernel->name(), kernel->name());
  const KernelOperations* ops = kernel->operations();
  ASSERT_NE(ops, nullptr);
  // Asking twice must give the same pointer, here and for the direct edits below, so a caller may
  // keep it while the kernel lives.
  EXPECT_EQ(kernel->operations(), ops);
  ASSERT_NE(ops->direct_edit(), nullptr);
  EXPECT_EQ(ops->direct_edit(), ops->direct_edit());
}

// Calls the slots in table order and sorts the outcomes into three kinds: answered, refused in the
// operation's own words, or unsupported. A new slot needs a call at its place in the list and,
// once built, its number in one of the two sets.
TEST(KernelObject, EverySlotAnswersInItsPlace) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  const ShapeHandle cube = unit_cube();
  const std::vector<PlanarProfile> sections = {circle_at(0), circle_at(5)};
  const api::skin::SweepCurve path = api::skin::SweepSegments{{0, 0, 0}, {api::skin::PathLineTo{{0, 0, 10}}}};
  const std::vector<ShapeHandle> list = {cube};
  // One list serves slots that read it differently: edge 0 for the fillets, face 0 for the draft.
  const std::vector<std::uint32_t> ids = {0};
  const api::Point3 p{0, 0, 0};
  const api::Vector3 z{0, 0, 1};
  using Call = std::function<std::optional<KernelError>()>;
  // In slot order; each calls its slot on the unit cube or plain arguments.
  const std::vector<Call> calls = {
      [&] { return error_of(ops.sketch_profile(sections[0])); },
      [&] { return error_of(ops.extrude(cube, z)); },
      [&] { return error_of(ops.revolve(cube, p, z, 1.0)); },
      [&] { return error_of(ops.box(p, {1, 1, 1})); },
      [&] { return error_of(ops.cylinder(p, z, 1, 1)); },
      [&] { return error_of(ops.sphere(p, 1)); },
      [&] { return error_of(ops.boolean(cube, cube, api::BooleanKind::Union)); },
      [&] { return error_of(ops.transform(cube, api::Matrix4::identity())); },
      [&] { return error_of(ops.fillet(cube, ids, 0.1, api::EdgeBlend::Fillet)); },
      [&] { return error_of(ops.curvature_continuous_fillet(cube, ids, 0.1)); },
      [&] { return error_of(ops.edge_listing(cube)); },
      [&] { return error_of(ops.face_listing(cube)); },
      [&] { return ops.mesh_only_reason(cube) ? std::optional(KernelError::invalid("reason")) : std::nullopt; },
      [&] { return error_of(ops.tessellation(cube, 0.01)); },
      [&] { return error_of(ops.mass_properties(cube)); },
      [&] { return error_of(ops.validity_check(cube)); },
      [&] { return error_of(ops.piece_count(cube)); },
      [&] { return error_of(ops.bounding_box(cube)); },
      [&] { return error_of(ops.step_export(list, "part")); },
      [&] { return error_of(ops.stl_export(list, "part")); },
      [&] { return error_of(ops.measurement(cube)); },
      [&] { return error_of(ops.loft_sweep(api::skin::SkinPlan{})); },
      [&] { return error_of(ops.loft_sections(sections, false)); },
      [&] { return error_of(ops.loft(sections, false, 1.0, 0, 1.0, 0, {})); },
      [&] { return error_of(ops.glue(cube, cube)); },
      [&] { return error_of(ops.batch(list)); },
      [&] { return error_of(ops.merge_bodies(list)); },
      [&] { return error_of(ops.boundary(sections, {}, 1.0, 0, 1.0, 0, std::nullopt)); },
      [&] { return error_of(ops.sweep_along_path(sections[0], path, api::skin::SweepOrientation::Frenet)); },
      [&] { return error_of(ops.extrude_profile(sections[0], 0, 5, 2)); },
      [&] { return error_of(ops.shell(cube, 0.1, ids)); },
      [&] { return error_of(ops.draft(cube, ids, z, {}, 3)); },
      [&] { return error_of(ops.surface_analysis(cube, {})); },
      [&] { return error_of(ops.surface_curvature(cube, meshing::DisplayMesh{})); },
      [&] { return error_of(ops.curvature_combs(cube, ids, 8)); },
      [&] { return ops.direct_edit() ? std::nullopt : std::optional(KernelError::invalid("none")); },
      [&] { return error_of(ops.serialize_body(cube)); },
      [&] { return error_of(ops.deserialize_body("[1,{}]")); },
  };
  // Calls and table entries are paired by position alone, so the sizes must agree before the loop.
  // With a longer list of calls the loop would index past the end of the table.
  ASSERT_EQ(calls.size(), api::kKernelOperationSlots.size());
  // Slots that answer on the cube, those that refuse it in their own words
  // (extrusions and revolutions want a face, face 0 of the cube is square to
  // the pull, "[1,{}]" is no body text, an empty skin plan has no sections).
  const std::set<int> answering = {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30, 31, 33, 34, 35, 36, 37};
  // These slots are built but cannot use the plain arguments given above. Together with the 33
  // answering numbers the 5 here account for the 38 calls.
  const std::set<int> refusing = {2, 3, 22, 32, 38};
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const api::OperationSlot& slot = api::kKernelOperationSlots[k];
    // The position k picks the call, while the entry's own slot number decides which outcome is
    // expected of it.
    const std::optional<KernelError> error = calls[k]();
    if (answering.contains(slot.slot)) {
      EXPECT_EQ(error, std::nullopt) << slot.name;
      continue;
    }
    if (refusing.contains(slot.slot)) {
      ASSERT_TRUE(error.has_value()) << slot.name;
      // A refusal counts as the operation's own only if it differs from the unsupported text; the
      // exact wording is left to other tests.
      EXPECT_NE(error->message, not_yet(slot.label_or_name())) << slot.name;
      continue;
    }
    const std::string expected = not_yet(slot.label_or_name());
    ASSERT_TRUE(error.has_value()) << slot.name;
    // The whole error is compared, so a hint or another kind would fail even with the right
    // message.
    EXPECT_EQ(*error, (KernelError{expected, std::nullopt, KernelErrorKind::Unsupported}))
        << slot.name;
  }

  // The model import answers through its pipeline: empty bytes are no file.
  const auto kernel_import = kernel->import_model_file({}, 0.05);
  ASSERT_FALSE(kernel_import.has_value());
  EXPECT_EQ(kernel_import.error().kind, KernelErrorKind::Parse);
  // Searching backwards from position 0 can match only at the start, so this asks for a prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(kernel_import.error().message.rfind("STEP parse error: ", 0), 0u);
  // It answers a raised cancel flag as a cancellation, like every guarded slot.
  {
    const CancelToken token = CancelToken::make();
    token.cancel();
    // The flag is raised before the scope opens, so the import starts out cancelled. The same
    // empty bytes that gave a parse error above must now give a cancellation, which shows that the
    // flag wins over the input's own error.
    CancelScope scope(token);
    EXPECT_EQ(kernel->import_model_file({}, 0.05).error().kind, KernelErrorKind::Cancelled);
  }
}

TEST(KernelObject, LabelsThatDependOnTheArgumentsNameTheirCase) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  const ShapeHandle cube = unit_cube();
  const std::vector<std::uint32_t> ids = {1, 2};
  struct Case {
    std::optional<KernelError> error;
    std::string label;
  };
  // One slot serves both blends, so the label has to follow the blend argument rather than the
  // slot. Both errors are gathered when the list is built.
  const std::vector<Case> cases = {
      {error_of(ops.fillet(cube, ids, 1, api::EdgeBlend::Fillet)), "fillet"},
      {error_of(ops.fillet(cube, ids, 1, api::EdgeBlend::Chamfer)), "chamfer"},
  };
  // A size as large as the unit cube's edges: refused in the operation's own name.
  for (const Case& c : cases) {
    ASSERT_TRUE(c.error.has_value()) << c.label;
    EXPECT_EQ(c.error->message, c.label + " failed: the size is too large for the edge length");
    EXPECT_EQ(c.error->kind, KernelErrorKind::Invalid);
    EXPECT_EQ(c.error->hint, "use a smaller size");
  }
}

TEST(KernelObject, DirectEditsAnswerOnAnExactBody) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  const api::DirectEditOperations& edits = *ops.direct_edit();
  const ShapeHandle cube = unit_cube();

  const auto classes = edits.face_classification(cube);
  ASSERT_TRUE(classes) << classes.error();
  EXPECT_EQ(classes->face_classes.size(), 6u);
  // The point lies outside, 2 above the cube's top; there is still one distance for each of the 6
  // faces.
  const auto distances = edits.face_distances(cube, {0.5, 0.5, 3});
  ASSERT_TRUE(distances) << distances.error();
  EXPECT_EQ(distances->size(), 6u);

  // Every edit slot hands back a new closed body; the cube stays as it was.
  const std::vector<api::FaceOffset> offsets = {{1, 0.5}};
  const api::Matrix4 lift = api::Matrix4::from_translation({0, 0, 0.25});
  const std::vector<std::uint32_t> one = {1};
  // The three edits work on the same cube handle in turn, so an edit that changed its input would
  // spoil the next one or the volume measured at the end. The volume check below picks the offset
  // by its place, index 1.
  const std::vector<std::pair<std::string, KernelResult<ShapeHandle>>> answers = {
      {"edit", edits.edit_faces(cube, offsets, {})},
      {"offset", edits.offset_faces(cube, offsets)},
      {"move", edits.move_faces(cube, one, lift)},
  };
  for (const auto& [label, answer] : answers) {
    ASSERT_TRUE(answer) << label << ": " << answer.error();
    const auto validity = ops.validity_check(*answer);
    ASSERT_TRUE(validity) << label;
    EXPECT_TRUE(validity->valid) << label;
  }
  // Deleting one face of a cube leaves nothing to extend: a worded refusal.
  const auto deleted = edits.delete_faces(cube, one);
  ASSERT_FALSE(deleted);
  // Any kind but Unsupported will do: the slot is built, and it is this body that cannot be
  // healed.
  EXPECT_NE(deleted.error().kind, KernelErrorKind::Unsupported);

  const auto offset_volume = ops.mass_properties(*answers[1].second);
  ASSERT_TRUE(offset_volume) << offset_volume.error();
  // Face 1 has area 1 and moves out by 0.5, so the volume grows from 1 to 1.5.
  EXPECT_NEAR(offset_volume->volume, 1.5, 1e-6);
  const auto cube_volume = ops.mass_properties(cube);
  ASSERT_TRUE(cube_volume);
  EXPECT_NEAR(cube_volume->volume, 1.0, 1e-9);
}

TEST(KernelObject, ModelingSlotsBuildBodiesThatTheOthersRead) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  // A failed measurement gives NaN, which is near no number, so the caller's volume comparison
  // fails as well instead of passing by chance.
  const auto volume_of = [&](const ShapeHandle& body) {
    const auto mass = ops.mass_properties(body);
    EXPECT_TRUE(mass) << mass.error();
    return mass ? mass->volume : std::nan("");
  };
  const auto a = ops.box({0, 0, 0}, {2, 2, 2});
  const auto b = ops.box({1, 1, 1}, {3, 3, 3});
  ASSERT_TRUE(a && b);
  const auto joined = ops.boolean(*a, *b, api::BooleanKind::Union);
  ASSERT_TRUE(joined) << joined.error();
  // Two cubes of edge 2 overlap in a cube of edge 1, from (1,1,1) to (2,2,2): 8 + 8 - 1 = 15.
  EXPECT_NEAR(volume_of(*joined), 15.0, 1e-6);
  const auto validity = ops.validity_check(*joined);
  ASSERT_TRUE(validity);
  EXPECT_TRUE(validity->valid);

  // A body leaves as text and comes back with the same volume and faces.
  const auto text = ops.serialize_body(*joined);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->rfind("[1,", 0), 0u);
  const auto back = ops.deserialize_body(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_NEAR(volume_of(*back), 15.0, 1e-6);
  const auto faces = ops.face_listing(*joined), faces_back = ops.face_listing(*back);
  ASSERT_TRUE(faces && faces_back);
  EXPECT_EQ(faces->size(), faces_back->size());
  // Writing the body that was read back must give the same text, which catches losses that equal
  // volumes and face counts would hide.
  EXPECT_EQ(ops.serialize_body(*back), text);
}

// Bodies grown by pieces apart share a row of shells; checking, meshing,
// measuring or writing one keeps no whole copy of its shells beside it,
// which a regeneration cache would hold for every body it keeps.
TEST(KernelObject, TheCheckAndMeasuresOfABodyOfSeparatePiecesKeepNoCopyOfItsShells) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  for (const int pieces : {2, 3, 5}) {
    auto body = ops.box({0, 0, 0}, {1, 1, 1});
    ASSERT_TRUE(body);
    for (int k = 1; k < pieces; ++k) {
      // Box k spans x from 3k to 3k + 1 and y from 0 to 1 + k, so neighbours stay 2 apart and
      // never merge, and box k has volume 1 + k. The differing sizes make a lost or repeated piece
      // show in the total.
      const auto more = ops.box({3.0 * k, 0, 0}, {3.0 * k + 1, 1.0 + k, 1});
      ASSERT_TRUE(more);
      body = ops.boolean(*body, *more, api::BooleanKind::Union);
      ASSERT_TRUE(body) << body.error();
    }
    const auto shape = solid_shape_from(*body);
    ASSERT_TRUE(shape);
    // The test means something only for a body held as a row of shells; a body already whole would
    // have nothing left to copy.
    ASSERT_NE(shape.value()->row(), nullptr) << pieces;
    // The use count of one face's surface serves as the probe: a kept copy of the shells shares
    // the surface and raises the count. The reference stays good because shape keeps the body's
    // shells alive.
    const auto& surface = shape.value()->shells().back().faces.front().surface_handle();
    // Taken before the first slot runs, so whatever the slots below leave behind shows as a
    // difference.
    const std::uint32_t held = surface.use_count();
    const auto validity = ops.validity_check(*body);
    ASSERT_TRUE(validity);
    EXPECT_TRUE(validity->valid) << pieces;
    EXPECT_EQ(validity->shells, static_cast<std::size_t>(pieces));
    const auto mesh = ops.tessellation(*body, 0.01);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->face_ranges.size(), 6u * pieces);
    const auto mass = ops.mass_properties(*body);
    ASSERT_TRUE(mass);
    double volume = 0.0;
    // For 3 pieces this sums 1 + 2 + 3 = 6.
    for (int k = 0; k < pieces; ++k) volume += 1.0 + k;
    EXPECT_NEAR(mass->volume, volume, 1e-9 * volume) << pieces;
    const auto text = ops.serialize_body(*body);
    ASSERT_TRUE(text) << text.error();
    // Copies made during the work may come and go; what counts is that none is left once the four
    // answers are back.
    EXPECT_EQ(surface.use_count(), held) << pieces;
    // Made whole, the same body does hold a copy, and checks the same.
    ASSERT_TRUE(solid_from_shape(*body));
    // The counterpart of the check above: making the body whole must raise the count, or the probe
    // could not notice a copy at all.
    EXPECT_GT(surface.use_count(), held);
    EXPECT_EQ(validity_check(*solid_from_shape(*body).value(), {}), *validity);
    EXPECT_EQ(ops.serialize_body(*body), text);
  }
}

TEST(KernelObject, SkinPreparationsWordTheirRefusals) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  const std::vector<PlanarProfile> one = {circle_at(0)};
  // The preparation is called directly to learn its wording, and the slot must return that wording
  // behind its own label. Rewording the preparation therefore does not break this test, but
  // dropping the prefix does. The sweep and extrusion below follow the same pattern.
  const auto loft_plan = api::skin::skin_sections(one, false);
  ASSERT_FALSE(loft_plan.has_value());
  EXPECT_EQ(error_of(ops.loft_sections(one, false)),
            KernelError::invalid("loft: " + loft_plan.error()));

  // A path with a starting point and no segments goes nowhere.
  const api::skin::SweepCurve nowhere = api::skin::SweepSegments{{0, 0, 0}, {}};
  const auto sweep_plan =
      api::skin::sweep_plan(one[0], nowhere, api::skin::SweepOrientation::Fixed);
  ASSERT_FALSE(sweep_plan.has_value());
  EXPECT_EQ(error_of(ops.sweep_along_path(one[0], nowhere, api::skin::SweepOrientation::Fixed)),
            KernelError::invalid("sweep: " + sweep_plan.error()));

  // Start and end are both 5, so the extrusion has no length.
  const auto extrusion_plan = api::skin::drafted_extrusion_plan(one[0], 5, 5, 0);
  ASSERT_FALSE(extrusion_plan.has_value());
  EXPECT_EQ(error_of(ops.extrude_profile(one[0], 5, 5, 0)),
            KernelError::invalid("tapered extrude: " + extrusion_plan.error()));
}

// A circle on a plane whose normal is 1e10 long, lofted to a triangle,
// once stopped inside the preparation and left both loft slots as an
// exception; an empty solid's text once read as a body nothing accepts.
TEST(KernelObject, LoftSlotsAndTheBodyReaderAnswerHostileInputsWithValues) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  PlanarProfile circle = circle_at(0);
  circle.plane.normal = {0, 0, 1e10};
  // The circle is built only for its plane at height 5; the next statement replaces its outline
  // with straight lines.
  PlanarProfile triangle = circle_at(5);
  triangle.outer = api::skin::PathLoop{{api::skin::LineTo{{2, 0}}, api::skin::LineTo{{0, 2}}}, {0, 0}};
  const std::vector<PlanarProfile> sections = {circle, triangle};
  const auto lofted = ops.loft_sections(sections, false);
  EXPECT_TRUE(lofted) << lofted.error().message;
  const auto conditioned = ops.loft(sections, false, 1, 0, 1, 0, {});
  EXPECT_TRUE(conditioned) << conditioned.error().message;

  EXPECT_EQ(error_of(ops.deserialize_body(R"([1,{"boundaries":[]}])")),
            (KernelError{"invalid serialized solid: solid is empty", std::nullopt,
                         api::KernelErrorKind::Parse}));
}

// Sends three kinds of handle that are not exact solids to the same slots: a mesh-only body, a
// single face, and a payload of a type this kernel does not use.
TEST(KernelObject, HandlesOfOtherKindsAreAdmittedOrRefusedBySlot) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  const auto body = triangle_body();
  const ShapeHandle mesh = make_mesh_only_handle(body);
  const ShapeHandle face = make_face_handle(testing::cube_shell({0, 0, 0}, 1).faces[0]);
  const ShapeHandle foreign = ShapeHandle::make<std::string>("a body of another kernel");
  const KernelError foreign_error{"shape belongs to another kernel", std::nullopt,
                                  KernelErrorKind::Unsupported};
  const KernelError face_error{"expected a solid, got a face", std::nullopt,
                               KernelErrorKind::Unsupported};

  for (const ShapeHandle* h : {&foreign, &face}) {
    // The two handles are told apart by address, as the loop runs over pointers to the very
    // variables declared above.
    const KernelError& expected = h == &foreign ? foreign_error : face_error;
    EXPECT_EQ(error_of(ops.validity_check(*h)), expected);
    EXPECT_EQ(error_of(ops.bounding_box(*h)), expected);
    EXPECT_EQ(error_of(ops.tessellation(*h, 0.1)), expected);
    // This slot has no error to give, so a handle it cannot use gets the same empty answer as an
    // exact body.
    EXPECT_EQ(ops.mesh_only_reason(*h), std::nullopt);
  }

  // A mesh-only body is served from what it keeps.
  EXPECT_EQ(ops.mesh_only_reason(mesh), "shell 3 is open");
  EXPECT_EQ(ops.tessellation(mesh, 0.1).value(), body->mesh);
  EXPECT_EQ(ops.validity_check(mesh).value(), mesh_only_validity(body->mesh));
  const api::BoundingBox box = ops.bounding_box(mesh).value();
  EXPECT_EQ(box.min, (core::Point3{0, 0, 0}));
  // x = 2 and y = 3 come from the triangle, z = 5 from the edge line.
  EXPECT_EQ(box.max, (core::Point3{2, 3, 5}));  // the edge points count too

  auto empty = std::make_shared<meshing::MeshOnlyBody>();
  empty->reason = "nothing meshed";
  // Without any points there is no box to report, so the slot answers with an error, not with a
  // box of made-up corners.
  EXPECT_EQ(error_of(ops.bounding_box(make_mesh_only_handle(empty))),
            KernelError::invalid("empty mesh-only body"));
}

TEST(KernelObject, ExactBodiesAreMeasuredThroughTheFrame) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  const api::BoundingBox box =
      ops.bounding_box(make_solid_handle(testing::solid_of({testing::cube_shell({1, 2, 3}, 2)})))
          .value();
  EXPECT_EQ(box.min, (core::Point3{1, 2, 3}));
  // Corner (1,2,3) plus the edge length 2 gives (3,4,5), compared exactly, without a tolerance.
  EXPECT_EQ(box.max, (core::Point3{3, 4, 5}));
  EXPECT_EQ(error_of(ops.bounding_box(make_solid_handle(testing::solid_of({})))),
            KernelError::invalid("empty solid"));

  const api::ValidityReport report = ops.validity_check(unit_cube()).value();
  EXPECT_TRUE(report.valid);
  EXPECT_EQ(report.faces, 6u);
}

// What the kernel object lets go of: at a pause the face meshes alone, at
// the last close the bodies it measured too. The answers stay the same.
TEST(KernelObject, ReleasingItsStoresDropsTheFaceMeshesAtAPauseAndTheMeasuredBodiesAtTheEnd) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  const ShapeHandle body = ops.cylinder({0, 0, 0}, {0, 0, 1}, 2, 5).value();
  // Clears the stores and their counters, so that the counts below belong to this body alone.
  kernel->release();
  const api::DisplayMesh first = ops.tessellation(body, 0.05).value();
  const api::MassProperties mass = ops.mass_properties(body).value();
  const std::uint64_t meshed = meshing::face_mesh_cache_counts().meshed;
  ASSERT_GT(meshed, 0u);
  EXPECT_EQ(body_mass_memo_counts().measured, 1u);

  kernel->release_at_rest();
  EXPECT_EQ(ops.tessellation(body, 0.05).value().positions, first.positions);
  // The second tessellation meshed the same faces again, which doubles the count: the pause
  // dropped the meshes but did not reset the counter.
  EXPECT_EQ(meshing::face_mesh_cache_counts().meshed, 2 * meshed);
  EXPECT_EQ(ops.mass_properties(body).value().volume, mass.volume);
  // The pause left the measured mass in place, so this second request was answered from memory.
  EXPECT_EQ(body_mass_memo_counts().remembered, 1u);

  kernel->release();
  // The full release also sets the counters back to zero; hence the next measurement reads as the
  // first, with none remembered.
  EXPECT_EQ(meshing::face_mesh_cache_counts().meshed, 0u);
  EXPECT_EQ(ops.mass_properties(body).value().volume, mass.volume);
  EXPECT_EQ(body_mass_memo_counts().measured, 1u);
  EXPECT_EQ(body_mass_memo_counts().remembered, 0u);
}

// The validity check's boundary pass runs the given wire check last, on a
// solid that passed everything else: a place to stop or cancel the work.
TEST(KernelObject, ValidityCheckReportsStopsAndCancellationsOfItsWork) {
  const ShapeHandle cube = unit_cube();
  // Makes a fresh kernel around the given wire check. Taking the value at once shows that a stop
  // or a cancellation inside the check arrives as a report with a message, not as an error of the
  // slot.
  const auto report_with = [&](FaceWireCheck check) {
    return make_kernel(std::move(check))->operations()->validity_check(cube).value();
  };
  EXPECT_EQ(report_with([](auto&&...) { base::panic("wire walk lost its place"); }).message,
            "kernel crashed during validity check: wire walk lost its place");

  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  EXPECT_EQ(report_with([&](auto&&...) { token.cancel(); }).message,
            "the operation was cancelled");  // finished, but cancelled meanwhile
  // The token is still raised from the report before, so this one starts out cancelled; the
  // finished-but-cancelled case has to come first.
  EXPECT_EQ(report_with([&](auto&&...) { cancel_checkpoint(); }).message,
            "the operation was cancelled");
}

// The trace shows how far a call got: a foreign handle is turned away before the argument check,
// refused arguments end it before the work, and only then does the work run, with whatever it
// throws turned into an error.
TEST(OperationFrame, AdmitsThenChecksThenWorksUnderTheGuard) {
  const ShapeHandle cube = unit_cube();
  const ShapeHandle foreign = ShapeHandle::make<int>(0);
  std::vector<std::string> trace;
  // Each helper returns a callable that holds its own copy of the outcome but writes to the shared
  // trace by reference, so the trace must outlive the callables.
  const auto check = [&](std::optional<KernelError> refusal) {
    return [&trace, refusal] {
      trace.push_back("check");
      return refusal;
    };
  };
  const auto work = [&](std::function<int()> body) {
    return [&trace, body](const topology::Solid&) {
      trace.push_back("work");
      return body();
    };
  };
  const auto answer = [](int) { return 7; };
  const KernelError refused = KernelError::invalid("extrude distance must be non-zero");

  struct Case {
    const char* name;
    const ShapeHandle* body;
    std::optional<KernelError> refusal;
    std::function<int()> body_work;
    std::optional<KernelError> error;
    std::vector<std::string> trace;
  };
  const std::vector<Case> cases = {
      {"foreign body", &foreign, std::nullopt, [] { return 1; },
       KernelError{"shape belongs to another kernel", std::nullopt, KernelErrorKind::Unsupported},
       {}},
      {"refused arguments", &cube, refused, [] { return 1; }, refused, {"check"}},
      {"finished", &cube, std::nullopt, [&] { return answer(0); }, std::nullopt, {"check", "work"}},
      {"stopped", &cube, std::nullopt, []() -> int { base::panic("no intersection"); },
       KernelError{"kernel crashed during extrude: no intersection", std::nullopt,
                   KernelErrorKind::Crashed},
       {"check", "work"}},
      {"unwound with something that is no text", &cube, std::nullopt, []() -> int { throw 42; },
       KernelError{"kernel crashed during extrude: unknown panic", std::nullopt,
                   KernelErrorKind::Crashed},
       {"check", "work"}},
      {"stopped at a checkpoint", &cube, std::nullopt, []() -> int { throw Cancelled{}; },
       KernelError{"the operation was cancelled", std::nullopt, KernelErrorKind::Cancelled},
       {"check", "work"}},
  };
  for (const Case& c : cases) {
    // The trace is shared by the cases, so it is emptied before each one.
    trace.clear();
    // The label given here is what a crash message names, as in "kernel crashed during extrude".
    const KernelResult<int> result =
        framed_on_solid("extrude", *c.body, check(c.refusal), work(c.body_work));
    EXPECT_EQ(error_of(result), c.error) << c.name;
    EXPECT_EQ(trace, c.trace) << c.name;
    if (!c.error) {
      EXPECT_EQ(result.value(), 7) << c.name;
    }
  }
}

TEST(OperationFrame, FinishedWorkIsDroppedWhenTheOperationWasCancelled) {
  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  const KernelResult<int> result = framed_on_solid("extrude", unit_cube(), no_refusal,
                                                   [&](const topology::Solid&) {
                                                     // The work cancels itself and still returns 7. The
                                                     // frame has to look at the flag once more after the
                                                     // work, or this value would pass for a finished
                                                     // answer.
                                                     token.cancel();
                                                     return 7;
                                                   });
  EXPECT_EQ(error_of(result), cancelled_error());
}

}  // namespace
}  // namespace vantorel::kernel::adapter
