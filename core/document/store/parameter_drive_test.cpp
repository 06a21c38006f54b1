// A parameter edit regenerates what a forced rebuild gives, for every field
// of every feature kind that takes an expression: each numeric field of the
// fixtures' features is driven by a parameter in turn, the parameter is
// changed, and the part the edit leaves is compared with a forced rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "base/codec/sha256.hpp"
#include "base/number_text.hpp"
#include "core/document/assemblies/undo_redo.hpp"
#include "core/document/drawings/drawing_results.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/geometry_cache/part_cache.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/recovery/testing/recovery_test_support.hpp"
#include "core/document/saving/save_part.hpp"
#include "core/document/store/part_edits.hpp"
#include "core/document/store/rebuild.hpp"
#include "core/regen/values/regen_report.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace vantorel::core::document {
namespace parameter_drive_test {

using base::json::Value;
using namespace testing;
using testing::TempFolder;

const std::string kStep =
    std::string(VANTOREL_SOURCE_DIR) + "/kernel/adapter/import/testdata/cylinder.step";

// A 40 x 30 x 10 block from the origin.
constexpr const char* kBlock = R"({"id":"b","type":"box","size":[40,30,10],"corner":[0,0,0]})";

struct Fixture {
  const char* name;
  std::string features;             // the features' JSON array elements
  std::vector<std::string> driven;  // the features whose numeric fields are driven
  // Fields no change of which shows in this part: a point along an axis, an
  // x direction's component along the normal, a pick's point that still
  // picks the same face or edge.
  std::set<std::string> still = {};
};

std::vector<Fixture> fixtures() {
  const std::string block = kBlock;
  const std::string holed =
      block + R"(,{"id":"h","type":"hole","plane":{"base":"XY","offset":10},"points":[[12,10]],)"
              R"("diameter":5,"through":true})";
  return {
      {"box by centre", R"({"id":"b","type":"box","size":[40,30,10],"center":[1,2,3]})", {"b"}},
      {"box by corner", R"({"id":"b","type":"box","size":[40,30,10],"corner":[1,2,3]})", {"b"}},
      {"cylinder",
       block +
           R"(,{"id":"c","type":"cylinder","radius":5,"height":8,"base":[20,15,10],"operation":"add"})",
       {"c"}},
      {"cylinder on an axis",
       block + R"(,{"id":"c","type":"cylinder","radius":3,"height":50,"base":[-5,15,5],)"
               R"("axis":"X","operation":"cut"})",
       {"c"}},
      {"sphere",
       block + R"(,{"id":"s","type":"sphere","radius":4,"center":[20,15,10],"operation":"cut"})",
       {"s"}},
      {"sketch profiles and extrusion",
       R"({"id":"s1","type":"sketch","plane":{"base":"XY","offset":2},"profiles":[)"
       R"({"kind":"rect","center":[1,2],"width":20,"height":10,"cornerRadius":2},)"
       R"({"kind":"rect","corner":[30,0],"width":8,"height":6},)"
       R"({"kind":"circle","center":[60,0],"radius":4},)"
       R"({"kind":"circle","center":[80,0],"diameter":6},)"
       R"({"kind":"polygon","center":[0,30],"sides":6,"radius":5,"rotation":10},)"
       R"({"kind":"slot","center":[30,30],"length":10,"width":4,"angle":15},)"
       R"({"kind":"path","start":[60,25],"segments":[{"line":[70,25]},{"arc":{"through":[75,30],"to":[70,35]}},{"line":[60,35]}]}]},)"
       R"({"id":"e1","type":"extrude","sketch":"s1","distance":5,"draftAngle":3})",
       {"s1", "e1"}},
      {"sketch on a placed plane",
       R"({"id":"s1","type":"sketch","plane":{"origin":[0,0,5],"normal":[0,0,1],"xDir":[1,0,0],"offset":1},)"
       R"("profiles":[{"kind":"rect","corner":[0,0],"width":20,"height":10}]},)"
       R"({"id":"e1","type":"extrude","sketch":"s1","distance":5})",
       {"s1"},
       {"s1.plane.xDir[2]"}},
      {"sketch on a face",
       block + R"(,{"id":"s1","type":"sketch","plane":{"face":{"near":[[20,15,10]]},"offset":1},)"
               R"("profiles":[{"kind":"circle","center":[0,0],"radius":3}]},)"
               R"({"id":"e1","type":"extrude","sketch":"s1","distance":4})",
       {"s1"}},
      {"sketch dimension",
       R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"entities":[{"type":"circle","id":"c","center":[0,0],"radius":3}],)"
       R"("constraints":[{"type":"fix","refs":["c.center"]}],"dimensions":[{"type":"radius","refs":["c"],"value":5}]},)"
       R"({"id":"e1","type":"extrude","sketch":"s1","distance":4})",
       {"s1"}},
      {"revolve",
       R"({"id":"s1","type":"sketch","plane":{"base":"XZ"},"profiles":[{"kind":"rect","corner":[10,0],"width":5,"height":10}]},)"
       R"({"id":"r1","type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]},"angle":270})",
       {"r1"},
       {"r1.axis.origin[1]"}},
      // One hole a fixture: holes into one body are cut together, and a
      // rebuild that groups them otherwise agrees only to rounding.
      {"simple hole",
       block +
           R"(,{"id":"h1","type":"hole","plane":{"base":"XY","offset":10},"points":[[8,8],[30,20]],"diameter":4,)"
           R"("depth":6,"drillPoint":118})",
       {"h1"}},
      {"counterbored hole",
       block +
           R"(,{"id":"h2","type":"hole","plane":{"base":"XY","offset":10},"points":[[20,8]],"diameter":4,"through":true,)"
           R"("counterbore":{"diameter":8,"depth":2}})",
       {"h2"}},
      {"countersunk hole",
       block +
           R"(,{"id":"h3","type":"hole","plane":{"base":"XY","offset":10},"points":[[8,22]],"diameter":4,"through":true,)"
           R"("kind":"countersink","countersink":{"diameter":8,"angle":90}})",
       {"h3"}},
      {"counterdrilled hole",
       block +
           R"(,{"id":"h4","type":"hole","plane":{"base":"XY","offset":10},"points":[[20,22]],"diameter":4,"depth":8,)"
           R"("kind":"counterdrill","counterdrill":{"diameter":6,"depth":3,"angle":118}})",
       {"h4"}},
      {"tapped hole",
       block +
           R"(,{"id":"h5","type":"hole","plane":{"base":"XY","offset":10},"points":[[32,8]],"size":"M5","kind":"tapped",)"
           R"("depth":9,"threadDepth":6})",
       {"h5"}},
      {"hole up to a face",
       block +
           R"(,{"id":"h1","type":"hole","plane":{"base":"XY","offset":10},"points":[[8,8]],"diameter":4,)"
           R"("endCondition":"up_to_face","upTo":{"near":[[20,15,0]]}})",
       {"h1"},
       {"h1.upTo.near[0][0]", "h1.upTo.near[0][1]"}},
      {"fillet and chamfer",
       block + R"(,{"id":"f1","type":"fillet","edges":{"near":[[20,0,10]]},"radius":2},)"
               R"({"id":"c1","type":"chamfer","edges":{"near":[[0,15,10]]},"distance":1.5})",
       {"f1", "c1"},
       {"f1.edges.near[0][0]", "f1.edges.near[0][1]", "c1.edges.near[0][0]"}},
      {"fillet of round edges",
       R"({"id":"c","type":"cylinder","radius":5,"height":8},{"id":"f1","type":"fillet","edges":{"radius":5,"plane":"max_z"},"radius":1})",
       {"f1"}},
      {"linear pattern",
       block +
           R"(,{"id":"c","type":"cylinder","radius":2,"height":3,"base":[5,15,10],"operation":"add"},)"
           R"({"id":"p1","type":"linear_pattern","features":["c"],"direction":[1,0,0],"count":3,"spacing":10})",
       {"p1"}},
      {"circular pattern",
       holed +
           R"(,{"id":"p1","type":"circular_pattern","features":["h"],"axis":{"origin":[20,15,0],"direction":[0,0,1]},)"
           R"("count":3,"angle":180})",
       {"p1"},
       {"p1.axis.origin[2]"}},
      {"mirror",
       block +
           R"(,{"id":"c","type":"cylinder","radius":2,"height":3,"base":[5,15,10],"operation":"add"},)"
           R"({"id":"m1","type":"mirror","features":["c"],"plane":{"base":"YZ","offset":20}})",
       {"m1"}},
      {"loft",
       R"({"id":"s0","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"circle","center":[0,0],"radius":10}]},)"
       R"({"id":"s1","type":"sketch","plane":{"base":"XY","offset":20},"profiles":[{"kind":"rect","center":[0,0],"width":10,"height":10}]},)"
       R"({"id":"l1","type":"loft","sections":["s0","s1"],"startCondition":{"type":"normal","weight":1.5},)"
       R"("endCondition":{"type":"normal","weight":1}})",
       {"l1"}},
      {"boundary",
       R"({"id":"s0","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"circle","center":[0,0],"radius":10}]},)"
       R"({"id":"s1","type":"sketch","plane":{"base":"XY","offset":20},"profiles":[{"kind":"circle","center":[0,0],"radius":6}]},)"
       R"({"id":"l1","type":"boundary","sections":["s0","s1"],"startCondition":{"type":"tangent","weight":2},)"
       R"("endCondition":{"type":"normal","weight":1}})",
       {"l1"}},
      {"sweep along segments",
       R"({"id":"s1","type":"sketch","plane":{"base":"YZ"},"profiles":[{"kind":"circle","center":[0,0],"radius":1}]},)"
       R"({"id":"w1","type":"sweep","sketch":"s1","path":{"plane":{"base":"XY","offset":0},"start":[0,0],)"
       R"("segments":[{"line":[20,0]},{"arc":{"through":[26,6],"to":[20,12]}}]}})",
       {"w1"}},
      {"sweep along a helix",
       R"({"id":"s1","type":"sketch","plane":{"base":"XZ","offset":0},"profiles":[{"kind":"circle","center":[5,0],"radius":0.5}]},)"
       R"({"id":"w1","type":"sweep","sketch":"s1","path":{"helix":{"radius":5,"pitch":3,"turns":2,"origin":[0,0,0]}}})",
       {"w1"},
       {"w1.path.helix.origin[2]"}},
      {"shell",
       block + R"(,{"id":"t1","type":"shell","thickness":1,"openFaces":{"near":[[20,15,10]]}})",
       {"t1"}},
      {"draft",
       block + R"(,{"id":"d1","type":"draft","faces":{"normal":"+X"},"angle":5,"neutral":0})",
       {"d1"}},
      {"plane feature",
       R"({"id":"pl","type":"plane","origin":[0,0,3],"normal":[0,0,1],"xDir":[1,0,0],"offset":2},)"
       R"({"id":"s1","type":"sketch","plane":{"ref":"pl"},"profiles":[{"kind":"rect","corner":[0,0],"width":20,"height":10}]},)"
       R"({"id":"e1","type":"extrude","sketch":"s1","distance":5})",
       {"pl"},
       {"pl.xDir[2]"}},
      {"import",
       R"({"id":"i1","type":"import","source":{"path":")" + kStep +
           R"("},"transform":{"rotate":{"axis":{"origin":[0,0,0],"direction":[1,0,0]},"angle":30},"translate":[1,2,3]}})",
       {"i1"},
       {"i1.transform.rotate.axis.origin[0]"}},
      {"face edits",
       holed +
           R"(,{"id":"o1","type":"offset_face","faces":{"near":[[20,15,10]]},"distance":2},)"
           R"({"id":"m1","type":"move_face","faces":{"near":[[40,15,5]]},"direction":[1,0,0],"distance":2},)"
           R"({"id":"r1","type":"resize_hole","faces":{"surface":"cylinder","diameter":5},"diameter":6})",
       {"o1", "m1", "r1"},
       {"o1.faces.near[0][0]", "o1.faces.near[0][1]", "m1.faces.near[0][1]"}},
      {"delete face",
       holed + R"(,{"id":"x1","type":"delete_face","faces":{"surface":"cylinder","radius":2.5}})",
       {"x1"}},
      {"thread",
       holed +
           R"(,{"id":"t1","type":"thread","faces":{"surface":"cylinder"},"size":"M6","length":6,"offset":1})",
       {"t1"}},
  };
}

part::PartDocument document_of(const std::string& features,
                               const std::optional<double>& parameter) {
  std::string text = R"({"schema":"vantorel.part/1","name":"p",)";
  if (parameter)
    text += R"("parameters":[{"name":"drive","value":)" + base::plain_number(*parameter) + "}],";
  text += R"("features":[)" + features + "]}";
  auto parsed = base::json::parse(text);
  EXPECT_TRUE(parsed) << text;
  auto read = part::read_part_document(parsed.value());
  EXPECT_TRUE(read) << (read ? "" : read.error()) << "\n" << text;
  part::PartDocument doc = read ? std::move(read.value()) : part::PartDocument{};
  EXPECT_TRUE(part::PartDocument::validate(doc));
  return doc;
}

// Every number in a feature's value, by the path to it.
void number_paths(const Value& value, std::vector<std::size_t>& path,
                  std::vector<std::vector<std::size_t>>& out) {
  if (value.is_number()) {
    out.push_back(path);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.as_array().size(); ++i) {
      path.push_back(i);
      number_paths(value.as_array()[i], path, out);
      path.pop_back();
    }
  } else if (value.is_object()) {
    std::size_t i = 0;
    for (const base::json::Member& m : value.as_object()) {
      path.push_back(i++);
      number_paths(m.value, path, out);
      path.pop_back();
    }
  }
}

Value* at_path(Value& value, const std::vector<std::size_t>& path, std::string& where) {
  Value* v = &value;
  for (std::size_t step : path) {
    if (v->is_array()) {
      where += "[" + std::to_string(step) + "]";
      v = &v->as_array()[step];
    } else {
      const std::string key = v->as_object().members()[step].key;
      where += (where.empty() ? "" : ".") + key;
      v = v->as_object().find(key);
    }
  }
  return v;
}

// A changed value that keeps a count a count: whole numbers one up, others
// a tenth larger.
double changed(double v) { return v == std::floor(v) ? v + 1 : v * 1.1; }

// Numbers to six significant digits and those below 1e-9 to 0: two
// regenerations that cut the same holes in another grouping agree to about
// 1e-12, not to the last bit.
Value rounded(const Value& value) {
  if (value.is_number()) {
    const double x = value.as_number().as_f64();
    if (std::abs(x) < 1e-9) return Value(0.0);
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", x);
    return Value(std::strtod(text, nullptr));
  }
  if (value.is_array()) {
    Value::Array out;
    for (const Value& v : value.as_array()) out.push_back(rounded(v));
    return Value(std::move(out));
  }
  if (value.is_object()) {
    base::json::Map out;
    for (const base::json::Member& m : value.as_object())
      out.insert_or_assign(m.key, rounded(m.value));
    return Value(std::move(out));
  }
  return value;
}

// The display mesh's vertices, rounded to 1e-4 mm and sorted: where the
// body stands, down to a polygon turned about its own centre (which moves
// neither its volume, box, faces nor centroid).
std::string vertices(const operation::MeshBytes& mesh) {
  if (!mesh) return "";
  auto decoded = kernel::api::decode_kdm_buffer(*mesh);
  EXPECT_TRUE(decoded);
  if (!decoded) return "";
  const std::vector<float>& xyz = decoded.value().positions;
  std::vector<std::array<long long, 3>> points;
  for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
    points.push_back({std::llround(xyz[i] * 1e4), std::llround(xyz[i + 1] * 1e4),
                      std::llround(xyz[i + 2] * 1e4)});
  std::sort(points.begin(), points.end());
  std::string text;
  for (const auto& p : points)
    text += std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ";";
  return base::codec::sha256_hex(text);
}

// The report less what differs between any two regenerations of one
// document (revision, timings and mesh paths) and the parameters' values,
// which show the edit whatever the features do; with each body's vertices.
std::string comparable(const regen::RegenResult& result) {
  Value v = regen::to_json_value(regen::regen_report("m", 0, result));
  base::json::Map& m = v.as_object();
  m.erase("regenMs");
  m.erase("parameterValues");
  for (Value& f : m.find("features")->as_array()) f.as_object().erase("ms");
  auto& bodies = m.find("bodies")->as_array();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    bodies[i].as_object().erase("meshPath");
    bodies[i].as_object().insert_or_assign("vertices", vertices(result.bodies[i].mesh));
  }
  return base::json::to_text(rounded(v));
}

ResultHandle result_of(const ModelStore& store, const std::string& id) {
  auto part = part_of(store, id);
  std::shared_lock lock(part->state_lock());
  return part->state().result;
}

std::string forced(ModelStore& store, const std::string& id) {
  auto rebuilt = rebuild_part(store, id, true);
  EXPECT_TRUE(rebuilt) << rebuilt.error().message;
  return comparable(*result_of(store, id));
}

std::vector<Value> ops(const std::string& text) {
  return base::json::parse(text).value().as_array();
}

std::string set_drive(double v) {
  return R"([{"op":"set_parameter","name":"drive","value":)" + base::plain_number(v) + "}]";
}

// One numeric field of a driven feature that reads back as a feature when
// it names the parameter: the feature's place in the document, the field's
// path and its number as the fixture gives it.
struct DrivenField {
  std::size_t index;
  std::string field;
  double value;
  part::Feature feature;
};

std::vector<DrivenField> driven_fields(const Fixture& fixture, const part::PartDocument& base) {
  std::vector<DrivenField> fields;
  for (const std::string& driven : fixture.driven) {
    std::size_t index = 0;
    while (index < base.features.size() && base.features[index].id != driven) ++index;
    EXPECT_LT(index, base.features.size()) << fixture.name;
    if (index == base.features.size()) continue;
    const Value value = base.features[index].to_value();
    std::vector<std::size_t> path;
    std::vector<std::vector<std::size_t>> paths;
    number_paths(value, path, paths);
    for (const auto& p : paths) {
      Value edited = value;
      std::string where;
      Value* number = at_path(edited, p, where);
      const double v = number->as_number().as_f64();
      *number = Value(std::string("drive"));
      auto feature = part::read_feature(edited);
      if (!feature) continue;  // a plain number (an id, a count of a list), not an expression
      fields.push_back({index, driven + "." + where, v, std::move(feature.value())});
    }
  }
  return fields;
}

// The fixtures drive a field of every kind of feature.
TEST(ParameterDrive, TheFixturesDriveEveryKindOfFeature) {
  std::set<std::string> kinds;
  for (const Fixture& fixture : fixtures())
    for (const DrivenField& f : driven_fields(fixture, document_of(fixture.features, std::nullopt)))
      kinds.insert(std::string(part::feature_kind_name(f.feature.kind)));
  EXPECT_EQ(kinds.size(), 24u);
}

// Each fixture rebuilds its part a few times for every field it drives:
// the fixtures run as tests of their own so that they can run side by side.
class ParameterDriveFixture : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ParameterDriveFixture, EveryExpressionFieldRegeneratesAsAForcedRebuild) {
  const Fixture fixture = fixtures().at(GetParam());
  std::size_t rows = 0, visible = 0;
  const part::PartDocument base = document_of(fixture.features, std::nullopt);
  {
    ModelStore store(real_kernel());
    auto id = open_part_file(store, base, std::nullopt, true, {}, std::nullopt);
    ASSERT_TRUE(id) << id.error().message;
    for (const regen::FeatureReport& f : result_of(store, id.value())->features)
      EXPECT_EQ(f.status, regen::FeatureStatus::kOk)
          << fixture.name << ": " << f.id << ": " << f.message.value_or("");
  }
  for (const DrivenField& driven : driven_fields(fixture, base)) {
    const std::string& field = driven.field;
    const double v = driven.value;
    SCOPED_TRACE(std::string(fixture.name) + ": " + field);
    ++rows;
    part::PartDocument doc = document_of(fixture.features, v);
    doc.features[driven.index] = driven.feature;

    ModelStore store(real_kernel());
    auto id = open_part_file(store, doc, std::nullopt, true, {}, std::nullopt);
    ASSERT_TRUE(id) << id.error().message;
    // The first change that shows in the part: a direction's length or
    // a pick's point may leave it as it was.
    std::string before = comparable(*result_of(store, id.value()));
    bool seen = false;
    for (const double to : {changed(v), v == 0 ? 7.0 : -v, v + 7}) {
      auto edit = apply_part_operations(store, id.value(), ops(set_drive(to)), false, false);
      ASSERT_TRUE(edit) << edit.error().message;
      const std::string after = comparable(*result_of(store, id.value()));
      EXPECT_EQ(after, forced(store, id.value())) << "drive = " << to;
      seen = after != before;
      if (seen) break;
      before = after;
    }
    if (seen) {
      ++visible;
    } else {
      EXPECT_TRUE(fixture.still.contains(field)) << "the edit changed nothing";
    }
    // The parameter has a user, so it cannot go.
    auto refused = apply_part_operations(
        store, id.value(), ops(R"([{"op":"delete_parameter","name":"drive"}])"), false, true);
    if (refused) {
      ADD_FAILURE() << "a used parameter was deleted";
    } else {
      const std::string& owner = doc.features[driven.index].id;
      EXPECT_NE(refused.error().message.find("parameter 'drive' is still used by feature '" +
                                             owner + "'"),
                std::string::npos)
          << refused.error().message;
    }
  }
  std::printf("%s: %zu fields, %zu changed the part\n", fixture.name, rows, visible);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ParameterDriveFixture,
                         ::testing::Range<std::size_t>(0, fixtures().size()));

// Parts whose only placement by a parameter is a cylinder's base: a plate
// with a boss at x = bx and a hole through it at the same x (the hole
// follows bx, the boss must too), and a crank whose middle journal sits at
// an offset e that nothing else names.
struct Placed {
  const char* name;
  std::string document;
  const char* parameter;
  double to;
  const char* user;  // the only feature naming the parameter
};

std::vector<Placed> placed_parts() {
  return {
      {"plate with a boss",
       R"({"schema":"vantorel.part/1","name":"plate","parameters":[{"name":"bx","value":20}],"features":[)"
       R"({"id":"plate","type":"box","size":[100,60,8],"center":[0,0,4]},)"
       R"({"id":"boss","type":"cylinder","radius":8,"height":10,"base":["bx",0,8],"operation":"add"},)"
       R"({"id":"bore","type":"hole","plane":{"base":"XY","offset":18},"points":[["bx",0]],"diameter":8,"through":true}]})",
       "bx", 30, nullptr},
      {"crank",
       R"({"schema":"vantorel.part/1","name":"crank","parameters":[{"name":"e","value":3}],"features":[)"
       R"({"id":"main1","type":"cylinder","radius":10,"height":30},)"
       R"({"id":"pin","type":"cylinder","radius":6,"height":20,"base":["e",0,30],"operation":"add"},)"
       R"({"id":"main2","type":"cylinder","radius":10,"height":30,"base":[0,0,50],"operation":"add"}]})",
       "e", 3.5, "pin"},
  };
}

part::PartDocument read_document(const std::string& text) {
  part::PartDocument doc = part::read_part_document(base::json::parse(text).value()).value();
  EXPECT_TRUE(part::PartDocument::validate(doc));
  return doc;
}

part::PartDocument document_now(const ModelStore& store, const std::string& id) {
  auto part = part_of(store, id);
  std::shared_lock lock(part->state_lock());
  return part->state().document;
}

// A view's projected edges, as the drawing answers them.
std::string views_of(const DrawingState& state) {
  Value v = drawing_state_value(state);
  return base::json::to_text(rounded(*v.as_object().find("views")));
}

std::string views_now(const ModelStore& store, const std::string& drawing) {
  auto state = get_drawing(store, drawing);
  EXPECT_TRUE(state) << state.error().message;
  return state ? views_of(state.value()) : "";
}

std::string new_drawing_of(ModelStore& store, const std::string& part) {
  NewDrawingRequest request;
  request.source = part;
  request.views = base::json::parse(R"(["front","top"])").value();
  auto made = new_drawing(store, request);
  EXPECT_TRUE(made) << made.error().message;
  return made ? made.value().model_id : "";
}

TEST(ParameterDrive, APlacedCylinderStaysTrueThroughUndoSavesAndDrawings) {
  for (const Placed& c : placed_parts()) {
    SCOPED_TRACE(c.name);
    ModelStore store(real_kernel());
    const part::PartDocument original = read_document(c.document);
    const std::string id =
        open_part_file(store, original, std::nullopt, true, {}, std::nullopt).value();
    const std::string before = comparable(*result_of(store, id));
    const std::string drawing = new_drawing_of(store, id);
    const std::string drawn_before = views_now(store, drawing);

    const std::string edit = std::string(R"([{"op":"set_parameter","name":")") + c.parameter +
                             R"(","value":)" + base::plain_number(c.to) + "}]";
    auto applied = apply_part_operations(store, id, ops(edit), false, true);
    ASSERT_TRUE(applied) << applied.error().message;
    const std::string edited = comparable(*result_of(store, id));
    EXPECT_NE(edited, before);
    const std::string drawn_after = views_now(store, drawing);
    EXPECT_NE(drawn_after, drawn_before);
    EXPECT_EQ(edited, forced(store, id));
    // The drawing made before the edit shows what a drawing made now does.
    EXPECT_EQ(drawn_after, views_of(get_drawing(store, new_drawing_of(store, id)).value()));

    // Undo and redo land on what a rebuild of their documents gives.
    ASSERT_TRUE(undo_redo(store, id, true));
    const std::string undone = comparable(*result_of(store, id));
    EXPECT_EQ(undone, before);
    EXPECT_EQ(undone, forced(store, id));
    EXPECT_EQ(views_now(store, drawing), drawn_before);
    ASSERT_TRUE(undo_redo(store, id, false));
    const std::string redone = comparable(*result_of(store, id));
    EXPECT_EQ(redone, edited);
    EXPECT_EQ(redone, forced(store, id));

    // Saved and opened again, from its geometry cache, it is the edited part.
    TempFolder temp;
    auto saved = save_part(store, id, (temp.path() / "part.vtpt").string());
    ASSERT_TRUE(saved) << saved.error().message;
    ModelStore other(real_kernel());
    auto reopened = open_file(other, temp.path() / "part.vtpt", 0.05);
    ASSERT_TRUE(reopened) << reopened.error().message;
    {
      auto part = part_of(other, reopened.value().model_id);
      ASSERT_TRUE(wait_for_background_regen(*part));
      std::shared_lock lock(part->state_lock());
      EXPECT_TRUE(part->state().cache_blob);
    }
    EXPECT_EQ(comparable(*result_of(other, reopened.value().model_id)), edited);

    // A cache written under the signature that missed the edit held the
    // body from before it, under the key of the edited document: it is no
    // longer trusted, and the part is regenerated.
    const part::PartDocument now = document_now(store, id);
    std::string old_key_input =
        "vtpt-geometry-cache 3\n" + std::string(real_kernel()->name()) + "\n";
    part::PartDocument::write_compact_json(now, old_key_input);
    const std::string old_key = base::codec::sha256_hex(old_key_input);
    ModelStore stale_store(real_kernel());
    const std::string stale_id =
        open_part_file(stale_store, original, std::nullopt, true, {}, std::nullopt).value();
    auto stale = write_geometry_cache(*real_kernel()->operations(), old_key,
                                      *result_of(stale_store, stale_id));
    ASSERT_TRUE(stale) << stale.error();
    ModelStore opening(real_kernel());
    auto from_stale = open_part_file(opening, now, std::nullopt, false, {}, stale.value());
    ASSERT_TRUE(from_stale) << from_stale.error().message;
    {
      auto part = part_of(opening, from_stale.value());
      std::shared_lock lock(part->state_lock());
      EXPECT_FALSE(part->state().cache_blob);
    }
    EXPECT_EQ(comparable(*result_of(opening, from_stale.value())), edited);
    // Saved again, it carries a cache of the current signature, which the
    // next opening takes.
    ASSERT_TRUE(save_part(opening, from_stale.value(), (temp.path() / "again.vtpt").string()));
    ModelStore last(real_kernel());
    auto again = open_file(last, temp.path() / "again.vtpt", 0.05);
    ASSERT_TRUE(again) << again.error().message;
    {
      auto part = part_of(last, again.value().model_id);
      ASSERT_TRUE(wait_for_background_regen(*part));
      std::shared_lock lock(part->state_lock());
      EXPECT_TRUE(part->state().cache_blob);
    }
    EXPECT_EQ(comparable(*result_of(last, again.value().model_id)), edited);

    // The parameter cannot go while a cylinder's base names it.
    auto refused = apply_part_operations(
        store, id, ops(std::string(R"([{"op":"delete_parameter","name":")") + c.parameter + "\"}]"),
        false, true);
    ASSERT_FALSE(refused);
    if (c.user != nullptr) {
      EXPECT_EQ(refused.error().message, std::string("op 0: parameter '") + c.parameter +
                                             "' is still used by feature '" + c.user +
                                             "'; change those first");
    }
    EXPECT_EQ(document_now(store, id), now);
  }
}

}  // namespace parameter_drive_test
}  // namespace vantorel::core::document
