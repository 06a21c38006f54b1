#include "kernel/adapter/edits/offset_fitting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry/surface_normal_model.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using geometry::BsplineSurface;
using geometry::KnotVec;
using geometry::Surface;

// Degree 1 in v over two points (y = 0 and y = 1); in u a cubic with a triple
// knot at 0.5: a flat half from x = 0 to 1 and a half turned up by `fold`
// radians about the line x = 1.
Surface folded_sheet(double fold) {
  std::vector<std::vector<Point3>> rows;
  for (int i = 0; i < 7; ++i) {
    const double s = i / 3.0;  // 0 … 2 along the sheet
    const Point3 p = s <= 1.0 ? Point3(s, 0, 0)
                              : Point3(1 + (s - 1) * std::cos(fold), 0, (s - 1) * std::sin(fold));
    rows.push_back({p, p + Vector3(0, 1, 0)});
  }
  return Surface(BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}),
                                        KnotVec::from_vec({0, 0, 1, 1}), rows));
}

TEST(OffsetFitting, LowContinuityKnotsAreTheInteriorRunsOfAtMostC1) {
  struct Case {
    std::vector<double> knots;
    std::size_t degree;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1, 1}, 3, {}},
      {{0, 0, 0, 0, 0.25, 0.5, 0.5, 0.75, 1, 1, 1, 1}, 3, {0.5}},
      {{0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}, 3, {0.5}},
      // A run within 1e-6 counts as one knot, recorded by its last value.
      {{0, 0, 0, 0, 0.5, 0.5000004, 1, 1, 1, 1}, 3, {0.5000004}},
      {{0, 0, 0, 0.3, 0.6, 1, 1, 1}, 2, {0.3, 0.6}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(low_continuity_knots(KnotVec::from_vec(c.knots), c.degree), c.expected)
        << c.degree << " " << c.knots.size();
}

TEST(OffsetFitting, InitialSamplesCutSegmentsAtKnotsClearOfTheEnds) {
  const SampleList one = initial_offset_samples(0, 1, {});
  EXPECT_EQ(one.parameters,
            (std::vector<double>{0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1}));
  EXPECT_EQ(one.breaks, std::vector<bool>(9, false));

  const SampleList two = initial_offset_samples(0, 1, std::vector<double>{0.5});
  EXPECT_EQ(two.parameters, one.parameters);
  std::vector<bool> breaks(9, false);
  breaks[4] = true;
  EXPECT_EQ(two.breaks, breaks);

  // Knots within (b − a)·1e-6 of an end or of the previous segment end start
  // no segment.
  EXPECT_EQ(initial_offset_samples(0, 1, std::vector<double>{5e-7, 1 - 5e-7}), one);
  EXPECT_EQ(initial_offset_samples(0, 1, std::vector<double>{0.5, 0.5 + 5e-7}), two);

  std::vector<double> nine;
  for (int i = 1; i <= 9; ++i) nine.push_back(i / 10.0);
  const SampleList ten = initial_offset_samples(0, 1, nine);
  EXPECT_EQ(ten.parameters.size(), 41u);
  EXPECT_EQ(std::count(ten.breaks.begin(), ten.breaks.end(), true), 9);
  EXPECT_FALSE(ten.breaks.back());
}

TEST(OffsetFitting, BasisKnotsAverageInsideSegmentsAndTripleAtBreaks) {
  const auto one = cubic_interpolation_basis(initial_offset_samples(0, 1, {}));
  ASSERT_TRUE(one.has_value());
  const std::vector<double> expected_one{0, 0, 0, 0, 0.25, 0.375, 0.5, 0.625, 0.75, 1, 1, 1, 1};
  ASSERT_EQ(one.value().knots.len(), expected_one.size());
  for (std::size_t i = 0; i < expected_one.size(); ++i)
    EXPECT_NEAR(one.value().knots[i], expected_one[i], 1e-15) << i;

  const auto two =
      cubic_interpolation_basis(initial_offset_samples(0, 1, std::vector<double>{0.5}));
  ASSERT_TRUE(two.has_value());
  const auto [values, multiplicities] = two.value().knots.to_values_and_multiplicities();
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[2], 0.5);
  EXPECT_EQ(multiplicities[2], 3u);
  EXPECT_EQ(two.value().knots.len(), 13u);
}

TEST(OffsetFitting, CoincidentSamplesGiveTheSingularMatrixText) {
  SampleList samples = initial_offset_samples(0, 1, {});
  samples.parameters[1] = samples.parameters[2] = 0.2;
  const auto basis = cubic_interpolation_basis(samples);
  ASSERT_FALSE(basis.has_value());
  EXPECT_EQ(basis.error(), "offset fit: singular interpolation matrix");
}

// A bicubic polynomial lies in the fit's spline space, so interpolating its
// samples must give it back everywhere, also between the samples and across a
// break.
TEST(OffsetFitting, FitReproducesABicubicPolynomialSurface) {
  const auto f = [](double u, double v) {
    return Point3(u + 0.5 * v, v - u * u * v, u * u * u - 2 * v * v * v + u * v);
  };
  const SampleList us = initial_offset_samples(0, 2, std::vector<double>{0.7});
  const SampleList vs = initial_offset_samples(-1, 1, {});
  std::vector<std::vector<Point3>> grid;
  for (const double u : us.parameters) {
    grid.emplace_back();
    for (const double v : vs.parameters) grid.back().push_back(f(u, v));
  }
  const auto fit = fit_offset_surface(us, vs, grid);
  ASSERT_TRUE(fit.has_value()) << fit.error();
  EXPECT_EQ(fit.value().u_degree(), 3u);
  EXPECT_EQ(fit.value().v_degree(), 3u);
  for (double u = 0; u <= 2; u += 0.13)
    for (double v = -1; v <= 1; v += 0.11)
      EXPECT_LT(core::magnitude(fit.value().evaluate(u, v) - f(u, v)), 1e-11) << u << " " << v;
}

TEST(OffsetFitting, CreaseKnotsAreTheKnotsWhereTheNormalTurns) {
  const std::vector<double> knots{0.5};
  EXPECT_EQ(crease_knots(folded_sheet(0.5), knots, ParameterDirection::U, {0, 1}, 1e-7, 1e-7),
            knots);
  EXPECT_TRUE(
      crease_knots(folded_sheet(0.0), knots, ParameterDirection::U, {0, 1}, 1e-7, 1e-7).empty());
}

// Next to a crease only the error along the normal counts: a fit that is the
// exact offset shifted within its plane shows no deviation there, while a
// cell away from the crease measures the shift in full.
TEST(OffsetFitting, DeviationNextToACreaseCountsOnlyTheNormalPart) {
  const Surface base = folded_sheet(0.0);  // the plane z = 0, normal +z or −z
  const SampleList us = initial_offset_samples(0, 1, std::vector<double>{0.5});
  const SampleList vs = initial_offset_samples(0, 1, {});
  std::vector<std::vector<Point3>> grid;
  const Vector3 n = geometry::normal(base, 0.3, 0.3);
  for (const double u : us.parameters) {
    grid.emplace_back();
    for (const double v : vs.parameters)
      grid.back().push_back(base.evaluate(u, v) - n * 2.0 + Vector3(0, 0.01, 0));
  }
  const auto fit = fit_offset_surface(us, vs, grid);
  ASSERT_TRUE(fit.has_value());
  const std::vector<double> creases{0.5};
  DeviationContext context{base,    1.0, 2.0,  fit.value(), us,  vs,
                           creases, {},  1e-7, 1e-7,        0.0, Point3()};
  EXPECT_LT(offset_deviation(context, 0.5, 0.3), 1e-12);
  EXPECT_NEAR(offset_deviation(context, 0.1, 0.3), 0.01, 1e-12);
  EXPECT_NEAR(context.max_deviation, 0.01, 1e-12);
}

TEST(OffsetFitting, RefinementKeepsTheWidestIntervalsWithinTheCap) {
  SampleList samples;
  for (int i = 0; i < 200; ++i) {
    // Interval i is wider the larger i is.
    samples.parameters.push_back(i * (i + 1) / 2.0);
    samples.breaks.push_back(i == 100);
  }
  std::vector<bool> flagged(199, false);
  for (int i = 0; i < 80; ++i) flagged[i * 2] = true;  // intervals 0, 2, …, 158
  ASSERT_TRUE(refine_samples(samples, flagged));
  ASSERT_EQ(samples.parameters.size(), 257u);
  // The 57 widest flagged intervals are 46, 48, …, 158.
  for (int i = 0; i < 46; ++i) EXPECT_EQ(samples.parameters[i], i * (i + 1) / 2.0) << i;
  EXPECT_EQ(samples.parameters[47], (46 * 47 / 2.0 + 47 * 48 / 2.0) * 0.5);
  EXPECT_FALSE(samples.breaks[47]);
  EXPECT_EQ(std::count(samples.breaks.begin(), samples.breaks.end(), true), 1);
  EXPECT_TRUE(std::is_sorted(samples.parameters.begin(), samples.parameters.end()));

  const SampleList full = samples;
  EXPECT_FALSE(refine_samples(samples, std::vector<bool>(256, true)));
  EXPECT_EQ(samples, full);
  EXPECT_FALSE(refine_samples(samples, std::vector<bool>(256, false)));
}

}  // namespace
}  // namespace vantorel::kernel::adapter
