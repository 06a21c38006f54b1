#include "kernel/io/save/coplanar_faces.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantorel::kernel::io::save {
namespace {

namespace g = geometry;
using core::Point3;
using topology::CompressedEdge;
using topology::CompressedFace;
using topology::CompressedShell;

// A 2 × 1 rectangle in z = 0 split at x = 1 into two unit squares (vertices
// 0 … 5, the split edge 6 from vertex 1 to 4), faces counter-clockwise about
// +z; the right square's plane is lifted by `lift` and turned over when
// `flipped`.
CompressedShell split_rectangle(double lift = 0, bool flipped = false) {
  CompressedShell s;
  s.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}};
  const auto line = [&](std::size_t a, std::size_t b) {
    return CompressedEdge{{a, b}, g::Curve(g::Line<Point3>{s.vertices[a], s.vertices[b]})};
  };
  for (std::size_t k = 0; k < 6; ++k) s.edges.push_back(line(k, (k + 1) % 6));
  s.edges.push_back(line(1, 4));
  const g::Plane left{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const g::Plane right = flipped ? g::Plane{{1, 0, lift}, {1, 1, lift}, {2, 0, lift}}
                                 : g::Plane{{1, 0, lift}, {2, 0, lift}, {1, 1, lift}};
  s.faces.push_back(CompressedFace{{{{0, true}, {6, true}, {4, true}, {5, true}}}, true, left});
  s.faces.push_back(CompressedFace{{{{1, true}, {2, true}, {3, true}, {6, false}}}, true, right});
  return s;
}

TEST(MergedCoplanarFaces, FusesFacesOfOnePlaneAcrossTheEdgeOnlyTheyShare) {
  const std::optional<CompressedShell> merged = merged_coplanar_faces(split_rectangle());
  ASSERT_TRUE(merged.has_value());
  ASSERT_EQ(merged->faces.size(), 1u);
  EXPECT_EQ(merged->edges.size(), 6u);     // the split edge dropped
  EXPECT_EQ(merged->vertices.size(), 6u);  // its ends still bound the outline
  ASSERT_EQ(merged->faces[0].boundaries.size(), 1u);
  const auto& loop = merged->faces[0].boundaries[0];
  ASSERT_EQ(loop.size(), 6u);
  // The outline runs counter-clockwise, each use ending where the next starts.
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const auto& here = merged->edges[loop[k].index];
    const auto& next = merged->edges[loop[(k + 1) % loop.size()].index];
    const std::size_t end = loop[k].orientation ? here.vertices.second : here.vertices.first;
    const std::size_t start =
        loop[(k + 1) % loop.size()].orientation ? next.vertices.first : next.vertices.second;
    EXPECT_EQ(end, start) << k;
  }
}

TEST(MergedCoplanarFaces, LeavesFacesOfParallelOrOpposedPlanesApart) {
  struct Case {
    const char* name;
    CompressedShell shell;
  };
  const Case cases[] = {
      {"lifted 1e-6", split_rectangle(1e-6)},
      {"turned over", split_rectangle(0, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(merged_coplanar_faces(c.shell).has_value());
  }
  CompressedShell bad = split_rectangle();
  bad.faces[1].boundaries[0][0].index = 99;
  EXPECT_FALSE(merged_coplanar_faces(bad).has_value());
}

}  // namespace
}  // namespace vantorel::kernel::io::save
