/*
 * Pins down the byte encoding and the hash of model geometry, so that a change to the stream shows
 * up as a failing test. Small builders make sample surfaces and curves, and the case tables pair
 * each sample with a copy whose data differs by one unit in the last place. The tests turn samples
 * into bytes through stream_of, or into a digest through identity_hash, and compare them with
 * other samples or with streams written by hand. The surface, curve and (u, v) tables are listed
 * in variant order, and the tag test depends on that.
 */
#include "kernel/geometry/identity_hash.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <bit>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kernel/geometry/testing/tmesh_test_fixtures.hpp"

namespace vantorel::kernel::geometry {
namespace {

// The neighbouring double towards +infinity: 1.0 becomes 1 + 2^-52. It is the smallest change a
// stream can carry, and a comparison with a tolerance would miss it.
double next_up(double x) { return std::nextafter(x, INFINITY); }

// A bilinear patch with corner (1, 1) lifted to z = 0.5. The nudged case starts from that 0.5 and
// the run test repeats all twelve coordinates, so changing a corner means changing those too.
BsplineSurface<Point3> patch() {
  return BsplineSurface<Point3>(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                                {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0.5}}});
}

// The points of patch() with weight 1. As the shape is the same, a hash that differs from the one
// of patch() has to come from the kind and the stored weights.
NurbsSurface rational_patch() {
  return NurbsSurface(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                      {{{0, 0, 0, 1}, {0, 1, 0, 1}}, {{1, 0, 0, 1}, {1, 1, 0.5, 1}}});
}

// Five control points of degree 3 need 5 + 3 + 1 = 9 knots; the run test writes out both counts.
BsplineCurve<Point3> cubic() {
  return BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0, 0.5, 1, 1, 1, 1}),
                              {{0, 0, 0}, {1, 2, 0}, {2, 2, 1}, {3, 1, 0}, {4, 0, 0}});
}

// A quarter of the unit circle. Control points are homogeneous, with x, y and z already multiplied
// by the weight: the middle one is the corner (1, 1, 0) at weight h, stored as (h, h, 0, h).
NurbsCurve<Vector4> arc() {
  const double h = 0.7071067811865476;
  return NurbsCurve<Vector4>(KnotVec::bezier_knots(2), {{1, 0, 0, 1}, {h, h, 0, h}, {0, 1, 0, 1}});
}

// Six points, numbered i + 3j: point 1 lies to the right of point 0 and point 3 above it. The
// T-spline tests rely on this numbering and on the 0.25 given to the outer edges.
Tmesh small_mesh() {
  return testing::grid_mesh({0.0, 0.5, 1.0}, {0.0, 1.0}, 0.25, [](std::size_t i, std::size_t j) {
    return Point3(0.5 * static_cast<double>(i), static_cast<double>(j),
                  0.1 * static_cast<double>(i * j));
  });
}

RevolutedCurve revolution() {
  return RevolutedCurve{RevolutionSurface{Curve(cubic()), Revolution{{0, 0, 0}, {0, 0, 1}}},
                        Matrix4::from_translation({1, 2, 3}), true};
}

// One sample of every surface kind, and one of every curve kind, each with a
// way to move one of its numbers by one unit in the last place.
struct SurfaceCase {
  std::string name;
  // Builds a new surface at each call, so equal hashes from two calls come from equal data and not
  // from one shared object.
  std::function<Surface()> make;
  // The surface of make with a single number moved to an adjacent double.
  std::function<Surface()> nudged;
};

// The position in this list must equal the kind's index in the Surface variant, from plane at 0 to
// torus at 6. A case inserted out of order fails the tag test.
std::vector<SurfaceCase> surface_cases() {
  return {
      {"plane",
       [] {
         return Surface(Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
       },
       [] {
         // The stream holds q − o, not q. With o at the origin the subtraction is exact and the
         // moved bit survives; a large o could round it away.
         return Surface(Plane{{0, 0, 0}, {1, 0, 0}, {0, next_up(1.0), 0}});
       }},
      {"bspline", [] { return Surface(patch()); },
       [] {
         auto s = patch();
         s.control_point_mut(1, 1).z = next_up(0.5);
         return Surface(s);
       }},
      {"nurbs", [] { return Surface(rational_patch()); },
       [] {
         auto rows = rational_patch().control_points();
         rows[0][1].w = next_up(1.0);
         return Surface(NurbsSurface(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1), rows));
       }},
      {"revolution", [] { return Surface(revolution()); },
       [] {
         auto r = revolution();
         r.entity.revolution.axis.z = next_up(1.0);
         return Surface(r);
       }},
      {"tspline", [] { return Surface(TsplineSurface(small_mesh())); },
       [] {
         TsplineSurface t(small_mesh());
         // Point 4 is i = 1, j = 1, so its y is 1.0 before the change. The write guard is a
         // temporary that ends with this statement, before the stream takes its read locks.
         t.mesh().control_points()[4]->write()->point.y = next_up(1.0);
         return Surface(std::move(t));
       }},
      {"sphere",
       [] {
         return Surface(SphericalSurface{Sphere{{1, 2, 3}, 2.0}, Matrix4::identity(), true});
       },
       [] {
         return Surface(
             SphericalSurface{Sphere{{1, 2, 3}, next_up(2.0)}, Matrix4::identity(), true});
       }},
      {"torus",
       [] {
         return Surface(ToroidalSurface{Torus{{0, 0, 0}, 3.0, 1.0}, Matrix4::identity(), false});
       },
       [] {
         auto m = Matrix4::identity();
         // The smallest positive double in place of a zero, which shows that the placement's
         // entries enter the stream bit for bit.
         m(0, 3) = std::nextafter(0.0, 1.0);
         return Surface(ToroidalSurface{Torus{{0, 0, 0}, 3.0, 1.0}, m, false});
       }},
  };
}

struct CurveCase {
  std::string name;
  std::function<Curve()> make;
  std::function<Curve()> nudged;
};

// In the order of the Curve variant, from line at 0 to intersection at 4, for the same reason as
// the surfaces.
std::vector<CurveCase> curve_cases() {
  // Captured by value in the cases below, because their functions run after this local is gone.
  const auto uv_line = [](double x) { return UvCurve(Line<Point2>{{0, 0}, {x, 1}}); };
  return {
      {"line",
       [] {
         return Curve(Line<Point3>{{0, 0, 0}, {1, 2, 3}});
       },
       [] {
         return Curve(Line<Point3>{{0, 0, 0}, {1, 2, next_up(3.0)}});
       }},
      {"bspline", [] { return Curve(cubic()); },
       [] {
         auto c = cubic();
         c.control_point_mut(2).x = next_up(2.0);
         return Curve(c);
       }},
      {"nurbs", [] { return Curve(arc()); },
       [] {
         auto c = arc();
         c.non_rationalized_mut().control_point_mut(1).w = next_up(0.7071067811865476);
         return Curve(c);
       }},
      {"parameter", [=] { return Curve(ParameterCurve(uv_line(1.0), Surface(patch()))); },
       [=] { return Curve(ParameterCurve(uv_line(next_up(1.0)), Surface(patch()))); }},
      {"intersection",
       [=] {
         return Curve(IntersectionCurve(Surface(patch()), Surface(rational_patch()), Curve(cubic()),
                                        ParameterCurve(uv_line(1.0), Surface(patch()))));
       },
       [=] {
         // The change sits in the boundary's (u, v) line alone; surfaces and leader stay the same.
         // The hash can differ only if boundaries are part of the stream.
         return Curve(IntersectionCurve(Surface(patch()), Surface(rational_patch()), Curve(cubic()),
                                        ParameterCurve(uv_line(next_up(1.0)), Surface(patch()))));
       }},
  };
}

// In the order of the UvCurve variant. Four of the five describe the same segment from (0, 0) to
// (1, 1), so it is their kind and layout that must keep them apart.
std::vector<UvCurve> uv_cases() {
  return {
      UvCurve(Line<Point2>{{0, 0}, {1, 1}}),
      UvCurve(Polyline<Point2>{{{0, 0}, {1, 1}}}),
      UvCurve(UvConic{TrimmedCurve<UnitConic>{UnitConic::Ellipse, {0.0, 1.0}}, Matrix3::identity(),
                      true}),
      UvCurve(BsplineCurve<Point2>(KnotVec::bezier_knots(1), {{0, 0}, {1, 1}})),
      UvCurve(NurbsCurve<Vector3>(KnotVec::bezier_knots(1), {{0, 0, 1}, {1, 1, 1}})),
  };
}

// The argument must already be a Surface, Curve or UvCurve, since the tag comes from the variant.
// The bytes are returned as a copy because their owner is a local.
std::vector<std::byte> stream_of(const auto& geometry) {
  IdentityBytes bytes;
  write_identity(geometry, bytes);
  return bytes.bytes();
}

TEST(IdentityHash, EqualGeometryHashesEqualAndOneUlpChangesTheHash) {
  for (const SurfaceCase& c : surface_cases()) {
    SCOPED_TRACE(c.name);
    const Surface a = c.make();
    const Surface copy = a;  // a deep copy, T-mesh rebuilt
    EXPECT_EQ(identity_hash(a), identity_hash(c.make()));
    EXPECT_EQ(identity_hash(a), identity_hash(copy));
    EXPECT_TRUE(same_identity(a, copy));
    EXPECT_NE(identity_hash(a), identity_hash(c.nudged()));
    EXPECT_FALSE(same_identity(a, c.nudged()));
  }
  for (const CurveCase& c : curve_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(identity_hash(c.make()), identity_hash(c.make()));
    EXPECT_NE(identity_hash(c.make()), identity_hash(c.nudged()));
    EXPECT_FALSE(same_identity(c.make(), c.nudged()));
  }
}

// The digest must not depend on how the stream was cut into writes: feeding it item by item has to
// give the one-shot hash of the joined bytes.
TEST(IdentityHash, StreamingDigestEqualsOneShotXxh3OfTheStream) {
  for (const SurfaceCase& c : surface_cases()) {
    const std::vector<std::byte> bytes = stream_of(c.make());
    EXPECT_EQ(identity_hash(c.make()), XXH3_64bits(bytes.data(), bytes.size())) << c.name;
  }
}

TEST(IdentityHash, EveryKindStartsWithItsVariantIndexAndKindsNeverCollide) {
  // One set for all three families. A plane, a line and a (u, v) line each start with byte 0, so
  // here the bytes after the tag must tell them apart.
  std::set<std::uint64_t> hashes;
  const auto surfaces = surface_cases();
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    EXPECT_EQ(stream_of(surfaces[i].make()).front(), std::byte(i)) << surfaces[i].name;
    hashes.insert(identity_hash(surfaces[i].make()));
  }
  const auto curves = curve_cases();
  for (std::size_t i = 0; i < curves.size(); ++i) {
    EXPECT_EQ(stream_of(curves[i].make()).front(), std::byte(i)) << curves[i].name;
    hashes.insert(identity_hash(curves[i].make()));
  }
  const auto uvs = uv_cases();
  for (std::size_t i = 0; i < uvs.size(); ++i) {
    EXPECT_EQ(stream_of(uvs[i]).front(), std::byte(i));
    hashes.insert(identity_hash(uvs[i]));
  }
  // The set drops duplicates, so a single collision among the 7 + 5 + 5 samples leaves fewer than
  // 17 entries.
  EXPECT_EQ(hashes.size(), surfaces.size() + curves.size() + uvs.size());
}

// The item encoding, byte by byte: tag, then little-endian IEEE words of o,
// p − o and q − o.
TEST(IdentityHash, PlaneStreamIsTagThenOriginAndEdgeDifferencesLittleEndian) {
  // Here p − o = (2, 0, 0) and q − o = (0, −0.5, 0), all exact. The 1 − 1 in q − o gives +0.0,
  // which matches the expected zero bit for bit.
  const Plane plane{{1, 0, 0}, {3, 0, 0}, {1, -0.5, 0}};
  std::vector<std::byte> expected{std::byte{0}};
  for (double v : {1.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, -0.5, 0.0}) {
    const auto word = std::bit_cast<std::uint64_t>(v);
    // Shifting takes the lowest byte first whatever the byte order of the machine, so the
    // expectation does not lean on the host's layout.
    for (int i = 0; i < 8; ++i) expected.push_back(std::byte((word >> (8 * i)) & 0xff));
  }
  EXPECT_EQ(stream_of(Surface(plane)), expected);
  // 2.0 is 0x4000000000000000: its most significant byte comes last.
  EXPECT_EQ(expected[1 + 3 * 8 + 7], std::byte{0x40});
}

TEST(IdentityHash, DistinguishesWhatTheDataDistinguishes) {
  // Same points, polynomial against rational with weights 1.
  EXPECT_NE(identity_hash(Surface(patch())), identity_hash(Surface(rational_patch())));
  // Orientation alone.
  EXPECT_NE(
      identity_hash(Surface(SphericalSurface{Sphere{{0, 0, 0}, 1.0}, Matrix4::identity(), true})),
      identity_hash(Surface(SphericalSurface{Sphere{{0, 0, 0}, 1.0}, Matrix4::identity(), false})));
  // Signed zero.
  EXPECT_NE(identity_hash(Surface(Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})),
            identity_hash(Surface(Plane{{-0.0, 0, 0}, {1, 0, 0}, {0, 1, 0}})));
  // A plane whose p differs in the last bit, o at the origin.
  EXPECT_NE(identity_hash(Surface(Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})),
            identity_hash(Surface(Plane{{0, 0, 0}, {next_up(1.0), 0, 0}, {0, 1, 0}})));
  // Equal streams for equal NaN payloads: identity is about bits, not values.
  const double nan = std::nan("");
  // Compared as numbers, a NaN would differ even from itself; the streams compare as bytes and
  // agree.
  EXPECT_EQ(identity_hash(Surface(Plane{{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}})),
            identity_hash(Surface(Plane{{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}})));
}

TEST(IdentityHash, TsplineStreamFollowsTheListOrderAndNeighbourPositions) {
  const Tmesh mesh = small_mesh();
  const TsplineSurface original{Tmesh(mesh)};
  const TsplineSurface rebuilt{Tmesh(mesh)};
  EXPECT_EQ(identity_hash(Surface(original)), identity_hash(Surface(rebuilt)));

  std::vector<TmeshControlPointHandle> reversed(mesh.control_points().begin(),
                                                mesh.control_points().end());
  // Point k moves to place 5 − k. Points and links stay as they were, but both the order of the
  // records and the neighbour positions written in them change.
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_NE(identity_hash(Surface(TsplineSurface(Tmesh(std::move(reversed))))),
            identity_hash(Surface(original)));

  // Point 0 of a 3 × 2 grid: Up to point 3, Right to point 1, Down and Left
  // edge conditions of 0.25.
  const std::vector<std::byte> stream = stream_of(Surface(original));
  std::size_t at = 1 + 8 + 5 * 8;  // tag, count, point 0's position and knot coordinates
  // Reads eight little-endian bytes as an integer; the last check turns the same word back into a
  // double.
  const auto count_at = [&](std::size_t offset) {
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word |= std::uint64_t(stream[offset + i]) << (8 * i);
    return word;
  };
  // A link to a neighbour takes 17 bytes: tag 2, a number of eight bytes that is not checked here,
  // then the neighbour's position in the list at offset 9.
  EXPECT_EQ(stream[at], std::byte{2});
  EXPECT_EQ(count_at(at + 9), 3u);
  at += 17;
  EXPECT_EQ(stream[at], std::byte{2});
  EXPECT_EQ(count_at(at + 9), 1u);
  at += 17;
  // An edge condition has tag 1 and its number directly after it, at offset 1 instead of 9.
  EXPECT_EQ(stream[at], std::byte{1});
  EXPECT_EQ(std::bit_cast<double>(count_at(at + 1)), 0.25);
}

// The leader comes first in the stream, before the two surfaces, though the constructor takes it
// third. Nested geometry keeps its own kind tag, and each absent boundary is a single zero byte.
TEST(IdentityHash, IntersectionCurveWithoutBoundariesEndsWithTwoZeroBytes) {
  const Curve with_none{
      IntersectionCurve(Surface(patch()), Surface(rational_patch()), Curve(cubic()))};
  const std::vector<std::byte> stream = stream_of(with_none);
  IdentityBytes prefix;
  prefix.write_tag(4);
  write_identity(Curve(cubic()), prefix);
  write_identity(Surface(patch()), prefix);
  write_identity(Surface(rational_patch()), prefix);
  prefix.write_tag(0);
  prefix.write_tag(0);
  EXPECT_EQ(stream, prefix.bytes());
}

// Knot lists and control points go to the sink as whole runs; the stream
// must still be the numbers one by one, each point's in member order, each
// run after its count.
TEST(IdentityHash, KnotAndControlPointRunsStreamNumberByNumber) {
  // Writes the values one at a time, so the expected bytes do not pass through the run writers
  // under test.
  const auto numbers = [](IdentityBytes& to, std::initializer_list<double> values) {
    for (double v : values) to.write_number(v);
  };
  const double h = 0.7071067811865476;
  struct Case {
    std::string name;
    std::vector<std::byte> stream;
    std::function<void(IdentityBytes&)> by_hand;
  };
  const std::vector<Case> cases{
      {"bspline curve", stream_of(Curve(cubic())),
       [&](IdentityBytes& e) {
         e.write_tag(1);
         e.write_count(9);
         numbers(e, {0, 0, 0, 0, 0.5, 1, 1, 1, 1});
         e.write_count(5);
         numbers(e, {0, 0, 0, 1, 2, 0, 2, 2, 1, 3, 1, 0, 4, 0, 0});
       }},
      {"nurbs curve", stream_of(Curve(arc())),
       [&](IdentityBytes& e) {
         e.write_tag(2);
         e.write_count(6);
         numbers(e, {0, 0, 0, 1, 1, 1});
         e.write_count(3);
         // The middle point appears as stored, h, h, 0, h; dividing by the weight would give 1, 1,
         // 0, h and another stream.
         numbers(e, {1, 0, 0, 1, h, h, 0, h, 0, 1, 0, 1});
       }},
      {"bspline surface", stream_of(Surface(patch())),
       [&](IdentityBytes& e) {
         e.write_tag(1);
         for (int k = 0; k < 2; ++k) {
           e.write_count(4);
           numbers(e, {0, 0, 1, 1});
         }
         // The net is a list of rows: first the number of rows, then each row with its own count,
         // which is why a 2 appears again before the second row.
         e.write_count(2);
         e.write_count(2);
         numbers(e, {0, 0, 0, 0, 1, 0});
         e.write_count(2);
         numbers(e, {1, 0, 0, 1, 1, 0.5});
       }},
      {"nurbs surface", stream_of(Surface(rational_patch())),
       [&](IdentityBytes& e) {
         e.write_tag(2);
         for (int k = 0; k < 2; ++k) {
           e.write_count(4);
           numbers(e, {0, 0, 1, 1});
         }
         e.write_count(2);
         e.write_count(2);
         numbers(e, {0, 0, 0, 1, 0, 1, 0, 1});
         e.write_count(2);
         numbers(e, {1, 0, 0, 1, 1, 1, 0.5, 1});
       }},
      {"uv bspline", stream_of(UvCurve(BsplineCurve<Point2>(KnotVec::bezier_knots(1), {{0, 0.25}, {1, 1.5}}))),
       [&](IdentityBytes& e) {
         e.write_tag(3);
         e.write_count(4);
         numbers(e, {0, 0, 1, 1});
         e.write_count(2);
         // Two numbers per point, all four different, so swapped coordinates or points would show.
         numbers(e, {0, 0.25, 1, 1.5});
       }},
  };
  for (const Case& c : cases) {
    IdentityBytes expected;
    c.by_hand(expected);
    EXPECT_EQ(c.stream, expected.bytes()) << c.name;
  }
}

TEST(IdentityHash, PayloadsAreTheStreamsWithoutTheirTag) {
  IdentityBytes payload;
  write_nurbs_curve_payload(arc(), payload);
  std::vector<std::byte> full = stream_of(Curve(arc()));
  full.erase(full.begin());
  EXPECT_EQ(payload.bytes(), full);

  IdentityBytes revolution_payload;
  write_revolution_payload(revolution(), revolution_payload);
  // Only the surface's own tag is removed below. The profile's curve tag, 1 for a B-spline,
  // belongs to the payload and stays as its first byte.
  full = stream_of(Surface(revolution()));
  full.erase(full.begin());
  EXPECT_EQ(revolution_payload.bytes(), full);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
