/*
 * Runs both DXF tools against scripted desktop replies and compares the requests they send and the
 * texts they answer. A harness is given replies by request name, then `call` runs a tool on JSON
 * arguments and returns the requests, the answer text and a possible refusal. Most expectations
 * are whole strings, so a change of wording, key order or rounding in the tools shows up here.
 */
#include "apps/mcp/tools/sketch/dxf_tools.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::result;
using testing::ToolHarness;

// The prefix of errors made for a bad path or option. The table holds the sentence after it.
constexpr std::string_view kRefusal = "Invalid arguments [bad_request]: ";

TEST(ImportDxf, ChecksPathPlaneScaleOriginInOrderAndLeavesAbsentOptionsOut) {
  struct Case {
    std::string_view arguments;
    std::string_view request;  // empty: refused with `refusal`
    std::string_view refusal;
  };
  // The second row sends `"layers":[]`, "furlong" and a tolerance of -1 on as given, drops the
  // null plane and writes scale 2 as 2.0. Two rows hold two mistakes each to fix the order: a
  // scale of -1 with plane 3 reports the plane, and a relative path with scale 0 reports the path.
  const Case cases[] = {
      {R"({"path": "/d/a.dxf"})", R"(import_dxf {"path":"/d/a.dxf"})", ""},
      {R"({"path": "/d/a.dxf", "modelId": "m1", "feature_id": "f", "plane": null, "layers": [], "units": "furlong",
          "scale": 2, "origin": "min", "tolerance": -1, "text": false})",
       R"(import_dxf {"featureId":"f","layers":[],"modelId":"m1","origin":"min","path":"/d/a.dxf","scale":2.0,"text":false,"tolerance":-1.0,"units":"furlong"})",
       ""},
      {R"({"path": "/d/a.dxf", "plane": {"base": "XZ"}})", R"(import_dxf {"path":"/d/a.dxf","plane":{"base":"XZ"}})", ""},
      {R"({"path": "/d/a.dxf", "plane": "XY"})", "", "`plane` must be an object such as {\"base\": \"XY\"}"},
      {R"({"path": "/d/a.dxf", "scale": 0})", "", "`scale` must be a positive number"},
      {R"({"path": "/d/a.dxf", "scale": -1, "plane": 3})", "", "`plane` must be an object such as {\"base\": \"XY\"}"},
      {R"({"path": "/d/a.dxf", "origin": "Center"})", "", "`origin` must be \"file\", \"center\" or \"min\""},
      {R"({"path": "a.dxf", "scale": 0})", "",
       "path must be absolute (got \"a.dxf\"). Ask the user for the full path of the file."},
  };
  for (const Case& c : cases) {
    ToolHarness h;
    // The reply is scripted for refused cases too, so the empty request list below shows that the
    // tool stopped by itself.
    h.script({{"import_dxf", result("{}")}});
    const auto a = h.call(&import_dxf_tool, c.arguments);
    if (c.request.empty()) {
      EXPECT_TRUE(a.requests.empty()) << c.arguments;
      EXPECT_EQ(a.text, std::string(kRefusal) + std::string(c.refusal)) << c.arguments;
    } else {
      EXPECT_EQ(a.requests, std::vector<std::string>{std::string(c.request)}) << c.arguments;
    }
  }
  // Both spellings of one argument are refused even though their values agree. This fails while
  // the arguments are read, so it is found in `refusal` and not in the tool's error text.
  ToolHarness h;
  EXPECT_NE(h.call(&import_dxf_tool, R"({"path": "/a.dxf", "model_id": "m", "modelId": "m"})").refusal->find("`model_id`"),
            std::string::npos);
}

TEST(ImportDxf, AnswersTheSketchStatusAndTheNextStep) {
  ToolHarness h;
  // The feature list makes the lookup pass over a plain number and over another sketch's id before
  // it reaches "dxf3". `document` must not appear in the answer.
  h.script({{"import_dxf", result(R"({"modelId": "m2", "sketchId": "dxf3", "newPart": true, "document": {"big": 1},
      "import": {"entities": 12, "width": 40.123456},
      "report": {"features": [7, {"id": "dxf1", "status": "ok"}, {"id": "dxf3", "status": "ok", "message": "2 regions"}]}})")}});
  // The expected key order is not the order of insertion: `import_answer` adds `next` last, yet it
  // is printed before `sketch`. The width 40.123456 is rounded to 40.1235.
  EXPECT_EQ(h.call(&import_dxf_tool, R"({"path": "/d/a.dxf"})").text,
            "{\n  \"modelId\": \"m2\",\n  \"import\": {\n    \"entities\": 12,\n    \"width\": 40.1235\n  },\n"
            "  \"newPart\": true,\n  \"next\": \"Check the region count in sketch.message, then extrude: "
            "apply_operations [{\\\"op\\\": \\\"add_feature\\\", \\\"feature\\\": {\\\"id\\\": \\\"e1\\\", \\\"type\\\": "
            "\\\"extrude\\\", \\\"sketch\\\": \\\"dxf3\\\", \\\"distance\\\": 3}}]; render_views to verify.\",\n"
            "  \"sketch\": {\n    \"status\": \"ok\",\n    \"message\": \"2 regions\"\n  },\n  \"sketchId\": \"dxf3\"\n}");
  // A reply that is a bare number has no members at all: `next` then opens the answer, and its
  // example names the default id "dxf1".
  h.script({{"import_dxf", result("7")}});
  const auto bare = h.call(&import_dxf_tool, R"({"path": "/d/a.dxf"})");
  EXPECT_TRUE(bare.text.starts_with("{\n  \"next\": ")) << bare.text;
  EXPECT_NE(bare.text.find("\\\"sketch\\\": \\\"dxf1\\\""), std::string::npos) << bare.text;
}

// Text the import kept is said to have become profiles, with what an
// extrude then does to the letters; an import without text says nothing.
TEST(ImportDxf, SaysTheTextBecameProfiles) {
  ToolHarness h;
  h.script(
      {{"import_dxf",
        result(
            R"({"modelId": "m2", "sketchId": "dxf1", "import": {"counts": {"line": 4, "text": 2}}})")}});
  const std::string text = h.call(&import_dxf_tool, R"({"path": "/d/plate.dxf"})").text;
  EXPECT_NE(text.find("\"textNote\": \"2 text(s) of the file became text entities of the sketch, "
                      "and their letters "
                      "are profiles: an extrude of the sketch cuts the letters through the plate"),
            std::string::npos)
      << text;
  // Here `counts` exists but has no `text` member, which must read as zero texts and leave the
  // note out.
  h.script(
      {{"import_dxf",
        result(R"({"modelId": "m2", "sketchId": "dxf1", "import": {"counts": {"line": 4}}})")}});
  EXPECT_EQ(h.call(&import_dxf_tool, R"({"path": "/d/plate.dxf"})").text.find("textNote"),
            std::string::npos);
}

TEST(InspectDxf, CountsThePreviewAndRoundsTheReport) {
  struct Case {
    std::string_view reply;
    std::string_view text;
  };
  // The first row has two preview entries and a false count of 99, so 2 proves that the tool
  // counts for itself. A preview that is a string counts as 0, and an array reply gets no count.
  const Case cases[] = {
      {R"({"version": "AC1015", "units": "mm", "warnings": [], "extents": [0.123456, 2], "preview": [[1], [2]],
          "previewPolylines": 99})",
       "{\n  \"units\": \"mm\",\n  \"warnings\": [],\n  \"extents\": [0.1235, 2],\n  \"previewPolylines\": 2,\n"
       "  \"version\": \"AC1015\"\n}"},
      {R"({"preview": "none"})", "{\n  \"previewPolylines\": 0\n}"},
      {"[1.23456]", "[1.2346]"},
  };
  for (const Case& c : cases) {
    ToolHarness h;
    h.script({{"inspect_dxf", result(std::string(c.reply))}});
    // The null `units` must count as absent, which the search for "units" in the request checks.
    const auto a = h.call(&inspect_dxf_tool, R"({"path": "~/d.dxf", "units": null})");
    // An ASSERT, because the next lines read `requests[0]` and would go out of range if nothing
    // had been sent.
    ASSERT_EQ(a.requests.size(), 1u);
    // Checks just the leading slash, since what "~" expands to depends on the machine that runs
    // the test.
    EXPECT_TRUE(a.requests[0].starts_with(R"(inspect_dxf {"path":"/)")) << a.requests[0];
    EXPECT_EQ(a.requests[0].find("units"), std::string::npos);
    EXPECT_EQ(a.text, c.text) << c.reply;
  }
  ToolHarness h;
  // A path of blanks is refused as empty, not as relative.
  EXPECT_EQ(h.call(&inspect_dxf_tool, R"({"path": "  "})").text, "Invalid arguments [bad_request]: path is empty");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
