/*
 * Runs both straight-image routines on curves whose (u, v) image is known in advance, and the memo
 * class on hand-made keys. Surface tests take a curve from a patch or a revolution, compare the
 * ends of the returned line with the expected corners, and on most hits map the line back through
 * the carried surface to see that it follows the curve. The refusal cases pass curves that are off
 * the boundary or off the surface, closed on it, or paired with another surface kind. Tests that
 * count memo entries run on a thread of their own, because the memo lives per thread and earlier
 * tests may have filled the main thread's.
 */
#include "kernel/geometry/straight_pcurve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "kernel/geometry/curve_inversion.hpp"
#include "kernel/geometry/identity_hash.hpp"
#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/geometry/pcurve_coincidence.hpp"
#include "kernel/geometry/straight_pcurve_memo_impl.hpp"
#include "kernel/geometry/testing/pcurve_test_fixtures.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/testing/tmesh_test_fixtures.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::kHalfPi;
using testing::kTwoPi;
using testing::reversed;

// A wavy bicubic × biquadratic patch over [0, 2] × [1, 3].
BsplineSurface<Point3> patch() {
  // Five rows of four control points fix the degrees through the knot counts: 9 − 5 − 1 = 3 in u
  // and 7 − 4 − 1 = 2 in v. The two ranges differ, [0, 2] and [1, 3], so an answer with u and v
  // swapped, or one normalised to [0, 1], cannot pass.
  std::vector<std::vector<Point3>> rows;
  for (int i = 0; i < 5; ++i) {
    std::vector<Point3> row;
    for (int j = 0; j < 4; ++j)
      row.push_back({double(i), double(j), 0.3 * std::sin(1.1 * i + 0.7 * j)});
    rows.push_back(row);
  }
  return BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 0, 0, 1, 2, 2, 2, 2}),
                                KnotVec::from_vec({1, 1, 1, 2, 3, 3, 3}), rows);
}

// Equals the surface's iso-curve only for the first and last i, where the repeated end knots make
// the surface pass through the row. For an interior i it is merely a curve through the control
// net, which the refusal test relies on.
BsplineCurve<Point3> row_curve(const BsplineSurface<Point3>& s, std::size_t i) {
  return BsplineCurve<Point3>(s.v_knot_vec(), s.control_points()[i]);
}
// The counterpart along u: one point from every row, over the u knots, hence a cubic where the
// rows are quadratic.
BsplineCurve<Point3> column_curve(const BsplineSurface<Point3>& s, std::size_t j) {
  std::vector<Point3> points;
  for (const auto& row : s.control_points()) points.push_back(row[j]);
  return BsplineCurve<Point3>(s.u_knot_vec(), points);
}

// std::get throws when the curve is of another kind, so each use also checks that the answer is a
// Line. The reference points into pc, which must outlive it.
const Line<Point2>& uv_line(const ParameterCurve& pc) {
  return std::get<Line<Point2>>(pc.curve.kind);
}

void expect_uv(const Point2& got, const Point2& want) { testing::expect_near(got, want, 1e-6); }

// The property every answer must have: the (u, v) line, mapped through the
// surface it carries, starts at the curve's start, ends at its end and runs
// along the curve in between.
template <class C>
void expect_traces(const ParameterCurve& pc, const C& curve) {
  // The ends are compared at matching parameters, so a line found in the wrong direction fails
  // here even though all its points lie on the curve.
  const auto [ts, te] = curve_span_range(curve);
  const Line<Point2>& line = uv_line(pc);
  const auto at = [&](double f) {
    const Point2 uv = line.p0 + (line.p1 - line.p0) * f;
    return pc.surface->evaluate(uv.x, uv.y);
  };
  EXPECT_TRUE(points_match(at(0.0), curve.evaluate(ts))) << core::debug_text(at(0.0));
  EXPECT_TRUE(points_match(at(1.0), curve.evaluate(te))) << core::debug_text(at(1.0));
  // Inside the span only membership is required: the point at fraction f must lie somewhere on the
  // curve, not at the same fraction of its parameter range. A rational quarter circle, for
  // instance, does not run evenly by angle, while its (u, v) line does.
  for (double f : {0.2, 0.5, 0.8}) {
    const Point3 p = at(f);
    const auto t = search_parameter(curve, p, nearest_parameter_presearch(curve, p, ts, te));
    EXPECT_TRUE(t.has_value()) << "f = " << f << ": " << core::debug_text(p);
  }
}

// ------------------------------------------------------------- B-spline surface

TEST(StraightPcurveOfBsplineCurve, EachBoundaryGivesItsIsoLineInTheCurvesDirection) {
  const BsplineSurface<Point3> s = patch();
  const Surface surface(s);
  struct Case {
    const char* name;
    BsplineCurve<Point3> curve;
    Point2 p0, p1;
  };
  // cut shortens piece in place and returns the remainder, so both parts keep the parameters of
  // the full column. That is why the expected u values below are 0.5 and 2, and not a fresh [0,
  // 1].
  BsplineCurve<Point3> piece = column_curve(s, 3);
  BsplineCurve<Point3> tail = piece.cut(0.5);  // piece keeps [0, 0.5], tail [0.5, 2]
  const Case cases[] = {
      {"row 0", row_curve(s, 0), {0, 1}, {0, 3}},
      {"row 0 reversed", reversed(row_curve(s, 0)), {0, 3}, {0, 1}},
      {"last row", row_curve(s, 4), {2, 1}, {2, 3}},
      {"column 0", column_curve(s, 0), {0, 1}, {2, 1}},
      {"part of the last column", piece, {0, 3}, {0.5, 3}},
      {"rest of the last column, reversed", reversed(tail), {2, 3}, {0.5, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pc = straight_pcurve_of_bspline_curve(c.curve, surface);
    // Guards the dereferences below; a failure here ends the whole test, so later cases are not
    // run.
    ASSERT_TRUE(pc);
    expect_uv(uv_line(*pc).p0, c.p0);
    expect_uv(uv_line(*pc).p1, c.p1);
    ASSERT_TRUE(std::holds_alternative<BsplineSurface<Point3>>(pc->surface->kind));
    EXPECT_EQ(std::get<BsplineSurface<Point3>>(pc->surface->kind), s);
    expect_traces(*pc, c.curve);
  }
}

TEST(StraightPcurveOfBsplineCurve, CurvesOffTheBoundaryOrClosedOnItGiveNothing) {
  const BsplineSurface<Point3> s = patch();
  // An interior row of control points is no iso-curve of the surface, and an
  // interior iso-curve is not tried.
  EXPECT_FALSE(straight_pcurve_of_bspline_curve(row_curve(s, 2), Surface(s)));

  // A surface whose rows are closed squares: the row curve runs once round
  // and its span has equal ends.
  const std::vector<Point3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  // The tube is the square at z = 0 joined linearly to its copy at z = 1, so u is the height and v
  // runs round the square. At v = 0 and v = 1 it has the same point, which leaves the full loop's
  // ends unable to tell a whole turn from none.
  std::vector<Point3> lifted;
  for (const Point3& p : square) lifted.push_back({p.x, p.y, 1});
  const BsplineSurface<Point3> tube(
      KnotVec::bezier_knots(1), KnotVec::from_vec({0, 0, 0.25, 0.5, 0.75, 1, 1}), {square, lifted});
  const BsplineCurve<Point3> loop(KnotVec::from_vec({0, 0, 0.25, 0.5, 0.75, 1, 1}), square);
  EXPECT_FALSE(straight_pcurve_of_bspline_curve(loop, Surface(tube)));
  // Half the loop is found on the same row.
  BsplineCurve<Point3> half = loop;
  // The returned second half is dropped; half now runs over [0, 0.5], from (0, 0, 0) to (1, 1, 0).
  // Its ends are distinct, so the image is the segment from v = 0 to v = 0.5 at u = 0.
  half.cut(0.5);
  const auto pc = straight_pcurve_of_bspline_curve(half, Surface(tube));
  ASSERT_TRUE(pc);
  expect_uv(uv_line(*pc).p0, {0, 0});
  expect_uv(uv_line(*pc).p1, {0, 0.5});
}

TEST(StraightPcurve, OtherSurfaceKindsGiveNothing) {
  const BsplineSurface<Point3> s = patch();
  const BsplineCurve<Point3> row = row_curve(s, 0);
  // The same geometry in rational form: it does lie on the patch, so the refusal further down
  // comes from the surface's kind and not from a distance.
  const NurbsCurve<Vector4> rational_row = bspline_curve_to_nurbs(row);
  // The order matters: entry 1, the NURBS form of the patch, is used again below as the surface
  // the NURBS routine accepts.
  const std::vector<Surface> others = {
      Surface(Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
      Surface(bspline_surface_to_nurbs(s)),
      Surface(TsplineSurface(testing::grid_mesh(
          {0, 0.5, 1}, {0, 1}, 0.25,
          [](std::size_t i, std::size_t j) { return Point3(double(i), double(j), 0); }))),
      Surface(SphericalSurface{Sphere{{0, 0, 0}, 1}, Matrix4::identity(), true}),
      Surface(ToroidalSurface{Torus{{0, 0, 0}, 3, 1}, Matrix4::identity(), true}),
  };
  for (const Surface& other : others)
    EXPECT_FALSE(straight_pcurve_of_bspline_curve(row, other)) << other.kind.index();
  // The NURBS routine takes the NURBS form but not the polynomial surface.
  EXPECT_FALSE(straight_pcurve_of_nurbs_curve(rational_row, Surface(s)));
  const auto pc = straight_pcurve_of_nurbs_curve(rational_row, others[1]);
  ASSERT_TRUE(pc);
  expect_uv(uv_line(*pc).p0, {0, 1});
  expect_uv(uv_line(*pc).p1, {0, 3});
}

// --------------------------------------------------------- surface of revolution

TEST(StraightPcurveOnRevolution, TheProfileIsTheBoundaryAtAngleZero) {
  // The flag decides which parameter is the angle. With true the profile runs along u, so the
  // image ends at (1, 0); with false it runs along v and ends at (0, 1).
  for (bool orientation : {true, false}) {
    SCOPED_TRACE(orientation);
    const RevolutedCurve rev = testing::bulging_revolution(orientation);
    const BsplineCurve<Point3> profile = testing::bulging_profile();
    const auto pc = straight_pcurve_of_bspline_curve(profile, Surface(rev));
    ASSERT_TRUE(pc);
    const Point2 start(0, 0);
    const Point2 end = orientation ? Point2(1, 0) : Point2(0, 1);
    expect_uv(uv_line(*pc).p0, start);
    expect_uv(uv_line(*pc).p1, end);
    // The revolution itself is carried, not its NURBS form.
    ASSERT_TRUE(std::holds_alternative<RevolutedCurve>(pc->surface->kind));
    EXPECT_TRUE(same_identity(*pc->surface, Surface(rev)));
    expect_traces(*pc, profile);

    // The rational form of the profile must give the same segment through the other routine, the
    // one that goes through the memo.
    const auto rational =
        straight_pcurve_of_nurbs_curve(bspline_curve_to_nurbs(profile), Surface(rev));
    ASSERT_TRUE(rational);
    expect_uv(uv_line(*rational).p0, start);
    expect_uv(uv_line(*rational).p1, end);
  }
}

TEST(StraightPcurveOnRevolution, AProfileTurnedAwayFromTheSeamIsFoundBySamples) {
  // A placement that is not the identity makes the search work in the revolution's own frame, and
  // the expected (u, v) values stay those of the unplaced surface.
  const Matrix4 placement =
      Matrix4::mul(Matrix4::from_translation({0.5, 1, -2}),
                   Matrix4::from_axis_angle(core::normalize(Vector3(1, 2, 0)), 0.3));
  const RevolutedCurve rev = testing::bulging_revolution(true, placement);
  BsplineCurve<Point3> turned = testing::turned_profile(1.0);
  // Moving the control points moves the whole curve rigidly, because the basis values at any
  // parameter sum to one. Curve and surface therefore stay in contact.
  for (std::size_t i = 0; i < turned.control_points().size(); ++i)
    turned.control_point_mut(i) = core::transform_point(placement, turned.control_points()[i]);
  const auto pc = straight_pcurve_of_bspline_curve(turned, Surface(rev));
  ASSERT_TRUE(pc);
  // The angle is in radians and constant along the curve: v = 1.0 at both ends while u covers the
  // profile.
  expect_uv(uv_line(*pc).p0, {0, 1.0});
  expect_uv(uv_line(*pc).p1, {1, 1.0});
  expect_traces(*pc, turned);
}

TEST(StraightPcurveOnRevolution, CirclesOfLatitudeFailTheRationalCandidateAndComeFromSamples) {
  const RevolutedCurve rev = testing::bulging_revolution(false);  // u = angle, v = profile
  struct Case {
    const char* name;
    NurbsCurve<Vector4> circle;
    Point2 p0, p1;
  };
  const Case cases[] = {
      // Column 0 of the form matches with s1 = 0.25, which is not the angle π/2.
      {"quarter", testing::quarter_circle(1, 0), {0, 0}, {kHalfPi, 0}},
      // s0 = s1 = 0 on column 0; the last sample is turned to 2π.
      {"full turn", testing::full_circle(1, 0), {0, 0}, {kTwoPi, 0}},
      // The profile's end circle, on the last column.
      {"quarter at the end", testing::quarter_circle(1.2, 1), {0, 1}, {kHalfPi, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pc = straight_pcurve_of_nurbs_curve(c.circle, Surface(rev));
    ASSERT_TRUE(pc);
    expect_uv(uv_line(*pc).p0, c.p0);
    expect_uv(uv_line(*pc).p1, c.p1);
    expect_traces(*pc, c.circle);
  }
}

TEST(StraightPcurveOnRevolution, CurvesThatLeaveTheSurfaceGiveNothing) {
  // The first circle misses the one of radius 1 used above by only 0.01, so a loose tolerance
  // would accept it.
  const RevolutedCurve rev = testing::bulging_revolution(true);
  EXPECT_FALSE(straight_pcurve_of_nurbs_curve(testing::quarter_circle(1.01, 0), Surface(rev)));
  // Starts on the surface, then leaves it.
  const BsplineCurve<Point3> leaving(KnotVec::bezier_knots(1), {{1, 0, 0}, {3, 0, 0.5}});
  EXPECT_FALSE(straight_pcurve_of_bspline_curve(leaving, Surface(rev)));
}

// ------------------------------------------------------------------- the memo

TEST(StraightPcurveMemo, ARepeatedCallReturnsTheStoredOutcomeAndStoresOnce) {
  // A new thread starts with an empty memo, which makes the exact counts below meaningful whatever
  // ran before. A failed ASSERT leaves only this lambda.
  std::thread([] {
    const RevolutedCurve rev = testing::bulging_revolution(false);
    const NurbsCurve<Vector4> circle = testing::quarter_circle(1, 0);
    ASSERT_EQ(straight_pcurve_memo_size(), 0u);
    const auto first = straight_pcurve_of_nurbs_curve(circle, Surface(rev));
    EXPECT_EQ(straight_pcurve_memo_size(), 1u);
    const auto second = straight_pcurve_of_nurbs_curve(circle, Surface(rev));
    EXPECT_EQ(straight_pcurve_memo_size(), 1u);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->curve, first->curve);
    EXPECT_TRUE(same_identity(*second->surface, *first->surface));
    // Absent outcomes are remembered too.
    const NurbsCurve<Vector4> off = testing::quarter_circle(2, 0);
    // The first call stores an empty outcome, taking the count from 1 to 2; the second must add
    // nothing.
    EXPECT_FALSE(straight_pcurve_of_nurbs_curve(off, Surface(rev)));
    EXPECT_FALSE(straight_pcurve_of_nurbs_curve(off, Surface(rev)));
    EXPECT_EQ(straight_pcurve_memo_size(), 2u);
    // B-spline and NURBS surfaces are not memoised.
    const NurbsSurface form = *revolution_to_nurbs_surface(rev);
    (void)straight_pcurve_of_nurbs_curve(form.column_curve(0), Surface(form));
    // The column is a boundary of the form, but the outcome is discarded: only the unchanged count
    // matters here.
    EXPECT_EQ(straight_pcurve_memo_size(), 2u);
  }).join();
}

TEST(StraightPcurveMemo, StaysWithinItsCapacityOnALongLivedThread) {
  std::thread([] {
    // The radii run from 3.00 to 4.47 in 148 steps, each a different curve stream and so a
    // separate entry.
    const RevolutedCurve rev = testing::bulging_revolution(true);
    // Circles off the surface: each call is a fresh input and cheap to refuse.
    for (std::size_t k = 0; k < kStraightPcurveMemoCapacity + 20; ++k)
      EXPECT_FALSE(straight_pcurve_of_nurbs_curve(
          testing::quarter_circle(3.0 + 0.01 * double(k), 0.5), Surface(rev)));
    // Exact equality shows both that the memo fills up and that the 20 surplus entries pushed
    // others out.
    EXPECT_EQ(straight_pcurve_memo_size(), kStraightPcurveMemoCapacity);
  }).join();
}

using straight_pcurve_detail::MemoKey;
using straight_pcurve_detail::StraightPcurveMemo;

// Sets the digests independently of the one-byte streams, so a test can force a collision that
// computed digests would hardly ever produce.
MemoKey key(std::uint64_t d1, std::uint64_t d2, std::uint8_t curve_byte,
            std::uint8_t surface_byte) {
  return MemoKey{d1, d2, {std::byte{curve_byte}}, {std::byte{surface_byte}}};
}

TEST(StraightPcurveMemo, EqualDigestsOfDifferentDataAreDifferentEntries) {
  // Room for more than the two entries used, so no result below can come from eviction.
  StraightPcurveMemo memo(8);
  const ParameterCurve stored(UvCurve(Line<Point2>{{0, 0}, {1, 0}}),
                              Surface(Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  memo.store(key(7, 9, 1, 1), stored);
  ASSERT_NE(memo.find(key(7, 9, 1, 1)), nullptr);
  // find answers a pointer into the memo's own entry. It stays valid until that entry is replaced
  // or dropped, so it is read at once and not kept.
  EXPECT_EQ(memo.find(key(7, 9, 1, 1))->value().curve, stored.curve);
  // Colliding digests, other curve or other surface: no hit.
  EXPECT_EQ(memo.find(key(7, 9, 2, 1)), nullptr);
  EXPECT_EQ(memo.find(key(7, 9, 1, 2)), nullptr);
  // Both entries now share the digests (7, 9); only the comparison of the streams tells them
  // apart.
  memo.store(key(7, 9, 2, 1), std::nullopt);
  EXPECT_EQ(memo.size(), 2u);
  ASSERT_NE(memo.find(key(7, 9, 2, 1)), nullptr);
  // A found entry with an empty outcome differs from no entry: the pointer is set, the optional
  // behind it holds nothing.
  EXPECT_FALSE(memo.find(key(7, 9, 2, 1))->has_value());
  EXPECT_TRUE(memo.find(key(7, 9, 1, 1))->has_value());
  // Storing the same data again replaces the entry.
  memo.store(key(7, 9, 1, 1), std::nullopt);
  // The old entry is erased before the new one is appended, so the count stays at 2.
  EXPECT_EQ(memo.size(), 2u);
  EXPECT_FALSE(memo.find(key(7, 9, 1, 1))->has_value());
}

TEST(StraightPcurveMemo, DropsTheOldestEntriesFirst) {
  StraightPcurveMemo memo(3);
  // With room for three, storing 3 drops 0 and storing 4 drops 1, which leaves 2, 3, 4.
  for (std::uint8_t i = 0; i < 5; ++i) memo.store(key(i, 0, i, 0), std::nullopt);
  EXPECT_EQ(memo.size(), 3u);
  EXPECT_EQ(memo.find(key(0, 0, 0, 0)), nullptr);
  EXPECT_EQ(memo.find(key(1, 0, 1, 0)), nullptr);
  // These lookups do not refresh an entry: age is the order of storing, not of use.
  for (std::uint8_t i = 2; i < 5; ++i) EXPECT_NE(memo.find(key(i, 0, i, 0)), nullptr);
  // A replaced entry counts as new.
  memo.store(key(2, 0, 2, 0), std::nullopt);
  // Storing 2 again changed the order from 2, 3, 4 to 3, 4, 2. Adding 5 makes four entries, so 3
  // is the one to go and 2 survives.
  memo.store(key(5, 0, 5, 0), std::nullopt);
  EXPECT_EQ(memo.find(key(3, 0, 3, 0)), nullptr);
  EXPECT_NE(memo.find(key(2, 0, 2, 0)), nullptr);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
