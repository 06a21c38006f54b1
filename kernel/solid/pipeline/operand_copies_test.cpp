/*
 * Checks the operand copies on a unit cube and on single vertices: that sharing survives a
 * transform, that points are divided by w, and that boxes grow correctly from an empty start. The
 * cube test runs the whole path from shell to flattened faces to copies, then inspects both the
 * maps and the resulting faces.
 */
#include "kernel/solid/pipeline/operand_copies.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using core::Matrix4;
using core::Point3;
using topology::testing::build_shell;
using topology::testing::cube_loops;
using topology::testing::cube_points;

TEST(OperandCopies, TransformedCopyKeepsSharingAndVertexIds) {
  auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  std::vector<topology::Face> faces = shell_faces({topology::Shell{cube.faces}});
  ASSERT_EQ(faces.size(), 6u);
  EXPECT_EQ(faces[0].surface_handle().address(), cube.faces[0].surface_handle().address());
  // Two faces on one surface handle.
  faces[1].set_surface_handle(faces[0].surface_handle());
  // A nonzero id here lets the later check for 0 show that face ids are not carried over.
  faces[1].set_stable_id(4);
  const Matrix4 m = Matrix4::from_translation({1, 2, 3});
  TransformMaps maps;
  std::vector<topology::Face> out;
  transform_shell_faces(faces, m, maps, out);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_FALSE(topology::check_solid_shell(out));
  EXPECT_EQ(maps.vertices.size(), 8u);
  EXPECT_EQ(maps.edges.size(), 12u);
  EXPECT_NE(out[0].surface_handle().address(), out[1].surface_handle().address());
  EXPECT_EQ(out[1].stable_id(), 0u);
  EXPECT_EQ(out[0].boundaries()[0].at(0).front().point(), Point3(1, 2, 3));
  std::unordered_set<topology::EdgeId> ids;
  topology::for_each_edge_use(out, [&](std::size_t, const auto& e) {
    ids.insert(e.id());
    EXPECT_EQ(e.stable_id(), 0u);
  });
  // Six faces with four edges each give 24 uses; 12 distinct ids mean both uses of an edge,
  // forward and inverse, share one id.
  EXPECT_EQ(ids.size(), 12u);
}

TEST(OperandCopies, VertexIdsAndTheProjectiveDivision) {
  topology::Vertex v({1, 2, 4});
  v.set_stable_id(11);
  Matrix4 m = Matrix4::identity();
  m.cols[3][3] = 2.0;  // w = 2
  TransformMaps maps;
  const topology::Vertex t = transform_vertex(maps, v, m);
  // Each coordinate is halved: (1, 2, 4) / 2.
  EXPECT_EQ(t.point(), Point3(0.5, 1, 2));
  EXPECT_EQ(t.stable_id(), 11u);
  // The second call finds the stored vertex instead of building another.
  EXPECT_EQ(transform_vertex(maps, v, m).id(), t.id());
}

TEST(OperandCopies, BoxesWidenAndIgnoreNaN) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // With the bounds inverted, the first point sets all six.
  BoundingBox box{inf, inf, inf, -inf, -inf, -inf};
  vertex_point(box, topology::Vertex({1, 2, 3}));
  EXPECT_EQ(box, (BoundingBox{1, 2, 3, 1, 2, 3}));
  // The NaN leaves both x bounds at 1, while 5 raises max y from 2 and -1 lowers min z from 3.
  vertex_point(box, topology::Vertex({std::nan(""), 5, -1}));
  EXPECT_EQ(box, (BoundingBox{1, 2, -1, 1, 5, 3}));
}

}  // namespace
}  // namespace vantorel::kernel::solid
