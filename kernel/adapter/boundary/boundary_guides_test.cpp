#include "kernel/adapter/boundary/boundary_guides.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::adapter {
namespace {

namespace skin = api::skin;
using core::Point3;
using core::Vector4;

// A w × h rectangle at height z, vertex 0 at the origin corner.
skin::Loop rectangle(double z, double w = 1.0, double h = 1.0) {
  const Point3 a{0, 0, z}, b{w, 0, z}, c{w, h, z}, d{0, h, z};
  return {skin::LineSegment{a, b}, skin::LineSegment{b, c}, skin::LineSegment{c, d},
          skin::LineSegment{d, a}};
}

SectionLayout three_squares() { return {{rectangle(0)}, {rectangle(1)}, {rectangle(3)}}; }

skin::GuideRail straight_rail(std::vector<double> positions) {
  return {{skin::LineSegment{{0, 0, 0}, {0, 0, 3}}}, std::move(positions), 0};
}

TEST(GuideCurve, StraightGuideWithAffineSpacingIsReproducedAtTheFirstSampling) {
  const std::vector<double> v{0.0, 1.0, 3.0};
  const auto curve = fit_guide_curve(three_squares(), v, 0, straight_rail({0.0, 1.0, 3.0}), 1e-7);
  ASSERT_TRUE(curve.has_value()) << curve.error().message;
  const auto& points = curve.value().control_points();
  ASSERT_EQ(points.size(), 12u * 2 + 1);
  EXPECT_EQ(curve.value().knot_vec().len(), 3u * 8 + 5);
  for (const Vector4& p : points) {
    EXPECT_EQ(p.w, 1.0);
    EXPECT_NEAR(p.x, 0.0, 1e-15);
    EXPECT_NEAR(p.y, 0.0, 1e-15);
  }
  // Exactly through the section vertices, at the section parameters.
  for (std::size_t i = 0; i < v.size(); ++i) {
    const Vector4 p = curve.value().evaluate(v[i]);
    EXPECT_NEAR(p.z, v[i], 1e-12);
  }
  EXPECT_EQ(points.back().z, 3.0);
}

TEST(GuideCurve, RefusesSpacingThatDoesNotGrowAndGuidesItCannotFollow) {
  const std::vector<double> v{0.0, 1.0};
  const SectionLayout two{{rectangle(0)}, {rectangle(3)}};
  const std::string uneven =
      " cannot be matched smoothly to the sections (its spacing between sections is too uneven)";
  for (const std::vector<double>& positions :
       {std::vector<double>{3.0, 0.0}, std::vector<double>{1.0, 1.0}}) {
    const auto curve = fit_guide_curve(two, v, 2, straight_rail(positions), 1e-7);
    ASSERT_FALSE(curve.has_value());
    EXPECT_EQ(curve.error(), KernelError::invalid("guide 2" + uneven));
  }
  // A quarter arc from the first section's vertex to the last's, whose
  // spacing is not linear in v: followed closely but not to 1e-14 (a hundred times 1e-16).
  const double r = 3.0;
  const skin::GuideRail arc{
      {skin::ArcSegment{{0, 0, 0}, {r - r * std::sqrt(0.5), 0, r * std::sqrt(0.5)}, {r, 0, r}}},
      {0.0, r * std::numbers::pi / 2},
      0};
  const SectionLayout shifted{
      {rectangle(0)},
      {{skin::LineSegment{{r, 0, r}, {r + 1, 0, r}},
        skin::LineSegment{{r + 1, 0, r}, {r + 1, 1, r}},
        skin::LineSegment{{r + 1, 1, r}, {r, 1, r}}, skin::LineSegment{{r, 1, r}, {r, 0, r}}}}};
  const auto loose = fit_guide_curve(shifted, v, 1, arc, 1e-4);
  ASSERT_TRUE(loose.has_value()) << loose.error().message;
  const auto tight = fit_guide_curve(shifted, v, 1, arc, 1e-16);
  ASSERT_FALSE(tight.has_value());
  EXPECT_EQ(tight.error(),
            KernelError::invalid("guide 1 could not be followed within tolerance (0.00 mm)"));
}

HomogeneousCurve line_curve(const Vector4& a, const Vector4& b) {
  return HomogeneousCurve(geometry::KnotVec::bezier_knots(1), {a, b});
}

// Guides at vertices 0 and 2 of a 2 × 1 rectangle: the vertices between
// interpolate by loop length, vertex 3 across the wrap back to vertex 0.
TEST(GuideCorrections, DifferencesSpreadByLengthAroundTheLoop) {
  const skin::Loop loop = rectangle(0, 2.0, 1.0);
  const std::vector<HomogeneousCurve> sides(4, line_curve({0, 0, 0, 1}, {0, 0, 1, 1}));
  const std::vector<HomogeneousCurve> guides{line_curve({0, 0, 0, 1}, {3, 0, 1, 1}),
                                             line_curve({0, 0, 0, 1}, {0, 6, 1, 1})};
  const std::vector<std::size_t> attach{2, 0};  // out of order on purpose
  CorrectionTable table{std::vector<std::vector<Vector4>>(4, std::vector<Vector4>(2))};
  apply_guide_corrections(sides, guides, attach, loop, table);
  // Vertex 1 lies 2/3 of the way (by length) from vertex 0 to vertex 2,
  // vertex 3 2/3 of the way from vertex 2 round to vertex 0.
  const std::vector<Vector4> want{{0, 6, 0, 0}, {2, 2, 0, 0}, {3, 0, 0, 0}, {1, 4, 0, 0}};
  for (std::size_t p = 0; p < 4; ++p) {
    ASSERT_EQ(table[0][p].size(), 2u);
    EXPECT_EQ(table[0][p][0], Vector4{}) << p;
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(table[0][p][1][k], want[p][k], 1e-15) << p;
  }
  // One guide: every vertex gets its difference unchanged.
  CorrectionTable single{std::vector<std::vector<Vector4>>(4, std::vector<Vector4>(2))};
  const std::vector<std::size_t> one{1};
  apply_guide_corrections(sides, std::span(guides).first(1), one, loop, single);
  for (std::size_t p = 0; p < 4; ++p) EXPECT_EQ(single[0][p][1], (Vector4{3, 0, 0, 0})) << p;
}

}  // namespace
}  // namespace vantorel::kernel::adapter
