/*
 * Checks three things: the nearest point on an exact shape, the measurement of one entity or a
 * pair, and the JSON text of the result. The entities are built by hand, with triangles for the
 * facets and a separate shape for the exact form, so that a test can make the two disagree and see
 * which one the answer follows. A null second entity asks for the measurement of the first alone.
 * Most tests walk a table of rows, and the failure text names the row.
 */
#include "core/check/measure/measurement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::core::check {
namespace {

using S = AnalyticShape;
using P = DistancePrimitive;

// Compares coordinate by coordinate, so a failure shows which one is off, and what names the table
// row it came from.
void expect_point(const Point3& got, const Point3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-12) << what;
  EXPECT_NEAR(got.y, want.y, 1e-12) << what;
  EXPECT_NEAR(got.z, want.z, 1e-12) << what;
}

// Where no single nearest point exists (on a cylinder's or circle's axis, at a sphere's centre)
// the query itself must come back, not a point picked on the surface. For the circle that is (0,
// 0, 3), which is not even in its plane. The default shape returns the query too. The segment
// clamps: x = 14 on a segment that ends at 10 gives 10, and a segment of zero length gives its one
// point.
TEST(ClosestPointOnShape, EachShapeByItsRule) {
  struct Case {
    const char* what;
    S shape;
    // q is the query. For the circle row, (0, 10, 3) first drops to (0, 10, 0) in the circle's
    // plane and then scales to radius 5, giving (0, 5, 0).
    Point3 q, nearest;
  } cases[] = {
      {"plane", S::plane({0, 0, 1}, {0, 0, 1}), {3, 4, 7}, {3, 4, 1}},
      {"cylinder", S::cylinder({0, 0, 0}, {0, 0, 1}, 2), {4, 0, 5}, {2, 0, 5}},
      {"cylinder, on its axis", S::cylinder({0, 0, 0}, {0, 0, 1}, 2), {0, 0, 5}, {0, 0, 5}},
      {"sphere", S::sphere({1, 1, 1}, 1), {1, 1, 5}, {1, 1, 2}},
      {"sphere, at its centre", S::sphere({1, 1, 1}, 1), {1, 1, 1}, {1, 1, 1}},
      {"segment, inside", S::segment({0, 0, 0}, {10, 0, 0}), {4, 3, 0}, {4, 0, 0}},
      {"segment, beyond its end", S::segment({0, 0, 0}, {10, 0, 0}), {14, 3, 0}, {10, 0, 0}},
      {"degenerate segment", S::segment({2, 2, 2}, {2, 2, 2}), {0, 0, 0}, {2, 2, 2}},
      {"circle", S::circle({0, 0, 0}, {0, 0, 1}, 5), {0, 10, 3}, {0, 5, 0}},
      {"circle, on its axis", S::circle({0, 0, 0}, {0, 0, 1}, 5), {0, 0, 3}, {0, 0, 3}},
      {"point", S::at({1, 2, 3}), {9, 9, 9}, {1, 2, 3}},
      {"none", S{}, {9, 8, 7}, {9, 8, 7}},
  };
  for (const Case& c : cases) expect_point(closest_point_on_shape(c.shape, c.q), c.nearest, c.what);
}

// A square face in the plane z = h as two triangles, with the given shape.
MeasuredEntity square(double h, S shape, double tolerance, bool exact = true) {
  MeasuredEntity e;
  // A shape that is not a plane gets a neutral name and no normal, so such an entity has no
  // orientation for an angle.
  e.geometry.geometry = shape.kind == S::Kind::kPlane ? "plane" : "surface";
  if (shape.kind == S::Kind::kPlane) e.geometry.normal = shape.vector;
  // The two triangles share the diagonal from (0, 0) to (4, 4) and together cover the 4 by 4
  // square.
  e.primitives = {P::triangle({0, 0, h}, {4, 0, h}, {4, 4, h}), P::triangle({0, 0, h}, {4, 4, h}, {0, 4, h})};
  // One shape stands for both triangles. It need not lie at height h, which is how a test sets the
  // exact form apart from the facets.
  e.shapes = {shape};
  e.tolerance = tolerance;
  e.exact = exact;
  return e;
}

// The facets are 5.0 apart (z = 0 and z = 5), the exact planes 4.99 (z = 0.01 and z = 5).
// Expecting 4.99 proves that the point found on the facets was moved onto the shape before the
// distance was taken.
TEST(MeasureEntities, ExactShapesRefineWhatTheFacetsGive) {
  // The facets of one face lie 0.01 below its exact plane: the plane's answer wins.
  const MeasuredEntity curved = square(0.0, S::plane({0, 0, 0.01}, {0, 0, 1}), 0.02);
  const MeasuredEntity plane = square(5.0, S::plane({0, 0, 5}, {0, 0, 1}), 0.001);
  const Measurement m = measure_entities(curved, &plane);
  EXPECT_TRUE(m.exact);
  EXPECT_EQ(m.method, "kernel");
  ASSERT_TRUE(m.distance.has_value());
  EXPECT_NEAR(m.distance->value, 4.99, 1e-9);
  // The delta runs from the first entity to the second, so it is positive here; swapped arguments
  // would turn its sign.
  EXPECT_NEAR(m.distance->delta.z, 4.99, 1e-9);
  EXPECT_TRUE(m.warnings.empty());
  // An exact answer reports no tolerance, although both entities carry one.
  EXPECT_FALSE(m.tolerance.has_value());
}

// The default shape gives a query point back unchanged, so there is nothing to refine on and the
// facet distance of 1.0 stands. The method is still the kernel's, but the answer is no longer
// exact and has to state its tolerance.
TEST(MeasureEntities, FreeFormFacesFallBackToTheirFacets) {
  const MeasuredEntity free_form = square(0.0, S{}, 0.0002);
  const MeasuredEntity plane = square(1.0, S::plane({0, 0, 1}, {0, 0, 1}), 0.0001);
  const Measurement m = measure_entities(free_form, &plane);
  EXPECT_FALSE(m.exact);
  EXPECT_EQ(m.method, "kernel");
  // The free-form face's 0.0002 is reported, the larger of the two tolerances, and the warning
  // below quotes the same figure.
  EXPECT_EQ(m.tolerance, 0.0002);
  EXPECT_NEAR(m.distance->value, 1.0, 1e-12);
  EXPECT_EQ(m.warnings, std::vector<std::string>{"distance involves free-form geometry: accurate to about 0.0002 mm"});

  // Two free-form faces whose facets touch: exactly 0, still exact.
  const MeasuredEntity other = square(0.0, S{}, 0.0002);
  const Measurement touching = measure_entities(free_form, &other);
  EXPECT_TRUE(touching.exact);
  // Compared for equality, not nearness: coincident facets must give a plain zero, with no
  // rounding left over.
  EXPECT_EQ(touching.distance->value, 0.0);
  EXPECT_TRUE(touching.warnings.empty());

  // Tessellated entities are never refined.
  const MeasuredEntity mesh = square(1.0, S{}, 0.05, false);
  const Measurement approximate = measure_entities(free_form, &mesh);
  EXPECT_EQ(approximate.method, "tessellation");
  EXPECT_EQ(approximate.tolerance, 0.05);
  // The tessellation warning stands alone. The free-form warning is not added, although the first
  // face has no exact shape either.
  EXPECT_EQ(approximate.warnings,
            std::vector<std::string>{"computed from the display tessellation (imported model): values are approximate"});
}

// A face whose area is its measuring mesh's (the kernel's surface measure
// refused its shell) is still the kernel's form, so distances are refined
// on it, but the answer is not exact and says why.
TEST(MeasureEntities, AnAreaFromTheMeasuringMeshMakesTheAnswerApproximate) {
  MeasuredEntity meshed = square(0.0, S::plane({0, 0, 0}, {0, 0, 1}), 0.002);
  // This flag is the sole thing that makes the face approximate: its shape is a true plane and its
  // exact flag stays set.
  meshed.area_from_mesh = true;
  const MeasuredEntity exact = square(3.0, S::plane({0, 0, 3}, {0, 0, 1}), 0.001);
  const std::string warning = "face area computed from the measuring tessellation: approximate";
  struct Case {
    const char* what;
    const MeasuredEntity* a;
    const MeasuredEntity* b;
    bool exact;
    // The expected 0.002 is the meshed face's own tolerance. The exact face's 0.001 never shows
    // up, whichever of the two comes first.
    std::optional<double> tolerance;
    std::vector<std::string> warnings;
  } cases[] = {
      {"the meshed face alone", &meshed, nullptr, false, 0.002, {warning}},
      {"the exact face alone", &exact, nullptr, true, std::nullopt, {}},
      {"meshed to exact", &meshed, &exact, false, 0.002, {warning}},
      {"exact to meshed", &exact, &meshed, false, 0.002, {warning}},
      {"exact to exact", &exact, &exact, true, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const Measurement m = measure_entities(*c.a, c.b);
    EXPECT_EQ(m.exact, c.exact) << c.what;
    EXPECT_EQ(m.method, "kernel") << c.what;
    EXPECT_EQ(m.tolerance, c.tolerance) << c.what;
    EXPECT_EQ(m.warnings, c.warnings) << c.what;
    // A distance is checked just for two different faces. A face alone has no partner, and the
    // last row passes the same object twice. The planes lie at z = 0 and z = 3, hence 3.0 in
    // either order.
    if (c.b != nullptr && c.a != c.b) {
      ASSERT_TRUE(m.distance.has_value()) << c.what;
      EXPECT_NEAR(m.distance->value, 3.0, 1e-12) << c.what;
    }
  }
  // The JSON text has to carry the lost exactness as well, since a reader of the text sees nothing
  // else of the record.
  EXPECT_NE(measurement_json(measure_entities(meshed, nullptr)).find(R"("exact":false)"),
            std::string::npos);
}

// The second entity sits at (3, 4, 0) from the first, so a centre distance is 5. The cylinder and
// plane rows have a centre filled in too and still expect none: the geometry's name decides, not
// the presence of the field.
TEST(MeasureEntities, CentresOfCirclesArcsSpheresAndPoints) {
  // A point keeps its position in another field than the round shapes do, so the mixed rows show
  // that both fields are read. No primitives or shapes are set, because the centre distance must
  // not depend on them.
  const auto entity = [](const char* kind, Point3 at) {
    MeasuredEntity e;
    e.geometry.geometry = kind;
    (std::string(kind) == "point" ? e.geometry.point : e.geometry.center) = at;
    e.exact = true;
    return e;
  };
  struct Case {
    const char* a;
    const char* b;
    std::optional<double> distance;
  } cases[] = {
      {"circle", "circle", 5.0}, {"arc", "point", 5.0}, {"sphere", "arc", 5.0}, {"cylinder", "point", std::nullopt},
      {"plane", "circle", std::nullopt},
  };
  for (const Case& c : cases) {
    const MeasuredEntity a = entity(c.a, {0, 0, 0});
    const MeasuredEntity b = entity(c.b, {3, 4, 0});
    // Both sides are optionals, so a row without a distance fails if one is reported, and the
    // reverse.
    EXPECT_EQ(measure_entities(a, &b).center_distance, c.distance) << c.a << " " << c.b;
  }
}

// Angles are folded into 0 to 90 degrees, so opposite normals or axes count as parallel. Between a
// line and a plane the angle is taken to the plane itself, not to its normal: a line along x
// against a plane with normal z gives 0, a line along z gives 90.
TEST(MeasureEntities, AnglesBetweenOrientations) {
  // A line's orientation goes into direction, that of the other kinds into axis. An empty optional
  // leaves the field unset, as in the two rows that expect no angle.
  const auto with = [](const char* kind, std::optional<Vector3> normal, std::optional<Vector3> line) {
    EntityGeometry g;
    g.geometry = kind;
    g.normal = normal;
    (std::string(kind) == "line" ? g.direction : g.axis) = line;
    return g;
  };
  // With this value (0, s, s) and (s, 0, s) are unit vectors at 45 degrees to the z axis.
  const double s = std::sqrt(0.5);
  struct Case {
    EntityGeometry a, b;
    std::optional<std::string> between;
    double degrees;
  } cases[] = {
      {with("plane", Vector3{0, 0, 1}, {}), with("plane", Vector3{0, 0, -1}, {}), "planes", 0},
      {with("plane", Vector3{0, 0, 1}, {}), with("plane", Vector3{0, s, s}, {}), "planes", 45},
      {with("line", {}, Vector3{1, 0, 0}), with("plane", Vector3{0, 0, 1}, {}), "line_plane", 0},
      {with("plane", Vector3{0, 0, 1}, {}), with("line", {}, Vector3{0, 0, 1}), "line_plane", 90},
      {with("line", {}, Vector3{1, 0, 0}), with("line", {}, Vector3{0, 1, 0}), "lines", 90},
      {with("cylinder", {}, Vector3{0, 0, 1}), with("line", {}, Vector3{0, 0, -1}), "axes", 0},
      {with("circle", {}, Vector3{0, 0, 1}), with("arc", {}, Vector3{s, 0, s}), "axes", 45},
      {with("plane", std::nullopt, {}), with("plane", Vector3{0, 0, 1}, {}), std::nullopt, 0},
      {with("sphere", {}, {}), with("plane", Vector3{0, 0, 1}, {}), std::nullopt, 0},
  };
  for (const Case& c : cases) {
    MeasuredEntity a, b;
    a.geometry = c.a;
    b.geometry = c.b;
    const Measurement m = measure_entities(a, &b);
    ASSERT_EQ(m.angle.has_value(), c.between.has_value()) << c.a.geometry << " " << c.b.geometry;
    // The assertion above has already matched presence with presence, so a row without an angle
    // ends here and the lines below read an angle that exists.
    if (!c.between) continue;
    EXPECT_EQ(m.angle->between, *c.between);
    EXPECT_NEAR(m.angle->degrees, c.degrees, 1e-9);
    EXPECT_NEAR(m.angle->supplement, 180 - c.degrees, 1e-9);
  }
}

// The whole text is compared, so a member that moves, appears or vanishes breaks the test. The two
// points have no angle, tolerance or body ids, and none of these may show up, not even as null.
TEST(MeasurementJson, MembersInRecordOrderAbsentOnesLeftOut) {
  MeasuredEntity a;
  a.geometry.kind = EntityKind::kPoint;
  a.geometry.geometry = "point";
  a.geometry.point = Point3{0, 0, 0};
  a.primitives = {P::point({0, 0, 0})};
  a.shapes = {S::at({0, 0, 0})};
  a.exact = true;
  MeasuredEntity b = a;
  // The position is stored three times, in the record, the primitive and the shape. All three have
  // to move together, or the reported point and the measured distance would disagree.
  b.geometry.point = Point3{3, 4, 0};
  b.primitives = {P::point({3, 4, 0})};
  b.shapes = {S::at({3, 4, 0})};
  EXPECT_EQ(measurement_json(measure_entities(a, &b)),
            R"({"exact":true,"method":"kernel","a":{"kind":"point","geometry":"point","point":[0.0,0.0,0.0]},)"
            R"("b":{"kind":"point","geometry":"point","point":[3.0,4.0,0.0]},)"
            R"("distance":{"value":5.0,"pointA":[0.0,0.0,0.0],"pointB":[3.0,4.0,0.0],"delta":[3.0,4.0,0.0]},)"
            R"("centerDistance":5.0,"warnings":[]})");

  // Filled in by hand instead of measured, so that optional members can be combined freely, such
  // as an angle without a second entity.
  Measurement face;
  face.exact = false;
  face.method = "tessellation";
  face.tolerance = 0.05;
  face.a.kind = EntityKind::kFace;
  face.a.model_id = "m1";
  face.a.body_id = "c1/b0";
  face.a.id = 3;
  face.a.geometry = "plane";
  face.a.area = 2.5;
  face.a.normal = Vector3{0, 0, 1};
  face.a.bbox = kernel::meshing::BoundingBox{{0, 0, 0}, {1, 2, 3}};
  // The values are degrees, supplement and the kind of pair. Whole doubles are written with a
  // decimal, 30 as 30.0, while the integer id stays 3.
  face.angle = AngleResult{30, 150, "planes"};
  face.warnings = {"w"};
  EXPECT_EQ(measurement_json(face),
            R"({"exact":false,"method":"tessellation","tolerance":0.05,"a":{"kind":"face","modelId":"m1",)"
            R"("bodyId":"c1/b0","id":3,"geometry":"plane","area":2.5,"normal":[0.0,0.0,1.0],)"
            R"("bbox":{"min":[0.0,0.0,0.0],"max":[1.0,2.0,3.0]}},"angle":{"degrees":30.0,"supplement":150.0,)"
            R"("between":"planes"},"warnings":["w"]})");
}

}  // namespace
}  // namespace vantorel::core::check
