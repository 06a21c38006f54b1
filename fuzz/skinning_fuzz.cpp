// Skin plans as lofts, sweeps and drafted extrusions hand them over: two to
// four sections of one kind (circles of quarter arcs, squares, triangles,
// arc-and-line loops, with or without a hole), placed by transforms that the
// input may shear, stretch, shift or collapse, with smooth or creased stations,
// parameters that may repeat or not be numbers, a closed skin now and then,
// and normal end conditions of any weight. Coordinates include hostile
// numbers.
//
// Checks: the skin answers with a solid of one closed shell or with a
// sentence; it never stops (the guard would report a stop as kind 6).
//
// The skin itself is cheap; turning the solid outward meshes it, which for a
// folded skin (sections whose arcs turn against each other) is the costly
// part of an input.
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/modeling/skinning.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace api = vantorel::kernel::api;
namespace skin = vantorel::kernel::api::skin;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;
using vantorel::kernel::core::Point3;

double nudged(Input& in, double value) { return in.flag() ? value + in.coordinate() / 8.0 : value; }

Point3 corner(Input& in, double r, double degrees, double z) {
  const double a = degrees * std::numbers::pi / 180.0;
  return {nudged(in, r * std::cos(a)), nudged(in, r * std::sin(a)), z};
}

// Loops of one kind share their segment kinds and counts across sections.
skin::Loop loop_of(Input& in, std::size_t kind, double r, double z) {
  skin::Loop loop;
  const std::size_t sides = kind == 2 ? 3 : 4;
  std::vector<Point3> p;
  for (std::size_t k = 0; k < sides; ++k)
    p.push_back(corner(in, r, 360.0 * static_cast<double>(k) / static_cast<double>(sides), z));
  for (std::size_t k = 0; k < sides; ++k) {
    const Point3 a = p[k], b = p[(k + 1) % sides];
    const bool arc = kind == 0 || (kind == 3 && k % 2 == 0);
    if (arc)
      loop.push_back(skin::ArcSegment{
          a, corner(in, r, 360.0 * (static_cast<double>(k) + 0.5) / static_cast<double>(sides), z),
          b});
    else
      loop.push_back(skin::LineSegment{a, b});
  }
  return loop;
}

// The loop run backwards, as a hole turns against its outline.
skin::Loop backwards(const skin::Loop& loop) {
  skin::Loop out;
  for (auto it = loop.rbegin(); it != loop.rend(); ++it) out.push_back(skin::reversed(*it));
  return out;
}

// The identity, or one entry changed: a shear, a stretch or a shift. A
// mirroring stretch turns the loop against its neighbours, and the folded
// skin between them costs seconds to mesh, so stretches keep their sign.
std::array<double, 16> placement(Input& in) {
  std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (!in.flag()) return m;
  const std::size_t entry = in.below(12);
  const double value = in.coordinate();
  m[entry] = entry % 5 == 0 ? std::abs(value) : value;
  return m;
}

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  const std::size_t count = 2 + in.below(3);
  const std::size_t kind = in.below(4);
  const bool hole = in.flag();
  skin::SkinPlan plan;
  for (std::size_t i = 0; i < count; ++i) {
    const double z = nudged(in, 2.0 * static_cast<double>(i));
    const double r = nudged(in, 2.0);
    skin::SkinStation station;
    station.loops.push_back(loop_of(in, kind, r, z));
    if (hole) {
      station.loops.push_back(backwards(loop_of(in, kind, r / 4, z)));
    }
    station.transform = placement(in);
    plan.stations.push_back(std::move(station));
    plan.breaks.push_back(i == 0 || i + 1 == count || in.flag());
    plan.params.push_back(nudged(in, static_cast<double>(i)));
  }
  std::size_t runs = 0;
  for (std::size_t i = 1; i < count; ++i) runs += plan.breaks[i] ? 1 : 0;
  if (runs >= 2 && in.flag()) {
    plan.closed = true;
    plan.stations.back() = plan.stations.front();
  }
  const auto condition = [&](const char* label) -> std::optional<adapter::loft::LoftEnd> {
    if (!in.flag()) return std::nullopt;
    return adapter::loft::LoftEnd{std::nullopt, label, in.flag() ? in.coordinate() : 1.0, false};
  };
  const auto start = condition("start");
  const auto end = condition("end");

  const auto answer =
      adapter::guarded("skin", [&] { return adapter::loft::skin_solid(plan, start, end); });
  if (!answer.has_value()) {
    if (answer.error().message.empty()) fail("an error without a sentence", data);
    if (answer.error().kind == api::KernelErrorKind::Crashed) fail(answer.error().message, data);
    return;
  }
  if (answer.value().boundaries().size() != 1 ||
      vantorel::kernel::topology::check_solid_shell(answer.value().boundaries()[0].faces))
    fail("the skin is not one closed shell", data);
}

}  // namespace

VANTOREL_FUZZ_MAIN(skinning) { return vantorel::fuzz::run(argc, argv, "skinning", one); }
