/*
 * Pins the JSON form of the cached body, thread and hole records, and the rules by which a box or
 * a volume is kept or becomes none. Sample texts are read into records, written and read again for
 * comparison, and altered copies of the samples must be refused with a known sentence. Two
 * templates reduce a parse to a message or a value, so the tests deal in plain strings and
 * records. The samples are shared, so changing one also affects the spliced and positional texts
 * compared with it.
 */
#include "core/regen/report/cached_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/json/json.hpp"

namespace vantorel::core::regen {
namespace {

// Turns a parse into one string: the reader's message on refusal, or the marker "(read)" on
// success, which then shows up in the failed comparison.
template <class T>
std::string refusal(const std::string& text) {
  auto read = base::json::from_text<T>(text);
  return read.has_value() ? "(read)" : read.error().message;
}

// A refused text marks the test as failed and yields a default-built T, so the expectations after
// it still run.
template <class T>
T read(const std::string& text) {
  auto r = base::json::from_text<T>(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r.has_value() ? "" : r.error().message);
  return r.has_value() ? std::move(r.value()) : T{};
}

// Each refusal as the reader words it, without the position that follows.
void expect_refusal(const std::string& got, const std::string& start, const std::string& input) {
  // Compares only as many characters as start holds, so an empty start matches any message.
  EXPECT_EQ(got.substr(0, start.size()), start) << input << "\n  got: " << got;
}

// Holds integers where the record has doubles, so the written form differs from this text: 6 comes
// back as 6.0.
const std::string kBody =
    R"({"id":"b1","name":"Body 1","bbox":[[0,0,0],[1,2,3]],"faceCount":6,"edgeCount":12,"triangleCount":12,"volume":6,"warning":null})";
const std::string kThread =
    R"({"feature":"h1","body":"b1","internal":true,"standard":"iso","designation":"M6","class":"6H","major":6,"minor":4.917,"pitch":1,"origin":[0,0,0],"axis":[0,0,-1],"length":10,"modeled":false,"leftHand":false,"through":false,"wall":2.5})";
const std::string kHole =
    R"({"feature":"h1","body":"b1","kind":"tapped","standard":"iso","size":"M6","fit":null,"origin":[1,2,3],"axis":[0,0,-1],"diameter":5,"depth":12,"through":false,"drillPoint":118,"counterbore":null,"countersink":null,"counterdrill":null,"thread":"M6x1.0 - 6H","callout":["M6x1.0 - 6H","5 x 12"],"wizard":true})";

// Replaces the first occurrence only. When from is not found, the expectation names it and replace
// then throws std::out_of_range, so an unaltered text cannot pass for an altered one.
std::string with(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(CachedRecords, WrittenWithEveryKeyInOrderAndReadBack) {
  const CachedBody body = read<CachedBody>(kBody);
  EXPECT_EQ(base::json::to_text(body),
            R"({"id":"b1","name":"Body 1","bbox":[[0.0,0.0,0.0],[1.0,2.0,3.0]],"faceCount":6,"edgeCount":12,"triangleCount":12,"volume":6.0,"warning":null})");
  // A body that keeps a fitted face says so; one without writes as before.
  CachedBody fitted = body;
  fitted.fit = 2e-5;
  // An empty fit left no key in the text above, while the empty warning was written as null.
  EXPECT_NE(base::json::to_text(fitted).find(R"("warning":null,"fit":)"), std::string::npos);
  EXPECT_EQ(read<CachedBody>(base::json::to_text(fitted)), fitted);
  const CachedThread thread = read<CachedThread>(kThread);
  EXPECT_EQ(read<CachedThread>(base::json::to_text(thread)), thread);
  const CachedHole hole = read<CachedHole>(kHole);
  const std::string written = base::json::to_text(hole);
  EXPECT_EQ(read<CachedHole>(written), hole);
  // All eighteen keys, in declaration order, none as null.
  std::vector<std::string> keys;
  // Steps from one quoted string to the next and keeps those followed by a colon. In
  // {"feature":"h1", the quotes at 1 and 9 enclose a key, since a colon stands at 10; those at 11
  // and 14 enclose a value, since a comma follows. Escaped quotes are not recognised, so the
  // sample's strings must hold none.
  for (std::size_t at = written.find("\""); at != std::string::npos;) {
    const auto end = written.find('"', at + 1);
    if (written[end + 1] == ':') keys.push_back(written.substr(at + 1, end - at - 1));
    at = written.find('"', end + 1);
  }
  const std::vector<std::string> want = {"feature", "body", "kind", "standard", "size", "fit", "origin", "axis", "diameter",
                                         "depth", "through", "drillPoint", "counterbore", "countersink", "counterdrill",
                                         "thread", "callout", "wizard"};
  EXPECT_EQ(keys, want);
  EXPECT_NE(written.find(R"("fit":null)"), std::string::npos);

  // Non-finite numbers are written as null: a required one then no longer reads.
  CachedHole bad = hole;
  bad.diameter = std::numeric_limits<double>::infinity();
  bad.depth = std::nan("");
  const std::string bad_text = base::json::to_text(bad);
  EXPECT_NE(bad_text.find(R"("diameter":null)"), std::string::npos);
  // depth is null here as well, but it is optional and reads as none; the required diameter is
  // what gets the text refused.
  expect_refusal(refusal<CachedHole>(bad_text), "invalid type: null, expected f64", bad_text);
}

TEST(CachedRecords, AbsentAndNullOptionalsReadAlike) {
  const std::string bare = R"({"id":"b","name":"n","faceCount":1,"edgeCount":2,"triangleCount":3})";
  const CachedBody body = read<CachedBody>(bare);
  EXPECT_FALSE(body.bbox || body.volume || body.warning);
  EXPECT_EQ(read<CachedBody>(R"({"id":"b","name":"n","bbox":null,"faceCount":1,"edgeCount":2,"triangleCount":3,"volume":null,"warning":null})"),
            body);
  const std::string bare_hole =
      R"({"feature":"h","body":"b","kind":"simple","origin":[0,0,0],"axis":[0,0,1],"diameter":5,"through":true,"callout":[],"wizard":false})";
  const CachedHole hole = read<CachedHole>(bare_hole);
  EXPECT_FALSE(hole.depth || hole.drill_point || hole.counterbore || hole.countersink || hole.counterdrill || hole.thread ||
               hole.standard || hole.size || hole.fit);
  EXPECT_TRUE(hole.callout.empty());
  // Integers read as floats; extra keys of any kind are skipped.
  EXPECT_EQ(read<CachedHole>(with(bare_hole, R"("wizard":false)", R"("wizard":false,"x":{"a":[[1],[2,[3]]]})")), hole);
  EXPECT_EQ(read<CachedThread>(kThread).major, 6.0);

  // The positional form reads like the object form.
  const CachedBody positional = read<CachedBody>(R"(["b1","Body 1",[[0,0,0],[1,2,3]],6,12,12,6,null])");
  // The array has eight elements for nine fields: the last one, fit, may be left off, while an
  // array of seven is refused.
  EXPECT_EQ(positional, read<CachedBody>(kBody));
  // An array cannot leave out an optional in the middle, so null holds its place: the three after
  // "simple" are standard, size and fit.
  const CachedHole hole_positional =
      read<CachedHole>(R"(["h","b","simple",null,null,null,[0,0,0],[0,0,1],5,null,true,null,null,null,null,null,[],false])");
  EXPECT_EQ(hole_positional, hole);
}

TEST(CachedRecords, Refusals) {
  struct Row {
    int record;  // 0 body, 1 thread, 2 hole
    std::string text;
    const char* start;
  };
  // A row built by with() alters one spot of a sample that otherwise reads, which ties the refusal
  // to that spot. Where several required keys are missing, the first in declaration order is
  // named: the body text without id and name complains of id.
  const Row rows[] = {
      {0, with(kBody, R"("faceCount":6,)", ""), "missing field `faceCount`"},
      {0, R"({"faceCount":1,"edgeCount":2,"triangleCount":3})", "missing field `id`"},
      {0, with(kBody, R"("faceCount":6)", R"("faceCount":12.0)"),
       "invalid type: floating point `12.0`, expected usize"},
      {0, with(kBody, R"("faceCount":6)", R"("faceCount":-1)"),
       "invalid value: integer `-1`, expected usize"},
      {0, with(kBody, R"("faceCount":6)", R"("faceCount":"12")"),
       "invalid type: string \"12\", expected usize"},
      {0, with(kBody, R"([[0,0,0],[1,2,3]])", R"([[0,0,0]])"),
       "invalid length 1, expected an array of length 2"},
      {0, with(kBody, R"([[0,0,0],[1,2,3]])", R"([[0,0],[1,2,3]])"),
       "invalid length 2, expected an array of length 3"},
      {0, R"(["b1","Body 1",null,6,12,12,6])",
       "invalid length 7, expected struct CachedBody with 9 elements"},
      {0, R"(["b1","Body 1",null,6,12,12,6,null,null,1])", "trailing characters"},
      {0, R"("b1")", "invalid type: string \"b1\", expected struct CachedBody"},
      {1, with(kThread, R"("leftHand")", R"("leftHanded")"), "missing field `leftHand`"},
      {1, with(kThread, R"("body":"b1")", R"("body":"b1","feature":"h2")"),
       "duplicate field `feature`"},
      {1, with(kThread, R"("internal":true)", R"("internal":1)"),
       "invalid type: integer `1`, expected a boolean"},
      {1, with(kThread, R"("origin":[0,0,0])", R"("origin":[0,0])"),
       "invalid length 2, expected an array of length 3"},
      {1, with(kThread, R"("major":6)", R"("major":null)"), "invalid type: null, expected f64"},
      {1, R"(["h1","b1",true,"iso","M6","6H",6,4.9,1,[0,0,0],[0,0,1],10,false,false,false])",
       "invalid length 15, expected struct CachedThread with 16 elements"},
      {2, with(kHole, R"("callout":["M6x1.0 - 6H","5 x 12"],)", ""), "missing field `callout`"},
      {2,
       R"({"body":"b","kind":"simple","origin":[0,0,0],"axis":[0,0,1],"diameter":5,"through":true,"callout":[]})",
       "missing field `feature`"},
      {2, with(kHole, R"("origin":[1,2,3])", R"("origin":[1,2])"),
       "invalid length 2, expected an array of length 3"},
      {2, with(kHole, R"("counterbore":null)", R"("counterbore":[1,2,3])"), ""},
      {2, with(kHole, R"("axis":[0,0,-1])", R"("axis":[0,null,-1])"),
       "invalid type: null, expected f64"},
      {2, with(kHole, R"("diameter":5)", R"("diameter":"5")"),
       "invalid type: string \"5\", expected f64"},
      {2, with(kHole, R"("through":false)", R"("through":1)"),
       "invalid type: integer `1`, expected a boolean"},
      {2, with(kHole, R"("feature":"h1")", R"("feature":"h1","feature":"h1")"),
       "duplicate field `feature`"},
      {2,
       R"(["h","b","simple",null,null,null,[0,0,0],[0,0,1],5,null,true,null,null,null,null,null,[]])",
       "invalid length 17, expected struct CachedHole with 18 elements"},
      {2, R"(7)", "invalid type: integer `7`, expected struct CachedHole"},
  };
  for (const Row& row : rows) {
    // The type must be known at compile time, so the record number selects a template instance;
    // anything but 0 and 1 is read as a hole.
    const std::string got = row.record == 0   ? refusal<CachedBody>(row.text)
                            : row.record == 1 ? refusal<CachedThread>(row.text)
                                              : refusal<CachedHole>(row.text);
    // The counterbore row has an empty start, which the prefix check below accepts for any string;
    // this line is what proves that row refused.
    EXPECT_NE(got, "(read)") << row.text;
    expect_refusal(got, row.start, row.text);
  }
  // Lists: empty is fine, null is not a sequence.
  EXPECT_TRUE(read<std::vector<CachedThread>>("[]").empty());
  expect_refusal(refusal<std::vector<CachedThread>>("null"), "invalid type: null, expected a sequence", "null");
}

TEST(CachedRecords, BoxAndVolumeAsKept) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(cached_bbox({0, 0, 0}, {1, 1, 1}).has_value());
  // Only x is compared; y and z may be reversed.
  EXPECT_TRUE(cached_bbox({0, 5, 5}, {1, 1, 1}).has_value());
  EXPECT_FALSE(cached_bbox({2, 0, 0}, {1, 1, 1}).has_value());
  EXPECT_FALSE(cached_bbox({inf, inf, inf}, {-inf, -inf, -inf}).has_value());
  // x is in order here, 0 to 1, so the none comes from the NaN in z: a coordinate whose order is
  // not compared must still be finite.
  EXPECT_FALSE(cached_bbox({0, 0, std::nan("")}, {1, 1, 1}).has_value());
  EXPECT_EQ(cached_volume(2.5), 2.5);
  EXPECT_EQ(cached_volume(std::nullopt), std::nullopt);
  // An infinite volume ends up the same as an absent one, which matches the text form, where a
  // non-finite number becomes null.
  EXPECT_EQ(cached_volume(inf), std::nullopt);
}

}  // namespace
}  // namespace vantorel::core::regen
