/*
 * Checks the working copy on a unit cube and the pair filter on hand-made boxes and planes. The
 * cube test compares ids, orientations and surface addresses between input and copy, then builds a
 * store from the copy. The filter test runs a table of cases against one unit box and ends with
 * the order of the listed pairs.
 */
#include "kernel/solid/loops_store/preparation.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using core::Vector3;
using topology::testing::build_shell;
using topology::testing::cube_loops;
using topology::testing::cube_points;

TEST(WorkingFaces, KeepTheOperandsAdjacencyAndShareNothingWithTheInput) {
  auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  // A nonzero stable id on one face and an inverted orientation on another make the reset to 0 and
  // the kept orientation visible; an untouched cube would pass without either.
  cube.faces[3].set_stable_id(9);
  cube.faces[4].invert();
  const auto working = make_working_faces(cube.faces);
  ASSERT_EQ(working.size(), 6u);
  std::unordered_set<topology::EdgeId> in_ids, out_ids;
  std::size_t uses = 0;
  for (const auto& f : cube.faces)
    for (const auto& w : f.boundaries())
      for (const auto& e : w) in_ids.insert(e.id());
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(working[i].stable_id(), 0u);
    EXPECT_EQ(working[i].orientation(), cube.faces[i].orientation());
    EXPECT_NE(working[i].surface_handle().address(), cube.faces[i].surface_handle().address());
    for (const auto& w : working[i].boundaries())
      for (const auto& e : w) {
        ++uses;
        out_ids.insert(e.id());
        // A copied edge must have an id of its own, even though its shape and its sharing match
        // the input.
        EXPECT_EQ(in_ids.count(e.id()), 0u);
        EXPECT_FALSE(e.curve().is_intersection());
        EXPECT_EQ(e.stable_id(), 0u);
      }
  }
  // Six faces with four edges each give 24 uses.
  EXPECT_EQ(uses, 24u);
  EXPECT_EQ(out_ids.size(), 12u);  // each edge shared by its two faces
  // Uses keep their orientation: bottom's first edge runs 0 → 2 in both.
  EXPECT_EQ(working[0].boundaries()[0].at(0).front().point(), Point3(0, 0, 0));
  EXPECT_EQ(working[0].boundaries()[0].at(0).back().point(), Point3(0, 1, 0));
  // A second operand copy shares nothing with the first.
  const auto again = make_working_faces(cube.faces);
  EXPECT_NE(again[0].boundaries()[0].at(0).id(), working[0].boundaries()[0].at(0).id());
  // Stores start as the boundaries, every status Unknown.
  const GeometricStore store = loops_of_working_faces(working);
  ASSERT_EQ(store.size(), 6u);
  EXPECT_EQ(store.face(2).size(), 1u);
  EXPECT_EQ(store.face(2)[0].status, FaceStatus::Unknown);
  EXPECT_EQ(store.face(2)[0].wire.at(1).id(), working[2].boundaries()[0].at(1).id());
  // Faces are numbered 0 to 5, so 6 is the first index out of range.
  EXPECT_THROW((void)store.face(6), base::KernelPanic);
}

FaceBox box(Point3 lo, Point3 hi) { return {true, lo, hi}; }

TEST(CandidatePairs, BoxSlackAndCoplanarPlanes) {
  const FaceBox unit = box({0, 0, 0}, {1, 1, 1});
  // The slack for two unit boxes, each with diagonal √3: about 4.46e-6. The cases below place the
  // second box just inside this gap and at twice the gap.
  const double slack = (2 * std::sqrt(3.0)) * 1e-6 + 1e-6;
  const std::optional<FacePlane> none;
  struct Case {
    const char* name;
    FaceBox b;
    std::optional<FacePlane> pa, pb;
    double tol;
    bool paired;
  };
  // The plane cases pass the unit box on both sides, so the box test accepts and the planes alone
  // decide. In the tilted case both origins coincide, so the offset is 0 and only the sine, just
  // above the 1e-7 limit, keeps the pair.
  const FacePlane z0{{0, 0, 0}, {0, 0, 1}};
  const Case cases[] = {
      {"corner touch", box({1, 1, 1}, {2, 2, 2}), none, none, 1e-3, true},
      {"apart by the slack", box({1 + slack * 0.999999, 0, 0}, {2 + slack * 0.999999, 1, 1}), none,
       none, 1e-3, true},
      {"further apart", box({1 + 2 * slack, 0, 0}, {2 + 2 * slack, 1, 1}), none, none, 1e-3, false},
      {"coplanar, same way", unit, z0, FacePlane{{5, 5, 0.0005}, {0, 0, 1}}, 1e-3, false},
      {"coplanar, opposite", unit, z0, FacePlane{{5, 5, -0.0005}, {0, 0, -1}}, 1e-3, false},
      {"parallel at exactly tol", unit, z0, FacePlane{{0, 0, 0.5}, {0, 0, 1}}, 0.5, true},
      {"tilted by a sine of 1.01e-7", unit, z0,
       FacePlane{{0, 0, 0}, core::normalize(Vector3(1.01e-7, 0, 1))}, 1e-3, true},
      {"no mesh", FaceBox{}, none, none, 1e-3, true},
      {"mesh without positions",
       FaceBox{true, {1.0 / 0.0, 1.0 / 0.0, 1.0 / 0.0}, {-1.0 / 0.0, -1.0 / 0.0, -1.0 / 0.0}}, none,
       none, 1e-3, false},
  };
  // The case name is streamed into the failure message, since all cases share this one
  // expectation.
  for (const Case& c : cases)
    EXPECT_EQ(is_candidate_pair(unit, c.b, c.pa, c.pb, c.tol), c.paired) << c.name;
  // Pair order: by A, then B.
  const auto pairs = candidate_pairs({unit, unit}, {box({5, 5, 5}, {6, 6, 6}), unit, unit},
                                     {none, none}, {none, none, none}, 1e-3);
  // B's first box lies far from both A boxes, so index 0 is absent. The remaining pairs keep their
  // original B indices 1 and 2.
  EXPECT_EQ(pairs, (std::vector<CandidatePair>{{0, 1}, {0, 2}, {1, 1}, {1, 2}}));
}

}  // namespace
}  // namespace vantorel::kernel::solid
