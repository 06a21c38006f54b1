// The sweep body read as a feature body (below the "type" tag, buffered):
// its keys, the path and helix records in both forms, the written form and
// equality.
#include "core/part/features/sweep.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "base/json/json.hpp"
#include "core/part/values/writing.hpp"

namespace vantorel::core::part {
namespace {

// The feature body as the feature envelope reaches it.
using SweepBody = std::variant<Sweep>;

}  // namespace
}  // namespace vantorel::core::part

namespace vantorel::base::json {
template <>
struct Mapping<core::part::SweepBody> : EnumMapping<core::part::SweepBody> {
  static const Enum<core::part::SweepBody>& description() {
    static const Enum<core::part::SweepBody> e("FeatureKind", internally_tagged("type"),
                                               {newtype_variant("sweep")});
    return e;
  }
};
}  // namespace vantorel::base::json

namespace vantorel::core::part {
namespace {

// `members` are the sweep's members after "type".
base::Result<Sweep, std::string> read_sweep(const std::string& members) {
  const std::string text =
      members.empty() ? R"({"type":"sweep"})" : R"({"type":"sweep",)" + members + "}";
  auto value = base::json::parse(text);
  if (!value) return base::Err(value.error().message);
  auto body = base::json::from_value<SweepBody>(value.value());
  if (!body) return base::Err(body.error().message);
  return std::get<0>(std::move(body).value());
}

std::string refusal(const std::string& members) {
  auto r = read_sweep(members);
  return r ? std::string("accepted") : r.error();
}

std::string written(const Sweep& s) {
  base::json::Writer w(compact_options());
  w.begin_object();
  w.key("type");
  w.string("sweep");
  base::json::Mapping<Sweep>::record().write_members(w, s);
  w.end_object();
  return std::move(w).text();
}

struct Row {
  const char* members;
  const char* expected;
};

TEST(SweepTest, Refusals) {
  const Row rows[] = {
      {R"("sketch":"p")", "missing field `path`"},
      {R"("path":{})", "missing field `sketch`"},
      {"", "missing field `sketch`"},
      {R"("sketch":"p","path":{},"profile":"p")",
       "unknown field `profile`, expected one of `sketch`, `path`, `orientation`, `operation`, "
       "`target`"},
      {R"("sketch":5,"path":{})", "invalid type: integer `5`, expected a string"},
      {R"("sketch":"p","path":5)", "invalid type: integer `5`, expected struct SweepPath"},
      {R"("sketch":"p","path":null)", "invalid type: null, expected struct SweepPath"},
      {R"("sketch":"p","path":{"curve":[]})",
       "unknown field `curve`, expected one of `plane`, `start`, `segments`, `helix`"},
      {R"("sketch":"p","path":[null,null,null,null,null])",
       "invalid length 5, expected 4 elements in sequence"},
      {R"("sketch":"p","path":{"start":[0]})", "invalid length 1, expected an array of length 2"},
      {R"("sketch":"p","path":{"segments":{"line":[0,1]}})",
       "invalid type: map, expected a sequence"},
      {R"("sketch":"p","path":{"segments":["line"]})",
       "invalid type: unit variant, expected newtype variant"},
      {R"("sketch":"p","path":{"plane":5})", "invalid type: integer `5`, expected struct Plane"},
      {R"("sketch":"p","path":{"helix":"coil"})",
       "invalid type: string \"coil\", expected struct Helix"},
      {R"("sketch":"p","path":{"helix":{"radius":5,"turns":3}})", "missing field `pitch`"},
      {R"("sketch":"p","path":{"helix":{}})", "missing field `radius`"},
      {R"("sketch":"p","path":{"helix":[5,2]})",
       "invalid length 2, expected struct Helix with 6 elements"},
      {R"("sketch":"p","path":{"helix":[]})",
       "invalid length 0, expected struct Helix with 6 elements"},
      {R"("sketch":"p","path":{"helix":[5,2,3,"X",[0,0,0],false,1]})",
       "invalid length 7, expected 6 elements in sequence"},
      {R"("sketch":"p","path":{"helix":{"radius":5,"pitch":2,"turns":3,"axis":"z"}})",
       "unknown variant `z`, expected one of `X`, `Y`, `Z`"},
      {R"("sketch":"p","path":{"helix":{"radius":5,"pitch":2,"turns":3,"leftHanded":"yes"}})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"("sketch":"p","path":{"helix":{"radius":5,"pitch":2,"turns":3,"handed":"left"}})",
       "unknown field `handed`, expected one of `radius`, `pitch`, `turns`, `axis`, `origin`, "
       "`leftHanded`"},
      {R"("sketch":"p","path":{"helix":{"radius":5,"pitch":2,"turns":3,"origin":[0,0]}})",
       "invalid length 2, expected an array of length 3"},
      {R"("sketch":"p","path":{"helix":{"radius":true,"pitch":2,"turns":3}})",
       "data did not match any variant of untagged enum Expr"},
      {R"("sketch":"p","path":{},"orientation":"Frenet")",
       "unknown variant `Frenet`, expected `frenet` or `fixed`"},
      {R"("sketch":"p","path":{},"orientation":{"fixed":1})",
       "invalid type: integer `1`, expected unit"},
      {R"("sketch":"p","path":{},"operation":"Cut")",
       "unknown variant `Cut`, expected one of `new`, `add`, `cut`, `intersect`"},
      {R"("sketch":"p","path":{},"target":0)", "invalid type: integer `0`, expected a string"},
      // Key order: `orientation` sorts before `path` and `sketch`.
      {R"("sketch":1,"path":{"curve":1},"orientation":"spin")",
       "unknown variant `spin`, expected `frenet` or `fixed`"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(refusal(row.members), row.expected) << row.members;
  }
}

TEST(SweepTest, ReadsWhatOnlyEditingAndRegenerationRefuse) {
  // Both path forms, neither, an empty chain, a helix with a start: shape only.
  const char* members[] = {
      R"("sketch":"p","path":{"segments":[{"line":[0,10]}],"helix":{"radius":5,"pitch":2,"turns":3}})",
      R"("sketch":"p","path":{})",
      R"("sketch":"p","path":{"segments":[]})",
      R"("sketch":"p","path":{"helix":{"radius":5,"pitch":2,"turns":3},"start":[0,0]})",
      R"("sketch":"p","path":{"helix":{"radius":-5,"pitch":0,"turns":200.5}})",
  };
  for (const char* m : members) EXPECT_EQ(refusal(m), "accepted") << m;
}

TEST(SweepTest, TheHelixArrayFormTakesTheOptionalKeysInOrder) {
  auto s = read_sweep(R"("sketch":"p","path":{"helix":[5,2,3,"X"]})");
  ASSERT_TRUE(s) << s.error();
  ASSERT_TRUE(s->path.helix.has_value());
  EXPECT_EQ(s->path.helix->axis, AxisName::kX);
  EXPECT_FALSE(s->path.helix->origin.has_value());
  EXPECT_FALSE(s->path.helix->left_handed.has_value());
  EXPECT_EQ(
      written(*s),
      R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":2,"turns":3,"axis":"X"}}})");
}

TEST(SweepTest, OrientationAcceptsTheEnumerationForms) {
  const auto orientation = [](const char* value) {
    return read_sweep(std::string(R"("sketch":"p","path":{},"orientation":)") + value)
        .value()
        .orientation;
  };
  EXPECT_EQ(orientation(R"({"fixed":null})"), SweepOrientation::kFixed);
  EXPECT_EQ(orientation(R"({"fixed":{}})"), SweepOrientation::kFixed);
  EXPECT_EQ(orientation(R"("frenet")"), SweepOrientation::kFrenet);
  EXPECT_EQ(orientation("null"), std::nullopt);
}

TEST(SweepTest, CanonicalBodiesAreFixedPoints) {
  const char* rows[] = {
      R"({"type":"sweep","sketch":"p","path":{}})",
      R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":3}}})",
      R"({"type":"sweep","sketch":"p","path":{"segments":[]}})",
      R"({"type":"sweep","sketch":"p","path":{"plane":{"base":"XY"},"start":[0,0],"segments":[{"line":[0,50]},{"arc":{"through":[5.858,64.142],"to":[20,70]}}]},"orientation":"fixed","operation":"cut","target":"b0"})",
      R"({"type":"sweep","sketch":"profile","path":{"helix":{"radius":"coil_r","pitch":"pitch","turns":"turns","axis":"Z","origin":[0,0,-2.5],"leftHanded":false}},"orientation":"frenet"})",
      R"({"type":"sweep","sketch":"p","path":{"plane":{},"helix":{"radius":5,"pitch":2,"turns":3,"leftHanded":true}}})",
  };
  for (const char* row : rows) {
    auto value = base::json::parse(row);
    ASSERT_TRUE(value);
    auto body = base::json::from_value<SweepBody>(value.value());
    ASSERT_TRUE(body) << row << ": " << body.error().message;
    EXPECT_EQ(written(std::get<0>(*body)), row);
    EXPECT_EQ(to_compact_text(*body), row);
  }
}

TEST(SweepTest, NonCanonicalBodiesGiveTheCanonicalText) {
  const Row rows[] = {
      {R"("target":null,"operation":null,"orientation":null,"path":{"plane":null,"start":null,"segments":null,"helix":null},"sketch":"p")",
       R"({"type":"sweep","sketch":"p","path":{}})"},
      {R"("sketch":"p","path":[null,[1.0,2],[{"line":[3,4]}]],"operation":{"new":{}})",
       R"({"type":"sweep","sketch":"p","path":{"start":[1,2],"segments":[{"line":[3,4]}]},"operation":"new"})"},
      {R"("sketch":"p","path":{"helix":[5.0,1,2.50,null,null,null]})",
       R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":2.5}}})"},
  };
  for (const Row& row : rows) {
    auto s = read_sweep(row.members);
    ASSERT_TRUE(s) << row.members << ": " << s.error();
    EXPECT_EQ(written(*s), row.expected);
  }
}

TEST(SweepTest, EqualityKeepsAbsentApartFromFalseAndEmpty) {
  const auto read = [](const char* members) { return read_sweep(members).value(); };
  const Sweep helix = read(R"("sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":3}})");
  EXPECT_EQ(helix, read(R"("sketch":"p","path":{"helix":[5,1.0,3]})"));
  EXPECT_NE(
      helix,
      read(R"("sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":3,"leftHanded":false}})"));
  EXPECT_NE(helix,
            read(R"("sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":3,"axis":"Z"}})"));
  EXPECT_NE(helix, read(R"("sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":"3"}})"));
  EXPECT_NE(
      helix,
      read(
          R"("sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":3}},"orientation":"frenet")"));
  EXPECT_NE(helix, read(R"("sketch":"q","path":{"helix":{"radius":5,"pitch":1,"turns":3}})"));
  EXPECT_NE(read(R"("sketch":"p","path":{})"), read(R"("sketch":"p","path":{"segments":[]})"));
  EXPECT_NE(read(R"("sketch":"p","path":{})"), read(R"("sketch":"p","path":{"plane":{}})"));
}

}  // namespace
}  // namespace vantorel::core::part
