/*
 * Table tests for the path of an entity from JSON text to the JSON that is sent. The first test
 * reads an entity as an argument, checks it and writes it, and the outcome text tells at which of
 * these steps it stopped. The second starts from a selected item and goes straight to the written
 * form, so it also shows entities that the check would refuse.
 */
#include "apps/mcp/tools/inspect/entity.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// "sent <json>", "check <message>" or "read <reason>" for {"a": <entity>}.
std::string outcome(std::string_view entity) {
  // The entity text is pasted in as the value of "a", so each row must be valid JSON by itself;
  // value() is taken without a test.
  auto args = read_arguments<MeasureArgs>(json::parse(std::string(R"({"a": )") + std::string(entity) + "}").value());
  if (!args) return "read " + args.error();
  // A JSON null reads as no entity at all, which is neither a read error nor a failed check.
  if (!args->a) return "absent";
  // The check runs only on what was read, so a row that breaks both rules reports the read error:
  // id -1 without a body_id gives "read", not "check".
  if (auto bad = check_entity_arg(*args->a, "a")) return "check " + bad->detail;
  return "sent " + json::to_text(entity_arg_json(*args->a));
}

// Covers both accepted forms, the object with either spelling of its keys and the array that
// starts with kind, body_id, id and point. Id 4294967295 is the largest that fits 32 bits and is
// sent; 4294967296 is refused while reading. Unknown members such as "extra" are dropped, but
// giving both body_id and bodyId is a duplicate.
TEST(EntityArg, ReadCheckAndSend) {
  // Shared by the row that lacks an id and the row whose body_id is blank, since one check covers
  // both.
  const std::string face_or_edge = "check a: a face or edge needs body_id and id (from get_selection)";
  // Expected objects list their keys in alphabetical order, which is how to_text writes them, not
  // in the order entity_arg_json inserts them.
  const struct {
    std::string_view entity;
    std::string outcome;
  } rows[] = {
      {R"({"kind": "face", "bodyId": "b0", "id": 12})", R"(sent {"bodyId":"b0","id":12,"kind":"face"})"},
      {R"({"kind": "edge", "body_id": " b1 ", "id": 4294967295, "extra": true})",
       R"(sent {"bodyId":" b1 ","id":4294967295,"kind":"edge"})"},
      {R"(["edge", "b1", 7])", R"(sent {"bodyId":"b1","id":7,"kind":"edge"})"},
      {R"(["point", null, null, [5, 0, 0]])", R"(sent {"kind":"point","point":[5.0,0.0,0.0]})"},
      {R"({"kind": "point", "point": [0, 0, 0], "body_id": "b0", "modelId": "m2"})",
       R"(sent {"bodyId":"b0","kind":"point","modelId":"m2","point":[0.0,0.0,0.0]})"},
      {R"({"kind": "body", "body_id": "b2", "id": 5})", R"(sent {"bodyId":"b2","id":5,"kind":"body"})"},
      {R"({"kind": {"edge": null}, "body_id": "b1", "id": 4})", R"(sent {"bodyId":"b1","id":4,"kind":"edge"})"},
      {"null", "absent"},
      {R"({"kind": "face", "body_id": "b0"})", face_or_edge},
      {R"({"kind": "edge", "body_id": "   ", "id": 3})", face_or_edge},
      {R"({"kind": "body"})", "check a: a body needs body_id"},
      {R"({"kind": "point"})", "check a: a point needs point: [x, y, z] (mm)"},
      {R"({"kind": "Face", "body_id": "b0", "id": 12})",
       "read a: unknown variant `Face`, expected one of `face`, `edge`, `body`, `point`"},
      {R"({"kind": "point", "point": [1, 2]})", "read a.point: invalid length 2, expected an array of length 3"},
      {R"({"kind": "point", "point": [1, 2, 3, 4]})", "read a.point: invalid length 4, expected fewer elements in array"},
      {R"({"kind": "point", "point": [1, "2", 3]})", "read a.point: invalid type: string \"2\", expected f64"},
      {R"({"kind": "face", "id": 4294967296})", "read a: invalid value: integer `4294967296`, expected u32"},
      {R"({"kind": "face", "id": -1})", "read a: invalid value: integer `-1`, expected u32"},
      {R"({"kind": "face", "id": 3.0})", "read a: invalid type: floating point `3.0`, expected u32"},
      {R"({"kind": {"edge": 1}})", "read a: invalid type: integer `1`, expected unit"},
      {R"({"kind": {"edge": null, "face": null}})", "read a: invalid value: map, expected map with a single key"},
      {R"({"kind": "face", "body_id": "b0", "bodyId": "b0"})", "read a: duplicate field `body_id`"},
      {R"({"body_id": "b0"})", "read a: missing field `kind`"},
      {R"("face")", "read a: invalid type: string \"face\", expected struct EntityArg"},
      {"[]", "read a: invalid length 0, expected struct EntityArg with 5 elements"},
      {R"(["body", "b", 1, null, "m", 6])", "read a: invalid length 6, expected fewer elements in array"},
  };
  for (const auto& r : rows) EXPECT_EQ(outcome(r.entity), r.outcome) << r.entity;
}

// A selected item is read leniently where an argument is refused: id -2, a numeric bodyId or the
// kind "FACE" only lose the member or fall back to body. A face can thus come out with nothing but
// its kind.
TEST(EntityArg, SelectedItems) {
  const struct {
    std::string_view item;
    std::string_view sent;
  } rows[] = {
      {R"({"kind": "face", "modelId": "m1", "bodyId": "b0", "id": 12, "extra": 1})",
       R"({"bodyId":"b0","id":12,"kind":"face","modelId":"m1"})"},
      {R"({"kind": "edge", "bodyId": "b0", "id": 3})", R"({"bodyId":"b0","id":3,"kind":"edge"})"},
      // A picked vertex is measured as the point it is, not as its body.
      {R"({"kind": "vertex", "modelId": "m1", "bodyId": "b0", "id": 3, "point": [1, 2.5, -3]})",
       R"({"kind":"point","modelId":"m1","point":[1.0,2.5,-3.0]})"},
      {R"({"kind": "vertex", "modelId": "m1", "bodyId": "b0", "id": 3})", R"({"bodyId":"b0","id":3,"kind":"body","modelId":"m1"})"},
      {R"({"kind": "vertex", "bodyId": "b0", "point": [1, 2]})", R"({"bodyId":"b0","kind":"body"})"},
      {R"({"kind": "vertex", "bodyId": "b0", "point": [1, null, 2]})", R"({"bodyId":"b0","kind":"body"})"},
      // An id beyond 32 bits names no face: it is dropped, not wrapped.
      {R"({"kind": "face", "bodyId": "b0", "id": 4294967308})", R"({"bodyId":"b0","kind":"face"})"},
      {R"({"kind": "face", "bodyId": "b0", "id": 4294967295})", R"({"bodyId":"b0","id":4294967295,"kind":"face"})"},
      {R"({"kind": "face", "bodyId": 5, "id": -2, "modelId": 7})", R"({"kind":"face"})"},
      {R"({"kind": "FACE", "id": 2.0})", R"({"kind":"body"})"},
      {"[1, 2]", R"({"kind":"body"})"},
  };
  // The item's text is printed on a failure, because it is what tells one row from another.
  for (const auto& r : rows) {
    EXPECT_EQ(json::to_text(entity_arg_json(selection_entity(json::parse(r.item).value()))), r.sent) << r.item;
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
