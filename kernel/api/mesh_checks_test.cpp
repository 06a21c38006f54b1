/*
 * Runs the mesh check and the mesh repair over tables of small meshes. Validation cases each
 * damage a fresh well-formed triangle and expect one sentence or none. Repair cases pair an input
 * with the edits that turn it into the expected mesh, plus the expected counts. A last test
 * repairs a mesh with a bad vertex and a fully bad edge, then runs validation on the result, tying
 * the two functions together.
 */
#include "kernel/api/mesh_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::kernel::api {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One triangle on three vertices, one face, one two-point edge: well-formed.
DisplayMesh triangle() {
  DisplayMesh m;
  m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  m.indices = {0, 1, 2};
  m.face_ranges = {{0, 3}};
  m.face_ids = {7};
  m.edge_points = {0, 0, 0, 1, 0, 0};
  m.edge_ranges = {{0, 2}};
  m.edge_ids = {3};
  return m;
}

// The change is applied to a new triangle() for each case, so no damage carries over; an empty
// expected value means the mesh must pass.
struct ValidationCase {
  const char* name;
  std::function<void(DisplayMesh&)> change;
  std::optional<std::string> expected;
};

TEST(ValidateDisplayMesh, WordsTheFirstDefectInTheFixedOrder) {
  const std::vector<ValidationCase> cases{
      {"well formed", [](DisplayMesh&) {}, std::nullopt},
      {"empty mesh", [](DisplayMesh& m) { m = {}; }, std::nullopt},
      {"seven values on both sides",
       [](DisplayMesh& m) {
         // Both arrays get the same length, so only the multiple-of-three part of the check can
         // refuse them.
         m.positions.resize(7);
         m.normals.resize(7);
       },
       "positions/normals length mismatch"},
      {"a normal short", [](DisplayMesh& m) { m.normals.resize(6); }, "positions/normals length mismatch"},
      {"a dangling index", [](DisplayMesh& m) { m.indices.push_back(0); }, "index count not a multiple of 3"},
      {"index at the vertex count", [](DisplayMesh& m) { m.indices = {0, 1, 3}; },
       "index 3 out of range (3 vertices)"},
      {"the index beats the face ids",
       [](DisplayMesh& m) {
         // Two indices are out of range and the face ids are missing as well; the answer must name
         // the first bad index, which shows both the scan order and the order of checks.
         m.indices = {0, 4294967295u, 5};
         m.face_ids.clear();
       },
       "index 4294967295 out of range (3 vertices)"},
      {"a face without id", [](DisplayMesh& m) { m.face_ids.clear(); }, "face_ids/face_ranges length mismatch"},
      {"a face range past the indices", [](DisplayMesh& m) { m.face_ranges = {{1, 3}}; },
       "face range exceeds index buffer"},
      {"a face range end that would wrap", [](DisplayMesh& m) { m.face_ranges = {{4294967295u, 1}}; },
       "face range exceeds index buffer"},
      {"an unaligned face range is accepted", [](DisplayMesh& m) { m.face_ranges = {{1, 2}}; }, std::nullopt},
      {"an edge without id", [](DisplayMesh& m) { m.edge_ids.push_back(4); },
       "edge_ids/edge_ranges length mismatch"},
      {"an edge over one whole point",
       [](DisplayMesh& m) { m.edge_points = {0, 0, 0, 1, 0}; },
       "edge range exceeds point buffer"},
      {"an edge range end that would wrap", [](DisplayMesh& m) { m.edge_ranges = {{4294967295u, 2}}; },
       "edge range exceeds point buffer"},
  };
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayMesh mesh = triangle();
    c.change(mesh);
    const DisplayMesh before = mesh;
    EXPECT_EQ(validate_display_mesh(mesh), c.expected);
    // Equality is usable here because none of these meshes holds a NaN, which never equals itself.
    EXPECT_EQ(mesh, before);
  }
}

// Four vertices, vertex 1 bad: the triangle (1, 2, 3) collapses onto 2.
DisplayMesh with_bad_vertex() {
  DisplayMesh m;
  m.positions = {0, 0, 0, kNaN, 0, 0, 1, 0, 0, 0, 1, 0};
  // No normal here is (0, 0, 1), so a replaced one can be told from one left alone.
  m.normals = {0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0};
  m.indices = {1, 2, 3};
  m.face_ranges = {{0, 3}};
  m.face_ids = {0};
  return m;
}

// The expected mesh is described as edits to the input, so whatever an edit does not touch must
// come through the repair unchanged.
struct SanitizeCase {
  const char* name;
  DisplayMesh input;
  std::function<void(DisplayMesh&)> expected_change;  // applied to the input
  MeshRepairReport expected;
};

TEST(SanitizeDisplayMesh, CollapsesWhatUsesNonFiniteValues) {
  const DisplayMesh bad = with_bad_vertex();
  DisplayMesh all_bad = bad;
  // With vertex 1 bad, (1, 1, 1) has no good corner and stays as it is, yet still counts as
  // hidden. (0, 1, 9) collapses onto 0; 9 lies past the four vertices and is neither bad nor a
  // candidate.
  all_bad.indices = {1, 1, 1, 0, 1, 9};
  DisplayMesh bad_normal = triangle();
  // Makes vertex 1's normal (0, inf, 1) while its position stays finite, so no triangle may
  // collapse.
  bad_normal.normals[4] = kInf;
  DisplayMesh short_normals = bad;
  // Leaves a normal for vertex 0 only; the repair of vertex 1 must not write past the end of the
  // array.
  short_normals.normals.resize(3);
  DisplayMesh edges = triangle();
  // Six points, of which 1, 3 and 4 are non-finite. Range (0, 3) holds one of them and (3, 2) the
  // other two, giving the expected count of 3.
  edges.edge_points = {1, 1, 1, kInf, 0, 0, 2, 2, 2, kNaN, 1, 1, 3, kInf, 3, 5, 5, 5};
  edges.edge_ranges = {{0, 3}, {3, 2}, {5, 1}, {4, 0}, {4294967295u, 2}, {5, 2}};
  edges.edge_ids = {0, 1, 2, 3, 4, 5};

  const std::vector<SanitizeCase> cases{
      {"a clean mesh", triangle(), [](DisplayMesh&) {}, {0, 0, 0}},
      {"a bad vertex", bad,
       [](DisplayMesh& m) {
         // Vertex 1 owns elements 3 to 5 of both arrays. Its normal (1, 0, 0) becomes (0, 0, 1),
         // so only elements 3 and 5 need an edit.
         m.positions[3] = 0;
         m.normals[3] = 0;
         m.normals[5] = 1;
         m.indices = {2, 2, 2};
       },
       {1, 1, 0}},
      {"triangles with no good vertex keep their first entry", all_bad,
       [](DisplayMesh& m) {
         m.positions[3] = 0;
         m.normals[3] = 0;
         m.normals[5] = 1;
         m.indices = {1, 1, 1, 0, 0, 0};
       },
       {1, 2, 0}},
      {"a bad normal alone is replaced uncounted", bad_normal,
       [](DisplayMesh& m) {
         m.normals[3] = 0;
         m.normals[4] = 0;
         m.normals[5] = 1;
       },
       {0, 0, 0}},
      {"vertices without normals", short_normals,
       [](DisplayMesh& m) {
         m.positions[3] = 0;
         m.indices = {2, 2, 2};
       },
       {1, 1, 0}},
      {"edges collapse onto their first finite point", edges,
       [](DisplayMesh& m) {
         // (0, 3): onto (1, 1, 1); (3, 2): no finite point, onto the origin;
         // (5, 1) is clean, (4, 0) empty, the last two end past 2^32 or the
         // points and are left alone.
         for (int k : {3, 4, 5, 6, 7, 8}) m.edge_points[k] = 1;
         // Elements 9 to 14 are points 3 and 4, the whole of range (3, 2).
         for (int k = 9; k < 15; ++k) m.edge_points[k] = 0;
       },
       {0, 0, 3}},
  };
  for (const SanitizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayMesh mesh = c.input;
    // Taken from the untouched input, not from the repaired mesh, so the two results are reached
    // independently.
    DisplayMesh expected = c.input;
    c.expected_change(expected);
    EXPECT_EQ(sanitize_display_mesh(mesh), c.expected);
    // Every non-finite value is gone, so the arrays compare as values.
    EXPECT_EQ(mesh, expected);
  }
}

TEST(SanitizeDisplayMesh, LeavesTheMeshFiniteAndItsLengthsAlone) {
  DisplayMesh m = with_bad_vertex();
  // Neither point is finite, so there is no good point to collapse onto and both end at the
  // origin, giving six zeros below.
  m.edge_points = {kNaN, kNaN, kNaN, kInf, 1, 1};
  m.edge_ranges = {{0, 2}};
  m.edge_ids = {0};
  sanitize_display_mesh(m);
  for (const float v : m.positions) EXPECT_TRUE(std::isfinite(v));
  for (const float v : m.normals) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(m.edge_points, (std::vector<float>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(m.positions.size(), 12u);
  // Repair must keep a valid mesh valid: the collapsed triangle still has three indices in range,
  // and the face and edge ranges still fit their arrays.
  EXPECT_EQ(validate_display_mesh(m), std::nullopt);
}

}  // namespace
}  // namespace vantorel::kernel::api
