/*
 * Checks the corner tests on a box corner small enough to work out by hand. The tests built on
 * Corner use two unit blends along +x and +y: their contact lines on the top meet at (1, 1, 1),
 * those on the two sides meet at the origin, and the cut that fits is the plane x = y. An accepted
 * case comes first, followed by altered inputs that must be refused.
 */
#include "kernel/adapter/blends/mitre_tests.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "kernel/adapter/bodies/profile_edges.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

constexpr double kPi = std::numbers::pi;

// Two unit fillets on the top of a box (face 0, normal +z) meeting at the
// corner V = (0, 0, 1): P along +x with the front (y = 0) as face_b, Q along
// +y with the left side (x = 0) as face_b.
struct Corner {
  Vertex v{Point3(0, 0, 1)};
  Vertex px{Point3(4, 0, 1)}, qy{Point3(0, 4, 1)};
  // The section data must agree with itself: centre plus the first vector is contact_a, (0, 1, 0)
  // + (0, 0, 1) = (0, 1, 1), and centre plus the second is contact_b, the origin, reached at angle
  // π/2.
  EdgeBlend p{v, px, 0, 1, Point3(0, 1, 1), Point3(0, 0, 0), Vector3(1, 0, 0), 1.0, Point3(0, 1, 0),
              Vector3(0, 0, 1), Vector3(0, -1, 0), kPi / 2, line_edge(v, px)};
  // Q is P with x and y swapped, which is why the two sections coincide in the plane x = y.
  EdgeBlend q{v, qy, 0, 2, Point3(1, 0, 1), Point3(0, 0, 0), Vector3(0, 1, 0), 1.0, Point3(1, 0, 0),
              Vector3(0, 0, 1), Vector3(-1, 0, 0), kPi / 2, line_edge(v, qy)};
  BlendContext context;
  Corner() {
    // Indexed by the face numbers used in p and q. Entry 2, Q's side face, is marked as not planar
    // so that a refusal for such an S can be tested.
    context.face_planes = {{true, Point3(0, 0, 1), Vector3(0, 0, 1)},
                           {true, Point3(0, 0, 0), Vector3(0, -1, 0)},
                           {false, {}, {}}};
    context.model_size = 6;
  }
};

void expect_points(const SectionPolygon& got, const SectionPolygon& want) {
  for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(core::magnitude(got[k] - want[k]), 0.0, 1e-12) << k;
}

TEST(ProjectPolygon, AlongADirectionOntoAPlane) {
  const SectionPolygon square{Point3(0, 0, 1), Point3(1, 0, 2), Point3(1, 1, 3), Point3(0, 1, 4), Point3(2, 2, 5)};
  // Carrying along z onto z = 0 only drops the height, so (2, 2, 5) lands on (2, 2, 0); the
  // direction +x lies in that plane and never reaches it.
  const auto flat = project_polygon(square, Vector3(0, 0, 1), Point3(0, 0, 0), Vector3(0, 0, 1));
  ASSERT_TRUE(flat);
  EXPECT_EQ((*flat)[4], Point3(2, 2, 0));
  EXPECT_FALSE(project_polygon(square, Vector3(1, 0, 0), Point3(0, 0, 0), Vector3(0, 0, 1)));
  SectionPolygon reversed;
  // Turned end for end, the points match only when compared as k with 4 − k; compared in place,
  // (0, 0, 1) faces (2, 2, 5).
  for (std::size_t k = 0; k < 5; ++k) reversed[k] = square[4 - k];
  EXPECT_TRUE(polygons_coincide(1e-7, square, reversed, true));
  EXPECT_FALSE(polygons_coincide(1e-7, square, reversed, false));
}

TEST(MitrePolygon, TheBisectorPlaneWhereBothProfilesMeet) {
  const Corner c;
  const auto mitre = mitre_polygon(c.context, c.p, c.q, 0, c.v.point());
  ASSERT_TRUE(mitre);
  // P's front profile lies in x = 0, and carrying it along +x onto x = y sets x to y: the end (0,
  // 1, 1) becomes (1, 1, 1), while the points above the origin stay where they are.
  expect_points(*mitre, {Point3(1, 1, 1), Point3(0.5, 0.5, 1), Point3(0, 0, 1), Point3(0, 0, 0.5), Point3(0, 0, 0)});
  EXPECT_FALSE(mitre_polygon(c.context, c.p, c.q, 2, c.v.point()));  // S not planar
  Corner wide;
  // Carried onto x = y, P's end on the top is still (1, 1, 1) but Q's is now (2, 2, 1); on x = −y
  // they are (−1, 1, 1) and (2, −2, 1).
  wide.q.contact_a = Point3(2, 0, 1);  // unequal sizes: no plane fits
  EXPECT_FALSE(mitre_polygon(wide.context, wide.p, wide.q, 0, wide.v.point()));

  const double tol = blend_tolerances(c.context.model_size).tol;
  EXPECT_TRUE(mitre_polygon_ends_ok(0, Point3(1, 1, 1), tol, Point3(0, 0, 0), Point3(0, 0, 0), *mitre));
  EXPECT_FALSE(mitre_polygon_ends_ok(0, std::nullopt, tol, Point3(0, 0, 0), Point3(0, 0, 0), *mitre));
  // The middle of these two points is (0, 0, 0.5), half a unit from the profile's last point at
  // the origin.
  EXPECT_FALSE(mitre_polygon_ends_ok(0, Point3(1, 1, 1), tol, Point3(0, 0, 1), Point3(0, 0, 0), *mitre));
}

TEST(PlanarMitreOk, CarriedArcsEndOnTheContactMeetingAndTheSharpEdge) {
  const Corner c;
  const double tol = blend_tolerances(c.context.model_size).tol;
  const Vector3 bisectors[] = {c.p.direction + c.q.direction, c.p.direction - c.q.direction};
  const Point3 k(1, 1, 0);  // where the two ball axes meet
  EXPECT_TRUE(planar_mitre_ok(bisectors, Vector3(0, 0, 1), c.p, c.q, 0, 0, 1.0, k, Point3(0, 0, 0),
                              Point3(0, 0, 0), tol));
  // The carried arcs still end at the origin, so a sharp-edge point at height 0.5 is refused.
  EXPECT_FALSE(planar_mitre_ok(bisectors, Vector3(0, 0, 1), c.p, c.q, 0, 0, 1.0, k, Point3(0, 0, 0.5),
                               Point3(0, 0, 0.5), tol));
  // Equal directions: only the sum is tried, and it does not fit here.
  const Vector3 same[] = {2 * c.p.direction, Vector3(0, 0, 0)};
  EXPECT_FALSE(planar_mitre_ok(same, Vector3(0, 0, 1), c.p, c.p, 0, 0, 1.0, k, Point3(0, 0, 0),
                               Point3(0, 0, 0), tol));
}

TEST(SectionArcOnPlane, TheFrontSectionAndAParallelPlane) {
  const Corner c;
  // The point (0, 5, 5) only fixes the plane x = 0, which already holds P's section, so the arc
  // comes back unmoved and can be compared exactly.
  const auto arc = section_arc_on_plane(Vector3(1, 0, 0), Point3(0, 5, 5), 1.0, c.p);
  ASSERT_TRUE(arc);
  EXPECT_EQ(arc->centre, c.p.centre);
  EXPECT_EQ(arc->centre + arc->u, c.p.contact_a);
  EXPECT_EQ(arc->centre + arc->v, c.p.contact_b);
  EXPECT_FALSE(section_arc_on_plane(Vector3(0, 0, 1), Point3(0, 0, 0), 1.0, c.p));
}

TEST(RunOutArc, TheCrossSectionWhenItBendsIntoTheCorner) {
  const Corner c;
  const double tol = blend_tolerances(c.context.model_size).tol;
  // The arc's middle is about (0, 0.293, 0.707), which from V is 0.293 along each of the two edge
  // vectors, hence inside the corner. Reversing the first vector makes one of these shares
  // negative.
  const auto arc = run_out_arc(c.p, 1.0, tol, c.v.point(), Vector3(1, 0, 0), 0, kPi / 2, c.p.contact_a,
                               c.p.contact_b, c.v.point(), Vector3(0, 1, 0), Vector3(0, 0, -1));
  ASSERT_TRUE(arc);
  const auto [t0, t1] = arc->parameter_range();
  EXPECT_NEAR(core::magnitude(arc->evaluate(t0) - c.p.contact_a), 0.0, 1e-15);
  EXPECT_NEAR(core::magnitude(arc->evaluate(t1) - c.p.contact_b), 0.0, 1e-15);
  EXPECT_NEAR(core::magnitude(arc->evaluate((t0 + t1) / 2) - c.p.centre), 1.0, 1e-12);
  // The middle outside the corner, parallel edge vectors, a wrong end point.
  EXPECT_FALSE(run_out_arc(c.p, 1.0, tol, c.v.point(), Vector3(1, 0, 0), 0, kPi / 2, c.p.contact_a,
                           c.p.contact_b, c.v.point(), Vector3(0, -1, 0), Vector3(0, 0, -1)));
  EXPECT_FALSE(run_out_arc(c.p, 1.0, tol, c.v.point(), Vector3(1, 0, 0), 0, kPi / 2, c.p.contact_a,
                           c.p.contact_b, c.v.point(), Vector3(0, 1, 0), Vector3(0, 2, 0)));
  EXPECT_FALSE(run_out_arc(c.p, 1.0, tol, c.v.point(), Vector3(1, 0, 0), 0, kPi / 2, c.p.contact_b,
                           c.p.contact_b, c.v.point(), Vector3(0, 1, 0), Vector3(0, 0, -1)));
  // Here the plane's normal is +y, so P's direction +x runs along the plane and there is no
  // carried arc to test.
  EXPECT_FALSE(run_out_arc(c.p, 1.0, tol, c.v.point(), Vector3(0, 1, 0), 0, kPi / 2, c.p.contact_a,
                           c.p.contact_b, c.v.point(), Vector3(0, 1, 0), Vector3(0, 0, -1)));
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
