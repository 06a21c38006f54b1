/*
 * Feeds hand-written JSON through record_from_text and checks what comes out at three stages: the
 * reader's refusals, the text written back by record_text, and the result of to_solid. Faults in
 * syntax or member shape are expected from the reader, while wrong indices and open wires must
 * pass it and fail in the conversion. The lens helper builds the shared one-face shell, so a case
 * varies its face boundary or adds shell members.
 */
#include "kernel/adapter/bodies/body_record_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kernel/topology/topology_error.hpp"

namespace vantorel::kernel::adapter::bodies {
namespace {

// A shell of two vertices joined by two edges (0 → 1 and 0 → 1) and one face
// over `boundary`, plus `extra` members.
std::string lens(const std::string& boundary, const std::string& extra = "") {
  // Both edges run from vertex 0 to vertex 1 along the same line, so a wire closes only when it
  // takes one of them reversed. The boundary text lands inside the face's list of wires, and extra
  // must begin with a comma because it follows the faces member directly.
  return R"({"boundaries":[{"vertices":[[0,0,0],[1,0,0]],"edges":[)"
         R"({"vertices":[0,1],"curve":{"Line":[[0,0,0],[1,0,0]]}},{"vertices":[0,1],"curve":{"Line":[[0,0,0],[1,0,0]]}}],)"
         R"("faces":[{"boundaries":[)" +
         boundary + R"(],"orientation":true,"surface":{"Plane":[[0,0,0],[1,0,0],[0,1,0]]}}])" + extra + "}]}";
}

TEST(BodyRecordText, ConvertsOnlyConsistentIndexTables) {
  // No error means that the conversion must succeed.
  struct Case {
    std::string text;
    std::optional<topology::TopologyError> error;
  };
  // Edge 0 leads from vertex 0 to 1 and edge 1 reversed leads back from 1 to 0, so the wire ends
  // where it began.
  const std::string forward_back = R"([{"index":0,"orientation":true},{"index":1,"orientation":false}])";
  // Edge 0 ends at vertex 1 but edge 1 taken forward starts at vertex 0, which breaks the chain.
  const std::string forward_forward = R"([{"index":0,"orientation":true},{"index":1,"orientation":true}])";
  // Index 2 is one past the two edges of the lens. The last two cases have a single vertex: an
  // edge from 0 to 0 is SameVertex, and one from 0 to 1 points past the list.
  const Case cases[] = {
      {lens(forward_back), std::nullopt},
      {lens(forward_forward), topology::TopologyError::NotClosedWire},
      {lens("[]"), topology::TopologyError::EmptyWire},
      {lens(R"([{"index":2,"orientation":true}])"), topology::TopologyError::InvalidIndex},
      {R"({"boundaries":[{"vertices":[[0,0,0]],"edges":[{"vertices":[0,0],"curve":{"Line":[[0,0,0],[1,0,0]]}}],"faces":[]}]})",
       topology::TopologyError::SameVertex},
      {R"({"boundaries":[{"vertices":[[0,0,0]],"edges":[{"vertices":[0,1],"curve":{"Line":[[0,0,0],[1,0,0]]}}],"faces":[]}]})",
       topology::TopologyError::InvalidIndex},
  };
  for (const Case& c : cases) {
    auto record = record_from_text(c.text);
    // Reading must succeed in the failing cases too, which pins the index and closure checks to
    // to_solid.
    ASSERT_TRUE(record) << c.text << "\n" << record.error().text();
    auto solid = std::move(record).value().to_solid();
    if (c.error) {
      ASSERT_FALSE(solid) << c.text;
      EXPECT_EQ(solid.error(), *c.error) << c.text;
    } else {
      EXPECT_TRUE(solid) << c.text;
    }
  }
}

TEST(BodyRecordText, ReadsEitherFormWithOptionalMembersAbsentOrNull) {
  // An empty written text marks the case that is checked through a solid instead of by its text.
  struct Case {
    std::string text;
    std::string written;
  };
  const std::string loop = R"([{"index":0,"orientation":true},{"index":1,"orientation":false}])";
  // The array form takes members by position and may stop early: [9] is the id allocator and the
  // attributes are missing. The id 5 survives although the shell has no faces, since reading does
  // not compare list lengths. The unknown member note is skipped.
  const Case cases[] = {
      {"[[],null,null]", R"({"boundaries":[]})"},
      {R"({"id_allocator":null,"boundaries":[],"attributes":null,"note":{"a":[1,{}]}})", R"({"boundaries":[]})"},
      {"[[[[],[],[],null,null,[5]]],[9]]",
       R"({"boundaries":[{"vertices":[],"edges":[],"faces":[],"face_stable_ids":[5]}],"id_allocator":{"next":9}})"},
      {lens(loop, R"(,"vertex_stable_ids":[3],"face_stable_ids":[8,9])"), ""},
  };
  for (const Case& c : cases) {
    auto record = record_from_text(c.text);
    ASSERT_TRUE(record) << c.text << "\n" << record.error().text();
    if (!c.written.empty()) {
      EXPECT_EQ(record_text(record.value()).value(), c.written) << c.text;
      continue;
    }
    // A short id list leaves the rest at 0, a long one has its surplus
    // dropped; the solid's own record then lists all three.
    auto solid = std::move(record).value().to_solid();
    ASSERT_TRUE(solid);
    const topology::CompressedSolid again = topology::compress_solid(solid.value());
    EXPECT_EQ(again.boundaries[0].vertex_stable_ids, (std::vector<std::uint64_t>{3, 0}));
    EXPECT_EQ(again.boundaries[0].edge_stable_ids, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(again.boundaries[0].face_stable_ids, (std::vector<std::uint64_t>{8}));
  }
}

TEST(BodyRecordText, RefusesMalformedRecordsNamingTheRecord) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Arrays may omit only optional members at the end: an empty solid lacks its boundaries and a
  // shell of two members lacks its faces. Ids also refuse 1e0, which is a floating point number
  // despite its whole value, and null inside an id list, although null for the whole list means
  // absent.
  const Case cases[] = {
      {"[]", "invalid length 0, expected struct CompressedSolid with 3 elements"},
      {R"({"boundaries":{}})", "invalid type: map, expected a sequence"},
      {R"({"boundaries":[[[],[]]]})", "invalid length 2, expected struct CompressedShell with 6 elements"},
      {R"({"boundaries":[{"vertices":[],"edges":[],"faces":[],"faces":[]}]})", "duplicate field `faces`"},
      {R"({"boundaries":[{"vertices":[],"edges":[{"vertices":[0],"curve":{"Line":[[0,0,0],[1,0,0]]}}],"faces":[]}]})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"boundaries":[{"vertices":[],"edges":[{"vertices":[0,1,2],"curve":{"Line":[[0,0,0],[1,0,0]]}}],"faces":[]}]})",
       "trailing characters"},
      {R"({"boundaries":[{"vertices":[],"edges":[{"vertices":[0,1e0],"curve":{"Line":[[0,0,0],[1,0,0]]}}],"faces":[]}]})",
       "invalid type: floating point `1.0`, expected u64"},
      {R"({"boundaries":[{"vertices":[],"edges":[],"faces":[{"boundaries":[[[0]]],"orientation":true,"surface":{"Plane":[[0,0,0],[1,0,0],[0,1,0]]}}]}]})",
       "invalid length 1, expected struct CompressedEdgeIndex with 2 elements"},
      {R"({"boundaries":[{"vertices":[],"edges":[],"faces":[],"vertex_stable_ids":[null]}]})",
       "invalid type: null, expected u64"},
      {R"({"boundaries":[],"id_allocator":7})", "invalid type: integer `7`, expected struct StableIdAllocator"},
  };
  for (const Case& c : cases) {
    auto record = record_from_text(c.text);
    ASSERT_FALSE(record) << c.text;
    EXPECT_EQ(record.error().message, c.error) << c.text;
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter::bodies
