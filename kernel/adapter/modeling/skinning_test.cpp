#include "kernel/adapter/modeling/skinning.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/api/skin/loft_sections.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter::loft {
namespace {

namespace skin = api::skin;
using core::Point3;
using core::Vector3;

constexpr double kPi = std::numbers::pi;
using Placement = std::array<double, 16>;
constexpr Placement kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Point3 polar(double r, double degrees, double z) {
  const double a = degrees * kPi / 180.0;
  return {r * std::cos(a), r * std::sin(a), z};
}

skin::Loop polygon(const std::vector<Point3>& p) {
  skin::Loop loop;
  for (std::size_t k = 0; k < p.size(); ++k)
    loop.push_back(skin::LineSegment{p[k], p[(k + 1) % p.size()]});
  return loop;
}

// The square of side a about the z axis at height z, counter-clockwise
// about +z, its first corner at `turn` + 45 degrees.
skin::Loop square(double a, double z, double turn = 0.0) {
  const double r = a / std::sqrt(2.0);
  return polygon({polar(r, turn + 45, z), polar(r, turn + 135, z), polar(r, turn + 225, z),
                  polar(r, turn + 315, z)});
}

// The circle of radius r about the z axis at height z, as four quarter arcs
// counter-clockwise about +z from angle 0.
skin::Loop circle(double r, double z) {
  skin::Loop loop;
  for (int q = 0; q < 4; ++q)
    loop.push_back(skin::ArcSegment{polar(r, 90.0 * q, z), polar(r, 90.0 * q + 45, z),
                                    polar(r, 90.0 * (q + 1), z)});
  return loop;
}

skin::SkinPlan plan_of(std::vector<skin::Loop> loops, std::vector<bool> breaks,
                       std::vector<double> params, bool closed = false) {
  skin::SkinPlan plan;
  for (skin::Loop& loop : loops)
    plan.stations.push_back(skin::SkinStation{{std::move(loop)}, kIdentity, std::nullopt});
  plan.breaks = std::move(breaks);
  plan.params = std::move(params);
  plan.closed = closed;
  return plan;
}

const std::vector<topology::Face>& faces_of(const topology::Solid& solid) {
  return solid.boundaries().front().faces;
}

template <class Kind>
std::size_t count_faces_on(const topology::Solid& solid) {
  std::size_t n = 0;
  for (const topology::Face& f : faces_of(solid))
    n += std::holds_alternative<Kind>(f.surface().kind) ? 1 : 0;
  return n;
}

std::size_t distinct_edges(const topology::Solid& solid) {
  std::set<topology::EdgeId> ids;
  topology::for_each_edge_use(faces_of(solid),
                              [&](std::size_t, const topology::Edge& e) { ids.insert(e.id()); });
  return ids.size();
}

// One closed shell, a valid solid (wire checks included), and the volume
// enclosed by the mesh at `tolerance`.
double sound_volume(const topology::Solid& solid, double tolerance) {
  EXPECT_EQ(solid.boundaries().size(), 1u);
  EXPECT_EQ(topology::check_solid_shell(faces_of(solid)), std::nullopt);
  const ValidityReport report = validity_check(solid, check_face_wires);
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  return solid_signed_volume(solid.boundaries(), tolerance);
}

double frustum(double h, double r0, double r1) {
  return kPi * h / 3 * (r0 * r0 + r0 * r1 + r1 * r1);
}

topology::Solid skinned(const skin::SkinPlan& plan, const std::optional<LoftEnd>& start = {},
                        const std::optional<LoftEnd>& end = {}) {
  auto solid = skin_solid(plan, start, end);
  EXPECT_TRUE(solid.has_value()) << (solid.has_value() ? "" : solid.error().message);
  if (!solid.has_value()) throw std::runtime_error("no solid");
  return std::move(solid).value();
}

TEST(Skinning, TwoSquaresMakeAPrismOfPlanesWithOutwardCaps) {
  const topology::Solid prism = skinned(plan_of({square(2, 0), square(2, 3)}, {1, 1}, {0, 3}));
  EXPECT_EQ(faces_of(prism).size(), 6u);
  EXPECT_EQ(count_faces_on<geometry::Plane>(prism), 6u);
  EXPECT_EQ(distinct_edges(prism), 12u);
  EXPECT_NEAR(sound_volume(prism, 1e-3), 12.0, 1e-12);
  // The caps come last, start first; each faces away from the prism.
  for (const auto& [index, outward] :
       {std::pair{4, Vector3{0, 0, -1}}, std::pair{5, Vector3{0, 0, 1}}}) {
    const topology::Face& cap = faces_of(prism)[index];
    const geometry::Surface surface = cap.surface();
    const auto& plane = std::get<geometry::Plane>(surface.kind);
    Vector3 n = core::normalize(core::cross(plane.p - plane.o, plane.q - plane.o));
    if (!cap.orientation()) n = -n;
    EXPECT_NEAR(core::distance(Point3::from_vec(n), Point3::from_vec(outward)), 0.0, 1e-15);
    EXPECT_NEAR(plane.o.z, index == 4 ? 0.0 : 3.0, 1e-15);
  }
}

TEST(Skinning, TwistedSquaresGetBilinearSidesAndTheRuledVolume) {
  // Each height cuts the ruled sides in a square of area
  // A·((1 − t)² + t² + 2t(1 − t)·cos θ), so the volume is h·A·(2 + cos θ)/3.
  const double a = 2, h = 3, twist = 30;
  const topology::Solid twisted =
      skinned(plan_of({square(a, 0), square(a, h, twist)}, {1, 1}, {0, h}));
  EXPECT_EQ(count_faces_on<geometry::NurbsSurface>(twisted), 4u);
  EXPECT_EQ(count_faces_on<geometry::Plane>(twisted), 2u);
  const double tol = 1e-4;
  const double exact = h * a * a * (2 + std::cos(twist * kPi / 180)) / 3;
  EXPECT_NEAR(sound_volume(twisted, tol), exact, 2 * tol * 40);
}

TEST(Skinning, RuledCirclesMakeExactFrustumsMeetingInACrease) {
  const topology::Solid solid =
      skinned(plan_of({circle(2, 0), circle(1, 2), circle(1.5, 3)}, {1, 1, 1}, {0, 2, 3}));
  EXPECT_EQ(count_faces_on<geometry::RevolutedCurve>(solid), 8u);
  EXPECT_EQ(count_faces_on<geometry::Plane>(solid), 2u);
  // Three rings of four edges and four rails per run: the middle ring is
  // shared by both runs.
  EXPECT_EQ(distinct_edges(solid), 20u);
  const double tol = 1e-3, area = 50;  // the solid's area is about 49.5
  const double exact = frustum(2, 2, 1) + frustum(1, 1, 1.5);
  const double volume = sound_volume(solid, tol);
  EXPECT_LT(volume, exact);
  EXPECT_GT(volume, exact - 2 * tol * area);
}

TEST(Skinning, SmoothRunThroughCirclesInterpolatesEverySection) {
  // Radii growing evenly with height: the smooth skin is the cone itself.
  const topology::Solid cone =
      skinned(plan_of({circle(1, 0), circle(2, 1), circle(3, 2)}, {1, 0, 1}, {0, 1, 2}));
  EXPECT_EQ(count_faces_on<geometry::NurbsSurface>(cone), 4u);
  EXPECT_EQ(distinct_edges(cone), 12u);  // no ring at the middle section
  const double tol = 1e-3;
  const double volume = sound_volume(cone, tol);
  EXPECT_LT(volume, frustum(2, 1, 3));
  EXPECT_GT(volume, frustum(2, 1, 3) - 2 * tol * 60);

  // Uneven radii and spacing: every side face passes through the middle
  // circle at its parameter v = 1/3.
  const topology::Solid bulge =
      skinned(plan_of({circle(1, 0), circle(2, 1), circle(1.5, 3)}, {1, 0, 1}, {0, 1, 3}));
  sound_volume(bulge, tol);
  for (std::size_t i = 0; i < 4; ++i) {
    const geometry::Surface surface = faces_of(bulge)[i].surface();
    ASSERT_TRUE(std::holds_alternative<geometry::NurbsSurface>(surface.kind));
    for (const double u : {0.0, 0.3, 0.5, 1.0}) {
      const Point3 p = surface.evaluate(u, 1.0 / 3.0);
      EXPECT_NEAR(std::hypot(p.x, p.y), 2.0, 1e-12) << i << " " << u;
      EXPECT_NEAR(p.z, 1.0, 1e-12) << i << " " << u;
    }
  }
}

TEST(Skinning, AStretchAlongAnArcIsItsFirstSectionRevolvedOrTranslated) {
  // The square of side 2 about the origin, carried along the quarter arc
  // about the line through (−10, 0, 0) along −y, from the origin to
  // (−10, 0, 10): turning, it is revolved (Pappus: area × 10 × π/2); kept
  // square, it rises 10 along z (Cavalieri: area × 10).
  const skin::ArcFrame arc{{-10, 0, 0}, 10, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, kPi / 2};
  const Placement turned{0, 0, -1, -10, 0, 1, 0, 0, 1, 0, 0, 10, 0, 0, 0, 1};
  const Placement moved{1, 0, 0, -10, 0, 1, 0, 0, 0, 0, 1, 10, 0, 0, 0, 1};
  for (const bool turning : {true, false}) {
    SCOPED_TRACE(turning ? "turning" : "kept square");
    skin::SkinPlan plan = plan_of({square(2, 0), square(2, 0)}, {1, 1}, {0, 5 * kPi});
    plan.stations[1].transform = turning ? turned : moved;
    plan.stations[1].along_arc = skin::SkinArcStretch{arc, turning};
    const topology::Solid solid = skinned(plan);
    EXPECT_EQ(count_faces_on<geometry::Plane>(solid), 2u);
    if (turning)
      EXPECT_EQ(count_faces_on<geometry::RevolutedCurve>(solid), 4u);
    else
      EXPECT_EQ(count_faces_on<geometry::NurbsSurface>(solid), 4u);
    const double tol = 1e-4, area = 4 * 2 * 16 + 8;  // about the solid's area
    const double exact = turning ? 4 * 10 * kPi / 2 : 40;
    EXPECT_NEAR(sound_volume(solid, tol), exact, 2 * tol * area);
  }
}

TEST(Skinning, ClosedSkinReusesTheFirstSectionAndIgnoresConditions) {
  // A square tube bent round the z axis in four ruled quarter turns: in plan
  // the region between the diamonds of half-diagonals 1 and 2, one high.
  skin::SkinPlan ring;
  const skin::Loop tube = polygon({{1, 0, 0}, {2, 0, 0}, {2, 0, 1}, {1, 0, 1}});
  for (int q = 0; q <= 4; ++q) {
    const double c = std::cos(q * kPi / 2), s = std::sin(q * kPi / 2);
    ring.stations.push_back(
        skin::SkinStation{{tube}, {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, std::nullopt});
    ring.breaks.push_back(true);
    ring.params.push_back(q);
  }
  ring.closed = true;
  const LoftEnd normal{std::nullopt, "start", 1.0, false};
  const topology::Solid solid = skinned(ring, normal, normal);
  EXPECT_EQ(faces_of(solid).size(), 16u);
  EXPECT_EQ(count_faces_on<geometry::Plane>(solid), 16u);
  EXPECT_EQ(distinct_edges(solid), 32u);  // four rings, four rails per run
  EXPECT_NEAR(sound_volume(solid, 1e-3), 6.0, 1e-9);
}

TEST(Skinning, AnEndConditionMakesATwoSectionRunSmooth) {
  const LoftEnd normal{std::nullopt, "start", 1.0, false};
  const topology::Solid solid =
      skinned(plan_of({square(2, 0), square(1, 1)}, {1, 1}, {0, 1}), normal);
  EXPECT_EQ(count_faces_on<geometry::NurbsSurface>(solid), 4u);
  sound_volume(solid, 1e-3);
  // Cubic across the sections; a curvature condition makes the run quintic.
  const auto v_degree = [](const topology::Solid& s) {
    return std::get<geometry::NurbsSurface>(faces_of(s)[0].surface().kind).v_degree();
  };
  EXPECT_EQ(v_degree(solid), 3u);
  const LoftEnd curvature{std::nullopt, "end", 1.0, true};
  EXPECT_EQ(v_degree(skinned(plan_of({square(2, 0), square(1, 1)}, {1, 1}, {0, 1}), {}, curvature)),
            5u);
  // Every rail leaves the start section along its normal: rail i is the
  // last edge of side face i, stored from the start section upwards.
  for (std::size_t i = 0; i < 4; ++i) {
    const geometry::Curve rail = faces_of(solid)[i].boundaries()[0].at(3).curve();
    const Vector3 d = core::normalize(rail.derivative(rail.parameter_range().first));
    EXPECT_NEAR(core::distance(Point3::from_vec(d), Point3{0, 0, 1}), 0.0, 1e-12) << i;
  }
}

TEST(Skinning, LoftedCircleSectionsFromTheKernelInterface) {
  const auto section = [](double r, double z) {
    return skin::PlanarProfile{{},
                               skin::CircleLoop{{0, 0}, r},
                               skin::ProfilePlane{{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  };
  auto plan = skin::skin_sections({section(2, 0), section(1, 2), section(1.5, 3)}, true);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  const topology::Solid solid = skinned(plan.value());
  EXPECT_EQ(count_faces_on<geometry::RevolutedCurve>(solid), 8u);
  const double tol = 1e-3;
  const double exact = frustum(2, 2, 1) + frustum(1, 1, 1.5);
  EXPECT_NEAR(sound_volume(solid, tol), exact, 2 * tol * 50);
}

TEST(Skinning, RefusalsNameTheirSectionsAndEndTheSkin) {
  const LoftEnd normal{std::nullopt, "start", 1.0, false};
  skin::Loop gap = square(0.5, 0);
  gap.back() =
      skin::LineSegment{std::get<skin::LineSegment>(gap.back()).start,
                        std::get<skin::LineSegment>(gap.front()).start + Vector3{2e-7, 0, 0}};
  skin::Loop bent = square(2, 3);
  std::get<skin::LineSegment>(bent[1]).end.z = 4;
  std::get<skin::LineSegment>(bent[2]).start.z = 4;
  skin::Loop arc_loop = square(2, 1);
  arc_loop[1] = skin::ArcSegment{std::get<skin::LineSegment>(arc_loop[1]).start,
                                 {-1, 0, 1},
                                 std::get<skin::LineSegment>(arc_loop[1]).end};  // collinear
  const skin::Loop sliver = polygon({{0, 0, 0}, {1, 0, 0}});
  struct Case {
    const char* name;
    skin::SkinPlan plan;
    std::optional<LoftEnd> start;
    std::string message;
  };
  const Case cases[] = {
      {"one section", plan_of({square(2, 0)}, {1}, {0}), {}, "a skin needs at least two sections"},
      {"breaks missing",
       plan_of({square(2, 0), square(2, 1)}, {1}, {0, 1}),
       {},
       "a skin needs at least two sections"},
      {"degenerate arc",
       plan_of({square(2, 0), arc_loop}, {1, 1}, {0, 1}),
       {},
       "degenerate arc in a section"},
      {"open loop",
       plan_of({gap, square(0.5, 1)}, {1, 1}, {0, 1}),
       {},
       "section 0 loop 0 is not closed at segment 3"},
      {"coinciding",
       plan_of({square(2, 0), square(2, 1)}, {1, 1}, {1, 1}),
       {},
       "consecutive sections coincide"},
      {"end without area", plan_of({sliver, square(2, 1)}, {1, 1}, {0, 1}), normal,
       "a cap section encloses no area"},
      {"bent cap",
       plan_of({square(2, 0), bent}, {1, 1}, {0, 3}),
       {},
       "cap section 1 is not planar (deviation 0.24)"},
  };
  for (const Case& c : cases) {
    const auto result = skin_solid(c.plan, c.start, std::nullopt);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), KernelError::invalid(c.message)) << c.name;
  }
  // Within the closure tolerance (1e-7 at this size) the shared vertex closes
  // the loop.
  skin::Loop near = square(0.5, 0);
  near.back() =
      skin::LineSegment{std::get<skin::LineSegment>(near.back()).start,
                        std::get<skin::LineSegment>(near.front()).start + Vector3{0.5e-7, 0, 0}};
  EXPECT_TRUE(skin_solid(plan_of({near, square(0.5, 1)}, {1, 1}, {0, 1}), {}, {}).has_value());
}

TEST(Skinning, BrokenStructureAndCancellationUnwind) {
  // A loop of one closed segment would join a vertex to itself.
  const auto drop = [](double z) {
    return skin::Loop{skin::CubicSegment{{0, 0, z}, {1, 1, z}, {-1, 1, z}, {0, 0, z}}};
  };
  EXPECT_THROW((void)skin_solid(plan_of({drop(0), drop(1)}, {1, 1}, {0, 1}), {}, {}),
               base::KernelPanic);
  // Sections whose loops have different segment counts.
  const skin::Loop triangle = polygon({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
  EXPECT_THROW((void)skin_solid(plan_of({square(2, 0), triangle}, {1, 1}, {0, 1}), {}, {}),
               base::KernelPanic);

  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  EXPECT_THROW((void)skin_solid(plan_of({square(2, 0), square(2, 1)}, {1, 1}, {0, 1}), {}, {}),
               Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::adapter::loft
