// The volume of a ball cut by up to three mutually perpendicular planes, as
// the boolean makes it: the plane–sphere crossings are exact circles, and a
// body whose cut edges stray from the sphere by the crossing search's
// tolerance measures visibly low. The expected figure is integrated here on
// its own, by nested Gauss–Legendre quadrature, not by the kernel's measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;

// Nodes and weights of the n-point Gauss–Legendre rule on [−1, 1].
struct GaussRule {
  std::vector<double> x, w;
  explicit GaussRule(int n) {
    for (int i = 0; i < n; ++i) {
      double t = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
      double dp = 1.0;
      for (int it = 0; it < 100; ++it) {
        double p0 = 1.0, p1 = t;
        for (int k = 2; k <= n; ++k) {
          const double p2 = ((2.0 * k - 1.0) * t * p1 - (k - 1.0) * p0) / k;
          p0 = p1, p1 = p2;
        }
        dp = n * (t * p1 - p0) / (t * t - 1.0);
        const double step = p1 / dp;
        t -= step;
        if (std::abs(step) < 1e-16) break;
      }
      x.push_back(t);
      w.push_back(2.0 / ((1.0 - t * t) * dp * dp));
    }
  }
};

const GaussRule& rule() {
  static const GaussRule r(24);
  return r;
}

// ∫ f over [a, b], on `panels` equal panels each mapped by s ↦ 3s² − 2s³,
// which flattens the root-like ends the pieces below have.
template <class F>
double integrate(F f, double a, double b, int panels) {
  if (!(b > a)) return 0.0;
  double sum = 0.0;
  const GaussRule& g = rule();
  for (int p = 0; p < panels; ++p) {
    const double lo = a + (b - a) * p / panels, hi = a + (b - a) * (p + 1) / panels;
    for (std::size_t k = 0; k < g.x.size(); ++k) {
      const double s = 0.5 * (g.x[k] + 1.0);
      const double x = lo + (hi - lo) * (3.0 * s * s - 2.0 * s * s * s);
      const double dx = (hi - lo) * 6.0 * s * (1.0 - s) * 0.5;
      sum += g.w[k] * dx * f(x);
    }
  }
  return sum;
}

// ∫ over the breaks' pieces of [a, b] (breaks outside are ignored).
template <class F>
double integrate_pieces(F f, double a, double b, std::vector<double> breaks, int panels) {
  breaks.push_back(a);
  breaks.push_back(b);
  std::sort(breaks.begin(), breaks.end());
  double sum = 0.0;
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    const double lo = std::max(a, breaks[k]), hi = std::min(b, breaks[k + 1]);
    sum += integrate(f, lo, hi, panels);
  }
  return sum;
}

constexpr double kNone = -1e300;

// The volume of {|p| ≤ r, x ≥ a, y ≥ b, z ≥ c} (a bound of kNone: no cut),
// the ball's own frame: z's chord in closed form, then y, then x.
double cut_ball_volume(double r, double a, double b, double c) {
  const auto section = [&](double x) {
    const double rho2 = r * r - x * x;
    if (!(rho2 > 0.0)) return 0.0;
    const double rho = std::sqrt(rho2);
    const auto chord = [&](double y) {
      const double h = std::sqrt(std::max(0.0, rho2 - y * y));
      return std::max(0.0, h - std::max(c, -h));
    };
    std::vector<double> breaks;
    if (std::abs(c) < rho) {
      const double w = std::sqrt(rho2 - c * c);
      breaks = {-w, w};
    }
    return integrate_pieces(chord, std::max(b, -rho), rho, breaks, 4);
  };
  std::vector<double> breaks;
  for (const double q2 : {b * b, c * c, b * b + c * c})
    if (q2 < r * r) {
      breaks.push_back(-std::sqrt(r * r - q2));
      breaks.push_back(std::sqrt(r * r - q2));
    }
  return integrate_pieces(section, std::max(a, -r), r, breaks, 4);
}

TEST(CutBallVolume, TheQuadratureMeetsTheBallAndItsCaps) {
  const double pi = std::numbers::pi;
  EXPECT_NEAR(cut_ball_volume(2.0, kNone, kNone, kNone), 32.0 * pi / 3.0, 1e-12);
  // A cap of height h: π h² (3r − h) / 3.
  EXPECT_NEAR(cut_ball_volume(2.0, 0.5, kNone, kNone), pi * 1.5 * 1.5 * (6.0 - 1.5) / 3.0, 1e-12);
  EXPECT_NEAR(cut_ball_volume(2.0, kNone, kNone, -1.5), pi * 3.5 * 3.5 * (6.0 - 3.5) / 3.0, 1e-12);
  EXPECT_NEAR(cut_ball_volume(3.0, 0.0, 0.0, 0.0), pi * 27.0 / 6.0, 1e-12);
}

struct Cut {
  const char* name;
  Point3 centre;
  double radius;
  // Kept: x ≥ lo.x (when cut[0]), … in the ball's frame, before the tilt.
  Point3 lo;
  std::array<bool, 3> cut;
  // The ball and the kept half-spaces turned about this axis through the
  // centre (no tilt when the angle is 0).
  Vector3 axis;
  double angle;
};

const Cut kCuts[] = {
    {"r 10, three flats", {0, 0, 0}, 10, {2, 3, 4}, {true, true, true}, {0, 0, 1}, 0},
    {"r 50, three flats", {0, 0, 0}, 50, {10, 15, 20}, {true, true, true}, {0, 0, 1}, 0},
    {"r 50, one flat", {0, 0, 0}, 50, {10, 0, 0}, {true, false, false}, {0, 0, 1}, 0},
    {"r 50, two flats", {0, 0, 0}, 50, {10, 15, 0}, {true, true, false}, {0, 0, 1}, 0},
    {"r 1, three flats", {0, 0, 0}, 1, {0.2, 0.3, 0.4}, {true, true, true}, {0, 0, 1}, 0},
    {"r 100, three flats", {0, 0, 0}, 100, {20, 30, 40}, {true, true, true}, {0, 0, 1}, 0},
    {"r 10, off the origin", {7, -3, 5}, 10, {2, 3, 4}, {true, true, true}, {0, 0, 1}, 0},
    {"r 10, behind the centre", {0, 0, 0}, 10, {-2, -3, 4}, {true, true, true}, {0, 0, 1}, 0},
    {"r 10, tilted flats", {0, 0, 0}, 10, {2, 3, 4}, {true, true, true}, {1, 2, 3}, 0.4},
    {"r 50, tilted two flats", {0, 0, 0}, 50, {10, 15, 0}, {true, true, false}, {-2, 1, 1}, 0.7},
    {"r 10, tilted one flat off the origin", {4, 1, -2}, 10, {3, 0, 0}, {true, false, false}, {0, 1, 1}, 0.3},
    // Balls far smaller than the boolean's coarsest tolerance, kept below a
    // flat at half their radius and cut otherwise.
    {"r 0.001, one flat", {0, 0, 0}, 0.001, {-0.0005, 0, 0}, {true, false, false}, {0, 0, 1}, 0},
    {"r 0.002, one flat", {0, 0, 0}, 0.002, {-0.001, 0, 0}, {true, false, false}, {0, 0, 1}, 0},
    {"r 0.005, one flat off the origin", {0.3, -0.2, 0.1}, 0.005, {-0.0025, 0, 0}, {true, false, false}, {0, 0, 1}, 0},
    {"r 0.01, one flat", {0, 0, 0}, 0.01, {-0.005, 0, 0}, {true, false, false}, {0, 0, 1}, 0},
    {"r 0.003, three flats", {0, 0, 0}, 0.003, {0.0006, 0.0009, 0.0012}, {true, true, true}, {0, 0, 1}, 0},
    {"r 0.004, tilted two flats", {0, 0, 0}, 0.004, {0.001, -0.0015, 0}, {true, true, false}, {1, 2, 3}, 0.4},
    // Flats beside the ball's pole (at 0.9312909 of its radius above the
    // centre, as the primitive lays its frame out): within 1e-4 of it the
    // crossing was merged into the pole and the measure fell back.
    {"r 10, a flat 2e-3 below its pole", {0, 0, 0}, 10, {0, 0, 9.311}, {false, false, true}, {0, 0, 1}, 0},
    {"r 10, a flat 1e-4 below its pole", {0, 0, 0}, 10, {0, 0, 9.3128}, {false, false, true}, {0, 0, 1}, 0},
    {"r 10, a flat 1e-4 above its pole", {0, 0, 0}, 10, {0, 0, 9.313}, {false, false, true}, {0, 0, 1}, 0},
    {"r 10, a flat 6e-4 above its pole off the origin", {7, -3, 5}, 10, {0, 0, 9.3135}, {false, false, true}, {0, 0, 1}, 0},
    {"r 3, a flat 3e-5 above its pole", {0, 0, 0}, 3, {0, 0, 2.7939}, {false, false, true}, {0, 0, 1}, 0},
};

TEST(CutBallVolume, ABallCutByPlanesMeasuresItsClosedForm) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  for (const Cut& c : kCuts) {
    const double far = 3 * c.radius;
    const auto ball = ops.sphere(c.centre, c.radius);
    ASSERT_TRUE(ball) << c.name;
    const Point3 corner(c.centre.x + (c.cut[0] ? c.lo.x : -far), c.centre.y + (c.cut[1] ? c.lo.y : -far),
                        c.centre.z + (c.cut[2] ? c.lo.z : -far));
    auto box = ops.box(corner, c.centre + Vector3(far, far, far));
    ASSERT_TRUE(box) << c.name;
    if (c.angle != 0.0) {
      const core::Matrix4 turn = core::Matrix4::mul(
          core::Matrix4::from_translation(c.centre.to_vec()),
          core::Matrix4::mul(core::Matrix4::from_axis_angle(core::normalize(c.axis), c.angle),
                             core::Matrix4::from_translation(-c.centre.to_vec())));
      box = ops.transform(box.value(), turn);
      ASSERT_TRUE(box) << c.name;
    }
    const auto cut = ops.boolean(ball.value(), box.value(), api::BooleanKind::Intersect);
    ASSERT_TRUE(cut) << c.name << ": " << cut.error().message;
    const auto mass = ops.mass_properties(cut.value());
    ASSERT_TRUE(mass) << c.name;
    const double volume = cut_ball_volume(c.radius, c.cut[0] ? c.lo.x : kNone, c.cut[1] ? c.lo.y : kNone,
                                          c.cut[2] ? c.lo.z : kNone);
    EXPECT_NEAR(mass.value().volume, volume, 1e-9 * volume) << c.name;
  }
}

// A ball of radius r about the centre of the block (0, 0, 0)-(10, 10, 10),
// the block's six sides cutting a cap of height r - 5 each, its top side
// within 2e-4 of the ball's pole (at 0.9312909 r above the centre).
TEST(CutBallVolume, ABlockCutsSixCapsBesideTheBallsPole) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const double pi = std::numbers::pi;
  for (const double r : {5.3688, 5.36885, 5.3689, 5.36895, 5.3691, 5.3692}) {
    const auto ball = ops.sphere({5, 5, 5}, r);
    const auto block = ops.box({0, 0, 0}, {10, 10, 10});
    ASSERT_TRUE(ball && block) << r;
    const auto cut = ops.boolean(block.value(), ball.value(), api::BooleanKind::Intersect);
    ASSERT_TRUE(cut) << r << ": " << cut.error().message;
    const auto mass = ops.mass_properties(cut.value());
    ASSERT_TRUE(mass) << r;
    const double h = r - 5.0;
    const double volume = 4.0 * pi * r * r * r / 3.0 - 6.0 * pi * h * h * (3.0 * r - h) / 3.0;
    EXPECT_NEAR(mass.value().volume, volume, 1e-9 * pi * h * h * (3.0 * r - h) / 3.0) << r;
  }
}

// A ball less a bore of radius a through its centre: the ball less the
// cylinder between the bore's crossings (2 h high, h² = r² − a²) and the two
// caps beyond them (each r − h high).
double bored_ball_volume(double r, double a) {
  const double pi = std::numbers::pi;
  const double h = std::sqrt(r * r - a * a), cap = r - h;
  return 4.0 * pi * r * r * r / 3.0 - pi * a * a * 2.0 * h - 2.0 * pi * cap * cap * (3.0 * r - cap) / 3.0;
}

struct Bore {
  const char* name;
  double radius;  // the ball's
  double bore;    // the bore's radius over the ball's
  Vector3 axis;
};

// Balls under 0.02 mm across: their meshes in the boolean's normalized frame
// were stopped as finer than a mesh can be, and the ladder ended there.
const Bore kBores[] = {
    {"r 0.002, a third", 0.002, 0.3, {0, 0, 1}},  {"r 0.005, a third", 0.005, 0.3, {0, 0, 1}},
    {"r 0.01, a third", 0.01, 0.3, {0, 0, 1}},    {"r 0.004, half, tilted", 0.004, 0.5, {1, 2, 3}},
    {"r 0.008, 0.7, across", 0.008, 0.7, {1, 0, 0}},
};

TEST(CutBallVolume, ATinyBallTakesABoreThroughItsCentre) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  for (const Bore& c : kBores) {
    const auto ball = ops.sphere({0, 0, 0}, c.radius);
    ASSERT_TRUE(ball) << c.name;
    const Vector3 axis = core::normalize(c.axis);
    const auto tool = ops.cylinder(Point3(0, 0, 0) + axis * (-2 * c.radius), axis, c.bore * c.radius, 4 * c.radius);
    ASSERT_TRUE(tool) << c.name << ": " << tool.error().message;
    const auto cut = ops.boolean(ball.value(), tool.value(), api::BooleanKind::Cut);
    ASSERT_TRUE(cut) << c.name << ": " << cut.error().message;
    const auto mass = ops.mass_properties(cut.value());
    ASSERT_TRUE(mass) << c.name;
    const double volume = bored_ball_volume(c.radius, c.bore * c.radius);
    EXPECT_NEAR(mass.value().volume, volume, 1e-9 * volume) << c.name;
  }
}

// A bore of radius a whose axis passes at distance e from the ball's centre
// (e + a < r) takes the chords 2 √(r² − d²) over its disc, d the distance of
// a point of the disc from the centre: integrated here about the bore's
// axis, by Gauss–Legendre across the disc's radius and equal steps round it
// (the integrand is smooth and periodic there).
double off_centre_bore(double r, double a, double e) {
  constexpr int kTurnSteps = 256;
  const auto ring = [&](double s) {
    double sum = 0.0;
    for (int j = 0; j < kTurnSteps; ++j) {
      const double t = 2.0 * std::numbers::pi * j / kTurnSteps;
      const double x = e + s * std::cos(t), y = s * std::sin(t);
      sum += 2.0 * std::sqrt(r * r - x * x - y * y);
    }
    return s * sum * 2.0 * std::numbers::pi / kTurnSteps;
  };
  return integrate(ring, 0.0, a, 4);
}

struct OffAxisBore {
  const char* name;
  double radius;  // the ball's
  Point3 centre;
  double bore;  // the bore's radius over the ball's
  Vector3 axis;
  Vector3 offset;  // of the bore's axis from the centre, over the radius
  bool refused = false;
};

// Balls under 0.02 mm across bored along axes that lie in none of their
// own axis planes or beside their centre: short pieces of the bore's rim,
// bowing by less than the seams' tolerance floor of 1e-6, were taken for
// lines, and the bodies came out up to 3e-5 of their volume low.
const OffAxisBore kOffAxisBores[] = {
    {"r 0.005 along x, beside the centre", 0.005, {0, 0, 0}, 0.3, {1, 0, 0}, {0, 0.3, 0.2}},
    {"r 0.005 along x, through the centre", 0.005, {0, 0, 0}, 0.3, {1, 0, 0}, {0, 0, 0}},
    {"r 0.003 along x, beside the centre", 0.003, {0, 0, 0}, 0.3, {1, 0, 0}, {0, 0.3, 0.2}},
    {"r 0.01 along x, beside the centre", 0.01, {0, 0, 0}, 0.3, {1, 0, 0}, {0, 0.3, 0.2}},
    {"r 0.005 along y, beside the centre", 0.005, {0, 0, 0}, 0.3, {0, 1, 0}, {0.3, 0, 0.2}},
    {"r 0.005 tilted, beside the centre", 0.005, {0, 0, 0}, 0.3, {1, 2, 3}, {0.3, 0.2, 0}},
    {"r 0.002 along x, off the origin", 0.002, {0.2, 0.1, -0.3}, 0.4, {1, 0, 0}, {0, 0.2, 0.1}},
    {"r 0.0015 upright, beside the centre", 0.0015, {0, 0, 0}, 0.4, {0, 0, 1}, {0.3, 0.2, 0}},
    {"r 1 along x, beside the centre", 1, {0, 0, 0}, 0.3, {1, 0, 0}, {0, 0.3, 0.2}},
    // Their crossings held to the search's 1e-6 mm, these are refused.
    {"r 0.001 upright, through the centre", 0.001, {0, 0, 0}, 0.5, {0, 0, 1}, {0, 0, 0}, true},
    {"r 0.001 along x, beside the centre", 0.001, {0, 0, 0}, 0.5, {1, 0, 0}, {0, 0.3, 0.2}, true},
    {"r 0.001 upright, beside the centre",
     0.001,
     {0.3, 0.1, 0},
     0.5,
     {0, 0, 1},
     {0.3, 0.2, 0},
     true},
};

TEST(CutBallVolume, ATinyBallTakesABoreBesideItsAxisPlanes) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  for (const OffAxisBore& c : kOffAxisBores) {
    const double r = c.radius;
    const Vector3 n = core::normalize(c.axis);
    const Vector3 o = (c.offset - core::dot(c.offset, n) * n) * r;
    const auto ball = ops.sphere(c.centre, r);
    ASSERT_TRUE(ball) << c.name;
    const auto tool = ops.cylinder(c.centre + o - 2 * r * n, n, c.bore * r, 4 * r);
    ASSERT_TRUE(tool) << c.name << ": " << tool.error().message;
    const auto cut = ops.boolean(ball.value(), tool.value(), api::BooleanKind::Cut);
    if (c.refused) {
      ASSERT_FALSE(cut) << c.name;
      EXPECT_EQ(cut.error().message.rfind("boolean cut: the result is 0.00", 0), 0u)
          << cut.error().message;
      EXPECT_NE(cut.error().message.find(
                    " mm across, too small for its curved crossings to be held exactly (they "
                    "are held to 1e-6 mm); results from 0.01 mm across are"),
                std::string::npos)
          << cut.error().message;
      continue;
    }
    ASSERT_TRUE(cut) << c.name << ": " << cut.error().message;
    const auto mass = ops.mass_properties(cut.value());
    ASSERT_TRUE(mass) << c.name;
    const double volume = 4.0 * std::numbers::pi * r * r * r / 3.0 -
                          off_centre_bore(r, c.bore * r, core::magnitude(o));
    EXPECT_NEAR(mass.value().volume, volume, 1e-9 * volume) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
