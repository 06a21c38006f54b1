/*
 * Checks that an edge and its inverse print the same identity, and that turned geometry is handed
 * out as a copy while the stored surface stays unchanged.
 */
#include "kernel/fillet/shell/fillet_shell.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kernel/fillet/geometry/testing/test_fixtures.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::plane_patch;
using testing::rational_line;

TEST(EdgeIdText, LowerCaseHexWithoutLeadingZeros) {
  const Edge edge(Vertex({0, 0, 0}), Vertex({1, 0, 0}), rational_line({0, 0, 0}, {1, 0, 0}));
  char expected[40];
  // The expected text relies on the C library printing %p as 0x and lower-case digits, as glibc
  // does.
  std::snprintf(expected, sizeof expected, "%p", edge.curve_handle().address());
  EXPECT_EQ(edge_id_text(edge.id()), expected);
  EXPECT_EQ(edge_id_text(edge.inverse().id()), expected);
  EXPECT_EQ(edge_id_text(EdgeId(reinterpret_cast<const void*>(0xab0))), "0xab0");
}

TEST(OrientedGeometry, ReversedEdgesAndFacesHandOnTurnedCopies) {
  const Edge edge(Vertex({0, 0, 0}), Vertex({2, 0, 0}), rational_line({0, 0, 0}, {2, 0, 0}));
  EXPECT_EQ(oriented_curve(edge).evaluate(0.0), (Point3{0, 0, 0}));
  EXPECT_EQ(oriented_curve(edge.inverse()).evaluate(0.0), (Point3{2, 0, 0}));

  const NurbsSurface plane = plane_patch({0, 0, 0}, {1, 0, 0}, {0, 2, 0});
  Face face = Face::new_unchecked({}, SharedSurface(plane));
  EXPECT_EQ(oriented_surface(face), plane);
  face.invert();
  const NurbsSurface turned = oriented_surface(face);
  // Unequal parameters make the swap visible: both sides are (0.5, 0.5, 0), while the unswapped
  // plane at (0.25, 0.5) would give (0.25, 1, 0).
  EXPECT_EQ(turned.evaluate(0.25, 0.5), plane.evaluate(0.5, 0.25));
  EXPECT_EQ(face.surface(), plane);  // the stored surface stays as it was
}

}  // namespace
}  // namespace vantorel::kernel::fillet
