#pragma once
// A small display mesh for the reference tests: face 7 is the square
// 0..10 × 0..10 at z = 0, face 9 the same square at z = 10 (two triangles
// each); edge 3 runs from (0, 0, 0) to (10, 0, 0), edge 4 from (0, 10, 0)
// to (10, 10, 0) and up to (10, 10, 10).
#include "kernel/api/query_records.hpp"

namespace vantorel::core::assembly::refs::testing {

inline kernel::meshing::DisplayMesh two_squares() {
  kernel::meshing::DisplayMesh m;
  m.positions = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 10, 10, 0, 10, 10, 10, 10, 0, 10, 10};
  m.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  m.face_ranges = {{0, 6}, {6, 6}};
  m.face_ids = {7, 9};
  m.edge_points = {0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0, 10, 10, 10};
  m.edge_ranges = {{0, 2}, {2, 3}};
  m.edge_ids = {3, 4};
  return m;
}

}  // namespace vantorel::core::assembly::refs::testing
