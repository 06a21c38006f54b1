/*
 * Checks which faces pass through the normalisation untouched and which are rebuilt, using one
 * table for planes, free-form surfaces and a sphere and another for cylinders. A kept face is
 * known by its surface cell address and its id word, a rebuilt one by a new address and id 0. Wire
 * order is read from the ids of the first edges, which survive rebuilding because edges are
 * shared. The last test shows that a cancellation reaches the caller.
 */
#include "kernel/adapter/import/face_normalisation.hpp"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "kernel/adapter/bodies/testing/patch_test_faces.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {
namespace {

using namespace testing;

// The cases use 7, a value other than 0, so that a rebuilt face with id word 0 can be told from a
// kept one.
Face with_id(Face face, std::uint64_t id) {
  face.set_stable_id(id);
  return face;
}

// One id per wire, in stored order, which is enough to see a swap of wires.
std::vector<topology::EdgeId> first_edges(const Face& face) {
  std::vector<topology::EdgeId> ids;
  for (const Wire& w : face.boundaries()) ids.push_back(w.begin()->id());
  return ids;
}

// A face on `plane` with the given wires in the given order.
Face planar(const std::vector<Wire>& wires, const geometry::Plane& plane, bool orientation) {
  // Each call makes a new surface cell, so no two cases share an address by accident.
  Face f = Face::new_unchecked(wires, topology::Shared<Surface>(Surface(plane)));
  if (!orientation) f.invert();
  return f;
}

// Only the wire is wanted: the face on z = 0 is built to get its closed boundary and then dropped.
// Each call makes its own edges, which lets two equal squares be told apart by id.
Wire square(double x, double y, double side) {
  return polygon_face({Point3(x, y, 0), Point3(x + side, y, 0), Point3(x + side, y + side, 0),
                       Point3(x, y + side, 0)},
                      Surface(geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}))
      .boundaries()[0];
}

TEST(NormalizeFaceSurfaces, FacesAreKeptOrRebuiltByTheirSurface) {
  const geometry::Plane xy{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
  const Wire outer = square(0, 0, 3);
  const Wire hole = square(1, 1, 1);
  // Same side as the outer square but moved to x = 5, so both enclose the same area and the tie
  // rule decides.
  const Wire twin = square(5, 0, 3);
  const Face sphere_patch = parameter_rectangle(
      geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), 2.0}}, 0.5, 1.2, 0.0, 1.0);
  const Face flat = bounded_flat_patch();
  // The corner heights alternate between 0 and 0.5, so no plane passes through all four and
  // recognition has nothing to find.
  const Face saddle = polygon_face(
      {Point3(0, 0, 0), Point3(1, 0, 0.5), Point3(1, 1, 0), Point3(0, 1, 0.5)},
      geometry::BsplineSurface<Point3>(
          geometry::KnotVec::bezier_knots(1), geometry::KnotVec::bezier_knots(1),
          {{Point3(0, 0, 0), Point3(0, 1, 0.5)}, {Point3(1, 0, 0.5), Point3(1, 1, 0)}}));
  struct Case {
    const char* name;
    Face face;
    bool kept;                                   // same surface cell and id word
    std::vector<topology::EdgeId> first_edges;   // of each wire, in the result's order
    std::size_t surface_kind;                    // variant index of the result's surface
  };
  // The hole-first case is also reversed, so it covers the orientation of a rebuilt face along
  // with its wire order.
  const Case cases[] = {
      {"plane, one wire", with_id(planar({outer}, xy, true), 7), true, {outer.begin()->id()}, 0},
      {"plane, hole stored first", with_id(planar({hole, outer}, xy, false), 7), false,
       {outer.begin()->id(), hole.begin()->id()}, 0},
      {"plane, outer first", with_id(planar({outer, hole}, xy, true), 7), true,
       {outer.begin()->id(), hole.begin()->id()}, 0},
      {"plane, equal wires: the later wins", with_id(planar({outer, twin}, xy, true), 7), false,
       {twin.begin()->id(), outer.begin()->id()}, 0},
      {"flat B-spline becomes a plane", with_id(flat, 7), false, first_edges(flat), 0},
      {"saddle B-spline is kept", with_id(saddle, 7), true, first_edges(saddle), 1},
      {"sphere is kept", with_id(sphere_patch, 7), true, first_edges(sphere_patch), 5},
  };
  for (const Case& c : cases) {
    const std::vector<Face> out = normalize_face_surfaces(std::span(&c.face, 1), 1.0);
    ASSERT_EQ(out.size(), 1u) << c.name;
    const Face& f = out[0];
    // The comparison is an equality with the flag, so a face that is rebuilt needlessly fails just
    // like one that is wrongly kept.
    EXPECT_EQ(f.surface_handle().address() == c.face.surface_handle().address(), c.kept) << c.name;
    EXPECT_EQ(f.stable_id(), c.kept ? 7u : 0u) << c.name;
    EXPECT_EQ(f.orientation(), c.face.orientation()) << c.name;
    EXPECT_EQ(first_edges(f), c.first_edges) << c.name;
    EXPECT_EQ(f.surface().kind.index(), c.surface_kind) << c.name;
  }
  // An empty span gives an empty list.
  EXPECT_TRUE(normalize_face_surfaces({}, 1.0).empty());
}

TEST(NormalizeFaceSurfaces, ACylinderAlwaysGetsANewCellLongEnoughForItsBoundary) {
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1.0, 2.0);
  // Index 2 is the curved side of the cylinder.
  const Face& side = cylinder.faces[2];
  // The same side on a generating line that covers only z in [0.5, 1.5].
  const Face short_side = Face::try_new(side.boundaries(),
                                        revolved_segment(Point3(1, 0, 0.5), Point3(1, 0, 1.5),
                                                         Point3(0, 0, 0), Vector3(0, 0, 1)))
                              .value();
  struct Case {
    const char* name;
    const Face* face;
    // Traced for the short line, z = 0.5 + s: the boundary needs s from -0.5 to 1.5, a length of
    // 2, and the margin of 0.002 at each end gives z from -0.002 to 2.002. The covering line
    // already spans 0 to 2 and gets no margin.
    double z0, z1;  // the generating line's ends afterwards
  };
  // Boundary at s in [-0.5, 1.5] of the short line: margin 0.1 % of 2.
  const Case cases[] = {{"covering", &side, 0.0, 2.0}, {"short", &short_side, -0.002, 2.002}};
  for (const Case& c : cases) {
    const std::vector<Face> out = normalize_face_surfaces(std::span(c.face, 1), 1.0);
    ASSERT_EQ(out.size(), 1u);
    // Holds for the covering line too: its ends stay as they were, yet the face gets a new cell.
    EXPECT_NE(out[0].surface_handle().address(), c.face->surface_handle().address()) << c.name;
    // The surface is kept in a local because the two pointers below point into it.
    const Surface s = out[0].surface();
    const auto* rev = std::get_if<geometry::RevolutedCurve>(&s.kind);
    ASSERT_TRUE(rev) << c.name;
    const auto* line = std::get_if<geometry::Line<Point3>>(&rev->entity.curve.kind);
    ASSERT_TRUE(line) << c.name;
    EXPECT_NEAR(line->p0.z, c.z0, 1e-12) << c.name;
    EXPECT_NEAR(line->p1.z, c.z1, 1e-12) << c.name;
  }
}

TEST(NormalizeFaceSurfaces, ARaisedCancelFlagStopsBeforeTheFirstFace) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  // A flat B-spline is chosen because it would go to recognition, whose guard swallows exceptions.
  const Face face = bounded_flat_patch();
  // The exception must therefore come from the checkpoint ahead of the face; with polling inside
  // the guard alone, the call would return normally.
  EXPECT_THROW(normalize_face_surfaces(std::span(&face, 1), 1.0), Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
