/*
 * Checks the compact result and the rounding by comparing serialized JSON text. Most cases go
 * through the compact helper, which parses a literal reply, and member_text, which picks one
 * member of the result. Expected texts have their object keys in alphabetical order, whatever
 * order the input used.
 */
#include "apps/mcp/tools/quality/surface_compact.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// The reply must be valid JSON, since the parse result is unwrapped without a check.
json::Value compact(std::string_view reply, std::uint64_t max_listed,
                    std::optional<std::string> report = std::nullopt) {
  return compact_surface_result(json::parse(reply).value(), max_listed, report);
}

// The marker has no quotes, so it differs from a member holding that same string, which would be
// printed with quotes.
std::string member_text(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m != nullptr ? json::to_text(*m) : std::string("(absent)");
}

TEST(CompactSurfaceResult, FailingEdgesWorstFirstCutWithTheirCount) {
  struct Row {
    std::string_view edges;
    std::uint64_t max_listed;
    std::string_view failing;
    std::string_view not_listed;
    std::string_view passing;
  };
  // In the first row only the boolean true passes. The number 3 and the edge with a string flag
  // both have continuity rank 0 and measure 0.0, so they keep their input order, ahead of G0 and
  // then G1. The later rows cover a list exactly at the limit, one over it, a limit of 0, and an
  // object in place of the edge array.
  const Row rows[] = {
      {R"([{"passes": true}, {"passes": false, "achieved": "G1"}, {"achieved": "G0"}, 3, {"passes": "true"}])", 20,
       R"([3,{"passes":"true"},{"achieved":"G0"},{"achieved":"G1","passes":false}])", "(absent)", "1"},
      {R"([{"e": 1}, {"e": 2}])", 2, R"([{"e":1},{"e":2}])", "(absent)", "0"},
      {R"([{"e": 1}, {"e": 2}, {"e": 3}])", 2, R"([{"e":1},{"e":2}])",
       R"("1 more failing edges not listed; raise max_listed or use report_path")", "0"},
      {R"([{"e": 1}, {"passes": true}])", 0, "[]", R"("1 more failing edges not listed; raise max_listed or use report_path")", "1"},
      {R"({"e": 1})", 0, "[]", "(absent)", "0"},
  };
  for (const Row& r : rows) {
    const json::Value c = compact(R"({"edges": )" + std::string(r.edges) + "}", r.max_listed);
    EXPECT_EQ(member_text(c, "failingEdges"), r.failing) << r.edges;
    EXPECT_EQ(member_text(c, "failingEdgesNotListed"), r.not_listed) << r.edges;
    EXPECT_EQ(member_text(c, "passingEdges"), r.passing) << r.edges;
  }
}

// Face 1 has only knot jumps and face 5 a lower-case "g1", and neither makes a face notable. Faces
// 3 and 4 both have issues without being weak, so the ripple count decides: 6 comes before 5. Face
// 2 is notable only through its controlNet member, sorts last and falls to the limit of 2.
TEST(CompactSurfaceResult, NotableFacesKeepFiveOfEachLongList) {
  const json::Value c = compact(R"({"faces": [
      {"id": 1, "knotJumps": [1, 2, 3, 4, 5, 6, 7]},
      {"id": 2, "controlNet": null},
      {"id": 3, "sliver": true, "knotJumps": [1, 2, 3, 4, 5, 6, 7], "ripples": [1, 2, 3, 4, 5]},
      {"id": 4, "ripples": [1, 2, 3, 4, 5, 6], "singularities": [1, 2, 3, 4, 5, 6, 7, 8]},
      {"id": 5, "internalContinuity": "g1"}]})",
                                2);
  // Five ripples on face 3 are exactly the limit, so they stay whole and get no NotListed member.
  EXPECT_EQ(member_text(c, "notableFaces"),
            R"([{"id":4,"ripples":[1,2,3,4,5],"ripplesNotListed":1,"singularities":[1,2,3,4,5],"singularitiesNotListed":3},)"
            R"({"id":3,"knotJumps":[1,2,3,4,5],"knotJumpsNotListed":2,"ripples":[1,2,3,4,5],"sliver":true}])");
  EXPECT_EQ(member_text(c, "notableFacesNotListed"), "1");  // the control-net face
}

TEST(CompactSurfaceResult, ReplyGroupsGiveOneExampleEachAndLoseTheirIndexes) {
  const std::string issues = R"([{"n": 0}, {"n": 1}, {"n": 2}, {"n": 3}, {"n": 4}])";
  // The first three groups have no usable index: a float, a negative number and one equal to the
  // issue count. They use none of the two slots, so groups c and d both supply issue 2 and nothing
  // is left for e. The entry 7 is not an object and passes through unchanged.
  const json::Value c = compact(R"({"issues": )" + issues + R"(, "summary": {"failing": 0, "groups": [
      {"rule": "gap", "issues": [3.0]}, {"rule": "a", "issues": [-1]}, {"rule": "b", "issues": [5]},
      {"rule": "c", "issues": [2, 0]}, {"rule": "d", "issues": [2]}, 7, {"rule": "e", "issues": [1]}]}})",
                                2);
  EXPECT_EQ(member_text(c, "issues"), R"([{"n":2},{"n":2}])");  // examples are not de-duplicated
  EXPECT_EQ(member_text(c, "issueGroups"),
            R"([{"rule":"gap"},{"rule":"a"},{"rule":"b"},{"rule":"c"},{"rule":"d"},7,{"rule":"e"}])");
  EXPECT_EQ(member_text(c, "summary"), R"({"failing":0})");
  EXPECT_EQ(member_text(c, "issuesNotListed"),
            R"("3 more issues not listed (issues shows one example per group); the groups above count them; report_path has every one")");
}

TEST(CompactSurfaceResult, WithoutReplyGroupsIssuesAreCountedByKindAndListedBySeverity) {
  // An empty groups array counts as no groups, so the issues are grouped here. The bare 4 falls
  // under "issue" and the empty kind forms its own group; both lack a severity and count as infos.
  // Those two and the first issue tie in severity, so the earliest of them takes the third slot.
  const json::Value c = compact(R"({"summary": {"groups": []}, "issues": [
      {"kind": "gap", "severity": "info", "n": 1}, {"kind": "sliver", "severity": "warning", "n": 2},
      {"kind": "gap", "severity": "error", "n": 3}, 4, {"kind": "", "n": 5}]})",
                                3);
  EXPECT_EQ(member_text(c, "issueGroups"),
            R"([{"count":2,"errors":1,"infos":1,"kind":"gap","warnings":0},{"count":1,"errors":0,"infos":0,"kind":"sliver","warnings":1},)"
            R"({"count":1,"errors":0,"infos":1,"kind":"issue","warnings":0},{"count":1,"errors":0,"infos":1,"kind":"","warnings":0}])");
  EXPECT_EQ(member_text(c, "issues"), R"([{"kind":"gap","n":3,"severity":"error"},{"kind":"sliver","n":2,"severity":"warning"},{"kind":"gap","n":1,"severity":"info"}])");
  EXPECT_EQ(member_text(c, "issuesNotListed"),
            R"("2 more issues not listed (issues shows one example per group); raise max_listed or use report_path")");
  // Only groups that were moved to issueGroups are erased, so the empty array stays in the
  // summary.
  EXPECT_EQ(member_text(c, "summary"), R"({"groups":[]})");
}

TEST(CompactSurfaceResult, AnyReplyGivesTheFiveListsAndTheReportPath) {
  // The closing brace is left off so that each row can add further members. The byte 0xFF is not
  // valid UTF-8 and comes back as U+FFFD, written here as its three bytes in an ordinary literal
  // because a raw one takes no escapes.
  const std::string lists =
      R"({"failingEdges":[],"issueGroups":[],"issues":[],"notableFaces":[],"passingEdges":0,"reportPath":"/r/a)"
      "\xEF\xBF\xBD.json\"";
  const std::pair<std::string_view, std::string> rows[] = {
      {"null", lists + "}"},
      {"[]", lists + "}"},
      {R"({"edges": 1, "faces": {}, "issues": "x", "summary": 3, "other": 1})", lists + R"(,"summary":3})"},
  };
  for (const auto& [reply, text] : rows) {
    EXPECT_EQ(json::to_text(compact(reply, 20, std::string("/r/a\xff.json"))), text) << reply;
  }
}

TEST(RoundSignificant, FiveSignificantDigitsOnFloatsOnly) {
  // 99999.5 rounds up into the next power of ten, and 123456 stays whole because it is an integer,
  // unlike 123456.7. The last row shows that nested values are reached too.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"0.123456789", "0.12346"}, {"1234.5678", "1234.6"}, {"-0.00098765432", "-0.00098765"},
      {"123456.7", "123460.0"},   {"99999.5", "100000.0"}, {"2.0", "2.0"},
      {"123456", "123456"},       {"-0.0", "-0.0"},        {"1e-310", "1e-310"},
      // The scale is a power of ten, so large values keep its rounding error.
      {"[1.23456, {\"a\": 9.87654e20}]", "[1.2346,{\"a\":9.876500000000001e20}]"},
  };
  for (const auto& [in, out] : rows) {
    json::Value v = json::parse(in).value();
    round_significant(v);
    EXPECT_EQ(json::to_text(v), out) << in;
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
