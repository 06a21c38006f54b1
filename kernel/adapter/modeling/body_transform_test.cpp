/*
 * Checks placing bodies by a matrix on a numbered box solid, a small mesh-only tetrahedron and a
 * set of inputs that must be refused. The box tests flatten a solid into plain id records with
 * ids_of and compare these before and after the move, which shows that ids and use order survive
 * while the cells themselves are new. The mesh test follows one body through a scale, a mirror and
 * a stretch, with expected values that can be worked out by hand. The refusal test also fixes
 * which error wins when several apply.
 */
#include "kernel/adapter/modeling/body_transform.hpp"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/testing/modeling_test_support.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Matrix4;
using core::Point3;
using modeling_testing::expect_sound_solid;
using modeling_testing::measured;
using modeling_testing::solid_in;

// A 1 × 2 × 3 box whose vertices, edges and faces carry stable ids 100 +
// their number, with the allocator standing at 200.
topology::Solid box_with_ids() {
  // The ids are written through the compressed record, which has one list per kind of cell, and
  // the shell is then rebuilt from it. Each list starts again at 100, so a vertex, an edge and a
  // face may share a number; ids are compared only within their own kind.
  const topology::Solid box = build_box_solid({0, 0, 0}, {1, 2, 3});
  topology::CompressedShell record = topology::compress_shell(box.boundaries()[0].faces);
  auto numbered = [](std::size_t n) {
    std::vector<std::uint64_t> ids(n);
    std::iota(ids.begin(), ids.end(), 100);
    return ids;
  };
  record.vertex_stable_ids = numbered(record.vertices.size());
  record.edge_stable_ids = numbered(record.edges.size());
  record.face_stable_ids = numbered(record.faces.size());
  auto shell = std::move(record).to_shell();
  EXPECT_TRUE(shell.has_value());
  std::vector<topology::Shell> shells{std::move(shell.value())};
  topology::Solid solid = topology::Solid::new_unchecked(std::move(shells));
  solid.set_id_allocator(200);
  return solid;
}

// (face id, flag, (edge id, vertex id, flag) per use) over the whole solid.
struct Use {
  // Holds the id of the edge and of the first vertex it reports; in a closed wire, the first
  // vertices of the uses cover the whole loop.
  std::uint64_t edge, vertex;
  bool orientation;
  friend bool operator==(const Use&, const Use&) = default;
};
struct FaceIds {
  std::uint64_t id;
  bool orientation;
  std::vector<Use> uses;
  friend bool operator==(const FaceIds&, const FaceIds&) = default;
};
// The records follow the stored order of shells, faces, wires and uses, so two solids compare
// equal only if that order agrees as well as the ids.
std::vector<FaceIds> ids_of(const topology::Solid& solid) {
  std::vector<FaceIds> out;
  for (const topology::Shell& s : solid.boundaries())
    for (const topology::Face& f : s.faces) {
      FaceIds face{f.stable_id(), f.orientation(), {}};
      for (const topology::Wire& w : f.boundaries())
        for (const topology::Edge& e : w)
          face.uses.push_back({e.stable_id(), e.vertices().first.stable_id(), e.orientation()});
      out.push_back(face);
    }
  return out;
}

TEST(BodyTransform, AMovedSolidKeepsItsIdsAndAllocatorOverNewCells) {
  const topology::Solid source = box_with_ids();
  const ShapeHandle body = make_solid_handle(source);
  // The identity is included because a matrix that moves nothing must still give new cells, not
  // hand back the input's.
  for (const Matrix4& m : {Matrix4::identity(), Matrix4::from_translation({5, -1, 2})}) {
    auto moved = transform_operation(body, m);
    ASSERT_TRUE(moved.has_value()) << moved.error();
    const topology::Solid& solid = solid_in(moved.value());
    expect_sound_solid(solid);
    EXPECT_EQ(ids_of(solid), ids_of(source));
    EXPECT_EQ(solid.id_allocator(), 200u);
    const auto& a = source.boundaries()[0].faces[0];
    const auto& b = solid.boundaries()[0].faces[0];
    // Equal ids alone would also hold if the source's cells were shared, so the surface handle and
    // the edge's own id are compared too.
    EXPECT_FALSE(a.surface_handle().same_as(b.surface_handle()));
    EXPECT_NE(a.boundaries()[0].at(0).id(), b.boundaries()[0].at(0).id());
    // A translation keeps the volume of the box at 1 · 2 · 3 = 6.
    EXPECT_EQ(measured(moved.value()).volume, 6.0);
  }
}

TEST(BodyTransform, AMirrorTurnsEveryFaceOverAndKeepsTheSolidValid) {
  const topology::Solid source = box_with_ids();
  // Negating x gives a determinant of -1, and the box that spanned 0 to 1 in x now spans -1 to 0,
  // hence the expected minimum of -1 below.
  Matrix4 mirror = Matrix4::from_nonuniform_scale(-1, 1, 1);
  auto moved = transform_operation(make_solid_handle(source), mirror);
  ASSERT_TRUE(moved.has_value()) << moved.error();
  const topology::Solid& solid = solid_in(moved.value());
  expect_sound_solid(solid);
  // Each flag must differ from its source's. If the faces kept their flags, the mirrored box would
  // face inward.
  for (std::size_t f = 0; f < 6; ++f)
    EXPECT_NE(solid.boundaries()[0].faces[f].orientation(),
              source.boundaries()[0].faces[f].orientation());
  const MassProperties mass = measured(moved.value());
  EXPECT_EQ(mass.volume, 6.0);
  EXPECT_EQ(mass.bbox.min.x, -1.0);
}

// A closed tetrahedron on (0,0,0), (1,0,0), (0,1,0), (0,0,1), wound outward,
// with an exact shell record beside it.
std::shared_ptr<meshing::MeshOnlyBody> tetrahedron(bool closed) {
  auto body = std::make_shared<meshing::MeshOnlyBody>();
  // Four points take twelve values, so the thirteenth belongs to no point. It is there to see that
  // an incomplete triple passes through unchanged.
  body->mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 7};  // one stray value
  // The last normal is the only slanted one. It has unit length (0.36 + 0.64 = 1) and serves the
  // stretch check, where x and y are scaled differently.
  body->mesh.normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0.6f, 0.8f, 0};
  // The first triangle runs (0,0,0), (0,1,0), (1,0,0), which gives the normal (0, 0, -1), pointing
  // out of the bottom.
  body->mesh.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  body->mesh.face_ranges = {{0, 12}};
  body->mesh.face_ids = {0};
  body->mesh.edge_points = {0, 0, 0, 1, 0, 0};
  body->reason = "no surfaces";
  // Only the flag differs between the closed and the open variant; the triangles are the same.
  body->closed = closed;
  // The exact shell is a unit box and not the tetrahedron, so checks on the shell and checks on
  // the mesh are independent of each other.
  const topology::Solid box = build_box_solid({0, 0, 0}, {1, 1, 1});
  body->source = std::any(topology::compress_shell(box.boundaries()[0].faces));
  body->mass = meshing::mesh_mass_properties(std::span<const meshing::DisplayMesh>(&body->mesh, 1));
  return body;
}

TEST(BodyTransform, AMeshOnlyBodyIsMovedWithItsExactShellAndMeasuredAgain) {
  const auto closed = tetrahedron(true);
  auto scaled = transform_operation(make_mesh_only_handle(closed), Matrix4::from_scale(2));
  ASSERT_TRUE(scaled.has_value()) << scaled.error();
  const meshing::MeshOnlyBody* moved = mesh_only_body(scaled.value());
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->reason, "no surfaces");
  // A uniform scale by 2 multiplies volume by 2³ = 8 and area by 2² = 4.
  EXPECT_NEAR(moved->mass.volume, 8 * closed->mass.volume, 1e-12);
  EXPECT_NEAR(moved->mass.area, 4 * closed->mass.area, 1e-12);
  EXPECT_EQ(moved->mesh.positions[3], 2.0f);
  EXPECT_EQ(moved->mesh.positions.back(), 7.0f);  // not a whole triple
  EXPECT_EQ(moved->mesh.edge_points[3], 2.0f);
  EXPECT_EQ(moved->mesh.indices, closed->mesh.indices);
  ASSERT_TRUE(moved->source.has_value());
  const auto* shell = std::any_cast<topology::CompressedShell>(&*moved->source);
  ASSERT_NE(shell, nullptr);
  // This corner was (1, 1, 1) in the unit box, so the exact shell was scaled along with the mesh.
  EXPECT_EQ(shell->vertices[6], Point3(2, 2, 2));

  auto open = transform_operation(make_mesh_only_handle(tetrahedron(false)), Matrix4::from_scale(2));
  ASSERT_TRUE(open.has_value());
  // The triangles still close up here, so a volume of 0 can only come from the closed flag.
  EXPECT_EQ(mesh_only_body(open.value())->mass.volume, 0.0);

  auto mirrored = transform_operation(make_mesh_only_handle(closed),
                                      Matrix4::from_nonuniform_scale(1, 1, -3));
  ASSERT_TRUE(mirrored.has_value());
  const meshing::MeshOnlyBody* m = mesh_only_body(mirrored.value());
  // The last two indices of each triangle are swapped: 0, 2, 1 becomes 0, 1, 2.
  EXPECT_EQ(m->mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2}));
  // The normal of vertex 0 was (0, 0, -1). Dividing z by -3 gives 1/3, and normalising brings it
  // to 1.
  EXPECT_EQ(m->mesh.normals[2], 1.0f);  // mirrored, unit length again
  EXPECT_NEAR(m->mass.volume, 3 * closed->mass.volume, 1e-12);
  EXPECT_EQ(std::any_cast<topology::CompressedShell>(&*m->source)->faces[0].orientation,
            !std::any_cast<topology::CompressedShell>(&*closed->source)->faces[0].orientation);

  // Normals stay perpendicular to the stretched surface: (0.6, 0.8) under a
  // stretch of x by 2 tilts towards y, to (0.3, 0.8) normalised.
  auto stretched = transform_operation(make_mesh_only_handle(closed),
                                       Matrix4::from_nonuniform_scale(2, 1, 1));
  ASSERT_TRUE(stretched.has_value());
  const auto& normals = mesh_only_body(stretched.value())->mesh.normals;
  // Here hypot(0.3, 0.8) is about 0.854, so the normal becomes roughly (0.351, 0.936). The
  // tolerance is wide because the mesh stores floats.
  EXPECT_NEAR(normals[9], 0.3 / std::hypot(0.3, 0.8), 1e-6);
  EXPECT_NEAR(normals[10], 0.8 / std::hypot(0.3, 0.8), 1e-6);
}

TEST(BodyTransform, RefusalsAreSpelledExactlyAndLeaveTheBodyAlone) {
  const ShapeHandle body = make_solid_handle(box_with_ids());
  // A handle holding an int stands for a shape of another kernel.
  const ShapeHandle foreign = ShapeHandle::make<int>(3);
  Matrix4 non_finite = Matrix4::identity();
  non_finite.cols[2][1] = std::numeric_limits<double>::quiet_NaN();
  Matrix4 zero_row = Matrix4::identity();
  // The first index is the column, so this clears row 1 in all four columns and makes the
  // determinant 0.
  zero_row.cols[0][1] = zero_row.cols[1][1] = zero_row.cols[2][1] = zero_row.cols[3][1] = 0;
  Matrix4 perspective = Matrix4::identity();
  // Makes the last row (0.5, 0, 0, 1). The determinant stays 1, so the matrix gets past the
  // singular test and reaches the affine one.
  perspective.cols[0][3] = 0.5;
  struct Case {
    const char* name;
    const ShapeHandle& shape;
    Matrix4 m;
    bool cancelled;
    KernelError expected;
  };
  const KernelError not_finite = KernelError::invalid("transform matrix is not finite");
  const KernelError singular = KernelError::invalid("transform matrix is singular");
  // The second case sets everything off at once, with a NaN, a foreign shape and a raised cancel
  // flag, and the matrix refusal must win. The scale of 1e-5 has the determinant 1e-15, below the
  // limit of 1e-12, although each of its factors is non-zero.
  const Case cases[] = {
      {"a NaN entry", body, non_finite, false, not_finite},
      {"a NaN entry beats another kernel's shape", foreign, non_finite, true, not_finite},
      {"a zero row", body, zero_row, false, singular},
      {"a scale of 1e-5", body, Matrix4::from_scale(1e-5), false, singular},
      {"a last row other than (0, 0, 0, 1)", body, perspective, false,
       KernelError::invalid("transform matrix is not affine (its last row must be (0, 0, 0, 1))")},
      {"another kernel's shape", foreign, Matrix4::identity(), false,
       KernelError{"shape belongs to another kernel", std::nullopt, KernelErrorKind::Unsupported}},
      {"cancelled before another kernel's shape is looked at", foreign, Matrix4::identity(), true,
       KernelError{"the operation was cancelled", std::nullopt, KernelErrorKind::Cancelled}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own token, so a cancelled case does not carry over into the next.
    const CancelToken token = CancelToken::make();
    if (c.cancelled) token.cancel();
    CancelScope scope(token);
    auto answer = transform_operation(c.shape, c.m);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), c.expected);
  }
  // box_with_ids gives the same ids on each call, so a fresh box serves as the record of what the
  // refused body held before.
  EXPECT_EQ(ids_of(solid_in(body)), ids_of(box_with_ids()));
}

}  // namespace
}  // namespace vantorel::kernel::adapter
