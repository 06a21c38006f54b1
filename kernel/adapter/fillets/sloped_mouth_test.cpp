// Rounding the mouth of a vertical hole through a sloped plate: the mouth
// is an ellipse where the plate's top meets the bore, and the ball rolling
// along it crosses the seams between the bore's quarter faces where the top
// slopes across them. Judged against the rolling ball itself: its centre
// runs along the ellipse d below the top and d outside the bore, and every
// point of a blend face and of its edges lies d from that path. The engine
// refused the seam sections where the ball's path crosses a seam aslant
// (its ball there lay 0.66 d from the vertex's at 30°) and ran each fillet
// to the vertex instead, leaving a corner of every blend face 3.8e-2 d off
// the ball; the body measured 1.2 mm³ above the one the round gives. A
// chamfer, laid across the same balls, had no seam sections at all. The
// mouth's edges are fitted curves whose spans crowd near the seams: sections
// at even parameters bunched there, and the round interpolated through them
// wiggled up to 3e-4 d off the ball (a bore of r 8 rounded 1.5 at 30°, whose
// body then took 68 s and 3.5 GB to measure). On the steep side of a mouth
// sloped 45° to 60° the planes of the sections, square to the two faces'
// normals at the ball, fold back along the edge: the sections fell behind
// their edge points and stopped short of the seam ball that ends the round
// (the last of 24 stood 29° of the bore's turn before it at 60°, r 5, round
// 1), one span bridged the gap 0.09 d to 0.33 d off the ball, and the body
// was left to the meshes (that round took off 24.389 mm³ where the ball
// takes 25.549).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/step_export.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/fillets/fillet_operation.hpp"
#include "kernel/adapter/import/step_import.hpp"
#include "kernel/adapter/modeling/body_transform.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/queries/flux_volume.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
constexpr double kPi = std::numbers::pi;
constexpr double kThickness = 10;
// The engine's sections keep a round within 9.1e-6 d of the ball (the bore
// of r 2 rounded 1 at 65°); bunched sections left 1.9e-4 to 3e-4 d, the
// seam fault 3.8e-2 d, sections spaced by length alone up to 6.4e-5 d on
// the flanks of a steep mouth and 5e-3 d beside its seam ball.
constexpr double kOnBall = 2e-5;
// Between the sections the round keeps within 1.1e-5 d of the ball (the
// bore of r 10 rounded 3 at 60°); where the sections fell behind the spine
// at a steep side, one span across the gap stood 0.09 d to 0.33 d off, and
// where its gap was bridged by a chord, 1.3e-3 d.
constexpr double kOnBallBetweenSections = 2.5e-5;
// The quadrature below (720 × 400 cells) comes within 3.1e-4 of the removed
// volume that 2880 × 1600 give; the seam fault took off 12 % too little.
constexpr double kRemovedShare = 1e-3;
// The STEP file reads back within 2.2e-6 of the volume the blend takes off
// (60°, bore r 2, round 1; the others within 1.2e-7).
constexpr double kReadBackShare = 1e-5;

const topology::Solid& solid_of(const api::ShapeHandle& body) { return *solid_from_shape(body).value(); }

struct Mouth {
  double tilt, r, d;  // the plate's slope about x (radians), the bore's radius, the round's
  double side = 40;   // the plate's width and length before it is turned
  double drill = 0;   // how far the drill reaches either side of the origin; 0: just through
  Vector3 top() const { return {0, -std::sin(tilt), std::cos(tilt)}; }  // the top's unit normal
  // The ball's centre at angle φ about the bore's axis.
  Point3 centre(double phi) const {
    const double x = (r + d) * std::cos(phi), y = (r + d) * std::sin(phi);
    return {x, y, (kThickness - d - top().y * y) / top().z};
  }
  // How far p lies from the sphere of the nearest ball: Newton on the
  // squared distance to the centre's path, from the nearest of 720 angles.
  double off_ball(const Point3& p) const {
    double best = 0, least = INFINITY;
    for (int k = 0; k < 720; ++k) {
      const double phi = 2 * kPi * k / 720, q = core::magnitude2(p - centre(phi));
      if (q < least) least = q, best = phi;
    }
    const double h = 1e-5;
    for (int step = 0; step < 20; ++step) {
      const auto f = [&](double phi) { return core::magnitude2(p - centre(phi)); };
      const double g = (f(best + h) - f(best - h)) / (2 * h);
      const double c = (f(best + h) - 2 * f(best) + f(best - h)) / (h * h);
      if (!(c > 0)) break;
      best -= g / c;
    }
    return std::abs(core::magnitude(p - centre(best)) - d);
  }
  // The plate less the bore, in closed form: each vertical line through the
  // bore crosses the plate over 10 / cos(tilt).
  double sharp_volume() const {
    return side * side * kThickness - kPi * r * r * kThickness / top().z;
  }
  // The volume the rolling ball takes away, by quadrature over (φ, ρ) about
  // the axis: a point of the plate is taken away when no ball of radius d
  // inside the plate holds it, that is when it lies more than d from every
  // centre the ball may take (d or more below the top, r + d or more from
  // the axis). Along each vertical line the taken part runs down from the
  // top to where that distance falls to d (bisection). The plate is
  // symmetric about x = 0, so half the turn is summed twice.
  double removed_volume() const;
};

// The stretch of the centres' path that can come within d of the vertical
// line at angle φ about the axis: a centre more than asin(d / (r + d)) of
// the turn from φ lies more than d across from every point of that line.
// Sampled at even angles once per line, since every point the bisection
// tries on the line asks for the same centres. The reach is at most 30° (a
// round no wider than the bore), so 48 steps keep the samples 1.25° apart
// or less: the verdicts below then agree with a search of the path at
// 20,000 angles on 240,000 points of each of seven rows, the steepest among
// them.
constexpr int kMouthPathSteps = 48;
struct MouthPathNearLine {
  double step = 0;               // between two samples, radians
  std::vector<double> angles;    // kMouthPathSteps + 1 of them, ascending
  std::vector<Point3> centres;   // the path at those angles
};

MouthPathNearLine mouth_path_near_line(const Mouth& m, double phi) {
  const double reach = std::asin(m.d / (m.r + m.d));
  MouthPathNearLine path;
  path.step = 2 * reach / kMouthPathSteps;
  for (int k = 0; k <= kMouthPathSteps; ++k) {
    path.angles.push_back(phi - reach + path.step * k);
    path.centres.push_back(m.centre(path.angles.back()));
  }
  return path;
}

// Whether p lies within d of a centre: of the top's offset plane, of the
// bore's offset cylinder, or of the path along which the two meet. On the
// path, from the nearest of the line's samples Newton steps on the angle
// stay within the samples beside it. Where the round is nearly as wide as
// the bore, the path bends at the steep side's end with a radius of
// (r + d)·cos(slope), hardly more than d, so the distance from a point near
// the round barely changes along the path there: Newton from the point's
// own angle overshot by up to 100° and settled on the path's far side (13.3
// away instead of 1.79), and the quadrature took off 0.25 % more than the
// rolling ball (60°, bore r 2, round 1.8: 36.69 mm³ where the ball takes
// 36.60).
bool held_by_a_mouth_ball(const Mouth& m, const Point3& p, const MouthPathNearLine& path) {
  const Vector3 n = m.top();
  const double rho = std::hypot(p.x, p.y), w = core::dot(p - Point3::origin(), n), R = m.r + m.d;
  const double level = kThickness - m.d;
  if (w <= level && rho >= R) return true;
  if (w > level && w - level <= m.d) {
    const Point3 foot = p - n * (w - level);
    if (std::hypot(foot.x, foot.y) >= R) return true;
  }
  if (rho < R && R - rho <= m.d && n.y * p.y * (R / rho) + n.z * p.z <= level) return true;
  const double reach2 = m.d * m.d;
  std::size_t nearest = 0;
  double least = INFINITY;
  for (std::size_t k = 0; k < path.centres.size(); ++k) {
    const double q = core::magnitude2(p - path.centres[k]);
    if (q <= reach2) return true;
    if (q < least) least = q, nearest = k;
  }
  const double low = path.angles[nearest] - path.step, high = path.angles[nearest] + path.step;
  double phi = path.angles[nearest];
  for (int step = 0; step < 8; ++step) {
    const Point3 c = m.centre(phi);
    const Vector3 t{-(m.r + m.d) * std::sin(phi), (m.r + m.d) * std::cos(phi), 0};
    const Vector3 dc{t.x, t.y, -n.y * t.y / n.z};
    const Vector3 ddc{-(c.x), -(c.y), n.y * c.y / n.z};
    const Vector3 e = p - c;
    const double bend = core::dot(dc, dc) - core::dot(e, ddc);
    if (!(bend > 0)) break;
    phi = std::clamp(phi + core::dot(e, dc) / bend, low, high);
    if (core::magnitude2(p - m.centre(phi)) <= reach2) return true;
  }
  return false;
}

double Mouth::removed_volume() const {
  constexpr int kAngles = 360, kRadii = 400, kHalvings = 30;  // angles over half a turn
  const double span = 4 * d;
  // Down the bore the round reaches d (1 + sin tilt) / cos tilt below the
  // top at the steep side (3.7 d at 60°, 5.0 d at 67.5°, 7.6 d at 75°): a
  // search 4 d deep cut it short above 62° and took off 0.7 % too little.
  const double depth = d * ((1 + std::sin(tilt)) / std::cos(tilt) + 1);
  double sum = 0;
  for (int i = 0; i < kAngles; ++i) {
    const double phi = -kPi / 2 + (i + 0.5) * kPi / kAngles;
    const MouthPathNearLine path = mouth_path_near_line(*this, phi);
    for (int j = 0; j < kRadii; ++j) {
      const double rho = r + (j + 0.5) * span / kRadii;
      const double x = rho * std::cos(phi), y = rho * std::sin(phi);
      const double z_top = (kThickness - top().y * y) / top().z;
      const auto taken = [&](double z) { return !held_by_a_mouth_ball(*this, {x, y, z}, path); };
      if (!taken(z_top)) continue;
      double low = z_top - depth, high = z_top;
      for (int k = 0; k < kHalvings; ++k) {
        const double mid = 0.5 * (low + high);
        (taken(mid) ? high : low) = mid;
      }
      sum += (z_top - high) * rho;
    }
  }
  return 2 * sum * (kPi / kAngles) * (span / kRadii);
}

api::ShapeHandle sloped_plate_with_bore(const Mouth& m) {
  const double h = m.side / 2;
  const auto box = box_operation({-h, -h, 0}, {h, h, kThickness}).value();
  const auto plate = transform_operation(box, core::Matrix4::from_axis_angle({1, 0, 0}, m.tilt)).value();
  // Through the whole plate: the bore leaves the top (10 + r sin) / cos high
  // (38.2 for r 5 at 67.5°, 57 at 75°, where a drill to 40 ended inside).
  const double through = std::max(40.0, (kThickness + m.r * std::sin(m.tilt)) / std::cos(m.tilt) + 1);
  const double reach = m.drill > 0 ? m.drill : through;
  const auto drill = cylinder_operation({0, 0, -reach}, {0, 0, 1}, m.r, 2 * reach).value();
  return boolean_operation(plate, drill, api::BooleanKind::Cut).value();
}

// The boolean fits the mouth's steep edges within 3e-6 of the bore at 75°.
constexpr double kOnMouth = 1e-4;

std::vector<std::uint32_t> mouth_edges(const api::ShapeHandle& body, const Mouth& m) {
  std::vector<std::uint32_t> ids;
  const auto edges = solid_unique_edges(solid_of(body).boundaries());
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    bool on = true;
    for (const Point3& p : sample_edge_points(edges[i], 5))
      on = on && std::abs(std::hypot(p.x, p.y) - m.r) < kOnMouth &&
           std::abs(core::dot(p - Point3::origin(), m.top()) - kThickness) < kOnMouth;
    if (on) ids.push_back(i);
  }
  return ids;
}

// Whether the points all lie on the plate's top or all on the bore.
bool on_a_face(const Mouth& m, const std::vector<Point3>& points) {
  bool top = true, bore = true;
  for (const Point3& p : points) {
    top = top && std::abs(core::dot(p - Point3::origin(), m.top()) - kThickness) < 1e-6;
    bore = bore && std::abs(std::hypot(p.x, p.y) - m.r) < 1e-6;
  }
  return top || bore;
}

struct Row {
  double degrees, r, d;
  bool chamfer;  // its faces are the chords of the balls: only its contact edges lie on them
  double side = 40;
  bool refused = false;   // the kernel cannot find the ball's sections there and says so
  double drill = 0;       // the drill's reach (Mouth::drill)
  const char* says = "";  // what a refusal's sentence holds
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << row.degrees << "°, bore r " << row.r << (row.chamfer ? ", chamfer " : ", round ") << row.d;
}

// "slope30_r8_round1p5": a test name of letters, digits and underscores.
std::string row_name(const Row& row) {
  const auto number = [](double x) {
    std::string text = std::to_string(x);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    for (char& c : text)
      if (c == '.') c = 'p';
    return text;
  };
  return "slope" + number(row.degrees) + "_r" + number(row.r) +
         (row.chamfer ? "_chamfer" : "_round") + number(row.d) +
         (row.side == 40 ? "" : "_plate" + number(row.side)) +
         (row.drill == 0 ? "" : "_drill" + number(row.drill));
}

// Each row is a test of its own: measuring one takes about a second.
class SlopedMouth : public testing::TestWithParam<Row> {};

// A bore of r 8 breaks through the top's far edge at 45° (the top ends at
// y = 7.07), so the steepest rows keep to smaller bores or a plate 120 wide.
// A bore of r 2 takes no round of 3 (more than its own radius).
const Row kRows[] = {
        Row{30, 5, 1, false}, Row{15, 5, 1, false}, Row{45, 5, 1, false}, Row{30, 5, 2, false},
        Row{30, 4, 1, false}, Row{30, 5, 1, true}, Row{45, 5, 1, true}, Row{30, 8, 1.5, false},
        Row{15, 8, 1.5, false}, Row{30, 8, 1, false}, Row{30, 8, 2.5, false}, Row{30, 8, 1.5, true},
        Row{45, 6, 1.5, false}, Row{45, 2, 1, false, 120}, Row{45, 10, 1, false, 120},
        Row{45, 5, 3, false, 120}, Row{45, 10, 3, false, 120}, Row{60, 2, 1, false, 120},
        Row{60, 5, 1, false, 120}, Row{60, 10, 1, false, 120}, Row{60, 5, 3, false, 120},
        Row{60, 10, 3, false, 120}, Row{60, 3, 2.5, false, 120}, Row{50, 4, 2, false, 120},
        Row{55, 5, 2, false, 120}, Row{60, 5, 1, true, 120}, Row{60, 10, 3, true, 120},
        Row{45, 5, 3, true, 120}, Row{60, 3, 2.5, true, 120}, Row{60, 2, 1.815, true, 120},
        Row{60, 2, 1.8, false, 120}, Row{60, 2, 1.815, false, 120}, Row{60, 3, 2.7, false, 120},
        Row{55, 3, 2.6, false, 120}};
INSTANTIATE_TEST_SUITE_P(Rows, SlopedMouth, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return row_name(info.param); });

// Steeper, on the plate 120 wide: bores of r 2, 5 and 10 rounded 0.5, 1 and
// 3 at 60°, 67.5° and 75°. Above 63° the seam ball lies more than 2 d from
// the vertex's, past the reach the engine searched, so every round there
// ran to the vertex and was bent onto the seam (365.213 mm³ taken off at
// 67.5°, r 5, round 3, where the ball takes 342.683). Above 70° the
// sections found leave the round up to 0.16 d off the ball (75°, r 5,
// round 3), so the engine refuses there.
const Row kSteep[] = {
        Row{60, 2, 0.5, false, 120}, Row{60, 5, 0.5, false, 120}, Row{60, 5, 3, false, 300},
        Row{67.5, 2, 1, false, 120}, Row{67.5, 5, 0.5, false, 120}, Row{67.5, 5, 1, false, 120},
        Row{67.5, 5, 3, false, 120}, Row{67.5, 10, 3, false, 120}, Row{75, 2, 0.5, false, 120, true},
        Row{75, 2, 1, false, 120, true}, Row{75, 5, 0.5, false, 120, true},
        Row{75, 5, 1, false, 120, true}, Row{75, 5, 3, false, 120, true},
        Row{75, 10, 0.5, false, 120, true}, Row{75, 10, 1, false, 120, true},
        Row{75, 10, 3, false, 120, true}};
INSTANTIATE_TEST_SUITE_P(Steep, SlopedMouth, testing::ValuesIn(kSteep),
                         [](const testing::TestParamInfo<Row>& info) { return row_name(info.param); });

// Where the round is wider than the sharpest bend of its ball's path, at
// the steep side's end, whose radius is (r + d)·cos(slope), the rolling
// ball's round would cross itself there: at 67.5° a bore of r 5 rounded 3
// keeps 3.06 and is built (the rows above), rounded 3.5 it has 3.25 and
// was built 1e-2 d off the ball. Such rounds are refused with a sentence
// that says why.
INSTANTIATE_TEST_SUITE_P(
    Folded, SlopedMouth,
    testing::Values(Row{67.5, 5, 3.5, false, 120, true, 0, "fold over itself"},
                    Row{67.5, 2, 1.3, false, 120, true, 0, "fold over itself"},
                    Row{67.5, 3, 2.2, false, 120, true, 0, "fold over itself"},
                    Row{67.5, 6, 4.1, false, 120, true, 0, "fold over itself"},
                    Row{64, 5, 4.2, false, 120, true, 0, "fold over itself"}),
    [](const testing::TestParamInfo<Row>& info) { return row_name(info.param); });

// The grid of slopes 45° to 70°, bores of r 2, 5, 8 and 10 and rounds of
// 0.5, 1 and 3 on the plate 120 wide, less the rounds wider than their
// bore or than their ball's sharpest bend, (r + d)·cos(slope) (refused
// above), and the rows the tables above hold. The ball's path turns
// fastest at the steep side's end: sections at even lengths along the edge
// stood up to 13° of the bore's turn apart there, the span beside the seam
// ball was a straight chord, and 14 of these rounds kept 1.5e-4 d to
// 5e-3 d off the ball (67.5°, r 8, round 0.5, whose body then fell back to
// the meshes). 60°, r 8, round 3 was refused: the plane of its seam
// section was not found along the edge. At 70° the slope read at the seam
// came out up to 2e-6 above tan 70°, and all but one mouth were refused.
std::vector<Row> grid_rows() {
  const auto listed = [](const Row& row) {
    const auto same = [&](const Row& other) {
      return other.degrees == row.degrees && other.r == row.r && other.d == row.d &&
             other.chamfer == row.chamfer && other.side == row.side && other.drill == row.drill;
    };
    return std::any_of(std::begin(kRows), std::end(kRows), same) ||
           std::any_of(std::begin(kSteep), std::end(kSteep), same);
  };
  std::vector<Row> rows;
  for (const double degrees : {45.0, 60.0, 65.0, 67.5, 70.0})
    for (const double r : {2.0, 5.0, 8.0, 10.0})
      for (const double d : {0.5, 1.0, 3.0}) {
        const Row row{degrees, r, d, false, 120};
        if (d < r && d < (r + d) * std::cos(degrees * kPi / 180) && !listed(row)) rows.push_back(row);
      }
  return rows;
}
INSTANTIATE_TEST_SUITE_P(Grid, SlopedMouth, testing::ValuesIn(grid_rows()),
                         [](const testing::TestParamInfo<Row>& info) { return row_name(info.param); });

// Drilled far past the plate: the bore's faces keep the drill's whole
// length as their surfaces' range, and the surface measure integrated
// each from that range's start, where the feet's rounding took a lever of
// the drill's length; a drill reaching 200 either side left the body of
// 60°, r 5, round 3 on the 300 mm plate to the meshes, which read its
// STEP file back 6e-4 to 1.5e-3 mm³ off.
INSTANTIATE_TEST_SUITE_P(
    LongDrill, SlopedMouth,
    testing::Values(Row{60, 5, 3, false, 300, false, 200}, Row{60, 2, 1, false, 120, false, 200},
                    Row{60, 5, 0.5, false, 300, false, 400}, Row{67.5, 2, 1, false, 120, false, 400},
                    Row{60, 3, 2.5, false, 300, false, 300}),
    [](const testing::TestParamInfo<Row>& info) { return row_name(info.param); });

TEST_P(SlopedMouth, BlendOfAHoleMouthThroughASlopedPlateFollowsTheRollingBall) {
  const Row& row = GetParam();
  const Mouth m{row.degrees * kPi / 180, row.r, row.d, row.side, row.drill};
  const api::ShapeHandle body = sloped_plate_with_bore(m);
  const auto ids = mouth_edges(body, m);
  ASSERT_FALSE(ids.empty());
  const auto result = fillet_operation(body, ids, m.d, row.chamfer);
  if (row.refused) {
    ASSERT_FALSE(result.has_value()) << "a round off the rolling ball was built";
    EXPECT_FALSE(result.error().message.empty());
    EXPECT_NE(result.error().message.find(row.says), std::string::npos)
        << "refused with: " << result.error().message;
    return;
  }
  ASSERT_TRUE(result.has_value()) << result.error();
  const topology::Solid& solid = solid_of(result.value());
  const ValidityReport report = validity_check(solid, check_face_wires);
  EXPECT_TRUE(report.valid) << report.message.value_or("");

  // Blend faces: those whose corners all lie near the ball; then every
  // sample of their edges (of a chamfer's contact edges) and an 11 × 11
  // grid of a round's surface on it.
  std::size_t blends = 0;
  for (const topology::Face& face : solid.boundaries()[0].faces) {
    double worst = 0;
    for (const topology::Edge& e : face.boundaries()[0]) worst = std::max(worst, m.off_ball(e.front().point()));
    if (worst > 0.2 * m.d) continue;  // a face of the plate or of the bore
    ++blends;
    for (const topology::Edge& e : face.boundaries()[0]) {
      const std::vector<Point3> points = sample_edge_points(e, 24);
      if (row.chamfer && !on_a_face(m, points)) continue;
      for (const Point3& p : points) worst = std::max(worst, m.off_ball(p));
    }
    if (row.chamfer) {
      EXPECT_LT(worst, kOnBall * m.d);
      continue;
    }
    const geometry::Surface s = face.surface();
    const auto [u, v] = s.parameter_range();
    for (int i = 0; i <= 10; ++i)
      for (int j = 0; j <= 10; ++j)
        worst = std::max(worst, m.off_ball(s.evaluate(u.first.value + (u.second.value - u.first.value) * i / 10,
                                                      v.first.value + (v.second.value - v.first.value) * j / 10)));
    EXPECT_LT(worst, kOnBall * m.d);
    // Between the sections: 200 rows along the round, each at its two
    // contact lines and its middle.
    double between = 0;
    for (int j = 0; j <= 200; ++j)
      for (int i = 0; i <= 2; ++i)
        between = std::max(
            between,
            m.off_ball(s.evaluate(u.first.value + (u.second.value - u.first.value) * i / 2,
                                  v.first.value + (v.second.value - v.first.value) * j / 200)));
    EXPECT_LT(between, kOnBallBetweenSections * m.d);
  }
  EXPECT_EQ(blends, 4u);

  // The STEP file reads back as the same solid.
  const std::vector<api::ShapeHandle> exported{result.value()};
  const auto text = export_step(exported, "sloped mouth");
  ASSERT_TRUE(text.has_value()) << text.error();
  const auto imported = import_step_file(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), {});
  ASSERT_TRUE(imported.has_value()) << imported.error();
  ASSERT_EQ(imported->bodies.size(), 1u);
  const double volume = *solid_volume(solid);
  // The surface measure takes the body (a round off its faces leaves it to
  // the meshes).
  EXPECT_TRUE(shell_flux_mass(solid.boundaries()[0], Point3::origin()).has_value());
  if (!row.chamfer) {
    const double removed = m.removed_volume();
    EXPECT_NEAR(volume, m.sharp_volume() - removed, kRemovedShare * removed);
  }
  const double read_back = *solid_volume(solid_of(imported->bodies[0].shape));
  EXPECT_NEAR(read_back, volume, 1e-6 * volume);
  EXPECT_NEAR(read_back, volume, kReadBackShare * (m.sharp_volume() - volume));
}

// A round wider than its ball's sharpest bend, (r + d)·cos(slope), is
// refused with the reason and the largest size that builds, and that size
// builds the rolling ball's round. Rounds well past the bend (65° and up)
// were refused as "fillet could not be applied to edge(s) [10, 12, 14, 15]"
// and no more: the engine found no sections for them, built no round and
// gave no reason; the fold's sentence named no size. Where no size tried
// folds (a round wider than the bore at 60°, or one within the bend that
// the engine cannot build), the sentence keeps its own words and names the
// size.
struct WideRow {
  double degrees, r, d;
  const char* says;
};

std::ostream& operator<<(std::ostream& out, const WideRow& row) {
  return out << row.degrees << "°, bore r " << row.r << ", round " << row.d;
}

class TooWideMouth : public testing::TestWithParam<WideRow> {};

constexpr const char* kFolds = "fold over itself";
constexpr const char* kUnapplied = "could not be applied";
constexpr const char* kLargest = "; the largest size it allows is ";

INSTANTIATE_TEST_SUITE_P(
    Rows, TooWideMouth,
    testing::Values(WideRow{60, 3, 3.3, kFolds}, WideRow{60, 2, 2.4, kUnapplied},
                    WideRow{65, 2, 1.9, kFolds}, WideRow{65, 5, 4.0, kFolds},
                    WideRow{65, 5, 4.75, kFolds}, WideRow{67.5, 3, 2.4, kFolds},
                    WideRow{67.5, 10, 5.3, kUnapplied}, WideRow{69, 3, 2.2, kFolds},
                    WideRow{69, 5, 3, kFolds}, WideRow{69, 8, 5.8, kFolds},
                    WideRow{70, 2, 1.5, kFolds}, WideRow{70, 5, 3, kFolds},
                    WideRow{70, 8, 5.4, kFolds}),
    [](const testing::TestParamInfo<WideRow>& info) {
      return row_name(Row{info.param.degrees, info.param.r, info.param.d, false});
    });

TEST_P(TooWideMouth, IsRefusedWithItsReasonAndASizeThatBuilds) {
  const WideRow& row = GetParam();
  const Mouth wide{row.degrees * kPi / 180, row.r, row.d, 120};
  const api::ShapeHandle body = sloped_plate_with_bore(wide);
  const auto ids = mouth_edges(body, wide);
  ASSERT_FALSE(ids.empty());
  const auto refused = fillet_operation(body, ids, row.d, false);
  ASSERT_FALSE(refused.has_value()) << "a round past its ball's bend was built";
  const std::string& message = refused.error().message;
  EXPECT_NE(message.find(row.says), std::string::npos) << message;
  const std::size_t at = message.find(kLargest);
  ASSERT_NE(at, std::string::npos) << message;
  const double largest = std::strtod(message.c_str() + at + std::strlen(kLargest), nullptr);
  ASSERT_GT(largest, 0);
  ASSERT_LT(largest, row.d);

  // The size named builds the rolling ball's round; a 32nd of the asked
  // size above it does not (the search names it within a 64th).
  const Mouth named{wide.tilt, row.r, largest, 120};
  const auto built = fillet_operation(body, ids, largest, false);
  ASSERT_TRUE(built.has_value()) << built.error();
  const topology::Solid& solid = solid_of(built.value());
  const ValidityReport report = validity_check(solid, check_face_wires);
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  const double removed = named.removed_volume();
  EXPECT_NEAR(*solid_volume(solid), named.sharp_volume() - removed, kRemovedShare * removed);
  const double above = largest + row.d / 32;
  if (above < row.d) {
    EXPECT_FALSE(fillet_operation(body, ids, above, false).has_value()) << above;
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
