/*
 * Checks face selection growth, surface comparison, tangent neighbours, normals, axial extents and
 * number lists. The kernel-backed tests build one body with deliberately split surfaces through
 * SplitFacesFixture and use its classification as the reference for ids. Surface comparison uses
 * hand-made face records instead, so each difference can be isolated, and the number helpers run
 * on plain values.
 */
#include "core/regen/features/face_siblings.hpp"

#include <gtest/gtest.h>

#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

namespace api = kernel::api;
using testing::RegenFixture;

// Picks the listed faces named by `ids`; an empty pick is refused.
base::Result<FaceIdList, std::string> ids_only(const part::FaceSelector& s,
                                               const std::vector<api::ListedFace>& faces,
                                               const std::optional<api::FaceClassification>&,
                                               const api::BoundingBox&, const part::ParameterScope&,
                                               const FaceDistanceSource&) {
  // The pick follows the listing's order rather than the order of the requested ids, and ids that
  // are not listed vanish silently.
  FaceIdList out;
  for (const auto& f : faces)
    if (s.ids && std::find(s.ids->begin(), s.ids->end(), f.index) != s.ids->end()) out.push_back(f.index);
  if (out.empty()) return base::Err(std::string("no face matches"));
  return out;
}

part::FaceSelector ids(std::vector<std::uint32_t> list) {
  part::FaceSelector s;
  s.ids = std::move(list);
  return s;
}

// A 20 × 10 × 5 block with a round hole at (5, 5) and a 5 mm block added on
// its +X side: the kernel splits the hole's wall into four faces and the
// planes the second block continues into two.
struct SplitFacesFixture : RegenFixture {
  SplitFacesFixture() {
    EXPECT_EQ(apply(R"({"type":"box","size":[20,10,5]})"), "");
    // The cutter runs from z = -1 to z = 6, past both ends of the block, so the hole goes right
    // through and no cut face coincides with the block's top or bottom.
    EXPECT_EQ(apply(R"({"type":"cylinder","radius":2,"height":7,"base":[5,5,-1],"operation":"cut"})"), "");
    EXPECT_EQ(apply(R"({"type":"box","size":[5,10,5],"corner":[20,0,0]})"), "");
    // The classification is taken after the last operation because the ids must belong to the
    // finished body.
    classes = kernel.direct_edit()->face_classification(context->bodies[0].body).value();
    for (const auto& f : classes.face_classes) {
      if (f.kind == api::SurfaceKind::Cylinder) wall.push_back(f.index);
      // The threshold keeps planes facing up and leaves out the bottom, whose normal has z = -1,
      // and the upright sides, where z is 0.
      if (f.kind == api::SurfaceKind::Plane && f.normal && f.normal->z > 0.5) top.push_back(f.index);
    }
  }
  api::FaceClassification classes;
  FaceIdList wall, top;
};

TEST(SelectFacesWithSiblings, OneFaceOfASplitSurfaceBringsTheWholeSurface) {
  SplitFacesFixture fx;
  // At least two pieces are required, otherwise the growth would have nothing to find and the test
  // would pass without proving anything.
  ASSERT_GE(fx.wall.size(), 2u);
  ASSERT_EQ(fx.top.size(), 2u);
  for (const FaceIdList* surface : {&fx.wall, &fx.top}) {
    // Starting from the last id means that the siblings have lower ids, so the comparison below
    // also checks that the result is sorted.
    auto picked = select_faces_with_siblings(*fx.context, ids({surface->back()}), 0, ids_only);
    ASSERT_TRUE(picked.has_value()) << picked.error();
    EXPECT_EQ(picked.value().ids, *surface);
    EXPECT_TRUE(picked.value().classification.has_value());
  }
  // An empty id list makes the resolver refuse, and its message comes back under the field name.
  EXPECT_EQ(select_faces_with_siblings(*fx.context, ids({}), 0, ids_only).error(),
            "faces: no face matches");
}

TEST(SelectFacesWithSiblings, AKernelWithoutDirectEditsCannotEditFaces) {
  class NoDirectEdits : public testing::CountingKernel {
   public:
    using CountingKernel::CountingKernel;
    // Only the direct-edit service is withheld. Resolving face 0 still works, so the error arises
    // when the missing classification has to be fetched.
    const api::DirectEditOperations* direct_edit() const override { return nullptr; }
  } kernel(*testing::real_kernel().operations());
  part::PartDocument document;
  part::ParameterScope scope;
  RegenContext ctx(kernel, document, scope);
  ctx.bodies.push_back({"b0", "Body 1", kernel.box({0, 0, 0}, {1, 1, 1}).value()});
  EXPECT_EQ(select_faces_with_siblings(ctx, ids({0}), 0, ids_only).error(),
            "this geometry kernel cannot edit faces directly");
}

api::FaceClass face(api::SurfaceKind kind) {
  api::FaceClass f;
  f.kind = kind;
  return f;
}

// Each variant copies a base record and changes only what its case is about. The strip lies
// 0.00001 off the plane, inside the 1e-4 tolerance, while the raised plane is 0.1 away. The half
// cylinder has a reversed axis and a centre 7 further along it, and still matches.
TEST(FacesOnSameSurface, TellsSurfacesApartByKindSenseSizeAndAxis) {
  const double a = 1e-4;
  auto plane = face(api::SurfaceKind::Plane);
  plane.normal = Vector3(0, 0, 1);
  auto strip = plane;
  strip.point = Point3(5, 0, 0.00001);
  auto flipped = plane;
  flipped.normal = Vector3(0, 0, -1);
  auto raised = plane;
  raised.point = Point3(0, 0, 0.1);

  auto cylinder = face(api::SurfaceKind::Cylinder);
  cylinder.radius = 2;
  cylinder.axis = Vector3(0, 0, 1);
  cylinder.center = Point3(0, 0, 0);
  auto half = cylinder;
  half.axis = Vector3(0, 0, -1);
  half.center = Point3(0, 0, 7);
  auto beside = cylinder;
  beside.center = Point3(1, 0, 0);
  auto boss = cylinder;
  boss.concave = true;

  auto ball = face(api::SurfaceKind::Sphere);
  ball.radius = 3;
  ball.center = Point3(1, 1, 1);
  auto other_ball = ball;
  other_ball.radius = 3.5;
  auto freeform = face(api::SurfaceKind::Freeform);

  // The cases hold references, so the records must be named locals that outlive the table.
  // Freeform is compared with itself to show that even identical records of that kind never match.
  const struct {
    const api::FaceClass &j, &l;
    bool same;
  } cases[] = {{plane, strip, true},      {plane, flipped, false}, {plane, raised, false},
               {cylinder, half, true},    {cylinder, beside, false}, {cylinder, boss, false},
               {cylinder, plane, false},  {ball, ball, true},      {ball, other_ball, false},
               {freeform, freeform, false}};
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(faces_on_same_surface(cases[i].j, cases[i].l, a), cases[i].same) << i;
}

TEST(TangentFaceNeighbours, FindsCurvedFacesTouchingTheSelectionSmoothly) {
  SplitFacesFixture fx;
  const std::uint32_t one = fx.wall[0];
  const auto touched = tangent_face_neighbours(fx.classes, {one});
  ASSERT_FALSE(touched.empty());
  for (const auto& [b, by] : touched) {
    // With one wall piece selected, the neighbours must be other wall pieces: the planes around
    // the rims are excluded as planar. Each neighbour names the selected piece once.
    EXPECT_NE(std::find(fx.wall.begin(), fx.wall.end(), b), fx.wall.end()) << b;
    EXPECT_EQ(by, FaceIdList{one});
  }
  EXPECT_TRUE(std::is_sorted(touched.begin(), touched.end(),
                             [](const auto& x, const auto& y) { return x.first < y.first; }));
  // The top's smooth neighbour is its own planar strip: no curved face.
  EXPECT_TRUE(tangent_face_neighbours(fx.classes, {fx.top[0]}).empty());
}

TEST(FaceNormals, GiveTheCommonDirectionOfParallelFacesOnly) {
  SplitFacesFixture fx;
  const auto listing = fx.kernel.face_listing(fx.context->bodies[0].body).value();
  // The id 9999 stands for a face that is not listed; its slot must be empty, and that alone makes
  // the parallel check fail below.
  const auto normals = face_normals({fx.top[0], fx.top[1], 9999}, listing);
  ASSERT_EQ(normals.size(), 3u);
  EXPECT_FALSE(normals[2].has_value());
  EXPECT_TRUE(all_normals_parallel({normals[0], normals[1]}, *normals[0]));
  EXPECT_FALSE(all_normals_parallel(normals, *normals[0]));
  // An opposite normal has a dot product of -1, so it is not accepted as parallel.
  EXPECT_FALSE(all_normals_parallel({Vector3(0, 0, -1)}, *normals[0]));
}

TEST(AxialExtentOfFaces, ProjectsTheBoundaryEdgesOntoTheAxis) {
  SplitFacesFixture fx;
  const auto edges = fx.kernel.edge_listing(fx.context->bodies[0].body).value();
  std::vector<api::FaceClass> wall;
  for (const std::uint32_t id : fx.wall) wall.push_back(fx.classes.face_classes.at(id));
  // The origin sits at z = 1 while the hole's wall spans z = 0 to 5, so the signed extent is -1 to
  // 4.
  const auto extent = axial_extent_of_faces(wall, edges, {5, 5, 1}, {0, 0, 1});
  ASSERT_TRUE(extent.has_value());
  EXPECT_NEAR(extent->first, -1, 1e-9);
  EXPECT_NEAR(extent->second, 4, 1e-9);
  // Without faces no edge is looked up, so there is no extent even though edges are supplied.
  EXPECT_FALSE(axial_extent_of_faces({}, edges, {0, 0, 0}, {0, 0, 1}).has_value());
}

TEST(CompactNumbers, DropCloseRepeatsAndTrailingZeros) {
  // 10.0000005 lies 5e-7 from the kept 10 and is dropped, while the final 10 is compared with 12
  // and stays.
  std::vector<double> values = {10, 10.0000005, 12, 10};
  dedup_close_values(values);
  EXPECT_EQ(values, (std::vector<double>{10, 12, 10}));
  // 3.14159 shows rounding at the fourth decimal, and 6.00004 rounds to "6.0000", which then loses
  // its zeros and its point.
  EXPECT_EQ(format_compact_numbers({12.5, 10, 3.14159, 0, 6.00004}),
            (std::vector<std::string>{"12.5", "10", "3.1416", "0", "6"}));
}

}  // namespace
}  // namespace vantorel::core::regen
