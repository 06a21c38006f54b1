// Fixed-seed mutations of numbers through the skin preparations that the
// document core and the assistant feed with sketch profiles and paths:
// lofts, boundaries with a guide, sweeps along paths and helices, drafted
// extrusions. Whatever the numbers, each answers with a plan or a sentence;
// none may stop.
#include <cmath>
#include <string>

#include "base/panic.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/profile_input.hpp"
#include "kernel/api/skin/boundary_plan.hpp"
#include "kernel/api/skin/drafted_extrusion.hpp"
#include "kernel/api/skin/loft_sections.hpp"
#include "kernel/api/skin/sweep_path.hpp"

namespace {

using namespace vantorel::kernel::api::skin;
using vantorel::kernel::core::Point2;

using vantorel::fuzz::Numbers;
using vantorel::fuzz::profile_loop;

// Unless the first choice gives 0, the plane keeps its default axes. Otherwise x axis and normal
// are read independently, so they may be parallel, of zero length or not numbers. The hole is
// drawn without regard to the outer loop and may cross it or lie outside it.
PlanarProfile profile(Numbers& in) {
  PlanarProfile p;
  p.plane.origin = in.point3();
  if (in.choice(4) == 0) {
    p.plane.x_axis = {in.next(), in.next(), in.next()};
    p.plane.normal = {in.next(), in.next(), in.next()};
  }
  p.outer = profile_loop(in);
  if (in.choice(3) == 0) p.holes.push_back(profile_loop(in));
  return p;
}

template <class T>
void expect_sentence(const T& result, std::span<const std::uint8_t> input) {
  // Only a refusal is looked at: a plan passes whatever it holds, and a refusal passes once it has
  // some text.
  if (!result && result.error().empty()) vantorel::fuzz::fail("an empty refusal", input);
}

void one(std::span<const std::uint8_t> input) {
  Numbers in{vantorel::fuzz::doubles_from(input)};
  try {
    // A braced list is evaluated left to right, so the two profiles read the input in a fixed
    // order.
    const std::vector<PlanarProfile> sections{profile(in), profile(in)};
    expect_sentence(skin_sections(sections, in.choice(2) == 0), input);
    const Point3 a = in.point3();
    const std::vector<Chain> guides{Chain{LineSegment{a, in.point3()}}};
    expect_sentence(boundary_from_sections(sections, in.choice(2) == 0 ? guides : std::vector<Chain>{}),
                    input);
    SweepSegments path;
    // The path begins at the first section's origin, so the swept profile and its path meet
    // whatever the other numbers are.
    path.start = sections[0].plane.origin;
    for (std::size_t i = 0, n = 1 + in.choice(3); i < n; ++i) {
      if (in.choice(2) == 0) {
        path.segments.push_back(PathLineTo{in.point3()});
      } else {
        const Point3 through = in.point3();
        path.segments.push_back(PathArcTo{through, in.point3()});
      }
    }
    const auto orientation = in.choice(2) == 0 ? SweepOrientation::Frenet : SweepOrientation::Fixed;
    expect_sentence(sweep_plan(sections[0], path, orientation), input);
    SweepHelix helix;
    helix.origin = in.point3();
    helix.axis = {in.next(), in.next(), in.next()};
    helix.start_direction = {in.next(), in.next(), in.next()};
    helix.radius = in.next();
    helix.pitch = in.next();
    // Keeps the turns below 3, which bounds the size of the helix: -7.5 becomes 1.5. An infinite
    // or NaN number gives NaN and still reaches the plan.
    helix.turns = std::fmod(std::abs(in.next()), 3.0);
    expect_sentence(sweep_plan(sections[0], helix, orientation), input);
    const double start = in.next();
    expect_sentence(drafted_extrusion_plan(sections[1], start, in.next(), in.next()), input);
  } catch (const vantorel::base::KernelPanic& stop) {
    // One handler covers all five preparations, so the first stop ends the input and the later
    // ones are not tried.
    vantorel::fuzz::fail(std::string("a stop: ") + stop.what(), input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(skin_plans) { return vantorel::fuzz::run(argc, argv, "skin_plans", one); }
