/*
 * Runs the request reader and build_bug_report against a fake set of services, with no window,
 * mail app or disk. Recorder supplies the open models and the active id, and keeps what the writer
 * was handed, so a test can check both the JSON answer and the call behind it. The tests go from
 * reading params, through refusals and the choice of model, to the exact text of the result and
 * the two ways a writer can report trouble.
 */
#include "shell/account/bug_report_request.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::shell::account {
namespace {

namespace json = base::json;

// Services whose writer records what it was handed.
struct Recorder {
  std::vector<OpenModelEntry> models;
  std::optional<std::string> active;
  // Counts calls to active_model_id, to show that the window is left alone when no model info is
  // wanted.
  int asked_window = 0;
  // This and the two optionals below stay empty until the writer runs, so an empty `input` proves
  // that nothing was written.
  std::optional<BugReportInput> input;
  std::optional<BugReportModel> model;
  std::optional<bool> open_mail;

  // The callables capture `this`, so the Recorder must outlive the services it returns. They read
  // `models` and `active` when called, not when built.
  BugReportServices services() {
    BugReportServices s;
    s.open_models = [this] { return models; };
    s.active_model_id = [this] {
      ++asked_window;
      return active;
    };
    // Two labels for whichever id is asked, so a count of 2 shows that the features were requested
    // and 0 that they were not.
    s.part_features = [](const std::string& id) { return std::vector<std::string>{"sketch", "extrude " + id}; };
    s.write_report = [this](const BugReportInput& in, const std::optional<BugReportModel>& m, bool mail)
        -> base::Result<BugReportOutcome, BugReportFailure> {
      input = in;
      model = m;
      open_mail = mail;
      BugReportOutcome o{"/r", "/r/report.md", "/r/report.json", "mailto:x", "# md", mail, mail, std::nullopt,
                         m && in.include_model_info};
      if (!mail) o.mail_error = std::nullopt;
      return o;
    };
    s.support_email = "help@example.com";
    return s;
  }
};

TEST(BugReportRequest, ParamsReadAsAnObjectOrByPosition) {
  struct Row {
    const char* params;
    const char* title;
    std::size_t steps;
    bool tool_calls;
    bool open_mail;
  };
  // The misspelt "titel" holds a number to show that unknown members are not even type-checked.
  // The string "false" and null both leave the mail app on. The array rows show that position 4 is
  // the tool call and that a short array is enough.
  const Row rows[] = {
      {R"({})", "", 0, false, true},
      {R"({"title":"T","stepsToReproduce":["a","b"],"toolCalls":null,"openMailApp":false})", "T", 2, false, false},
      {R"({"openMailApp":"false","titel":7})", "", 0, false, true},
      {R"({"openMailApp":null,"toolCalls":"x"})", "", 0, true, true},
      {R"(["T","w","e",["s"],"call",true])", "T", 1, true, true},
      {R"(["T"])", "T", 0, false, true},
  };
  for (const Row& row : rows) {
    auto read = read_bug_report_request(json::parse(row.params).value());
    // The streamed read.error() is evaluated only when the assertion fails, so it is not called on
    // a good result.
    ASSERT_TRUE(read.has_value()) << row.params << ": " << read.error();
    EXPECT_EQ(read.value().input.title, row.title) << row.params;
    EXPECT_EQ(read.value().input.steps_to_reproduce.size(), row.steps) << row.params;
    EXPECT_EQ(read.value().input.tool_calls.has_value(), row.tool_calls) << row.params;
    EXPECT_EQ(read.value().open_mail_app, row.open_mail) << row.params;
  }
}

TEST(BugReportRequest, UnreadableParamsAreRefusedWithTheReadersSentenceAndNothingIsWritten) {
  struct Row {
    const char* params;
    const char* message;
  };
  // In the seven-element row the first six would all read well, so the count alone refuses it. The
  // last two rows reach the sentence for params that are neither object nor array, the string by
  // its own branch.
  const Row rows[] = {
      {R"({"includeModelInfo":"yes"})", "invalid bug report: invalid type: string \"yes\", expected a boolean"},
      {R"({"title":null})", "invalid bug report: invalid type: null, expected a string"},
      {R"({"stepsToReproduce":[1]})", "invalid bug report: invalid type: integer `1`, expected a string"},
      {R"(["a","b","c",[],null,false,7])", "invalid bug report: invalid length 7, expected fewer elements in array"},
      {R"(5)", "invalid bug report: invalid type: integer `5`, expected struct BugReportInput"},
      {R"("x")", "invalid bug report: invalid type: string \"x\", expected struct BugReportInput"},
  };
  for (const Row& row : rows) {
    Recorder r;
    auto built = build_bug_report(json::parse(row.params).value(), r.services());
    ASSERT_FALSE(built.has_value()) << row.params;
    EXPECT_EQ(built.error(), (BugReportFailure{"bad_request", row.message}));
    EXPECT_FALSE(r.input.has_value());
  }
}

TEST(BugReportRequest, TheDescribedModelIsTheActiveOneElseTheOnlyOpenOne) {
  struct Row {
    std::vector<OpenModelEntry> models;
    std::optional<std::string> active;
    std::optional<std::string> described;  // its name
    std::size_t features;
  };
  const OpenModelEntry part{"m1", "Bracket", "part"}, assembly{"m2", "Rig", "assembly"};
  // Two open models with none active give no choice, and "m9" is active but not open, so it gives
  // none either. The assembly has 0 features because they are asked for parts only.
  const Row rows[] = {
      {{part, assembly}, std::nullopt, std::nullopt, 0},
      {{part}, std::nullopt, "Bracket", 2},
      {{part, assembly}, "m2", "Rig", 0},
      {{part, assembly}, "m9", std::nullopt, 0},
      {{}, std::nullopt, std::nullopt, 0},
  };
  for (const Row& row : rows) {
    Recorder r;
    r.models = row.models;
    r.active = row.active;
    auto built = build_bug_report(json::parse(R"({"includeModelInfo":true})").value(), r.services());
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(r.model.has_value(), row.described.has_value());
    EXPECT_EQ(built.value().find("modelInfoIncluded")->as_bool(), row.described.has_value());
    if (r.model) {
      EXPECT_EQ(r.model->name, *row.described);
      EXPECT_EQ(r.model->features.size(), row.features);
    }
    // The answer names the model described and how it was chosen.
    const json::Value* described = built.value().find("describedModel");
    ASSERT_EQ(described != nullptr, row.described.has_value());
    if (described != nullptr) {
      EXPECT_EQ(described->find("name")->as_string(), *row.described);
      // With no active id, a model is described only in the row where the part m1 is alone, hence
      // the fallback "m1".
      EXPECT_EQ(described->find("modelId")->as_string(), row.active.value_or("m1"));
      EXPECT_EQ(described->find("chosenAs")->as_string(),
                row.active ? "the window's active model" : "the only open model");
    }
  }
  // The part is open and would be chosen, but the empty params leave includeModelInfo false.
  Recorder quiet;
  quiet.models = {part};
  ASSERT_TRUE(build_bug_report(json::Value(json::Map{}), quiet.services()).has_value());
  EXPECT_EQ(quiet.asked_window, 0);
}

TEST(BugReportRequest, TheResultListsItsMembersInKeyOrderWithMailErrorOnlyOnFailure) {
  Recorder r;
  auto built = build_bug_report(json::parse(R"({"openMailApp":false})").value(), r.services());
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(json::to_text(built.value()),
            R"({"folder":"/r","folderShown":false,"jsonPath":"/r/report.json","mailAppOpened":false,"mailto":"mailto:x",)"
            R"("modelInfoIncluded":false,"reportPath":"/r/report.md","reportText":"# md","supportEmail":"help@example.com"})");

  BugReportServices failing = r.services();
  failing.write_report = [](const BugReportInput&, const std::optional<BugReportModel>&, bool)
      -> base::Result<BugReportOutcome, BugReportFailure> {
    // The writer succeeds here and only the mail app fails, so the answer is still a result, with
    // mailError added to it.
    BugReportOutcome o;
    o.mail_error = "cannot open the mail app: none";
    return o;
  };
  EXPECT_EQ(build_bug_report(json::Value(json::Map{}), failing).value().find("mailError")->as_string(),
            "cannot open the mail app: none");
  failing.write_report = [](const BugReportInput&, const std::optional<BugReportModel>&, bool)
      -> base::Result<BugReportOutcome, BugReportFailure> {
    return base::Err(BugReportFailure{"io", "cannot save the report: disk full"});
  };
  // The writer's own code and message come through unchanged, without the "invalid bug report: "
  // prefix.
  EXPECT_EQ(build_bug_report(json::Value(json::Map{}), failing).error(),
            (BugReportFailure{"io", "cannot save the report: disk full"}));
}

}  // namespace
}  // namespace vantorel::shell::account
