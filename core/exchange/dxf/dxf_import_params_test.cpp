/*
 * Checks the steps around a DXF import that work on plain values: reading the parameters, deriving
 * names and ids, and building the sketch operation. Parameters are written as JSON text and
 * parsed, so the tests cover the same values a caller would send. Results are compared as values
 * or as serialized text, whose members come out in byte order of their keys.
 */
#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/exchange/dxf/dxf_import_params.hpp"

namespace vantorel::core::exchange {
namespace {

namespace json = base::json;

json::Value parse(std::string_view text) { return json::parse(text).value(); }

TEST(DxfImportParams, RefusalsNameTheFirstProblem) {
  // Spelled out in full, so that a change to the known keys or to their order makes the test fail.
  const std::string hint =
      "known fields: path, modelId, featureId, name, plane, layers, units, scale, origin, tolerance, text, points, "
      "constructionLayers";
  struct Case {
    std::string params;
    DxfImportParamsError error;
  };
  // In the third case "zeta" is written first, yet "alpha" is reported, because members are
  // visited in byte order and not as written.
  const Case cases[] = {
      {"[]", {"import_dxf params must be an object", std::nullopt}},
      {"\"x\"", {"import_dxf params must be an object", std::nullopt}},
      {"{\"zeta\": 1, \"alpha\": 2}", {"import_dxf: unknown field 'alpha'", hint}},
      {"{\"Scale\": 1}", {"import_dxf: unknown field 'Scale'", hint}},
  };
  for (const Case& c : cases) {
    auto r = read_dxf_import_params(parse(c.params));
    ASSERT_FALSE(r.has_value()) << c.params;
    EXPECT_EQ(r.error(), c.error) << c.params;
  }
  auto typed = read_dxf_import_params(parse("{\"scale\": \"2\"}"));
  ASSERT_FALSE(typed.has_value());
  // The rest of the message is the JSON reader's own wording, so just its beginning is compared. A
  // type error carries no hint, unlike an unknown key.
  EXPECT_TRUE(typed.error().message.starts_with("import_dxf: invalid type: string \"2\"")) << typed.error().message;
  EXPECT_FALSE(typed.error().hint.has_value());
}

// Keys outside the typed options are loose: a number for path or modelId and a null name cause no
// refusal. Among the typed ones, null counts as not given.
TEST(DxfImportParams, TypedOptionsAndLooseKeys) {
  auto r = read_dxf_import_params(parse(
      "{\"path\": 7, \"modelId\": 3, \"featureId\": \"sk\", \"name\": null, \"scale\": null, \"units\": \"in\", "
      "\"layers\": [\"A\"], \"tolerance\": 0, \"text\": false, \"constructionLayers\": [\"C\"], \"origin\": \"min\"}"));
  ASSERT_TRUE(r.has_value()) << r.error().message;
  const DxfImportParams& p = r.value();
  EXPECT_FALSE(p.model_id.has_value());  // not a string: a new part is made
  EXPECT_EQ(p.feature_id, "sk");
  EXPECT_FALSE(p.name.has_value());
  EXPECT_FALSE(p.options.scale.has_value());
  EXPECT_EQ(p.options.units, "in");
  EXPECT_EQ(p.options.layers, (std::vector<std::string>{"A"}));
  // A tolerance of 0 and a false text flag have to survive as given values. Only a missing or null
  // option is empty, as with points below.
  EXPECT_EQ(p.options.tolerance, 0.0);
  EXPECT_EQ(p.options.text, false);
  EXPECT_FALSE(p.options.points.has_value());
  EXPECT_EQ(p.options.origin, "min");
  EXPECT_EQ(json::to_text(p.plane), "{\"base\":\"XY\"}");

  auto null_plane = read_dxf_import_params(parse("{\"plane\": null}"));
  ASSERT_TRUE(null_plane.has_value());
  EXPECT_TRUE(null_plane.value().plane.is_null());
}

TEST(DxfImportParams, StemsIdsAndTheSketchOperation) {
  struct Case {
    const char* path;
    const char* stem;
  };
  // The cases cover a name with two dots, which loses just the last part, an upper case extension,
  // a hidden name, and paths without a file name. With a trailing slash or "/." the component
  // before it counts, so "a/b.dxf/" gives "b".
  const Case cases[] = {{"/home/a/bracket.rev.dxf", "bracket.rev"}, {"plan.DXF", "plan"}, {".dxf", ".dxf"},
                        {"dir/noext", "noext"},  {"", "DXF"}, {"/", "DXF"}, {"a/..", "DXF"},
                        {"a/b.dxf/", "b"},       {"a/b/.", "b"}};
  for (const Case& c : cases) EXPECT_EQ(dxf_file_stem(c.path), c.stem) << c.path;
  // The gap between dxf1 and dxf3 is used before dxf4, and ids of another form do not matter.
  EXPECT_EQ(next_dxf_feature_id({"dxf1", "sketch1", "dxf3"}), "dxf2");
  EXPECT_EQ(next_dxf_feature_id({}), "dxf1");

  const std::vector<part::SketchEntity> entities = {part::LineEntity{"l1", {0, 0}, {1, 0}, false, std::nullopt}};
  const json::Value op = dxf_sketch_operation("dxf1", "bracket", parse("{\"base\":\"XY\"}"), entities);
  const std::string text = json::to_text(op);
  // The text is checked in three parts because the entities in the middle are serialized by other
  // code. Byte order puts "feature" before "op", and "entities" before "id", "name", "plane" and
  // "type".
  EXPECT_TRUE(text.starts_with("{\"feature\":{\"entities\":[")) << text;
  EXPECT_NE(text.find("\"id\":\"dxf1\",\"name\":\"DXF bracket\",\"plane\":{\"base\":\"XY\"},\"type\":\"sketch\"}"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with(",\"op\":\"add_feature\"}")) << text;
}

}  // namespace
}  // namespace vantorel::core::exchange
