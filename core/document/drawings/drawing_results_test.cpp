// Drawings of a real part end to end: made, read again, edited through their
// source, and the refusals of finding a drawing.
#include "core/document/drawings/drawing_results.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <shared_mutex>
#include <stdexcept>

#include "base/json/json.hpp"
#include "base/panic.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/drawings/testing/drawings_test_support.hpp"
#include "core/document/store/part_edits.hpp"
#include "core/drawing/layout/sheet_frame.hpp"
#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;

std::vector<std::string> view_ids(const DrawingState& s) {
  std::vector<std::string> ids;
  for (const auto& v : s.document.views) ids.push_back(v.id);
  return ids;
}

// The member names of a compact JSON object's top level, in writing order.
std::vector<std::string> top_level_keys(const std::string& json) {
  std::vector<std::string> keys;
  int depth = 0;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '"') {
      std::size_t end = i + 1;
      while (json[end] != '"') end += json[end] == '\\' ? 2 : 1;
      if (depth == 1 && json[end + 1] == ':') keys.push_back(json.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return keys;
}

std::shared_ptr<const DrawingSource> cached_source(const ModelStore& store, const std::string& id) {
  auto drawing = store.find_drawing(id).value();
  std::lock_guard lock(drawing->source_lock);
  return drawing->source;
}

TEST(DrawingResults, AHoledBlockGetsFourViewsOnA4WithItsSizesAndIsReadAgainFromTheCaches) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  const std::string part = open_holed_block(*store);
  NewDrawingRequest request;
  request.source = "  " + part + " ";
  request.auto_dimension = true;
  auto made = new_drawing(*store, request);
  ASSERT_TRUE(made) << made.error().message;
  const DrawingState& s = made.value();
  EXPECT_EQ(view_ids(s), (std::vector<std::string>{"v1", "v2", "v3", "v4"}));
  EXPECT_EQ(s.document.sheet.size, drawing::SheetSize::kA4);
  EXPECT_EQ(s.revision, 1u);
  EXPECT_TRUE(s.dirty);
  EXPECT_EQ(s.source_model_id, part);
  EXPECT_EQ(s.document.source.model, part);  // never saved: the id
  EXPECT_FALSE(s.document.source.kind);
  EXPECT_EQ(s.document.name, "block drawing");
  ASSERT_EQ(s.sheets.size(), 1u);
  EXPECT_EQ(s.views.size(), 4u);

  std::vector<double> values;
  for (const auto& d : s.document.dimensions) {
    ASSERT_TRUE(d.value) << d.id;
    values.push_back(std::round(*d.value * 1000) / 1000);
  }
  for (double expected : {40.0, 30.0, 10.0})
    EXPECT_NE(std::find(values.begin(), values.end(), expected), values.end()) << expected;
  std::string texts;
  for (const auto& item : s.sheets[0].items)
    if (const auto* t = std::get_if<drawing::SheetText>(&item.shape)) texts += t->text + "|";
  EXPECT_NE(texts.find("\u00D810"), std::string::npos) << texts;

  // Read again: the same source, and every projection the very one cached
  // before, so nothing was projected.
  const auto source = cached_source(*store, s.model_id);
  const auto before = source->projection.projected;
  auto again = get_drawing(*store, s.model_id);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(cached_source(*store, s.model_id), source);
  EXPECT_EQ(source->projection.projected, before);
  EXPECT_EQ(again.value().sheets, s.sheets);
}

TEST(DrawingResults, AFourHundredMillimetrePartIsDrawnReducedOnA3WithItsSizes) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  const std::string part = open_holed_block(*store, 400, 300, 100);
  NewDrawingRequest request;
  request.source = part;
  request.auto_dimension = true;
  auto made = new_drawing(*store, request);
  ASSERT_TRUE(made) << made.error().message;
  const DrawingState& s = made.value();
  EXPECT_EQ(s.document.sheet.size, drawing::SheetSize::kA3);
  ASSERT_TRUE(s.document.sheet.scale);
  const double scale = s.document.sheet.scale->value;
  EXPECT_EQ(drawing::format_scale(scale), "1:4");  // the largest standard reduction that fits
  ASSERT_EQ(s.sheets.size(), 1u);
  const drawing::RenderedSheet& sheet = s.sheets[0];
  EXPECT_DOUBLE_EQ(sheet.width, 420);
  EXPECT_DOUBLE_EQ(sheet.height, 297);

  // Every view lands inside the frame at the sheet's scale, clear of the others.
  ASSERT_EQ(sheet.views.size(), 4u);
  for (std::size_t i = 0; i < sheet.views.size(); ++i) {
    const drawing::SheetView& v = sheet.views[i];
    EXPECT_DOUBLE_EQ(v.scale, scale) << v.id;
    EXPECT_GE(v.min.x, 10) << v.id;
    EXPECT_GE(v.min.y, 10) << v.id;
    EXPECT_LE(v.max.x, 410) << v.id;
    EXPECT_LE(v.max.y, 287) << v.id;
    for (std::size_t j = 0; j < i; ++j) {
      const drawing::SheetView& w = sheet.views[j];
      const bool apart = v.max.x <= w.min.x || w.max.x <= v.min.x || v.max.y <= w.min.y || w.max.y <= v.min.y;
      EXPECT_TRUE(apart) << v.id << " overlaps " << w.id;
    }
  }
  // The front view's width on paper is the part's, reduced.
  EXPECT_NEAR(sheet.views[0].max.x - sheet.views[0].min.x, 400 * scale, 1e-6);

  std::vector<double> values;
  for (const auto& d : s.document.dimensions) {
    ASSERT_TRUE(d.value) << d.id;
    values.push_back(std::round(*d.value * 1000) / 1000);
  }
  for (double expected : {400.0, 300.0, 100.0})
    EXPECT_NE(std::find(values.begin(), values.end(), expected), values.end()) << expected;
  for (const drawing::DimensionResult& d : sheet.dimensions) EXPECT_FALSE(d.error) << d.id << ": " << *d.error;
  std::string texts;
  for (const auto& item : sheet.items)
    if (const auto* t = std::get_if<drawing::SheetText>(&item.shape)) texts += t->text + "|";
  EXPECT_NE(texts.find("|400|"), std::string::npos) << texts;
  EXPECT_NE(texts.find("\u00D810"), std::string::npos) << texts;
  EXPECT_NE(texts.find("|" + drawing::format_scale(scale) + "|"), std::string::npos) << texts;  // the title block
}

TEST(DrawingResults, StatesWriteTheirKeysInOrderAndDetailsShowTheirParentsProjection) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  NewDrawingRequest request;
  request.source = open_holed_block(*store);
  request.views = base::json::parse(
                      R"(["front",{"id":"d","type":"detail","parent":"v1","center":[20,5],"radius":4},
                         {"id":"lost","type":"detail","parent":"gone","center":[0,0],"radius":4}])")
                      .value();
  auto made = new_drawing(*store, request);
  // A detail whose parent is missing is refused when the drawing is checked.
  ASSERT_FALSE(made);
  request.views = base::json::parse(R"(["front",{"id":"d","type":"detail","parent":"v1","center":[20,5],"radius":4}])").value();
  made = new_drawing(*store, request);
  ASSERT_TRUE(made) << made.error().message;
  const DrawingState& s = made.value();
  ASSERT_EQ(s.views.size(), 2u);
  EXPECT_EQ(s.views[1].id, "d");
  EXPECT_EQ(s.views[1].projection, s.views[0].projection);

  const std::string json = drawing_state_json(s);
  // The tree the control methods answer with is the text's, built without
  // writing and reading it.
  ASSERT_FALSE(s.sheets.empty());
  EXPECT_EQ(base::json::to_text(drawing_state_value(s)), base::json::to_text(base::json::parse(json).value()));
  EXPECT_EQ(top_level_keys(json), (std::vector<std::string>{"modelId", "revision", "dirty", "document", "sheets", "views",
                                                            "sourceModelId", "sourceRevision", "sourceKind", "warnings"}));
  EXPECT_NE(json.find("\"sourceKind\":\"part\""), std::string::npos);
  EXPECT_EQ(json.find("\"bom\""), std::string::npos);  // a part has none
  // Only drawn edges are listed.
  const auto value = base::json::parse(json).value();
  std::size_t drawn = 0;
  for (const auto& e : s.views[0].projection->edges) drawn += e.drawn ? 1 : 0;
  EXPECT_EQ(value.find("views")->as_array()[0].find("edges")->as_array().size(), drawn);

  // Without a source model id, neither source key is written.
  DrawingState bare = s;
  bare.source_model_id.reset();
  bare.source_revision.reset();
  const std::string bare_json = drawing_state_json(bare);
  EXPECT_EQ(top_level_keys(bare_json),
            (std::vector<std::string>{"modelId", "revision", "dirty", "document", "sheets", "views", "sourceKind", "warnings"}));
}

// One rule decides which edges a view shows: the drawing record lists a
// view's edges as its sheets draw them. The top face of a revolved ring in
// a part that numbers turned faces in quarters is split by straight seams
// between tangent faces, which the sheets leave out unless the view shows
// tangent edges, and so does the record.
TEST(DrawingResults, TheRecordListsAViewsEdgesAsItsSheetsDrawThem) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  const auto ring = part::read_part_document(
      base::json::parse(
          R"({"schema":"vantorel.part/1","name":"ring","faceNumbering":1,"features":[{"id":"s1","type":"sketch","plane":{"base":"XZ"},)"
          R"("profiles":[{"kind":"rect","corner":[12,0],"width":8,"height":5}]},)"
          R"({"id":"r1","type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]}}]})")
          .value());
  ASSERT_TRUE(ring);
  const auto part = open_part_file(*store, ring.value(), std::nullopt, true, {}, std::nullopt);
  ASSERT_TRUE(part) << part.error().message;
  for (const bool show_tangent : {false, true}) {
    NewDrawingRequest request;
    request.source = part.value();
    request.views = base::json::parse(std::string(R"([{"orientation":"top","showTangent":)") +
                                      (show_tangent ? "true" : "false") + "}]")
                        .value();
    auto made = new_drawing(*store, request);
    ASSERT_TRUE(made) << made.error().message;
    const DrawingState& s = made.value();
    ASSERT_EQ(s.views.size(), 1u);
    // The seams: straight tangent edges the projection draws as visible lines.
    std::vector<std::string> seams;
    for (const auto& e : s.views[0].projection->edges)
      if (e.drawn && e.visible && e.tangent && e.shape == drawing::projection::SummaryShape::Line) seams.push_back(e.id);
    ASSERT_GE(seams.size(), 2u);
    const auto value = drawing_state_value(s);
    std::vector<std::string> listed;
    for (const auto& e : value.find("views")->as_array()[0].find("edges")->as_array())
      listed.push_back(e.find("id")->as_string());
    std::vector<std::string> drawn;  // the piece keys on the sheet's edge layers
    std::vector<std::string> tangent_layer;
    for (const drawing::RenderedSheet& sheet : s.sheets)
      for (const drawing::SheetItem& item : sheet.items) {
        if (!item.ref || item.view != s.views[0].id) continue;
        drawn.push_back(*item.ref);
        if (item.layer == drawing::SheetLayer::kTangent) tangent_layer.push_back(*item.ref);
      }
    for (const std::string& key : drawn)
      EXPECT_NE(std::find(listed.begin(), listed.end(), key), listed.end()) << key << " is drawn but not listed";
    for (const std::string& seam : seams) {
      const bool is_listed = std::find(listed.begin(), listed.end(), seam) != listed.end();
      const bool on_sheet = std::find(drawn.begin(), drawn.end(), seam) != drawn.end();
      EXPECT_EQ(is_listed, show_tangent) << seam;
      EXPECT_EQ(on_sheet, show_tangent) << seam;
      if (show_tangent) {
        EXPECT_NE(std::find(tangent_layer.begin(), tangent_layer.end(), seam), tangent_layer.end()) << seam;
      }
    }
  }
}

// A view's box on the sheet is the extent of what it draws: dimensions,
// callouts and captions are placed against it, and clients read it. Balls
// cut by grooves draw their outline as arcs between the grooves that pass
// their top and bottom between any two of a few degrees' samples; a plain
// ball and a plate with a hole draw whole circles and lines.
TEST(DrawingResults, AViewsBoxOnTheSheetIsTheExtentOfWhatItDraws) {
  const auto num = [](double v) { return base::json::to_text(base::json::Value(v)); };
  const auto grooved_ball = [&](double r, double at, int count) {
    return R"({"schema":"vantorel.part/1","name":"ball","features":[{"id":"s","type":"sphere","radius":)" +
           num(r) + R"(},{"id":"g","type":"cylinder","radius":1,"height":)" + num(4 * r) +
           R"(,"base":[)" + num(at) + ",0," + num(-2 * r) +
           R"(],"operation":"cut"},{"id":"p","type":"circular_pattern","features":["g"],)"
           R"("axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":)" +
           std::to_string(count) + "}]}";
  };
  const std::string parts[] = {
      grooved_ball(20, 19.4, 8),
      grooved_ball(12, 11.5, 10),
      grooved_ball(15, 14.5, 7),
      R"({"schema":"vantorel.part/1","name":"ball","features":[{"id":"s","type":"sphere","radius":10}]})",
  };
  constexpr double kDegree = std::numbers::pi / 180.0;
  for (const std::string& text : parts) {
    SCOPED_TRACE(text);
    auto part = part::read_part_document(base::json::parse(text).value());
    ASSERT_TRUE(part);
    auto made = auto_dimensioned_drawing(std::move(part).value());
    ASSERT_TRUE(made) << made.error();
    for (const drawing::RenderedSheet& sheet : made.value().sheets) {
      for (const drawing::SheetView& view : sheet.views) {
        SCOPED_TRACE(view.id);
        double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
        const auto add = [&](double x, double y) {
          lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x), lo_y = std::min(lo_y, y),
          hi_y = std::max(hi_y, y);
        };
        for (const drawing::SheetItem& item : sheet.items) {
          if (item.view != view.id || !item.ref) continue;
          if (const auto* l = std::get_if<drawing::SheetLine>(&item.shape)) {
            add(l->a.x, l->a.y), add(l->b.x, l->b.y);
          } else if (const auto* p = std::get_if<drawing::SheetPolyline>(&item.shape)) {
            for (const auto& q : p->pts) add(q.x, q.y);
          } else if (const auto* c = std::get_if<drawing::SheetCircle>(&item.shape)) {
            add(c->c.x - c->r, c->c.y - c->r), add(c->c.x + c->r, c->c.y + c->r);
          } else if (const auto* a = std::get_if<drawing::SheetArc>(&item.shape)) {
            // Dense samples: within r (1 − cos 0.0005°), below 1e-9 mm here.
            const int n = static_cast<int>(std::ceil(std::fabs(a->sweep) / 0.001)) + 1;
            for (int i = 0; i <= n; ++i) {
              const double t = (a->start + a->sweep * i / n) * kDegree;
              add(a->c.x + a->r * std::cos(t), a->c.y + a->r * std::sin(t));
            }
          }
        }
        ASSERT_LT(lo_x, hi_x);
        EXPECT_NEAR(view.min.x, lo_x, 1e-6);
        EXPECT_NEAR(view.min.y, lo_y, 1e-6);
        EXPECT_NEAR(view.max.x, hi_x, 1e-6);
        EXPECT_NEAR(view.max.y, hi_y, 1e-6);
      }
    }
  }
}

TEST(DrawingResults, FindingADrawingNamesWhatTheIdIs) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  const std::string part = open_holed_block(*store);
  auto missing = get_drawing(*store, "m404");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, operation::ErrorCode::kNotFound);
  EXPECT_EQ(missing.error().message, "no open model with id 'm404'");
  auto not_drawing = get_drawing(*store, part);
  ASSERT_FALSE(not_drawing);
  EXPECT_EQ(not_drawing.error().code, operation::ErrorCode::kBadRequest);
  EXPECT_EQ(not_drawing.error().message, "model '" + part + "' is not a drawing");
  EXPECT_EQ(not_drawing.error().hint, "use new_drawing to make a drawing of a part, assembly or STEP model");
}

TEST(DrawingResults, UndoAndRedoAnswerTheReprojectedState) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  NewDrawingRequest request;
  request.source = open_holed_block(*store);
  auto made = new_drawing(*store, request);
  ASSERT_TRUE(made) << made.error().message;
  auto drawing = store->find_drawing(made.value().model_id).value();
  {
    std::unique_lock lock(drawing->document_lock);
    drawing::DrawingDocument renamed = drawing->document;
    renamed.name = "Plan";
    drawing->commit(renamed);
  }
  auto undone = undo_redo_drawing(*store, made.value().model_id, true);
  ASSERT_TRUE(undone) << undone.error().message;
  EXPECT_EQ(undone.value().find("document")->find("name")->as_string(), "block drawing");
  EXPECT_NE(undone.value().find("sheets"), nullptr);
}

// A fault in the sheet layout ends the call with its text, whatever was
// thrown; a layout that returns passes its sheets through.
TEST(DrawingResults, ACrashedSheetLayoutIsAPanicWithTheFaultsText) {
  using Layout = std::function<std::vector<drawing::RenderedSheet>()>;
  struct Case {
    Layout layout;
    std::string message;
  };
  const std::vector<Case> cases{
      {[]() -> std::vector<drawing::RenderedSheet> { base::panic("index 7 out of range for 3 views"); },
       "drawing layout crashed: index 7 out of range for 3 views"},
      {[]() -> std::vector<drawing::RenderedSheet> { throw std::length_error("vector"); },
       "drawing layout crashed: vector"},
      {[]() -> std::vector<drawing::RenderedSheet> { throw 42; }, "drawing layout crashed: unknown panic"},
  };
  for (const Case& c : cases) {
    auto r = guarded_sheet_layout(c.layout);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, operation::ErrorCode::kPanic);
    EXPECT_EQ(r.error().message, c.message);
  }
  auto fine = guarded_sheet_layout([] { return std::vector<drawing::RenderedSheet>(2); });
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine.value().size(), 2u);
}


// A dimension's text on the sheet: its box in its own frame (along the
// reading direction from its start, up from its baseline) and the lines the
// dimension draws.
struct DimensionPicture {
  drawing::PlanePoint start, along, up;
  double width = 0, height = 0;
  std::string text;
  std::vector<drawing::SheetLine> lines;
  std::vector<drawing::SheetLine> arrow_sides;
  // In the text's frame: x along, y up.
  drawing::PlanePoint local(drawing::PlanePoint q) const {
    const drawing::PlanePoint d{q.x - start.x, q.y - start.y};
    return {d.x * along.x + d.y * along.y, d.x * up.x + d.y * up.y};
  }
};

std::map<std::string, DimensionPicture> dimension_pictures(const drawing::RenderedSheet& sheet) {
  std::map<std::string, DimensionPicture> out;
  for (const auto& item : sheet.items) {
    if (!item.dim) continue;
    DimensionPicture& d = out[*item.dim];
    if (const auto* t = std::get_if<drawing::SheetText>(&item.shape)) {
      const double r = t->rot * std::numbers::pi / 180;
      d.start = t->p;
      d.along = {std::cos(r), std::sin(r)};
      d.up = {-std::sin(r), std::cos(r)};
      d.width = drawing::text_width(t->text, t->h);
      d.height = t->h;
      d.text += t->text;
    } else if (const auto* l = std::get_if<drawing::SheetLine>(&item.shape)) {
      d.lines.push_back(*l);
    } else if (const auto* f = std::get_if<drawing::SheetFill>(&item.shape)) {
      for (std::size_t k = 0; k < f->pts.size(); ++k) d.arrow_sides.push_back({f->pts[k], f->pts[(k + 1) % f->pts.size()]});
    }
  }
  return out;
}

// Whether the segment runs into the text's box shrunk by `inset` on every
// side (Liang–Barsky clipping in the text's frame).
bool crosses_text(const DimensionPicture& d, const drawing::SheetLine& s, double inset) {
  const drawing::PlanePoint a = d.local(s.a), b = d.local(s.b);
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - inset, d.width - inset - a.x, a.y - inset, d.height - inset - a.y};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  return t0 < t1;
}

// Auto dimensions of small plates with a hole, where texts are about as wide
// as the lengths they give: every linear dimension's text stands beside its
// own dimension line, 1 mm off it, over the line as drawn, centred between
// its extension lines wherever it fits between them, and no line or arrow of
// another dimension runs through it.
TEST(DrawingResults, LinearDimensionTextsStandOnTheirOwnLinesClearOfEveryOtherDimension) {
  struct Case {
    double width, depth, height, hole, x, y;
  };
  const Case cases[] = {
      {20, 10, 5, 4, 10, 5}, {20, 10, 5, 3, 6, 4}, {30, 12, 4, 5, 8, 6}, {16, 9, 3, 2, 4, 3}, {60, 25, 6, 6, 15, 8},
      {12, 6, 1.5, 2, 4, 3},  // its 1.5 is wider than its gap
  };
  constexpr double kClearance = 1.0;    // the text's baseline above its line
  constexpr double kSlack = 1e-6;       // sheet millimetres, far below a pen
  constexpr double kNearArrow = 5.5;    // an outside text starts within this of its foot
  for (const Case& c : cases) {
    const auto num = [](double v) { return base::json::to_text(base::json::Value(v)); };
    SCOPED_TRACE(num(c.width) + " x " + num(c.depth) + " x " + num(c.height) + " hole " +
                 num(c.hole));
    const std::string text =
        R"({"schema":"vantorel.part/1","name":"plate","features":[)"
        R"({"id":"b","type":"box","size":[)" + num(c.width) + "," + num(c.depth) + "," + num(c.height) +
        R"(],"corner":[0,0,0]},{"id":"h","type":"hole","plane":{"base":"XY","offset":)" + num(c.height) +
        R"(},"points":[[)" + num(c.x) + "," + num(c.y) + R"(]],"diameter":)" + num(c.hole) + R"(,"through":true}]})";
    auto made =
        auto_dimensioned_drawing(part::read_part_document(base::json::parse(text).value()).value());
    ASSERT_TRUE(made) << made.error();
    const auto pictures = dimension_pictures(made.value().sheets.at(0));
    std::size_t linear = 0;
    for (const auto& [dim, d] : pictures) {
      SCOPED_TRACE(dim + " \"" + d.text + "\"");
      ASSERT_GT(d.width, 0);
      // Split the dimension's lines into the dimension line (along the
      // text) and the extension lines (across it); radial leaders have none.
      std::vector<drawing::SheetLine> along, across;
      for (const auto& l : d.lines) {
        const drawing::PlanePoint u = d.local(l.b) - d.local(l.a);
        (std::abs(u.y) <= kSlack ? along : std::abs(u.x) <= kSlack ? across : along).push_back(l);
      }
      if (across.size() != 2 || along.size() != 1) continue;
      ++linear;
      const drawing::PlanePoint a = d.local(along[0].a), b = d.local(along[0].b);
      const double lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
      // Beside the line: its baseline 1 mm above it, over the line as drawn.
      EXPECT_NEAR(a.y, -kClearance, kSlack);
      EXPECT_GE(0.0, lo - kSlack);
      EXPECT_LE(d.width, hi + kSlack);
      // The feet of the extension lines on the dimension line.
      double f0 = d.local(across[0].a).x, f1 = d.local(across[1].a).x;
      if (f0 > f1) std::swap(f0, f1);
      const double middle = d.width / 2;
      if (d.width + 2 * kClearance <= f1 - f0) {
        EXPECT_NEAR(middle, (f0 + f1) / 2, kSlack) << "a text that fits is centred between its extension lines";
      } else {
        const double gap = std::min(std::abs(0 - f1), std::abs(d.width - f0));
        EXPECT_LE(gap, kNearArrow) << "an outside text starts close after its arrow";
      }
      for (const auto& [other, o] : pictures) {
        if (other == dim) continue;
        for (const auto& l : o.lines) EXPECT_FALSE(crosses_text(d, l, 0.1)) << "a line of " << other;
        for (const auto& l : o.arrow_sides) EXPECT_FALSE(crosses_text(d, l, 0.1)) << "an arrow of " << other;
      }
    }
    EXPECT_GE(linear, 4u);
  }
}

// A hole near a corner of a plate: its diameter label goes out along the
// diagonal where its location dimensions run. No dimension's text is
// crossed by another's line, leader or arrow, the label's own included.
TEST(DrawingResults, ADiameterLabelKeepsOffTheLocationDimensions) {
  struct Case {
    double width, depth, height, hole, x, y;
  };
  const Case cases[] = {
      {16, 9, 3, 2, 4, 3},   {60, 25, 6, 6, 15, 8}, {20, 10, 5, 4, 3, 3},   {20, 10, 5, 4, 17, 7},
      {40, 30, 5, 6, 5, 25}, {40, 30, 5, 6, 35, 5}, {100, 60, 8, 10, 8, 8}, {30, 12, 4, 5, 8, 6},
      {20, 10, 5, 4, 10, 5}, {12, 6, 1.5, 2, 4, 3},
  };
  for (const Case& c : cases) {
    const auto num = [](double v) { return base::json::to_text(base::json::Value(v)); };
    SCOPED_TRACE(num(c.width) + " x " + num(c.depth) + " x " + num(c.height) + " hole " +
                 num(c.hole) + " at " + num(c.x) + ", " + num(c.y));
    const std::string text =
        R"({"schema":"vantorel.part/1","name":"plate","features":[)"
        R"({"id":"b","type":"box","size":[)" +
        num(c.width) + "," + num(c.depth) + "," + num(c.height) +
        R"(],"corner":[0,0,0]},{"id":"h","type":"hole","plane":{"base":"XY","offset":)" +
        num(c.height) + R"(},"points":[[)" + num(c.x) + "," + num(c.y) + R"(]],"diameter":)" +
        num(c.hole) + R"(,"through":true}]})";
    auto made =
        auto_dimensioned_drawing(part::read_part_document(base::json::parse(text).value()).value());
    ASSERT_TRUE(made) << made.error();
    const auto pictures = dimension_pictures(made.value().sheets.at(0));
    bool diameter = false;
    for (const auto& [dim, d] : pictures) {
      diameter = diameter || d.text.find("\u00D8") != std::string::npos;
      for (const auto& [other, o] : pictures) {
        if (other == dim) continue;
        for (const auto& l : o.lines) {
          EXPECT_FALSE(crosses_text(d, l, 0.1))
              << "\"" << d.text << "\" crossed by a line of \"" << o.text << "\"";
        }
      }
    }
    EXPECT_TRUE(diameter) << "the hole's diameter is dimensioned";
  }
}

}  // namespace
}  // namespace vantorel::core::document
