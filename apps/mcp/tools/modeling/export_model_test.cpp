/*
 * Drives the export tool through a harness that replays scripted replies and records the requests
 * sent. The first test fixes which argument combinations lead to which single request or refusal,
 * the second covers arguments rejected while being read, and the third varies the reply to check
 * the answer's path, size and warnings. Requests and most answers are compared as whole strings,
 * so a change of wording or key order in the tool shows up here.
 */
#include "apps/mcp/tools/modeling/export_model.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::remote_error;
using testing::result;
using testing::ToolHarness;

// Refusals worded by the tool itself start with this; the table below holds just the part that
// follows.
constexpr std::string_view kRefusal = "Invalid arguments [bad_request]: ";

// Covers the path from raw arguments to the request. A row either names the one request expected
// or leaves it empty, in which case the call must end as an error with no request at all.
TEST(ExportModel, SettlesFormatAndPathBeforeSendingOneRequest) {
  struct Case {
    std::string_view arguments;
    std::string_view request;  // empty: nothing is sent
    std::string_view text;     // the answer to a reply {"bytes": 2048}, or the refusal after its prefix
  };
  // The sending rows cover an added extension, the stp alias, a quoted path with outer spaces, an
  // enum given as {"obj": null}, a leading-dot name and a sketch that implies DXF. The others
  // cover folders, a format that contradicts the extension, unknown, empty or missing extensions,
  // relative paths, and sketch and format that don't fit together. A drive path such as
  // C:\Data\a.step counts as not absolute.
  const Case cases[] = {
      {R"({"model_id": "m1", "path": "/out/bracket", "format": "step"})",
       R"(export_model {"format":"step","modelId":"m1","path":"/out/bracket.step"})",
       "Exported model m1 as STEP to /out/bracket.step (2.0 KB)."},
      {R"({"model_id": "m1", "path": "/out/bracket.stp"})",
       R"(export_model {"format":"step","modelId":"m1","path":"/out/bracket.stp"})",
       "Exported model m1 as STEP to /out/bracket.stp (2.0 KB)."},
      {R"({"model_id": "m1", "path": "  \"/out/b.OBJ\" ", "format": {"obj": null}})",
       R"(export_model {"format":"obj","modelId":"m1","path":"/out/b.OBJ"})", "Exported model m1 as OBJ to /out/b.OBJ (2.0 KB)."},
      {R"({"model_id": "m1", "path": "/out/.step", "format": "3mf"})",
       R"(export_model {"format":"3mf","modelId":"m1","path":"/out/.step.3mf"})",
       "Exported model m1 as 3MF to /out/.step.3mf (2.0 KB)."},
      // A folder is no file name: nothing is sent.
      {R"({"model_id": "m1", "path": "/", "format": "stl"})", "",
       "the path names a folder (got \"/\"); give the file's name too, e.g. /home/me/part.step"},
      {R"({"model_id": "m1", "path": "/out/", "format": "stl"})", "",
       "the path names a folder (got \"/out/\"); give the file's name too, e.g. /home/me/part.step"},
      {R"({"model_id": "m1", "path": "/out/..", "format": "stl"})", "",
       "the path names a folder (got \"/out/..\"); give the file's name too, e.g. /home/me/part.step"},
      {R"({"model_id": "m1", "sketch": "s1", "path": "/out/plate"})",
       R"(export_sketch_dxf {"modelId":"m1","path":"/out/plate.dxf","sketchId":"s1"})",
       "Exported sketch s1 of model m1 as DXF to /out/plate.dxf (2.0 KB) (sketch coordinates, mm)."},
      {R"({"model_id": "m1", "path": "/out/bracket.STL", "format": "obj"})", "",
       "the path ends in .STL (STL) but format is \"obj\"; make them match"},
      {R"({"model_id": "m1", "path": "/out/bracket.igs"})", "",
       "unsupported export extension .igs; use .step/.stp (STEP), .stl, .3mf, .obj or .dxf (a sketch)"},
      {R"({"model_id": "m1", "path": "/out/part."})", "",
       "unsupported export extension .; use .step/.stp (STEP), .stl, .3mf, .obj or .dxf (a sketch)"},
      {R"({"model_id": "m1", "path": "/out/bracket"})", "",
       "give `format` (\"step\", \"stl\", \"3mf\", \"obj\" or \"dxf\") or a path ending in .step, .stp, .stl, .3mf, "
       ".obj or .dxf"},
      {R"({"model_id": "m1", "path": "out/bracket.step"})", "",
       "path must be absolute (got \"out/bracket.step\"). Ask the user for the full path of the file."},
      {R"({"model_id": "m1", "path": "C:\\Data\\a.step"})", "",
       "path must be absolute (got \"C:\\Data\\a.step\"). Ask the user for the full path of the file."},
      {R"({"model_id": "m1", "sketch": "s1", "path": "/out/plate.step"})", "",
       "`sketch` exports a 2D DXF, but the format is STEP; drop `sketch` or use a .dxf path"},
      {R"({"model_id": "m1", "sketch": "  ", "path": "/out/plate", "format": "dxf"})", "",
       "DXF export writes one sketch: give `sketch` (a sketch feature id from get_part). For a 2D drawing with views "
       "use export_drawing."},
      {R"({"model_id": "m1", "path": "/out/plate.dxf", "format": "dxf"})", "",
       "DXF export writes one sketch: give `sketch` (a sketch feature id from get_part). For a 2D drawing with views "
       "use export_drawing."},
  };
  for (const Case& c : cases) {
    // A new harness per row keeps the recorded requests of one case out of the next.
    ToolHarness h;
    // Both commands are scripted for every row, so picking the wrong one shows up as a differing
    // request. The replies carry no path, hence the expected texts show the path that was sent,
    // and 2048 bytes reads "2.0 KB".
    h.script({{"export_model", result(R"({"bytes": 2048})")}, {"export_sketch_dxf", result(R"({"bytes": 2048})")}});
    const auto a = h.call(&export_model_tool, c.arguments);
    if (c.request.empty()) {
      EXPECT_TRUE(a.requests.empty()) << c.arguments;
      EXPECT_TRUE(a.is_error) << c.arguments;
      EXPECT_EQ(a.text, std::string(kRefusal) + std::string(c.text)) << c.arguments;
    } else {
      // Comparing the whole list also proves that exactly one request went out.
      EXPECT_EQ(a.requests, std::vector<std::string>{std::string(c.request)}) << c.arguments;
      EXPECT_FALSE(a.is_error) << c.arguments;
      EXPECT_EQ(a.text, c.text) << c.arguments;
    }
  }
}

// These calls end with a refusal of the arguments, not a tool error. The rows are a format name
// that is not in the enum, the model id given under both of its spellings, and a missing model id.
TEST(ExportModel, MisfitArgumentsAreRefusedBeforeTheTool) {
  for (std::string_view arguments : {R"({"model_id": "m1", "path": "/a", "format": "stp"})",
                                     R"({"model_id": "m1", "modelId": "m1", "path": "/a.step"})", R"({"path": "/a"})"}) {
    ToolHarness h;
    const auto a = h.call(&export_model_tool, arguments);
    // This has to be an ASSERT, because the next line dereferences the refusal.
    ASSERT_TRUE(a.refusal) << arguments;
    EXPECT_TRUE(a.refusal->starts_with("failed to deserialize parameters: ")) << *a.refusal;
    EXPECT_TRUE(a.requests.empty());
  }
  ToolHarness h;
  // "stp" is accepted as a path extension but not as a format value; the refusal has to mention
  // the accepted name `step`.
  EXPECT_NE(h.call(&export_model_tool, R"({"model_id": "m1", "path": "/a", "format": "stp"})").refusal->find("`step`"),
            std::string::npos);
}

// The arguments stay the same while the reply changes, so differences in the text come from the
// reply alone.
TEST(ExportModel, ReportsTheWrittenPathSizeAndStringWarnings) {
  struct Case {
    std::string_view reply;
    std::string_view text;
  };
  // The sizes sit at the unit limits: 1023 stays in bytes, 1280 is 1.25 KB and prints as "1.2 KB",
  // and 1048575 and 1048576 fall on either side of the MB limit. Further rows hold values of the
  // wrong type, a single and a plural issue count, and a null reply, which still counts as a
  // successful export.
  const Case cases[] = {
      {R"({"path": "/real/b.step", "bytes": 1023, "files": ["x"]})", "Exported model m1 as STEP to /real/b.step (1023 bytes)."},
      {R"({"bytes": 1280})", "Exported model m1 as STEP to /b.step (1.2 KB)."},
      {R"({"bytes": 1048575})", "Exported model m1 as STEP to /b.step (1024.0 KB)."},
      {R"({"bytes": 1048576, "warnings": []})", "Exported model m1 as STEP to /b.step (1.0 MB)."},
      {R"({"bytes": -1, "warnings": ["face 3 approximated"]})",
       "Exported model m1 as STEP to /b.step.\nWARNING: the file is incomplete or approximate (1 issue):\n- face 3 "
       "approximated"},
      {R"({"path": 7, "bytes": 2.5, "warnings": ["a", 4, "b"]})",
       "Exported model m1 as STEP to /b.step.\nWARNING: the file is incomplete or approximate (2 issues):\n- a\n- b"},
      {"null", "Exported model m1 as STEP to /b.step."},
  };
  for (const Case& c : cases) {
    ToolHarness h;
    h.script({{"export_model", result(std::string(c.reply))}});
    EXPECT_EQ(h.call(&export_model_tool, R"({"model_id": "m1", "path": "/b.step"})").text, c.text) << c.reply;
  }
  ToolHarness h;
  // A sketch reply with warnings but no byte count gives a text with neither.
  h.script({{"export_sketch_dxf", result(R"({"warnings": ["ignored"]})")}});
  EXPECT_EQ(h.call(&export_model_tool, R"({"model_id": "m1", "sketch": "s1", "path": "/p.dxf"})").text,
            "Exported sketch s1 of model m1 as DXF to /p.dxf (sketch coordinates, mm).");
  // The same harness gets a second script for the other command. A remote error has to come back
  // as an error result with its code, its message and a hint.
  h.script({{"export_model", remote_error(R"({"code": "not_found", "message": "no model m9"})")}});
  const auto failed = h.call(&export_model_tool, R"({"model_id": "m9", "path": "/b.step"})");
  EXPECT_TRUE(failed.is_error);
  EXPECT_TRUE(failed.text.starts_with("Vantorel error [not_found]: no model m9\nHint: ")) << failed.text;
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
