#include "kernel/io/step_face_meshing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::kernel::io {
namespace {

namespace sg = geometry::step_geometry;
using core::Point2;
using core::Point3;

constexpr double kQuarterTurn = 1.5707963267948966;

// A quarter of the unit cylinder about z from z = 0 to z = 1, as an imported
// face: (u, v) = (height, angle), its four edges given as parameter curves
// (straight in (u, v)) on that very surface.
meshing::StepBodyGeometry quarter_cylinder() {
  sg::CylinderSurface cylinder;
  cylinder.entity = sg::RevolvedLine{geometry::Line<Point3>{Point3(1, 0, 0), Point3(1, 0, 1)},
                                     Point3(0, 0, 0), core::Vector3(0, 0, 1)};
  cylinder.transform = core::Matrix4::identity();
  cylinder.orientation = true;
  const sg::Surface surface{sg::ElementarySurface(cylinder)};
  const std::vector<Point2> corners{Point2(0, 0), Point2(1, 0), Point2(1, kQuarterTurn),
                                    Point2(0, kQuarterTurn)};
  meshing::StepBodyGeometry g;
  meshing::StepWire wire;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const geometry::UvCurve side(geometry::Line<Point2>{corners[k], corners[(k + 1) % 4]});
    g.curves.push_back(sg::Curve(sg::StepParameterCurve(side, surface)));
    wire.push_back({k, true});
  }
  g.faces.push_back(meshing::StepFace{surface, {wire}, true});
  return g;
}

struct Meshed {
  std::optional<meshing::ImportedBodyMesh> result;
  std::vector<meshing::ImportIssue> notices;
  std::string trace;
};

template <class Mesh>
Meshed mesh_traced(const Mesh& mesh) {
  Meshed m;
  setenv("MT_MESH_TRACE", "", 1);
  ::testing::internal::CaptureStderr();
  mesh(m);
  m.trace = ::testing::internal::GetCapturedStderr();
  unsetenv("MT_MESH_TRACE");
  return m;
}

double triangle_area(const meshing::DisplayMesh& d) {
  double area = 0.0;
  for (std::size_t t = 0; t + 2 < d.indices.size(); t += 3) {
    const auto at = [&](std::size_t k) {
      const std::size_t i = d.indices[t + k];
      return Point3(d.positions[3 * i], d.positions[3 * i + 1], d.positions[3 * i + 2]);
    };
    area += 0.5 * core::magnitude(core::cross(at(1) - at(0), at(2) - at(0)));
  }
  return area;
}

// The face's wire gets its (u, v) boundary from the edges' parameter curves
// (all four of them found on the surface) instead of the point walk, and
// the face is meshed over its quarter turn.
TEST(StepFaceMeshing, ImportedCylinderFaceTakesItsBoundaryFromItsParameterCurves) {
  const meshing::StepBodyGeometry g = quarter_cylinder();
  const Meshed bound = mesh_traced([&](Meshed& m) {
    mesh_imported_step_bodies(m.result, "tube", std::nullopt, g, std::nullopt, 0.01, "mesh only",
                              m.notices);
  });
  ASSERT_TRUE(bound.result.has_value());
  EXPECT_TRUE(bound.notices.empty());
  EXPECT_EQ(bound.result->dropped_faces, 0u);
  EXPECT_NE(bound.trace.find("mesh_trace face=0 stage=exact-boundary edges=4/4 success=true\n"),
            std::string::npos)
      << bound.trace;
  EXPECT_NEAR(triangle_area(bound.result->mesh), kQuarterTurn, 0.01);
  EXPECT_EQ(bound.result->mesh.edge_ranges.size(), 4u);

  // The meshing by itself knows no edge (u, v) polylines: the same wire is
  // then placed by projecting the edges' points one by one.
  const Meshed unbound = mesh_traced([&](Meshed& m) {
    meshing::mesh_imported_bodies(m.result, "tube", std::nullopt, g, std::nullopt, 0.01,
                                  "mesh only", m.notices);
  });
  ASSERT_TRUE(unbound.result.has_value());
  EXPECT_NE(unbound.trace.find("stage=exact-boundary edges=0/4 success=true\n"), std::string::npos)
      << unbound.trace;
  EXPECT_NEAR(triangle_area(unbound.result->mesh), kQuarterTurn, 0.01);
}

}  // namespace
}  // namespace vantorel::kernel::io
