// Cuts that meet a body exactly where a user cannot see a boundary: a box
// flush with the knife-edge rim of a shelled box rounded on every edge, and
// a hole whose wall touches the hidden seam of a turned cylinder's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernel/adapter/booleans/normalized_boolean.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/testing/modeling_test_support.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using modeling_testing::expect_sound_solid;
using modeling_testing::solid_in;

double volume_of(const api::KernelOperations& ops, const ShapeHandle& body) {
  const auto mass = ops.mass_properties(body);
  return mass ? mass->volume : std::nan("");
}

// The body's STEP export read back measures as the body, within `slack`.
void expect_export_reads_back(const api::KernelOperations& ops, const ShapeHandle& body,
                              double volume, double slack = 1e-6) {
  const std::string step = ops.step_export(std::span<const ShapeHandle>(&body, 1), "body").value();
  const std::vector<std::uint8_t> bytes(step.begin(), step.end());
  auto read = ops.direct_edit()->import_step(bytes);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  ASSERT_EQ(read->bodies.size(), 1u);
  EXPECT_NEAR(volume_of(ops, read->bodies[0].shape), volume, slack);
}

// ∫_0^u min(√(r² − s²), cap) ds for 0 ≤ u ≤ r.
double capped_arc_area(double r, double u, double cap) {
  const auto under = [r](double s) {
    return 0.5 * (s * std::sqrt(r * r - s * s) + r * r * std::asin(s / r));
  };
  if (cap >= r) return under(u);
  const double knee = std::sqrt(r * r - cap * cap);
  if (u <= knee) return cap * u;
  return cap * knee + under(u) - under(knee);
}

// The box 80 × 50 × 30 (centred on the z axis, from z = 0) rounded 3 on
// every edge and shelled 2 with its top open. Its side walls end at the top
// in a knife edge: the outer round (centre 3 below the top, 3 inside the
// side) runs up into the top's plane where the inner rim rises straight from
// the inner round (radius 1, same centre).
struct ShelledBox {
  ShapeHandle body;
  double volume;
};

// The box a × b × c standing on z = 0 about the z axis, every edge rounded
// r, shelled t open at the top.
ShapeHandle open_topped_enclosure(const api::KernelOperations& ops, double a, double b, double c,
                                  double r, double t) {
  const ShapeHandle block = ops.box({-a / 2, -b / 2, 0}, {a / 2, b / 2, c}).value();
  std::vector<std::uint32_t> edges;
  for (const api::ListedEdge& e : ops.edge_listing(block).value()) edges.push_back(e.index);
  const ShapeHandle rounded = ops.fillet(block, edges, r, api::EdgeBlend::Fillet).value();
  std::vector<std::uint32_t> open;
  for (const api::ListedFace& f : ops.face_listing(rounded).value())
    if (f.planar && f.normal && f.normal->z > 0.99) open.push_back(f.index);
  EXPECT_EQ(open.size(), 1u);
  return ops.shell(rounded, t, open).value();
}

ShelledBox shelled_box(const api::KernelOperations& ops) {
  const double a = 80, b = 50, c = 30, r = 3, t = 2;
  const ShapeHandle shelled = open_topped_enclosure(ops, a, b, c, r, t);
  constexpr double pi = std::numbers::pi;
  const auto every_edge = [](double x, double y, double z, double q) {
    x -= 2 * q, y -= 2 * q, z -= 2 * q;
    return x * y * z + 2 * q * (x * y + y * z + x * z) + pi * q * q * (x + y + z) +
           4.0 / 3.0 * pi * q * q * q;
  };
  const double volume = every_edge(a, b, c, r) -
                        every_edge(a - 2 * t, b - 2 * t, c - 2 * t, r - t) -
                        (a - 2 * r) * (b - 2 * r) * t;
  return {shelled, volume};
}

// The part of the +X wall's straight run between x = 37 + 0 and 37 + u
// (u ≤ 3) and above z = 27 - d (d ≤ 2), below the height 27 + h, per unit of
// its length: under the outer round (radius 3), over the inner one (radius
// 1) where that lies.
double wall_section(double u, double d, double h) {
  const double outer = d * u + capped_arc_area(3, std::min(u, 3.0), h);
  const double inner = d * std::min(u, 1.0) + capped_arc_area(1, std::min(u, 1.0), h);
  return outer - inner;
}

enum class Tool : std::uint8_t { Box, Notch, Lid };

struct FlushCut {
  const char* name;
  Tool tool;
  double top;  // the box's top, the notch's depth from z = 30, the lid's underside
  double dx;   // how far the box is moved along +X, the notch's width across the wall
  api::BooleanKind kind;
  bool tilted = false;
  // Not yet within 1e-6: the read-back's outer round, taken as a turned
  // surface, measures 9e-7 mm² large where the cut's arcs end on the round's
  // edge in the rim's plane (the top at 30.5 as well); the body itself is
  // exact.
  double step_slack = 1e-6;
};

TEST(RimAndSeamCuts, ABoxFlushWithAShelledRoundedRimCutsItExactly) {
  using api::BooleanKind;
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const ShelledBox box = shelled_box(ops);
  ASSERT_NEAR(volume_of(ops, box.body), box.volume, 1e-6);
  expect_export_reads_back(ops, box.body, box.volume);
  const FlushCut cases[] = {
      {"flush, moved 2", Tool::Box, 30, 2, BooleanKind::Cut, false, 1e-5},
      {"flush, moved 2, intersect", Tool::Box, 30, 2, BooleanKind::Intersect},
      {"29.5, moved 2", Tool::Box, 29.5, 2, BooleanKind::Cut},
      {"30.5, moved 2", Tool::Box, 30.5, 2, BooleanKind::Cut, false, 1e-5},
      {"flush, moved 1.5", Tool::Box, 30, 1.5, BooleanKind::Cut, false, 1e-5},
      {"flush, moved 2.5, intersect", Tool::Box, 30, 2.5, BooleanKind::Intersect},
      {"flush, moved 1", Tool::Box, 30, 1, BooleanKind::Cut},
      {"flush, moved 2, tilted", Tool::Box, 30, 2, BooleanKind::Cut, true},
      {"flush, moved 2.5, tilted, intersect", Tool::Box, 30, 2.5, BooleanKind::Intersect, true},
      {"a notch 5 deep, 10 wide", Tool::Notch, 5, 10, BooleanKind::Cut},
      {"a notch 1.5 deep, 4 wide", Tool::Notch, 1.5, 4, BooleanKind::Cut},
      {"a notch 5 deep, 10 wide, intersect", Tool::Notch, 5, 10, BooleanKind::Intersect},
      {"a notch 3 deep, 6 wide, tilted", Tool::Notch, 3, 6, BooleanKind::Cut, true},
      {"a lid resting on the rim", Tool::Lid, 30, 0, BooleanKind::Cut},
      {"a lid resting on the rim, intersect", Tool::Lid, 30, 0, BooleanKind::Intersect},
      {"a lid resting on the rim, moved 1, tilted, intersect", Tool::Lid, 30, 1,
       BooleanKind::Intersect, true},
  };
  const core::Matrix4 tilt = core::Matrix4::from_translation({3, -2, 1}) *
                             core::Matrix4::from_axis_angle(core::normalize(Vector3(1, 2, 3)), 0.7);
  const ShapeHandle tilted_box = ops.transform(box.body, tilt).value();
  for (const FlushCut& k : cases) {
    SCOPED_TRACE(k.name);
    double shared = 0.0;
    const auto made_tool = [&]() -> ShapeHandle {
      if (k.tool == Tool::Box) {
        // 73 × 43 × 5, its bottom at 25: within the cavity but for its +X
        // side, which lies 36.5 + dx from the axis, in the +X wall (inner
        // side 38).
        const double u = 36.5 + k.dx - 37;
        shared = 43 * (u > 0 ? wall_section(u, 2, std::min(k.top, 30.0) - 27) : 0.0);
        return ops.box({-36.5 + k.dx, -21.5, 25}, {36.5 + k.dx, 21.5, k.top}).value();
      } else if (k.tool == Tool::Notch) {
        // A rectangle sketched on the rim's plane across the +X wall's
        // straight run, cut down by the depth.
        api::skin::PathLoop loop;
        loop.start = {34, -k.dx / 2};
        for (const api::skin::Point2 q :
             {api::skin::Point2{42, -k.dx / 2}, {42, k.dx / 2}, {34, k.dx / 2}, {34, -k.dx / 2}})
          loop.segments.push_back(api::skin::LineTo{q});
        api::PlanarProfile profile;
        profile.outer = loop;
        profile.plane.origin = Point3(0, 0, 30);
        shared = k.dx * wall_section(3, std::max(k.top - 3, 0.0), 3);
        if (k.top < 3) shared = k.dx * (wall_section(3, 0, 3) - wall_section(3, 0, 3 - k.top));
        return ops.extrude_profile(profile, -k.top, 0, 0).value();
      }
      return ops.box({-40 + k.dx, -25, k.top}, {40 + k.dx, 25, k.top + 3}).value();
    };
    ShapeHandle tool = made_tool();
    const ShapeHandle body = k.tilted ? tilted_box : box.body;
    if (k.tilted) tool = ops.transform(tool, tilt).value();
    const std::uint64_t walks = ladder_walk_count();
    const auto made = ops.boolean(body, tool, k.kind);
    if (k.kind == BooleanKind::Intersect && shared == 0.0) {
      ASSERT_FALSE(made.has_value());
      EXPECT_EQ(made.error().message,
                "boolean intersect: the result is empty (the bodies do not overlap)");
      continue;
    }
    if (!made.has_value()) {
      ADD_FAILURE() << made.error().message;
      continue;
    }
    // Built by the first attempt: a cap on the rim only touches its knife
    // edge, which needs neither a later rung nor the cap moved off the rim.
    const std::optional<LadderSummary> ladder = last_ladder_summary();
    EXPECT_EQ(ladder_walk_count() - walks, 1u);
    ASSERT_TRUE(ladder);
    EXPECT_EQ(ladder->tried, 1u);
    expect_sound_solid(solid_in(made.value()));
    const double volume = k.kind == BooleanKind::Intersect ? shared : box.volume - shared;
    EXPECT_NEAR(volume_of(ops, made.value()), volume, 1e-6);
    expect_export_reads_back(ops, made.value(), volume, k.step_slack);
  }
}

// A lid's lip in the box 80 × 60 × 40 rounded R on every edge and shelled t
// open at the top: the lip's top is flush with the rim, its side lies
// `reach` beyond the opening's edge (X/2 − R) and its bottom d below the
// rim. Seen across the wall, u outward from the opening's edge and w up
// from the rounds' centre line (R below the rim), the wall lies between the
// inner round u² + w² = (R − t)² (the inner face rising straight from its
// top at u = 0) and the outer round u² + w² = R², over the outer side
// (u = R) below w = 0; the lip takes u ≤ reach, w ≥ R − d of it.
double lip_section(double round, double wall, double reach, double depth) {
  const double inner = round - wall, bottom = round - depth, a = std::max(bottom, 0.0);
  // ∫_a^r min(reach, √(r² − w²)) dw, the u under a round from height a up.
  const auto under = [&](double r, double from) {
    return from >= r ? 0.0 : capped_arc_area(r, r, reach) - capped_arc_area(r, from, reach);
  };
  double section = under(round, a) - under(inner, a);
  if (bottom < 0) section += -bottom * std::max(0.0, std::min(reach, round) - inner);
  return section;
}

struct NearTangentLip {
  const char* name;
  double round, wall, depth;
  int along;  // 0: +x, 1: −x, 2: +y
  api::BooleanKind kind;
  bool lip_first = false;
  // The lip's bottom edge within a rung's tolerance of the inner round:
  // refused rather than built wrong.
  bool may_refuse = false;
  // The same, built by a later rung.
  bool later_rung = false;
  // The lip is a lid's: it hangs from a plate 3 thick resting on the rim
  // over the whole opening, whose underside the rim's knife edge only
  // touches all round.
  bool resting = false;
};

// The lip's bottom edge runs 0.03 inside the inner round at the depth 3,
// where the lip's side crosses the round 0.05 above that edge and its bottom
// plane 0.03 beyond it: every crossing the lip's bottom makes lies within a
// coarse tolerance of one of its edges. The body is exact and sound (the
// lip and the wall it takes, A − B with A ∩ B making A), never one merged
// across those gaps, up to 1 % off and called valid; where the edge lies
// within a rung's tolerance of the round, it may be refused. The rim's knife
// edge lies in the lip's top and only touches it: but for those, the first
// attempt builds the body, without a later rung or a retry.
TEST(RimAndSeamCuts, ALipNearTheInnerRoundsTangentLineIsExactOrRefused) {
  using api::BooleanKind;
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const double a = 80, b = 60, c = 40, clearance = 0.3;
  const NearTangentLip cases[] = {
      {"R 4 t 2, 3 deep", 4, 2, 3, 0, BooleanKind::Intersect},
      {"R 4 t 2, 3 deep, the lip first", 4, 2, 3, 0, BooleanKind::Intersect, true},
      {"R 4 t 2, 3 deep, cut", 4, 2, 3, 0, BooleanKind::Cut},
      {"R 4 t 2, 3 deep, along -x", 4, 2, 3, 1, BooleanKind::Intersect},
      {"R 4 t 2, 3 deep, along +y", 4, 2, 3, 2, BooleanKind::Intersect},
      {"R 4 t 2, 3 deep, along +y, cut", 4, 2, 3, 2, BooleanKind::Cut},
      {"R 4 t 2, 2.9 deep", 4, 2, 2.9, 0, BooleanKind::Intersect},
      // The lip's bottom edge 0.0035 off the round, within a rung's tolerance.
      {"R 4 t 2, 2.95 deep", 4, 2, 2.95, 0, BooleanKind::Intersect, false, true},
      {"R 4 t 2, 2.95 deep, the lip first", 4, 2, 2.95, 0, BooleanKind::Intersect, true, true},
      {"R 4 t 2, 2.95 deep, cut", 4, 2, 2.95, 0, BooleanKind::Cut, false, true},
      {"R 4 t 2, 2.99 deep", 4, 2, 2.99, 0, BooleanKind::Intersect},
      {"R 4 t 2, 2.99 deep, the lip first", 4, 2, 2.99, 0, BooleanKind::Intersect, true},
      {"R 4 t 2, 3.01 deep", 4, 2, 3.01, 0, BooleanKind::Intersect},
      {"R 4 t 2, 3.01 deep, cut", 4, 2, 3.01, 0, BooleanKind::Cut},
      {"R 4 t 2, 3.05 deep", 4, 2, 3.05, 0, BooleanKind::Intersect},
      {"R 4 t 2, 3.1 deep", 4, 2, 3.1, 0, BooleanKind::Intersect},
      {"R 5 t 2, 2.99 deep, the lip first", 5, 2, 2.99, 0, BooleanKind::Intersect, true},
      {"R 5 t 2, 3 deep, along +y", 5, 2, 3, 2, BooleanKind::Intersect},
      {"R 5 t 2, 2.95 deep, cut", 5, 2, 2.95, 0, BooleanKind::Cut},
      {"R 5 t 1.5, 2.95 deep", 5, 1.5, 2.95, 0, BooleanKind::Intersect, false, false, true},
      {"R 5 t 1.5, 2.99 deep, the lip first", 5, 1.5, 2.99, 0, BooleanKind::Intersect, true},
      {"R 5 t 1.5, 2.99 deep, cut", 5, 1.5, 2.99, 0, BooleanKind::Cut},
      {"R 4 t 2, a lid resting on the rim", 4, 2, 3, 0, BooleanKind::Intersect, false, false, false,
       true},
      {"R 4 t 2, a lid resting on the rim, cut", 4, 2, 2.9, 0, BooleanKind::Cut, false, false,
       false, true},
      {"R 5 t 1.5, a lid resting on the rim, along +y, the lid first", 5, 1.5, 3, 2,
       BooleanKind::Intersect, true, false, false, true},
  };
  for (const NearTangentLip& k : cases) {
    SCOPED_TRACE(k.name);
    const double r = k.round, t = k.wall, inner = r - t;
    const ShapeHandle enclosure = open_topped_enclosure(ops, a, b, c, r, t);
    const double reach = std::sqrt(inner * inner - (r - 3) * (r - 3)) - 0.032;
    const double s = reach + clearance;  // the lid's move
    const double hx = a / 2 - r - clearance, hy = b / 2 - r - clearance;
    const double dx = k.along == 0 ? s : k.along == 1 ? -s : 0, dy = k.along == 2 ? s : 0;
    ShapeHandle lip = ops.box({-hx + dx, -hy + dy, c - k.depth}, {hx + dx, hy + dy, c}).value();
    if (k.resting) {
      const ShapeHandle plate =
          ops.box({-a / 2 - 1, -b / 2 - 1, c}, {a / 2 + 1, b / 2 + 1, c + 3}).value();
      lip = ops.boolean(plate, lip, BooleanKind::Union).value();
    }
    const double shared = lip_section(r, t, reach, k.depth) * 2 * (k.along == 2 ? hx : hy);
    const std::uint64_t walks = ladder_walk_count();
    const auto made =
        k.lip_first ? ops.boolean(lip, enclosure, k.kind) : ops.boolean(enclosure, lip, k.kind);
    if (!made.has_value()) {
      if (!k.may_refuse) ADD_FAILURE() << made.error().message;
      continue;
    }
    if (!k.may_refuse && !k.later_rung) {
      const std::optional<LadderSummary> ladder = last_ladder_summary();
      EXPECT_EQ(ladder_walk_count() - walks, 1u);
      ASSERT_TRUE(ladder);
      EXPECT_EQ(ladder->tried, 1u);
    }
    expect_sound_solid(solid_in(made.value()));
    const double whole = volume_of(ops, enclosure);
    const double volume = k.kind == BooleanKind::Intersect ? shared : whole - shared;
    EXPECT_NEAR(volume_of(ops, made.value()), volume, 1e-6 * volume);
  }
}

// A cylinder R 20 × 30 made by turning the rectangle [0, 20] × [0, 30] a
// whole turn about its side on the axis, stood on the z axis: its seam and
// the lines where its ends' quarter faces meet lie on the planes x = 0 and
// y = 0, which the user does not see. A hole of radius r and depth d down
// from its top end at (x, y) takes π r² d wherever it lies.
struct SeamHole {
  const char* name;
  double x, y, r, depth;
  bool through_top = false;  // the tool runs on past the end
};

TEST(RimAndSeamCuts, AHoleTouchingATurnedCylindersHiddenSeamCutsItExactly) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  constexpr double pi = std::numbers::pi;
  api::skin::PathLoop loop;
  loop.start = {0, 0};
  for (const api::skin::Point2 q : {api::skin::Point2{20, 0}, {20, 30}, {0, 30}, {0, 0}})
    loop.segments.push_back(api::skin::LineTo{q});
  api::PlanarProfile profile;
  profile.outer = loop;
  const ShapeHandle face = ops.sketch_profile(profile).value();
  const ShapeHandle turned = ops.revolve(face, {0, 0, 0}, {0, 1, 0}, 360).value();
  // (x, y, z) ↦ (x, −z, y): the turning axis becomes z.
  const ShapeHandle cylinder =
      ops.transform(turned, core::Matrix4::from_axis_angle({1, 0, 0}, pi / 2)).value();
  const double whole = pi * 400 * 30;
  ASSERT_NEAR(volume_of(ops, cylinder), whole, 1e-6);
  const SeamHole holes[] = {
      {"at (8, 3), touching y = 0", 8, 3, 3, 10},
      {"at (8, -3), touching y = 0", 8, -3, 3, 10},
      {"at (3, 8), touching x = 0", 3, 8, 3, 10},
      {"at (-8, 3), touching y = 0", -8, 3, 3, 10},
      {"at (8, 2), r 2, touching y = 0", 8, 2, 2, 6},
      {"at (15, 3), touching y = 0", 15, 3, 3, 10},
      {"at (8, 3), through the end", 8, 3, 3, 10, true},
      {"at (8, 5), clear of the seam", 8, 5, 3, 10},
      {"at (10, 0), across the seam", 10, 0, 3, 10},
  };
  for (const SeamHole& h : holes) {
    SCOPED_TRACE(h.name);
    const double height = h.through_top ? h.depth + 5 : h.depth;
    const ShapeHandle tool = ops.cylinder({h.x, h.y, 30 - h.depth}, {0, 0, 1}, h.r, height).value();
    const auto made = ops.boolean(cylinder, tool, api::BooleanKind::Cut);
    if (!made.has_value()) {
      ADD_FAILURE() << made.error().message;
      continue;
    }
    expect_sound_solid(solid_in(made.value()));
    const double volume = whole - pi * h.r * h.r * h.depth;
    EXPECT_NEAR(volume_of(ops, made.value()), volume, 1e-6);
    expect_export_reads_back(ops, made.value(), volume);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
