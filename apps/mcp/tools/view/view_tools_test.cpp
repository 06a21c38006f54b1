/*
 * Tests the four tools that read or steer the user's window, and the readers of their arguments
 * and those of render_views. Rules on values are checked by calling display_mode_params and
 * set_view_params directly, with "!" marking a refusal in the expected column. Requests and
 * sentences are checked by running a tool in a ToolHarness with a scripted reply. Mistakes in the
 * shape of the arguments have tables of their own, because read_arguments reports them before a
 * rule on values is reached.
 */
#include "apps/mcp/tools/view/view_tools.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::remote_error;
using testing::result;
using testing::ToolHarness;

// Repeats the note from view_tools.cpp, whose own constant sits in an unnamed namespace and cannot
// be used here. The two must be changed together.
constexpr std::string_view kNothingSelected =
    "Nothing is selected. Ask the user to click the face, edge or body in the Vantorel CAD window (Ctrl/Cmd-click for "
    "several), then call get_selection again.";

TEST(GetSelection, CountsTheItemsAndRoundsTheirNumbers) {
  struct Row {
    std::string_view reply;
    // An owning string, unlike the reply column, because rows join it from pieces around the note.
    std::string text;
  };
  // The replies are, in turn, an empty items array, a bare array, an object without items, a plain
  // string and a null items member. The bare array shows the rounding: 12.345678 becomes 12.3457
  // and -0.00001 becomes 0.0 without its minus sign, while the integer id stays 3. The null is
  // passed through as items, yet it counts as 0 and brings the note.
  const Row rows[] = {
      {R"({"items": []})", "{\n  \"note\": \"" + std::string(kNothingSelected) + "\",\n  \"count\": 0,\n  \"items\": []\n}"},
      {"[{\"id\": 3, \"area\": 12.345678}, {\"length\": -0.00001}]",
       "{\n  \"count\": 2,\n  \"items\": [\n    {\n      \"id\": 3,\n      \"area\": 12.3457\n    },\n    {\n"
       "      \"length\": 0.0\n    }\n  ]\n}"},
      {R"({"selected": 1})", "{\n  \"note\": \"" + std::string(kNothingSelected) + "\",\n  \"count\": 0,\n  \"items\": []\n}"},
      {"\"x\"", "{\n  \"note\": \"" + std::string(kNothingSelected) + "\",\n  \"count\": 0,\n  \"items\": []\n}"},
      {R"({"items": null})", "{\n  \"note\": \"" + std::string(kNothingSelected) + "\",\n  \"count\": 0,\n  \"items\": null\n}"},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"get_selection", result(std::string(r.reply))}});
    const auto a = h.call(&get_selection_tool, "{}");
    EXPECT_EQ(a.requests, std::vector<std::string>{"get_selection {}"});
    EXPECT_EQ(a.text, r.text) << r.reply;
  }
}

TEST(FitView, FitsOneModelOrEverything) {
  struct Row {
    std::string_view arguments;
    std::string_view request;
    std::string_view text;
  };
  // A null model_id reads as absent, so all models are fitted. An empty string is a given id and
  // is sent and quoted as it is.
  const Row rows[] = {
      {"{}", "fit {}", "Zoomed the user's view to fit all models."},
      {R"({"model_id": null})", "fit {}", "Zoomed the user's view to fit all models."},
      {R"({"modelId": "m3"})", R"(fit {"modelId":"m3"})", "Zoomed the user's view to fit model m3."},
      {R"({"model_id": ""})", R"(fit {"modelId":""})", "Zoomed the user's view to fit model ."},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"fit", result("{}")}});
    const auto a = h.call(&fit_view_tool, r.arguments);
    EXPECT_EQ(a.requests, std::vector<std::string>{std::string(r.request)});
    EXPECT_EQ(a.text, r.text);
  }
  // A failure reported by the window must come back as an error answer that holds its code, its
  // message and a hint.
  ToolHarness h;
  h.script({{"fit", remote_error(R"({"code": "ui_unavailable", "message": "window not ready"})")}});
  const auto a = h.call(&fit_view_tool, "{}");
  EXPECT_TRUE(a.is_error);
  EXPECT_EQ(a.text, "Vantorel error [ui_unavailable]: window not ready\nHint: The Vantorel window is not ready (still "
                    "starting, or the window is closed). Wait a few seconds and retry, or ask the user to bring the "
                    "Vantorel window to the front.");
}

// Calls display_mode_params without a harness, so a refusal is seen as the bare sentence in
// detail, before the "Invalid arguments" prefix is put in front of it.
TEST(SetDisplayMode, ChecksSettingsAgainstTheModeThenSendsThem) {
  struct Row {
    std::string_view arguments;
    std::string_view sent;  // the params, or "!" and the refusal
  };
  // The accepted rows fix the spelling sent out: "max_abs" becomes "maxAbs", autoRange true
  // becomes "auto", and auto_range false disappears. Stripes of 4 and 96 and widths of 0.1 and 0.9
  // pass as the ends of their ranges, and values just outside are refused. The unknown key colour
  // is ignored. An invert of false is refused with mode "shaded", because giving it is enough.
  const Row rows[] = {
      {R"({"mode": "zebra"})", R"({"mode":"zebra"})"},
      {R"({"mode": "curvature", "kind": "max_abs", "min": -0.01, "max": 0.01})",
       R"({"kind":"maxAbs","max":0.01,"min":-0.01,"mode":"curvature"})"},
      {R"({"mode": "curvature", "kind": "Mean", "min": 1, "max": 2})", R"({"kind":"mean","max":2.0,"min":1.0,"mode":"curvature"})"},
      {R"({"mode": "curvature", "autoRange": true})", R"({"auto":true,"mode":"curvature"})"},
      {R"({"mode": "curvature", "auto_range": false})", R"({"mode":"curvature"})"},
      {R"({"mode": "zebra", "stripes": 4, "width": 0.1, "direction": "horizontal", "invert": false})",
       R"({"direction":"horizontal","invert":false,"mode":"zebra","stripes":4,"width":0.1})"},
      {R"({"mode": "zebra", "stripes": 96, "width": 0.9, "colour": 1})", R"({"mode":"zebra","stripes":96,"width":0.9})"},
      {R"({"mode": "curvature", "auto_range": true, "max": 1})", "!auto_range cannot be combined with min / max"},
      {R"({"mode": "curvature", "min": 1, "max": 1})", "!min must be smaller than max"},
      {R"({"mode": "shaded", "invert": false})", R"(!stripes, width, direction and invert apply to mode "zebra" only)"},
      {R"({"mode": "curvature", "stripes": 24})", R"(!stripes, width, direction and invert apply to mode "zebra" only)"},
      {R"({"mode": "zebra", "kind": "mean", "stripes": 24})",
       R"(!kind, min, max and auto_range apply to mode "curvature" only)"},
      {R"({"mode": "zebra", "stripes": 3})", "!stripes must be between 4 and 96"},
      {R"({"mode": "zebra", "stripes": 97})", "!stripes must be between 4 and 96"},
      {R"({"mode": "zebra", "width": 0.09})", "!width must be between 0.1 and 0.9"},
      {R"({"mode": "zebra", "width": 0.91})", "!width must be between 0.1 and 0.9"},
  };
  for (const Row& r : rows) {
    // Rows must be readable, since value() is taken at once; arguments that the reader refuses
    // belong in the ViewArgumentReaders table.
    auto params = display_mode_params(read_arguments<SetDisplayModeArgs>(base::json::parse(r.arguments).value()).value());
    if (r.sent.starts_with('!')) {
      // ASSERT ends the test here on a mismatch, because the next line reads error(), which a
      // success does not have.
      ASSERT_FALSE(params) << r.arguments;
      EXPECT_EQ(params.error().detail, r.sent.substr(1)) << r.arguments;
    } else {
      ASSERT_TRUE(params) << r.arguments;
      EXPECT_EQ(base::json::to_text(*params), r.sent) << r.arguments;
    }
  }
  // JSON has no number for infinity, so the struct is filled in by hand to reach the check for
  // finite bounds.
  SetDisplayModeArgs infinite;
  infinite.mode = DisplayMode::kCurvature;
  infinite.max = std::numeric_limits<double>::infinity();
  EXPECT_EQ(display_mode_params(infinite).error().detail, "max must be a finite number");
}

TEST(SetDisplayMode, AnswersWithTheModeAndTheRenderHint) {
  struct Row {
    std::string_view arguments;
    std::string_view text;
    bool sent;
  };
  // Zebra and curvature bring the advice to render and switch back, wireframe does not. The last
  // row breaks a rule on values, so it must end without a request.
  const Row rows[] = {
      {R"({"mode": "zebra"})", "Display mode set to zebra. Call render_views to see it; set shaded-edges again when done.", true},
      {R"({"mode": "curvature"})",
       "Display mode set to curvature. Call render_views to see it; set shaded-edges again when done.", true},
      {R"({"mode": "wireframe"})", "Display mode set to wireframe.", true},
      {R"({"mode": "hidden-lines", "width": 0.5})",
       "Invalid arguments [bad_request]: stripes, width, direction and invert apply to mode \"zebra\" only", false},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    // The answer is built from the arguments, so the content of this reply must leave no trace in
    // it.
    h.script({{"set_display_mode", result("{\"ignored\": true}")}});
    const auto a = h.call(&set_display_mode_tool, r.arguments);
    EXPECT_EQ(a.text, r.text);
    EXPECT_EQ(a.requests.size(), r.sent ? 1u : 0u);
  }
}

TEST(SetView, ChecksTheRequestBeforeSendingIt) {
  struct Row {
    std::string_view arguments;
    std::string_view sent;  // the params, or "!" and the refusal
  };
  // fit true on its own gets the same refusal as {}. A from of length 1e-9 passes and one of 1e-10
  // does not. model_id is trimmed before the check for an empty one, so " m1 " is sent as "m1". A
  // view may also be written as a map with one null member, and a section as an array of three.
  // Axis "off" drops offset and flip and is sent as a plain string, and the unknown depth is
  // ignored.
  const Row rows[] = {
      {"{}", "!nothing to change: give view, from, projection, section or model_id"},
      {R"({"fit": true})", "!nothing to change: give view, from, projection, section or model_id"},
      {R"({"view": "top", "from": [0, 0, 1]})", "!give either view or from, not both"},
      {R"({"from": [0, 0, 0]})", "!from must be a non-zero direction [x, y, z]"},
      {R"({"from": [0.0000000001, 0, 0]})", "!from must be a non-zero direction [x, y, z]"},
      {R"({"from": [0.000000001, 0, 0]})", R"({"from":[1e-9,0.0,0.0]})"},
      {R"({"model_id": "   "})", "!model_id must not be empty"},
      {R"({"model_id": "m1", "fit": false})", "!model_id zooms to that model, which needs fit (leave fit out or true)"},
      {R"({"model_id": " m1 "})", R"({"modelId":"m1"})"},
      {R"({"view": {"iso": null}, "fit": false})", R"({"fit":false,"view":"iso"})"},
      {R"({"section": {"axis": "z", "offset": 5}})", R"({"section":{"axis":"z","offset":5.0}})"},
      {R"({"section": ["x", null, null], "projection": "persp"})", R"({"projection":"persp","section":{"axis":"x"}})"},
      {R"({"section": {"axis": "off", "offset": 5, "flip": true}})", R"({"section":"off"})"},
      {R"({"section": {"axis": "y", "depth": 3}})", R"({"section":{"axis":"y"}})"},
  };
  for (const Row& r : rows) {
    auto params = set_view_params(read_arguments<SetViewArgs>(base::json::parse(r.arguments).value()).value());
    if (r.sent.starts_with('!')) {
      ASSERT_FALSE(params) << r.arguments;
      EXPECT_EQ(params.error().detail, r.sent.substr(1)) << r.arguments;
    } else {
      ASSERT_TRUE(params) << r.arguments;
      EXPECT_EQ(base::json::to_text(*params), r.sent) << r.arguments;
    }
  }
  // Infinity and NaN cannot be written as JSON numbers, so these two structs are built by hand.
  SetViewArgs inf_offset;
  inf_offset.section = SectionArgs{SectionAxis::kZ, std::numeric_limits<double>::infinity(), std::nullopt};
  EXPECT_EQ(set_view_params(inf_offset).error().detail, "section offset must be a finite number (mm)");
  SetViewArgs nan_from;
  // The other members would make a valid direction, so the NaN alone must cause the refusal. Its
  // squared length is not less than the limit, which leaves the check for finite members to catch
  // it.
  nan_from.from = std::array<double, 3>{std::nan(""), 0, 1};
  EXPECT_EQ(set_view_params(nan_from).error().detail, "from must be a non-zero direction [x, y, z]");
}

TEST(SetView, SaysWhatTheUserNowSees) {
  struct Row {
    std::string_view arguments;
    std::string_view reply;
    std::string_view text;
  };
  // The first reply holds a projection that the answer leaves out, because only a section and a
  // view were asked for. The section text follows the reply and not the request: asking for axis x
  // and getting [] back reads as off, and a section object is shown as indented JSON. fit false
  // adds no words. Direction numbers turn to exponent form at the extremes, so 0.00001 is shown as
  // 1e-5.
  const Row rows[] = {
      {R"({"view": "top", "section": {"axis": "off"}})", R"({"projection": "ortho", "section": null})",
       "In the user's Vantorel window: the camera shows the top view; section view off."},
      {R"({"view": "iso", "fit": false})", "{}", "In the user's Vantorel window: the camera shows the iso view."},
      {R"({"from": [0, 0, 1], "model_id": " m1 "})", "{}",
       "In the user's Vantorel window: the camera looks from direction [0.0, 0.0, 1.0]; zoomed to fit model m1."},
      {R"({"from": [0.00001, -0.5, 1e16]})", "{}",
       "In the user's Vantorel window: the camera looks from direction [1e-5, -0.5, 1e16]."},
      {R"({"projection": "persp"})", R"({"projection": "persp", "section": null})",
       "In the user's Vantorel window: projection persp."},
      {R"({"projection": "ortho"})", R"({"projection": 1})", "In the user's Vantorel window: ."},
      {R"({"section": {"axis": "z", "offset": 5}})",
       R"({"projection": "ortho", "section": {"normal": [0, 0, 1], "offset": 5.0, "flip": false}})",
       "In the user's Vantorel window: section view on ({\n  \"flip\": false,\n  \"normal\": [0, 0, 1],\n"
       "  \"offset\": 5.0\n})."},
      {R"({"section": {"axis": "x"}})", "[]", "In the user's Vantorel window: section view off."},
  };
  for (const Row& r : rows) {
    ToolHarness h;
    h.script({{"set_view", result(std::string(r.reply))}});
    const auto a = h.call(&set_view_tool, r.arguments);
    EXPECT_FALSE(a.is_error);
    EXPECT_EQ(a.text, r.text) << r.arguments;
  }
}

// What the readers of the view tools refuse, and with which sentence: the
// first faulty member in byte order of the keys decides.
TEST(ViewArgumentReaders, RefuseWithTheReadersSentence) {
  struct Row {
    testing::ToolBody tool;
    std::string_view arguments;
    std::string_view refusal;
  };
  // The row with both invert and direction wrong reports direction, which sorts first. Two
  // spellings of one key, such as modelId and model_id, are the same field, so giving both is a
  // duplicate even with equal values. A stripes value of 24.0 is refused because a whole number
  // written as floating point is still not an integer. Mistakes in from or section carry a path
  // such as section.axis, while those in view, fit or mode come without one.
  const Row rows[] = {
      {&set_view_tool, R"({"from": [0, -1]})", "from: invalid length 2, expected an array of length 3"},
      {&set_view_tool, R"({"from": [0, -1, 2, 3]})", "from: invalid length 4, expected fewer elements in array"},
      {&set_view_tool, R"({"from": "up"})", "from: invalid type: string \"up\", expected an array of length 3"},
      {&set_view_tool, R"({"from": [0, true, 1]})", "from[1]: invalid type: boolean `true`, expected f64"},
      {&set_view_tool, R"({"modelId": "a", "model_id": "b"})", "duplicate field `model_id`"},
      {&set_view_tool, R"({"view": "ISO"})",
       "unknown variant `ISO`, expected one of `front`, `back`, `left`, `right`, `top`, `bottom`, `iso`"},
      {&set_view_tool, R"({"view": {"iso": 1}})", "invalid type: integer `1`, expected unit"},
      {&set_view_tool, R"({"view": {}})", "invalid value: map, expected map with a single key"},
      {&set_view_tool, R"({"projection": "Ortho"})", "unknown variant `Ortho`, expected `ortho` or `persp`"},
      {&set_view_tool, R"({"fit": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {&set_view_tool, R"({"section": ["x"]})", "section: invalid length 1, expected struct SectionArgs with 3 elements"},
      {&set_view_tool, R"({"section": ["x", 1, true, 4]})", "section: invalid length 4, expected fewer elements in array"},
      {&set_view_tool, R"({"section": {"offset": 1}})", "section: missing field `axis`"},
      {&set_view_tool, R"({"section": {"axis": null}})", "section.axis: invalid type: null, expected string or map"},
      {&set_view_tool, R"({"section": {"axis": "w"}})",
       "section.axis: unknown variant `w`, expected one of `x`, `y`, `z`, `off`"},
      {&set_view_tool, R"({"section": {"axis": "x", "offset": "1"}})", "section.offset: invalid type: string \"1\", expected f64"},
      {&set_view_tool, R"({"section": {"axis": "x", "flip": 1}})", "section.flip: invalid type: integer `1`, expected a boolean"},
      {&set_view_tool, R"({"section": 3})", "section: invalid type: integer `3`, expected struct SectionArgs"},
      {&set_display_mode_tool, "{}", "missing field `mode`"},
      {&set_display_mode_tool, R"({"mode": null})", "invalid type: null, expected string or map"},
      {&set_display_mode_tool, R"({"mode": "Zebra"})",
       "unknown variant `Zebra`, expected one of `shaded-edges`, `shaded`, `wireframe`, `hidden-lines`, `zebra`, "
       "`curvature`"},
      {&set_display_mode_tool, R"({"mode": "curvature", "kind": "MaxAbs"})",
       "unknown variant `MaxAbs`, expected one of `Gaussian`, `gaussian`, `Mean`, `mean`, `Max`, `max`, `Min`, `min`, "
       "`maxAbs`, `max_abs`"},
      {&set_display_mode_tool, R"({"mode": "zebra", "direction": "up"})",
       "unknown variant `up`, expected `vertical` or `horizontal`"},
      {&set_display_mode_tool, R"({"mode": "zebra", "stripes": 2.5})", "invalid type: floating point `2.5`, expected u32"},
      {&set_display_mode_tool, R"({"mode": "zebra", "stripes": -1})", "invalid value: integer `-1`, expected u32"},
      {&set_display_mode_tool, R"({"mode": "zebra", "stripes": 24.0})", "invalid type: floating point `24.0`, expected u32"},
      {&set_display_mode_tool, R"({"mode": "curvature", "autoRange": true, "auto_range": true})",
       "duplicate field `auto_range`"},
      {&set_display_mode_tool, R"({"mode": "zebra", "invert": "no", "direction": 3})",
       "invalid type: integer `3`, expected string or map"},
      {&fit_view_tool, R"({"model_id": 3})", "invalid type: integer `3`, expected a string"},
      {&fit_view_tool, R"({"model_id": "a", "modelId": "a"})", "duplicate field `model_id`"},
  };
  for (const Row& r : rows) {
    // No reply is scripted, because the reader must refuse before a call is made.
    ToolHarness h;
    const auto a = h.call(r.tool, r.arguments);
    // refusal is set when arguments cannot be read. It is a separate outcome from the "Invalid
    // arguments" text that a broken rule on values gives.
    ASSERT_TRUE(a.refusal) << r.arguments;
    EXPECT_EQ(*a.refusal, "failed to deserialize parameters: " + std::string(r.refusal)) << r.arguments;
    EXPECT_TRUE(a.requests.empty());
  }
}

// Runs the reader alone, so values that render_views_params would refuse still count as read: a
// blank body id in hide passes here.
TEST(RenderViewsArguments, RefuseWithTheReadersSentence) {
  struct Row {
    std::string_view arguments;
    std::string_view refusal;  // empty: read
  };
  // The readable rows show the other forms allowed: a choice as a map with one null member, a
  // custom view as an array of direction and name, and isolate as an array holding its list of
  // bodies. Entries of a list are named by position from 0, as in views[1]. With width and
  // background both wrong, background is reported, as it sorts first.
  const Row rows[] = {
      {R"({"width": 800.0})", "invalid type: floating point `800.0`, expected u32"},
      {R"({"width": 800, "height": 10, "zoom": 2})", ""},
      {R"({"width": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"background": "White"})",
       "unknown variant `White`, expected one of `gradient`, `white`, `transparent`, `environment`"},
      {R"({"background": {"white": null}})", ""},
      {R"({"quality": {"render": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"quality": "best"})", "unknown variant `best`, expected `standard` or `render`"},
      {R"({"environment": 2})", "invalid type: integer `2`, expected string or map"},
      {R"({"width": "x", "background": 3})", "invalid type: integer `3`, expected string or map"},
      {R"({"views": "iso"})", "views: invalid type: string \"iso\", expected a sequence"},
      {R"({"views": {"from": [0, 0, 1]}})", "views: invalid type: map, expected a sequence"},
      {R"({"views": ["Front"]})",
       "views[0]: unknown variant `Front`, expected one of `front`, `back`, `left`, `right`, `top`, `bottom`, `iso`"},
      {R"({"views": [{"from": [0, 0]}]})", "views[0]: invalid length 2, expected an array of length 3"},
      {R"({"views": ["iso", {"to": [0, 0, 1]}]})", "views[1]: missing field `from`"},
      {R"({"views": ["top", "iso", 7]})",
       "views[2]: invalid type: integer `7`, expected a view name (e.g. \"iso\") or a direction {\"from\": [x, y, z], "
       "\"name\": \"...\"}"},
      {R"({"views": [{"iso": null}, {"from": [0, 0, -1], "name": "under"}, [[0, 0, 1], null]]})", ""},
      {R"({"isolate": {}})", "isolate: missing field `bodies`"},
      {R"({"isolate": []})", "isolate: invalid length 0, expected struct IsolateArgs with 1 element"},
      {R"({"isolate": [["b0", "b2"]], "hide": [" "]})", ""},
      {R"({"hide": "b0"})", "hide: invalid type: string \"b0\", expected a sequence"},
      {R"({"hide": ["b0", null]})", "hide[1]: invalid type: null, expected a string"},
      {R"({"isolate": {"bodies": ["b0", 2]}})", "isolate.bodies[1]: invalid type: integer `2`, expected a string"},
      {R"({"scene": "true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"includeReferences": true, "include_references": true})", "duplicate field `include_references`"},
  };
  for (const Row& r : rows) {
    auto read = read_arguments<RenderViewsArgs>(base::json::parse(r.arguments).value());
    if (r.refusal.empty()) {
      // error() is asked for only when reading failed, since a successful read has none.
      EXPECT_TRUE(read) << r.arguments << ": " << (read ? "" : read.error());
    } else {
      ASSERT_FALSE(read) << r.arguments;
      // The reader's sentence stands alone here; the "failed to deserialize parameters" prefix is
      // added by the tools.
      EXPECT_EQ(read.error(), r.refusal) << r.arguments;
    }
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
