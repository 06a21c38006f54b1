/*
 * Builds small synthetic bodies face by face and edge by edge, then checks what the fillet,
 * chamfer and plane recognisers report for them. The helper structs hold a BodyBuilder whose
 * classification and edge records go straight to the recognisers, so a test can alter a record
 * between building and recognising. Faces have to be added before the edges that name them,
 * because edges refer to faces by the ids the builder returns. The last test runs the whole pass
 * over a body, where holes claim their faces before fillets are sought.
 */
#include "core/check/recognize/blends.hpp"

#include <gtest/gtest.h>

#include "core/check/recognize/body_features.hpp"
#include "core/check/recognize/testing/recognize_test_support.hpp"

namespace vantorel::core::check {
namespace {

using namespace testing;

// A blend strip between a top face (normal +z) and a front face (normal
// +y, or tilted by `front_normal`) along the x axis, from x = x0 to x1:
// rails e0 (with the top) and e2 (with the front), ends e1 and e3 shared
// with the faces before and after it.
struct Strip {
  std::uint32_t face, rail_top, rail_front, end_start, end_finish;
};

// Each rail lies r away from the corner line y = z = 0, one on the top and one on the front, so
// the rails are r·√2 apart whatever radius the face itself stores. The tests use this to tell a
// stored radius from one derived from the rails. Only the rails get line geometry; the ends are
// known by their faces alone.
Strip add_strip(BodyBuilder& b, FaceClass kind, std::uint32_t top, std::uint32_t front, double x0, double x1,
                double r, std::uint32_t before, std::uint32_t after) {
  Strip s;
  s.face = b.face(std::move(kind));
  s.rail_top = b.edge({s.face, top}, true, kConvex);
  s.end_start = b.edge({s.face, before});
  s.rail_front = b.edge({s.face, front}, true, kConvex);
  s.end_finish = b.edge({s.face, after});
  // The order rail, end, rail, end makes the rails opposite edges of the loop, which is how a
  // four-edge strip is told from its ends.
  b.loops(s.face, {{s.rail_top, s.end_start, s.rail_front, s.end_finish}});
  b.line_item(s.rail_top, {x0, -r, 0}, {x1, -r, 0});
  b.line_item(s.rail_front, {x0, 0, -r}, {x1, 0, -r});
  return s;
}

// Top and front are perpendicular and meet in the line y = z = 0, where the strips are laid; left
// and right close the body at x = 0 and x = 10. Strips are added afterwards by each test.
struct BlendBody {
  BodyBuilder b;
  std::uint32_t top, front, left, right;
  BlendBody() {
    top = b.face(plane({0, 0, 1}, {0, -5, 0}, 100));
    front = b.face(plane({0, 1, 0}, {0, 0, -5}, 100));
    left = b.face(plane({-1, 0, 0}, {0, 0, 0}, 50));
    right = b.face(plane({1, 0, 0}, {10, 0, 0}, 50));
  }
  std::vector<RecognizedFillet> fillets() {
    // A fresh set for each call keeps faces taken by one recognition from hiding strips in the
    // next.
    ConsumedFaces consumed;
    return recognize_fillets(b.c, b.edges, consumed);
  }
};

// The axis runs along x at y = z = -r, at distance r from both the top and the front, so the
// cylinder is tangent to them. The sample point lies close to the surface: for r = 2 it is 1.4·√2,
// about 1.98, from the axis.
FaceClass round(double r, bool concave = false) {
  return cylinder({1, 0, 0}, {0, -r, -r}, r, concave, {0, -0.3 * r, -0.3 * r});
}

TEST(FilletRecognitionTest, ConvexEdgeBlendIsOneFilletOfItsCylinderRadius) {
  for (const bool concave : {false, true}) {
    BlendBody body;
    const Strip s = add_strip(body.b, round(2, concave), body.top, body.front, 0, 10, 2, body.left, body.right);
    const auto fillets = body.fillets();
    ASSERT_EQ(fillets.size(), 1u);
    EXPECT_EQ(fillets[0].id, "r1");
    EXPECT_EQ(fillets[0].face_ids, (std::vector<std::uint32_t>{s.face}));
    EXPECT_EQ(fillets[0].radius, 2.0);
    // The rails are marked kConvex in both rounds of the loop, so the result has to follow the
    // concave flag of the face and not the convexity of its edges.
    EXPECT_EQ(fillets[0].convex, !concave);
    EXPECT_EQ(fillets[0].near.size(), 1u);
  }
}

TEST(FilletRecognitionTest, TangentStripsChainWhileTheirRadiiAgree) {
  // The second radius is compared with the seed's 2.0: a difference of 0.0005 still joins the
  // strips into one fillet, while 0.002 splits them.
  struct Case {
    double second_radius;
    std::size_t fillets;
  } cases[] = {{2.0, 1}, {2.0005, 1}, {2.002, 2}};
  for (const Case& k : cases) {
    BlendBody body;
    const Strip a = add_strip(body.b, round(2), body.top, body.front, 0, 5, 2, body.left, body.right);
    FaceClass next = round(k.second_radius);
    // A different surface kind with an agreeing radius must not break the chain, as where a
    // straight blend runs into a curved one.
    next.kind = SurfaceKind::Torus;
    // The rails are still laid out for radius 2, so the 2.002 expected below can only come from
    // the radius stored on the face.
    const Strip b2 = add_strip(body.b, next, body.top, body.front, 5, 10, 2, a.face, body.right);
    // The first strip's far end is the edge the second one starts from.
    body.b.c.edge_classes[a.end_finish].faces = {a.face, b2.face};
    const auto fillets = body.fillets();
    ASSERT_EQ(fillets.size(), k.fillets) << k.second_radius;
    if (k.fillets == 1) {
      EXPECT_EQ(fillets[0].face_ids, (std::vector<std::uint32_t>{a.face, b2.face}));
    } else {
      EXPECT_EQ(fillets[1].id, "r2");
      EXPECT_EQ(fillets[1].radius, 2.002);
    }
  }
}

TEST(FilletRecognitionTest, FreeformStripTakesItsRadiusFromTheRails) {
  BlendBody body;
  FaceClass free;
  free.kind = SurfaceKind::Freeform;
  // The rails are the ends of a quarter arc, whose chord is 2·r·sin 45°. With a chord of 3·√2 that
  // gives r = 3, although the face states no radius.
  add_strip(body.b, free, body.top, body.front, 0, 10, 3, body.left, body.right);
  auto fillets = body.fillets();
  ASSERT_EQ(fillets.size(), 1u);
  // Rails 3·√2 apart between faces at 90°: the radius is 3.
  EXPECT_EQ(fillets[0].radius, 3.0);

  // Against a neighbour without a normal (a cone) no radius is derived.
  BlendBody cone_body;
  cone_body.b.c.face_classes[cone_body.front].kind = SurfaceKind::Cone;
  cone_body.b.c.face_classes[cone_body.front].normal.reset();
  add_strip(cone_body.b, free, cone_body.top, cone_body.front, 0, 10, 3, cone_body.left, cone_body.right);
  fillets = cone_body.fillets();
  ASSERT_EQ(fillets.size(), 1u);
  // The strip still counts as a fillet; only its radius stays empty, so users of the record must
  // be ready for a fillet without one.
  EXPECT_FALSE(fillets[0].radius);
}

TEST(FilletRecognitionTest, BandBetweenTwoClosedEdgesIsAFilletOnItsOwn) {
  BodyBuilder b;
  const auto floor = b.face(plane({0, 0, 1}, {0, 0, 0}));
  const auto boss = b.face(cylinder({0, 0, 1}, {0, 0, 0}, 4, false, {4, 0, 5}));
  FaceClass band;
  band.kind = SurfaceKind::Torus;
  band.radius = 1.0;
  band.concave = true;
  const auto f = b.face(band);
  const auto low = b.edge({f, floor}, true);
  const auto high = b.edge({f, boss}, true);
  // Two loops of one edge each make this a band. It has no end edges to chain across, so it forms
  // a fillet alone, and its rails need no line geometry because the radius is stored on the face.
  b.loops(f, {{low}, {high}});
  ConsumedFaces consumed;
  const auto fillets = recognize_fillets(b.c, b.edges, consumed);
  ASSERT_EQ(fillets.size(), 1u);
  EXPECT_EQ(fillets[0].face_ids, (std::vector<std::uint32_t>{f}));
  EXPECT_FALSE(fillets[0].convex);
  EXPECT_TRUE(consumed.contains(f));
}

TEST(FilletRecognitionTest, SharpRailsOrConsumedFacesAreNoStrips) {
  BlendBody body;
  const Strip s = add_strip(body.b, round(2), body.top, body.front, 0, 10, 2, body.left, body.right);
  // The strip is still valid at this point, so the empty result is due to the consumed face alone.
  // The sharp rail is tried afterwards with an empty set, which keeps the two reasons apart.
  ConsumedFaces consumed{s.face};
  EXPECT_TRUE(recognize_fillets(body.b.c, body.b.edges, consumed).empty());
  // One sharp rail is enough to reject the strip, even though the other stays smooth.
  body.b.c.edge_classes[s.rail_front].smooth = false;
  EXPECT_TRUE(body.fillets().empty());
}

// A cube corner edge along x bevelled by a plane meeting the top (+z) and
// the front (−y) faces; setbacks `d_top` and `d_front`.
struct Bevel {
  BodyBuilder b;
  std::uint32_t face;
  Bevel(double d_top, double d_front, double length = 20, std::uint8_t convexity = kConvex) {
    const auto top = b.face(plane({0, 0, 1}, {0, 5, 0}));
    const auto front = b.face(plane({0, -1, 0}, {0, 0, -5}));
    const auto left = b.face(plane({-1, 0, 0}, {0, 0, 0}));
    const auto right = b.face(plane({1, 0, 0}, {length, 0, 0}));
    // The setbacks fix the tilt: the angle to the top normal is atan(d_top / d_front), and the
    // angle to the front normal is its complement. Setbacks 2 and 2 give 45° twice; 2 and 2.2 give
    // about 42.3° and 47.7°.
    const Vector3 n = kernel::core::normalize(Vector3{0, -d_top, d_front});
    face = b.face(plane(n, {length / 2, -d_front / 2, -d_top / 2}));
    const auto rail_top = b.edge({face, top}, false, convexity);
    const auto e1 = b.edge({face, left}, false, convexity);
    const auto rail_front = b.edge({face, front}, false, convexity);
    const auto e3 = b.edge({face, right}, false, convexity);
    b.loops(face, {{rail_top, e1, rail_front, e3}});
    b.line_item(rail_top, {0, -d_front, 0}, {length, -d_front, 0});
    b.line_item(rail_front, {0, 0, -d_top}, {length, 0, -d_top});
    b.line_item(e1, {0, -d_front, 0}, {0, 0, -d_top});
    b.line_item(e3, {length, -d_front, 0}, {length, 0, -d_top});
  }
  std::vector<RecognizedChamfer> chamfers(double model_size = 50) {
    ConsumedFaces consumed;
    return recognize_chamfers(b.c, b.edges, model_size, consumed);
  }
};

TEST(ChamferRecognitionTest, EqualBevelIsAChamferWithWidthAndSetback) {
  Bevel bevel(2, 2);
  const auto found = bevel.chamfers();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "c1");
  EXPECT_EQ(found[0].face_ids, (std::vector<std::uint32_t>{bevel.face}));
  // The width is the distance between the rails, √(2² + 2²), rounded to six decimals, which is why
  // an exact comparison holds. At 45° the setback is the width divided by √2, here 2.
  EXPECT_EQ(found[0].width, 2.828427);
  EXPECT_EQ(found[0].distance, 2.0);
  EXPECT_TRUE(found[0].convex);
}

TEST(ChamferRecognitionTest, UnevenSteepNarrowOrUnclassifiedBevelsAreNoChamfers) {
  // The numbers of each case are chosen to fail on the stated ground. With setbacks 1 and 12 the
  // width is about 12.04, and rails of 40 keep it under half their length, so the angles decide.
  // With rails of 5 the width 2.83 exceeds 2.5, and with a model size of 3 the setback 2 exceeds
  // 1.5.
  struct Case {
    const char* what;
    double d_top, d_front, length;
    std::uint8_t convexity;
    double model_size;
  } cases[] = {
      {"setbacks 2 and 2.2: angles differ by more than a degree", 2, 2.2, 20, kConvex, 50},
      {"setbacks 1 and 12: angles far apart", 1, 12, 40, kConvex, 50},
      {"wider than half the shorter rail", 2, 2, 5, kConvex, 50},
      {"convexity not classified", 2, 2, 20, kUndetermined, 50},
      {"setback beyond half the model", 2, 2, 20, kConvex, 3},
  };
  for (const Case& c : cases) EXPECT_TRUE(Bevel(c.d_top, c.d_front, c.length, c.convexity).chamfers(c.model_size).empty()) << c.what;
}

TEST(PlaneListingTest, LargestFirstEqualAreasByFaceIdAtMostAHundred) {
  BodyBuilder box;
  // The position in this array is the face id, so the two faces of 200 come out as 1, 3, those of
  // 100 as 4, 5 and those of 50 as 0, 2.
  const double areas[] = {50, 200, 50, 200, 100, 100};
  for (const double a : areas) box.face(plane({0, 0, 1}, {0, 0, 0}, a));
  PlaneList listed = list_planes(box.c);
  std::vector<std::uint32_t> order;
  for (const auto& p : listed.planes) order.push_back(p.face_id);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 3, 4, 5, 0, 2}));
  EXPECT_EQ(listed.omitted, 0u);

  BodyBuilder many;
  for (int i = 0; i < 150; ++i) many.face(plane({0, 0, 1}, {0, 0, 0}, static_cast<double>(i)));
  // The cylinder is neither listed nor counted as omitted: 150 planes give 100 listed and 50
  // omitted.
  many.face(round(1));
  listed = list_planes(many.c);
  ASSERT_EQ(listed.planes.size(), 100u);
  EXPECT_EQ(listed.planes.front().face_id, 149u);
  EXPECT_EQ(listed.omitted, 50u);
}

TEST(BodyFeaturesTest, HoleWallsAreNeverFilletsButQuarterRoundsAre) {
  BodyBuilder b;
  const auto top = b.face(plane({0, 0, 1}, {0, 0, 10}, 400), {square(10, 10)});
  const auto bottom = b.face(plane({0, 0, -1}, {0, 0, 0}, 400), {square(10, 0)});
  // A full-turn hole wall whose seam makes a two-loop band with smooth edges.
  const auto wall = b.face(cylinder({0, 0, 1}, {0, 0, 0}, 2, true, {2, 0, 5}), {arc(0, 0, 10, 2), arc(0, 0, 0, 2)});
  const auto up = b.edge({top, wall}, true);
  const auto down = b.edge({bottom, wall}, true);
  b.loops(wall, {{up}, {down}});
  // A concave quarter round between the bottom and a side wall.
  const auto side = b.face(plane({1, 0, 0}, {-10, 0, 5}, 100));
  // The corners lie in two directions 90° apart about the axis, too small a turn for a hole. The
  // face therefore stays unconsumed and is free to become a fillet.
  const auto quarter = b.face(cylinder({0, 1, 0}, {-8, 0, 2}, 2, true, {-9, 0, 1}),
                              {{{-10, -10, 2}, {-10, 10, 2}, {-8, 10, 0}, {-8, -10, 0}}});
  const auto r1 = b.edge({quarter, side}, true);
  const auto e1 = b.edge({quarter, top});
  const auto r2 = b.edge({quarter, bottom}, true);
  const auto e2 = b.edge({quarter, top});
  b.loops(quarter, {{r1, e1, r2, e2}});
  const BodyFeatures f = recognize_body_features("b0", b.c, b.faces, b.edges, 30);
  EXPECT_EQ(f.body_id, "b0");
  EXPECT_EQ(f.faces, 5u);
  ASSERT_EQ(f.holes.size(), 1u);
  // The smooth two-loop wall also has the shape of a fillet band, so a single fillet below shows
  // that the hole claimed it first.
  EXPECT_EQ(f.holes[0].wall_face_ids, (std::vector<std::uint32_t>{wall}));
  ASSERT_EQ(f.fillets.size(), 1u);
  EXPECT_EQ(f.fillets[0].face_ids, (std::vector<std::uint32_t>{quarter}));
  EXPECT_EQ(f.fillets[0].radius, 2.0);
  EXPECT_FALSE(f.fillets[0].convex);
  EXPECT_EQ(f.planes.size(), 3u);
}

}  // namespace
}  // namespace vantorel::core::check
