#include "kernel/adapter/bodies/face_mass_properties.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using mesh::StandardVertex;
using testing::corner;

// The six outward faces of the unit cube at the origin, one mesh each, as
// quads or as their two triangles (0, 1, 2) and (0, 2, 3).
std::vector<mesh::PolygonMesh> unit_cube_face_meshes(bool as_triangles) {
  const std::size_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                   {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<mesh::PolygonMesh> meshes;
  for (const auto& q : quads) {
    mesh::PolygonMesh m;
    for (int i = 0; i < 8; ++i) m.positions.emplace_back(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    const StandardVertex c[4] = {corner(q[0]), corner(q[1]), corner(q[2]), corner(q[3])};
    if (as_triangles) {
      m.tri_faces.push_back({c[0], c[1], c[2]});
      m.tri_faces.push_back({c[0], c[2], c[3]});
    } else {
      m.quad_faces.push_back({c[0], c[1], c[2], c[3]});
    }
    meshes.push_back(std::move(m));
  }
  return meshes;
}

FaceMassSums sum_over(const std::vector<mesh::PolygonMesh>& meshes, bool orientation,
                      const Point3& reference = Point3::origin()) {
  FaceMassSums total;
  for (const mesh::PolygonMesh& m : meshes) {
    const FaceMassSums s = mass_properties(m, orientation, reference);
    total.volume += s.volume;
    total.area += s.area;
    total.moment += s.moment;
  }
  return total;
}

TEST(FaceMassProperties, FaceMeshesOfAClosedShellSumToItsVolumeAreaAndMoment) {
  for (bool as_triangles : {false, true}) {
    for (bool orientation : {true, false}) {
      SCOPED_TRACE(std::string(as_triangles ? "triangles" : "quads") +
                   (orientation ? ", forward" : ", reversed"));
      const double sign = orientation ? 1.0 : -1.0;
      const FaceMassSums s = sum_over(unit_cube_face_meshes(as_triangles), orientation);
      EXPECT_NEAR(s.volume, sign, 1e-15);
      EXPECT_NEAR(s.area, 6.0, 1e-15);
      for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(s.moment[k], 0.5 * sign, 1e-15);
    }
  }
}

// A closed shell encloses the same volume about any reference point, and
// its moment is taken from that point; a cube a billion units out keeps
// its volume to rounding about its own centre.
TEST(FaceMassProperties, SumsAboutAReferencePointKeepTheVolumeAndMoveTheMoment) {
  const std::vector<mesh::PolygonMesh> cube = unit_cube_face_meshes(true);
  const FaceMassSums about_centre = sum_over(cube, true, Point3(0.5, 0.5, 0.5));
  EXPECT_NEAR(about_centre.volume, 1.0, 1e-15);
  EXPECT_NEAR(about_centre.area, 6.0, 1e-15);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(about_centre.moment[k], 0.0, 1e-15);

  std::vector<mesh::PolygonMesh> far = cube;
  for (mesh::PolygonMesh& m : far)
    for (Point3& p : m.positions) p = p + Vector3(1e9, 1e9, 1e9);
  EXPECT_NEAR(sum_over(far, true, Point3(1e9 + 0.5, 1e9 + 0.5, 1e9 + 0.5)).volume, 1.0, 1e-12);
  // About the origin the small differences of large tetrahedra lose it.
  EXPECT_GT(std::abs(sum_over(far, true).volume - 1.0), 1e-3);
}

TEST(FaceMassProperties, PolygonsAreFannedAndBadCornersStop) {
  mesh::PolygonMesh pentagon;
  pentagon.positions = {Point3(1, 0, 1), Point3(2, 0, 1), Point3(3, 1, 1), Point3(2, 2, 1),
                        Point3(1, 1, 1)};
  pentagon.other_faces.push_back({corner(0), corner(1), corner(2), corner(3), corner(4)});
  pentagon.other_faces.push_back({corner(0), corner(1)});  // too short: nothing
  mesh::PolygonMesh fan = pentagon;
  fan.other_faces.clear();
  for (std::size_t i = 1; i + 1 < 5; ++i) fan.tri_faces.push_back({corner(0), corner(i), corner(i + 1)});
  EXPECT_EQ(mass_properties(pentagon, false), mass_properties(fan, false));
  EXPECT_EQ(mass_properties(mesh::PolygonMesh{}, true), FaceMassSums{});

  pentagon.tri_faces.push_back({corner(0), corner(1), corner(9)});
  try {
    (void)mass_properties(pentagon, true);
    ADD_FAILURE() << "no stop";
  } catch (const base::KernelPanic& p) {
    EXPECT_STREQ(p.what(), "index out of bounds: the len is 5 but the index is 9");
  }
}

// A planar region summed over its loops equals the same region summed over
// triangles, whichever way its loops were walked: the square [0, 2]² at
// z = 1 with the hole [0.5, 1]², as four triangles about the frame, against
// the loops given in every pair of directions.
TEST(PlanarMassProperties, LoopsGiveTheSumsOfTheRegionsTriangles) {
  const std::vector<Point3> outer{{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}};
  const std::vector<Point3> hole{{0.5, 0.5, 1}, {0.5, 1, 1}, {1, 1, 1}, {1, 0.5, 1}};
  // The region as triangles, counterclockwise about +z.
  mesh::PolygonMesh region;
  region.positions = outer;
  region.positions.insert(region.positions.end(), hole.begin(), hole.end());
  const std::size_t tris[8][3] = {{0, 1, 7}, {0, 7, 4}, {1, 2, 6}, {1, 6, 7},
                                  {2, 3, 5}, {2, 5, 6}, {3, 0, 4}, {3, 4, 5}};
  for (const auto& t : tris) region.tri_faces.push_back({corner(t[0]), corner(t[1]), corner(t[2])});
  const auto reversed = [](std::vector<Point3> loop) {
    std::reverse(loop.begin(), loop.end());
    return loop;
  };
  const Point3 reference(0.3, -0.7, 0.2);
  for (const bool orientation : {true, false})
    for (int directions = 0; directions < 4; ++directions) {
      SCOPED_TRACE(std::to_string(directions) + (orientation ? " forward" : " turned over"));
      // The hole first: the outer loop is found by its area, not its place.
      const std::vector<std::vector<Point3>> loops{directions & 1 ? hole : reversed(hole),
                                                   directions & 2 ? reversed(outer) : outer};
      const FaceMassSums fan = planar_mass_properties(loops, Vector3(0, 0, 2), orientation, reference);
      const FaceMassSums triangles = mass_properties(region, orientation, reference);
      EXPECT_NEAR(fan.area, 3.75, 1e-15);
      EXPECT_NEAR(fan.volume, triangles.volume, 1e-15);
      EXPECT_NEAR(fan.moment.x, triangles.moment.x, 1e-15);
      EXPECT_NEAR(fan.moment.y, triangles.moment.y, 1e-15);
      EXPECT_NEAR(fan.moment.z, triangles.moment.z, 1e-15);
      EXPECT_EQ(std::signbit(fan.volume), !orientation);  // the reference lies below the plane
    }
  EXPECT_EQ(planar_mass_properties({}, Vector3(0, 0, 1), true), FaceMassSums{});
}

}  // namespace
}  // namespace vantorel::kernel::adapter
