/*
 * Exercises the face selector on real bodies built by the kernel: a box, a cylinder with a split
 * wall and a drilled plate. Most tests build a selector with the chained helper and pass it
 * through one resolve wrapper, which supplies the body's listing, classification, box and a fixed
 * parameter scope. Expected ids and distances are worked out by hand from the body dimensions. The
 * remaining tests call the kernel distance source and the two distance functions directly,
 * including empty, NaN and zero-length input.
 */
#include "core/regen/selectors/face_selector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/regen/selectors/testing/selector_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::box_body;
using testing::cylinder_body;
using testing::ListedBody;
using testing::ops;
using Ids = std::vector<std::uint32_t>;
using part::AxisDirection;
using part::AxisName;
using part::BoundsFilter;
using part::ExprPoint3;
using part::FaceSelector;
using part::SurfaceKind;

// Box 10 × 20 × 30 from the origin. The kernel lists its faces as 0 bottom
// (-Z), 1 front (-Y), 2 right (+X), 3 back (+Y), 4 left (-X), 5 top (+Z).
const ListedBody& block() {
  // Built on first use and then shared by the tests, which only read it.
  static const ListedBody body = box_body({0, 0, 0}, {10, 20, 30});
  return body;
}
// Radius 3, height 10 along +Z: 0 bottom, 1 to 4 the quarters of the wall,
// 5 top.
const ListedBody& split_cylinder() {
  static const ListedBody body = cylinder_body({0, 0, 0}, {0, 0, 1}, 3, 10);
  return body;
}
// A 20 × 20 × 10 plate with a Ø6 hole through its middle.
const ListedBody& drilled_plate() {
  static const ListedBody body = [] {
    auto plate = ops().box({0, 0, 0}, {20, 20, 10}).value();
    // The drill runs from z = -1 to z = 11, past both faces of the plate, so the cut goes clean
    // through and no drill cap coincides with a plate face.
    auto drill = ops().cylinder({10, 10, -1}, {0, 0, 1}, 3, 12).value();
    return testing::list_body(ops().boolean(plate, drill, kernel::api::BooleanKind::Cut).value());
  }();
  return body;
}

// With w = 5 the diameter expression "w + 1" gives 6, the diameter of the split cylinder. The name
// q is left undefined on purpose for the error cases.
part::ParameterScope scope_with_w() {
  part::ParameterScope scope;
  scope.values["w"] = 5.0;
  return scope;
}

// With classify false the resolver gets no classification at all, as from a kernel that cannot
// classify. The default source is an empty function, so distances come from the resolver's own
// measure.
base::Result<Ids, std::string> resolve(const FaceSelector& s, const ListedBody& b, bool classify = true,
                                       const FaceDistanceSource& source = {}) {
  FaceClasses classes;
  if (classify) classes = std::span<const FaceClass>(b.classes);
  return resolve_face_selector(s, b.faces, classes, source, b.box, scope_with_w());
}

ExprPoint3 at(double x, double y, double z) { return {x, y, z}; }

// Selectors written as chains: Sel().normal(AxisDirection::kPosZ).ids({1}).
struct Sel {
  // Each setter returns the same object, so a chain fills one selector; the conversion at the end
  // hands out a copy.
  FaceSelector s;
  Sel& near(std::vector<ExprPoint3> v) { s.near = std::move(v); return *this; }
  Sel& plane(BoundsFilter v) { s.plane = v; return *this; }
  Sel& normal(AxisDirection v) { s.normal = v; return *this; }
  Sel& ids(Ids v) { s.ids = std::move(v); return *this; }
  Sel& surface(SurfaceKind v) { s.surface = v; return *this; }
  Sel& radius(part::Expr v) { s.radius = std::move(v); return *this; }
  Sel& diameter(part::Expr v) { s.diameter = std::move(v); return *this; }
  Sel& concave(bool v) { s.concave = v; return *this; }
  Sel& axis(AxisName v) { s.axis = v; return *this; }
  operator FaceSelector() const { return s; }  // NOLINT: implicit on purpose
};

struct Case {
  const char* name;
  FaceSelector selector;
  // A function instead of a reference, so a body is built when its case runs and not while the
  // table is being filled.
  const ListedBody& (*body)();
  Ids ids;              // expected, when `error` is empty
  std::string error;
};

TEST(ResolveFaceSelector, PicksTheHandCheckedFacesOfRealBodies) {
  // Near cases follow from the box size: (5, 10, 31) is 1 above the top, (5, -1, 15) is 1 in
  // front, and (11, 10, 15) is 1 beyond the right face, so adding id 0 gives {0, 2} after sorting.
  // Error texts are compared whole, which also pins the index in face.near[1] and the count of
  // faces that pass the filters.
  const Case cases[] = {
      {"normal +Z is the top only", Sel().normal(AxisDirection::kPosZ), block, {5}, ""},
      {"max_x side", Sel().plane(BoundsFilter::kMaxX), block, {2}, ""},
      {"min_z side facing down", Sel().plane(BoundsFilter::kMinZ).normal(AxisDirection::kNegZ), block, {0}, ""},
      {"near above the top", Sel().near({at(5, 10, 31)}), block, {5}, ""},
      {"near in front", Sel().near({at(5, -1, 15)}), block, {1}, ""},
      {"same near point twice", Sel().near({at(5, 10, 31), at(5, 10, 31)}), block, {5}, ""},
      {"ids sorted without repeats", Sel().ids({5, 2, 5}), block, {2, 5}, ""},
      {"near then ids", Sel().near({at(11, 10, 15)}).ids({0}), block, {0, 2}, ""},
      {"cylinder wall", Sel().surface(SurfaceKind::kCylinder), split_cylinder, {1, 2, 3, 4}, ""},
      {"radius 3", Sel().radius(3), split_cylinder, {1, 2, 3, 4}, ""},
      {"diameter from a parameter", Sel().diameter("w + 1"), split_cylinder, {1, 2, 3, 4}, ""},
      {"axis Z", Sel().axis(AxisName::kZ), split_cylinder, {1, 2, 3, 4}, ""},
      {"axis X", Sel().axis(AxisName::kX), split_cylinder, {}, "face selector matched no faces (body has 6 faces, 0 pass the filters)"},
      {"convex wall", Sel().concave(false), split_cylinder, {1, 2, 3, 4}, ""},
      {"a curved face never matches a normal", Sel().normal(AxisDirection::kPosX).surface(SurfaceKind::kCylinder), split_cylinder, {}, "face selector matched no faces (body has 6 faces, 0 pass the filters)"},
      {"only concave false on a box is valid", Sel().concave(false), block, {}, "face selector matched no faces (body has 6 faces, 0 pass the filters)"},
      {"empty selector", {}, block, {}, "empty face selector: give at least one of near, plane, normal, surface, radius, diameter, concave, axis, ids"},
      {"empty pick lists", Sel().near({}).ids({}), block, {}, "empty face selector: give at least one of near, plane, normal, surface, radius, diameter, concave, axis, ids"},
      {"radius and diameter", Sel().radius(3).diameter(6), split_cylinder, {}, "give either radius or diameter, not both"},
      {"unknown id", Sel().ids({7}), block, {}, "face id 7 does not exist (body has 6 faces)"},
      {"id filtered out", Sel().normal(AxisDirection::kPosZ).ids({1}), block, {}, "face selector matched no faces (body has 6 faces, 1 pass the filters)"},
      {"near names an unknown parameter", Sel().near({ExprPoint3{part::Expr("q"), 0, 0}}), block, {}, "face.near[0]: in expression \"q\": unknown name 'q'"},
      {"second near point fails", Sel().near({at(0, 0, 0), ExprPoint3{0, part::Expr("1/0"), 0}}), block, {}, "face.near[1]: in expression \"1/0\": division by zero"},
      {"radius expression fails", Sel().radius("1/0"), split_cylinder, {}, "faces.radius: in expression \"1/0\": division by zero"},
      {"diameter expression fails", Sel().diameter("q"), split_cylinder, {}, "faces.diameter: in expression \"q\": unknown name 'q'"},
  };
  for (const Case& c : cases) {
    // Adds the case name to a failure message, since all cases share the same assertions.
    SCOPED_TRACE(c.name);
    auto got = resolve(c.selector, c.body());
    if (!c.error.empty()) {
      // A failed ASSERT leaves the whole test, so the cases after it do not run; it also keeps
      // error() and the dereference below from being used on the wrong kind of result.
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.error);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, c.ids);
    }
  }
}

// The faces among `candidates` whose boundary passes through a point with
// x and y both beyond `at`.
Ids faces_reaching(const ListedBody& b, bool planar, double at) {
  // For the cylinder of radius 3 a limit of 2 selects the stretch of wall around 45°, where x and
  // y are both about 2.12. Points nearer to an axis have one coordinate below the limit.
  Ids out;
  for (const auto& f : b.faces) {
    if (f.planar != planar) continue;
    bool reaches = false;
    for (const auto& loop : f.loops)
      for (const auto& p : loop) reaches = reaches || (p.x > at && p.y > at);
    if (reaches) out.push_back(f.index);
  }
  return out;
}

TEST(ResolveFaceSelector, CurvedFacesOfSplitAndDrilledBodies) {
  // The quarter of the wall that holds the 45° line x = y > 0.
  const Ids quarter = faces_reaching(split_cylinder(), false, 2.0);
  // Guards the premise: if the kernel split the wall at 45°, two faces could reach this region and
  // the expected id would be ambiguous.
  ASSERT_EQ(quarter.size(), 1u);
  auto near_quarter = resolve(Sel().near({at(2.5, 2.5, 5)}).surface(SurfaceKind::kCylinder),
                              split_cylinder());
  ASSERT_TRUE(near_quarter.has_value()) << near_quarter.error();
  EXPECT_EQ(*near_quarter, quarter);
  // The plate's hole wall: its only curved faces, all concave; no convex one.
  Ids walls;
  // The expected ids are collected from the listing because the numbering of faces after a boolean
  // cut is not assumed.
  for (const auto& f : drilled_plate().faces)
    if (!f.planar) walls.push_back(f.index);
  ASSERT_FALSE(walls.empty());
  auto concave = resolve(Sel().concave(true), drilled_plate());
  ASSERT_TRUE(concave.has_value()) << concave.error();
  EXPECT_EQ(*concave, walls);
  // Diameter 6 is halved to 3, the radius of the drill that made the hole.
  auto by_diameter = resolve(Sel().diameter(6), drilled_plate());
  ASSERT_TRUE(by_diameter.has_value());
  EXPECT_EQ(*by_diameter, walls);
  // The flat faces of the plate do not count as convex, so nothing matches and the result is an
  // error.
  EXPECT_FALSE(resolve(Sel().concave(false), drilled_plate()).has_value());
}

TEST(ResolveFaceSelector, WithoutClassificationOnlyListedFiltersWork) {
  // A normal is read from the face listing, so this filter works without classification.
  auto by_normal = resolve(Sel().normal(AxisDirection::kPosZ), block(), false);
  ASSERT_TRUE(by_normal.has_value());
  EXPECT_EQ(*by_normal, Ids{5});
  const std::string classify = "this geometry kernel cannot classify faces (surface/radius/diameter/concave/axis)";
  // One selector for each kind of filter that needs a record; each must be refused up front
  // instead of ending as "matched no faces".
  for (const FaceSelector& s : std::vector<FaceSelector>{Sel().axis(AxisName::kZ), Sel().radius(3),
                                Sel().concave(true), Sel().surface(SurfaceKind::kPlane)}) {
    auto got = resolve(s, split_cylinder(), false);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), classify);
  }
  // The empty-selector check comes first, the radius conflict after.
  EXPECT_EQ(resolve({}, block(), false).error(),
            "empty face selector: give at least one of near, plane, normal, surface, radius, diameter, concave, axis, ids");
  EXPECT_EQ(resolve(Sel().radius(3).diameter(6), block(), false).error(), classify);
}

TEST(ResolveFaceSelector, DiameterHoldsHalfTheRadiusTolerance) {
  // The radius is off by 0.008, which lies between the two tolerances: within 0.01 for the radius
  // filter, beyond 0.005 for the diameter filter.
  const ListedBody wide = cylinder_body({0, 0, 0}, {0, 0, 1}, 3.008, 10);
  auto by_radius = resolve(Sel().radius(3), wide);
  ASSERT_TRUE(by_radius.has_value());
  EXPECT_EQ(*by_radius, (Ids{1, 2, 3, 4}));
  EXPECT_FALSE(resolve(Sel().diameter(6), wide).has_value());
}

TEST(ResolveFaceSelector, EqualDistancesGoToTheFaceListedFirst) {
  // (-1, -1, 15) lies √2 from the edge the front and left faces share.
  const FaceSelector s = Sel().near({at(-1, -1, 15)});
  // Faces 1 and 4 tie exactly here, because both measure to the same shared edge; the lower
  // position in the listing decides.
  auto own = resolve(s, block());
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(*own, Ids{1});
  // The same tie has to come out the same way when the distances are the kernel's.
  auto kernel_measured = resolve(s, block(), true, kernel_face_distances(ops().direct_edit(), block().shape));
  ASSERT_TRUE(kernel_measured.has_value());
  EXPECT_EQ(*kernel_measured, Ids{1});
}

TEST(ResolveFaceSelector, SourceIsAskedOncePerPointAndOwnMeasureCoversTheRest) {
  int calls = 0;
  // The source claims face 0 lies 0.5 away and knows nothing of faces 1 to 5.
  const FaceDistanceSource partial = [&calls](const Point3&) {
    ++calls;
    // A list of one entry covers only id 0; the other ids lie past its end and fall back to
    // face_point_distance.
    return std::optional<std::vector<double>>(std::vector<double>{0.5});
  };
  // For the second point the top is 0.1 away, closer than the claimed 0.5 of face 0, so each point
  // picks a different face and the result holds both.
  auto got = resolve(Sel().near({at(5, 10, 31), at(5, 10, 29.9)}), block(), true, partial);
  ASSERT_TRUE(got.has_value());
  // Point 1 is 1 mm over the top (own measure): the source's 0.5 wins. Point
  // 2 lies 0.1 mm inside below the top.
  EXPECT_EQ(*got, (Ids{0, 5}));
  // Two points, two calls: the source is not asked again for each of the six faces.
  EXPECT_EQ(calls, 2);
  // A filter that leaves one face picks it without asking.
  calls = 0;
  // The point lies on the bottom, 30 below the top, yet the top is chosen: with one face left
  // there is nothing to compare.
  auto single = resolve(Sel().near({at(0, 0, 0)}).normal(AxisDirection::kPosZ), block(), true, partial);
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(*single, Ids{5});
  EXPECT_EQ(calls, 0);
  // A source that cannot answer leaves the routine to its own measure.
  const FaceDistanceSource silent = [](const Point3&) { return std::optional<std::vector<double>>(); };
  auto fallback = resolve(Sel().near({at(5, 10, 31)}), block(), true, silent);
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(*fallback, Ids{5});
}

TEST(KernelFaceDistances, AnswersPerFaceIdAndNothingWithoutKernelOrBody) {
  auto source = kernel_face_distances(ops().direct_edit(), block().shape);
  // The point is 2 above the top at z = 30 and 32 above the bottom at z = 0, which checks that
  // entries are placed by face id.
  auto answer = source(Point3{5, 10, 32});
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->size(), 6u);
  EXPECT_NEAR((*answer)[5], 2.0, 1e-9);
  EXPECT_NEAR((*answer)[0], 32.0, 1e-9);
  // A missing kernel or body shows only when the source is called: building it succeeds and the
  // call gives no answer.
  EXPECT_FALSE(kernel_face_distances(nullptr, block().shape)(Point3{0, 0, 0}).has_value());
  EXPECT_FALSE(kernel_face_distances(ops().direct_edit(), std::nullopt)(Point3{0, 0, 0}).has_value());
  // The kernel refuses a point that is not finite: no answer, no error.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(source(Point3{nan, 0, 0}).has_value());
}

// Takes the position in the listing as the face id, which holds for bodies listed in id order;
// at() throws on an id past the end.
const kernel::api::ListedFace& face(const ListedBody& b, std::uint32_t id) { return b.faces.at(id); }

TEST(FacePointDistance, HeightInsideBoundaryOutsideAndHoleBoundary) {
  const auto& top = face(block(), 5);
  // Above and below the face the height counts without sign: 35 - 30 = 5 and 30 - 27 = 3.
  EXPECT_DOUBLE_EQ(face_point_distance(top, {5, 10, 35}), 5.0);
  EXPECT_DOUBLE_EQ(face_point_distance(top, {5, 10, 27}), 3.0);
  EXPECT_NEAR(face_point_distance(top, {15, 10, 30}), 5.0, 1e-12);  // beside: to the edge x = 10
  // The corner is 3 away in x and 4 in y, so the distance is 5. The edges must be clamped to their
  // ends for this; their extended lines would be nearer.
  EXPECT_NEAR(face_point_distance(top, {13, 24, 30}), 5.0, 1e-12);  // beyond the corner (10, 20)
  // Over the hole of the drilled plate's top: to the hole's rim, √(3² + 2²)
  // on the circle (the listed loop is its polygon).
  const auto& plate = drilled_plate();
  const kernel::api::ListedFace* plate_top = nullptr;
  for (const auto& f : plate.faces)
    if (f.planar && f.normal && f.normal->z > 0.5) plate_top = &f;
  ASSERT_NE(plate_top, nullptr);
  // One outer loop and one hole are required for the next two checks to reach the hole branch.
  ASSERT_EQ(plate_top->loops.size(), 2u);
  // The point is 2 above the plane on the hole's axis, so the plane height of 2 must not be
  // returned. The tolerance is loose because a polygon's edges run slightly inside the true
  // circle.
  EXPECT_NEAR(face_point_distance(*plate_top, {10, 10, 12}), std::sqrt(13.0), 0.01);
  // Over solid material, away from the hole, the same face gives the plain height 12 - 10.
  EXPECT_DOUBLE_EQ(face_point_distance(*plate_top, {2, 2, 12}), 2.0);
  // A curved face measures to its boundary.
  const auto& quarter = face(split_cylinder(), 1);
  // The nearest boundary point is (3, 0, 10) on the upper rim, 5 below the query point.
  EXPECT_NEAR(face_point_distance(quarter, {3, 0, 15}), 5.0, 1e-9);
}

TEST(PolylineDistance, EmptyOnePointSegmentsAndZeroLengthSegments) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(polyline_distance({}, {0, 0, 0}), inf);
  const Point3 one[] = {{3, 4, 0}};
  // A single point has no segments, so it is measured directly: 3 and 4 give 5.
  EXPECT_DOUBLE_EQ(polyline_distance(one, {0, 0, 0}), 5.0);
  const Point3 path[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  EXPECT_DOUBLE_EQ(polyline_distance(path, {5, -2, 0}), 2.0);   // foot inside the first segment
  EXPECT_DOUBLE_EQ(polyline_distance(path, {12, 5, 0}), 2.0);   // the second
  EXPECT_DOUBLE_EQ(polyline_distance(path, {-3, -4, 0}), 5.0);  // clamped to the start
  const Point3 repeated[] = {{1, 1, 1}, {1, 1, 1}};
  // Both ends coincide, so the squared length is 0 and the distance is taken to the first point, 3
  // - 1 = 2.
  EXPECT_DOUBLE_EQ(polyline_distance(repeated, {1, 1, 3}), 2.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Point3 with_nan[] = {{nan, 0, 0}, {0, 0, 0}, {0, 4, 0}};
  // The remaining segment runs along the y axis from 0 to 4; its nearest point to (1, 2, 0) is (0,
  // 2, 0), 1 away.
  EXPECT_DOUBLE_EQ(polyline_distance(with_nan, {1, 2, 0}), 1.0);  // the NaN segment is ignored
}

}  // namespace
}  // namespace vantorel::core::regen
