#include "kernel/adapter/modeling/section_interpolation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel::kernel::adapter::loft {
namespace {

using core::Vector4;
using Curve4 = geometry::BsplineCurve<Vector4>;

void expect_near(const Vector4& got, const Vector4& want, double tol, const std::string& what) {
  for (std::size_t c = 0; c < 4; ++c)
    EXPECT_NEAR(got[c], want[c], tol) << what << " coordinate " << c;
}

Curve4 built(const KernelResult<Curve4>& result) {
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value();
}

TEST(PchipSlopes, ShapePreservingRule) {
  const struct {
    std::vector<double> x, y, slopes;
  } cases[] = {
      {{0, 2}, {1, 5}, {2, 2}},                            // two values: the chord
      {{0, 0.5, 1}, {0, 1, 0}, {4, 0, -4}},                // an extremum stays flat
      {{0, 1, 3}, {0, 1, 3}, {1, 1, 1}},                   // a line keeps its slope
      {{0, 1, 2}, {0, 1, -10}, {3, 0, -17}},               // turning chords: one end held at 3c
      {{0, 1, 2}, {0, 1, 5}, {0, 1.6, 5.5}},               // an end against its chord: 0
      {{0, 1, 2, 4}, {0, 1, 1, 3}, {1.5, 0, 0, 5.0 / 3}},  // a flat interval
  };
  for (const auto& c : cases) {
    const std::vector<double> got = pchip_slopes(c.x, c.y);
    ASSERT_EQ(got.size(), c.slopes.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.slopes[i], 1e-12) << i;
  }
}

// Every form passes through its points at their parameters, leaves with the
// prescribed derivatives, and keeps one knot vector per parameter list.
TEST(SectionInterpolation, FormsThroughThePoints) {
  const std::vector<double> t{0, 0.3, 1};
  const std::vector<Vector4> p{{0, 0, 0, 1}, {1, 2, 0, 1.5}, {3, 1, 1, 0.8}};
  const EndDerivative tangent{{1, 0, 2, 0.1}, std::nullopt};
  const EndDerivative curvature{{1, 0, 2, 0.1}, Vector4{0, 4, -1, 0.2}};
  const struct {
    std::optional<EndDerivative> start, end;
    std::size_t degree;
  } cases[] = {
      {std::nullopt, std::nullopt, 3}, {tangent, std::nullopt, 3}, {std::nullopt, tangent, 3},
      {curvature, std::nullopt, 5},    {tangent, curvature, 5},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE("case " + std::to_string(k));
    const auto& c = cases[k];
    const Curve4 curve = built(interpolate_across_sections(t, p, c.start, c.end));
    EXPECT_EQ(curve.degree(), c.degree);
    for (std::size_t i = 0; i < t.size(); ++i)
      expect_near(curve.evaluate(t[i]), p[i], 1e-12, "point");
    if (c.start) expect_near(curve.derivative(0), c.start->first, 1e-9, "start slope");
    if (c.end) expect_near(curve.derivative(1), c.end->first, 1e-9, "end slope");
    if (c.start && c.start->second)
      expect_near(curve.derivative_of_order(2, 0), *c.start->second, 1e-9, "start curvature");
    if (c.end && c.end->second)
      expect_near(curve.derivative_of_order(2, 1), *c.end->second, 1e-9, "end curvature");
    // Smooth across the interior section: slopes always, second
    // derivatives in the quintic form.
    const double e = 1e-9;
    expect_near(curve.derivative(0.3 - e), curve.derivative(0.3 + e), 1e-4, "slope joint");
    if (c.degree == 5)
      expect_near(curve.derivative_of_order(2, 0.3 - e), curve.derivative_of_order(2, 0.3 + e),
                  1e-5, "curvature joint");
    // Another column over the same parameters has the same knots.
    const std::vector<Vector4> q{{5, 5, 5, 1}, {0, 1, 0, 1}, {2, 2, 2, 2}};
    EXPECT_EQ(built(interpolate_across_sections(t, q, c.start, c.end)).knot_vec(),
              curve.knot_vec());
  }
}

TEST(SectionInterpolation, TwoSectionsAndStraightRuns) {
  const Vector4 a{0, 0, 0, 1}, b{2, 4, 6, 1};
  const std::vector<Vector4> ends{a, b};
  const Curve4 line = built(interpolate_across_sections(std::vector<double>{0, 1}, ends, {}, {}));
  EXPECT_EQ(line.degree(), 1u);
  EXPECT_EQ(line.knot_vec().as_slice(), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(line.control_points(), ends);

  // Only a start slope: the free end has no curvature.
  const Vector4 d{0, 0, 9, 0};
  const Curve4 bent = built(interpolate_across_sections(std::vector<double>{0, 1}, ends,
                                                        EndDerivative{d, std::nullopt}, {}));
  expect_near(bent.derivative(1), ((b - a) * 3.0 - d) / 2.0, 1e-12, "free end slope");
  expect_near(bent.derivative_of_order(2, 1), Vector4{}, 1e-9, "free end curvature");

  // Evenly spaced points on a line stay on it, and values 0, 1, 0 never
  // rise above 1.
  const std::vector<Vector4> on_line{a, (a + b) / 2.0, b};
  const std::vector<double> even{0, 0.5, 1};
  const Curve4 straight = built(interpolate_across_sections(even, on_line, {}, {}));
  const std::vector<Vector4> bump{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}};
  const Curve4 hill = built(interpolate_across_sections(even, bump, {}, {}));
  for (int k = 0; k <= 50; ++k) {
    const double s = k / 50.0;
    expect_near(straight.evaluate(s), a + (b - a) * s, 1e-12, "line");
    EXPECT_LE(hill.evaluate(s).x, 1.0 + 1e-12);
  }
}

TEST(SectionInterpolation, Refusals) {
  const std::vector<Vector4> two{{0, 0, 0, 1}, {1, 0, 0, 1}};
  const std::vector<Vector4> three{{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}};
  const std::string bad_parameters =
      "section interpolation needs increasing parameters, one per point";
  const struct {
    std::vector<double> t;
    std::vector<Vector4> p;
    std::optional<EndDerivative> start;
    std::string message;
  } cases[] = {
      // A weight slope steep enough to pull the second control weight below 0.
      {{0, 1},
       two,
       EndDerivative{{0, 0, 0, -6}, std::nullopt},
       "section interpolation produced a non-positive weight"},
      {{0, 0, 1}, three, std::nullopt, bad_parameters},
      {{0, 1}, three, std::nullopt, bad_parameters},
      {{0}, {two[0]}, std::nullopt, bad_parameters},
      {{0, std::nan(""), 1}, three, std::nullopt, bad_parameters},
  };
  for (const auto& c : cases) {
    const auto result = interpolate_across_sections(c.t, c.p, c.start, std::nullopt);
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error(), KernelError::invalid(c.message));
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter::loft
