/*
 * Pins down the body text of curves and surfaces from both sides: what the writers emit, character
 * by character, and which texts the readers accept or refuse, with the exact sentence. Sample
 * geometry from the shared test helpers is written, read and written again, and the two texts are
 * compared, so the text itself serves as the equality test. Hand-written texts then cover
 * alternative spellings, malformed input, the degree bounds of B-splines and the way T-mesh
 * connections are linked. The last test checks that a number that is not finite leaves the writer
 * as an exception and never as text.
 */
#include "kernel/adapter/bodies/body_geometry_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/testing/body_test_geometry.hpp"

namespace vantorel::kernel::adapter::bodies {
namespace {

using namespace testing;

// Writes, reads and writes again. Equal texts show that no coordinate lost digits on the way,
// which comparing evaluated points within a tolerance would not show. The text is streamed into
// failures because the loop gives no other hint which curve broke.
TEST(BodyGeometryText, EveryCurveKindReadsBackToTheSameText) {
  for (const geo::Curve& curve : every_curve_kind()) {
    const std::string text = curve_text(curve);
    auto back = curve_from_text(text);
    ASSERT_TRUE(back) << text << "\n" << back.error().text();
    EXPECT_EQ(curve_text(back.value()), text);
    // Compares the variant index as well, so that a curve that came back as another kind with the
    // same look fails here.
    EXPECT_EQ(back.value().kind.index(), curve.kind.index());
    const auto [t0, t1] = curve.parameter_range();
    // A point 70% along the range, away from both ends, where a wrong inner control point or
    // weight would be hidden by clamped knots. With the range [0, 10] it is t = 7.
    const double t = 0.3 * t0 + 0.7 * t1;
    const Point3 p = curve.evaluate(t), q = back.value().evaluate(t);
    // Some parameters may give no finite point, and NaN compares unequal to itself, so an exact
    // comparison would then fail even for identical curves.
    if (std::isfinite(p.x)) {
      EXPECT_EQ(p.x, q.x) << text;
    }
  }
}

// The same round trip as for curves, but without evaluating: text and variant index are the whole
// comparison here.
TEST(BodyGeometryText, EverySurfaceKindReadsBackToTheSameText) {
  for (const geo::Surface& surface : every_surface_kind()) {
    const std::string text = surface_text(surface);
    auto back = surface_from_text(text);
    ASSERT_TRUE(back) << text << "\n" << back.error().text();
    EXPECT_EQ(surface_text(back.value()), text);
    EXPECT_EQ(back.value().kind.index(), surface.kind.index());
  }
}

// Compares whole strings, so a change in member order, spacing or number format fails here even if
// the reader would still accept the result. The line's second point holds -0.0 and 1e-7 to fix the
// sign of zero and the short exponent form.
TEST(BodyGeometryText, WritesCompactMembersInDeclarationOrder) {
  EXPECT_EQ(curve_text(line()),
            R"({"Line":[{"x":0.0,"y":0.0,"z":0.0},{"x":10.0,"y":-0.0,"z":1e-7}]})");
  // The range is written as stored, here running downwards from 0.25 to -1.5, and the unit conic
  // has no data of its own, hence "curve":null. The transform goes by columns: x holds 2, 0, 7.
  EXPECT_EQ(uv_curve_text(conic(geo::UnitConic::Hyperbola, false)),
            R"({"Conic":{"Hyperbola":{"entity":{"curve":null,"range":[0.25,-1.5]},)"
            R"("transform":{"x":{"x":2.0,"y":0.0,"z":7.0},"y":{"x":0.5,"y":1.0,"z":0.0},"z":{"x":3.0,"y":4.0,"z":1.0}},)"
            R"("orientation":false}}})");
  // A translation by 10 along x shows the column layout: the 10 must appear in member w, the last
  // column, and not spread over the fourth entries of x, y and z.
  const geo::Surface translated =
      geo::SphericalSurface{geo::Sphere{Point3(0, 0, 0), 1}, Matrix4::from_translation(Vector3(10, 0, 0)), true};
  EXPECT_EQ(surface_text(translated),
            R"({"SphericalSurface":{"entity":{"center":{"x":0.0,"y":0.0,"z":0.0},"radius":1.0},)"
            R"("transform":{"x":{"x":1.0,"y":0.0,"z":0.0,"w":0.0},"y":{"x":0.0,"y":1.0,"z":0.0,"w":0.0},)"
            R"("z":{"x":0.0,"y":0.0,"z":1.0,"w":0.0},"w":{"x":10.0,"y":0.0,"z":0.0,"w":1.0}},"orientation":true}})");
  // Each point has four connection slots, and a link appears at both ends in opposite slots. Point
  // 0 lists [2,0.5] in slot 0, and point 2 answers with [0,0.5] in slot 2. A slot [null,1.0] has
  // an interval but no neighbour, while a bare null is an empty slot.
  EXPECT_EQ(surface_text(tspline()),
            R"({"TsplineSurface":{"points":[[{"x":0.0,"y":0.0,"z":0.0},[0.0,0.0]],)"
            R"([{"x":1.0,"y":0.0,"z":0.5},[1.0,-1.0]],[{"x":0.0,"y":1.0,"z":-0.5},[-1.0,-0.5]]],)"
            R"("connections":[[[2,0.5],[1,2.0],[null,1.0],[null,1.0]],[[null,3.0],[null,1.0],[null,1.0],[0,2.0]],)"
            R"([[null,1.0],[null,1.0],[0,0.5],null]]}})");
}

// Both texts of a case must read to values that write the same text. The pairs vary one thing
// after another: records as arrays or objects, members out of order, unknown members such as
// "degree" or "w" in a three-dimensional point, blanks, and the name RevolutedCurve for
// RevolutionSurface.
TEST(BodyGeometryText, ReadsEitherRecordFormAndTheOlderRevolutionName) {
  struct Case {
    const char* a;
    const char* b;
  };
  const Case cases[] = {
      {R"({"Line":[{"x":0,"y":0,"z":0},{"x":10,"y":0,"z":0}]})", R"({"Line":[[0,0,0],[10,0,0]]})"},
      {R"({"BsplineCurve":{"knot_vec":[0,0,1,1],"control_points":[[0,0,0],[1,0,0]]}})",
       R"( { "BsplineCurve" : { "control_points":[{"z":0,"y":0,"x":0,"w":9},[1,0,0]], "degree":3, "knot_vec":[0,0,1,1]} } )"},
      {R"({"Plane":[[0,0,0],[1,0,0],[0,1,0]]})", R"({"Plane":{"q":[0,1,0],"extra":{"a":[1]},"o":[0,0,0],"p":[1,0,0]}})"},
      {R"({"RevolutionSurface":{"entity":{"curve":{"Line":[[1,0,0],[1,0,1]]},"revolution":{"origin":[0,0,0],"axis":[0,0,1]}},)"
       R"("transform":[[1,0,0,0],[0,1,0,0],[0,0,1,0],[10,20,30,1]],"orientation":true}})",
       R"({"RevolutedCurve":[[{"Line":[[1,0,0],[1,0,1]]},[[0,0,0],[0,0,1]]],)"
       R"({"w":[10,20,30,1],"x":[1,0,0,0],"y":[0,1,0,0],"z":[0,0,1,0]},true]})"},
  };
  for (const Case& c : cases) {
    // Picks the reader from the first text. Offset 2 is where the kind's name starts after the
    // brace and the quote, so a "Line" nested deeper, as in the revolution case, does not make the
    // text a curve. New texts in `a` must therefore start without blanks.
    const bool is_curve = std::string_view(c.a).find("Line") == 2 || std::string_view(c.a).find("Bspline") == 2;
    if (is_curve) {
      auto a = curve_from_text(c.a), b = curve_from_text(c.b);
      ASSERT_TRUE(a && b) << c.b;
      EXPECT_EQ(curve_text(a.value()), curve_text(b.value()));
    } else {
      auto a = surface_from_text(c.a), b = surface_from_text(c.b);
      ASSERT_TRUE(a) << a.error().text();
      ASSERT_TRUE(b) << b.error().text();
      EXPECT_EQ(surface_text(a.value()), surface_text(b.value()));
    }
  }
}

// The sentences are part of the contract and are compared in full. Where a text breaks several
// rules, the expected sentence also fixes which check comes first.
TEST(BodyGeometryText, RefusesMalformedValuesWithTheReadersSentence) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The knot cases separate checks that lie close together. [0,1,0.5] fails on order while the
  // list is read; two knots over two points fail because the knots must outnumber the points;
  // [0,0.000001] over one point passes that count but its ends are so near that they count as one
  // value.
  const Case curves[] = {
      {R"("Line")", "invalid type: unit variant, expected newtype variant"},
      {R"({"Circle":1})", "unknown variant `Circle`, expected one of `Line`, `BsplineCurve`, `NurbsCurve`, "
                          "`ParameterCurve`, `IntersectionCurve`"},
      {R"({"Line":[[0,0,0]]})", "invalid length 1, expected tuple struct Line with 2 elements"},
      {R"({"Line":[[0,0,0],[1,0,0]],"BsplineCurve":{}})", "expected value"},
      {R"({"Line":[[0,0],[1,0,0]]})", "invalid length 2, expected struct Point3 with 3 elements"},
      {R"({"Line":[{"x":1,"x":1,"y":2,"z":3},[1,0,0]]})", "duplicate field `x`"},
      {R"({"Line":[{"x":1,"y":null,"z":3},[1,0,0]]})", "invalid type: null, expected f64"},
      {R"({"BsplineCurve":{"knot_vec":[0,1,0.5],"control_points":[[0,0,0]]}})",
       "This knot vector is not sorted."},
      {R"({"BsplineCurve":{"knot_vec":[0,1],"control_points":[]}})",
       "The control point must not be empty."},
      {R"({"BsplineCurve":[[0,1],[[0,0,0],[1,0,0]]]})",
       "The knot vector must be more than the control points.\nthe length of knot_vec: 2\n"
       "the number of control points: 2"},
      {R"({"BsplineCurve":[[0,0.000001],[[0,0,0]]]})", "This knot vector consists single value."},
      {R"({"IntersectionCurve":[{"Plane":[[0,0,0],[1,0,0],[0,1,0]]},{"Plane":[[0,0,0],[1,0,0],[0,0,1]]},)"
       R"({"Line":[[0,0,0],[1,0,0]]},null]})",
       "invalid length 4, expected struct SurfaceCurve with 5 elements"},
      {R"({"ParameterCurve":{"curve":{"Conic":{"Ellipse":{"entity":{"curve":0,"range":[0,1]},)"
       R"("transform":[[1,0,0],[0,1,0],[0,0,1]],"orientation":true}}},"surface":{"Plane":[[0,0,0],[1,0,0],[0,1,0]]}}})",
       "invalid type: integer `0`, expected unit"},
      {R"({"ParameterCurve":{"curve":{"Spiral":[]},"surface":{"Plane":[[0,0,0],[1,0,0],[0,1,0]]}}})",
       "unknown variant `Spiral`, expected one of `Line`, `Polyline`, `Conic`, `BsplineCurve`, `NurbsCurve`"},
  };
  for (const Case& c : curves) {
    auto read = curve_from_text(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.error) << c.text;
  }
  // The irregular net has a first row of three points and a second of two. Of the T-mesh cases,
  // [0,1.0] joins point 0 to itself, [1,1.0] names an index equal to the number of points, and the
  // last two have too few slots or too few values in a slot.
  const Case surfaces[] = {
      {R"({"Sphere":1})", "unknown variant `Sphere`, expected one of `Plane`, `BsplineSurface`, `NurbsSurface`, "
                          "`RevolutedCurve`, `RevolutionSurface`, `TsplineSurface`, `SphericalSurface`, "
                          "`ToroidalSurface`"},
      {R"({"Plane":{"o":[0,0,0],"p":[1,0,0]}})", "missing field `q`"},
      {R"({"BsplineSurface":{"knot_vecs":{"u":[]},"control_points":[]}})",
       "invalid type: map, expected a tuple of size 2"},
      {R"({"BsplineSurface":{"knot_vecs":[[0,0,1,1],[0,0,0,1,1,1]],"control_points":[[[0,0,0],[0,1,0],[0,2,0]],)"
       R"([[1,0,0],[1,1,0]]]}})",
       "The number of control points is irregular"},
      {R"({"SphericalSurface":{"entity":{"center":[0,0,0],"radius":1},"transform":[[1,0,0,0],[0,1,0,0],[0,0,1,0],)"
       R"([0,0,0,1]],"orientation":1}})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"TsplineSurface":{"points":[[[0,0,0],[0,0]]],"connections":[[[0,1.0],null,null,null]]}})",
       "A control point with the same knot coordinates already exists."},
      {R"({"TsplineSurface":{"points":[[[0,0,0],[0,0]]],"connections":[[[1,1.0],null,null,null]]}})",
       "a T-mesh connection names point 1 of 1"},
      {R"({"TsplineSurface":{"points":[],"connections":[[null,null,null]]}})",
       "invalid length 3, expected an array of length 4"},
      {R"({"TsplineSurface":{"points":[],"connections":[[[3],null,null,null]]}})",
       "invalid length 1, expected a tuple of size 2"},
  };
  for (const Case& c : surfaces) {
    auto read = surface_from_text(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.error) << c.text;
  }
}

// The knots [0 … 0, 1 … 1] with `ends` copies of each end.
std::string clamped_knots(std::size_t ends) {
  // With `ends` = 2 the text is [0,0,1,1]. Over n points such a list has the degree 2 * ends - n -
  // 1, which is how the cases below choose their degrees.
  std::string text = "[";
  for (std::size_t i = 0; i < 2 * ends; ++i) text += (i == 0 ? "" : ",") + std::string(i < ends ? "0" : "1");
  return text + "]";
}

// For n = 2 this gives [[0,0,0],[1,0,0]], which also serves as one row of a surface's control
// points.
std::string points_on_x(std::size_t n) {
  std::string text = "[";
  for (std::size_t i = 0; i < n; ++i) text += (i == 0 ? "[" : ",[") + std::to_string(i) + ",0,0]";
  return text + "]";
}

// Imported B-splines are held to a degree below their control-point count
// and of at most 64; body texts to the same, so that no evaluation meets a
// knot span without its points or a degree that costs without bound.
TEST(BodyGeometryText, RefusesBsplinesBeyondTheImportBounds) {
  // The common start of the refusals; each case adds its own knot count and degree.
  const std::string too_high = "This knot vector is too short compared to the degree.\n"
                               "the length of knot_vec: ";
  struct Case {
    std::string text;
    std::string error;
  };
  // The two cases hit one bound each. Eight knots over 3 points give 8 - 3 - 1 = 4, not below 3.
  // For 66 points, 132 - 66 - 1 = 65 is below the point count but above 64.
  const Case curves[] = {
      {R"({"BsplineCurve":[)" + clamped_knots(4) + "," + points_on_x(3) + "]}",
       too_high + "8\nthe degree: 4"},
      {R"({"BsplineCurve":[)" + clamped_knots(66) + "," + points_on_x(66) + "]}",
       too_high + "132\nthe degree: 65"},
  };
  for (const Case& c : curves) {
    auto read = curve_from_text(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.error);
  }
  // The highest degree still accepted: 130 knots over 65 points give 130 - 65 - 1 = 64, which is
  // below 65 and not above 64.
  auto bezier = curve_from_text(R"({"BsplineCurve":[)" + clamped_knots(65) + "," + points_on_x(65) + "]}");
  EXPECT_TRUE(bezier) << bezier.error().message;

  const std::string row = points_on_x(2);
  // Each surface breaks the bound in one direction and keeps it in the other, so both directions
  // are shown to be checked. With two points per direction, the first case has 8 - 2 - 1 = 5 in
  // the first direction, the second 6 - 2 - 1 = 3 in the second.
  const Case surfaces[] = {
      {R"({"BsplineSurface":[[)" + clamped_knots(4) + "," + clamped_knots(2) + "],[" + row + "," + row + "]]}",
       too_high + "8\nthe degree: 5"},
      {R"({"NurbsSurface":[[)" + clamped_knots(2) + "," + clamped_knots(3) + R"(],[[[0,0,0,1],[1,0,0,1]],)"
       R"([[0,1,0,1],[1,1,0,1]]]]})",
       too_high + "6\nthe degree: 3"},
  };
  for (const Case& c : surfaces) {
    auto read = surface_from_text(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.error);
  }
}

// Connections are applied in the order of the text, so a later entry can meet a slot that an
// earlier one filled from the other end. The two meshes cover the same pair listed twice and a
// slot claimed by a second neighbour.
TEST(BodyGeometryText, TmeshReadingFollowsTheSlotRules) {
  // EXPECT_TRUE and not ASSERT_TRUE, because the latter returns without a value and cannot stand
  // in a lambda that returns a mesh.
  const auto mesh_of = [](const char* text) {
    auto read = surface_from_text(text);
    EXPECT_TRUE(read) << read.error().text();
    return std::get<geo::TsplineSurface>(std::move(read).value().kind).mesh();
  };
  // Positions in a point's list of four slots. Opposite slots lie two apart, so a link in the left
  // slot (3) of one point sits in the right slot (1) of its neighbour.
  constexpr std::size_t kUp = 0, kRight = 1, kLeft = 3;
  // A connection listed at both ends with different intervals: the first
  // listing makes it, the second is skipped.
  const geo::Tmesh pair = mesh_of(
      R"({"TsplineSurface":{"points":[[[0,0,0],[5,5]],[[1,0,0],[4,5]]],)"
      R"("connections":[[null,null,null,[1,7.0]],[[null,2.5],[0,9.0],null,null]]}})");
  const auto a = pair.control_points()[0]->connections();
  const auto b = pair.control_points()[1]->connections();
  ASSERT_TRUE(a[kLeft] && b[kRight]);
  // Compares the address of the point inside this mesh, since a link to an equal point elsewhere
  // would not do.
  EXPECT_TRUE(a[kLeft]->connects_to(pair.control_points()[1].get()));
  EXPECT_EQ(a[kLeft]->knot_interval, 7.0);
  EXPECT_EQ(b[kRight]->knot_interval, 7.0);
  EXPECT_FALSE(a[kUp].has_value());
  EXPECT_EQ(b[kUp]->knot_interval, 2.5);
  // Knot coordinates are the stored ones, not the ones the intervals imply.
  EXPECT_EQ(pair.control_points()[1]->knot_coordinates(), (std::pair{4.0, 5.0}));

  // c joins its left to b, whose right is joined to a: the link moves.
  const geo::Tmesh moved = mesh_of(
      R"({"TsplineSurface":{"points":[[[0,0,0],[0,0]],[[1,0,0],[1,0]],[[2,0,0],[2,0]]],)"
      R"("connections":[[null,null,null,[1,7.0]],[null,[null,2.5],null,null],[null,null,null,[1,4.0]]]}})");
  const auto ma = moved.control_points()[0]->connections();
  const auto mb = moved.control_points()[1]->connections();
  const auto mc = moved.control_points()[2]->connections();
  // The text gives a a left neighbour, yet the slot ends empty: a slot holds one link, so when b's
  // right goes to c, a's side has to be cleared too or the link would be one-sided.
  EXPECT_FALSE(ma[kLeft].has_value());
  ASSERT_TRUE(mb[kRight] && mc[kLeft]);
  EXPECT_TRUE(mb[kRight]->connects_to(moved.control_points()[2].get()));
  EXPECT_TRUE(mc[kLeft]->connects_to(moved.control_points()[1].get()));
  // The interval comes with the link that replaced the old one, 4.0 from c's entry, and neither
  // a's 7.0 nor the 2.5 in b's own entry remains.
  EXPECT_EQ(mb[kRight]->knot_interval, 4.0);
  EXPECT_FALSE(mc[kRight].has_value());  // emptied by its null
}

// Tries a NaN coordinate and an infinite radius, and expects the exception to come through the
// text functions unchanged.
TEST(BodyGeometryText, NonFiniteNumbersStopTheWriter) {
  const geo::Curve bad = geo::Line<Point3>{Point3(0, std::numeric_limits<double>::quiet_NaN(), 0), Point3(1, 0, 0)};
  EXPECT_THROW(curve_text(bad), NonFiniteNumber);
  const geo::Surface sphere =
      geo::SphericalSurface{geo::Sphere{Point3(0, 0, 0), std::numeric_limits<double>::infinity()}, Matrix4::identity(), true};
  EXPECT_THROW(surface_text(sphere), NonFiniteNumber);
}

}  // namespace
}  // namespace vantorel::kernel::adapter::bodies
