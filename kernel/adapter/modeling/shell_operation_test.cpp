#include "kernel/adapter/modeling/shell_operation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/body_record_json.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/shell_memo.hpp"
#include "kernel/adapter/modeling/testing/modeling_test_support.hpp"
#include "kernel/adapter/queries/flux_volume.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::kernel::adapter {
namespace {

using modeling_testing::expect_sound_solid;
using modeling_testing::measured;
using modeling_testing::solid_in;
using core::Vector3;

std::string record_of(const ShapeHandle& handle) {
  return bodies::record_text(topology::compress_solid(solid_in(handle))).value();
}

TEST(ShellOperation, ABoxOpenAtTheTopKeepsOuterMinusInnerVolume) {
  const ShapeHandle box = make_solid_handle(build_box_solid({0, 0, 0}, {10, 8, 6}));
  const std::string before = record_of(box);
  const std::vector<std::uint32_t> top{5};
  auto shelled = shell_operation(box, 1.0, top);
  ASSERT_TRUE(shelled.has_value()) << shelled.error().message;
  expect_sound_solid(solid_in(shelled.value()));
  // Walls of 1 on the sides and bottom, none over the opening.
  EXPECT_NEAR(measured(shelled.value()).volume, 10.0 * 8 * 6 - 8.0 * 6 * 5, 1e-6 * 480);
  EXPECT_EQ(record_of(box), before);

  // The same request again is answered from the memo with an equal body.
  auto key = shell_memo_key(solid_in(box), 1.0, top);
  ASSERT_TRUE(key);
  EXPECT_TRUE(process_shell_memo().lookup(1.0, top, key->body_text));
  auto again = shell_operation(box, 1.0, top);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(record_of(again.value()), record_of(shelled.value()));
}

TEST(ShellOperation, WithoutOpenFacesTheResultHasAClosedInnerVoid) {
  const ShapeHandle box = make_solid_handle(build_box_solid({0, 0, 0}, {4, 4, 4}));
  auto shelled = shell_operation(box, 0.5, {});
  ASSERT_TRUE(shelled.has_value()) << shelled.error().message;
  expect_sound_solid(solid_in(shelled.value()));
  EXPECT_EQ(solid_in(shelled.value()).boundaries().size(), 2u);
  EXPECT_NEAR(measured(shelled.value()).volume, 64.0 - 27.0, 1e-6 * 64);
}

TEST(ShellOperation, BadThicknessesAreRefusedInWords) {
  const ShapeHandle box = make_solid_handle(build_box_solid({0, 0, 0}, {1, 1, 1}));
  struct Case {
    double thickness;
    const char* message;
  };
  const Case cases[] = {
      {1e-6, "shell thickness must be positive (got 0.000001)"},
      {0.0, "shell thickness must be positive (got 0)"},
      {-2.0, "shell thickness must be positive (got -2)"},
      {std::numeric_limits<double>::infinity(), "shell thickness must be positive (got inf)"},
      {std::numeric_limits<double>::quiet_NaN(), "shell thickness must be positive (got NaN)"},
  };
  for (const Case& c : cases) {
    auto answer = shell_operation(box, c.thickness, {});
    ASSERT_FALSE(answer.has_value()) << c.message;
    EXPECT_EQ(answer.error(), KernelError::invalid(c.message));
  }
  // A wall thinner than the kernel measures a body of this size: a 2e-6
  // wall on the 10-cube measured 27 % low.
  const ShapeHandle cube = make_solid_handle(build_box_solid({0, 0, 0}, {10, 10, 10}));
  const std::vector<std::uint32_t> top{5};
  auto thin = shell_operation(cube, 2e-6, top);
  ASSERT_FALSE(thin.has_value());
  EXPECT_EQ(thin.error(), KernelError::invalid("shell thickness is too small for the body (got "
                                               "0.000002, at least 3.5e-4 for its size 17.321)"));
  // The body is looked at before the thickness.
  auto mesh = std::make_shared<meshing::MeshOnlyBody>();
  mesh->reason = "no surfaces";
  auto answer = shell_operation(make_mesh_only_handle(mesh), -2.0, {});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().kind, KernelErrorKind{4}) << answer.error().message;
}

TEST(ShellOperation, AFailedInnerWallIsReportedWithAdvice) {
  const ShapeHandle box = make_solid_handle(build_box_solid({0, 0, 0}, {1, 1, 1}));
  const std::vector<std::uint32_t> outside{42};
  auto answer = shell_operation(box, 0.1, outside);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message.rfind("shell: ", 0), 0u) << answer.error().message;
  EXPECT_EQ(answer.error().hint, "use a smaller thickness, or open different faces");
  EXPECT_EQ(answer.error().kind, KernelErrorKind::Invalid);
}

// Open-top enclosures: a block with its four upright edges rounded, shelled
// open at the top. The inner wall of each round is the concentric cylinder
// of radius r − wall, so the body is the block minus the inner block with
// its corners rounded r − wall, to the digits of the measure. The rounds'
// inner faces were fitted splines, which left an enclosure 80 × 50 × 30,
// r 6, wall 2 7.9e-6 low and its STEP export further off for other
// readers.
TEST(ShellOperation, RoundedEnclosuresOpenAtTheTopHaveConcentricInnerRounds) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  constexpr double pi = std::numbers::pi;
  struct Case {
    double x, y, z, r, wall;
  };
  const Case cases[] = {
      {80, 50, 30, 6, 2},   {80, 50, 30, 6, 1}, {80, 50, 30, 3, 2},   {80, 50, 30, 3, 1},
      {24, 18, 12, 6, 2},   {24, 18, 12, 6, 1}, {24, 18, 12, 3, 2},   {24, 18, 12, 3, 1},
      {80, 50, 30, 3, 2.5}, {80, 50, 30, 4, 2}, {80, 50, 30, 6, 2.5}, {24, 18, 12, 4, 2.5},
  };
  const auto rounded_block = [](double x, double y, double h, double r) {
    return x * y * h - 4.0 * (r * r - pi * r * r / 4.0) * h;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y) + " x " + std::to_string(c.z) +
                 " r " + std::to_string(c.r) + " wall " + std::to_string(c.wall));
    const ShapeHandle block = ops.box({-c.x / 2, -c.y / 2, 0}, {c.x / 2, c.y / 2, c.z}).value();
    std::vector<std::uint32_t> upright;
    for (const api::ListedEdge& e : ops.edge_listing(block).value())
      if (e.start.x == e.end.x && e.start.y == e.end.y) upright.push_back(e.index);
    ASSERT_EQ(upright.size(), 4u);
    const ShapeHandle rounded = ops.fillet(block, upright, c.r, api::EdgeBlend::Fillet).value();
    std::vector<std::uint32_t> top;
    for (const api::ListedFace& f : ops.face_listing(rounded).value())
      if (f.planar && f.normal && f.normal->z > 0.5) top.push_back(f.index);
    ASSERT_EQ(top.size(), 1u);
    auto shelled = ops.shell(rounded, c.wall, top);
    ASSERT_TRUE(shelled.has_value()) << shelled.error().message;
    const double inner =
        rounded_block(c.x - 2 * c.wall, c.y - 2 * c.wall, c.z - c.wall, c.r - c.wall);
    const double volume = rounded_block(c.x, c.y, c.z, c.r) - inner;
    const MassProperties m = measured(shelled.value());
    EXPECT_NEAR(m.volume, volume, 1e-10 * volume);
    // No face of the result is a fitted spline.
    for (const topology::Face& face : solid_in(shelled.value()).boundaries().front().faces)
      EXPECT_FALSE(
          std::holds_alternative<geometry::BsplineSurface<core::Point3>>(face.surface().kind));
    // Its edges are the outer ones' lines and exact arcs carried inward
    // (traced cubics strayed up to 1e-8 of the size, which the export
    // wrote and its read-back followed, 1e-8 off), so the export reads
    // back as the body. The read-back's rounds are exact cylinders, which
    // the rounds' ends (polylines through their arcs, carried inward) lie
    // beside: the measure by surfaces takes them along the crossings, where
    // an inner round of radius 1 or less had left the body to the meshes
    // (1.7e-6 low).
    const std::string step =
        ops.step_export(std::span<const ShapeHandle>(&shelled.value(), 1), "enclosure").value();
    const std::vector<std::uint8_t> bytes(step.begin(), step.end());
    auto read = ops.direct_edit()->import_step(bytes);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    ASSERT_EQ(read->bodies.size(), 1u);
    EXPECT_TRUE(shell_flux_mass(solid_in(read->bodies[0].shape).boundaries().front(),
                                core::Point3::origin()));
    EXPECT_NEAR(mass_properties_operation(read->bodies[0].shape).value().volume, volume,
                1e-10 * volume);
  }
}


// Rounded boxes shelled open at the top (and at the +X side): a box of sides
// a × b × c rounded r on every edge or on its four upright ones, tilted or
// not. The closed forms: V(a, b, c, r), the box rounded on every edge (its
// inner box grown by a ball of radius r); an upright round r of the box's
// height takes (4 − π) r² of its section. The inner wall of a round r is the
// concentric round r − t, and a round no wider than the wall closes into the
// sharp corner of its neighbours' offsets. Where a round runs tangent into
// an opening, the opening goes straight through the wall above the round's
// offset: its plane never meets that offset, which refused every such box
// ("the moved faces do not meet").
struct RoundedBoxCase {
  double a, b, c, r, t;
  bool every_edge, side_open, tilted;
  // Not built yet: a wall exactly as thick as the upright rounds beside an
  // open side leaves the rim no width along those rounds only (the inner
  // wall would end on part of the outer edge).
  const char* refusal = nullptr;
  bool top_closed = false;  // only the side open
};

double every_edge_rounded(double a, double b, double c, double r) {
  constexpr double pi = std::numbers::pi;
  const double x = a - 2 * r, y = b - 2 * r, z = c - 2 * r;
  return x * y * z + 2 * r * (x * y + y * z + x * z) + pi * r * r * (x + y + z) +
         4.0 / 3.0 * pi * r * r * r;
}

double shelled_rounded_box(const RoundedBoxCase& k) {
  constexpr double pi = std::numbers::pi;
  const double a = k.a, b = k.b, c = k.c, r = k.r, t = k.t;
  const double inner_r = std::max(r - t, 0.0);
  // A wall thicker than every round leaves the sharp inner box, open up to
  // the top: its sides meet the top face beside its edge.
  if (k.every_edge && t > r) return every_edge_rounded(a, b, c, r) - (a - 2 * t) * (b - 2 * t) * (c - t);
  if (k.every_edge)
    return every_edge_rounded(a, b, c, r) - every_edge_rounded(a - 2 * t, b - 2 * t, c - 2 * t, inner_r) -
           (a - 2 * r) * (b - 2 * r) * t;
  const double outer = c * (a * b - (4 - pi) * r * r);
  const double height = k.top_closed ? c - 2 * t : c - t;
  double section = (a - 2 * t) * (b - 2 * t) - (4 - pi) * inner_r * inner_r;
  // Through the open side, the slab between the rounds' ends, or between
  // the walls where they are thicker than the rounds.
  if (k.side_open) section += t * (b - 2 * std::max(r, t));
  return outer - height * section;
}

TEST(ShellOperation, RoundedBoxesOpenWhereTheirRoundsRunIntoTheOpening) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const RoundedBoxCase cases[] = {
      {60, 40, 30, 2, 1, true, false, false},   {60, 40, 30, 5, 1, true, false, false},
      {60, 40, 30, 5, 3, true, false, false},   {60, 40, 30, 10, 1, true, false, false},
      {60, 40, 30, 10, 3, true, false, false},  {60, 40, 30, 10, 5, true, false, false},
      {24, 18, 12, 3, 1, true, false, false},   {60, 40, 30, 5, 3, true, false, true},
      {60, 40, 30, 3, 3, false, false, false},  {60, 40, 30, 2, 3, false, false, false},
      {60, 40, 30, 5, 5, false, false, false},  {60, 40, 30, 2, 2, false, false, false},
      {60, 40, 30, 2, 5, false, false, false},  {60, 40, 30, 3, 5, false, false, false},
      {24, 18, 12, 2, 3, false, false, false},  {60, 40, 30, 3, 3, false, false, true},
      {60, 40, 30, 2, 5, false, false, true},   {60, 40, 30, 2, 3, true, false, false},
      {60, 40, 30, 2, 5, true, false, false},   {24, 18, 12, 1, 2, true, false, true},
      {60, 40, 30, 5, 1, false, true, false},   {60, 40, 30, 2, 1, false, true, false},
      {60, 40, 30, 10, 5, false, true, false},  {60, 40, 30, 10, 3, false, true, false},
      {60, 40, 30, 2, 4, false, true, false},   {24, 18, 12, 4, 1.5, false, true, false},
      {60, 40, 30, 6, 2, false, true, true},
      {60, 40, 30, 5, 2, false, true, false, nullptr, true},
      {24, 18, 12, 2, 3, false, true, true, nullptr, true},
      {60, 40, 30, 5, 5, true, false, false},   {24, 18, 12, 2, 2, true, false, true},
      {60, 40, 30, 3, 3, false, true, false, "shell: an open face's rim has zero width"},
  };
  const core::Matrix4 tilt = core::Matrix4::from_translation({3, -2, 1}) *
                             core::Matrix4::from_axis_angle(core::normalize(Vector3(1, 2, 3)), 0.7);
  for (const RoundedBoxCase& k : cases) {
    SCOPED_TRACE(std::to_string(k.a) + " x " + std::to_string(k.b) + " x " + std::to_string(k.c) +
                 (k.every_edge ? " every edge" : " upright edges") + " r " + std::to_string(k.r) +
                 " wall " + std::to_string(k.t) + (k.side_open ? " side open" : "") +
                 (k.top_closed ? " top closed" : "") + (k.tilted ? " tilted" : ""));
    const ShapeHandle block = ops.box({-k.a / 2, -k.b / 2, 0}, {k.a / 2, k.b / 2, k.c}).value();
    std::vector<std::uint32_t> edges;
    for (const api::ListedEdge& e : ops.edge_listing(block).value())
      if (k.every_edge || (e.start.x == e.end.x && e.start.y == e.end.y)) edges.push_back(e.index);
    ShapeHandle rounded = ops.fillet(block, edges, k.r, api::EdgeBlend::Fillet).value();
    const core::Matrix4 place = k.tilted ? tilt : core::Matrix4::identity();
    if (k.tilted) rounded = ops.transform(rounded, place).value();
    const Vector3 up = core::transform_vector(place, Vector3(0, 0, 1));
    const Vector3 side = core::transform_vector(place, Vector3(1, 0, 0));
    std::vector<std::uint32_t> open;
    for (const api::ListedFace& f : ops.face_listing(rounded).value())
      if (f.planar && f.normal &&
          ((!k.top_closed && core::dot(*f.normal, up) > 0.99) ||
           (k.side_open && core::dot(*f.normal, side) > 0.99)))
        open.push_back(f.index);
    ASSERT_EQ(open.size(), (k.top_closed ? 0u : 1u) + (k.side_open ? 1u : 0u));
    auto shelled = ops.shell(rounded, k.t, open);
    if (k.refusal != nullptr) {
      ASSERT_FALSE(shelled.has_value());
      EXPECT_EQ(shelled.error().message, k.refusal);
      continue;
    }
    ASSERT_TRUE(shelled.has_value()) << shelled.error().message;
    expect_sound_solid(solid_in(shelled.value()));
    // Within a millionth of a cubic millimetre of the closed form.
    EXPECT_NEAR(measured(shelled.value()).volume, shelled_rounded_box(k), 1e-6);
  }
}

// Domes and bowls: bodies whose curved end is a ball of radius R closing on
// the axis at a pole (turned from a profile, or a ball primitive cut flat).
// The inner wall of the ball is the concentric ball R − t, which meets the
// axis at the pole moved in by t, and the cylinders move in by t as well:
// the body is the outer one less the same body of radius R − t, its
// openings kept in their planes (a dome left closed keeps a void whose
// floor moves up by t as well). Every one was refused ("face 2 has a
// pole"); with the pole allowed, a fitted profile left them 2e-3 mm³ heavy.
ShapeHandle turned(const api::KernelOperations& ops, double start_z,
                   const std::vector<api::skin::LoopSegment2>& segments) {
  api::skin::PathLoop loop;
  loop.start = {0, start_z};
  loop.segments = segments;
  api::skin::PlanarProfile profile;
  profile.outer = loop;
  profile.plane = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  const ShapeHandle face = ops.sketch_profile(profile).value();
  return ops.revolve(face, {0, 0, 0}, {0, 0, 1}, 360).value();
}

TEST(ShellOperation, DomesAndBowlsMoveTheirBallsInConcentrically) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  constexpr double pi = std::numbers::pi;
  const double s = 1.0 / std::sqrt(2.0);
  enum class Kind { Dome, Bowl, CutBall, CutBallPrimitive };
  struct Case {
    Kind kind;
    double r, t;
    bool tilted = false;
    bool closed = false;  // no opening: the cavity is a void, its floor moved up too
  };
  const Case cases[] = {
      {Kind::Dome, 15, 1},
      {Kind::Dome, 15, 2, false, true},
      {Kind::Dome, 10, 1, true, true},
      {Kind::Dome, 15, 3},
      {Kind::Dome, 10, 2},
      {Kind::Dome, 25, 1.5},
      {Kind::Dome, 15, 3, true},
      {Kind::Bowl, 15, 1},
      {Kind::Bowl, 15, 3},
      {Kind::Bowl, 8, 2},
      {Kind::Bowl, 15, 1, true},
      {Kind::CutBall, 20, 1},
      {Kind::CutBall, 20, 3},
      {Kind::CutBall, 12, 2},
      {Kind::CutBallPrimitive, 20, 1},
      {Kind::CutBallPrimitive, 20, 3},
      {Kind::CutBallPrimitive, 12, 2, true},
  };
  const char* names[] = {
      "cylinder h20 under a half ball, open below", "half ball under a cylinder to h40, open above",
      "turned ball cut flat at z 10, open there", "ball primitive cut flat at z 10, open there"};
  const core::Matrix4 tilt = core::Matrix4::from_translation({3, -2, 1}) *
                             core::Matrix4::from_axis_angle(core::normalize(Vector3(1, 2, 3)), 0.7);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(names[static_cast<int>(c.kind)]) + " r " + std::to_string(c.r) +
                 " wall " + std::to_string(c.t) + (c.tilted ? " tilted" : ""));
    const double r = c.r;
    std::optional<ShapeHandle> body;
    Vector3 open_side(0, 0, 1);
    // The body's volume with its ball (and cylinder) of radius rho about the
    // same centre, between the same planes.
    std::function<double(double)> volume;
    switch (c.kind) {
      case Kind::Dome:
        body =
            turned(ops, 0,
                   {api::skin::LineTo{{r, 0}}, api::skin::LineTo{{r, 20}},
                    api::skin::ArcTo{{r * s, 20 + r * s}, {0, 20 + r}}, api::skin::LineTo{{0, 0}}});
        volume = [](double rho) { return pi * rho * rho * 20 + 2.0 / 3.0 * pi * rho * rho * rho; };
        open_side = Vector3(0, 0, -1);
        break;
      case Kind::Bowl:
        body = turned(ops, 0,
                      {api::skin::ArcTo{{r * s, r - r * s}, {r, r}}, api::skin::LineTo{{r, 40}},
                       api::skin::LineTo{{0, 40}}, api::skin::LineTo{{0, 0}}});
        volume = [r](double rho) {
          return pi * rho * rho * (40 - r) + 2.0 / 3.0 * pi * rho * rho * rho;
        };
        break;
      case Kind::CutBall:
        body = turned(ops, -r,
                      {api::skin::ArcTo{{r, 0}, {std::sqrt(r * r - 100), 10}},
                       api::skin::LineTo{{0, 10}}, api::skin::LineTo{{0, -r}}});
        [[fallthrough]];
      case Kind::CutBallPrimitive:
        if (c.kind == Kind::CutBallPrimitive)
          body = ops.boolean(ops.sphere({0, 0, 0}, r).value(),
                             ops.box({-2 * r, -2 * r, 10}, {2 * r, 2 * r, 2 * r}).value(),
                             api::BooleanKind::Cut)
                     .value();
        volume = [](double rho) {
          const double h = rho + 10;
          return pi * h * h * (3 * rho - h) / 3.0;
        };
        break;
    }
    const core::Matrix4 place = c.tilted ? tilt : core::Matrix4::identity();
    if (c.tilted) body = ops.transform(*body, place).value();
    const Vector3 open_normal = core::transform_vector(place, open_side);
    std::vector<std::uint32_t> open;
    for (const api::ListedFace& f : ops.face_listing(*body).value())
      if (f.planar && f.normal && core::dot(*f.normal, open_normal) > 0.99) open.push_back(f.index);
    ASSERT_FALSE(open.empty());
    double expected = volume(r) - volume(r - c.t);
    if (c.closed) {
      open.clear();
      expected += pi * (r - c.t) * (r - c.t) * c.t;
    }
    ASSERT_NEAR(measured(*body).volume, volume(r), 1e-6);
    auto shelled = ops.shell(*body, c.t, open);
    ASSERT_TRUE(shelled.has_value()) << shelled.error().message;
    expect_sound_solid(solid_in(shelled.value()));
    EXPECT_NEAR(measured(shelled.value()).volume, expected, 1e-6);
    // The ball's wall is exact: nothing of it is fitted.
    auto fit = ops.shell_with_fit(*body, c.t, open);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->fit_deviation, 0.0);
    const std::string step =
        ops.step_export(std::span<const ShapeHandle>(&shelled.value(), 1), "dome").value();
    auto read = ops.direct_edit()->import_step(std::vector<std::uint8_t>(step.begin(), step.end()));
    ASSERT_TRUE(read.has_value()) << read.error().message;
    ASSERT_EQ(read->bodies.size(), 1u);
    EXPECT_NEAR(mass_properties_operation(read->bodies[0].shape).value().volume, expected, 1e-6);
  }
}

// Enclosures with bigger corner rounds than edge rounds: a box a × b × c
// with its upright edges rounded R and its top outline rounded r, opened at
// a side, at the top or at both; and a cup whose top rim is rounded r. The
// closed form is the body less its cavity (the body moved in by t: rounds
// R − t and r − t, a round no wider than the wall closing into a sharp
// edge) and less a prism through each opening: the flat part of the
// opening's inner copy, t deep. A side opened with the wall between the
// radii was refused where the top round's collapse left the top's offset
// across the corner ("beside a curved face"); the top opened below the top
// round was refused where the round runs into it along the corners' arcs,
// and the cup's rim did not meet its top at all ("the moved faces do not
// meet near (18, 0, 30)").
// The body's STEP export read back: one body of the given volume.
void expect_export_reads_back(const api::KernelOperations& ops, const ShapeHandle& body,
                              double volume) {
  const std::string step = ops.step_export(std::span<const ShapeHandle>(&body, 1), "shell").value();
  auto read = ops.direct_edit()->import_step(std::vector<std::uint8_t>(step.begin(), step.end()));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  ASSERT_EQ(read->bodies.size(), 1u);
  EXPECT_NEAR(mass_properties_operation(read->bodies[0].shape).value().volume, volume, 1e-6);
}

double rounded_outline_box(double a, double b, double c, double big, double small) {
  constexpr double pi = std::numbers::pi;
  // The top round takes its corner section (1 − π/4) r² along the outline,
  // its centroid (10 − 3π) / (3 (4 − π)) r in from the side.
  const double area = (1 - pi / 4) * small * small;
  const double in = small * (10 - 3 * pi) / (3 * (4 - pi));
  return c * (a * b - (4 - pi) * big * big) - area * (2 * (a + b - 4 * big) + 2 * pi * (big - in));
}

double rim_rounded_cup(double radius, double height, double small) {
  constexpr double pi = std::numbers::pi;
  const double area = (1 - pi / 4) * small * small;
  const double in = small * (10 - 3 * pi) / (3 * (4 - pi));
  return pi * radius * radius * height - 2 * pi * (radius - in) * area;
}

enum EnclosureOpen { Side = 1, Top = 2 };

struct Enclosure {
  double a, b, c, big, small, t;
  int open;
  bool tilted = false;
  const char* refusal = nullptr;  // the start of the sentence
};

void PrintTo(const Enclosure& k, std::ostream* os) {
  *os << k.a << " x " << k.b << " x " << k.c << " R " << k.big << " r " << k.small << " wall "
      << k.t << ((k.open & Side) ? " -Y open" : "") << ((k.open & Top) ? " top open" : "")
      << (k.tilted ? " tilted" : "");
}

constexpr const char* kOpenOnBothSides =
    "shell: faces 1 and 5 are open on both sides of a round no wider than the wall, near (25.00, "
    "-20.00, 28.00); use a wall thinner than that round, or leave one of them closed";

const core::Matrix4& enclosure_tilt() {
  static const core::Matrix4 tilt =
      core::Matrix4::from_translation({3, -2, 1}) *
      core::Matrix4::from_axis_angle(core::normalize(Vector3(1, 2, 3)), 0.7);
  return tilt;
}

// Each enclosure is a shell of a rounded box, long under the sanitizers: the
// enclosures run as tests of their own so that they can run side by side.
class ShellOfEnclosure : public ::testing::TestWithParam<Enclosure> {};

TEST_P(ShellOfEnclosure, EnclosuresWithSmallerTopRoundsOpenAtASideOrTheTop) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  constexpr double pi = std::numbers::pi;
  const core::Matrix4& tilt = enclosure_tilt();
  const Enclosure& k = GetParam();
  SCOPED_TRACE(std::to_string(k.a) + " x " + std::to_string(k.b) + " x " + std::to_string(k.c) +
               " R " + std::to_string(k.big) + " r " + std::to_string(k.small) + " wall " +
               std::to_string(k.t) + ((k.open & Side) ? " -Y open" : "") +
               ((k.open & Top) ? " top open" : "") + (k.tilted ? " tilted" : ""));
  const ShapeHandle block = ops.box({-k.a / 2, -k.b / 2, 0}, {k.a / 2, k.b / 2, k.c}).value();
  std::vector<std::uint32_t> upright;
  for (const api::ListedEdge& e : ops.edge_listing(block).value())
    if (e.start.x == e.end.x && e.start.y == e.end.y) upright.push_back(e.index);
  const ShapeHandle corners = ops.fillet(block, upright, k.big, api::EdgeBlend::Fillet).value();
  std::vector<std::uint32_t> outline;
  for (const api::ListedEdge& e : ops.edge_listing(corners).value())
    if (std::abs(e.start.z - k.c) < 1e-9 && std::abs(e.end.z - k.c) < 1e-9)
      outline.push_back(e.index);
  ShapeHandle body = ops.fillet(corners, outline, k.small, api::EdgeBlend::Fillet).value();
  const core::Matrix4 place = k.tilted ? tilt : core::Matrix4::identity();
  if (k.tilted) body = ops.transform(body, place).value();
  const Vector3 up = core::transform_vector(place, Vector3(0, 0, 1));
  const Vector3 front = core::transform_vector(place, Vector3(0, -1, 0));
  std::vector<std::uint32_t> open;
  for (const api::ListedFace& f : ops.face_listing(body).value())
    if (f.planar && f.normal &&
        (((k.open & Top) && core::dot(*f.normal, up) > 0.99) ||
         ((k.open & Side) && core::dot(*f.normal, front) > 0.99)))
      open.push_back(f.index);
  ASSERT_EQ(open.size(), (k.open & Top ? 1u : 0u) + (k.open & Side ? 1u : 0u));
  auto shelled = ops.shell(body, k.t, open);
  if (k.refusal != nullptr) {
    ASSERT_FALSE(shelled.has_value());
    EXPECT_NE(shelled.error().message.find(k.refusal), std::string::npos)
        << shelled.error().message;
    return;
  }
  ASSERT_TRUE(shelled.has_value()) << shelled.error().message;
  expect_sound_solid(solid_in(shelled.value()));
  const double a = k.a, b = k.b, c = k.c, big = k.big, small = k.small, t = k.t;
  const double inner_small = std::max(small - t, 0.0);
  double expected = rounded_outline_box(a, b, c, big, small);
  if (k.open & Top) {
    if (t < small)
      expected -=
          rounded_outline_box(a - 2 * t, b - 2 * t, c - 2 * t, big - t, inner_small) +
          t * ((a - 2 * small) * (b - 2 * small) - (4 - pi) * (big - small) * (big - small));
    else
      expected -= (c - t) * ((a - 2 * t) * (b - 2 * t) - (4 - pi) * (big - t) * (big - t));
  } else {
    expected -= rounded_outline_box(a - 2 * t, b - 2 * t, c - 2 * t, big - t, inner_small);
  }
  if (k.open & Side) expected -= t * (a - 2 * std::max(big, t)) * (c - std::max(small, t) - t);
  EXPECT_NEAR(measured(shelled.value()).volume, expected, 1e-6);
  expect_export_reads_back(ops, shelled.value(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Enclosures, ShellOfEnclosure,
    ::testing::Values(Enclosure{60, 40, 30, 5, 2, 2, Side}, Enclosure{60, 40, 30, 5, 2, 1, Side},
                      Enclosure{60, 40, 30, 5, 2, 1.5, Side}, Enclosure{60, 40, 30, 5, 2, 3, Side},
                      Enclosure{60, 40, 30, 5, 2, 4, Side}, Enclosure{60, 40, 30, 8, 3, 3, Side},
                      Enclosure{60, 40, 30, 8, 3, 2, Side, true},
                      Enclosure{60, 40, 30, 5, 2, 2.5, Side, true},
                      Enclosure{60, 40, 30, 5, 2, 1, Top}, Enclosure{60, 40, 30, 5, 2, 1.5, Top},
                      Enclosure{60, 40, 30, 5, 2, 2, Top}, Enclosure{60, 40, 30, 5, 2, 3, Top},
                      Enclosure{60, 40, 30, 8, 3, 2, Top, true},
                      Enclosure{60, 40, 30, 5, 2, 1, Side | Top},
                      Enclosure{60, 40, 30, 5, 2, 1.5, Side | Top},
                      Enclosure{60, 40, 30, 5, 2, 2, Side | Top, false, kOpenOnBothSides},
                      Enclosure{60, 40, 30, 5, 2, 3, Side | Top, false, kOpenOnBothSides},
                      Enclosure{60, 40, 30, 5, 2, 5, Side}));

// The cup: a cylinder whose top rim is rounded, opened at the top.
struct Cup {
  double radius, height, small, t;
  bool tilted = false;
};

void PrintTo(const Cup& k, std::ostream* os) {
  *os << "cup r " << k.radius << " h " << k.height << " rim " << k.small << " wall " << k.t
      << (k.tilted ? " tilted" : "");
}

class ShellOfCup : public ::testing::TestWithParam<Cup> {};

TEST_P(ShellOfCup, CupsWithARoundedRimOpenAtTheTop) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  constexpr double pi = std::numbers::pi;
  const core::Matrix4& tilt = enclosure_tilt();
  const Cup& k = GetParam();
  SCOPED_TRACE("cup r " + std::to_string(k.radius) + " h " + std::to_string(k.height) + " rim " +
               std::to_string(k.small) + " wall " + std::to_string(k.t) +
               (k.tilted ? " tilted" : ""));
  const ShapeHandle cylinder = ops.cylinder({0, 0, 0}, {0, 0, 1}, k.radius, k.height).value();
  std::vector<std::uint32_t> rim;
  for (const api::ListedEdge& e : ops.edge_listing(cylinder).value())
    if (std::abs(e.start.z - k.height) < 1e-9 && std::abs(e.end.z - k.height) < 1e-9)
      rim.push_back(e.index);
  ShapeHandle cup = ops.fillet(cylinder, rim, k.small, api::EdgeBlend::Fillet).value();
  const core::Matrix4 place = k.tilted ? tilt : core::Matrix4::identity();
  if (k.tilted) cup = ops.transform(cup, place).value();
  const Vector3 up = core::transform_vector(place, Vector3(0, 0, 1));
  std::vector<std::uint32_t> open;
  for (const api::ListedFace& f : ops.face_listing(cup).value())
    if (f.planar && f.normal && core::dot(*f.normal, up) > 0.99) open.push_back(f.index);
  ASSERT_EQ(open.size(), 1u);
  auto shelled = ops.shell(cup, k.t, open);
  ASSERT_TRUE(shelled.has_value()) << shelled.error().message;
  expect_sound_solid(solid_in(shelled.value()));
  const double r = k.radius, h = k.height, small = k.small, t = k.t;
  const double expected =
      t < small ? rim_rounded_cup(r, h, small) - rim_rounded_cup(r - t, h - 2 * t, small - t) -
                      pi * (r - small) * (r - small) * t
                : rim_rounded_cup(r, h, small) - pi * (r - t) * (r - t) * (h - t);
  EXPECT_NEAR(measured(shelled.value()).volume, expected, 1e-6);
  expect_export_reads_back(ops, shelled.value(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cups, ShellOfCup,
                         ::testing::Values(Cup{20, 30, 2, 1}, Cup{20, 30, 2, 0.5},
                                           Cup{20, 30, 2, 1.5}, Cup{20, 30, 2, 2},
                                           Cup{20, 30, 2, 3}, Cup{15, 25, 3, 1, true},
                                           Cup{15, 25, 3, 2}));

}  // namespace
}  // namespace vantorel::kernel::adapter
