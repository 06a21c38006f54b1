/*
 * Pins down which arguments the view checks accept and the exact sentence of each refusal. The
 * tests run tables of JSON text through v() and a validator, and refusal() turns the result into a
 * message or "ok", so accepted and refused cases share a table. Cases with two mistakes fix the
 * order of the checks. The last test compares the rebuilt render_views params as text, then goes
 * through its refusals.
 */
#include "shell/control/requests/view_args.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;

std::string refusal(const Refusal& r) { return r ? r->message : "ok"; }
// The parse result is dereferenced without a test, so the text of a case must be valid JSON.
json::Value v(const std::string& text) { return *json::parse(text); }

TEST(ViewArgs, SetViewRulesInTheirOrder) {
  // Several rows are wrong twice to show which rule speaks first: modelId before view, axis before
  // flip, offset before flip. The rows 1e-10 and 1e-9 stand on either side of the shortest
  // direction allowed; the comparison is strict, so 1e-9 passes.
  const std::pair<const char*, const char*> cases[] = {
      {R"(null)", "nothing to change: give view, from, projection, section or modelId"},
      {R"({"fit":true})", "nothing to change: give view, from, projection, section or modelId"},
      {R"({"modelId":"m1"})", "ok"},
      {R"({"modelId":3,"view":"x"})", "modelId must be a string"},
      {R"({"view":"iso","from":[1,0,0]})", "give either view or from, not both"},
      {R"({"view":null,"from":[1,0,0]})", "ok"},
      {R"({"view":"Top"})", "view must be front, back, left, right, top, bottom or iso"},
      {R"({"from":[0,0,0]})", "a custom view direction must not be zero"},
      {R"({"from":[1e-10,0,0]})", "a custom view direction must not be zero"},
      {R"({"from":[1e-9,0,0]})", "ok"},
      {R"({"from":[1,2]})", "a custom view needs \"from\": [x, y, z] (finite numbers)"},
      {R"({"view":"top","projection":"fish"})", "projection must be \"ortho\" or \"persp\""},
      {R"({"section":"OFF"})", "invalid section: use \"off\" or {axis, offset?, flip?}"},
      {R"({"section":{"axis":"X","flip":3}})", "invalid section: axis must be \"x\", \"y\" or \"z\""},
      {R"({"section":{"axis":"y","offset":"1","flip":3}})", "invalid section: offset must be a number (mm)"},
      {R"({"section":{"axis":"z","offset":null,"flip":null}})", "ok"},
      {R"({"section":{"axis":"z","flip":"yes"}})", "invalid section: flip must be a boolean"},
      {R"({"view":"top","fit":1})", "fit must be a boolean"},
  };
  for (const auto& [params, expected] : cases) EXPECT_EQ(refusal(validate_set_view_params(v(params))), expected) << params;
}

TEST(ViewArgs, ViewEntriesAndScenes) {
  // A bare array such as [1,0,0] is no view; the direction has to sit under "from". A null name
  // counts as not given.
  const std::pair<const char*, const char*> views[] = {
      {R"("Iso")", "unknown view 'Iso'; use front, back, left, right, top, bottom, iso or {\"from\": [x, y, z]}"},
      {R"(5)", "each view is a view name or {\"from\": [x, y, z]}"},
      {R"([1,0,0])", "each view is a view name or {\"from\": [x, y, z]}"},
      {R"({"from":[0,1,0],"name":3})", "a custom view name must be a string"},
      {R"({"from":[0,1,0],"name":null})", "ok"},
  };
  for (const auto& [view, expected] : views) EXPECT_EQ(refusal(validate_view_spec(v(view))), expected) << view;
  // The first two rows set null against empty: a null modelId is absent and goes with scene true,
  // an empty hide list is present and does not.
  const std::pair<const char*, const char*> scenes[] = {
      {R"({"scene":true,"modelId":null})", "ok"},
      {R"({"scene":true,"hide":[]})", "scene: true renders every open model; do not combine it with modelId, isolate or hide"},
      {R"({"scene":false,"isolate":{"bodies":["b"]}})", "ok"},
      {R"({"scene":"yes"})", "scene must be a boolean"},
      {R"({"isolate":["b"]})", "isolate must be {bodies: [body ids]}"},
      {R"({"isolate":{"bodies":null}})", "isolate.bodies must be an array of body ids"},
      {R"({"isolate":{"bodies":[""]}})", "isolate.bodies must be an array of body ids"},
      {R"({"isolate":{"bodies":[]}})", "isolate.bodies must name at least one body"},
      {R"({"hide":[]})", "ok"},
      {R"({"hide":[3]})", "hide must be an array of body ids"},
  };
  for (const auto& [scene, expected] : scenes) EXPECT_EQ(refusal(validate_scene_params(v(scene))), expected) << scene;
}

TEST(ViewArgs, SelectionItems) {
  // The row with two faces differs only in 3 and 3.0: the second is written with a fraction, so it
  // is no id, and the prefix items[1] shows that counting starts at zero. The body row with
  // "id":"x" passes because a body's id is not read.
  const std::pair<std::string, const char*> cases[] = {
      {R"({})", "missing array parameter 'items' (empty to clear the selection)"},
      {R"({"items":[]})", "ok"},
      {R"({"items":[{"kind":"body","bodyId":"b0"}]})", "items[0]: missing modelId"},
      {R"({"items":[{"modelId":"m","kind":"Body","bodyId":"b0"}]})", "items[0]: kind must be body, face, edge or vertex"},
      {R"({"items":[{"modelId":"m","kind":"body","id":"x"}]})", "items[0]: a body needs bodyId"},
      {R"({"items":[{"modelId":"m","kind":"body","bodyId":"b0","id":"x"}]})", "ok"},
      {R"({"items":[{"modelId":"m","kind":"face","bodyId":"b0","id":3}]})", "ok"},
      {R"({"items":[{"modelId":"m","kind":"face","bodyId":"b0","id":3}, {"modelId":"m","kind":"face","bodyId":"b0","id":3.0}]})",
       "items[1]: a face needs bodyId and a numeric id"},
      {R"({"items":[{"modelId":"m","kind":"edge","bodyId":"b0","id":-1}]})", "items[0]: a edge needs bodyId and a numeric id"},
  };
  for (const auto& [params, expected] : cases) EXPECT_EQ(refusal(validate_selection_items(v(params))), expected) << params;
  const std::string item = R"({"modelId":"m","kind":"body","bodyId":"b0"})";
  // Builds a request with n copies of one valid item, with a comma before each but the first, so
  // that only the count can cause a refusal.
  const auto items = [&](std::size_t n) {
    std::string list;
    for (std::size_t i = 0; i < n; ++i) list += (i ? "," : "") + item;
    return R"({"items":[)" + list + "]}";
  };
  // 500 and 501 are the last count accepted and the first refused.
  EXPECT_EQ(refusal(validate_selection_items(v(items(500)))), "ok");
  EXPECT_EQ(refusal(validate_selection_items(v(items(501)))), "at most 500 items");
}

TEST(ViewArgs, RenderViewsRebuildsItsParamsWithDefaultsAndClampedSizes) {
  // Null params give the defaults alone. The expected texts list the keys alphabetically, not in
  // the order they were inserted.
  EXPECT_EQ(json::to_text(*render_views_params(json::Value())),
            R"({"background":"gradient","height":600,"views":["iso","front","top","right"],"width":800})");
  // Both sizes are clamped, the numeric background falls back to gradient, and the null section
  // and the unknown key x do not appear.
  EXPECT_EQ(json::to_text(*render_views_params(v(R"({"width":5000,"height":10,"background":7,"section":null,"x":1})"))),
            R"({"background":"gradient","height":64,"views":["iso","front","top","right"],"width":2048})");
  // Neither -1 nor 12.5 is a whole non-negative number, so both sizes take their defaults instead
  // of being clamped; the checked words are passed on unchanged.
  EXPECT_EQ(json::to_text(*render_views_params(v(R"({"width":-1,"height":12.5,"section":"off","quality":"render"})"))),
            R"({"background":"gradient","height":600,"quality":"render","section":"off","views":["iso","front","top","right"],"width":800})");
  // The first row has nine names, none of them valid, and still gets the sentence about the count,
  // because the length is tested before the entries. In the third row "top" passes and the second
  // entry is the one refused.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"views":["a","b","c","d","e","f","g","h","i"]})", "views must list 1 to 8 view names"},
      {R"({"views":[]})", "views must list 1 to 8 view names"},
      {R"({"views":["top","Iso"]})", "unknown view 'Iso'; use front, back, left, right, top, bottom, iso or {\"from\": [x, y, z]}"},
      {R"({"background":"blue"})", "background must be gradient, white, transparent or environment"},
      {R"({"environment":"moon"})", "environment must be one of studio, outdoor, warehouse"},
      {R"({"includeReferences":1})", "includeReferences must be a boolean"},
      {R"({"scene":true,"modelId":"m1"})", "scene: true renders every open model; do not combine it with modelId, isolate or hide"},
  };
  for (const auto& [params, expected] : refused) {
    auto r = render_views_params(v(params));
    // ASSERT leaves the test here if the params were accepted, so error() is read only from a
    // refusal.
    ASSERT_FALSE(r) << params;
    EXPECT_EQ(r.error().message, expected) << params;
  }
}

}  // namespace
}  // namespace vantorel::shell::control
