/*
 * Checks render_views in two stages: first the translation of JSON arguments into request params,
 * then the whole tool against scripted replies. The first stage runs read_arguments and
 * render_views_params without a harness and compares exact JSON or an exact refusal. The second
 * runs render_views_tool in a ToolHarness and looks at the request sent and the text answered.
 */
#include "apps/mcp/tools/view/render_views.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;
using testing::result;
using testing::ToolHarness;

// Folds three outcomes into one string so that a row needs a single expected column: "reader: "
// marks arguments that could not be read, "! " a refusal by render_views_params, and bare JSON the
// params. The arguments must be well-formed JSON, as value() is taken at once.
std::string params_or_refusal(std::string_view arguments) {
  auto args = read_arguments<RenderViewsArgs>(json::parse(arguments).value());
  if (!args) return "reader: " + args.error();
  auto params = render_views_params(*args);
  return params ? json::to_text(*params) : "! " + params.error().detail;
}

TEST(RenderViews, ChecksAndTranslatesTheArguments) {
  struct Row {
    std::string_view arguments;
    std::string_view params;
  };
  // Repeated views are dropped before the limit of 8 applies: nine distinct views are refused,
  // while ten entries with a second "top" and "iso" shrink to eight and pass. Custom views with
  // the same direction but another name stay separate. A direction of length 1e-9 passes and one
  // of 1e-10 does not. Body ids keep their blanks, but an entirely blank one is refused.
  const Row rows[] = {
      {"{}", "{}"},
      {R"({"views": ["iso", "front", "iso", {"from": [1, 1, 1], "name": "corner"}], "width": 1024})",
       R"({"views":["iso","front",{"from":[1.0,1.0,1.0],"name":"corner"}],"width":1024})"},
      {R"({"views": ["top", "top"]})", R"({"views":["top"]})"},
      {R"({"views": ["front","back","left","right","top","bottom","iso",{"from":[1,0,0]},{"from":[0,1,0]}]})",
       "! at most 8 views per call (got 9)"},
      {R"({"views": ["front","back","left","right","top","bottom","iso",{"from":[1,0,0]},"top","iso"]})",
       R"({"views":["front","back","left","right","top","bottom","iso",{"from":[1.0,0.0,0.0]}]})"},
      {R"({"views": [{"from": [0, 0, 1e-10]}]})", "! a custom view needs a non-zero direction \"from\": [x, y, z]"},
      {R"({"views": [{"from": [0, 0, 1e-9]}, {"from": [0, 0, 1e-9], "name": "a"}]})",
       R"({"views":[{"from":[0.0,0.0,1e-9]},{"from":[0.0,0.0,1e-9],"name":"a"}]})"},
      {R"({"width": 63})", "! width must be between 64 and 2048 pixels (got 63)"},
      {R"({"width": 4096, "height": 4096})", "! width must be between 64 and 2048 pixels (got 4096)"},
      {R"({"width": 64, "height": 2048})", R"({"height":2048,"width":64})"},
      {R"({"section": {"axis": "off", "offset": 5}})", R"({"section":"off"})"},
      {R"({"section": {"axis": "z", "flip": true}})", R"({"section":{"axis":"z","flip":true}})"},
      {R"({"scene": true, "model_id": "m1"})",
       "! scene: true renders every open model; do not combine it with model_id, isolate or hide"},
      {R"({"scene": false, "modelId": "  m1  "})", R"({"modelId":"m1"})"},
      {R"({"model_id": "   "})", "! model_id must not be empty"},
      {R"({"isolate": {"bodies": []}})", "! isolate.bodies must name at least one body"},
      {R"({"isolate": {"bodies": [" b1 "]}, "hide": []})", R"({"hide":[],"isolate":{"bodies":[" b1 "]}})"},
      {R"({"hide": [" "]})", "! hide must list body ids (get_model_info bodies[].id)"},
      {R"({"environment": "studio"})", "! environment only applies to quality \"render\"; add quality: \"render\""},
      {R"({"environment": "studio", "quality": "render"})", R"({"environment":"studio","quality":"render"})"},
  };
  for (const Row& r : rows) EXPECT_EQ(params_or_refusal(r.arguments), r.params) << r.arguments;
}

TEST(RenderViews, AnswersOneTextThenTheImagesInTheReplyOrder) {
  ToolHarness h;
  // The second image names no view, so the answer must call it "unknown" and keep its place. Only
  // width is given and sent, yet the sentence states a height of 600.
  h.script({{"render_views", result(R"({"images": [{"data": "QUJD", "view": "iso"}, {"data": "REVG", "mimeType": "image/jpeg"}]})")}});
  const auto a = h.call(&render_views_tool, R"({"width": 1024})");
  EXPECT_EQ(a.requests, std::vector<std::string>{R"(render_views {"width":1024})"});
  EXPECT_EQ(a.text,
            "Rendered 2 view(s) of the current Vantorel scene at 1024x600 px, in this order: iso, unknown. (Units mm, "
            "Z up; front looks along +Y.)QUJDREVG");
  struct Row {
    std::string_view reply;
    std::string_view message;
  };
  // Images are counted from 0 in the messages, so empty data in the second one is reported as
  // image 1 and turns the whole answer into an error.
  const Row bad[] = {{R"({"images": []})", "render_views returned no images"},
                     {R"({"images": [{"data": "QQ=="}, {"data": ""}]})", "image 1 has no base64 `data`"},
                     {"[]", "render_views result has no `images` array"}};
  for (const Row& r : bad) {
    h.script({{"render_views", result(std::string(r.reply))}});
    const auto e = h.call(&render_views_tool, "{}");
    EXPECT_EQ(e.text, "Error [protocol_error]: unexpected reply from Vantorel: " + std::string(r.message) +
                          "\nHint: This is likely a version mismatch between vantorel-mcp and Vantorel. Retry once; if "
                          "it persists, report it to the user.");
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
