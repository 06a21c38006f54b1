// Chamfers and rounds along rims through the whole fillet operation: the
// blend faces lie on the exact cone or torus, their edges on the exact
// circles and profiles, and the volume is the closed form. The engine alone
// left the chamfer's contact edge on the plane as chords (1.6e-3 mm inside
// r 9 on a pin of r 10) and the pin's volume 5.4e-2 below the closed form.
#include "kernel/adapter/fillets/rim_blends.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/body_text.hpp"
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
#include "kernel/adapter/modeling/primitives.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using Ids = std::vector<std::uint32_t>;

constexpr double kPi = std::numbers::pi;
constexpr double kSliver = 1 - kPi / 4;  // area per d² between a round and its corner
// Distance of the sliver's centroid from either face, per d.
const double kCentroid = (10 - 3 * kPi) / (12 - 3 * kPi);
// Exact geometry evaluated in doubles, on a model some tens of millimetres across.
constexpr double kExact = 1e-9;

const topology::Solid& solid_of(const api::ShapeHandle& body) { return *solid_from_shape(body).value(); }

// One rim of a row and the sides of its blend: the plane face lies at
// s·d beyond the rim's radius, the cylinder face at t·d along its axis.
struct Side {
  Rim rim;
  double s, t;
};

// (ρ, h) of p about the rim.
std::pair<double, double> axial(const Rim& rim, const Point3& p) {
  const double h = core::dot(p - rim.centre, rim.axis);
  return {core::magnitude(p - rim.centre - rim.axis * h), h};
}

// How far p lies from the exact blend of the side, in its meridian plane.
double off_blend(const Side& side, const Point3& p, double d, bool chamfer) {
  const auto [rho, h] = axial(side.rim, p);
  const double r = side.rim.radius;
  if (chamfer) return std::abs((rho - r) / side.s + h / side.t - d) / std::numbers::sqrt2;
  return std::abs(std::hypot(rho - (r + side.s * d), h - side.t * d) - d);
}

struct Row {
  const char* name;
  std::function<api::ShapeHandle()> body;
  std::vector<Side> sides;
  bool chamfer;
  double size;
  double volume;            // closed form of the result
  double measure;           // relative bound on the volume measured (a boolean's operands measure to ~2e-8)
  std::size_t blend_faces;  // faces on a surface of revolution after
};

Ids rim_edges(const api::ShapeHandle& body, const std::vector<Side>& sides) {
  Ids ids;
  const auto edges = solid_unique_edges(solid_of(body).boundaries());
  for (std::uint32_t i = 0; i < edges.size(); ++i)
    for (const Side& side : sides) {
      bool on = true;
      for (const Point3& p : sample_edge_points(edges[i], 4)) {
        const auto [rho, h] = axial(side.rim, p);
        on = on && std::abs(rho - side.rim.radius) < 1e-9 && std::abs(h) < 1e-9;
      }
      if (on) {
        ids.push_back(i);
        break;
      }
    }
  return ids;
}

TEST(RimBlends, ChamfersAndRoundsOfRimsAreConesAndToriBetweenCircles) {
  const double R = 10, H = 60, d = 1, hole = 5;
  const auto pin = [&] { return cylinder_operation({0, 0, 0}, {0, 0, 1}, R, H).value(); };
  const auto plate = [] { return box_operation({-20, -20, -10}, {20, 20, 0}).value(); };
  const auto drilled = [&] {
    const auto drill = cylinder_operation({0, 0, -11}, {0, 0, 1}, hole, 12).value();
    return boolean_operation(plate(), drill, api::BooleanKind::Cut).value();
  };
  const auto bossed = [&] {
    const auto boss = cylinder_operation({0, 0, -5}, {0, 0, 1}, hole, 15).value();
    return boolean_operation(plate(), boss, api::BooleanKind::Union).value();
  };
  const Rim bottom{{0, 0, 0}, {0, 0, 1}, R}, top{{0, 0, H}, {0, 0, 1}, R};
  const Rim mouth{{0, 0, 0}, {0, 0, 1}, hole};
  const double cylinder = kPi * R * R * H, slab = 40 * 40 * 10, bore = kPi * hole * hole * 10;
  const double boss = kPi * hole * hole * 10;
  const Row rows[] = {
      {"pin, both ends chamfered", pin, {{bottom, -1, 1}, {top, -1, -1}}, true, d,
       cylinder - 2 * kPi * (R - d / 3) * d * d, 1e-8, 8},
      {"pin, both ends rounded", pin, {{bottom, -1, 1}, {top, -1, -1}}, false, d,
       cylinder - 2 * 2 * kPi * (R - kCentroid * d) * kSliver * d * d, 1e-6, 8},  // its small radius no longer sets every mesh
      {"mouth of a hole, chamfered", drilled, {{mouth, 1, -1}}, true, d,
       slab - bore - kPi * (hole + d / 3) * d * d, 5e-8, 4},
      {"foot of a boss, rounded", bossed, {{mouth, 1, 1}}, false, d,
       slab + boss + 2 * kPi * (hole + kCentroid * d) * kSliver * d * d, 5e-8, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const api::ShapeHandle body = row.body();
    const std::string before = serialize_body_operation(body).value();
    const Ids ids = rim_edges(body, row.sides);
    ASSERT_FALSE(ids.empty());
    const auto result = fillet_operation(body, ids, row.size, row.chamfer);
    ASSERT_TRUE(result.has_value()) << result.error();
    const topology::Solid& solid = solid_of(result.value());
    const ValidityReport report = validity_check(solid, check_face_wires);
    EXPECT_TRUE(report.valid) << report.message.value_or("");
    EXPECT_NEAR(*solid_volume(solid), row.volume, row.measure * row.volume);
    EXPECT_EQ(serialize_body_operation(body).value(), before);

    // The STEP file keeps the volume (read back, a body measures to about
    // 4e-7: the plain pin comes back 4.3e-7 above its closed form).
    const std::vector<api::ShapeHandle> exported{result.value()};
    const auto text = export_step(exported, "rim");
    ASSERT_TRUE(text.has_value()) << text.error();
    const auto imported = import_step_file(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), {});
    ASSERT_TRUE(imported.has_value()) << imported.error();
    ASSERT_EQ(imported->bodies.size(), 1u);
    EXPECT_NEAR(*solid_volume(solid_of(imported->bodies[0].shape)), row.volume, 1e-6 * row.volume);

    // Every blend face and its four edges on the exact blend of one rim.
    std::size_t blends = 0;
    for (const topology::Face& face : solid.boundaries()[0].faces) {
      const geometry::Surface surface = face.surface();
      if (!std::holds_alternative<geometry::RevolutedCurve>(surface.kind)) continue;
      ++blends;
      std::vector<Point3> points;
      for (const topology::Edge& e : face.boundaries()[0])
        for (const Point3& p : sample_edge_points(e, 16)) points.push_back(p);
      const auto [t, theta] = surface.parameter_range();
      for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j)
          points.push_back(surface.evaluate(t.first.value + (t.second.value - t.first.value) * i / 8,
                                            theta.first.value + (theta.second.value - theta.first.value) * j / 8));
      const Side* side = nullptr;
      for (const Side& s : row.sides)
        if (off_blend(s, points.front(), row.size, row.chamfer) < 1e-6) side = &s;
      ASSERT_NE(side, nullptr);
      double worst = 0.0;
      for (const Point3& p : points) worst = std::max(worst, off_blend(*side, p, row.size, row.chamfer));
      EXPECT_LT(worst, kExact);
    }
    EXPECT_EQ(blends, row.blend_faces);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
