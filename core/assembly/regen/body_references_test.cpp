/*
 * Resolves mate and cam references against small boxes and checks the geometry, the label or the
 * exact error sentence that comes back. The helpers build a face selector and pass in the test
 * kernel with an empty parameter scope, so a test states little more than its box and its
 * reference. Three of the tests repeat their checks on an exact and a mesh-only box, and both must
 * give the same answers.
 */
#include "core/assembly/regen/body_references.hpp"

#include <gtest/gtest.h>

#include "core/assembly/regen/testing/regen_test_support.hpp"

namespace vantorel::core::assembly::regen {
namespace {

using refs::ResolvedOrError;
using solver::Vec3;
using testing::box_body;
using testing::box_source;
using testing::test_kernel;

// Static because callers receive a reference: the empty scope has to outlive the call.
const part::ParameterScope& no_parameters() {
  static const part::ParameterScope scope = part::resolve_parameters({});
  return scope;
}

MateRef face_near(std::vector<part::ExprPoint3> points) {
  MateRef r;
  r.component = "c1";
  r.face = part::FaceSelector{};
  // An empty list still leaves near set, which is not the same as no near at all; a test that
  // selects by normal alone has to reset it.
  r.face->near = std::move(points);
  return r;
}

ResolvedOrError resolve(const LoadedSource& source, const MateRef& r) {
  return resolve_body_reference(test_kernel(), source, r, no_parameters());
}

TEST(ResolveBodyReference, FacesOnExactAndMeshOnlyBoxes) {
  for (bool exact : {true, false}) {
    SCOPED_TRACE(exact);
    // The sides differ in length so that mixed-up axes show. The top face's centre is (5, 10, 30)
    // while the near point has y = 5, so the y check tells the two apart.
    const SourceHandle box = box_source("block", {0, 0, 0}, {10, 20, 30}, exact);
    const ResolvedOrError top = resolve(*box, face_near({{5, 5, 30}}));
    ASSERT_TRUE(top) << top.error();
    EXPECT_EQ(top->label, "plane");
    const auto& plane = std::get<solver::MatePlane>(top->geometry.kind);
    EXPECT_NEAR(plane.normal.z, 1.0, 1e-9);
    // The point is the face's centre, not the near point.
    EXPECT_NEAR(plane.point.x, 5.0, 1e-6);
    EXPECT_NEAR(plane.point.y, 10.0, 1e-6);
    EXPECT_NEAR(plane.point.z, 30.0, 1e-6);
    // Two parallel faces at different heights are not one plane.
    EXPECT_EQ(resolve(*box, face_near({{5, 5, 0}, {5, 5, 30}})).error(),
              "the face selector matched 2 faces with different geometry; a mate needs one (add "
              "near, normal, "
              "plane or radius)");
  }
}

TEST(ResolveBodyReference, EdgesAndVertices) {
  for (bool exact : {true, false}) {
    SCOPED_TRACE(exact);
    const SourceHandle box = box_source("block", {0, 0, 0}, {10, 10, 10}, exact);
    MateRef edge;
    edge.component = "c1";
    edge.edge = part::EdgeSelector{};
    edge.edge->near = std::vector<part::ExprPoint3>{{5, 0, 0}};
    const ResolvedOrError line = resolve(*box, edge);
    ASSERT_TRUE(line) << line.error();
    EXPECT_EQ(line->label, "line");
    const auto& axis = std::get<solver::MateAxis>(line->geometry.kind);
    // Either direction along the edge is right, so the sign is dropped. The point's x stays
    // unchecked because the point may lie anywhere on the line.
    EXPECT_NEAR(std::abs(axis.direction.x), 1.0, 1e-6);
    EXPECT_NEAR(axis.point.y, 0.0, 1e-6);
    EXPECT_NEAR(axis.point.z, 0.0, 1e-6);

    MateRef vertex;
    vertex.component = "c1";
    // Off the box on purpose: it misses the corner (10, 10, 10) by (-1, 1, 2), and the corner
    // itself must come back, not this point.
    vertex.vertex = part::ExprPoint3{9, 11, 12};
    const ResolvedOrError corner = resolve(*box, vertex);
    ASSERT_TRUE(corner) << corner.error();
    EXPECT_EQ(corner->label, "vertex");
    EXPECT_EQ(std::get<solver::MatePoint>(corner->geometry.kind).point, (Vec3{10, 10, 10}));
  }
}

TEST(ResolveBodyReference, MeshOnlyRefusalsAndBodyChoice) {
  const SourceHandle step = box_source("bracket", {0, 0, 0}, {10, 10, 10}, false);
  MateRef by_normal = face_near({});
  by_normal.face->near.reset();
  by_normal.face->normal = part::AxisDirection::kPosZ;
  EXPECT_EQ(resolve(*step, by_normal).error(),
            "'bracket' is a STEP component: select faces with near or ids");
  MateRef named = face_near({{5, 5, 10}});
  named.body = "b7";
  EXPECT_EQ(resolve(*step, named).error(), "'bracket' has no body 'b7' (bodies: b0)");

  // A sub-assembly picks the body whose box holds the near point; ids alone
  // keep the first body.
  LoadedSourceParts parts;
  parts.name = "pair";
  // This kind makes build_loaded_source choose the body nearest the reference. With the default
  // kPart the first body would be used, whose top lies at z = 10 and not at 60.
  parts.kind = ComponentSourceKind::kAssembly;
  parts.bodies.push_back(box_body("c1.b0", {0, 0, 0}, {10, 10, 10}, true));
  parts.bodies.push_back(box_body("c2.b0", {0, 0, 50}, {10, 10, 60}, true));
  const SourceHandle pair = build_loaded_source(std::move(parts)).value();
  const ResolvedOrError upper = resolve(*pair, face_near({{5, 5, 60}}));
  ASSERT_TRUE(upper) << upper.error();
  EXPECT_NEAR(std::get<solver::MatePlane>(upper->geometry.kind).point.z, 60.0, 1e-6);
}

TEST(ResolveCamFace, TrianglesOfTheSelectedFaces) {
  for (bool exact : {true, false}) {
    SCOPED_TRACE(exact);
    const SourceHandle box = box_source("cam", {0, 0, 0}, {10, 10, 10}, exact);
    // One near point lies on the top (z = 10), the other on the side x = 0. A cam face may span
    // both, where a plane reference refuses faces with different geometry.
    auto triangles =
        resolve_cam_face(test_kernel(), *box, face_near({{5, 5, 10}, {0, 5, 5}}), no_parameters());
    ASSERT_TRUE(triangles) << triangles.error();
    ASSERT_FALSE(triangles->empty());
    bool top = false, side = false;
    for (const auto& t : *triangles) {
      // A triangle counts for a face only when all three corners lie on it; 0 and 10 have exact
      // float forms, so == is enough.
      top |= t[0].z == 10 && t[1].z == 10 && t[2].z == 10;
      side |= t[0].x == 0 && t[1].x == 0 && t[2].x == 0;
    }
    EXPECT_TRUE(top && side);
    MateRef point;
    point.component = "c1";
    point.point = RefPoint(std::string("origin"));
    EXPECT_EQ(resolve_cam_face(test_kernel(), *box, point, no_parameters()).error(),
              "a cam mate's 'a' must be a face (face: {near: [[x, y, z]]} or ids)");
  }
}

}  // namespace
}  // namespace vantorel::core::assembly::regen
