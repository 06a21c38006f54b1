/*
 * Writes solids as body text, reads them back and compares both ends: the index tables, the ids,
 * the attributes, the volume and the text itself. Some fixtures are solids built from faces or
 * index-table records, others are texts put together by small string helpers so that one part at a
 * time can be made faulty. The table of unreadable texts compares whole sentences with their
 * columns, so a change of wording or of reading order shows up there. The last test sends the same
 * corrupted texts through both readers, which separates what reading refuses from what only the
 * validity check refuses.
 */
#include "kernel/adapter/bodies/body_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "kernel/adapter/bodies/body_record_json.hpp"
#include "kernel/adapter/bodies/testing/body_test_geometry.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/sphere.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/solid_compress.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::CompressedSolid;
using topology::Solid;

// The faces as one solid, with stable ids on every element (numbered from
// `first` in table order), `next` as its allocator and one attribute.
Solid with_ids(std::vector<topology::Face> faces, std::uint64_t first, std::uint64_t next) {
  // Ids are set on the compressed record because there each vertex, edge and face has one place in
  // a table, while walking the faces would meet a shared edge more than once.
  CompressedSolid record = topology::compress_solid(Solid::new_unchecked({topology::Shell{std::move(faces)}}));
  topology::CompressedShell& shell = record.boundaries[0];
  // Captures `first` by reference, so the three calls below share one running counter and no id is
  // given twice. With first = 11 a cube gets 11 to 18 for its 8 vertices, 19 to 30 for its 12
  // edges and 31 to 36 for its 6 faces; the order of the calls decides this.
  const auto numbered = [&](std::size_t n) {
    std::vector<std::uint64_t> ids(n);
    for (std::uint64_t& id : ids) id = first++;
    return ids;
  };
  shell.vertex_stable_ids = numbered(shell.vertices.size());
  shell.edge_stable_ids = numbered(shell.edges.size());
  shell.face_stable_ids = numbered(shell.faces.size());
  record.id_allocator = topology::StableIdAllocator{next};
  record.attributes.emplace();
  // The counter already stands one past the last id given, so first - 1 is the id of the last face
  // (36 for the cube). 0.1f has no exact short decimal, so comparing the attributes later also
  // tests that floats come back bit for bit.
  record.attributes->faces.attrs["colour"].values[first - 1] =
      topology::AttributeValue(std::in_place_index<3>, std::array<float, 4>{0.1f, 0.5f, 1, 1});
  return std::move(record).to_solid().value();
}

// Both sides of a comparison must be measured through this one helper: only with the same second
// argument can two volumes be expected to agree exactly.
double volume(const Solid& solid) { return solid_mass_sums(solid, 1e-4).value().volume; }

// Besides comparing tables, this demands that the text is a fixed point: writing the solid that
// was read gives the same characters again. Any loss in a number, an id or the table order would
// change the second text.
TEST(BodyText, CubeAndSeamedCylinderSurviveTheRoundTrip) {
  struct Case {
    const char* name;
    Solid solid;
    std::optional<double> volume;  // when the fixture's own volume is known
  };
  Case cases[] = {
      {"cube", with_ids(topology::testing::build_shell(topology::testing::cube_points({0, 0, 0}, 2.0),
                                                       topology::testing::cube_loops())
                            .faces,
                        11, 100),
       8.0},
      {"cylinder", with_ids(topology::testing::closed_cylinder(1.5, 2.0).faces, 1, 7), std::nullopt},
  };
  for (Case& c : cases) {
    const CompressedSolid before = topology::compress_solid(c.solid);
    const ShapeHandle body = make_solid_handle(c.solid);
    auto text = serialize_body_operation(body);
    ASSERT_TRUE(text) << c.name << ": " << text.error();
    // rfind with start position 0 can match only at the front, so the result 0 means that the text
    // starts with this prefix; anything else gives npos.
    EXPECT_EQ(text.value().rfind("[1,{\"boundaries\":[", 0), 0u) << c.name;
    EXPECT_EQ(text.value().back(), ']');
    // Compactness can be tested on the whole text because no string in these fixtures, such as the
    // attribute name, holds a space itself.
    EXPECT_EQ(text.value().find_first_of(" \n"), std::string::npos);

    auto back = deserialize_body_operation(text.value());
    ASSERT_TRUE(back) << c.name << ": " << back.error();
    const Solid& restored = *solid_from_shape(back.value()).value();
    ASSERT_NE(&restored, &c.solid);
    const CompressedSolid after = topology::compress_solid(restored);
    // Fatal on a mismatch, because the next lines take element 0 of both lists.
    ASSERT_EQ(after.boundaries.size(), before.boundaries.size());
    const auto& s0 = before.boundaries[0];
    const auto& s1 = after.boundaries[0];
    EXPECT_EQ(s1.vertices.size(), s0.vertices.size()) << c.name;
    EXPECT_EQ(s1.edges.size(), s0.edges.size()) << c.name;
    EXPECT_EQ(s1.faces.size(), s0.faces.size()) << c.name;
    // The id lists are compared in table order, so the test fails if reading renumbers or reorders
    // the elements, even when the counts agree.
    EXPECT_EQ(s1.vertex_stable_ids, s0.vertex_stable_ids) << c.name;
    EXPECT_EQ(s1.edge_stable_ids, s0.edge_stable_ids) << c.name;
    EXPECT_EQ(s1.face_stable_ids, s0.face_stable_ids) << c.name;
    EXPECT_EQ(restored.id_allocator(), c.solid.id_allocator()) << c.name;
    EXPECT_EQ(restored.attributes(), c.solid.attributes()) << c.name;
    if (c.volume) {
      // The known volume needs a tolerance, since the measured one is a sum of rounded terms: 8
      // for the cube of side 2.
      EXPECT_NEAR(volume(restored), *c.volume, 1e-9) << c.name;
    }
    // No tolerance here: the restored solid holds the same numbers in the same order, so the same
    // additions must round the same way.
    EXPECT_EQ(volume(restored), volume(c.solid)) << c.name;
    auto again = serialize_body_operation(back.value());
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value(), text.value()) << c.name;
  }
}

// The record need not be a sensible body: its edges belong to no face and its faces have no wires.
// Reading without the validity check accepts this, which lets one shell carry all the fixtures at
// once.
TEST(BodyText, EveryGeometryKindSurvivesTextSolidText) {
  // One edge per curve kind, one face without boundaries per surface kind.
  topology::CompressedShell shell;
  for (geometry::Curve& curve : bodies::testing::every_curve_kind()) {
    // Taken before the two points are added, so it is the index of the start point. The third
    // curve, for example, finds four vertices and gets the pair 4 and 5.
    const std::size_t first = shell.vertices.size();
    shell.vertices.push_back(curve.start_point());
    shell.vertices.push_back(curve.end_point());
    // The curve is moved out only here, after both end points were read from it; moving it earlier
    // would leave nothing to evaluate.
    shell.edges.push_back(topology::CompressedEdge{{first, first + 1}, std::move(curve)});
  }
  for (geometry::Surface& surface : bodies::testing::every_surface_kind()) {
    // The size before the insertion is the new face's index, so faces 0, 2, 4 are oriented true
    // and 1, 3 false, and both values of the flag pass through the text.
    shell.faces.push_back(topology::CompressedFace{{}, shell.faces.size() % 2 == 0, std::move(surface)});
  }
  CompressedSolid record{{std::move(shell)}, topology::StableIdAllocator{3}};
  const ShapeHandle body = make_solid_handle(std::move(record).to_solid().value());
  auto text = serialize_body_operation(body);
  ASSERT_TRUE(text) << text.error();
  auto back = deserialize_body_operation(text.value());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(serialize_body_operation(back.value()).value(), text.value());
  // The T-mesh comes back with its links: a's Up slot reaches c.
  const geometry::Surface surface = solid_from_shape(back.value()).value()->boundaries()[0].faces[4].surface();
  // std::get throws unless the face at index 4 holds the T-spline, so this depends on the order in
  // which every_surface_kind lists its surfaces. The reference points into the local `surface`,
  // which has to live as long as it.
  const geometry::Tmesh& mesh = std::get<geometry::TsplineSurface>(surface.kind).mesh();
  ASSERT_EQ(mesh.size(), 3u);
  const auto up = mesh.control_points()[0]->connections()[0];
  ASSERT_TRUE(up.has_value());
  // Compared by address with the third point of the restored mesh: the link must lead to the
  // mesh's own point, not to an equal copy of it.
  EXPECT_TRUE(up->connects_to(mesh.control_points()[2].get()));
  EXPECT_EQ(up->knot_interval, 0.5);
}

TEST(BodyText, AnEmptyShellIsWrittenInItsShortestForm) {
  const Solid solid = Solid::new_unchecked({topology::Shell{}});
  // Stable ids and attributes that are absent leave no key behind, while the allocator is written
  // even at its starting value 1.
  EXPECT_EQ(serialize_body_operation(make_solid_handle(solid)).value(),
            R"([1,{"boundaries":[{"vertices":[],"edges":[],"faces":[]}],"id_allocator":{"next":1}}])");
}

// One square face over vertices 0..3 on the plane z = 0, as text, with the
// given surface and boundary.
std::string square(const std::string& surface, const std::string& boundary) {
  std::string edges;
  // The edges join vertices 0-1, 1-2, 2-3 and 3-0, the remainder by 4 bringing the last one back
  // to the start. All four carry the same line from the origin to (1,0,0), which does not fit the
  // last three; plain reading compares wires by their vertices and accepts it.
  for (int i = 0; i < 4; ++i) {
    if (i > 0) edges += ",";
    edges += R"({"vertices":[)" + std::to_string(i) + "," + std::to_string((i + 1) % 4) +
             R"(],"curve":{"Line":[[0,0,0],[1,0,0]]}})";
  }
  // The surface and boundary are pasted in as they are, so they may be malformed. The expected
  // columns count from the start of this whole text, so any edit of the fixed parts shifts them.
  return R"([1,{"boundaries":[{"vertices":[[0,0,0],[1,0,0],[1,1,0],[0,1,0]],"edges":[)" + edges +
         R"(],"faces":[{"boundaries":[)" + boundary + R"(],"orientation":true,"surface":)" + surface + "}]}]}]";
}

// Three points: an origin and the ends of two directions from it. Moving the last to (2,0,0) gives
// the directions (1,0,0) and (2,0,0), the parallel case refused below.
const std::string kPlane = R"({"Plane":[[0,0,0],[1,0,0],[0,1,0]]})";
// Uses each edge of square() forwards, so the wire runs 0, 1, 2, 3 and back to 0 and is closed.
const std::string kLoop =
    R"([{"index":0,"orientation":true},{"index":1,"orientation":true},{"index":2,"orientation":true},)"
    R"({"index":3,"orientation":true}])";

// The first three columns are those of the identity, so last_column alone decides whether the
// placement can be inverted: [0,0,0,1] completes the identity, [0,0,0,0] makes the determinant 0.
std::string placed(const char* kind, const char* entity, const char* last_column) {
  return std::string(R"({")") + kind + R"(":{"entity":)" + entity +
         R"(,"transform":[[1,0,0,0],[0,1,0,0],[0,0,1,0],)" + last_column + R"(],"orientation":true}})";
}

// A line wrapped in n intersection curves, each the leader of the next.
std::string leaders(int n) {
  std::string text = R"({"Line":[[0,0,0],[1,0,0]]})";
  // Each turn wraps the text made so far, so the innermost curve is the one built first and n = 0
  // gives the bare line. One wrap adds two levels of nesting, the outer object and the one it
  // names.
  for (int i = 0; i < n; ++i) {
    text = R"({"IntersectionCurve":{"surface0":)" + kPlane + R"(,"surface1":)" + kPlane + R"(,"leader":)" + text + "}}";
  }
  return text;
}

// Pins down which fault wins when a text has several. The whole text is read before its version is
// compared, so version 2 with a broken record reports the missing field, while version 2 with a
// readable record reports the format.
TEST(BodyText, RefusesUnreadableTextsWithTheirSentences) {
  struct Case {
    std::string text;
    std::string message;
    KernelErrorKind kind;
  };
  // 21 characters long, which explains the column of the trailing text: the added space is column
  // 22 and the x is column 23.
  const std::string valid = R"([1,{"boundaries":[]}])";
  // 127 levels: an edge curve (level 7) whose chain of 59 leaders ends in a
  // line, whose points are at level 9 + 2·59. 128 levels: a revolved curve
  // (level 10) with 58 leaders, the points of the innermost leader's first
  // plane being the first at level 12 + 2·58.
  const std::string deep = R"([1,{"boundaries":[{"vertices":[[0,0,0],[1,0,0]],"edges":[{"vertices":[0,1],"curve":)" +
                           leaders(59) + R"(}],"faces":[]}]}])";
  // The expected column is found from the text itself. Each wrap writes surface0 ahead of its
  // leader, so the last match of the pattern belongs to the innermost curve; the pattern has 22
  // characters, so adding 22 to its zero-based position gives the one-based column of its second
  // bracket, the first at level 128.
  const std::string too_deep =
      R"([1,{"boundaries":[{"vertices":[],"edges":[],"faces":[{"boundaries":[],"orientation":true,"surface":)" +
      placed("RevolutionSurface", (R"({"curve":)" + leaders(58) + R"(,"revolution":[[0,0,0],[0,0,1]]})").c_str(),
             "[0,0,0,1]") +
      "}]}]}]";
  constexpr auto kParse = KernelErrorKind::Parse;
  // Sentences from the reader end in a line and column; those about topology or geometry do not,
  // as they arise after the text was read. Of the wires, index 4 is one past the four edges, and
  // edge 0 forwards followed by edge 1 backwards runs 0 to 1 and then 2 to 1, so the pieces do not
  // join.
  const Case cases[] = {
      {"", "invalid serialized solid: EOF while parsing a value at line 1 column 0", kParse},
      {R"([2,{"boundaries":[]}])", "serialized solid format 2 is not 1", kParse},
      {R"([4294967296,{"boundaries":[]}])",
       "invalid serialized solid: invalid value: integer `4294967296`, expected u32 at line 1 column 11", kParse},
      {R"([2,{"boundaries":[{}]}])", "invalid serialized solid: missing field `vertices` at line 1 column 20", kParse},
      {"[1]", "invalid serialized solid: invalid length 1, expected a tuple of size 2 at line 1 column 3", kParse},
      {R"("body")", R"(invalid serialized solid: invalid type: string "body", expected a tuple of size 2 at line 1 column 6)",
       kParse},
      {valid + " x", "invalid serialized solid: trailing characters at line 1 column 23", kParse},
      {R"([1,{"boundaries":[]},3])", "invalid serialized solid: trailing characters at line 1 column 22", kParse},
      {R"([1,{"id_allocator":{"next":1}}])", "invalid serialized solid: missing field `boundaries` at line 1 column 30",
       kParse},
      {R"([1,{"boundaries":[],"boundaries":[]}])",
       "invalid serialized solid: duplicate field `boundaries` at line 1 column 32", kParse},
      {R"([1,[]])", "invalid serialized solid: invalid length 0, expected struct CompressedSolid with 3 elements at line 1 column 5",
       kParse},
      {R"([1,{"boundaries":[],"id_allocator":{"next":1.0}}])",
       "invalid serialized solid: invalid type: floating point `1.0`, expected u64 at line 1 column 46", kParse},
      {square(kPlane, R"([{"index":1.0,"orientation":true}])"),
       "invalid serialized solid: invalid type: floating point `1.0`, expected u64 at line 1 column 327", kParse},
      {square(kPlane, R"([{"index":-1,"orientation":true}])"),
       "invalid serialized solid: invalid value: integer `-1`, expected u64 at line 1 column 326", kParse},
      {square(R"({"Plane":[[0,0,0],[1,0,0],[0,1,0]],"Sphere":[]})", kLoop),
       "invalid serialized solid: expected value at line 1 column 504", kParse},
      {square(R"({"BsplineSurface":[[[0,0,1,1],[0,0,1,1]],[[[0,0,0],[0,1,0]],[[1,0,0]]]]})", kLoop),
       "invalid serialized solid: The number of control points is irregular at line 1 column 542", kParse},
      {too_deep,
       "invalid serialized solid: recursion limit exceeded at line 1 column " +
           std::to_string(too_deep.rfind(R"("surface0":{"Plane":[[)") + 22),
       kParse},
      {square(kPlane, R"([{"index":4,"orientation":true}])"),
       "invalid serialized solid: The compressed shape refers to a vertex or edge that does not exist.", kParse},
      {square(kPlane, R"([{"index":0,"orientation":true},{"index":1,"orientation":false}])"),
       "invalid serialized solid: This wire is not closed.", kParse},
      {square(kPlane, "[]"), "invalid serialized solid: This wire is empty.", kParse},
      // Geometry that later kernel code would divide by or invert.
      {square(R"({"Plane":[[0,0,0],[1,0,0],[2,0,0]]})", kLoop),
       "invalid serialized solid: face 0 of shell 0 holds a plane whose two directions are parallel", kParse},
      {square(placed("SphericalSurface", R"({"center":[0,0,0],"radius":0})", "[0,0,0,1]"), kLoop),
       "invalid serialized solid: face 0 of shell 0 holds a sphere of radius 0", kParse},
      {square(placed("ToroidalSurface", R"([[0,0,0],2,0])", "[0,0,0,1]"), kLoop),
       "invalid serialized solid: face 0 of shell 0 holds a torus of tube radius 0", kParse},
      {square(placed("SphericalSurface", R"([[0,0,0],1])", "[0,0,0,0]"), kLoop),
       "invalid serialized solid: face 0 of shell 0 holds a placement matrix that cannot be inverted", kParse},
      {square(placed("RevolutedCurve", R"([{"Line":[[1,0,0],[1,0,1]]},[[0,0,0],[0,0,0]]])", "[0,0,0,1]"), kLoop),
       "invalid serialized solid: face 0 of shell 0 holds a revolution about an axis of length 0", kParse},
      {square(R"({"NurbsSurface":[[[0,0,1,1],[0,0,1,1]],[[[0,0,0,1],[0,1,0,1]],[[1,0,0,1],[1,1,0,-2]]]]})", kLoop),
       "invalid serialized solid: face 0 of shell 0 holds a rational control point of weight -2", kParse},
  };
  for (const Case& c : cases) {
    auto read = deserialize_body_operation(c.text);
    // Fatal, because the lines after it ask for an error that a successful read does not have.
    ASSERT_FALSE(read) << c.message;
    EXPECT_EQ(read.error().message, c.message);
    EXPECT_EQ(read.error().kind, c.kind) << c.message;
    EXPECT_FALSE(read.error().hint.has_value());
  }
  // The accepted side of the depth limit: 9 + 2·59 = 127 levels still read, one fewer than the
  // refused text.
  EXPECT_TRUE(deserialize_body_operation(deep));
  // Spaces, tabs and both line end characters are allowed between tokens, although the writer puts
  // none there.
  EXPECT_TRUE(deserialize_body_operation(" [ 1 ,\n\t{ \"boundaries\" : [ ] } ]\r\n"));
  EXPECT_TRUE(deserialize_body_operation(square(kPlane, kLoop)));
  // A record may also be given as an array of its three fields in order, with null for the two
  // optional ones; the empty array refused above lacks even the first.
  EXPECT_TRUE(deserialize_body_operation(R"([1,[[],null,null]])"));
}

TEST(BodyText, WritingRefusesWhatCouldNotBeReadBack) {
  auto shell = topology::testing::unit_cube();
  // The vertex is shared with the faces, so changing it after the shell was built still reaches
  // the solid made from those faces.
  shell.vertices[2].set_point(Point3(1, std::numeric_limits<double>::quiet_NaN(), 0));
  const Solid solid = Solid::new_unchecked({topology::Shell{shell.faces}});
  auto text = serialize_body_operation(make_solid_handle(solid));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind, KernelErrorKind::Unsupported);
  // Only the start and the reason are compared, which leaves open the number under which the bad
  // vertex stands in the table.
  EXPECT_EQ(text.error().message.rfind("cannot serialize the solid: vertex ", 0), 0u) << text.error();
  EXPECT_NE(text.error().message.find("holds a number that is not finite (NaN)"), std::string::npos);

  // A T-mesh point linked to a point outside its mesh cannot be flattened.
  auto a = std::make_shared<geometry::TmeshControlPoint>(Point3(0, 0, 0));
  auto b = std::make_shared<geometry::TmeshControlPoint>(Point3(1, 0, 0));
  // A link from a to b occupies the Right slot of a and the Left slot of b. Both are emptied
  // before connecting, the same order that reading a T-mesh follows.
  a->write()->connection(geometry::TmeshDirection::Right).reset();
  b->write()->connection(geometry::TmeshDirection::Left).reset();
  geometry::TmeshControlPoint::connect(a, b, geometry::TmeshDirection::Right, 1.0).value();
  // The mesh below lists only a, while b is kept alive by the local variable. The writer looks up
  // each neighbour's position in the mesh, finds none for b and gives up, since a link is written
  // as such a position.
  CompressedSolid loose{{topology::CompressedShell{}}, topology::StableIdAllocator{1}};
  loose.boundaries[0].faces.push_back(
      topology::CompressedFace{{}, true, geometry::TsplineSurface(geometry::Tmesh({a}))});
  auto unflattened = serialize_body_operation(make_solid_handle(std::move(loose).to_solid().value()));
  ASSERT_FALSE(unflattened);
  EXPECT_EQ(unflattened.error().kind, KernelErrorKind::Unsupported);
  EXPECT_EQ(unflattened.error().message.rfind("cannot serialize the solid: ", 0), 0u) << unflattened.error();

  // Handles that hold no solid are turned away before any writing, so their sentences come without
  // the "cannot serialize" prefix.
  auto face = serialize_body_operation(make_face_handle(shell.faces[0]));
  ASSERT_FALSE(face);
  EXPECT_EQ(face.error().message, "expected a solid, got a face");
  EXPECT_EQ(face.error().kind, KernelErrorKind::Unsupported);
  auto foreign = serialize_body_operation(ShapeHandle::make<int>(7));
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().message, "shape belongs to another kernel");
}

TEST(BodyText, ACancelledReadDropsTheSolidButReadingFaultsComeFirst) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  // Stays in force to the end of the test, so both reads below run with a token that was cancelled
  // before they began.
  const CancelScope scope(token);
  auto valid = deserialize_body_operation(R"([1,{"boundaries":[]}])");
  ASSERT_FALSE(valid);
  EXPECT_EQ(valid.error().message, "the operation was cancelled");
  EXPECT_EQ(valid.error().kind, KernelErrorKind::Cancelled);
  // Reading fails before the cancellable conversion starts, so the fault in the text is reported
  // rather than the cancellation.
  auto broken = deserialize_body_operation("[1,");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, KernelErrorKind::Parse);
}

// A sound body's record with one corruption applied, as body text.
std::string corrupted_text(const Solid& sound,
                           const std::function<void(topology::CompressedShell&)>& corrupt) {
  // The corruption has to keep indices in range and numbers finite, because the value() calls
  // below need both the conversion and the writing to succeed. A coordinate of 1e308 passes, being
  // still below the largest double, about 1.8e308.
  CompressedSolid record = topology::compress_solid(sound);
  corrupt(record.boundaries[0]);
  return serialize_body_operation(make_solid_handle(std::move(record).to_solid().value())).value();
}

Solid cylinder() {
  // The handle is a temporary that ends with this statement, so the solid is returned by value and
  // not by the pointer into it.
  return std::move(*solid_from_shape(cylinder_operation({0, 0, 0}, {0, 0, 1}, 1, 2).value()).value());
}

// What the text reader of the kernel's slot refuses although the record
// converts: bodies the validity check rejects. Each would otherwise reach
// the operations, which measure and mesh what they are given (a ball of
// four copies of one meridian measured -5.58 and passed).
TEST(BodyText, ReadingForTheKernelRefusesBodiesTheValidityCheckRejects) {
  const Solid box = build_box_solid({0, 0, 0}, {10, 10, 10});
  const Solid ball = build_sphere_solid({0, 0, 0}, 2).value();
  struct Case {
    const char* name;
    std::string text;
    const char* refusal;
  };
  using Shell = topology::CompressedShell;
  // Each corruption changes one side of an agreement and leaves the other: moved vertices no
  // longer meet their curves, and edges given the first curve keep their own vertices.
  const Case cases[] = {
      {"cylinder vertex moved to x = 5", corrupted_text(cylinder(), [](Shell& s) { s.vertices[0].x = 5; }),
       "invalid serialized solid: face 0: wire 0 edge 0 does not end at its vertex"},
      {"cylinder vertex at 1e308", corrupted_text(cylinder(), [](Shell& s) { s.vertices[0].x = 1e308; }),
       "invalid serialized solid: face 0: wire 0 edge 0 does not end at its vertex"},
      {"box vertices all at the origin",
       corrupted_text(box, [](Shell& s) { for (Point3& p : s.vertices) p = Point3(0, 0, 0); }),
       "invalid serialized solid: face 0: wire 0 edge 0 does not end at its vertex"},
      {"ball edges all on one curve",
       corrupted_text(ball, [](Shell& s) { for (auto& e : s.edges) e.curve = s.edges[0].curve; }),
       "invalid serialized solid: face 0: wire 0 edge 1 coincides with another edge"},
      {"box faces repeated 50 times",
       corrupted_text(box, [](Shell& s) {
         // Copied first, because inserting a vector's own range into itself would read through
         // iterators that a reallocation has made invalid.
         const auto faces = s.faces;
         // Starts at 1 since the original faces count as the first repetition: 49 insertions turn
         // the 6 faces into 300, and each edge is then used far more than twice.
         for (int k = 1; k < 50; ++k) s.faces.insert(s.faces.end(), faces.begin(), faces.end());
       }),
       "invalid serialized solid: shell 0 is not closed (Irregular)"},
  };
  for (const Case& c : cases) {
    auto read = deserialize_valid_body_operation(c.text);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().kind, KernelErrorKind::Parse) << c.name;
    // Compared as a prefix, so the check may add detail after the part that matters here.
    EXPECT_EQ(read.error().message.rfind(c.refusal, 0), 0u) << c.name << ": " << read.error().message;
    // The record itself reads: only the check refuses it.
    EXPECT_TRUE(deserialize_body_operation(c.text)) << c.name;
  }
  // The counterpart of the refusals: without it, a check that rejected everything would pass the
  // test. The solid is copied because the handle takes one of its own.
  for (const Solid* sound : {&box, &ball}) {
    const std::string text = serialize_body_operation(make_solid_handle(Solid(*sound))).value();
    EXPECT_TRUE(deserialize_valid_body_operation(text));
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
