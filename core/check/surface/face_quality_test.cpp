/*
 * Runs hand-built face analyses through check_face_quality and reads back the record and the
 * issues, then drives detect_ripple directly on short lists of values. The default face of the
 * helpers raises no issue, so a test changes just the fields its case depends on. Grid ripples are
 * tested through the same face check, which shows when a face is examined at all.
 */
#include "core/check/surface/face_quality.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/check/surface/ripples.hpp"

namespace vantorel::core::check {
namespace {

using kernel::api::CurvatureSample;
using kernel::api::FaceAnalysis;
using kernel::api::GridCurvature;
using kernel::api::KnotLineCheck;

// The caller passes the larger curvature first; nothing here reorders them. A metric below 1e-6
// makes the sample one that does not count, as at a pole.
CurvatureSample point(Point3 p, double k1, double k2, double metric = 1.0) {
  CurvatureSample s;
  s.point = p;
  s.k_max = k1;
  s.k_min = k2;
  s.sin_angle = metric;
  return s;
}

// Samples are stored row by row, so (r, c) sits at index r * cols + c, the layout find_ripples
// reads, with neighbours 1 mm apart. Curvatures k and 0 are those of a cylinder of radius 1 / k.
// With no rows or columns the grid is empty while area and width stay set.
FaceAnalysis face(std::string kind, std::size_t rows, std::size_t cols, double k = 0.2) {
  FaceAnalysis f;
  f.kind = std::move(kind);
  f.face_index = 3;
  f.grid_nu = rows;
  f.grid_nv = cols;
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) f.grid.push_back({1, point({double(r), double(c), 0}, k, 0)});
  f.area = 100;
  f.boundary_length = 40;
  f.width = 10;
  return f;
}

struct Judged {
  std::vector<FaceQuality> records;
  std::vector<SurfaceIssue> issues;
};

// The lists start empty on each call, so records[0] is this face's record and the issue counts
// belong to this call alone.
Judged judge(const FaceAnalysis& f, AcceptanceSpec spec = {}, double reference = 100) {
  Judged j;
  check_face_quality(f, spec, "b", reference, j.records, j.issues);
  return j;
}

TEST(FaceQualityTest, StatisticsAndMissingPoints) {
  // Curvatures 0.2 and 0 give a smallest radius of 1 / 0.2 = 5 mm and a mean curvature of (0.2 +
  // 0) / 2 = 0.1.
  const Judged cyl = judge(face("bspline", 2, 2, 0.2));
  ASSERT_EQ(cyl.records.size(), 1u);
  EXPECT_EQ(cyl.records[0].min_radius_mm, 5.0);
  EXPECT_EQ(cyl.records[0].k_max, 0.2);
  EXPECT_EQ(cyl.records[0].mean_max, 0.1);
  EXPECT_TRUE(cyl.issues.empty());
  // A curvature as small as 1e-10 counts as flat: no radius is recorded instead of one of 1e10 mm.
  EXPECT_FALSE(judge(face("bspline", 2, 2, 1e-10)).records[0].min_radius_mm);
  // A plane needs no samples, while a spline face without any is reported.
  FaceAnalysis empty_plane = face("plane", 0, 0);
  EXPECT_TRUE(judge(empty_plane).issues.empty());
  EXPECT_FALSE(judge(empty_plane).records[0].min_radius_mm);
  FaceAnalysis empty_spline = face("bspline", 0, 0);
  const Judged none = judge(empty_spline);
  ASSERT_EQ(none.issues.size(), 1u);
  EXPECT_EQ(none.issues[0].message, "face 3: no point of the face could be evaluated");
  // The message carried by the face takes the place of the general sentence.
  empty_spline.message = "trim failed";
  const Judged failed = judge(empty_spline);
  ASSERT_EQ(failed.issues.size(), 1u);
  EXPECT_EQ(failed.issues[0].message, "face 3: trim failed");
}

TEST(FaceQualityTest, SliversAndPoles) {
  FaceAnalysis thin = face("bspline", 2, 2);
  // A strip 40 mm long and 0.02 mm wide: area 40 * 0.02 = 0.8, boundary 2 * (40 + 0.02) = 80.04.
  thin.area = 0.8;
  thin.boundary_length = 80.04;
  thin.width = 0.02;
  const Judged s = judge(thin);
  EXPECT_TRUE(s.records[0].sliver);
  EXPECT_EQ(s.issues[0].message, "face 3 is a sliver: about 0.0200 mm wide (minimum 0.05 mm), area 0.8000 mm²");
  // Area and boundary still describe the thin strip, but a width of 0.1 is above the minimum of
  // 0.05.
  thin.width = 0.1;
  EXPECT_FALSE(judge(thin).records[0].sliver);
  // A face without area is not called a sliver, although 0.01 is below the minimum width.
  thin.area = 0;
  thin.width = 0.01;
  EXPECT_FALSE(judge(thin).records[0].sliver);

  FaceAnalysis sphere = face("sphere", 2, 2);
  // Sample 0 keeps its point at the origin and sample 1 lies 1e-9 away, so they merge; sample 3 is
  // far enough to be a second pole.
  sphere.grid[0].sample.sin_angle = 0;
  sphere.grid[1].sample = point({0, 0, 1e-9}, 0.2, 0.2, 0);
  sphere.grid[3].sample = point({5, 5, 5}, 0.2, 0.2, 0);
  const Judged poles = judge(sphere);
  ASSERT_EQ(poles.records[0].singularities.size(), 2u);  // the first two are one pole
  EXPECT_EQ(poles.issues[0].severity, IssueSeverity::kInfo);
  EXPECT_EQ(poles.issues[0].message,
            "face 3 has 2 degenerate parameter point(s) (pole: the surface normal is undefined there)");
  // Poles belong to a sphere's parametrisation and are just information there; on a spline face
  // the same samples give a warning.
  sphere.kind = "bspline";
  EXPECT_EQ(judge(sphere).issues[0].severity, IssueSeverity::kWarning);
}

TEST(FaceQualityTest, KnotLines) {
  struct Case {
    double angle, jump;
    std::optional<ContinuityLevel> required;
    ContinuityLevel level;
    std::string message;
    IssueSeverity severity = IssueSeverity::kWarning;
  };
  // An absent requirement differs from kNone: the same crease is a warning in the first case and
  // an error in the second. A curvature jump lowers the recorded level to G1 in any case, but
  // becomes an issue only when G2 is required. The jump of 0.01 against 0.1 is the 10.0 % in the
  // message; 0.00005 lies below the absolute tolerance of 0.0001 and still counts as G2.
  const Case cases[] = {
      {0.5, 0, std::nullopt, ContinuityLevel::kG0,
       "face 3: creased inside: normals differ by up to 0.500° across 20 internal knot line(s)"},
      {0.5, 0, ContinuityLevel::kNone, ContinuityLevel::kG0,
       "face 3: creased inside: normals differ by up to 0.500° across 20 internal knot line(s)", IssueSeverity::kError},
      {0, 0.01, std::nullopt, ContinuityLevel::kG1, ""},
      {0, 0.01, ContinuityLevel::kG1, ContinuityLevel::kG1, ""},
      {0, 0.01, ContinuityLevel::kG2, ContinuityLevel::kG1,
       "face 3: only G1 inside: curvature jumps by up to 10.0 % across 20 internal knot line(s)", IssueSeverity::kError},
      {0, 0.00005, ContinuityLevel::kG2, ContinuityLevel::kG2, ""},
  };
  for (const Case& c : cases) {
    FaceAnalysis f = face("bspline", 2, 2);
    // Twenty lines at different points exceed the limit of 16 recorded places, while the message
    // still counts all 20.
    for (int k = 0; k < 20; ++k)
      f.knot_lines.push_back(KnotLineCheck{0.5, c.jump, 0.1, {double(k), 0, 0}, c.angle, true});
    AcceptanceSpec spec;
    spec.required = c.required;
    const Judged j = judge(f, spec);
    EXPECT_EQ(j.records[0].internal_continuity, c.level) << c.message;
    if (c.message.empty()) {
      EXPECT_TRUE(j.issues.empty());
      continue;
    }
    ASSERT_EQ(j.issues.size(), 1u);
    EXPECT_EQ(j.issues[0].message, c.message);
    EXPECT_EQ(j.issues[0].severity, c.severity);
    EXPECT_EQ(j.records[0].knot_jumps.size(), 16u);
  }
}

// The x coordinate is the index, so a reported place tells which entry was chosen.
std::vector<LineEntry> line(const std::vector<double>& values) {
  std::vector<LineEntry> out;
  for (std::size_t i = 0; i < values.size(); ++i) out.push_back({values[i], {double(i), 0, 0}});
  return out;
}

TEST(RippleTest, AlternatingRunGivesItsMiddleExtremum) {
  std::vector<Point3> places;
  // Here h = max(0.2, 0.1 * 1) = 0.2 and every step swings by 1. Indices 1 to 5 are recorded as
  // extrema, and the middle one is index 3.
  detect_ripple(line({0, 1, 0, 1, 0, 1, 0}), 0.2, 0.01, places);
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0], (Point3{3, 0, 0}));
  detect_ripple(line({0, 1, 0, 1, 0, 1, 0}), 0.2, 0.01, places);  // the same place again
  EXPECT_EQ(places.size(), 1u);
  std::vector<Point3> none;
  // A tolerance of 2 is larger than any swing, and a run of four values is too short to be
  // examined.
  detect_ripple(line({0, 1, 0, 1, 0, 1, 0}), 2, 0.01, none);
  detect_ripple(line({0, 1, 0, 1}), 0.2, 0.01, none);
  detect_ripple(line({0, 1, 0, NAN, 1, 0, 1, 0}), 0.2, 0.01, none);  // split into two short runs
  EXPECT_TRUE(none.empty());
  // These places are far from the new one, so only the full list can keep it out.
  std::vector<Point3> full(16, Point3{100, 100, 100});
  for (std::size_t k = 0; k < 16; ++k) full[k].x += k;
  detect_ripple(line({0, 1, 0, 1, 0, 1, 0}), 0.2, 0.01, full);
  EXPECT_EQ(full.size(), 16u);
}

TEST(RippleTest, WavySplineGridAndTypesThatAreNotExamined) {
  FaceAnalysis wavy = face("bspline", 7, 7);
  // Each row reads 0, 1, 0, 1, 0, 1, 0 in k_v and gives a place at column 3. Columns are judged by
  // k_u, which stays untouched.
  for (std::size_t r = 0; r < 7; ++r)
    for (std::size_t c = 0; c < 7; ++c) wavy.grid[r * 7 + c].sample.k_v = c % 2 ? 1.0 : 0.0;
  const Judged j = judge(wavy);
  EXPECT_EQ(j.records[0].ripples.size(), 7u);  // one place per row, each 1 mm apart
  EXPECT_EQ(j.issues.back().message, "face 3: curvature oscillates along its iso-lines (ripple) at 7 place(s)");
  FaceAnalysis torus = wavy;
  torus.kind = "torus";
  EXPECT_TRUE(judge(torus).records[0].ripples.empty());
  FaceAnalysis narrow = face("bspline", 3, 2);
  EXPECT_TRUE(judge(narrow).records[0].ripples.empty());
  wavy.v_knot_cells = {3};  // a knot line mid-row leaves runs of 4 and 3
  EXPECT_TRUE(judge(wavy).records[0].ripples.empty());
}

}  // namespace
}  // namespace vantorel::core::check
