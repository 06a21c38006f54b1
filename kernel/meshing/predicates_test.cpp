#include "kernel/meshing/predicates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace vantorel::kernel::meshing {
namespace {

__extension__ typedef __int128 Int128;

int sign(long long v) { return (v > 0) - (v < 0); }
int sign128(Int128 v) { return (v > 0) - (v < 0); }

PlanePoint scaled(PlanePoint p, double s) { return {p.x * s, p.y * s}; }

// The in-circle sign in plain double arithmetic, which the fixtures below
// must defeat.
int naive_incircle(PlanePoint a, PlanePoint b, PlanePoint c, PlanePoint d) {
  const double adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y;
  const double cdx = c.x - d.x, cdy = c.y - d.y;
  const double naive = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                       (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                       (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
  return (naive > 0) - (naive < 0);
}

// Power-of-two scalings keep every answer; the extreme ones reach the ends of
// the supported coordinate range.
constexpr double kScales[] = {1.0, 0x1p-190, 0x1p190};

// a lies within a few ulps of the line through b and c on y = x, where the
// exact answer is the sign of a.y - a.x but the plain determinant is noise.
TEST(Orient2d, ExactNearALineAtEveryScale) {
  const double ulp = 0x1p-53;
  for (double s : kScales) {
    int naive_wrong = 0;
    for (int i = 0; i < 48; ++i) {
      for (int j = 0; j < 48; ++j) {
        const PlanePoint a = scaled({0.5 + i * ulp, 0.5 + j * ulp}, s);
        const PlanePoint b = scaled({12.0, 12.0}, s);
        const PlanePoint c = scaled({24.0, 24.0}, s);
        const int expected = sign(j - i);
        ASSERT_EQ(orient2d(a, b, c), expected) << s << " " << i << " " << j;
        ASSERT_EQ(orient2d(b, c, a), expected);
        ASSERT_EQ(orient2d(b, a, c), -expected);
        const double naive = (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
        if ((naive > 0) - (naive < 0) != expected) ++naive_wrong;
      }
    }
    EXPECT_GT(naive_wrong, 100) << "the fixture must defeat plain arithmetic";
  }
}

// Nearly collinear triples in [1, 16), where every coordinate is an integer
// multiple of 2^-52, so that 128-bit integers give the exact answer. Some of
// them make the plain determinant return the wrong non-zero sign.
TEST(Orient2d, ExactForNearlyCollinearTriples) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> coord(1.0, 8.0);
  std::uniform_real_distribution<double> along(-0.5, 1.5);
  std::uniform_int_distribution<int> nudge(-4, 4);
  const auto fixed = [](double v) { return static_cast<Int128>(std::ldexp(v, 52)); };
  int naive_wrong_sign = 0;
  for (int n = 0; n < 100000; ++n) {
    const PlanePoint a{coord(rng), coord(rng)};
    const PlanePoint b{coord(rng), coord(rng)};
    const double t = along(rng);
    const PlanePoint c{a.x + t * (b.x - a.x) + nudge(rng) * 0x1p-51,
                       a.y + t * (b.y - a.y) + nudge(rng) * 0x1p-51};
    if (c.x < 1.0 || c.y < 1.0 || c.x >= 16.0 || c.y >= 16.0) continue;
    const Int128 exact = (fixed(a.x) - fixed(c.x)) * (fixed(b.y) - fixed(c.y)) -
                         (fixed(a.y) - fixed(c.y)) * (fixed(b.x) - fixed(c.x));
    const int expected = sign128(exact);
    ASSERT_EQ(orient2d(a, b, c), expected) << n;
    ASSERT_EQ(orient2d(c, a, b), expected) << n;
    ASSERT_EQ(orient2d(a, c, b), -expected) << n;
    const double naive = (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
    if (naive != 0.0 && (naive > 0) - (naive < 0) != expected) ++naive_wrong_sign;
  }
  EXPECT_GT(naive_wrong_sign, 20) << "the fixture must defeat plain arithmetic";
}

// d lies within a few ulps of the circle x^2 + y^2 = 25 through a, b, c near
// (0, 5). With d = (i 2^-50, 5 + j 2^-50) the exact answer is the sign of
// 25 2^100 - i^2 - (5 2^50 + j)^2, which fits in 128-bit integers. The
// differences a - d are not representable, so the exact stage sees
// two-component differences.
TEST(Incircle, ExactNearACircleAtEveryScale) {
  const double unit = 0x1p-50;
  const Int128 big = static_cast<Int128>(5) << 50;
  for (double s : {1.0, 0x1p-150, 0x1p150}) {
    const PlanePoint a = scaled({5.0, 0.0}, s);
    const PlanePoint b = scaled({3.0, 4.0}, s);
    const PlanePoint c = scaled({-4.0, 3.0}, s);
    for (int i = 1; i <= 12; ++i) {
      for (int j = -12; j <= 12; ++j) {
        const PlanePoint d = scaled({i * unit, 5.0 + j * unit}, s);
        const Int128 y = big + j;
        const int expected = sign128(25 * (static_cast<Int128>(1) << 100) -
                                     static_cast<Int128>(i) * i - y * y);
        ASSERT_EQ(incircle(a, b, c, d), expected) << s << " " << i << " " << j;
        ASSERT_EQ(incircle(b, c, a, d), expected);
        ASSERT_EQ(incircle(b, a, c, d), -expected);
        ASSERT_EQ(incircle(d, b, c, a), -expected);
      }
    }
  }
}

// The same circle shrunk to radius 5 2^-20 around (1.5, 1.5), with d within
// a few ulps of it: every difference p - d is now a double, but the products
// are not, so the exact stage works on one-component differences. In units
// of 2^-52 the answer is the sign of (5 2^32)^2 - i^2 - (5 2^32 + j)^2.
TEST(Incircle, ExactNearASmallCircleWithRepresentableDifferences) {
  const double unit = 0x1p-52;
  const double r = 0x1p-20;
  const Int128 big = static_cast<Int128>(5) << 32;
  for (double s : {1.0, 0x1p-150, 0x1p150}) {
    const PlanePoint a = scaled({1.5 + 5.0 * r, 1.5}, s);
    const PlanePoint b = scaled({1.5 + 3.0 * r, 1.5 + 4.0 * r}, s);
    const PlanePoint c = scaled({1.5 - 4.0 * r, 1.5 + 3.0 * r}, s);
    int naive_wrong = 0;
    for (int i = -12; i <= 12; ++i) {
      for (int j = -12; j <= 12; ++j) {
        const PlanePoint d = scaled({1.5 + i * unit, 1.5 + 5.0 * r + j * unit}, s);
        const Int128 y = big + j;
        const int expected = sign128(big * big - static_cast<Int128>(i) * i - y * y);
        ASSERT_EQ(incircle(a, b, c, d), expected) << s << " " << i << " " << j;
        ASSERT_EQ(incircle(c, a, b, d), expected);
        ASSERT_EQ(incircle(a, c, b, d), -expected);
        ASSERT_EQ(incircle(d, b, c, a), -expected);
        if (naive_incircle(a, b, c, d) != expected) ++naive_wrong;
      }
    }
    EXPECT_GT(naive_wrong, 20) << "the fixture must defeat plain arithmetic";
  }
}

// a, b, c exactly on the circle of radius 1280 about (0.5, -0.25), on the
// lattice of 2^-40 so that every difference p - d is a double, and d moved
// off the circle's point (1280.5, -0.25) by i lattice units outwards and j
// along the tangent. In lattice units |d - o|^2 - R^2 = 2 i R + i^2 + j^2,
// exact in 128-bit integers. Along the tangent the determinant falls to
// about j^2 2^-100 of its permanent: the double-double stage decides where
// its bound allows, the exact stage the rest and the points on the circle.
TEST(Incircle, ExactJustOffALargeCircleWithRepresentableDifferences) {
  const double unit = 0x1p-40;
  const PlanePoint o{0.5, -0.25};
  const double r = 256.0;  // R = 5 r
  const PlanePoint a{o.x + 3.0 * r, o.y + 4.0 * r};
  const PlanePoint b{o.x - 4.0 * r, o.y + 3.0 * r};
  const PlanePoint c{o.x, o.y - 5.0 * r};
  const Int128 radius = static_cast<Int128>(1280) << 40;
  int naive_wrong = 0;
  for (int i = -3; i <= 3; ++i) {
    for (int j = -40; j <= 40; ++j) {
      const PlanePoint d{o.x + 5.0 * r + i * unit, o.y + j * unit};
      const Int128 off = 2 * static_cast<Int128>(i) * radius + i * i + j * j;
      const int expected = -sign128(off);
      ASSERT_EQ(incircle(a, b, c, d), expected) << i << " " << j;
      ASSERT_EQ(incircle(b, c, a, d), expected);
      ASSERT_EQ(incircle(b, a, c, d), -expected);
      ASSERT_EQ(incircle(d, b, c, a), -expected);
      if (naive_incircle(a, b, c, d) != expected) ++naive_wrong;
    }
  }
  EXPECT_GT(naive_wrong, 30) << "the fixture must defeat plain arithmetic";
}

// a, b, c exactly on the circle of radius R = 1280 about (R, 0), which
// passes through the origin, and d on a lattice of unit u around the origin.
// Every difference p - d is now off a double (the large and the tiny
// coordinates do not fit one), and |d - o|^2 - R^2 = u^2 (i^2 + j^2) - 2 R i u,
// whose sign is that of -i, or of j^2 on the line i = 0. Over the units the
// determinant falls from 2^-90 to 2^-120 of its permanent, through the
// bound of the stage that works on the differences and their tails, and the
// origin itself lies exactly on the circle.
TEST(Incircle, ExactNearACirclePointWhoseDifferencesAreNotDoubles) {
  const PlanePoint a{2048.0, 1024.0};
  const PlanePoint b{256.0, 768.0};
  const PlanePoint c{1280.0, -1280.0};
  int naive_wrong = 0;
  for (const double u : {0x1p-80, 0x1p-95, 0x1p-103, 0x1p-110}) {
    for (int i = -6; i <= 6; ++i) {
      for (int j = -6; j <= 6; ++j) {
        const PlanePoint d{i * u, j * u};
        const int expected = i > 0 ? 1 : i < 0 ? -1 : j == 0 ? 0 : -1;
        ASSERT_EQ(incircle(a, b, c, d), expected) << u << " " << i << " " << j;
        ASSERT_EQ(incircle(c, a, b, d), expected);
        ASSERT_EQ(incircle(b, a, c, d), -expected);
        ASSERT_EQ(incircle(d, b, c, a), -expected);
        if (naive_incircle(a, b, c, d) != expected) ++naive_wrong;
      }
    }
  }
  EXPECT_GT(naive_wrong, 100) << "the fixture must defeat plain arithmetic";
}

// The corners of axis-parallel rectangles at coordinates whose differences
// are not representable, in every order of the four points: exactly
// cocircular, and any three of them exactly collinear with nothing. Moving
// one corner by one ulp along its diagonal gives the exact non-zero sign.
TEST(Incircle, RectangleCornersAreExactlyCocircularInEveryOrder) {
  struct Box {
    double x0, x1, y0, y1;
  };
  const Box boxes[] = {{0.1, 0.7, 0.3, 1e8 + 0.1}, {-1e-30, 3.3e-17, 7.1, 7.1 + 1e-9},
                       {1e50 / 3.0, 1e51 / 7.0, -0x1p-190, 0.3}};
  for (const Box& r : boxes) {
    const std::array<PlanePoint, 4> corners{
        PlanePoint{r.x0, r.y0}, PlanePoint{r.x1, r.y0}, PlanePoint{r.x1, r.y1},
        PlanePoint{r.x0, r.y1}};
    std::array<int, 4> order{0, 1, 2, 3};
    do {
      const auto& [a, b, c, d] = std::array<PlanePoint, 4>{
          corners[order[0]], corners[order[1]], corners[order[2]], corners[order[3]]};
      ASSERT_EQ(incircle(a, b, c, d), 0) << r.x0;
      ASSERT_NE(orient2d(a, b, c), 0) << r.x0;
    } while (std::next_permutation(order.begin(), order.end()));
    // Counter-clockwise corners 0, 1, 2; the fourth moved outwards and inwards.
    const PlanePoint out{std::nextafter(r.x0, -INFINITY), std::nextafter(r.y1, INFINITY)};
    const PlanePoint in{std::nextafter(r.x0, INFINITY), std::nextafter(r.y1, -INFINITY)};
    EXPECT_EQ(incircle(corners[0], corners[1], corners[2], out), -1) << r.x0;
    EXPECT_EQ(incircle(corners[0], corners[1], corners[2], in), 1) << r.x0;
    // One coordinate still on the grid lines: the other alone decides.
    EXPECT_EQ(incircle(corners[0], corners[1], corners[2], {r.x0, out.y}), -1) << r.x0;
    EXPECT_EQ(incircle(corners[0], corners[1], corners[2], {in.x, r.y1}), 1) << r.x0;
    // Grid-line triples, and a triple one ulp off its line.
    const PlanePoint mid{0.5 * (r.x0 + r.x1), r.y0};
    EXPECT_EQ(orient2d(corners[0], mid, corners[1]), 0);
    EXPECT_EQ(orient2d(corners[0], corners[1], {mid.x, std::nextafter(r.y0, INFINITY)}), 1);
  }
}

// Integer points where every determinant is small enough to check in 64-bit
// integers; exactly cocircular and collinear cases appear often.
TEST(Predicates, AgreeWithIntegerArithmeticOnALattice) {
  unsigned state = 12345;
  const auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return static_cast<long long>((state >> 16) % 7) - 3;
  };
  int zeros = 0;
  for (int n = 0; n < 20000; ++n) {
    long long p[4][2];
    for (auto& q : p) {
      q[0] = next();
      q[1] = next();
    }
    const auto pt = [&](int k) {
      return PlanePoint{static_cast<double>(p[k][0]), static_cast<double>(p[k][1])};
    };
    const long long orient = (p[0][0] - p[2][0]) * (p[1][1] - p[2][1]) -
                             (p[0][1] - p[2][1]) * (p[1][0] - p[2][0]);
    ASSERT_EQ(orient2d(pt(0), pt(1), pt(2)), sign(orient));
    long long m[3][3];
    for (int r = 0; r < 3; ++r) {
      const long long dx = p[r][0] - p[3][0];
      const long long dy = p[r][1] - p[3][1];
      m[r][0] = dx;
      m[r][1] = dy;
      m[r][2] = dx * dx + dy * dy;
    }
    const long long det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                          m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                          m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    ASSERT_EQ(incircle(pt(0), pt(1), pt(2), pt(3)), sign(det));
    if (det == 0) ++zeros;
  }
  EXPECT_GT(zeros, 1000);
}

TEST(Predicates, SupportedCoordinateRange) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    bool supported;
  };
  const Case cases[] = {
      {0.0, true},
      {-0.0, true},
      {1.0, true},
      {-12345.678, true},
      {kMaxCoordinateMagnitude, true},
      {-kMaxCoordinateMagnitude, true},
      {kMinCoordinateMagnitude, true},
      {-kMinCoordinateMagnitude, true},
      {std::nextafter(kMaxCoordinateMagnitude, inf), false},
      {std::nextafter(kMinCoordinateMagnitude, 0.0), false},
      {1e300, false},
      {1e-300, false},
      {std::numeric_limits<double>::denorm_min(), false},
      {inf, false},
      {-inf, false},
      {std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_supported_coordinate(c.value), c.supported) << c.value;
  }
}

}  // namespace
}  // namespace vantorel::kernel::meshing
