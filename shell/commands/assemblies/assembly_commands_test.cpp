/*
 * Sends the assembly commands as JSON text through a CommandShell and compares the answers, the
 * logged events and the stored models. Tests that need an assembly open it straight in the store,
 * which logs no event, so what the log shows comes from the commands. Answers are compared as text
 * where key order or number format matters and parsed where single fields count. Many payloads
 * grow from a prefix, m or p, that holds the model id and leaves the object open for a case to add
 * its keys and the closing brace.
 */
#include "shell/commands/assemblies/assembly_commands.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/document/assemblies/assembly_models.hpp"
#include "core/document/assemblies/testing/assemblies_test_support.hpp"
#include "shell/commands/frame_test_support.hpp"

namespace vantorel::base::json {
// gtest finds this through argument-dependent lookup, so it has to live in Value's own namespace.
// Failed comparisons then print the JSON text.
inline void PrintTo(const Value& v, std::ostream* os) { *os << to_text(v); }
}  // namespace vantorel::base::json

namespace vantorel::shell::commands::assemblies {
namespace {

using frame::testing::CommandShell;
using frame::testing::Log;
using frame::testing::parse;
namespace doc = core::document;
namespace json = base::json;

// An assembly of embedded boxes opened in the shell's store.
std::string open_assembly(CommandShell& s, const std::string& components, const std::string& mates = "") {
  // Calls the core and not the new_assembly command, so the log is still empty when a test sends
  // its first command. A broken fixture has no value to unwrap here.
  return doc::new_assembly(*s.store, std::string("A"), doc::testing::assembly_value(components, mates))
      .value()
      .model_id;
}

// std::to_string writes six decimals, so an x of 20 becomes 20.000000 in the payload. The text in
// extra follows the transform and has to bring its own leading comma, as in ,"fixed":true.
std::string box_at(const std::string& id, double size, double x, const std::string& extra = "") {
  return doc::testing::embedded_box(id, size, R"(,"transform":{"position":[)" + std::to_string(x) + ",0,0]}" + extra);
}

TEST(AssemblyCommands, ArgumentRefusalsAreTheReadersTextsAndRunNothing) {
  CommandShell s;
  const std::string id = open_assembly(s, box_at("c1", 10, 0));
  // Only the modelId member, without braces, unlike the m of the later tests: the cases below add
  // both braces themselves.
  const std::string m = R"("modelId":")" + id + "\"";
  struct Case {
    const char* command;
    std::string payload;
    std::string rejection;
  };
  // The full sentences are compared, including the order of the expected names, which follows the
  // order in which fields and variants are registered. Where two arguments are bad, one refusal is
  // given: a missing modelId is named ahead of a null `a`, and a bad `a` ahead of a null `b`.
  const Case cases[] = {
      {"solve_assembly", "{" + m + R"(,"drag":{"component":"c1","grab":[0,0,0]}})",
       "invalid args `drag` for command `solve_assembly`: missing field `target`"},
      {"solve_assembly", "{" + m + R"(,"drag":{"component":"c1","grab":[0,0,0],"target":[1,2,3],"speed":1}})",
       "invalid args `drag` for command `solve_assembly`: unknown field `speed`, expected one of `component`, "
       "`grab`, `target`"},
      {"solve_assembly", "{" + m + R"(,"drag":{"component":"c1","grab":[1,2],"target":[1,2,3]}})",
       "invalid args `drag` for command `solve_assembly`: invalid length 2, expected an array of length 3"},
      {"solve_assembly", "{" + m + R"(,"drag":{"component":"c1","grab":[1,2,3,4],"target":[1,2,3]}})",
       "invalid args `drag` for command `solve_assembly`: invalid length 4, expected fewer elements in array"},
      {"solve_assembly", "{" + m + R"(,"drag":{"component":"c1","grab":[1,"2",3],"target":[1,2,3]}})",
       "invalid args `drag` for command `solve_assembly`: invalid type: string \"2\", expected f64"},
      {"solve_assembly", "{" + m + R"(,"drag":["c1",[0,0,0]]})",
       "invalid args `drag` for command `solve_assembly`: invalid length 2, expected struct AssemblyDrag with 3 elements"},
      {"solve_assembly", "{" + m + R"(,"drag":7})",
       "invalid args `drag` for command `solve_assembly`: invalid type: integer `7`, expected struct AssemblyDrag"},
      {"assembly_bom", "{" + m + R"(,"structure":"Top"})",
       "invalid args `structure` for command `assembly_bom`: unknown variant `Top`, expected one of `top`, "
       "`indented`, `flat`"},
      {"assembly_bom", "{" + m + R"(,"structure":{"top":1}})",
       "invalid args `structure` for command `assembly_bom`: invalid type: integer `1`, expected unit"},
      {"assembly_bom", "{" + m + R"(,"structure":{}})",
       "invalid args `structure` for command `assembly_bom`: invalid value: map, expected map with a single key"},
      {"assembly_bom", "{" + m + R"(,"structure":3})",
       "invalid args `structure` for command `assembly_bom`: invalid type: integer `3`, expected string or map"},
      {"assembly_bom", "{" + m + R"(,"density":"2"})",
       "invalid args `density` for command `assembly_bom`: invalid type: string \"2\", expected f64"},
      {"check_interference", "{" + m + R"(,"components":[1]})",
       "invalid args `components` for command `check_interference`: invalid type: integer `1`, expected a string"},
      {"apply_assembly_operations", "{" + m + R"(,"ops":{}})",
       "invalid args `ops` for command `apply_assembly_operations`: invalid type: map, expected a sequence"},
      {"apply_assembly_operations", "{" + m + R"(,"ops":[],"strict":"yes"})",
       "invalid args `strict` for command `apply_assembly_operations`: invalid type: string \"yes\", expected a "
       "boolean"},
      {"new_assembly", R"({"name":5})",
       "invalid args `name` for command `new_assembly`: invalid type: integer `5`, expected a string"},
      {"mate_options", "{" + m + R"(,"a":null,"b":{"component":"c1"}})",
       "invalid args `a` for command `mate_options`: invalid type: null, expected struct MateRef"},
      {"mate_options", R"({"a":null})",
       "invalid args `modelId` for command `mate_options`: command mate_options missing required key modelId"},
      {"mate_options", "{" + m + R"(,"a":{"component":"c1","axis":"Q"},"b":null})",
       "invalid args `a` for command `mate_options`: unknown variant `Q`, expected one of `X`, `Y`, `Z`"},
  };
  for (const Case& c : cases) {
    const Log::Entry answer = s.call(c.command, c.payload);
    EXPECT_EQ(answer.kind, Log::Entry::kRejected) << c.payload;
    // An argument refusal is a bare JSON string, not an object with code and message. Passing the
    // sentence through to_text adds the quotes and escapes the inner ones, as in string \"2\".
    EXPECT_EQ(answer.json, json::to_text(json::Value(c.rejection))) << c.payload;
  }
  // The refusals come before any command body, so no model change can have been announced.
  EXPECT_TRUE(s.log->events().empty());
}

TEST(AssemblyCommands, LookupFailuresAnswerTheErrorBody) {
  CommandShell s;
  // An open model of the wrong kind has its own refusal, with a hint, and must not be reported as
  // unknown.
  const std::string part = doc::testing::open_small_part(*s.store);
  const std::string not_assembly = R"({"code":"bad_request","hint":"use new_assembly to start one, or open a .vtasm file",)"
                                   R"("message":"model ')" + part + R"(' is not an assembly"})";
  const std::string p = R"({"modelId":")" + part + "\"";
  // The other arguments are well formed on purpose: a bad one would be refused by its reader
  // before the model is looked up.
  for (const auto& [command, payload] : std::vector<std::pair<std::string, std::string>>{
           {"solve_assembly", p + "}"},
           {"check_interference", p + "}"},
           {"assembly_bom", p + "}"},
           {"apply_assembly_operations", p + R"(,"ops":[]})"},
           {"mate_options", p + R"(,"a":{"component":"c1"},"b":{"component":"c1"}})"}}) {
    const Log::Entry answer = s.call(command, payload);
    EXPECT_EQ(answer.kind, Log::Entry::kRejected) << command;
    EXPECT_EQ(answer.json, not_assembly) << command;
    // substr drops the prefix with the real id and keeps the rest, so the same arguments go out
    // again under an id that is not open. For mate_options the kept part starts at ,"a": and for
    // solve_assembly it is just the closing brace.
    const Log::Entry missing = s.call(command, R"({"modelId":"m404")" + payload.substr(p.size()));
    EXPECT_EQ(missing.json, R"({"code":"not_found","message":"no open model with id 'm404'"})") << command;
  }
  EXPECT_TRUE(s.log->events().empty());
}

TEST(AssemblyCommands, NewAssemblyAnnouncesEachModelBeforeAnswering) {
  CommandShell s;
  const Log::Entry plain = s.call("new_assembly", "{}");
  ASSERT_EQ(plain.kind, Log::Entry::kResolved) << plain.json;
  // Compared as a list, so the order of the keys in the answer counts as well as their names.
  EXPECT_EQ(frame::testing::written_keys(plain.json), (std::vector<std::string>{"modelId", "document", "report"}));
  EXPECT_NE(plain.json.find(R"("document":{"schema":"vantorel.assembly/1","name":"Assembly","units":"mm","components":[],"mates":[]})"),
            std::string::npos)
      << plain.json;
  // A name of spaces only counts as no name and falls back to the default.
  const Log::Entry blank = s.call("new_assembly", R"({"name":"   "})");
  EXPECT_NE(blank.json.find(R"("name":"Assembly")"), std::string::npos);
  // The name argument wins over the document's own "Other". It is stored as sent: the spaces
  // around Rig stay, although a name made only of spaces is replaced.
  const Log::Entry named =
      s.call("new_assembly", R"({"name":" Rig ","document":{"schema":"vantorel.assembly/1","name":"Other","components":[],"mates":[]}})");
  EXPECT_NE(named.json.find(R"("name":" Rig ")"), std::string::npos) << named.json;
  EXPECT_NE(parse(plain.json).find("modelId")->as_string(), parse(named.json).find("modelId")->as_string());
  const auto entries = s.log->copy();
  // Three calls have been made, each leaving an event and then its answer: entries 0, 2 and 4 are
  // events, 1, 3 and 5 are answers.
  ASSERT_EQ(entries.size(), 6u);
  for (std::size_t i = 0; i < 6; i += 2) {
    EXPECT_EQ(entries[i].kind, Log::Entry::kEvent);
    EXPECT_EQ(entries[i].name, "vantorel://model-changed");
    EXPECT_EQ(entries[i + 1].kind, Log::Entry::kResolved);
  }
  // A document of the wrong JSON type is refused by the core, so the rejection is an error body.
  // Compare the name 5 in the first test, which gets the invalid args sentence.
  for (const char* bad : {R"({"document":[]})", R"({"document":"x"})"}) {
    const Log::Entry refused = s.call("new_assembly", bad);
    EXPECT_EQ(refused.kind, Log::Entry::kRejected);
    EXPECT_TRUE(refused.json.starts_with(R"({"code":"bad_request","message":"invalid assembly document: )")) << refused.json;
  }
  const Log::Entry part_schema =
      s.call("new_assembly", R"({"document":{"schema":"vantorel.part/1","name":"P","components":[],"mates":[]}})");
  // The delimiter x is needed because the message itself contains a closing parenthesis followed
  // by a quote, which would end a plain raw string.
  EXPECT_EQ(part_schema.json,
            R"x({"code":"bad_request","message":"unsupported schema 'vantorel.part/1' (expected 'vantorel.assembly/1')"})x");
  // Still three, here and for the open models below: the three refused calls added neither an
  // event nor a model.
  EXPECT_EQ(s.log->events().size(), 3u);
  std::size_t open = 0;
  s.store->visit_models([&](const doc::OpenModel&) { ++open; });
  EXPECT_EQ(open, 3u);
}

TEST(AssemblyCommands, BatchesCommitOnlyWhatTheyStoreAndAnnounceOnce) {
  CommandShell s;
  const std::string id = open_assembly(s, box_at("c1", 10, 0, R"(,"fixed":true)") + "," + box_at("c2", 10, 20));
  const std::string m = R"({"modelId":")" + id + "\"";
  // Takes a new snapshot on each call, so it shows the stored revision at that moment and not the
  // one in an answer.
  const auto revision = [&] { return doc::assembly_snapshot(*s.store, id).value().report.revision; };
  const std::uint64_t start = revision();

  // With nothing to apply there is nothing to store: committed is false although this is not a dry
  // run.
  const Log::Entry empty = s.call("apply_assembly_operations", m + R"(,"ops":[]})");
  EXPECT_TRUE(empty.json.ends_with(R"(,"applied":0,"opErrors":[],"committed":false,"dryRun":false})")) << empty.json;
  EXPECT_EQ(frame::testing::written_keys(empty.json),
            (std::vector<std::string>{"document", "report", "applied", "opErrors", "committed", "dryRun"}));

  const std::string rename = R"({"op":"update_component","id":"c2","patch":{"name":"Lid"}})";
  // A dry run applies the op to what it answers with, so applied is 1 and the new name appears,
  // while the stored revision and the log stay as they were. The null strict takes the default.
  const Log::Entry dry = s.call("apply_assembly_operations", m + R"(,"ops":[)" + rename + R"(],"dryRun":true,"strict":null})");
  EXPECT_TRUE(dry.json.ends_with(R"(,"applied":1,"opErrors":[],"committed":false,"dryRun":true})")) << dry.json;
  EXPECT_NE(dry.json.find(R"("name":"Lid")"), std::string::npos);
  EXPECT_EQ(revision(), start);
  EXPECT_TRUE(s.log->events().empty());

  const std::string bad = R"({"op":"no_such_op","id":"x7"})";
  // The bad op stands between two good ones. In a strict batch the rename before it is given up
  // too, which the unchanged revision below confirms.
  const Log::Entry strict = s.call("apply_assembly_operations", m + R"(,"ops":[)" + rename + "," + bad + "," + rename + "]}");
  EXPECT_EQ(strict.kind, Log::Entry::kRejected);
  const json::Value body = parse(strict.json);
  // Ops are counted from 0, so the second one is 1. The featureId is the id the op itself carried,
  // x7.
  EXPECT_EQ(*body.find("opIndex"), json::Value(1));
  EXPECT_EQ(*body.find("featureId"), json::Value("x7"));
  EXPECT_TRUE(body.find("message")->as_string().starts_with("op 1: invalid op: ")) << strict.json;
  EXPECT_EQ(*body.find("hint"), json::Value("nothing was applied; fix this op and resend the whole transaction"));
  EXPECT_EQ(revision(), start);

  // The same mistake with strict off, plus a 5 that is no op at all. The rename is kept, so
  // applied is 1, and the other two each leave an entry in opErrors.
  const Log::Entry lenient =
      s.call("apply_assembly_operations", m + R"(,"ops":[)" + rename + "," + bad + R"(,5],"strict":false})");
  ASSERT_EQ(lenient.kind, Log::Entry::kResolved) << lenient.json;
  const json::Value answer = parse(lenient.json);
  EXPECT_EQ(*answer.find("applied"), json::Value(1));
  EXPECT_EQ(*answer.find("committed"), json::Value(true));
  const auto& errors = answer.find("opErrors")->as_array();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(*errors[0].find("featureId"), json::Value("x7"));
  // No "op 1: " in front here, unlike the strict refusal's message.
  EXPECT_TRUE(errors[0].find("message")->as_string().starts_with("invalid op: "));
  // The 5 is not an object and carries no id, so its entry has no featureId key at all, not a null
  // one.
  EXPECT_EQ(errors[1].find("featureId"), nullptr);
  // A batch is one change however many ops it holds: the revision goes up by one and one event is
  // sent.
  EXPECT_EQ(revision(), start + 1);
  EXPECT_EQ(s.log->events().size(), 1u);

  // A rebuild edits no component, yet it is committed, raises the revision to start + 2 and is
  // announced.
  const Log::Entry rebuild = s.call("apply_assembly_operations", m + R"(,"ops":[{"op":"rebuild"}]})");
  EXPECT_TRUE(rebuild.json.ends_with(R"(,"committed":true,"dryRun":false})")) << rebuild.json;
  EXPECT_EQ(revision(), start + 2);
  const auto entries = s.log->copy();
  ASSERT_GE(entries.size(), 2u);
  // The last entry is the answer to the rebuild, so the one before it has to be its event.
  EXPECT_EQ(entries[entries.size() - 2].kind, Log::Entry::kEvent);
  EXPECT_EQ(s.log->events().size(), 2u);
}

TEST(AssemblyCommands, AStrictBatchRefusesANewConflictThatALenientOneStores) {
  CommandShell s;
  // Both boxes are fixed and c2 sits 30 mm up, so no solve can bring the two XY planes together:
  // the mate below is valid as an op but cannot be met.
  const std::string id = open_assembly(s, box_at("c1", 10, 0, R"(,"fixed":true)") + "," +
                                              doc::testing::embedded_box("c2", 10, R"(,"fixed":true,"transform":{"position":[0,0,30]})"));
  const std::string m = R"({"modelId":")" + id + "\"";
  const std::string mate =
      R"([{"op":"add_mate","mate":{"id":"m1","type":"coincident","a":{"component":"c1","plane":"XY"},"b":{"component":"c2","plane":"XY"}}}])";
  const json::Value refused = parse(s.call("apply_assembly_operations", m + R"(,"ops":)" + mate + "}").json);
  EXPECT_EQ(*refused.find("code"), json::Value("geometry")) << json::to_text(refused);
  // This op carries its id inside the mate, and the refusal names that mate, m1, along with the
  // op's place in the batch, 0.
  EXPECT_EQ(*refused.find("featureId"), json::Value("m1"));
  EXPECT_EQ(*refused.find("opIndex"), json::Value(0));
  EXPECT_TRUE(refused.find("message")->as_string().starts_with("mate 'm1' ")) << json::to_text(refused);
  EXPECT_TRUE(s.log->events().empty());
  // The refused batch stored nothing, so the same mate id m1 can be sent again. With strict off
  // the mate is kept, and the conflict shows only in its status in the report.
  const Log::Entry kept = s.call("apply_assembly_operations", m + R"(,"ops":)" + mate + R"(,"strict":false})");
  ASSERT_EQ(kept.kind, Log::Entry::kResolved) << kept.json;
  EXPECT_TRUE(kept.json.ends_with(R"(,"committed":true,"dryRun":false})"));
  EXPECT_NE(parse(kept.json).find("report")->find("mates")->as_array()[0].find("status")->as_string(), "ok");
  EXPECT_EQ(s.log->events().size(), 1u);
}

TEST(AssemblyCommands, SolveMovesOnlyTheDraggedFreeComponentAndStoresNothing) {
  CommandShell s;
  const std::string id = open_assembly(s, box_at("c1", 10, 0, R"(,"fixed":true)") + "," + box_at("c2", 10, 20));
  const std::string m = R"({"modelId":")" + id + "\"";
  // A null drag is a plain solve. With no mates to satisfy nothing has to move, so the moved list
  // is empty.
  const Log::Entry plain = s.call("solve_assembly", m + R"(,"drag":null})");
  ASSERT_EQ(plain.kind, Log::Entry::kResolved) << plain.json;
  EXPECT_TRUE(plain.json.ends_with(R"("moved":[]})")) << plain.json;
  // c1 stands at the origin, and a transform with only default values is written as an empty
  // object. The matrix is written out all the same.
  EXPECT_TRUE(plain.json.starts_with(R"({"transforms":[{"componentId":"c1","transform":{},"matrix":[1.0,)")) << plain.json;
  // The array form of the drag: component, grab point, target. The point on c2 is pulled from x 25
  // to x 35, 10 mm along x.
  const Log::Entry dragged = s.call("solve_assembly", m + R"(,"drag":["c2",[25,5,5],[35,5,5]]})");
  ASSERT_EQ(dragged.kind, Log::Entry::kResolved) << dragged.json;
  EXPECT_TRUE(dragged.json.ends_with(R"("moved":["c2"]})")) << dragged.json;
  // The same drag as an object, with its keys in another order and 5.0 in place of 5, gives the
  // same start of the answer.
  const Log::Entry object_form =
      s.call("solve_assembly", m + R"(,"drag":{"target":[35,5,5],"component":"c2","grab":[25,5,5.0]}})");
  EXPECT_EQ(object_form.json.substr(0, 200), dragged.json.substr(0, 200));
  struct Case {
    const char* drag;
    const char* body;
  };
  // These drags are well formed, so the reader accepts them. Whether a component exists or is
  // fixed takes the model to decide, and the refusal is therefore an error body.
  const Case refusals[] = {
      {R"(["c1",[0,0,0],[1,0,0]])", R"({"code":"bad_request","message":"component 'c1' is fixed and cannot be dragged"})"},
      {R"(["c9",[0,0,0],[1,0,0]])", R"({"code":"bad_request","message":"no component 'c9'"})"},
  };
  for (const Case& c : refusals) {
    const Log::Entry answer = s.call("solve_assembly", m + R"(,"drag":)" + c.drag + "}");
    EXPECT_EQ(answer.json, c.body) << c.drag;
  }
  const doc::AssemblySnapshot after = doc::assembly_snapshot(*s.store, id).value();
  // c2 is still at x 20 after two drags: the moved placement exists only in the answers.
  EXPECT_EQ(after.document.components[1].transform.position, (std::array<double, 3>{20, 0, 0}));
  EXPECT_TRUE(s.log->events().empty());
}

// A 10 mm cube and a block 10 mm long and 12 mm across beside it along x,
// sharing `overlap` of its length (no face plane in common, which the
// exact intersection could not settle).
json::Value interference_of(CommandShell& s, double overlap, const std::string& components = "null") {
  // The corner at -1 and the width of 12 make the block span -1 to 11 in y and z, against the
  // cube's 0 to 10. The shared region is thus 10 by 10 mm across and overlap long, so its volume
  // is 100 times overlap.
  const std::string wide =
      R"({"id":"c2","name":"Wide","source":{"part":{"schema":"vantorel.part/1","name":"wide","units":"mm","features":[)"
      R"({"id":"f1","type":"box","size":[10,12,12],"corner":[0,-1,-1]}]}},"transform":{"position":[)" +
      base::json::to_text(json::Value(10 - overlap)) + ",0,0]}}";
  // Each call opens another assembly in the same store, so results do not affect one another. An
  // overlap of 1 puts the block at x 9. The components argument is raw JSON text, and null stands
  // for all of them.
  const std::string id = open_assembly(s, box_at("c1", 10, 0) + "," + wide);
  const Log::Entry answer =
      s.call("check_interference", R"({"modelId":")" + id + R"(","components":)" + components + "}");
  EXPECT_EQ(answer.kind, Log::Entry::kResolved) << answer.json;
  EXPECT_EQ(frame::testing::written_keys(answer.json),
            (std::vector<std::string>{"pairs", "contacts", "checkedPairs", "ms", "method", "tolerance"}));
  return parse(answer.json);
}

TEST(AssemblyCommands, InterferenceKnownAnswers) {
  CommandShell s;
  // 1 mm times 10 by 10 mm is 100 mm³. The meshes settle this one alone, hence the wide margin of
  // 2 and the method "mesh".
  const json::Value clash = interference_of(s, 1.0);
  ASSERT_EQ(clash.find("pairs")->as_array().size(), 1u);
  const json::Value& pair = clash.find("pairs")->as_array()[0];
  EXPECT_EQ(*pair.find("classification"), json::Value("clash"));
  EXPECT_NEAR(pair.find("volume")->as_number().as_f64(), 100.0, 2.0);
  EXPECT_EQ(*pair.find("a"), json::Value("c1"));
  EXPECT_EQ(*clash.find("method"), json::Value("mesh"));

  // 0.1 mm of overlap gives 10 mm³. This pair goes to the exact stage, so the volume is held to
  // 1e-6 and the method names both stages.
  const json::Value settled = interference_of(s, 0.1);
  ASSERT_EQ(settled.find("pairs")->as_array().size(), 1u) << json::to_text(settled);
  const json::Value& exact = settled.find("pairs")->as_array()[0];
  EXPECT_EQ(*exact.find("exact"), json::Value(true));
  EXPECT_EQ(*exact.find("classification"), json::Value("clash"));
  EXPECT_NEAR(exact.find("volume")->as_number().as_f64(), 10.0, 1e-6);
  EXPECT_EQ(*settled.find("method"), json::Value("mesh+exact"));

  const double tolerance = settled.find("tolerance")->as_number().as_f64();
  // The depth is taken from the tolerance in the previous answer, so the case follows the
  // tolerance if that changes. One and a half times it is deep enough for the meshes to notice and
  // shallow enough to be listed as a contact and not as a clash.
  const json::Value contact = interference_of(s, 1.5 * tolerance);
  EXPECT_TRUE(contact.find("pairs")->as_array().empty());
  ASSERT_EQ(contact.find("contacts")->as_array().size(), 1u);
  EXPECT_EQ(*contact.find("contacts")->as_array()[0].find("exact"), json::Value(false));
  // Found by the meshes alone: no exact stage spoke.
  EXPECT_EQ(*contact.find("method"), json::Value("mesh"));

  // Faces that only touch share no volume. The pair is counted as checked but appears in neither
  // list.
  const json::Value touching = interference_of(s, 0.0);
  EXPECT_TRUE(touching.find("pairs")->as_array().empty());
  EXPECT_TRUE(touching.find("contacts")->as_array().empty());
  EXPECT_EQ(*touching.find("checkedPairs"), json::Value(1));

  // An empty list selects nothing, so no pair is checked, while null in the calls above selects
  // everything.
  EXPECT_EQ(*interference_of(s, 1.0, "[]").find("checkedPairs"), json::Value(0));
  // Naming one component is enough to check its pair with the other, which is not named.
  EXPECT_EQ(*interference_of(s, 1.0, R"(["c2"])").find("checkedPairs"), json::Value(1));
  EXPECT_TRUE(s.log->events().empty());
}

TEST(AssemblyCommands, InterferenceNamesAnUnknownComponent) {
  CommandShell s;
  const std::string id = open_assembly(s, box_at("c1", 10, 0));
  // The list holds a string, so the argument check lets it pass; only the lookup in the assembly
  // finds that zz does not exist.
  const Log::Entry answer = s.call("check_interference", R"({"modelId":")" + id + R"(","components":["zz"]})");
  EXPECT_EQ(answer.json, R"({"code":"bad_request","message":"no component 'zz'"})");
}

TEST(AssemblyCommands, BomStructuresAndDensity) {
  CommandShell s;
  const std::string id = open_assembly(s, box_at("c1", 10, 0) + "," + box_at("c2", 10, 20));
  const std::string m = R"({"modelId":")" + id + "\"";
  const std::string top = s.call("assembly_bom", m + "}").json;
  // Two components with the same part share one row: the quantity is 2 and both ids are listed.
  EXPECT_TRUE(top.starts_with(R"({"structure":"top","items":[{"item":1,"number":"1","name":"box","source":"part","quantity":2,"components":["c1","c2"],"volume":)"))
      << top;
  // Without a density no mass can be worked out, so the word does not appear anywhere in the
  // answer.
  EXPECT_EQ(top.find("mass"), std::string::npos);
  EXPECT_TRUE(top.ends_with(R"(,"totalComponents":2})")) << top;
  // Several ways to ask for the default bill: null, the name itself and the single-key object form
  // for structure. A density that is null, zero or negative counts as none. The whole text has to
  // be equal, so no stray mass or density key may show up.
  for (const char* same : {R"(,"structure":null})", R"(,"structure":"top"})", R"(,"structure":{"top":null}})",
                           R"(,"density":0})", R"(,"density":-1})", R"(,"density":null})"}) {
    EXPECT_EQ(s.call("assembly_bom", m + same).json, top) << same;
  }
  const std::string dense = s.call("assembly_bom", m + R"(,"density":2,"structure":{"flat":null}})").json;
  const json::Value bill = parse(dense);
  const json::Value& row = bill.find("items")->as_array()[0];
  // A 10 mm cube is 1000 mm³, or 1 cm³, so density 2 gives a mass of 2.0 for each box, which fits
  // grams per cubic centimetre. The two boxes together make the total of 4.0.
  EXPECT_NEAR(row.find("mass")->as_number().as_f64(), 2.0, 1e-9);
  EXPECT_NEAR(bill.find("totalMass")->as_number().as_f64(), 4.0, 1e-9);
  // Sent as the integer 2 and answered as 2.0, because the command turns it into a double.
  EXPECT_TRUE(dense.ends_with(R"(,"density":2.0})")) << dense;
  EXPECT_TRUE(dense.starts_with(R"({"structure":"flat",)"));
  EXPECT_TRUE(s.log->events().empty());
}

TEST(AssemblyCommands, SubAssembliesInTheBillAndInInterference) {
  CommandShell s;
  // mkdtemp writes the final name over the six X characters, so the template has to be a string
  // that can be changed, not a literal.
  std::string templ = (std::filesystem::temp_directory_path() / "vantorel-sub-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(templ.data());
  // A sub-assembly file holding one embedded pin.
  const std::string sub = open_assembly(s, doc::testing::embedded_box("c1", 10, R"(,"name":"Pin")"));
  const std::string sub_path = (dir / "frame.vtasm").string();
  s.access->grant(sub_path, false);
  // The file has to be written before the main assembly is opened, because c3 and c4 refer to it
  // by its path.
  ASSERT_EQ(s.call("save_part", R"({"modelId":")" + sub + R"(","path":")" + sub_path + R"("})").kind, Log::Entry::kResolved);
  const auto used = [&](const char* id, const char* name, double x) {
    // The first piece is made a std::string because a literal and a const char* cannot be joined
    // with +.
    return std::string(R"({"id":")") + id + R"(","name":")" + name + R"(","source":{"path":")" + sub_path +
           R"("},"transform":{"position":[)" + std::to_string(x) + ",0,0]}}";
  };
  // c5 sits 1 mm into the left frame's pin.
  const std::string id =
      open_assembly(s, used("c3", "Left", 0) + "," + used("c4", "Right", 50) + "," + box_at("c5", 10, 9));
  const std::string m = R"({"modelId":")" + id + "\"";

  const json::Value indented = parse(s.call("assembly_bom", m + R"(,"structure":"indented"})").json);
  const auto& rows = indented.find("items")->as_array();
  // One row for the sub-assembly, one for the pin inside it and one for c5. Left and Right have
  // different names but use the same file, so they share the first row with quantity 2.
  ASSERT_EQ(rows.size(), 3u) << json::to_text(indented);
  EXPECT_EQ(*rows[0].find("source"), json::Value("assembly"));
  EXPECT_EQ(*rows[0].find("quantity"), json::Value(2));
  EXPECT_EQ(*rows[1].find("number"), json::Value("1.1"));
  EXPECT_EQ(*rows[1].find("level"), json::Value(1));
  EXPECT_EQ(*rows[1].find("source"), json::Value("path"));
  // Parts inside a sub-assembly are named by a path of ids: c3/c1 is the pin c1 within the
  // instance c3.
  EXPECT_EQ(*rows[1].find("components"), parse(R"(["c3/c1","c4/c1"])"));
  EXPECT_EQ(*rows[2].find("source"), json::Value("part"));
  // Counts the parts and not the sub-assemblies: c3/c1, c4/c1 and c5.
  EXPECT_EQ(*indented.find("totalComponents"), json::Value(3));

  const json::Value flat = parse(s.call("assembly_bom", m + R"(,"structure":"flat"})").json);
  // The flat bill lists parts only, so no row stands for an assembly and none has a level. The
  // total is the same 3 as in the indented bill.
  for (const json::Value& row : flat.find("items")->as_array()) {
    EXPECT_NE(*row.find("source"), json::Value("assembly"));
    EXPECT_EQ(row.find("level"), nullptr);
  }
  EXPECT_EQ(*flat.find("totalComponents"), json::Value(3));

  // Naming a sub-assembly selects the parts inside it. Its pin is checked against c4/c1 and c5,
  // which gives the two checked pairs; c4/c1 against c5 is left out. Only c5 clashes, as it starts
  // at x 9 and the pin ends at x 10.
  const json::Value clash = parse(s.call("check_interference", m + R"(,"components":["c3"]})").json);
  ASSERT_EQ(clash.find("pairs")->as_array().size(), 1u) << json::to_text(clash);
  const json::Value& pair = clash.find("pairs")->as_array()[0];
  EXPECT_EQ(*pair.find("a"), json::Value("c3/c1"));
  // The shown name joins the instance's name and the part's name, while `a` above joins their ids.
  EXPECT_EQ(*pair.find("aName"), json::Value("Left \u203a Pin"));
  EXPECT_EQ(*pair.find("b"), json::Value("c5"));
  EXPECT_EQ(*clash.find("checkedPairs"), json::Value(2));
  std::filesystem::remove_all(dir);
}

TEST(AssemblyCommands, MateOptionsDescribesBothReferencesOrRefuses) {
  CommandShell s;
  const std::string pin =
      R"({"id":"p1","source":{"part":{"schema":"vantorel.part/1","name":"pin","units":"mm","features":[)"
      R"({"id":"f1","type":"cylinder","radius":3,"height":10}]}},"transform":{"position":[20,0,0]}})";
  // The file behind `gone` does not exist, and the assembly opens all the same. That leaves a
  // component that is known but not loaded, which the last refusal below needs.
  const std::string id = open_assembly(s, box_at("c1", 10, 0) + "," + box_at("C1", 10, 30) + "," + pin + "," +
                                              R"({"id":"gone","source":{"path":"/nonexistent/g.vtpt"}})");
  const std::string m = R"({"modelId":")" + id + "\"";
  // A cylindrical face is described by its axis, so together with the Z axis of c1 this is a pair
  // of axes. The origin starts with 20.0 because the pin stands at x 20.
  const Log::Entry cylinder =
      s.call("mate_options", m + R"(,"a":{"component":"p1","face":{"surface":"cylinder"}},"b":{"component":"c1","axis":"Z"}})");
  ASSERT_EQ(cylinder.kind, Log::Entry::kResolved) << cylinder.json;
  EXPECT_TRUE(cylinder.json.starts_with(R"({"a":{"kind":"axis","surface":"cylinder","origin":[20.0,)")) << cylinder.json;
  EXPECT_TRUE(cylinder.json.ends_with(R"("types":["concentric","distance","parallel","perpendicular","angle","gear"]})"))
      << cylinder.json;
  // Ids that differ only in letter case are two components.
  const Log::Entry planes = s.call("mate_options", m + R"(,"a":{"component":"c1","plane":"XY"},"b":{"component":"C1","plane":"XY"}})");
  EXPECT_NE(parse(planes.json).find("types")->as_array().size(), 0u) << planes.json;
  // Two references on the same component are not an error: the answer describes them and offers no
  // mate types.
  const Log::Entry same = s.call("mate_options", m + R"(,"a":{"component":"c1","plane":"XY"},"b":{"component":"c1","axis":"X"}})");
  EXPECT_TRUE(same.json.ends_with(R"(,"types":[]})")) << same.json;
  struct Case {
    const char* refs;
    const char* body;
  };
  // Reference `a` is looked up first, so with both ids unknown only zz is named. The second case
  // has a valid `a` and so reaches yy. The third finds its component in the assembly but has no
  // geometry to describe.
  const Case refusals[] = {
      {R"("a":{"component":"zz","axis":"Z"},"b":{"component":"yy"})", R"({"code":"bad_request","message":"no component 'zz'"})"},
      {R"("a":{"component":"c1","axis":"Z"},"b":{"component":"yy","axis":"Z"})", R"({"code":"bad_request","message":"no component 'yy'"})"},
      {R"("a":{"component":"gone","axis":"Z"},"b":{"component":"c1","axis":"Z"})",
       R"({"code":"bad_request","message":"component 'gone' is not loaded"})"},
  };
  for (const Case& c : refusals) {
    EXPECT_EQ(s.call("mate_options", m + "," + c.refs + "}").json, c.body) << c.refs;
  }
  // Both references are readable, so the refusal is about the model itself: a part has no
  // components to mate.
  const std::string part = doc::testing::open_small_part(*s.store);
  const json::Value body = parse(s.call("mate_options", R"({"modelId":")" + part +
                                                            R"(","a":{"component":"c1"},"b":{"component":"c1"}})")
                                     .json);
  EXPECT_EQ(*body.find("hint"), json::Value("use new_assembly to start one, or open a .vtasm file"));
  // Neither the descriptions nor the refusals above store anything, so the log holds no event.
  EXPECT_TRUE(s.log->events().empty());
}

}  // namespace
}  // namespace vantorel::shell::commands::assemblies
