#include "kernel/adapter/boundary/boundary_operation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/boundary/boundary_assembly.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

namespace skin = api::skin;
using core::Point2;
using core::Point3;
using Kind = BoundaryConditionKind;

skin::PathLoop rectangle_loop(Point2 low, Point2 high) {
  return {{skin::LineTo{{high.x, low.y}}, skin::LineTo{high}, skin::LineTo{{low.x, high.y}},
           skin::LineTo{low}},
          low};
}

skin::PlanarProfile square_at(double z, double x = 0.0, double side = 1.0) {
  skin::PlanarProfile p;
  p.outer = rectangle_loop({x, 0}, {x + side, side});
  p.plane.origin = {0, 0, z};
  return p;
}

const topology::Solid& solid_in(const api::ShapeHandle& handle) {
  return *solid_from_shape(handle).value();
}

void expect_closed_valid_outward(const topology::Solid& solid, double volume, std::size_t faces,
                                 double tolerance) {
  const api::ValidityReport report = validity_check(solid, {});
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  ASSERT_EQ(solid.boundaries().size(), 1u);
  EXPECT_EQ(solid.boundaries()[0].faces.size(), faces);
  EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 1e-4), volume, tolerance);
}

TEST(BoundaryOperation, TwoEqualSquaresGiveThePrism) {
  const auto handle = boundary_operation({square_at(0), square_at(2)}, {}, 1.0, 0, 1.0, 0, std::nullopt);
  ASSERT_TRUE(handle.has_value()) << handle.error().message;
  expect_closed_valid_outward(solid_in(handle.value()), 2.0, 6, 1e-9);
  // Sections given top down give the same body, still outward.
  const auto down = boundary_operation({square_at(2), square_at(0)}, {}, 1.0, 0, 1.0, 0, std::nullopt);
  ASSERT_TRUE(down.has_value()) << down.error().message;
  expect_closed_valid_outward(solid_in(down.value()), 2.0, 6, 1e-9);
}

TEST(BoundaryOperation, HolesBecomeInnerTubesAndCapHoles) {
  std::vector<skin::PlanarProfile> sections;
  for (const double z : {0.0, 1.5, 3.0}) {
    skin::PlanarProfile p = square_at(z, 0.0, 4.0);
    p.holes = {rectangle_loop({1, 1}, {3, 3})};
    sections.push_back(p);
  }
  const auto handle = boundary_operation(sections, {}, 1.0, 0, 1.0, 0, std::nullopt);
  ASSERT_TRUE(handle.has_value()) << handle.error().message;
  const topology::Solid& solid = solid_in(handle.value());
  expect_closed_valid_outward(solid, 12.0 * 3.0, 10, 1e-8);
  std::size_t wires_on_caps = 0;
  for (const topology::Face& f : solid.boundaries()[0].faces)
    if (f.boundaries().size() == 2) ++wires_on_caps;
  EXPECT_EQ(wires_on_caps, 2u);
}

// The second square is shifted sideways; "normal" at both ends makes the
// side leave and meet the sections vertically. Every level is still a unit
// square, so the volume stays that of the straight prism.
TEST(BoundaryOperation, NormalEndsLeaveTheSectionsPerpendicular) {
  BoundaryInput input{
      {Kind::Normal, 1.0}, {Kind::Normal, 1.0}, {square_at(0), square_at(2, 1.0)}, {}};
  const auto handle = boundary_operation(input, std::nullopt);
  ASSERT_TRUE(handle.has_value()) << handle.error().message;
  const topology::Solid& solid = solid_in(handle.value());
  expect_closed_valid_outward(solid, 2.0, 6, 1e-3);
  std::size_t side_edges = 0;
  for (const topology::Face& f : solid.boundaries()[0].faces)
    f.for_each_walked_edge([&](const topology::Edge& e) {
      const geometry::Curve c = e.curve();
      const auto* nurbs = std::get_if<geometry::NurbsCurve<core::Vector4>>(&c.kind);
      if (nurbs == nullptr) return;
      const auto& p = nurbs->control_points();
      if (std::abs(p.front().z - p.back().z) < 1.0) return;  // not a side edge
      ++side_edges;
      // The first and last control legs run along z.
      EXPECT_NEAR(p[1].x / p[1].w, p[0].x / p[0].w, 1e-12);
      EXPECT_NEAR(p[p.size() - 2].x / p[p.size() - 2].w, p.back().x / p.back().w, 1e-12);
    });
  EXPECT_EQ(side_edges, 8u);  // four side edges, each walked by two faces
}

// The first section lies on the top of a unit cube; "tangent" continues its
// vertical sides, so the skin leaves upward although the last section is
// shifted. A target given with conditions that need none is not read.
TEST(BoundaryOperation, TangentStartContinuesTheTargetsSides) {
  const auto cube = make_solid_handle(testing::solid_of({testing::cube_shell({0, 0, -1}, 1.0)}));
  BoundaryInput input{{Kind::Tangent, 1.0}, {}, {square_at(0), square_at(2, 1.0)}, {}};
  const auto handle = boundary_operation(input, cube);
  ASSERT_TRUE(handle.has_value()) << handle.error().message;
  const topology::Solid& solid = solid_in(handle.value());
  expect_closed_valid_outward(solid, 2.0, 6, 1e-3);
  for (const topology::Face& f : solid.boundaries()[0].faces)
    f.for_each_walked_edge([&](const topology::Edge& e) {
      const geometry::Curve c = e.curve();
      const auto* nurbs = std::get_if<geometry::NurbsCurve<core::Vector4>>(&c.kind);
      if (nurbs == nullptr) return;
      const auto& p = nurbs->control_points();
      if (std::abs(p.front().z - p.back().z) < 1.0) return;
      const auto& low = p.front().z < p.back().z ? p[1] : p[p.size() - 2];
      const auto& start = p.front().z < p.back().z ? p.front() : p.back();
      EXPECT_NEAR(low.x / low.w, start.x / start.w, 1e-9);
    });
  const auto face = make_face_handle(testing::cube_shell({0, 0, 0}, 1.0).faces[0]);
  EXPECT_TRUE(boundary_operation({square_at(0), square_at(2)}, {}, 1.0, 0, 1.0, 0, face).has_value());
  // A section off the target's faces names the point it could not place.
  BoundaryInput away{{Kind::Tangent, 1.0}, {}, {square_at(5), square_at(7)}, {}};
  const auto refused = boundary_operation(away, cube);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(
      refused.error().message.rfind("the start section is not on the edge of a face: a tangent", 0),
      0u)
      << refused.error().message;
}

// A circle on the top of a closed cylinder, a smaller circle above: the
// curvature condition continues the side (straight along the axis), so the
// side edges leave vertically from the rim.
TEST(BoundaryOperation, CurvatureStartOnACylinderRim) {
  const auto cylinder = topology::testing::closed_cylinder(2.0, 3.0);
  const auto body = make_solid_handle(testing::solid_of({topology::Shell{cylinder.faces}}));
  skin::PlanarProfile rim, top;
  rim.outer = skin::CircleLoop{{0, 0}, 2.0};
  rim.plane.origin = {0, 0, 3};
  top.outer = skin::CircleLoop{{0, 0}, 1.0};
  top.plane.origin = {0, 0, 6};
  const auto handle =
      boundary_operation(BoundaryInput{{Kind::Curvature, 1.0}, {}, {rim, top}, {}}, body);
  ASSERT_TRUE(handle.has_value()) << handle.error().message;
  const topology::Solid& solid = solid_in(handle.value());
  const api::ValidityReport report = validity_check(solid, {});
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  EXPECT_EQ(solid.boundaries()[0].faces.size(), 6u);  // four quarter patches and two caps
  const double volume = solid_signed_volume(solid.boundaries(), 1e-4);
  // Between the cone frustum through the rims and the cylinder of the rim.
  EXPECT_GT(volume, std::numbers::pi * 3.0 * (4.0 + 2.0 + 1.0) / 3.0);
  EXPECT_LT(volume, std::numbers::pi * 4.0 * 3.0);
  std::size_t legs = 0;
  for (const topology::Face& f : solid.boundaries()[0].faces)
    f.for_each_walked_edge([&](const topology::Edge& e) {
      const geometry::Curve c = e.curve();
      const auto* nurbs = std::get_if<geometry::NurbsCurve<core::Vector4>>(&c.kind);
      if (nurbs == nullptr) return;
      const auto& p = nurbs->control_points();
      if (std::abs(p.front().z / p.front().w - p.back().z / p.back().w) < 1.0) return;
      const bool up = p.front().z < p.back().z;
      const auto& start = up ? p.front() : p.back();
      const auto& next = up ? p[1] : p[p.size() - 2];
      EXPECT_NEAR(next.x / next.w, start.x / start.w, 1e-7);
      EXPECT_NEAR(next.y / next.w, start.y / start.w, 1e-7);
      ++legs;
    });
  EXPECT_EQ(legs, 8u);
}

// A guide bowed outward through vertex 0: the side edge there follows it.
TEST(BoundaryOperation, GuideBendsTheSideThroughItsVertex) {
  const skin::Chain guide{skin::ArcSegment{{0, 0, 0}, {-0.3, -0.3, 1.0}, {0, 0, 2}}};
  const auto handle = boundary_operation({square_at(0), square_at(2)}, {guide}, 1.0, 0, 1.0, 0, std::nullopt);
  ASSERT_TRUE(handle.has_value()) << handle.error().message;
  const topology::Solid& solid = solid_in(handle.value());
  const api::ValidityReport report = validity_check(solid, {});
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  EXPECT_EQ(solid.boundaries()[0].faces.size(), 6u);
  bool found = false;
  for (const topology::Face& f : solid.boundaries()[0].faces)
    f.for_each_walked_edge([&](const topology::Edge& e) {
      const geometry::Curve c = e.curve();
      const auto* nurbs = std::get_if<geometry::NurbsCurve<core::Vector4>>(&c.kind);
      if (nurbs == nullptr) return;
      const auto [a, b] = nurbs->parameter_range();
      if (core::distance(nurbs->evaluate((a + b) / 2), Point3{-0.3, -0.3, 1.0}) < 1e-6)
        found = true;
    });
  EXPECT_TRUE(found);
  // The bent sides enclose 2 to rounding; the sign of that rounding is no
  // property of the body.
  EXPECT_GT(solid_signed_volume(solid.boundaries(), 1e-4), 2.0 - 1e-9);
}

TEST(BoundaryOperation, RefusalsNameTheirCause) {
  struct Case {
    const char* name;
    BoundaryInput input;
    std::string message;
  };
  const std::vector<Case> cases{
      {"weight",
       {{Kind::Normal, 0.0}, {}, {square_at(0), square_at(2)}, {}},
       "the start condition weight must be positive"},
      {"no target",
       {{}, {Kind::Tangent, 1.0}, {square_at(0), square_at(2)}, {}},
       "the end condition continues a face of the target body, but there is no body yet (build the "
       "body first, or use \"normal\" / \"none\")"},
  };
  for (const Case& c : cases) {
    const auto result = boundary_operation(c.input, std::nullopt);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), KernelError::invalid(c.message)) << c.name;
  }
  const auto single = boundary_operation({square_at(0)}, {}, 1.0, 0, 1.0, 0, std::nullopt);
  ASSERT_FALSE(single.has_value());
  EXPECT_EQ(single.error().kind, KernelErrorKind::Invalid);
  EXPECT_EQ(single.error().hint, std::nullopt);
}

// The kernel interface's entry hands its condition types and weights on:
// each refusal below comes from a condition the entry passed.
TEST(BoundaryOperation, TheEntryPassesItsEndConditions) {
  struct Case {
    double start_weight;
    std::uint8_t start_type;
    double end_weight;
    std::uint8_t end_type;
    std::string message;
  };
  const Case cases[] = {
      {0.0, 1, 1.0, 0, "the start condition weight must be positive"},
      {1.0, 0, 1.0, 2,
       "the end condition continues a face of the target body, but there is no body yet (build the "
       "body first, or use \"normal\" / \"none\")"},
      {1.0, 4, 1.0, 0, "unknown boundary condition type 4 (use 0 to 3)"},
  };
  for (const Case& c : cases) {
    const auto result = boundary_operation({square_at(0), square_at(2)}, {}, c.start_weight,
                                           c.start_type, c.end_weight, c.end_type, std::nullopt);
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error(), KernelError::invalid(c.message));
  }
  const auto normal = boundary_operation({square_at(0), square_at(2, 1.0)}, {}, 1.0, 1, 1.0, 1,
                                         std::nullopt);
  ASSERT_TRUE(normal.has_value()) << normal.error().message;
  expect_closed_valid_outward(solid_in(normal.value()), 2.0, 6, 1e-3);
}

HomogeneousCurve line_curve(Point3 a, Point3 b) {
  return HomogeneousCurve(geometry::KnotVec::bezier_knots(1),
                          {{a.x, a.y, a.z, 1}, {b.x, b.y, b.z, 1}});
}

std::vector<HomogeneousCurve> square_curves(double z, double gap = 0.0) {
  const Point3 a{0, 0, z}, b{1, 0, z}, c{1, 1, z}, d{0, 1, z};
  return {line_curve(a, b), line_curve(b, c), line_curve(c, d), line_curve(d, {gap, 0, z})};
}

// The end sections' rings are checked before any edge is made: a loop of
// one curve would need an edge from a vertex to itself, and a gap leaves
// the cap open.
TEST(BoundaryAssembly, RefusesLoopsOfOneCurveAndOpenLoops) {
  const SectionLayout layout;
  const auto refusal = [&](const SectionCurves& curves) {
    BoundaryGeometry g;
    g.section_curves = &curves;
    g.layout = &layout;
    return assemble_boundary_solid(g).error();
  };
  const HomogeneousCurve closed_cubic(geometry::KnotVec::bezier_knots(3),
                                      {{0, 0, 0, 1}, {1, -1, 0, 1}, {1, 2, 0, 1}, {0, 0, 0, 1}});
  EXPECT_EQ(refusal({{{closed_cubic}}, {{closed_cubic}}}),
            KernelError::invalid("section 0 loop 0 has only one curve"));
  EXPECT_EQ(refusal({{square_curves(0)}, {square_curves(2), {closed_cubic}}}),
            KernelError::invalid("section 1 loop 1 has only one curve"));
  EXPECT_EQ(refusal({{square_curves(0)}, {square_curves(1)}, {square_curves(2, 1e-3)}}),
            KernelError::invalid("section 2 loop 0 is not closed at segment 3"));
}

// The preparation matches loops and segments across the sections; a
// mismatch that slipped through would pair curves wrongly, so it is refused.
TEST(BoundaryOperation, SectionsUnlikeTheFirstAreRefused) {
  const HomogeneousCurve line(geometry::KnotVec::bezier_knots(1), {{0, 0, 0, 1}, {1, 0, 0, 1}});
  const std::vector<HomogeneousCurve> three(3, line), four(4, line);
  EXPECT_TRUE(check_matching_sections({{four, three}, {four, three}}).has_value());
  EXPECT_EQ(check_matching_sections({{four}, {four}, {three}}).error(),
            KernelError::invalid("section 2 does not match section 0"));
  EXPECT_EQ(check_matching_sections({{four, three}, {four}}).error(),
            KernelError::invalid("section 1 does not match section 0"));
}

TEST(BoundaryOperation, CancellationWinsOverAFinishedSolid) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  CancelScope scope(token);
  const auto result = boundary_operation({square_at(0), square_at(2)}, {}, 1.0, 0, 1.0, 0, std::nullopt);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), cancelled_error());
}

}  // namespace
}  // namespace vantorel::kernel::adapter
