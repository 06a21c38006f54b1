#include "kernel/solid/classify/classification.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/panic.hpp"
#include "kernel/geometry/plane.hpp"
#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/solid/loops_store/preparation.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using topology::testing::build_shell;
using topology::testing::cube_loops;
using topology::testing::cube_points;

double frac(double v) { return v - std::floor(v); }

// The ray direction written out as the boolean defines it.
Vector3 reference_direction(const Point3& p, int i) {
  const double k = i;
  auto h = [](double v) { return frac(std::sin(v * 61.909685033545934 + 8.436303256302796) * 220.6786200836378); };
  const double hx = h(p.x + 0.37 * k), hy = h(p.y + 0.11 * k), hz = h(p.z + 0.23 * k);
  auto m = [](double a, double b) {
    return frac(std::sin(a * 68.94807014710901 + b * 9.784225605373198) * 81.49907289737997);
  };
  const double m1 = m(hz, hy), m2 = m(hx, hz), m3 = m(hy, hx);
  const double a = frac(std::sin(m1 * 98.54090184430027 + m2 * 67.78141684128485 + m3 * 2.0948068876946224) *
                        280.4659654793662);
  const double b = frac(std::sin(m1 * 31.298218789251166 + m2 * 20.629869323489913 + m3 * 49.45405453340679) *
                        65.41804793662531);
  const double theta = 6.283185307179586 * a;
  const double z = 2 * b - 1;
  const double r = std::sqrt(1 - z * z);
  return {r * std::cos(theta), r * std::sin(theta), z};
}

TEST(RayDirection, IsTheBooleansHashedDirection) {
  for (const Point3& p : {Point3(0, 0, 0), Point3(0.5, 0.25, 3), Point3(-2, 1e-3, 7)})
    for (int i = 0; i < 5; ++i) {
      const Vector3 d = ray_direction(p, i), e = reference_direction(p, i);
      EXPECT_NEAR(core::magnitude(d - e), 0.0, 1e-15) << i;
    }
}

DividedOperand divided(std::vector<WorkingFace> faces, std::vector<FaceStatus> statuses) {
  DividedOperand d;
  for (std::size_t i = 0; i < faces.size(); ++i) d.side_of_face[face_identity(faces[i])] = statuses[i];
  d.faces = std::move(faces);
  return d;
}

TEST(SplitByStatus, SortsByStatusAndStopsOnAFaceWithoutOne) {
  const auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  const auto w = make_working_faces(cube.faces);
  DividedOperand d = divided({w[0], w[1], w[2], w[3]},
                             {FaceStatus::Unknown, FaceStatus::And, FaceStatus::Or, static_cast<FaceStatus>(7)});
  const StatusLists lists = split_by_status(d);
  EXPECT_EQ(lists.unknown.size(), 1u);
  EXPECT_EQ(lists.and_faces.size(), 2u);
  EXPECT_EQ(lists.or_faces.size(), 1u);
  d.side_of_face.erase(face_identity(w[2]));
  EXPECT_THROW(split_by_status(d), base::KernelPanic);
}

TEST(PropagateStatus, GroupsTakeTheSideTheirSeedEdgeBorders) {
  const auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  const auto w = make_working_faces(cube.faces);
  using S = FaceStatus;
  // The bottom is inside: the rest of the cube, bordering it, goes inside too.
  DividedOperand d = divided(w, {S::And, S::Unknown, S::Unknown, S::Unknown, S::Unknown, S::Unknown});
  propagate_status_by_component(d);
  for (const auto& f : w) EXPECT_EQ(d.side_of_face.at(face_identity(f)), S::And);
  // A closed unknown group has no boundary and stays Unknown.
  DividedOperand closed = divided(w, std::vector<S>(6, S::Unknown));
  propagate_status_by_component(closed);
  for (const auto& f : w) EXPECT_EQ(closed.side_of_face.at(face_identity(f)), S::Unknown);
  // A seed edge on both boundaries gives And.
  const WorkingFace twin = WorkingFace::new_unchecked(
      w[0].boundaries(), topology::Shared<geometry::Surface>(w[0].surface()));
  DividedOperand both = divided({w[0], twin, w[1], w[2], w[3], w[4], w[5]},
                                {S::And, S::Or, S::Unknown, S::Unknown, S::Unknown, S::Unknown, S::Unknown});
  propagate_status_by_component(both);
  EXPECT_EQ(both.side_of_face.at(face_identity(w[3])), S::And);
}

TEST(PropagateStatus, AGroupBorderingBothSidesIsLeftToTheVote) {
  const auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  const auto w = make_working_faces(cube.faces);
  using S = FaceStatus;
  // The sides border an inside bottom and an outside top: whichever edge
  // seeds them, it speaks for only part of their boundary.
  for (const auto& [bottom, top] : {std::pair{S::And, S::Or}, std::pair{S::Or, S::And}}) {
    DividedOperand d = divided(w, {bottom, top, S::Unknown, S::Unknown, S::Unknown, S::Unknown});
    propagate_status_by_component(d);
    for (std::size_t i = 2; i < w.size(); ++i) EXPECT_EQ(d.side_of_face.at(face_identity(w[i])), S::Unknown) << i;
  }
  // Both bordering the inside: the sides go inside.
  DividedOperand inside = divided(w, {S::And, S::And, S::Unknown, S::Unknown, S::Unknown, S::Unknown});
  propagate_status_by_component(inside);
  for (const auto& f : w) EXPECT_EQ(inside.side_of_face.at(face_identity(f)), S::And);
}

WorkingFace square_at_z(double z, double lo, double hi) {
  const std::vector<Point3> pts{{lo, lo, z}, {hi, lo, z}, {hi, hi, z}, {lo, hi, z}};
  return make_working_faces(build_shell(pts, {{{0, 1, 2, 3}}}).faces)[0];
}

mesh::StandardVertex corner(std::size_t i) { return mesh::StandardVertex{i, std::nullopt, std::nullopt}; }

// A face mesh of every list: a triangle, a quad and a pentagon side by side
// at height z, off the origin so that every term of the volume counts.
MeshedFace mixed_face(double z, bool forward) {
  mesh::PolygonMesh m;
  m.positions = {{1, 0, z}, {2, 0.5, z + 0.25}, {1.5, 1, z}, {3, 0, z}, {4, 0.1, z + 1},
                 {4, 1, z},  {3, 1.2, z},       {5, 0, z},   {6, 0.5, z}, {5.5, 2, z + 0.3}};
  m.tri_faces = {{corner(0), corner(1), corner(2)}};
  m.quad_faces = {{corner(3), corner(4), corner(5), corner(6)}};
  m.other_faces = {{corner(7), corner(8), corner(9), corner(6), corner(3)}};
  MeshedFace f = MeshedFace::new_unchecked({}, topology::Shared<topology::FaceMesh>(std::move(m)));
  if (!forward) f.invert();
  return f;
}

TEST(TessellationVolume, IsTheMergedMeshVolumeBitForBit) {
  std::vector<MeshedFace> faces = tessellate_operand(1e-3, testing::sphere({0.3, -0.2, 0.1}, 1.0, 0.4));
  const auto cube = build_shell(cube_points({0.5, 0.5, 0.5}, 1), cube_loops());
  for (const MeshedFace& f : tessellate_operand(1e-3, cube.faces)) faces.push_back(f.inverse());
  for (int k = 0; k < 4; ++k) faces.push_back(mixed_face(0.5 * k, k % 2 == 0));
  faces.push_back(MeshedFace::new_unchecked({}, topology::Shared<topology::FaceMesh>(std::nullopt)));
  const double merged = mesh::volume(mesh::merge_face_meshes(faces));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(tessellation_volume(faces)), std::bit_cast<std::uint64_t>(merged));
  EXPECT_EQ(tessellation_is_inverted(faces), merged < 0.0);
}

// The runs skip only polygons the ray cannot cross: the counts equal the
// plain count over every polygon, from points inside, outside, on the
// surface and on a mesh vertex, along the boolean's rays and along axes.
TEST(RayTargets, CountAsEveryPolygonDoes) {
  std::vector<MeshedFace> other = tessellate_operand(1e-3, testing::sphere({0, 0, 0}, 2.0, 0.3));
  const auto cube = build_shell(cube_points({1, 1, 1}, 2), cube_loops());
  for (const MeshedFace& f : tessellate_operand(1e-3, cube.faces)) other.push_back(f);
  other.push_back(mixed_face(0.2, false));
  const topology::FaceMesh first = other.front().surface_handle().get();
  ASSERT_TRUE(first);
  std::vector<Point3> origins{{0, 0, 0}, {0.5, 0.4, -0.3}, {2.5, 2.5, 2.5}, {5, 0, 0}, {1, 1, 1}, {0, 0, 2},
                              first->positions[first->positions.size() / 2], {4.5, 0.5, 0.2}};
  const RayTargets targets(other);
  int met = 0;
  for (const Point3& p : origins)
    for (int i = 0; i < 7; ++i) {
      const Vector3 d = i < 5 ? ray_direction(p, i) : i == 5 ? Vector3{1, 0, 0} : Vector3{0, 0, -1};
      std::int64_t plain = 0;
      for (const MeshedFace& g : other) {
        const topology::FaceMesh m = g.surface_handle().get();
        const std::int64_t c = mesh::signed_crossing_count(*m, p, d);
        plain += g.orientation() ? c : -c;
        if (c != 0) ++met;
      }
      const std::optional<std::int64_t> counted = targets.signed_crossings(p, d);
      ASSERT_TRUE(counted);
      EXPECT_EQ(*counted, plain) << p.x << " " << p.y << " " << p.z << " ray " << i;
    }
  EXPECT_GT(met, 20);  // the rays do cross polygons
  std::vector<MeshedFace> holed = other;
  holed.push_back(MeshedFace::new_unchecked({}, topology::Shared<topology::FaceMesh>(std::nullopt)));
  EXPECT_FALSE(RayTargets(holed).signed_crossings({0, 0, 0}, {1, 0, 0}));
}

// A run's box holds every corner of every triangle in it: one sliver of a
// run of small triangles reaches far out with one corner (first, second or
// third; in the run's first, middle or last triangle) and a ray meets it
// only there. A corner that is not a number, in the same run, keeps the run
// from being skipped and adds no crossing.
TEST(RayTargets, RunBoxesHoldEveryTriangleCorner) {
  struct Case {
    std::size_t triangle;  // of 70: runs of 32, 32 and 6
    int far_corner;
    bool nan_neighbour;
  };
  const Case cases[] = {{0, 0, false}, {0, 1, false},  {0, 2, false},  {31, 2, false}, {32, 1, false},
                        {45, 0, false}, {63, 1, false}, {69, 2, false}, {40, 2, true},  {69, 0, true}};
  for (const Case& c : cases) {
    mesh::PolygonMesh m;
    for (std::size_t k = 0; k < 70; ++k) {
      const double x = 0.01 * static_cast<double>(k);
      std::array<Point3, 3> p{Point3(x, 0, 0), Point3(x + 0.005, 0, 0), Point3(x, 0.005, 0)};
      if (k == c.triangle) {
        p = {Point3(x, -0.1, 0), Point3(x, 0.1, 0), Point3(x, 0, 0)};
        p[static_cast<std::size_t>(c.far_corner)] = Point3(10, 0, 0);
        // The other two corners on either side of the sliver's axis.
        p[static_cast<std::size_t>((c.far_corner + 1) % 3)] = Point3(x, -0.1, 0);
        p[static_cast<std::size_t>((c.far_corner + 2) % 3)] = Point3(x, 0.1, 0);
      }
      if (c.nan_neighbour && k + 1 == c.triangle) p[1].y = std::nan("");
      const std::size_t base = m.positions.size();
      m.positions.insert(m.positions.end(), p.begin(), p.end());
      m.tri_faces.push_back({corner(base), corner(base + 1), corner(base + 2)});
    }
    const std::vector<MeshedFace> other{
        MeshedFace::new_unchecked({}, topology::Shared<topology::FaceMesh>(m))};
    const RayTargets targets(other);
    const Point3 origin(9, 0.001, 1);
    const Vector3 down(0, 0, -1);
    const std::int64_t plain = mesh::signed_crossing_count(m, origin, down);
    ASSERT_NE(plain, 0) << c.triangle << " " << c.far_corner;
    const std::optional<std::int64_t> counted = targets.signed_crossings(origin, down);
    ASSERT_TRUE(counted);
    EXPECT_EQ(*counted, plain) << c.triangle << " " << c.far_corner << " " << c.nan_neighbour;
    // Beside the sliver nothing is crossed, and the runs say so too.
    EXPECT_EQ(targets.signed_crossings({9, 0.5, 1}, down), std::optional<std::int64_t>(0));
  }
}

// The vote against the plain majority of five full counts, on cubes with
// faces left out so that rays split between inside and outside: the runs
// and the early end of the vote decide as casting all five rays over every
// polygon does.
TEST(ClassifyUnknownFaces, DecidesAsTheFullFiveRayMajority) {
  const auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  const auto meshed = tessellate_operand(1e-3, cube.faces);
  int split = 0;
  for (std::size_t left_out = 0; left_out < meshed.size(); ++left_out) {
    std::vector<MeshedFace> open;
    for (std::size_t k = 0; k < meshed.size(); ++k)
      if (k != left_out && k != (left_out + 3) % meshed.size()) open.push_back(meshed[k]);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 3; ++k) {
          const double x = 0.15 + 0.2 * i, y = 0.12 + 0.21 * j, z = 0.2 + 0.3 * k;
          const WorkingFace f = [&] {
            const std::vector<Point3> pts{{x - 0.01, y - 0.01, z}, {x + 0.01, y - 0.01, z},
                                          {x + 0.01, y + 0.01, z}, {x - 0.01, y + 0.01, z}};
            return make_working_faces(build_shell(pts, {{{0, 1, 2, 3}}}).faces)[0];
          }();
          const Point3 p = face_interior_point({}, 1e-3, f);
          int votes = 0;
          for (int r = 0; r < 5; ++r) {
            std::int64_t sum = 0;
            for (const MeshedFace& g : open) {
              const std::int64_t c = mesh::signed_crossing_count(*g.surface_handle().get(), p, ray_direction(p, r));
              sum += g.orientation() ? c : -c;
            }
            if (sum > 0) ++votes;
          }
          if (votes > 0 && votes < 5) ++split;
          std::vector<WorkingFace> in, out;
          ASSERT_TRUE(classify_unknown_faces({f}, open, 0, {}, 1e-3, std::nullopt, in, out));
          EXPECT_EQ(in.size(), votes >= 3 ? 1u : 0u) << left_out << " " << x << " " << y << " " << z;
        }
  }
  EXPECT_GT(split, 5);  // the table does hold split votes
}

TEST(ClassifyUnknownFaces, FiveRaysAgainstTheOtherOperandsMesh) {
  const auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  const auto meshed = tessellate_operand(1e-3, cube.faces);
  EXPECT_FALSE(tessellation_is_inverted(meshed));
  const std::vector<WorkingFace> unknown{square_at_z(0.5, 0.25, 0.75), square_at_z(3, 0.25, 0.75)};
  std::vector<WorkingFace> inside, outside;
  ASSERT_TRUE(classify_unknown_faces(unknown, meshed, 0, {}, 1e-3, std::nullopt, inside, outside));
  ASSERT_EQ(inside.size(), 1u);
  ASSERT_EQ(outside.size(), 1u);
  EXPECT_EQ(face_identity(inside[0]), face_identity(unknown[0]));

  // Turned over, the cube counts as its complement.
  std::vector<topology::Face> flipped;
  for (const auto& f : cube.faces) flipped.push_back(f.inverse());
  const auto inverted = tessellate_operand(1e-3, flipped);
  ASSERT_TRUE(tessellation_is_inverted(inverted));
  std::vector<WorkingFace> in2, out2;
  ASSERT_TRUE(classify_unknown_faces(unknown, inverted, 1, {}, 1e-3, std::nullopt, in2, out2));
  ASSERT_EQ(in2.size(), 1u);
  EXPECT_EQ(face_identity(in2[0]), face_identity(unknown[1]));

  // A face of the other operand without a mesh: no result.
  std::vector<MeshedFace> holed = meshed;
  holed[3] = MeshedFace::new_unchecked(holed[3].boundaries(), topology::Shared<topology::FaceMesh>(std::nullopt));
  std::vector<WorkingFace> a, b;
  EXPECT_FALSE(classify_unknown_faces(unknown, holed, 0, {}, 1e-3, std::nullopt, a, b));
  // No unknown face: nothing is cast, so the missing mesh does no harm.
  EXPECT_TRUE(classify_unknown_faces({}, holed, 0, {}, 1e-3, std::nullopt, a, b));
  // A raised token unwinds before the first face.
  const CancelToken token = CancelToken::make();
  token.cancel();
  EXPECT_THROW(classify_unknown_faces(unknown, meshed, 0, {}, 1e-3, token, a, b), Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::solid
