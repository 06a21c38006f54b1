// Rounding the mouth of a vertical hole through a sloped plate: the mouth
// is an ellipse where the plate's top meets the bore, and the ball rolling
// along it crosses the seams between the bore's quarter faces where the top
// slopes across them. Judged against the rolling ball itself: its centre
// runs along the ellipse 1 d below the top and d outside the bore, and every
// point of a blend face and of its edges lies d from that path. The engine
// refused the seam sections where the ball's path crosses a seam aslant
// (its ball there lay 0.66 d from the vertex's at 30°) and ran each fillet
// to the vertex instead, leaving a corner of every blend face 3.8e-2 d off
// the ball and the body's volume 0.87 mm³ above the body the round gives.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/step_export.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/fillets/fillet_operation.hpp"
#include "kernel/adapter/import/step_import.hpp"
#include "kernel/adapter/modeling/body_transform.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
constexpr double kPi = std::numbers::pi;
constexpr double kThickness = 10;
// The engine's sections keep a round within 4.4e-4 d of the ball between
// them (the bore of r 8 rounded 1.5); the seam fault left 3.8e-2 d.
constexpr double kOnBall = 1e-3;
// Volumes of a body and of its STEP copy measured alike at this chord agree
// within 1e-6 (the mesh's own error is about 1.3e-6 of these plates).
constexpr double kChord = 1e-2;

const topology::Solid& solid_of(const api::ShapeHandle& body) { return *solid_from_shape(body).value(); }

struct Mouth {
  double tilt, r, d;  // the plate's slope about x (radians), the bore's radius, the round's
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
};

api::ShapeHandle sloped_plate_with_bore(const Mouth& m) {
  const auto box = box_operation({-20, -20, 0}, {20, 20, kThickness}).value();
  const auto plate = transform_operation(box, core::Matrix4::from_axis_angle({1, 0, 0}, m.tilt)).value();
  const auto drill = cylinder_operation({0, 0, -40}, {0, 0, 1}, m.r, 80).value();
  return boolean_operation(plate, drill, api::BooleanKind::Cut).value();
}

std::vector<std::uint32_t> mouth_edges(const api::ShapeHandle& body, const Mouth& m) {
  std::vector<std::uint32_t> ids;
  const auto edges = solid_unique_edges(solid_of(body).boundaries());
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    bool on = true;
    for (const Point3& p : sample_edge_points(edges[i], 5))
      on = on && std::abs(std::hypot(p.x, p.y) - m.r) < 1e-6 &&
           std::abs(core::dot(p - Point3::origin(), m.top()) - kThickness) < 1e-6;
    if (on) ids.push_back(i);
  }
  return ids;
}

TEST(SlopedMouth, RoundOfAHoleMouthThroughASlopedPlateIsTheRollingBall) {
  struct Row {
    double degrees, r, d;
  };
  const Row rows[] = {{30, 5, 1}, {15, 5, 1}, {45, 5, 1}, {30, 5, 2}, {30, 8, 1.5}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.degrees << "°, bore r " << row.r << ", round " << row.d);
    const Mouth m{row.degrees * kPi / 180, row.r, row.d};
    const api::ShapeHandle body = sloped_plate_with_bore(m);
    const auto ids = mouth_edges(body, m);
    ASSERT_FALSE(ids.empty());
    const auto result = fillet_operation(body, ids, m.d, false);
    ASSERT_TRUE(result.has_value()) << result.error();
    const topology::Solid& solid = solid_of(result.value());
    const ValidityReport report = validity_check(solid, check_face_wires);
    EXPECT_TRUE(report.valid) << report.message.value_or("");

    // Blend faces: those whose edges all lie near the ball; then every
    // edge sample and an 11 × 11 grid of the surface on it.
    std::size_t blends = 0;
    for (const topology::Face& face : solid.boundaries()[0].faces) {
      double worst = 0;
      for (const topology::Edge& e : face.boundaries()[0])
        for (const Point3& p : sample_edge_points(e, 24)) worst = std::max(worst, m.off_ball(p));
      if (worst > 0.2 * m.d) continue;
      ++blends;
      const geometry::Surface s = face.surface();
      const auto [u, v] = s.parameter_range();
      for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j)
          worst = std::max(worst, m.off_ball(s.evaluate(u.first.value + (u.second.value - u.first.value) * i / 10,
                                                        v.first.value + (v.second.value - v.first.value) * j / 10)));
      EXPECT_LT(worst, kOnBall * m.d);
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
    const double volume = solid_mass_sums(solid, kChord).value().volume;
    EXPECT_NEAR(solid_mass_sums(solid_of(imported->bodies[0].shape), kChord).value().volume, volume, 1e-6 * volume);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
