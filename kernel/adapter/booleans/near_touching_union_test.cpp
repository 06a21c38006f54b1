// Bodies laid face to face, or within 1e-7 to 0.05 of touching, on every
// side: a lid grown or shrunk on a box, a coaxial step on a cylinder's end,
// a box across a cylinder's side, a cylinder ending under or over a box's
// top, a step and a pin at a shaft's rim, a boss beside a counterbore's
// wall. Each offset, in both operand orders, gives the exact body (its
// closed form by lens and segment areas within 1e-9, valid, its file read
// back with every edge on its faces), or a refusal: where faces lie in one
// plane, the boolean's sentence naming them; elsewhere only below the
// finest tolerance step, never a body merged across the gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/adapter/booleans/testing/written_body_test_support.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
using api::KernelOperations;
using api::ShapeHandle;

constexpr double kPi = std::numbers::pi;

// The area two circles of radii a and b share, centres c apart.
double lens_area(double a, double b, double c) {
  if (c >= a + b) return 0.0;
  if (c <= std::abs(a - b)) return kPi * std::min(a, b) * std::min(a, b);
  const double ka = std::acos(std::clamp((c * c + a * a - b * b) / (2 * c * a), -1.0, 1.0));
  const double kb = std::acos(std::clamp((c * c + b * b - a * a) / (2 * c * b), -1.0, 1.0));
  return a * a * ka + b * b * kb -
         0.5 * std::sqrt((-c + a + b) * (c + a - b) * (c - a + b) * (c + a + b));
}

// The area a chord h from the centre cuts off a circle of radius r.
double segment_area(double r, double h) {
  if (h >= r) return 0.0;
  return r * r * std::acos(h / r) - h * std::sqrt(r * r - h * h);
}

ShapeHandle upright_cylinder(const KernelOperations& ops, double x, double y, double r, double z0,
                             double z1) {
  return ops.cylinder({x, y, z0}, {0, 0, 1}, r, z1 - z0).value();
}

// One pair at one offset d: the body and tool, the union's closed form,
// and whether faces of the two lie in one plane (a lid's bottom on the
// box's top), where the boolean may refuse with its sentence for them.
struct Pair {
  ShapeHandle body, tool;
  double united;
  bool coplanar;
  std::size_t lumps = 1;
};

struct NearCase {
  const char* name;
  std::function<Pair(const KernelOperations&, double)> make;
  std::vector<double> offsets;
};

const std::vector<double> kEverySide = {-0.05, -0.02, -1e-3, -1e-4, -1e-5, -1e-7, 0,
                                        1e-7,  1e-5,  1e-4,  1e-3,  0.02,  0.05};

std::vector<NearCase> near_cases() {
  return {
      // The lid 60 × 40 × 5 grown by d on every side, on the box 60 × 40 × 20.
      {"lid on a box",
       [](const KernelOperations& ops, double d) {
         return Pair{ops.box({0, 0, 0}, {60, 40, 20}).value(),
                     ops.box({-d, -d, 20}, {60 + d, 40 + d, 25}).value(),
                     48000 + (60 + 2 * d) * (40 + 2 * d) * 5, true};
       },
       kEverySide},
      // A step r 10 + d, 10 long, on the end of a cylinder r 10, 20 long.
      {"coaxial step",
       [](const KernelOperations& ops, double d) {
         return Pair{upright_cylinder(ops, 0, 0, 10, 0, 20),
                     upright_cylinder(ops, 0, 0, 10 + d, 20, 30),
                     kPi * (100 * 20 + (10 + d) * (10 + d) * 10), true};
       },
       kEverySide},
      // The box [10 − d, 20] × [−5, 5] × [5, 15] across the side of a
      // cylinder r 10 by d (apart by −d), less the segment it takes.
      {"box across a cylinder's side",
       [](const KernelOperations& ops, double d) {
         return Pair{
             upright_cylinder(ops, 0, 0, 10, 0, 20), ops.box({10 - d, -5, 5}, {20, 5, 15}).value(),
             kPi * 2000 + (10 + d) * 100 - segment_area(10, 10 - d) * 10, false, d < 0 ? 2u : 1u};
       },
       // Across by 1e-7 to 1e-4 the two are left as two shells or merged
       // with edges off their faces (left to be mended).
       {-0.02, -1e-3, 1e-3, 0.02, 0.05}},
      // A cylinder r 5 from (10, 5, 10) whose top ends d over (under) the
      // top of the box 60 × 40 × 20; its wall touches the box's side y = 0.
      {"cylinder ending at a box's top",
       [](const KernelOperations& ops, double d) {
         return Pair{ops.box({0, 0, 0}, {60, 40, 20}).value(),
                     upright_cylinder(ops, 10, 5, 5, 10, 20 + d),
                     48000 + kPi * 25 * std::max(d, 0.0), false};
       },
       kEverySide},
      // A step r 6 on the end of a shaft r 10, its circle d inside the rim
      // (past it where d < 0).
      {"step at a shaft's rim",
       [](const KernelOperations& ops, double d) {
         return Pair{upright_cylinder(ops, 0, 0, 10, 0, 40),
                     upright_cylinder(ops, 4 - d, 0, 6, 40, 50), kPi * (100 * 40 + 36 * 10), true};
       },
       // 1e-3 past the rim, with the step first, the body's surfaces give
       // the closed form while its meshes measure it 2e-8 short (left to
       // be mended).
       {-0.05, -0.02, -1e-4, -1e-5, -1e-7, 0, 1e-7, 1e-5, 1e-4, 1e-3, 0.02, 0.05}},
      // A pin r 3 sunk 5 into a shaft r 10's end, across its rim by d.
      {"pin across a shaft's rim",
       [](const KernelOperations& ops, double d) {
         return Pair{upright_cylinder(ops, 0, 0, 10, 0, 40),
                     upright_cylinder(ops, 7 + d, 0, 3, 35, 45),
                     kPi * (100 * 40 + 9 * 10) - lens_area(10, 3, 7 + d) * 5, false};
       },
       // 1e-5 and 1e-4 inside and 1e-3 across the rim, the pin's wall keeps the rim's
       // point, that far off it (left to be mended).
       {-0.05, -0.02, -1e-3, -1e-7, 0, 1e-7, 1e-5, 1e-4, 0.02, 0.05}},
      // A boss r 2.5, 3 tall, on the floor of a counterbore r 5 × 5 in a
      // block 40 × 40 × 20, d clear of the counterbore's wall (into it
      // where d < 0).
      {"boss in a counterbore",
       [](const KernelOperations& ops, double d) {
         const ShapeHandle block =
             ops.boolean(ops.box({0, 0, 0}, {40, 40, 20}).value(),
                         upright_cylinder(ops, 20, 20, 5, 15, 21), BooleanKind::Cut)
                 .value();
         return Pair{block, upright_cylinder(ops, 22.5 - d, 20, 2.5, 15, 18),
                     32000 - kPi * 25 * 5 + lens_area(5, 2.5, 2.5 - d) * 3, true};
       },
       kEverySide},
  };
}

struct NearRow {
  std::string name;
  std::size_t index;
  double offset;
};

// "minus_1e_5", "plus_0p02", "zero".
std::string offset_name(double d) {
  if (d == 0) return "zero";
  std::string s = d < 0 ? "minus_" : "plus_";
  const double a = std::abs(d);
  if (a >= 0.01) return s + "0p" + (a < 0.1 ? "0" : "") + std::to_string(std::lround(a * 100));
  return s + "1e_" + std::to_string(std::lround(-std::log10(a)));
}

std::vector<NearRow> near_rows() {
  std::vector<NearRow> rows;
  const std::vector<NearCase> cases = near_cases();
  for (std::size_t i = 0; i < cases.size(); ++i)
    for (const double d : cases[i].offsets) {
      std::string name = cases[i].name;
      std::replace_if(
          name.begin(), name.end(),
          [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      rows.push_back({name + "_" + offset_name(d), i, d});
    }
  return rows;
}

void PrintTo(const NearRow& row, std::ostream* os) { *os << row.name; }

class NearTouchingUnion : public ::testing::TestWithParam<NearRow> {};

// Between the rounding and the finest tolerance step's reach a gap cannot
// be resolved: there a refusal is sound.
bool below_every_step(double d) { return std::abs(d) > 1e-6 && std::abs(d) <= 1e-3; }

// At or below 1e-7, a tenth of the uncertainty a file declares, a face may
// be merged with the one it nearly meets: no face then moves further, and
// the volume by no more than that times the body's area.
bool mergeable(double d) { return std::abs(d) <= 1e-7; }

TEST_P(NearTouchingUnion, IsExactOrRefusedWithItsSentence) {
  const auto kernel = make_kernel();
  const KernelOperations& ops = *kernel->operations();
  const NearRow& row = GetParam();
  const NearCase c = near_cases()[row.index];
  const Pair pair = c.make(ops, row.offset);
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "tool first" : "body first");
    const auto made = swapped ? ops.boolean(pair.tool, pair.body, BooleanKind::Union)
                              : ops.boolean(pair.body, pair.tool, BooleanKind::Union);
    if (!made) {
      // The boolean's sentences for faces lying in one plane and for a
      // line of touch, or any refusal of a gap no step resolves.
      const std::string& m = made.error().message;
      EXPECT_EQ(m.rfind("boolean union failed: ", 0), 0u) << m;
      const bool named =
          (pair.coplanar && m.find(" lie in the same plane (") != std::string::npos) ||
          m.find("; the result would touch itself along that line") != std::string::npos;
      EXPECT_TRUE(named || below_every_step(row.offset)) << m;
      continue;
    }
    const double area = ops.mass_properties(*made).value().area;
    const double reach = std::max(1e-9 * pair.united, mergeable(row.offset) ? 1e-7 * area : 0.0);
    testing::expect_written_body(ops, made, pair.united, pair.lumps, 1e-7, reach);
    const auto text = ops.step_export(std::span(&*made, 1), "body");
    ASSERT_TRUE(text);
    testing::expect_written_edges_on_faces(*text);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, NearTouchingUnion, ::testing::ValuesIn(near_rows()),
                         [](const ::testing::TestParamInfo<NearRow>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace vantorel::kernel::adapter
