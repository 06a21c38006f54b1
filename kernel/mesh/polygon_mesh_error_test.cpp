/*
 * Checks the index search against a table of small meshes, and the text of each error kind. Each
 * table row adds its faces to a fresh mesh with the same short attribute lists and gives the
 * corner that should be reported, or none.
 */
#include "kernel/mesh/polygon_mesh_error.hpp"

#include <gtest/gtest.h>

#include "kernel/mesh/testing/test_meshes.hpp"

namespace vantorel::kernel::mesh {
namespace {

using testing::sv;

// Two positions, one uv coordinate, one normal.
PolygonMesh small_attributes() {
  // The highest valid indices are therefore pos 1, uv 0 and nor 0.
  PolygonMesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}};
  m.uv_coords = {{0, 0}};
  m.normals = {{0, 0, 1}};
  return m;
}

TEST(PolygonMeshIndexCheck, ReportsTheFirstOffendingCornerInFaceOrder) {
  struct Case {
    const char* name;
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    void (*add_faces)(PolygonMesh&);
    std::optional<StandardVertex> expected;
  };
  const Case cases[] = {
      {"all in range",
       [](PolygonMesh& m) {
         // Mixes corners with all three indices, with pos alone and with a normal but no uv, since
         // absent indices must pass.
         m.tri_faces.push_back({sv(0, 0, 0), sv(1), sv(1, std::nullopt, 0)});
         m.quad_faces.push_back({sv(0), sv(1), sv(0), sv(1)});
       },
       std::nullopt},
      {"pos equal to the position count",
       [](PolygonMesh& m) {
         m.tri_faces.push_back({sv(0), sv(1), sv(2)});
       },
       sv(2)},
      {"uv beyond the uv list",
       [](PolygonMesh& m) {
         m.tri_faces.push_back({sv(0, 0), sv(1, 1), sv(0)});
       },
       sv(1, 1)},
      {"nor beyond the normals",
       [](PolygonMesh& m) {
         // The uv index 0 is valid, so only nor 3 can fail. Two corners are enough because the
         // search ignores the corner count.
         m.other_faces.push_back({sv(0), sv(1, 0, 3)});
       },
       sv(1, 0, 3)},
      {"triangles before quads before polygons",
       [](PolygonMesh& m) {
         // Added in the reverse of the search order, with a bad corner in each list: the
         // triangle's uv 4 must win over pos 5 and pos 7.
         m.other_faces.push_back({sv(7)});
         m.quad_faces.push_back({sv(0), sv(5), sv(0), sv(6)});
         m.tri_faces.push_back({sv(0), sv(1), sv(0, 4)});
       },
       sv(0, 4)},
  };
  for (const Case& c : cases) {
    PolygonMesh m = small_attributes();
    c.add_faces(m);
    const auto error = find_index_error(m);
    if (!c.expected) {
      EXPECT_FALSE(error) << c.name;
    } else {
      // A failure leaves the test here, so the next line never dereferences an empty optional.
      ASSERT_TRUE(error) << c.name;
      EXPECT_EQ(*error, PolygonMeshError::out_of_range(*c.expected)) << c.name;
    }
  }
}

TEST(PolygonMeshError, DebugTexts) {
  using K = PolygonMeshError::Kind;
  EXPECT_EQ(debug_text(PolygonMeshError::out_of_range(sv(3))),
            "OutOfRange(StandardVertex { pos: 3, uv: None, nor: None })");
  EXPECT_EQ(debug_text(PolygonMeshError::out_of_range(sv(0, 2, 1))),
            "OutOfRange(StandardVertex { pos: 0, uv: Some(2), nor: Some(1) })");
  EXPECT_EQ(debug_text(PolygonMeshError::of(K::NoNormal)), "NoNormal");
  EXPECT_EQ(debug_text(PolygonMeshError::of(K::DifferentLengthArrays)), "DifferentLengthArrays");
  EXPECT_EQ(debug_text(PolygonMeshError::of(K::IrregularArray)), "IrregularArray");
  EXPECT_EQ(debug_text(PolygonMeshError::of(K::UnsortedDivision)), "UnsortedDivision");
  EXPECT_EQ(debug_text(PolygonMeshError::from_io("broken pipe")), "FromIO(broken pipe)");
}

}  // namespace
}  // namespace vantorel::kernel::mesh
