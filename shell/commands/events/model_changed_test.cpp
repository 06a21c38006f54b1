#include "shell/commands/events/model_changed.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/document/assemblies/assembly_models.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/document/store/part_edits.hpp"
#include "shell/commands/events/sketch_columns.hpp"
#include "shell/commands/frame_test_support.hpp"
#include "shell/commands/testing/stand_in_app.hpp"
#include "shell/commands/writers/part_results.hpp"
#include "shell/commands/writers/shaped_json.hpp"

namespace vantorel::shell::commands {
namespace {

namespace json = base::json;
namespace document = core::document;
using document::testing::ops_from;
using frame::testing::written_keys;

// Gives the keys in the order the parsed tree holds them. Set against written_keys, which works on
// the raw text, it shows whether the writer put its members in the tree's own order.
std::vector<std::string> keys_of(const json::Value& object) {
  std::vector<std::string> keys;
  for (const auto& m : object.as_object()) keys.push_back(m.key);
  return keys;
}

// Members initialize in declaration order, and `part` is opened in `*store`, so `store` has to
// stay above it.
struct Fixture {
  std::shared_ptr<document::ModelStore> store =
      std::make_shared<document::ModelStore>(document::testing::real_kernel());
  testing::StandInApp app;
  std::string part = document::testing::open_small_part(*store);
  // "B" and "a" tell byte order from alphabetical order: uppercase sorts first by bytes, and the
  // report test below expects "B" before "a". The check is an EXPECT because a fatal ASSERT
  // returns from its function, which a constructor does not allow.
  Fixture() {
    EXPECT_TRUE(document::apply_part_operations(
        *store, part,
        ops_from(R"([{"op":"set_parameter","name":"B","value":2},{"op":"set_parameter","name":"a","value":1}])"),
        false, true));
  }
  // Needs at least one recorded event, since back() on an empty vector is undefined. Each call
  // parses anew and returns a temporary, so a pointer from find() on it is good only within the
  // same full expression; keep the payload in a local to use it longer.
  json::Value last_payload() const { return json::parse(app.events.back().second).value(); }
};

TEST(ModelChanged, APartPayloadCarriesTheWholeStateInKeyOrder) {
  Fixture f;
  emit_model_changed(f.app, *f.store, f.part);
  ASSERT_EQ(f.app.events.size(), 1u);
  EXPECT_EQ(f.app.events[0].first, "vantorel://model-changed");
  const json::Value payload = f.last_payload();
  EXPECT_EQ(keys_of(payload), (std::vector<std::string>{"document", "modelId", "report", "summary"}));
  EXPECT_EQ(written_keys(f.app.events[0].second), keys_of(payload));
  // The document goes as the text its records write, not through a value tree.
  EXPECT_TRUE(f.app.events[0].second.starts_with(R"({"document":{"schema":"vantorel.part/1",)"))
      << f.app.events[0].second.substr(0, 80);
  const auto snapshot = f.store->find_part(f.part).value();
  std::shared_lock lock(snapshot->state_lock());
  // This part has no sketch, so its document goes whole and the key list above has no
  // "sketchEntities".
  EXPECT_EQ(*payload.find("document"), core::part::to_json_value(snapshot->state().document));
  EXPECT_EQ(*payload.find("report")->find("revision"), json::Value(snapshot->state().revision));
  EXPECT_EQ(*payload.find("summary"), core::regen::to_json_value(document::describe_model(*f.store, f.part).value()));
}

TEST(ModelChanged, TheSourceNamesTheAiClient) {
  Fixture f;
  // The second row is an engaged outer optional around an empty inner one: an AI client that gave
  // no name. It differs from std::nullopt, which stands for no AI client.
  const std::pair<ChangeSource, const char*> rows[] = {
      {ChangeSource(std::optional<std::string>("Claude")), "Claude"},
      {ChangeSource(std::optional<std::string>()), "AI assistant"},
  };
  for (const auto& [source, name] : rows) {
    emit_model_changed(f.app, *f.store, f.part, source);
    EXPECT_EQ(*f.last_payload().find("source"), json::Value(name));
  }
}

TEST(ModelChanged, ASaveByAnAiClientNamesTheFileItWrote) {
  Fixture f;
  emit_model_changed(f.app, *f.store, f.part, ChangeSource(std::optional<std::string>("Claude")),
                     std::string("/home/u/parts/bracket copy.vtpt"));
  EXPECT_EQ(keys_of(f.last_payload()),
            (std::vector<std::string>{"document", "modelId", "report", "savedPath", "source", "summary"}));
  EXPECT_EQ(*f.last_payload().find("savedPath"), json::Value("/home/u/parts/bracket copy.vtpt"));
  EXPECT_EQ(written_keys(f.app.events.back().second), keys_of(f.last_payload()));
  // The same model and author without a path: the file named by the emit before must not linger in
  // a later payload.
  emit_model_changed(f.app, *f.store, f.part, ChangeSource(std::optional<std::string>("Claude")));
  EXPECT_EQ(f.last_payload().find("savedPath"), nullptr);
}

// Records each change as the window gets it, then sends it as any event.
struct RecordingWindow : testing::StandInApp {
  std::vector<ModelChange> changes;
  base::Result<void, std::string> emit_model_change(ModelChange change) override {
    // The copy has to be stored before the next line moves the change away, or the record would
    // hold a moved-from text.
    changes.push_back(change);
    return StandInApp::emit_model_change(std::move(change));
  }
};

// The window merges a model's changes by the record alone: the record names
// the saved file and the author its payload holds, and a member carried
// onto a change that lacked it stands where a change emitted with it has
// it, byte for byte; a change keeps its own. Parts with and without sketch
// columns (which sort between "savedPath" and "source") and an assembly.
TEST(ModelChanged, TheRecordNamesThePayloadsMembersAndCarriesThemInPlace) {
  Fixture f;
  RecordingWindow window;
  const std::string plain_part = f.part;
  // A second part in the same store, so that the plain one keeps a payload without sketch columns.
  const std::string sketched = document::testing::open_small_part(*f.store);
  ASSERT_TRUE(document::apply_part_operations(
      *f.store, sketched,
      ops_from(
          R"([{"op":"add_feature","feature":{"id":"k1","type":"sketch","plane":{"base":"XY"},"entities":[)"
          R"({"type":"circle","id":"c1","center":[4,4],"radius":3}]}}])"),
      false, true));
  const std::string assembly =
      document::new_assembly(*f.store, std::string("A"), std::nullopt).value().model_id;
  // The quotes make the written member longer than the path itself: each gains a backslash in
  // JSON. Code that measured the raw path instead of the written text would cut the member short.
  const std::string path = "/home/u/parts/a \"b\" \u00fc.vtpt";
  const ChangeSource claude(std::optional<std::string>("Claude"));
  const ChangeSource other(std::optional<std::string>("Other"));
  struct Held {
    bool saved, source;
  };
  // Emits one change with the chosen members and returns its record by value, so later emits may
  // grow `window.changes` without touching records already taken. A member not held is passed as
  // an empty optional, so the payload lacks it.
  const auto emitted = [&](const std::string& model, Held held, const std::string& file,
                           const ChangeSource& author) {
    emit_model_changed(window, *f.store, model, held.source ? author : ChangeSource(),
                       held.saved ? std::optional(file) : std::nullopt);
    EXPECT_EQ(window.changes.back().text, window.events.back().second);
    return window.changes.back();
  };
  for (const std::string& model : {plain_part, sketched, assembly}) {
    SCOPED_TRACE(model);
    // The yardstick for the rows below: a change emitted with both members at once.
    const ModelChange both = emitted(model, {true, true}, path, claude);
    EXPECT_EQ(both.model_id, model);
    EXPECT_EQ(both.saved_path, path);
    EXPECT_EQ(both.source, "Claude");
    // The offsets point at the comma before the key, so a member is moved together with its
    // leading comma. That works because "document" comes first in the payload and neither member
    // ever opens the object.
    EXPECT_TRUE(both.text.substr(both.saved_path_at).starts_with(R"(,"savedPath":)"));
    EXPECT_TRUE(both.text.substr(both.source_at).starts_with(R"(,"source":"Claude")"));
    const json::Value value = json::parse(both.text).value();
    EXPECT_EQ(*value.find("savedPath"), json::Value(path));
    EXPECT_EQ(written_keys(both.text), keys_of(value));

    // In each row the two changes together hold both members, so each merge must end as `both`. In
    // the second row the newer change has the file and takes the author from the older one; for
    // the sketched part "source" must then land behind the sketch columns, not directly behind
    // "savedPath".
    const struct {
      Held newer, older;
    } rows[] = {
        {{false, false}, {true, true}},
        {{true, false}, {false, true}},
        {{false, true}, {true, false}},
        {{true, true}, {true, true}},  // the older names another file and author
    };
    for (const auto& row : rows) {
      // True only for the last row. There the older change names another file and author, so a
      // merge that overwrote the newer change's own members would show in the comparison.
      const bool own = row.newer.saved && row.newer.source;
      ModelChange newer = emitted(model, row.newer, path, claude);
      const ModelChange older = own ? emitted(model, row.older, "/elsewhere/other.vtpt", other)
                                    : emitted(model, row.older, path, claude);
      carry_over(newer, older);
      // Byte equality is a fair demand because nothing edits the model between the emits, so
      // document, report and summary are the same in each text.
      EXPECT_EQ(newer.text, both.text) << row.newer.saved << row.newer.source;
      EXPECT_EQ(newer.saved_path, path);
      EXPECT_EQ(newer.source, "Claude");
    }
    // With nothing to carry, the merge must leave the text as it was and not add an empty member.
    ModelChange none = emitted(model, {false, false}, path, claude);
    const std::string alone = none.text;
    carry_over(none, emitted(model, {false, false}, path, claude));
    EXPECT_EQ(none.text, alone);
    EXPECT_EQ(json::parse(alone).value().find("source"), nullptr);
  }
}

TEST(ModelChanged, ASketchsEntitiesGoInColumnsBesideTheDocument) {
  Fixture f;
  ASSERT_TRUE(document::apply_part_operations(
      *f.store, f.part,
      ops_from(R"([{"op":"add_feature","feature":{"id":"k1","type":"sketch","plane":{"base":"XY"},"entities":[)"
               R"({"type":"circle","id":"c1","center":[4,4],"radius":3},)"
               R"({"type":"line","id":"l1","start":[0,0],"end":[1.5,0],"construction":true}]}}])"),
      false, true));
  emit_model_changed(f.app, *f.store, f.part);
  const json::Value payload = f.last_payload();
  EXPECT_EQ(keys_of(payload), (std::vector<std::string>{"document", "modelId", "report", "sketchEntities", "summary"}));
  EXPECT_EQ(written_keys(f.app.events.back().second), keys_of(payload));
  const auto snapshot = f.store->find_part(f.part).value();
  {
    // The block gives the lock back before serialize_new_document_result reads the same part
    // further down.
    std::shared_lock lock(snapshot->state_lock());
    const core::part::PartDocument& held = snapshot->state().document;
    // The entities leave the document and travel in the columns instead; the two checks together
    // show that the split matches the held document.
    EXPECT_EQ(*payload.find("document"), core::part::to_json_value(without_sketch_entities(held)));
    EXPECT_EQ(*payload.find("sketchEntities"), json::parse(sketch_entity_columns(held)).value());
  }
  // The page takes its under-constrained entities from its own solves; an
  // answer still holds the whole document and report.
  const auto sketch_k1 = [](const json::Value& report) -> const json::Value& {
    // Returns a reference into the report passed in, so that report must outlive it; both callers
    // pass from a named local.
    for (const json::Value& sketch : report.find("sketches")->as_array())
      if (*sketch.find("id") == json::Value("k1")) return sketch;
    // Records the failure without leaving the lambda, which still needs something valid to refer
    // to, hence the report itself.
    ADD_FAILURE() << "no sketch k1";
    return report;
  };
  const json::Value& sent = sketch_k1(*payload.find("report"));
  EXPECT_EQ(*sent.find("status"), json::Value("under_constrained"));
  EXPECT_EQ(sent.find("underConstrained"), nullptr);
  const json::Value answer = json::parse(serialize_new_document_result(*f.store, f.part).value()).value();
  // The construction line "l1" is listed along with the circle.
  EXPECT_EQ(*sketch_k1(*answer.find("report")).find("underConstrained"), json::parse(R"(["c1","l1"])").value());
  std::shared_lock lock(snapshot->state_lock());
  EXPECT_EQ(*answer.find("document"), core::part::to_json_value(snapshot->state().document));
}

TEST(ModelChanged, AnAssemblyPayloadSaysItsKind) {
  Fixture f;
  const auto made = document::new_assembly(*f.store, std::string("A"), std::nullopt).value();
  emit_model_changed(f.app, *f.store, made.model_id);
  // "kind" appears here and not in the key list of a part's payload.
  EXPECT_EQ(keys_of(f.last_payload()), (std::vector<std::string>{"document", "kind", "modelId", "report", "summary"}));
  EXPECT_EQ(*f.last_payload().find("kind"), json::Value("assembly"));
}

TEST(ModelChanged, ANonPartSendsNothingAndLogsOneLine) {
  Fixture f;
  ::testing::internal::CaptureStderr();
  emit_model_changed(f.app, *f.store, "m99");
  f.app.refuse_emits = true;
  emit_model_changed(f.app, *f.store, f.part);
  // The whole of standard error is compared, so any extra line fails the test. The first emit ends
  // at the lookup of "m99"; the second has a valid part and fails at the refusing app.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[vantorel] model-changed for m99: no open model with id 'm99'\n"
            "[vantorel] cannot emit vantorel://model-changed: the window is gone\n");
  EXPECT_TRUE(f.app.events.empty());
}

TEST(ModelChanged, TheHookEmitsWhileTheStoreLivesAndNothingAfter) {
  auto app = std::make_shared<testing::StandInApp>();
  std::shared_ptr<core::document::ChangeListener> hook;
  std::string id;
  {
    // The fixture owns the store, and leaving this block releases it. The app, the hook and a copy
    // of the id are declared outside so that the second call can still be made.
    Fixture f;
    hook = make_change_hook(app, f.store);
    (*hook)(f.part);
    id = f.part;
  }
  EXPECT_EQ(app->events.size(), 1u);
  (*hook)(id);
  // The count stays at 1: with the store gone the hook returns quietly.
  EXPECT_EQ(app->events.size(), 1u);
}

TEST(PartAnswers, WriteDeclarationOrderWithTheTreesMembersAndValues) {
  Fixture f;
  const auto part = f.store->find_part(f.part).value();
  // `s` refers into the guarded state, so it may be read only while this lock is held.
  std::shared_lock lock(part->state_lock());
  const auto& s = part->state();
  const auto report = core::regen::regen_report(f.part, s.revision, *s.result);
  const std::string text = writers::document_result_text(s.document, report);
  json::Map expected;
  expected.insert_or_assign("document", core::part::to_json_value(s.document));
  expected.insert_or_assign("report", core::regen::to_json_value(report));
  EXPECT_EQ(json::parse(text).value(), json::Value(expected));
  EXPECT_EQ(written_keys(text), (std::vector<std::string>{"document", "report"}));
  const std::string report_text = writers::regen_report_text(report);
  EXPECT_EQ(written_keys(report_text),
            (std::vector<std::string>{"revision", "features", "bodies", "errors", "parameterValues", "regenMs",
                                      "sketches"}));
  // Whole numbers keep their ".0" in the text; a comparison of parsed values might not show that.
  EXPECT_NE(report_text.find(R"("parameterValues":{"B":2.0,"a":1.0})"), std::string::npos) << report_text;
  EXPECT_TRUE(text.starts_with(R"({"document":{"schema":"vantorel.part/1","name":"p")")) << text.substr(0, 80);
  EXPECT_EQ(writers::unshaped_members(core::regen::to_json_value(report), &writers::shapes::kRegenReport),
            std::vector<std::string>{});
  // Released because the next call reads the same part itself. `s` must not be used from here on.
  lock.unlock();
  const auto answer = serialize_new_document_result(*f.store, f.part).value();
  EXPECT_EQ(written_keys(answer), (std::vector<std::string>{"modelId", "document", "report"}));
}

TEST(PartAnswers, EveryReportRecordHasItsOrder) {
  namespace regen = core::regen;
  // Filled by hand to reach records and optional fields that the small part above does not have,
  // such as holes, threads and reference errors.
  regen::RegenReport report;
  report.revision = 3;
  report.features = {{"f1", regen::FeatureStatus::kOk, std::nullopt, 3.0},
                     {"f2", regen::FeatureStatus::kError, "no profile", 0.5}};
  // JSON has no infinity, so the value is written as null. The tree comparison below passes only
  // if the tree holds null there as well.
  report.parameter_values = {{"x", std::numeric_limits<double>::infinity()}};
  report.parameter_errors = {{"y", "unknown name `z`"}};
  regen::SketchSolveReport solve;
  solve.solved = true;
  solve.redundant = {"c1"};
  solve.message = "ok";
  report.sketches = {{"s1", {}, 1, solve}, {"s2", {}, 0, std::nullopt}};
  report.planes = {{"p1", {}}};
  report.references = {{"r1", std::nullopt, "plane not found"}, {"r2", regen::FrameReport{}, std::nullopt}};
  regen::CachedHole hole;
  hole.feature = "h1";
  hole.counterbore = std::array<double, 2>{11.0, 6.5};
  hole.depth = 4;
  report.holes = {hole};
  report.threads = {regen::CachedThread{}};
  report.appearance_warnings = {"w"};
  const json::Value tree = regen::to_json_value(report);
  EXPECT_EQ(writers::unshaped_members(tree, &writers::shapes::kRegenReport), std::vector<std::string>{});
  const std::string text = writers::regen_report_text(report);
  EXPECT_EQ(json::parse(text).value(), tree);
  // An absent optional is left out, not written as null: "f1" has no message between status and
  // ms, and "r1" goes straight from id to error. "s2" has no solve but still writes its default
  // frame.
  for (const char* piece : {R"({"id":"f1","status":"ok","ms":3.0})", R"("parameterValues":{"x":null})",
                            R"({"id":"r1","error":"plane not found"})", R"("counterbore":[11.0,6.5])",
                            R"({"id":"s2","frame":{"origin":[0.0,0.0,0.0])"}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;
  }
}

}  // namespace
}  // namespace vantorel::shell::commands
