/*
 * Runs the tool through a harness that plays scripted replies and records the requests sent, then
 * compares requests, answer text and report files with exact expectations. One sample reply and
 * the summary expected for it serve several tests. The cases separate two kinds of failure: shape
 * errors, which show up as a refusal, and value errors, which come back as an error text. Tests
 * that write reports put HOME into a temporary folder first, so paths starting with "~" stay
 * inside it.
 */
#include "apps/mcp/tools/quality/analyze_surfaces.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace fs = std::filesystem;
using testing::remote_error;
using testing::result;
using testing::silence;
using testing::ToolHarness;

// The data is laid out so that the answer has to work on it: edge 4 (G1) stands before the worse
// edge 7 (G0), edge 9 passes and has no measurements, and face 5 alone is creased inside. Several
// numbers have more digits than the answer shows.
constexpr std::string_view kReply = R"({
  "schemaVersion": 1, "modelId": "m1", "revision": 4,
  "spec": {"g0GapMm": 0.001, "g1AngleDeg": 0.1, "g2CurvatureRel": 0.05, "g2CurvatureAbs": 0.0001,
           "sliverMinWidthMm": 0.05, "rippleCurvatureTol": 0.001, "nearMissAngleDeg": 2, "required": "G2"},
  "summary": {"edgesChecked": 3, "byContinuity": {"g0": 1, "g1": 1, "g2": 1, "none": 0}, "failing": 2, "faces": 2,
              "issues": 1, "groups": []},
  "edges": [
    {"bodyId": "b0", "edgeId": 4, "faceA": 1, "faceB": 2, "achieved": "G1", "passes": false, "maxGapMm": 0.0,
     "maxAngleDeg": 0.01, "maxCurvatureDiff": 0.3333333, "maxCurvatureRel": 1.0, "worstPoint": [40, 15.123456, 10]},
    {"bodyId": "b0", "edgeId": 7, "faceA": 3, "faceB": 1, "achieved": "G0", "passes": false, "maxGapMm": 0,
     "maxAngleDeg": 90.0, "maxCurvatureDiff": 0, "maxCurvatureRel": 0, "maxCurveOffsetMm": 0.002, "worstPoint": [0, 0, 10]},
    {"bodyId": "b0", "edgeId": 9, "achieved": "G2", "passes": true}
  ],
  "faces": [{"bodyId": "b0", "faceId": 1, "internalContinuity": "G2"},
            {"bodyId": "b0", "faceId": 5, "internalContinuity": "G0", "internalAngleDeg": 12.5,
             "internalCurvatureJump": 0.25, "knotJumps": [[1, 2, 3]]}],
  "issues": [{"kind": "continuity", "severity": "error", "message": "edge below G2", "bodyId": "b0", "edgeId": 4}],
  "elapsedMs": 12.345678
})";

// Numbers here have four significant digits: 12.345678 ms becomes 12.35 and 15.123456 becomes
// 15.12. Ratios turn into percentages, so 0.05 reads 5% and the curvature jump of 0.25 reads 25%.
// Edge 7 comes first although the reply lists it second, and its maxCurveOffsetMm of 0.002 adds
// the closing remark about the edge curve.
constexpr std::string_view kSummary =
    "Surface analysis of m1 (revision 4): 3 edges checked, 2 faces, 1 issues, 12.35 ms.\n"
    "Spec: required G2; gap 0.001 mm, tangent 0.1°, curvature 5% (floor 0.0001 1/mm), sliver width 0.05 mm, ripple "
    "tol 0.001 1/mm, near-miss 2°.\n"
    "Continuity achieved: G2 1, G1 1, G0 1, none 0. Failing the spec: 2.\n"
    "Failing edges, worst first:\n"
    "- b0 edge 7 (faces 3|1): achieved G0, gap 0 mm, normal angle 90°, curvature difference 0 1/mm (0%), worst at "
    "[0, 0, 10], the edge curve lies 0.002 mm off its face (tolerant edge in the source geometry)\n"
    "- b0 edge 4 (faces 1|2): achieved G1, gap 0 mm, normal angle 0.01°, curvature difference 0.3333 1/mm (100%), "
    "worst at [40, 15.12, 10]\n"
    "Faces that are not smooth inside (internal knot lines):\n"
    "- b0 face 5: creased inside, normals differ up to 12.5° and curvature jumps 25% across its own knot lines, first "
    "at [1, 2, 3]\n"
    "Issues by kind: continuity 1 (1 error, 0 warning, 0 info).\n"
    "- error [b0 edge 4]: edge below G2\n";
// Expected directly after kSummary and before the line that introduces the JSON; kReply has two
// failing edges to look at.
constexpr std::string_view kLookAtDefects =
    "Next: look at the defects (set_display_mode zebra or curvature, render_views, set_selection with the bodyId + "
    "edge/face ids), explain them to the user, propose fixes as apply_operations batches and ask before changing the "
    "design, then run analyze_surfaces again.\n";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which then fails the comparison in the calling test.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A HOME of its own, so "~/reports/..." lands in a temporary folder.
class TempHome {
 public:
  // HOME belongs to the whole process, so objects whose lifetimes overlap must end in reverse
  // order, and tests using them must not share a process in parallel.
  TempHome() {
    // A writable array, because mkdtemp replaces the trailing X characters in place.
    char pattern[] = "/tmp/vantorel-surface-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
    // Copied into a string before setenv runs, since the pointer from getenv may stop being valid
    // once the variable changes.
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", path_.c_str(), 1);
  }
  ~TempHome() {
    if (old_) ::setenv("HOME", old_->c_str(), 1);
    // With the error_code overload, a failed clean-up is not thrown out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  // Empty when HOME was not set at construction.
  std::optional<std::string> old_;
};

// Follows one plain call from request to answer. The padded model id is trimmed and "g2" is sent
// as "G2".
TEST(AnalyzeSurfaces, AnswersTheSummaryThenTheCompactJsonWorstFirst) {
  ToolHarness h;
  h.script({{"analyze_surfaces", result(std::string(kReply))}});
  const auto a = h.call(&analyze_surfaces_tool, R"({"model_id": " m1 ", "spec": {"required": "g2"}, "include_samples": false})");
  // include_samples is sent although it is false: being given decides, not its value. The keys
  // come out sorted whatever order the caller used.
  EXPECT_EQ(a.requests,
            std::vector<std::string>{R"(analyze_surfaces {"includeSamples":false,"modelId":"m1","spec":{"required":"G2"}})"});
  EXPECT_FALSE(a.is_error);
  const std::string head = std::string(kSummary) + std::string(kLookAtDefects) + "\nStructured result (JSON):\n";
  // This must stop the test, because substr below throws when the answer is shorter than head.
  ASSERT_TRUE(a.text.starts_with(head)) << a.text;
  const std::string json = a.text.substr(head.size());
  // The answer-key order: model and revision first, then by bytes; floats
  // at five significant digits; failing edges worst first.
  EXPECT_TRUE(json.starts_with("{\n  \"modelId\": \"m1\",\n  \"revision\": 4,\n  \"elapsedMs\": 12.346,\n"
                               "  \"failingEdges\": [\n    {\n      \"bodyId\": \"b0\",\n      \"achieved\": \"G0\",\n"
                               "      \"edgeId\": 7,"))
      << json;
  // The JSON keeps one digit more than the summary: 15.123456 is 15.123 here and 15.12 there.
  EXPECT_NE(json.find("\"worstPoint\": [40, 15.123, 10]"), std::string::npos) << json;
  // Edge 9 is the one that passes; it is reported as a count.
  EXPECT_NE(json.find("\"passingEdges\": 1,"), std::string::npos);
  EXPECT_NE(json.find("\"groups\": []"), std::string::npos);
  EXPECT_TRUE(json.ends_with("\n  }\n}"));
}

// Covers the choice of a model when the id is absent or blank: one candidate is taken, while none
// or several end in an error after the list request.
TEST(AnalyzeSurfaces, FindsTheModelThroughTheListWhenNoneIsNamed) {
  struct Row {
    std::string_view arguments;
    std::string_view models;
    // 1 when the call ends after list_models, 2 when the analysis is asked for as well.
    std::size_t requests;
    std::string_view text_start;
  };
  // Row 1 has no candidate: an assembly, a drawing and a bare number do not count. In row 2 the
  // part lacks a modelId, so s1 is left as the single choice; the answer still says m1 because
  // that name comes from the scripted reply. Row 3 has two candidates and lists both, with "" for
  // the missing name. Row 4 wraps the list in an object, which yields no candidate. In row 5
  // "Part" does not match "part", so m1 is chosen and max_listed is then refused.
  const Row rows[] = {
      {"{}", R"([{"kind": "assembly", "modelId": "a1"}, {"kind": "drawing", "modelId": "d1"}, 3])", 1,
       "Invalid arguments [bad_request]: no part or imported model is open; open or create one first"},
      {R"({"model_id": "  "})", R"([{"kind": "part", "name": "P"}, {"kind": "imported", "modelId": "s1"}])", 2,
       "Surface analysis of m1"},
      {"{}", R"([{"kind": "part", "modelId": "m1", "name": "Block"}, {"kind": "imported", "modelId": "s1"}])", 1,
       "Invalid arguments [bad_request]: several models are open; pass model_id (one of: m1 \"Block\", s1 \"\")"},
      {"{}", R"({"models": [{"kind": "part", "modelId": "m1"}]})", 1,
       "Invalid arguments [bad_request]: no part or imported model is open"},
      // Value checks follow the model list.
      {R"({"max_listed": 0})", R"([{"kind": "Part", "modelId": "x"}, {"kind": "part", "modelId": "m1"}])", 1,
       "Invalid arguments [bad_request]: max_listed must be at least 1"},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    // Both replies are scripted for each row, so a count of 1 means the tool stopped by itself and
    // did not merely lack an answer.
    h.script({{"list_models", result(std::string(r.models))}, {"analyze_surfaces", result(std::string(kReply))}});
    const auto a = h.call(&analyze_surfaces_tool, r.arguments);
    // Guards the indexing of requests below.
    ASSERT_EQ(a.requests.size(), r.requests) << r.arguments << r.models;
    EXPECT_EQ(a.requests[0], "list_models {}");
    if (r.requests == 2) {
      // The closing brace is part of the match, so it also shows that no further params were sent.
      EXPECT_TRUE(a.requests[1].starts_with(R"(analyze_surfaces {"modelId":"s1"})"));
    }
    EXPECT_TRUE(a.text.starts_with(r.text_start)) << a.text;
  }
}

// Expected for both the NUL and the escape character row.
constexpr std::string_view kControlCharacters =
    "path must not contain control characters (U+0000 to U+001F or U+007F); ask the user for the full path of the file";

// The rows hold values of the right shape that are out of range, then the smallest and largest
// accepted values follow.
TEST(AnalyzeSurfaces, ArgumentValuesAreCheckedBeforeTheAnalysis) {
  // The third row has two bad thresholds, and g0GapMm is named although it stands second, since
  // the check follows the tool's own table. "/tmp/.json" shows that a name consisting of just the
  // extension does not pass, and "/tmp" fails on its ending before it matters that it is a folder.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {R"({"face_ids": []})", "face_ids is empty; omit it to analyse every face"},
      {R"({"edge_ids": []})", "edge_ids is empty; omit it to check every edge"},
      {R"({"spec": {"g1_angle_deg": -1, "g0GapMm": -2}})", "spec.g0GapMm must be a non-negative number"},
      {R"({"samples_per_edge": 1})", "samples_per_edge must be between 2 and 512"},
      {R"({"samples_per_edge": 513})", "samples_per_edge must be between 2 and 512"},
      {R"({"max_listed": 0})", "max_listed must be at least 1"},
      {R"({"report_path": "reports/a.json"})",
       "path must be absolute (got \"reports/a.json\"). Ask the user for the full path of the file."},
      {R"({"report_path": "/tmp/a.json.bak"})", "report_path must end in .json"},
      {R"({"report_path": "/tmp/.json"})", "report_path must end in .json"},
      {R"({"report_path": "/tmp"})", "report_path must end in .json"},
      // A NUL would end the name before ".json" and write another file.
      {R"({"report_path": "/tmp/r6\u0000.json"})", kControlCharacters},
      {R"({"report_path": "/tmp/r\u001b[6.json"})", kControlCharacters},
  };
  for (const auto& [arguments, sentence] : rows) {
    ToolHarness h;
    h.script({{"analyze_surfaces", result(std::string(kReply))}});
    std::string with_model(arguments);
    // Position 1 is right after the opening brace. The trailing comma fits because no row is an
    // empty object.
    with_model.insert(1, R"("model_id": "m1", )");
    const auto a = h.call(&analyze_surfaces_tool, with_model);
    EXPECT_TRUE(a.is_error);
    EXPECT_EQ(a.text, "Invalid arguments [bad_request]: " + std::string(sentence));
    // With the model named there is no list request either, so an empty record proves that the
    // refusal came before anything was sent.
    EXPECT_TRUE(a.requests.empty()) << arguments;
  }
  ToolHarness h;
  h.script({{"analyze_surfaces", result("{}")}});
  // Mixes both key spellings and the edge cases that must pass: a zero threshold, -0.0, a repeated
  // face id, a padded body id, the lower bound of 2 samples and a blank report path.
  const auto sent = h.call(&analyze_surfaces_tool,
                           R"({"modelId": "m1", "faceIds": [3, 3, 7], "edge_ids": [1], "body_id": " b1 ", "spec": {"g0GapMm": 0, "sliver_min_width_mm": -0.0},
                               "samples_per_edge": 2, "include_control_net": true, "report_path": "   "})");
  // The integer 0 is sent as 0.0 because thresholds are held as doubles, and -0.0 keeps its sign.
  // The blank report path leaves no trace in the request.
  EXPECT_EQ(sent.requests, std::vector<std::string>{R"(analyze_surfaces {"bodyId":"b1","edgeIds":[1],"faceIds":[3,3,7],"includeControlNet":true,"modelId":"m1","samplesPerEdge":2,"spec":{"g0GapMm":0.0,"sliverMinWidthMm":-0.0}})"});
  // The same harness has already served a call, so the last recorded request is the one to
  // compare. The empty spec disappears, and 512 is accepted as the upper bound.
  EXPECT_EQ(h.call(&analyze_surfaces_tool, R"({"model_id": "m1", "spec": {}, "samples_per_edge": 512})").requests.back(),
            R"(analyze_surfaces {"modelId":"m1","samplesPerEdge":512})");
}

// Arguments of the wrong shape end as a refusal with the parser's reason, not as a tool error
// text.
TEST(AnalyzeSurfaces, ShapesThatDoNotFitAreProtocolErrors) {
  const std::string variants = "expected one of `NONE`, `None`, `none`, `G0`, `g0`, `G1`, `g1`, `G2`, `g2`";
  // 4294967296 is 2^32, one more than a u32 can hold. Both spellings of a key are one field, so
  // giving both is a duplicate. Reasons inside lists and spec carry a path in the caller's
  // spelling, such as edgeIds[1], while plain top-level values have none. As an array, spec takes
  // eight elements, the required word and seven thresholds, so nine is too long. The last row has
  // two errors, and the one written second is reported.
  const std::pair<std::string_view, std::string> rows[] = {
      {R"({"faceIds": [1], "face_ids": [2]})", "duplicate field `face_ids`"},
      {R"({"face_ids": [4294967296]})", "face_ids[0]: invalid value: integer `4294967296`, expected u32"},
      {R"({"face_ids": [1.0]})", "face_ids[0]: invalid type: floating point `1.0`, expected u32"},
      {R"({"face_ids": [null]})", "face_ids[0]: invalid type: null, expected u32"},
      {R"({"face_ids": 3})", "face_ids: invalid type: integer `3`, expected a sequence"},
      {R"({"edgeIds": [7, -1]})", "edgeIds[1]: invalid value: integer `-1`, expected u32"},
      {R"({"samples_per_edge": 16.0})", "invalid type: floating point `16.0`, expected usize"},
      {R"({"max_listed": -5})", "invalid value: integer `-5`, expected usize"},
      {R"({"include_samples": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"model_id": 7})", "invalid type: integer `7`, expected a string"},
      {R"({"spec": {"g0GapMm": "0.01"}})", "spec.g0GapMm: invalid type: string \"0.01\", expected f64"},
      {R"({"spec": {"tolerance": 1}})",
       "spec: unknown field `tolerance`, expected one of `required`, `g0GapMm`, `g0_gap_mm`, `g1AngleDeg`, `g1_angle_deg`, "
       "`g2CurvatureRel`, `g2_curvature_rel`, `g2CurvatureAbs`, `g2_curvature_abs`, `sliverMinWidthMm`, "
       "`sliver_min_width_mm`, `rippleCurvatureTol`, `ripple_curvature_tol`, `nearMissAngleDeg`, `near_miss_angle_deg`"},
      {R"({"spec": {"required": "G3"}})", "spec.required: unknown variant `G3`, " + variants},
      {R"({"spec": {"required": {"G1": 5}}})", "spec.required.G1: invalid type: integer `5`, expected unit"},
      {R"({"spec": {"required": {}}})", "spec.required: invalid value: map, expected map with a single key"},
      {R"({"spec": {"required": 2}})", "spec.required: invalid type: integer `2`, expected string or map"},
      {R"({"spec": []})", "spec: invalid length 0, expected struct SurfaceSpecArgs with 8 elements"},
      {R"({"spec": [null, null, null, null, null, null, null, null, null]})",
       "spec: invalid length 9, expected fewer elements in array"},
      {R"({"spec": ["G1", "0.01", null, null, null, null, null, null]})", "spec[1]: invalid type: string \"0.01\", expected f64"},
      {R"({"spec": "G1"})", "spec: invalid type: string \"G1\", expected struct SurfaceSpecArgs"},
      {R"({"samples_per_edge": "x", "face_ids": "y"})", "face_ids: invalid type: string \"y\", expected a sequence"},
  };
  for (const auto& [arguments, reason] : rows) {
    // Nothing is scripted, since a refusal has to come before the first request.
    ToolHarness h;
    const auto a = h.call(&analyze_surfaces_tool, arguments);
    // Stops here when there is no refusal, because the next line dereferences it.
    ASSERT_TRUE(a.refusal) << arguments;
    EXPECT_EQ(*a.refusal, "failed to deserialize parameters: " + reason);
    EXPECT_TRUE(a.requests.empty());
  }
  // Every accepted spelling is sent in upper case; the array form holds all eight.
  for (const auto& [spec, sent] : {std::pair{R"({"required": "None"})", R"({"required":"none"})"},
                                   std::pair{R"({"required": {"G1": null}})", R"({"required":"G1"})"},
                                   std::pair{R"(["g0", 0.01, null, null, null, null, null, 2])",
                                             R"({"g0GapMm":0.01,"nearMissAngleDeg":2.0,"required":"G0"})"}}) {
    ToolHarness h;
    h.script({{"analyze_surfaces", result("{}")}});
    // The spec text is inserted as raw JSON, so the object and the array form take the same way.
    // In the array the eighth element, 2, arrives as nearMissAngleDeg 2.0, and the nulls between
    // are left out.
    const auto a = h.call(&analyze_surfaces_tool, R"({"model_id": "m1", "spec": )" + std::string(spec) + "}");
    EXPECT_EQ(a.requests, std::vector<std::string>{R"(analyze_surfaces {"modelId":"m1","spec":)" + std::string(sent) + "}"});
  }
}

// Follows a report from the raw path argument to the file, then covers writing it again and a
// folder in its place.
TEST(AnalyzeSurfaces, WritesTheWholeReplyToTheReportAndSaysSo) {
  TempHome home;
  ToolHarness h;
  h.script({{"analyze_surfaces", result(std::string(kReply))}});
  // The path has literal quotes around it, a "~" and an upper-case extension, and it must be
  // accepted with all three. With max_listed 1, one of the two failing edges is listed and the
  // text counts the other.
  const auto a = h.call(&analyze_surfaces_tool, R"({"model_id": "m1", "report_path": "\"~/reports/surf.JSON\"", "max_listed": 1})");
  // The quotes are gone, "~" is the temporary HOME, and the case of the extension is kept. The
  // "reports" folder does not exist beforehand, so writing has to create it.
  const fs::path report = home.path() / "reports" / "surf.JSON";
  EXPECT_FALSE(a.is_error) << a.text;
  EXPECT_NE(a.text.find("(1 more failing edges not listed; raise max_listed or use report_path)\n"), std::string::npos);
  EXPECT_NE(a.text.find("Full report written to " + report.string() + ".\n"), std::string::npos) << a.text;
  EXPECT_NE(a.text.find("\"reportPath\": \"" + report.string() + "\""), std::string::npos);
  const std::string written = read_file(report);
  // The report keeps the order of the reply: edge 4, with G1, is still first, whereas the answer
  // puts edge 7 first. Its keys are sorted, which brings "edges" to the top.
  EXPECT_TRUE(written.starts_with("{\n  \"edges\": [\n    {\n      \"achieved\": \"G1\",")) << written;
  EXPECT_NE(written.find("\"maxCurvatureDiff\": 0.3333333,"), std::string::npos);  // not rounded
  // A second report replaces the first; the folder is refused.
  EXPECT_FALSE(h.call(&analyze_surfaces_tool, R"({"model_id": "m1", "report_path": "~/reports/surf.JSON"})").is_error);
  // The folder's name ends in .json, so it passes the check of the ending and is refused for being
  // a directory.
  fs::create_directories(home.path() / "d.json");
  EXPECT_EQ(h.call(&analyze_surfaces_tool, R"({"model_id": "m1", "report_path": "~/d.json"})").text,
            "Invalid arguments [bad_request]: report_path is a directory; give a file path ending in .json");
}

// Contrast to replacing an earlier report: an existing file with other JSON in it must survive.
TEST(AnalyzeSurfaces, AFileThatIsNoReportIsNeverReplaced) {
  TempHome home;
  const fs::path config = home.path() / "claude_desktop_config.json";
  std::ofstream(config) << R"({"mcpServers": {}})";
  ToolHarness h;
  h.script({{"analyze_surfaces", result(std::string(kReply))}});
  const auto a = h.call(&analyze_surfaces_tool, R"({"model_id": "m1", "report_path": "~/claude_desktop_config.json"})");
  EXPECT_EQ(a.text,
            "Invalid arguments [bad_request]: report_path names an existing file that is not a surface report; choose "
            "a new file name");
  // The content of the target is examined before the analysis, so no request goes out.
  EXPECT_TRUE(a.requests.empty());
  EXPECT_EQ(read_file(config), R"({"mcpServers": {}})");
}

TEST(AnalyzeSurfaces, AFailedReportIsTheAnswer) {
  TempHome home;
  // A plain file stands where the path needs a folder, so creating "file/sub" fails with the
  // system's error 20.
  std::ofstream(home.path() / "file") << "x";
  ToolHarness h;
  h.script({{"analyze_surfaces", result(std::string(kReply))}});
  const auto a = h.call(&analyze_surfaces_tool, R"({"model_id": "m1", "report_path": "~/file/sub/r.json"})");
  EXPECT_TRUE(a.is_error);
  // The error names the folder that could not be created, not the report file.
  EXPECT_EQ(a.text, "Invalid arguments [bad_request]: cannot create " + (home.path() / "file" / "sub").string() +
                        ": Not a directory (os error 20)");
  EXPECT_EQ(a.requests.size(), 1u);  // the analysis ran
}

// Covers an error sent back by the desktop and a desktop that does not reply.
TEST(AnalyzeSurfaces, ControlFailuresAreAnsweredAsTheyCome) {
  ToolHarness h;
  // The call below passes no spec, so this sentence can only come from the scripted error and not
  // from the tool's own check, which words it the same way.
  h.script({{"analyze_surfaces", remote_error(R"({"code": "bad_request", "message": "spec.g0GapMm must be a non-negative number"})")}});
  const auto a = h.call(&analyze_surfaces_tool, R"({"model_id": "m1"})");
  EXPECT_TRUE(a.is_error);
  EXPECT_NE(a.text.find("spec.g0GapMm must be a non-negative number"), std::string::npos) << a.text;

  // The 50 ms keep the test short. The expected sentence still says 120 s, so its number does not
  // follow the harness setting.
  ToolHarness quiet(std::chrono::milliseconds(50));
  quiet.script({{"analyze_surfaces", silence()}});
  const auto t = quiet.call(&analyze_surfaces_tool, R"({"model_id": "m1"})");
  EXPECT_TRUE(t.is_error);
  EXPECT_TRUE(t.text.starts_with("Error [timeout]: Vantorel did not answer `analyze_surfaces` within 120 s")) << t.text;
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
