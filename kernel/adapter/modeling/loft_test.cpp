#include "kernel/adapter/modeling/loft.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/display_tessellation.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/planar_faces.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/adapter/modeling/draft.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::skin::CircleLoop;
using api::skin::PlanarProfile;
using loft::LoftEnd;
using Solid = topology::Solid;

PlanarProfile circle_at(double z, double radius) {
  PlanarProfile p;
  p.outer = CircleLoop{{0, 0}, radius};
  p.plane.origin = {0, 0, z};
  return p;
}

std::vector<PlanarProfile> two_circles() { return {circle_at(0, 1), circle_at(2, 1)}; }

KernelError error(std::string message, KernelErrorKind kind = KernelErrorKind::Invalid,
                  std::optional<std::string> hint = std::nullopt) {
  return {std::move(message), std::move(hint), kind};
}

Solid unit_box() { return build_box_solid({0, 0, 0}, {1, 1, 1}); }

Solid open_box() {
  std::vector<topology::Shell> shells = unit_box().into_boundaries();
  shells[0].faces.pop_back();
  return Solid::new_unchecked(std::move(shells));
}

// A skin that records what it was handed and answers a valid box.
struct RecordingSkin {
  int calls = 0;
  std::optional<LoftEnd> start, end;
  SkinFunction function() {
    return [this](const api::skin::SkinPlan&, const std::optional<LoftEnd>& s,
                  const std::optional<LoftEnd>& e) -> KernelResult<Solid> {
      ++calls;
      start = s;
      end = e;
      return unit_box();
    };
  }
};

TEST(LoftFrame, SkinOutcomesBecomeTheAnswersOfBothOperations) {
  const std::string open_report = validity_check(open_box(), check_face_wires).message.value_or("");
  ASSERT_FALSE(open_report.empty());
  const CancelToken elsewhere = CancelToken::make();
  elsewhere.cancel();
  using Expected = std::function<std::optional<KernelError>(
      const std::string& label, const std::string& prefix, const std::string& hint)>;
  const struct Case {
    const char* name;
    std::function<KernelResult<Solid>(const CancelToken& caller)> skin;
    Expected expected;  // none: a valid body
  } cases[] = {
      {"valid solid", [](const CancelToken&) -> KernelResult<Solid> { return unit_box(); },
       [](auto&&...) { return std::optional<KernelError>{}; }},
      {"own error passes through",
       [](const CancelToken&) -> KernelResult<Solid> {
         return base::Err(error("consecutive sections coincide"));
       },
       [](auto&&...) { return std::optional{error("consecutive sections coincide")}; }},
      {"stop with text",
       [](const CancelToken&) -> KernelResult<Solid> {
         base::panic("the len is 3 but the index is 5");
       },
       [](const std::string& label, auto&&...) {
         return std::optional{
             error("kernel crashed during " + label + ": the len is 3 but the index is 5",
                   KernelErrorKind::Crashed)};
       }},
      {"stop without text", [](const CancelToken&) -> KernelResult<Solid> { throw 42; },
       [](const std::string& label, auto&&...) {
         return std::optional{
             error("kernel crashed during " + label + ": unknown panic", KernelErrorKind::Crashed)};
       }},
      {"cancellation unwinding out of the skin",
       [&](const CancelToken&) -> KernelResult<Solid> {
         CancelScope inner(elsewhere);
         cancel_checkpoint();
         return unit_box();
       },
       [](auto&&...) { return std::optional{cancelled_error()}; }},
      {"cancelled after the skin finished",
       [](const CancelToken& caller) -> KernelResult<Solid> {
         caller.cancel();
         return unit_box();
       },
       [](auto&&...) { return std::optional{cancelled_error()}; }},
      {"cancelled after the skin failed",
       [](const CancelToken& caller) -> KernelResult<Solid> {
         caller.cancel();
         return base::Err(error("consecutive sections coincide"));
       },
       [](auto&&...) { return std::optional{cancelled_error()}; }},
      {"invalid solid", [](const CancelToken&) -> KernelResult<Solid> { return open_box(); },
       [&](const std::string&, const std::string& prefix, const std::string& hint) {
         return std::optional{error(prefix + open_report, KernelErrorKind::Invalid, hint)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A loft with a condition answers as "loft"; one without conditions,
    // and loft/sweep itself, as "loft/sweep".
    enum class Entry { ConditionedLoft, PlainLoft, LoftSweep };
    for (const Entry entry : {Entry::ConditionedLoft, Entry::PlainLoft, Entry::LoftSweep}) {
      SCOPED_TRACE(static_cast<int>(entry));
      const CancelToken token = CancelToken::make();
      CancelScope scope(token);
      const SkinFunction skin = [&](auto&&...) { return c.skin(token); };
      const std::uint8_t start_type =
          entry == Entry::ConditionedLoft ? kLoftConditionNormal : kLoftConditionNone;
      const KernelResult<api::ShapeHandle> answer =
          entry == Entry::LoftSweep ? loft_sweep_operation_with(skin, api::skin::SkinPlan{})
                                    : loft_operation_with(skin, two_circles(), false, 1.0,
                                                          start_type, 1.0, kLoftConditionNone, {});
      const std::optional<KernelError> expected =
          entry == Entry::ConditionedLoft
              ? c.expected("loft", std::string(kLoftInvalidPrefix), std::string(kLoftInvalidHint))
              : c.expected("loft/sweep", std::string(kLoftSweepInvalidPrefix),
                           std::string(kLoftSweepInvalidHint));
      if (!expected) {
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_TRUE(solid_from_shape(answer.value()).has_value());
      } else {
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), *expected);
      }
    }
  }
}

TEST(LoftOperation, RefusalsComeBeforeAnySkinning) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct Case {
    const char* name;
    std::vector<PlanarProfile> sections;
    bool ruled;
    double start_weight;
    std::uint8_t start_type;
    double end_weight;
    std::uint8_t end_type;
    std::string message;
  } cases[] = {
      {"ruled with a normal end", two_circles(), true, 1, kLoftConditionNone, 1,
       kLoftConditionNormal, "loft: start/end conditions need a smooth loft (ruled is off)"},
      {"zero start weight", two_circles(), false, 0, kLoftConditionTangent, 1, kLoftConditionNone,
       "loft start condition: weight must be a positive number (got 0)"},
      {"negative start weight on no condition", two_circles(), false, -1.5, kLoftConditionNone, 1,
       kLoftConditionNormal, "loft start condition: weight must be a positive number (got -1.5)"},
      {"NaN end weight", two_circles(), false, 1, kLoftConditionNormal, nan, kLoftConditionNormal,
       "loft end condition: weight must be a positive number (got NaN)"},
      {"infinite end weight", two_circles(), false, 1, kLoftConditionNormal, inf,
       kLoftConditionCurvature, "loft end condition: weight must be a positive number (got inf)"},
      {"unknown type byte", two_circles(), false, 1, 7, 1, kLoftConditionNone,
       "loft start condition: unknown condition type 7"},
      {"tangent without another body", two_circles(), false, 1, kLoftConditionNormal, 1,
       kLoftConditionTangent,
       "loft end condition: tangent and curvature conditions need an existing body whose face "
       "the end section is sketched on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSkin skin;
    const auto answer = loft_operation_with(skin.function(), c.sections, c.ruled, c.start_weight,
                                            c.start_type, c.end_weight, c.end_type, {});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), error(c.message));
    EXPECT_EQ(skin.calls, 0);
  }

  // The sections' own refusal, with and without conditions.
  for (const std::uint8_t type : {kLoftConditionNone, kLoftConditionNormal}) {
    RecordingSkin skin;
    const auto answer =
        loft_operation_with(skin.function(), {circle_at(0, 1)}, false, 1, type, 1, type, {});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message.rfind("loft: ", 0), 0u) << answer.error();
    EXPECT_EQ(answer.error().kind, KernelErrorKind::Invalid);
    EXPECT_FALSE(answer.error().hint.has_value());
    EXPECT_EQ(skin.calls, 0);
  }

  // Argument checks answer even while the caller's flag is raised.
  const CancelToken token = CancelToken::make();
  token.cancel();
  CancelScope scope(token);
  RecordingSkin skin;
  const auto answer = loft_operation_with(skin.function(), two_circles(), false, 0,
                                          kLoftConditionNormal, 1, kLoftConditionNone, {});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(),
            error("loft start condition: weight must be a positive number (got 0)"));
}

TEST(LoftOperation, ConditionsReachTheSkinAsBuilt) {
  const api::ShapeHandle body = box_operation({-5, -5, -1}, {5, 5, 0}).value();
  const std::vector<api::ShapeHandle> bodies{
      make_face_handle(solid_from_shape(body).value()->boundaries()[0].faces[0]), body};
  const struct Case {
    std::uint8_t start_type, end_type;
    bool start_context, end_context;  // when applying
    bool start_curvature, end_curvature;
  } cases[] = {
      {kLoftConditionNormal, kLoftConditionNone, false, false, false, false},
      {kLoftConditionTangent, kLoftConditionNormal, true, false, false, false},
      {kLoftConditionNone, kLoftConditionCurvature, false, true, false, true},
  };
  for (const Case& c : cases) {
    RecordingSkin skin;
    const auto answer = loft_operation_with(skin.function(), two_circles(), false, 0.5,
                                            c.start_type, 2.5, c.end_type, bodies);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    ASSERT_EQ(skin.calls, 1);
    ASSERT_EQ(skin.start.has_value(), c.start_type != kLoftConditionNone);
    ASSERT_EQ(skin.end.has_value(), c.end_type != kLoftConditionNone);
    if (skin.start) {
      EXPECT_EQ(skin.start->label, "start");
      EXPECT_EQ(skin.start->weight, 0.5);
      EXPECT_EQ(skin.start->context.has_value(), c.start_context);
      EXPECT_EQ(skin.start->curvature, c.start_curvature);
    }
    if (skin.end) {
      EXPECT_EQ(skin.end->label, "end");
      EXPECT_EQ(skin.end->weight, 2.5);
      EXPECT_EQ(skin.end->context.has_value(), c.end_context);
      EXPECT_EQ(skin.end->curvature, c.end_curvature);
      // Only the solid offers faces: six of them, twelve edges.
      if (skin.end->context) {
        EXPECT_EQ(skin.end->context->faces.size(), 6u);
        EXPECT_EQ(skin.end->context->edges.size(), 12u);
      }
    }
  }
}

// ---- through the real skin

PlanarProfile square_at(double z, double half) {
  PlanarProfile p;
  api::skin::PathLoop path;
  path.start = {-half, -half};
  path.segments = {api::skin::LineTo{{half, -half}}, api::skin::LineTo{{half, half}},
                   api::skin::LineTo{{-half, half}}, api::skin::LineTo{{-half, -half}}};
  p.outer = path;
  p.plane.origin = {0, 0, z};
  return p;
}

const Solid& solid_in(const api::ShapeHandle& handle) { return *solid_from_shape(handle).value(); }

double volume_of(const api::ShapeHandle& handle) {
  return solid_signed_volume(solid_in(handle).boundaries(), 0.001);
}

double frustum(double h, double r0, double r1) {
  return std::numbers::pi * h / 3 * (r0 * r0 + r0 * r1 + r1 * r1);
}

// The side edges that leave the plane z = z0 (the rails), each with its
// derivative where it leaves, pointing away from the plane.
std::vector<core::Vector3> rail_directions_at(const Solid& solid, double z0) {
  std::vector<core::Vector3> out;
  std::vector<const void*> seen;
  for (const topology::Face& face : solid.boundaries()[0].faces)
    for (const topology::Wire& wire : face.boundaries())
      for (const topology::Edge& edge : wire) {
        const void* id = edge.curve_handle().address();
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        const geometry::Curve curve = edge.curve();
        const auto [t0, t1] = curve.parameter_range();
        const bool at_start = std::abs(curve.evaluate(t0).z - z0) < 1e-9;
        const bool at_end = std::abs(curve.evaluate(t1).z - z0) < 1e-9;
        if (at_start == at_end) continue;  // a section edge
        out.push_back(at_start ? curve.derivative(t0) : -curve.derivative(t1));
      }
  return out;
}

TEST(LoftThroughSections, RuledCirclesEncloseTheirFrustumsAndSquaresAPrism) {
  const std::vector<PlanarProfile> circles{circle_at(0, 1), circle_at(2, 2), circle_at(5, 1.5)};
  const auto ruled =
      loft_operation(circles, true, 1, kLoftConditionNone, 1, kLoftConditionNone, {});
  ASSERT_TRUE(ruled.has_value()) << ruled.error();
  const double expected = frustum(2, 1, 2) + frustum(3, 2, 1.5);
  EXPECT_NEAR(volume_of(ruled.value()), expected, 0.01 * expected);
  EXPECT_TRUE(validity_check(solid_in(ruled.value()), check_face_wires).valid);

  // Smooth through the same circles: a bulging, still valid body.
  const auto smooth =
      loft_operation(circles, false, 1, kLoftConditionNone, 1, kLoftConditionNone, {});
  ASSERT_TRUE(smooth.has_value()) << smooth.error();
  EXPECT_GT(volume_of(smooth.value()), 0.0);

  const auto prism = loft_operation({square_at(0, 1), square_at(3, 1)}, false, 1,
                                    kLoftConditionNone, 1, kLoftConditionNone, {});
  ASSERT_TRUE(prism.has_value()) << prism.error();
  EXPECT_NEAR(volume_of(prism.value()), 12.0, 1e-9);
  EXPECT_EQ(solid_in(prism.value()).boundaries()[0].faces.size(), 6u);
}

TEST(LoftThroughSections, EndConditionsSetTheDirectionTheSidesLeaveTheirSections) {
  // From a radius-1 circle at z = 0 to a radius-2 circle at z = 3: without
  // conditions the rails leave at the cone's slant; a normal start leaves
  // straight up; a tangent start on top of a cylinder continues its wall,
  // and twice the weight doubles the rail's starting derivative.
  const std::vector<PlanarProfile> sections{circle_at(0, 1), circle_at(3, 2)};
  const api::ShapeHandle cylinder = cylinder_operation({0, 0, -4}, {0, 0, 1}, 1, 4).value();
  const std::vector<api::ShapeHandle> bodies{cylinder};

  const auto free =
      loft_operation(sections, false, 1, kLoftConditionNone, 1, kLoftConditionNone, {});
  ASSERT_TRUE(free.has_value()) << free.error();
  for (const core::Vector3& d : rail_directions_at(solid_in(free.value()), 0))
    EXPECT_GT(std::hypot(d.x, d.y) / d.z, 0.2) << core::debug_text(d);

  std::vector<double> lengths;
  for (const auto& [type, weight] :
       {std::pair{kLoftConditionNormal, 1.0}, std::pair{kLoftConditionTangent, 1.0},
        std::pair{kLoftConditionTangent, 2.0}}) {
    SCOPED_TRACE(std::to_string(type) + " weight " + std::to_string(weight));
    const auto answer =
        loft_operation(sections, false, weight, type, 1, kLoftConditionNone, bodies);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const std::vector<core::Vector3> rails = rail_directions_at(solid_in(answer.value()), 0);
    ASSERT_FALSE(rails.empty());
    for (const core::Vector3& d : rails) {
      EXPECT_GT(d.z, 0.0);
      EXPECT_NEAR(std::hypot(d.x, d.y), 0.0, 1e-6 * d.z) << core::debug_text(d);
    }
    lengths.push_back(core::magnitude(rails[0]));
    EXPECT_TRUE(validity_check(solid_in(answer.value()), check_face_wires).valid);
  }
  EXPECT_NEAR(lengths[2], 2 * lengths[1], 1e-9 * lengths[2]);

  // The section is not on the cylinder's top: the condition is refused.
  const auto off = loft_operation({circle_at(1, 1), circle_at(3, 2)}, false, 1,
                                  kLoftConditionTangent, 1, kLoftConditionNone, bodies);
  ASSERT_FALSE(off.has_value());
  EXPECT_EQ(off.error().message.rfind(
                "loft start condition: the start section is not on a face of an existing body", 0),
            0u)
      << off.error();
}

// A condition too strong for the sections' offset carries the sides past
// the next section's plane and back: the shell closes and every face is
// regular, but the loft passes through itself (from the 9.875 × 2 rectangle
// to the circle 15 mm aside and 5 mm up, a normal start of weight 2 came out
// "valid" with a volume of −1.2565; between coaxial circles a strong normal
// start rises through the top cap before it turns out to the rim). Such a
// loft is refused naming the condition; a gentler one is valid, its volume
// positive at any tolerance.
TEST(LoftThroughSections, AConditionThatFoldsTheSidesBackThroughASectionIsRefused) {
  PlanarProfile rectangle;
  rectangle.outer = api::skin::PathLoop{{api::skin::LineTo{{-9.875, -10}}, api::skin::LineTo{{-9.875, -8}},
                                         api::skin::LineTo{{0, -8}}, api::skin::LineTo{{0, -10}}},
                                        {0, -10}};
  PlanarProfile aside;
  aside.outer = CircleLoop{{0, 6}, 5};
  aside.plane.origin = {0, 0, 5};
  const std::vector<PlanarProfile> up{rectangle, aside}, down{aside, rectangle};
  const struct Row {
    const char* name;
    std::vector<PlanarProfile> sections;
    std::uint8_t start, end;
    double weight;
    std::optional<std::string> names;  // how the refusal says where the sides fold
  } rows[] = {
      {"normal start, weight 2", up, kLoftConditionNormal, kLoftConditionNone, 2,
       "cross one another near"},
      {"normal end, weight 2", down, kLoftConditionNone, kLoftConditionNormal, 2,
       "cross one another near"},
      {"normal start, weight 1", up, kLoftConditionNormal, kLoftConditionNone, 1,
       "fold back through the plane of section 1 near"},
      {"normal start, weight 0.5", up, kLoftConditionNormal, kLoftConditionNone, 0.5, std::nullopt},
      {"normal end, weight 0.5", down, kLoftConditionNone, kLoftConditionNormal, 0.5, std::nullopt},
      {"coaxial circles, normal start, weight 4",
       {circle_at(0, 1), circle_at(3, 2)},
       kLoftConditionNormal,
       kLoftConditionNone,
       4,
       "fold back through the plane of section 1 near"},
      {"coaxial circles, normal start, weight 1",
       {circle_at(0, 1), circle_at(3, 2)},
       kLoftConditionNormal,
       kLoftConditionNone,
       1,
       std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto answer = loft_operation(row.sections, false, row.weight, row.start, row.weight, row.end, {});
    if (row.names) {
      ASSERT_FALSE(answer.has_value());
      const std::string label = row.start == kLoftConditionNone ? "end" : "start";
      EXPECT_EQ(answer.error().message.rfind(
                    std::string(kLoftInvalidPrefix) + "its sides " + *row.names, 0),
                0u)
          << answer.error();
      EXPECT_NE(answer.error().message.find("the " + label + " condition (weight " +
                                            base::plain_number(row.weight) + ") bends them too far"),
                std::string::npos)
          << answer.error();
      EXPECT_EQ(answer.error().hint, std::optional<std::string>(kLoftInvalidHint));
      EXPECT_EQ(answer.error().kind, KernelErrorKind::Invalid);
      continue;
    }
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_TRUE(validity_check(solid_in(answer.value()), check_face_wires).valid);
    const double volume = volume_of(answer.value());
    EXPECT_GT(volume, 0.0);
    for (const double tolerance : {0.01, 1e-4})
      EXPECT_NEAR(solid_signed_volume(solid_in(answer.value()).boundaries(), tolerance), volume,
                  1e-2 * volume);
  }
}

// A w × h rectangle or a circle of diameter d centred at (x, y, z), in a
// plane parallel to z = 0; a circle may carry a round hole about its centre.
PlanarProfile rectangle_at(double w, double h, const core::Point3& centre) {
  PlanarProfile p;
  p.outer =
      api::skin::PathLoop{{api::skin::LineTo{{w / 2, -h / 2}}, api::skin::LineTo{{w / 2, h / 2}},
                           api::skin::LineTo{{-w / 2, h / 2}}, api::skin::LineTo{{-w / 2, -h / 2}}},
                          {-w / 2, -h / 2}};
  p.plane.origin = centre;
  return p;
}

PlanarProfile disc_at(double d, const core::Point3& centre,
                      std::optional<double> hole = std::nullopt) {
  PlanarProfile p;
  p.outer = CircleLoop{{0, 0}, d / 2};
  if (hole) p.holes.push_back(CircleLoop{{0, 0}, *hole / 2});
  p.plane.origin = centre;
  return p;
}

// The volume a triangle soup encloses counted two ways: the divergence sum,
// and the even-odd rule along n × n rays parallel to z. They agree for a
// shell that encloses every point once; where sides cross, points enclosed
// twice or with the wrong sign tell them apart.
std::pair<double, double> divergence_and_even_odd_volumes(const TriangleSoup& soup, int n) {
  double divergence = 0.0;
  core::Point3 lo = soup.at(0)[0], hi = lo;
  for (const Triangle& t : soup) {
    divergence +=
        core::dot(t[0] - core::Point3(0, 0, 0),
                  core::cross(t[1] - core::Point3(0, 0, 0), t[2] - core::Point3(0, 0, 0))) /
        6;
    for (const core::Point3& p : t)
      for (std::size_t k = 0; k < 3; ++k)
        lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  }
  const double dx = (hi.x - lo.x) / n, dy = (hi.y - lo.y) / n;
  std::vector<std::vector<const Triangle*>> columns(static_cast<std::size_t>(n * n));
  const auto column = [&](double v, double low, double step) {
    return std::clamp(static_cast<int>(std::floor((v - low) / step)), 0, n - 1);
  };
  for (const Triangle& t : soup) {
    const auto [x0, x1] = std::minmax({t[0].x, t[1].x, t[2].x});
    const auto [y0, y1] = std::minmax({t[0].y, t[1].y, t[2].y});
    for (int a = column(x0, lo.x, dx); a <= column(x1, lo.x, dx); ++a)
      for (int b = column(y0, lo.y, dy); b <= column(y1, lo.y, dy); ++b)
        columns[a * n + b].push_back(&t);
  }
  double even_odd = 0.0;
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      // Off the cell centre by a little, so that no ray runs along an edge.
      const double x = lo.x + (a + 0.5 + 1e-7) * dx, y = lo.y + (b + 0.5 + 3e-7) * dy;
      std::vector<double> depths;
      for (const Triangle* t : columns[a * n + b]) {
        std::array<double, 3> w{};
        for (std::size_t k = 0; k < 3; ++k) {
          const core::Point3& p = (*t)[(k + 1) % 3];
          const core::Point3& q = (*t)[(k + 2) % 3];
          w[k] = (p.x - x) * (q.y - y) - (p.y - y) * (q.x - x);
        }
        const double sum = w[0] + w[1] + w[2];
        if (sum == 0 || w[0] / sum < 0 || w[1] / sum < 0 || w[2] / sum < 0) continue;
        depths.push_back((w[0] * (*t)[0].z + w[1] * (*t)[1].z + w[2] * (*t)[2].z) / sum);
      }
      std::sort(depths.begin(), depths.end());
      for (std::size_t k = 0; k + 1 < depths.size(); k += 2)
        even_odd += (depths[k + 1] - depths[k]) * dx * dy;
    }
  return {divergence, even_odd};
}

// A loft is refused as folded when its sides cross one another, and only
// then. Sections moved aside several times their gap with a normal
// condition make the sides climb past the far section's height, dip back
// and climb again: they cross (square 10 to the circle Ø100 at (120, 0, 20)
// once came out "valid" at +83,244 where its mesh encloses 108,000 by the
// even-odd rule). A large section just above and beside a small one makes
// the sides flare out below the small section's plane without crossing
// anything: such lofts were refused, and they enclose what the even-odd
// rule finds.
TEST(LoftThroughSections, ALoftIsRefusedAsFoldedExactlyWhenItsSidesCross) {
  const std::uint8_t none = kLoftConditionNone, normal = kLoftConditionNormal;
  const PlanarProfile square = rectangle_at(10, 10, {0, 0, 0}),
                      small = rectangle_at(10, 5, {0, 0, 0});
  const PlanarProfile ring = disc_at(20, {0, 0, 0}, 10);
  const struct Row {
    const char* name;
    std::vector<PlanarProfile> sections;
    std::uint8_t start, end;
    double weight;
    bool folded;
  } rows[] = {
      {"square 10 -> circle 100 at (120, 0, 20)",
       {square, disc_at(100, {120, 0, 20})},
       normal,
       normal,
       1,
       true},
      {"circle 10 -> rectangle 100 x 50 at (100, 0, 20)",
       {disc_at(10, {0, 0, 0}), rectangle_at(100, 50, {100, 0, 20})},
       normal,
       normal,
       1,
       true},
      {"rectangle 10 x 5 -> square 100 at (80, 0, 20)",
       {small, rectangle_at(100, 100, {80, 0, 20})},
       normal,
       normal,
       1,
       true},
      {"square 10 -> circle 100 at (80, 0, 20)",
       {square, disc_at(100, {80, 0, 20})},
       normal,
       normal,
       1,
       true},
      {"square 20 -> circle 200 at (240, 0, 40)",
       {rectangle_at(20, 20, {0, 0, 0}), disc_at(200, {240, 0, 40})},
       normal,
       normal,
       1,
       true},
      {"square 10 -> circle 100 at (120, 0, 20), start only",
       {square, disc_at(100, {120, 0, 20})},
       normal,
       none,
       1,
       true},
      {"square 10 -> circle 100 at (120, 0, 20), end only",
       {square, disc_at(100, {120, 0, 20})},
       none,
       normal,
       1,
       true},
      {"square 10 -> circle 60 at (60, 0, 10) -> square 10 at (120, 0, 20)",
       {square, disc_at(60, {60, 0, 10}), rectangle_at(10, 10, {120, 0, 20})},
       normal,
       normal,
       1,
       true},
      {"ring 20 / 10 -> the same at (120, 0, 20)",
       {ring, disc_at(20, {120, 0, 20}, 10)},
       normal,
       normal,
       1,
       true},
      {"square 10 -> circle 100 at (15, 0, 5), end",
       {square, disc_at(100, {15, 0, 5})},
       none,
       normal,
       1,
       false},
      {"rectangle 10 x 5 -> square 100 at (20, 0, 5), end",
       {small, rectangle_at(100, 100, {20, 0, 5})},
       none,
       normal,
       1,
       false},
      {"square 10 -> circle 100 at (10, 0, 5), end",
       {square, disc_at(100, {10, 0, 5})},
       none,
       normal,
       1,
       false},
      {"square 20 -> circle 200 at (30, 0, 10), end",
       {rectangle_at(20, 20, {0, 0, 0}), disc_at(200, {30, 0, 10})},
       none,
       normal,
       1,
       false},
      {"circle 100 -> square 10 at (15, 0, 5), start",
       {disc_at(100, {0, 0, 0}), rectangle_at(10, 10, {15, 0, 5})},
       normal,
       none,
       1,
       false},
      {"square 10 -> circle 100 -> circle 100 20 higher, end",
       {square, disc_at(100, {15, 0, 5}), disc_at(100, {15, 0, 25})},
       none,
       normal,
       1,
       false},
      {"square 10 -> circle 100 at (40, 0, 20)",
       {square, disc_at(100, {40, 0, 20})},
       normal,
       normal,
       1,
       false},
      {"square 10 -> circle 100 at (120, 0, 20), weight 0.2",
       {square, disc_at(100, {120, 0, 20})},
       normal,
       normal,
       0.2,
       false},
      {"square 10 -> circle 60 at (10, 0, 10) -> square 10 at (20, 0, 20)",
       {square, disc_at(60, {10, 0, 10}), rectangle_at(10, 10, {20, 0, 20})},
       normal,
       normal,
       1,
       false},
      {"ring 20 / 10 -> the same 20 higher",
       {ring, disc_at(20, {0, 0, 20}, 10)},
       normal,
       normal,
       1,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto answer =
        loft_operation(row.sections, false, row.weight, row.start, row.weight, row.end, {});
    if (row.folded) {
      ASSERT_FALSE(answer.has_value());
      const std::string& message = answer.error().message;
      EXPECT_EQ(message.rfind(std::string(kLoftInvalidPrefix) + "its sides ", 0), 0u) << message;
      const std::string blamed =
          " condition (weight " + base::plain_number(row.weight) + ") bends them too far";
      const bool start = message.find("; the start" + blamed) != std::string::npos;
      const bool end = message.find("; the end" + blamed) != std::string::npos;
      EXPECT_TRUE((start && row.start == normal) || (end && row.end == normal)) << message;
      EXPECT_EQ(answer.error().hint, std::optional<std::string>(kLoftInvalidHint));
      EXPECT_EQ(answer.error().kind, KernelErrorKind::Invalid);
      continue;
    }
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const Solid& solid = solid_in(answer.value());
    EXPECT_TRUE(validity_check(solid, check_face_wires).valid);
    const auto [divergence, even_odd] =
        divergence_and_even_odd_volumes(mesh_solids_at_model_tolerance(solid.boundaries()), 200);
    EXPECT_GT(divergence, 0.0);
    EXPECT_NEAR(even_odd, divergence, 2e-3 * divergence);
  }
}

TEST(LoftThroughSections, ATangentStartContinuesDraftedWallsAlongTheirCreases) {
  // A box whose four walls lean inward by 10° above its top face (z = 0);
  // the loft starts on that top face. A tangent start leaves along the
  // walls, so each rail (at a corner) follows the crease of two leaning
  // walls: √2·tan 10° sideways per unit up, towards the axis. A normal start
  // leaves straight up.
  const api::ShapeHandle box = box_operation({-5, -5, -4}, {5, 5, 0}).value();
  std::vector<std::uint32_t> walls;
  const auto& faces = solid_in(box).boundaries()[0].faces;
  for (std::uint32_t i = 0; i < faces.size(); ++i)
    if (std::abs(planar_face_normal(faces[i]).value().z) < 1e-9) walls.push_back(i);
  ASSERT_EQ(walls.size(), 4u);
  const auto drafted = draft_operation(box, walls, {0, 0, 1}, {{0, 0, 0}, {0, 0, 1}}, 10);
  ASSERT_TRUE(drafted.has_value()) << drafted.error();
  const std::vector<api::ShapeHandle> bodies{drafted.value()};
  const std::vector<PlanarProfile> squares{square_at(0, 5), square_at(4, 3)};
  const double lean = std::numbers::sqrt2 * std::tan(10 * std::numbers::pi / 180);

  for (const std::uint8_t type : {kLoftConditionNormal, kLoftConditionTangent}) {
    SCOPED_TRACE(static_cast<int>(type));
    const auto answer = loft_operation(squares, false, 1, type, 1, kLoftConditionNone, bodies);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_TRUE(validity_check(solid_in(answer.value()), check_face_wires).valid);
    const std::vector<core::Vector3> rails = rail_directions_at(solid_in(answer.value()), 0);
    ASSERT_EQ(rails.size(), 4u);
    for (const core::Vector3& d : rails) {
      ASSERT_GT(d.z, 0.0) << core::debug_text(d);
      const double sideways = std::hypot(d.x, d.y) / d.z;
      EXPECT_NEAR(sideways, type == kLoftConditionTangent ? lean : 0.0, 1e-9)
          << core::debug_text(d);
    }
  }
}

// A stadium of width w and height h (its round ends arcs through their
// tips) and a squircle of half width a (four cubics), centred on the axis
// at height z.
PlanarProfile stadium_at(double w, double h, double z) {
  const double x = w / 2 - h / 2, r = h / 2;
  PlanarProfile p;
  p.outer = api::skin::PathLoop{{api::skin::LineTo{{x, -r}}, api::skin::ArcTo{{x + r, 0}, {x, r}},
                                 api::skin::LineTo{{-x, r}}, api::skin::ArcTo{{-x - r, 0}, {-x, -r}}},
                                {-x, -r}};
  p.plane.origin = {0, 0, z};
  return p;
}

PlanarProfile squircle_at(double a, double z) {
  const double k = 0.9 * a;
  PlanarProfile p;
  p.outer = api::skin::PathLoop{{api::skin::CubicTo{{k, -a}, {a, -k}, {a, 0}}, api::skin::CubicTo{{a, k}, {k, a}, {0, a}},
                                 api::skin::CubicTo{{-k, a}, {-a, k}, {-a, 0}},
                                 api::skin::CubicTo{{-a, -k}, {-k, -a}, {0, -a}}},
                                {0, -a}};
  p.plane.origin = {0, 0, z};
  return p;
}

// A loft's display mesh follows its sides: its area comes within the
// tolerance's share of the measured one, and its triangles' centroids lie
// within twice the chord tolerance of the faces they show (the bound at
// which the chord refinement splits a triangle). Sides whose normals at their
// corners and centre are all one (upright ends, a section between them as
// wide) were taken for planar and got no grid: the square 40 through the
// circle Ø40 to the rectangle 100 × 50 showed 17,756.5 mm² for 17,684.1
// (4.1e-3 high) at every tolerance.
TEST(LoftThroughSections, TheDisplayMeshFollowsTheSidesOfEverySectionKind) {
  struct Row {
    const char* name;
    std::vector<PlanarProfile> sections;
    std::uint8_t condition;
  };
  const Row rows[] = {
      {"square, circle, wide rectangle", {square_at(0, 20), disc_at(40, {0, 0, 50}), rectangle_at(100, 50, {0, 0, 55})},
       kLoftConditionNormal},
      {"the same lower", {square_at(0, 20), disc_at(40, {0, 0, 30}), rectangle_at(100, 50, {0, 0, 38})},
       kLoftConditionNormal},
      {"square, circle, square", {square_at(0, 20), disc_at(40, {0, 0, 30}), square_at(60, 20)},
       kLoftConditionNormal},
      {"square to circle", {square_at(0, 20), disc_at(40, {0, 0, 50})}, kLoftConditionNormal},
      {"stadium, squircle, stadium", {stadium_at(60, 30, 0), squircle_at(20, 25), stadium_at(60, 30, 50)},
       kLoftConditionNormal},
      {"circle, stadium, rectangle", {disc_at(30, {0, 0, 0}), stadium_at(60, 20, 20), rectangle_at(40, 40, {0, 0, 45})},
       kLoftConditionNone},
  };
  // The issue's own figures: the area within 1e-3 at 0.002, 2.5e-4 at 5e-4.
  const std::pair<double, double> tolerances[] = {{0.002, 1e-3}, {0.0005, 2.5e-4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto body = loft_operation(row.sections, false, 1, row.condition, 1, row.condition, {});
    ASSERT_TRUE(body.has_value()) << body.error();
    const auto mass = mass_properties_operation(body.value());
    ASSERT_TRUE(mass.has_value()) << mass.error();
    const Solid& solid = solid_in(body.value());
    const std::vector<topology::Face>& faces = solid.boundaries()[0].faces;
    const double diagonal = shells_bounding_box(solid.boundaries())->diagonal();
    for (const auto& [tolerance, share] : tolerances) {
      SCOPED_TRACE(tolerance);
      const auto mesh = tessellate_body(body.value(), tolerance);
      ASSERT_TRUE(mesh.has_value()) << mesh.error();
      const meshing::MeshMassProperties shown = meshing::mesh_mass_properties(std::span(&mesh.value(), 1));
      EXPECT_NEAR(shown.area, mass->area, share * mass->area);
      const double chord = display_chord_tolerance(tolerance, diagonal);
      ASSERT_EQ(mesh->face_ranges.size(), faces.size());
      for (std::size_t f = 0; f < faces.size(); ++f) {
        const geometry::Surface surface = faces[f].surface();
        const auto [first, count] = mesh->face_ranges[f];
        // About 2000 triangles of each face.
        const std::uint32_t stride = 3 * std::max<std::uint32_t>(1, count / 3 / 2000);
        double farthest = 0;
        for (std::uint32_t k = first; k + 3 <= first + count; k += stride) {
          core::Point3 centroid(0, 0, 0);
          for (std::uint32_t c = 0; c < 3; ++c) {
            const float* p = &mesh->positions[3 * std::size_t(mesh->indices[k + c])];
            centroid = centroid + core::Vector3(p[0], p[1], p[2]) / 3.0;
          }
          const std::optional<core::Point2> uv = geometry::nearest_parameter(surface, centroid, std::nullopt, 100);
          ASSERT_TRUE(uv.has_value()) << f;
          farthest = std::max(farthest, core::magnitude(centroid - surface.evaluate(uv->x, uv->y)));
        }
        EXPECT_LE(farthest, 2 * chord) << "face " << f;
      }
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
