// New drawings: the views asked for and their ids, names, the sheet chosen
// to fit, the refusals, and the title block's date.
#include "core/document/drawings/new_drawing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

#include "base/json/json.hpp"
#include "base/number_text.hpp"
#include "core/document/drawings/testing/drawings_test_support.hpp"
#include "core/drawing/layout/view_frame.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;

struct NewDrawingFixture : ::testing::Test {
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(drawing_kernel());
  std::string part = open_holed_block(*store);
  base::Result<DrawingState, operation::OpError> make(std::optional<std::string> views,
                                                      std::optional<std::string> name = std::nullopt,
                                                      std::optional<std::string> sheet = std::nullopt) {
    NewDrawingRequest r;
    r.source = part;
    if (views) r.views = base::json::parse(*views).value();
    if (sheet) r.sheet = base::json::parse(*sheet).value();
    r.name = std::move(name);
    return new_drawing(*store, r);
  }
};

std::vector<std::string> described(const DrawingState& s) {
  std::vector<std::string> out;
  for (const auto& v : s.document.views)
    out.push_back(v.id + ":" + std::to_string(static_cast<int>(v.orientation.value_or(drawing::ViewOrientation::kFront))));
  return out;
}

TEST_F(NewDrawingFixture, ViewsByNameOrObjectTakeTheSmallestFreeIds) {
  auto named = make(R"(["Front", " ISO ", "Isometric"])");
  ASSERT_TRUE(named) << named.error().message;
  EXPECT_EQ(described(named.value()), (std::vector<std::string>{"v1:0", "v2:6", "v3:6"}));
  auto mixed = make(R"([{"id":"v1","type":"standard","orientation":"top"}, "front"])");
  ASSERT_TRUE(mixed) << mixed.error().message;
  EXPECT_EQ(described(mixed.value()), (std::vector<std::string>{"v1:4", "v2:0"}));
  auto none = make("[]");
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_TRUE(none.value().document.views.empty());
  EXPECT_NE(named.value().model_id, mixed.value().model_id);
}

TEST_F(NewDrawingFixture, NamesSheetsAndTheCandidateSizes) {
  EXPECT_EQ(make(std::nullopt, "   ").value().document.name, "block drawing");
  EXPECT_EQ(make(std::nullopt, " Plan ").value().document.name, " Plan ");
  auto a2 = make(std::nullopt, std::nullopt, R"({"size":"A2"})");
  ASSERT_TRUE(a2) << a2.error().message;
  EXPECT_EQ(a2.value().document.sheet.size, drawing::SheetSize::kA2);
  auto portrait = make(std::nullopt, std::nullopt, R"({"orientation":"portrait"})");
  ASSERT_TRUE(portrait) << portrait.error().message;
  EXPECT_EQ(portrait.value().document.sheet.orientation, drawing::SheetOrientation::kPortrait);
  EXPECT_EQ(portrait.value().document.sheet.size, drawing::SheetSize::kA4);
  // A part that would need a reduction on A4 gets A3.
  const std::string big = open_holed_block(*store, 400, 300, 100);
  NewDrawingRequest r;
  r.source = big;
  auto large = new_drawing(*store, r);
  ASSERT_TRUE(large) << large.error().message;
  EXPECT_EQ(large.value().document.sheet.size, drawing::SheetSize::kA3);
  EXPECT_EQ(large.value().document.title_block.revision, "A");
  EXPECT_EQ(large.value().document.title_block.title, "block");
}

TEST_F(NewDrawingFixture, RefusalsLeaveNoDrawing) {
  const std::size_t models = store->model_ids().size();
  struct Case {
    std::optional<std::string> views;
    std::optional<std::string> sheet;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"("front")", {}, "'views' must be an array of view names or view objects"},
      {R"(["side"])", {}, "views[0]: unknown view 'side' (front, back, left, right, top, bottom, iso)"},
      {"[42]", {}, "invalid views[0]: invalid type: integer `42`, expected struct View"},
      {{}, R"({"size":"A9"})", ""},
      {R"([{"id":"v1","type":"standard","orientation":"top"},{"id":"v1","type":"standard","orientation":"top"}])", {},
       "duplicate view id 'v1'"},
  };
  for (const Case& c : cases) {
    auto r = make(c.views, std::nullopt, c.sheet);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, operation::ErrorCode::kBadRequest);
    if (c.message.empty()) EXPECT_EQ(r.error().message.rfind("sheet: ", 0), 0u) << r.error().message;
    else EXPECT_EQ(r.error().message, c.message);
  }
  EXPECT_EQ(store->model_ids().size(), models);
}

TEST(UtcDates, ProlepticGregorianFromTheEpochNeverBefore) {
  const std::vector<std::pair<std::int64_t, std::string>> rows = {
      {0, "1970-01-01"}, {-86400 * 400, "1970-01-01"}, {951782400, "2000-02-29"}, {1772841600, "2026-03-07"},
      {4107542399, "2100-02-28"}};
  for (const auto& [seconds, text] : rows) EXPECT_EQ(utc_date_text(seconds), text) << seconds;
}

TEST(NewAssemblyDrawing, GetsA3ABomTableAndABalloonPerItem) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  const std::string id = open_block_assembly(*store, {{"c1", 0}, {"c2", 60}});
  NewDrawingRequest r;
  r.source = id;
  auto made = new_drawing(*store, r);
  ASSERT_TRUE(made) << made.error().message;
  const DrawingState& s = made.value();
  EXPECT_EQ(s.document.sheet.size, drawing::SheetSize::kA3);
  EXPECT_EQ(s.document.source.kind, drawing::SourceKind::kAssembly);
  ASSERT_EQ(s.bom.size(), 1u);
  EXPECT_EQ(s.bom[0].quantity, 2u);
  std::vector<std::string> kinds;
  for (const auto& a : s.document.annotations) {
    kinds.push_back(a.id + (a.type == drawing::AnnotationKind::kBomTable ? ":table" : a.type == drawing::AnnotationKind::kBalloon ? ":balloon" : ":other"));
    if (a.type == drawing::AnnotationKind::kBalloon) {
      EXPECT_EQ(a.view, std::optional<std::string>("v4"));  // the iso view
      ASSERT_EQ(a.refs.size(), 1u);
      EXPECT_TRUE(a.refs[0].starts_with("c1/b0:e") || a.refs[0].starts_with("c2/b0:e")) << a.refs[0];
      EXPECT_TRUE(a.position);  // pinned where the layout put it
    }
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"n1:table", "n2:balloon"}));

  // Without table and balloons the views get the room the table kept free.
  r.bom_table = false;
  r.balloons = false;
  auto bare = new_drawing(*store, r);
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_TRUE(bare.value().document.annotations.empty());
  ASSERT_TRUE(s.document.sheet.scale && bare.value().document.sheet.scale);
  EXPECT_GE(bare.value().document.sheet.scale->value, s.document.sheet.scale->value);
}

// A 60 × 40 × 15 block on a sketch plane turned `tilt` degrees about x, the
// edges across the plane at the corners `corners` names (of "abcd": (0, 0),
// (60, 0), (60, 40), (0, 40) in the plane) rounded or chamfered by `size`.
part::PartDocument blended_block(double tilt, std::string_view blend, double size, std::string_view corners) {
  const double s = std::sin(tilt * std::numbers::pi / 180), c = std::cos(tilt * std::numbers::pi / 180);
  const auto num = [](double v) { return base::json::to_text(base::json::Value(v)); };
  std::string near;
  for (const char corner : corners) {
    const double u = corner == 'b' || corner == 'c' ? 60 : 0, v = corner == 'c' || corner == 'd' ? 40 : 0;
    // Half way up the edge: u·x + v·(0, c, s) + 7.5·(0, −s, c).
    near += std::string(near.empty() ? "" : ",") + "[" + num(u) + "," + num(v * c - 7.5 * s) + "," +
            num(v * s + 7.5 * c) + "]";
  }
  const std::string text =
      R"({"schema":"vantorel.part/1","name":"block","features":[)"
      R"({"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"normal":[0,)" + num(-s) + "," + num(c) +
      R"(],"xDir":[1,0,0]},"profiles":[{"kind":"rect","corner":[0,0],"width":60,"height":40}]},)"
      R"({"id":"e1","type":"extrude","sketch":"s1","distance":15},)"
      R"({"id":"f1","type":")" + std::string(blend) + R"(","edges":{"near":[)" + near + "]}," +
      (blend == "fillet" ? R"("radius":)" : R"("distance":)") + num(size) + "}]}";
  return part::read_part_document(base::json::parse(text).value()).value();
}

part::PartDocument part_of(std::string_view text) {
  return part::read_part_document(base::json::parse(text).value()).value();
}

// What a view must draw as its outline, in view coordinates: segments and
// circles about the origin.
struct ExpectedOutline {
  std::string view;
  std::vector<std::pair<drawing::projection::Point2, drawing::projection::Point2>> segments;
  std::vector<double> circles{};
  // Whether the view draws nothing visible but this outline.
  bool alone = false;
};

// The sides of the polygon through the points.
std::vector<std::pair<drawing::projection::Point2, drawing::projection::Point2>> closed(
    std::vector<drawing::projection::Point2> p) {
  std::vector<std::pair<drawing::projection::Point2, drawing::projection::Point2>> out;
  for (std::size_t i = 0; i < p.size(); ++i) out.push_back({p[i], p[(i + 1) % p.size()]});
  return out;
}

// The block's cross-section seen from the right: its 40 × 15 rectangle turned by the tilt.
ExpectedOutline block_side(double tilt) {
  const double s = std::sin(tilt * std::numbers::pi / 180), c = std::cos(tilt * std::numbers::pi / 180);
  return {"v3", closed({{0, 0}, {40 * c, 40 * s}, {40 * c - 15 * s, 40 * s + 15 * c}, {-15 * s, 15 * c}})};
}

// The distance from q to the nearest visible piece the view draws by default
// (tangent edges left out), and that piece's key.
std::pair<double, std::string> nearest_drawn(const drawing::projection::ProjectedView& view,
                                             drawing::projection::Point2 q) {
  using drawing::projection::Point2;
  const auto to_segment = [&](Point2 a, Point2 b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + t * dx - q.x, a.y + t * dy - q.y);
  };
  std::pair<double, std::string> best{std::numeric_limits<double>::infinity(), ""};
  for (const auto& p : view.pieces) {
    if (!p.visible || p.style == drawing::projection::EdgeClass::Tangent) continue;
    double d = std::numeric_limits<double>::infinity();
    if (const auto* l = std::get_if<drawing::projection::LineCurve>(&p.geometry)) {
      d = to_segment(l->a, l->b);
    } else if (const auto* pl = std::get_if<drawing::projection::PolylineCurve>(&p.geometry)) {
      for (std::size_t k = 0; k + 1 < pl->points.size(); ++k) d = std::min(d, to_segment(pl->points[k], pl->points[k + 1]));
    } else if (const auto* circle = std::get_if<drawing::projection::CircleCurve>(&p.geometry)) {
      d = std::abs(std::hypot(q.x - circle->center.x, q.y - circle->center.y) - circle->radius);
    } else {
      const auto& a = std::get<drawing::projection::ArcCurve>(p.geometry);
      const double angle = std::atan2(q.y - a.center.y, q.x - a.center.x) * 180 / std::numbers::pi;
      if (std::fmod(angle - a.start + 720.0, 360.0) <= a.sweep) {
        d = std::abs(std::hypot(q.x - a.center.x, q.y - a.center.y) - a.radius);
      } else {
        for (const double end : {a.start, a.start + a.sweep}) {
          const double t = end * std::numbers::pi / 180;
          d = std::min(d, std::hypot(a.center.x + a.radius * std::cos(t) - q.x, a.center.y + a.radius * std::sin(t) - q.y));
        }
      }
    }
    if (d < best.first) best = {d, p.key};
  }
  return best;
}

// The edge a dimension reference names by one of its ends, and that end's
// view point; none for a centre or a whole edge.
std::optional<std::pair<drawing::projection::ProjectedEdge, drawing::projection::Point2>> referenced_end(
    const drawing::projection::ProjectedView& view, const std::string& ref) {
  for (const auto& [suffix, start] : {std::pair<std::string_view, bool>{".start", true}, {".end", false}}) {
    if (!ref.ends_with(suffix)) continue;
    const auto e = std::ranges::find(view.edges, ref.substr(0, ref.size() - suffix.size()),
                                     &drawing::projection::ProjectedEdge::id);
    if (e == view.edges.end()) return std::nullopt;
    return std::pair{*e, start ? e->a : e->b};
  }
  return std::nullopt;
}

// A coil of wire Ø`wire` swept along a helix about z of radius `coil`.
part::PartDocument coil_spring(double coil, double wire, double pitch, double turns) {
  const auto num = [](double v) { return base::json::to_text(base::json::Value(v)); };
  return part_of(R"({"schema":"vantorel.part/1","name":"spring","features":[{"id":"wire_sk","type":"sketch",)"
                 R"("plane":{"base":"XZ"},"profiles":[{"kind":"circle","center":[)" + num(coil) + R"(,0],"diameter":)" +
                 num(wire) + R"(}]},{"id":"spring","type":"sweep","sketch":"wire_sk","path":{"helix":{"radius":)" +
                 num(coil) + R"(,"pitch":)" + num(pitch) + R"(,"turns":)" + num(turns) + "}}}]}");
}

// The front view's outline of the near half (y < 0) of each turn of that
// coil, kept 0.35 rad clear of where the half meets the far one: the
// projected centre line (20 cos t, pitch t / 2π) offset both ways by the
// wire's radius along its normal.
ExpectedOutline near_half_outline(double coil, double wire, double pitch, double turns) {
  ExpectedOutline out{"v1", {}};
  const double rise = pitch / (2 * std::numbers::pi);
  for (int turn = 0; turn < static_cast<int>(turns); ++turn) {
    for (const double side : {-1.0, 1.0}) {
      std::optional<drawing::projection::Point2> last;
      for (int k = 0; k <= 24; ++k) {
        const double t = 2 * std::numbers::pi * turn + std::numbers::pi + 0.35 + (std::numbers::pi - 0.7) * k / 24;
        const double tx = -coil * std::sin(t), ty = rise, len = std::hypot(tx, ty);
        const drawing::projection::Point2 q{coil * std::cos(t) - side * wire / 2 * ty / len,
                                            rise * t + side * wire / 2 * tx / len};
        if (last) out.segments.push_back({*last, q});
        last = q;
      }
    }
  }
  return out;
}

TEST(NewPartDrawing, EveryViewDrawsTheBodysOutlineAndItsDimensionsHangOnDrawnEdges) {
  const std::string cylinder = R"({"schema":"vantorel.part/1","name":"post","features":[)"
                               R"({"id":"c1","type":"cylinder","radius":10,"height":20}]})";
  // A frustum: radius 15 at z = 0 to 8 at z = 20, revolved about z.
  const std::string cone =
      R"({"schema":"vantorel.part/1","name":"cone","features":[{"id":"s1","type":"sketch","plane":{"base":"XZ"},)"
      R"("profiles":[{"kind":"path","start":[0,0],"segments":[{"line":[15,0]},{"line":[8,20]},{"line":[0,20]}]}]},)"
      R"({"id":"r1","type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]}}]})";
  const std::string pointed_cone =
      R"({"schema":"vantorel.part/1","name":"cone","features":[{"id":"s1","type":"sketch","plane":{"base":"XZ"},)"
      R"("profiles":[{"kind":"path","start":[0,0],"segments":[{"line":[20,0]},{"line":[0,30]}]}]},)"
      R"({"id":"r1","type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]}}]})";
  const std::string spring =
      R"({"schema":"vantorel.part/1","name":"spring","features":[{"id":"wire_sk","type":"sketch",)"
      R"("plane":{"base":"XZ"},"profiles":[{"kind":"circle","center":[20,0],"diameter":3}]},)"
      R"({"id":"spring","type":"sweep","sketch":"wire_sk","path":{"helix":{"radius":20,"pitch":8,"turns":5}}}]})";
  const auto front = [](std::vector<drawing::projection::Point2> p) { return ExpectedOutline{"v1", closed(std::move(p))}; };
  const auto side = [](std::vector<drawing::projection::Point2> p) { return ExpectedOutline{"v3", closed(std::move(p))}; };
  // The top view's straight sides, where the rounds leave them.
  const auto top_sides = [](double r) {
    return ExpectedOutline{"v2", {{{r, 0}, {60 - r, 0}}, {{r, 40}, {60 - r, 40}}, {{0, r}, {0, 40 - r}}, {{60, r}, {60, 40 - r}}}};
  };
  const std::vector<drawing::projection::Point2> block_front{{0, 0}, {60, 0}, {60, 15}, {0, 15}};
  struct Case {
    std::string name;
    part::PartDocument part;
    std::vector<ExpectedOutline> outlines;
    // How far the body's outline may lie from the exact one.
    double off_outline = 0.02;
  };
  std::vector<Case> cases;
  // Rounds up to half the edge's length come from the fillet engine as
  // free-form faces, larger ones as cylinders; a chamfer has no round.
  for (const double r : {3.0, 5.0, 7.0, 8.0, 12.0})
    cases.push_back({"round " + base::plain_number(r) + " on four edges", blended_block(0, "fillet", r, "abcd"),
                     {front(block_front), block_side(0), top_sides(r)}});
  cases.push_back({"round 5 on three edges", blended_block(0, "fillet", 5, "abc"),
                   {front(block_front), block_side(0), top_sides(5)}});
  cases.push_back({"chamfer 5", blended_block(0, "chamfer", 5, "abcd"), {front(block_front), block_side(0)}});
  cases.push_back({"tilted 30°, round 5", blended_block(30, "fillet", 5, "abcd"), {block_side(30)}});
  cases.push_back({"tilted 20°, round 3 on three edges", blended_block(20, "fillet", 3, "bcd"), {block_side(20)}});
  cases.push_back({"cylinder", part_of(cylinder),
                   {front({{-10, 0}, {10, 0}, {10, 20}, {-10, 20}}), side({{-10, 0}, {10, 0}, {10, 20}, {-10, 20}})}});
  cases.push_back({"cone", part_of(cone),
                   {front({{-15, 0}, {15, 0}, {8, 20}, {-8, 20}}), side({{-15, 0}, {15, 0}, {8, 20}, {-8, 20}})}});
  // Seen along its axis a coil of wire Ø3 on radius 20 is the ring between
  // radii 18.5 and 21.5; the body, built through profile copies every 15°,
  // strays from the exact coil by up to 0.06.
  cases.push_back({"spring", part_of(spring), {ExpectedOutline{"v2", {}, {18.5, 21.5}}}, 0.1});
  // A cone whose tip lies on the axis: its sides are outlines in both
  // views, and seen from above it is its base's circle and nothing else
  // (its seams, whose facets crowd at the tip, draw no tick there).
  cases.push_back({"pointed cone", part_of(pointed_cone),
                   {front({{-20, 0}, {20, 0}, {0, 30}}), side({{-20, 0}, {20, 0}, {0, 30}}), {"v2", {}, {20}, true}}});
  // Seen side-on, the wire's near half of every turn is in front of all
  // else: its outline, the projected centre line offset by the wire's
  // radius, is drawn from end to end of that half.
  for (const auto& [coil, wire, pitch, turns] : {std::tuple{20.0, 3.0, 8.0, 5.0}, {15.0, 2.0, 12.0, 3.0}, {25.0, 4.0, 6.0, 2.0}})
    cases.push_back({"spring r " + base::plain_number(coil) + " pitch " + base::plain_number(pitch),
                     coil_spring(coil, wire, pitch, turns), {near_half_outline(coil, wire, pitch, turns)}, 0.1});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = auto_dimensioned_drawing(c.part);
    ASSERT_TRUE(made) << made.error();
    const DrawingState& st = made.value();
    const auto on_sheet = [&](const std::string& view) {
      std::set<std::string> keys;
      for (const auto& item : st.sheets.at(0).items)
        if (item.view == view && item.layer == drawing::SheetLayer::kVisible && item.ref) keys.insert(*item.ref);
      return keys;
    };

    for (const ExpectedOutline& expected : c.outlines) {
      SCOPED_TRACE(expected.view);
      const auto result = std::ranges::find(st.views, expected.view, &ViewResult::id);
      ASSERT_NE(result, st.views.end());
      std::vector<drawing::projection::Point2> samples;
      for (const auto& [a, b] : expected.segments)
        for (int k = 0; k <= 40; ++k) samples.push_back({a.x + (b.x - a.x) * k / 40, a.y + (b.y - a.y) * k / 40});
      for (const double r : expected.circles)
        for (int k = 0; k < 72; ++k)
          samples.push_back({r * std::cos(k * std::numbers::pi / 36), r * std::sin(k * std::numbers::pi / 36)});
      std::set<std::string> keys;
      int missed = 0;
      for (const auto& q : samples) {
        const auto [distance, key] = nearest_drawn(*result->projection, q);
        if (distance > c.off_outline) {
          if (++missed <= 3) ADD_FAILURE() << "nothing drawn at (" << q.x << ", " << q.y << "): " << distance;
        } else {
          keys.insert(key);
        }
      }
      EXPECT_EQ(missed, 0);
      // The sheet, which the window and the exports draw, carries them.
      EXPECT_TRUE(std::ranges::includes(on_sheet(expected.view), keys));
      if (!expected.alone) continue;
      const auto off_expected = [&](drawing::projection::Point2 q) {
        double d = std::numeric_limits<double>::infinity();
        for (const auto& [a, b] : expected.segments) {
          const double dx = b.x - a.x, dy = b.y - a.y;
          const double t = std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
          d = std::min(d, std::hypot(a.x + t * dx - q.x, a.y + t * dy - q.y));
        }
        for (const double r : expected.circles) d = std::min(d, std::abs(std::hypot(q.x, q.y) - r));
        return d;
      };
      for (const auto& piece : result->projection->pieces) {
        if (!piece.visible || piece.style == drawing::projection::EdgeClass::Tangent) continue;
        std::vector<drawing::projection::Point2> at;
        if (const auto* l = std::get_if<drawing::projection::LineCurve>(&piece.geometry)) {
          at = {l->a, l->b};
        } else if (const auto* pl = std::get_if<drawing::projection::PolylineCurve>(&piece.geometry)) {
          at = pl->points;
        } else if (const auto* circle = std::get_if<drawing::projection::CircleCurve>(&piece.geometry)) {
          at = {{circle->center.x + circle->radius, circle->center.y}, {circle->center.x - circle->radius, circle->center.y}};
        } else {
          const auto& a = std::get<drawing::projection::ArcCurve>(piece.geometry);
          for (const double end : {a.start, a.start + a.sweep}) {
            const double t = end * std::numbers::pi / 180;
            at.push_back({a.center.x + a.radius * std::cos(t), a.center.y + a.radius * std::sin(t)});
          }
        }
        for (const auto& q : at)
          EXPECT_LE(off_expected(q), c.off_outline) << piece.key << " at (" << q.x << ", " << q.y << ")";
      }
    }

    // Every dimension measures from the ends of edges its view draws (a
    // tangent edge is left out), on lines the sheet carries.
    for (const auto& d : st.document.dimensions) {
      const auto result = std::ranges::find(st.views, d.view, &ViewResult::id);
      ASSERT_NE(result, st.views.end());
      for (const std::string& ref : d.refs) {
        const auto end = referenced_end(*result->projection, ref);
        if (!end) continue;
        EXPECT_TRUE(end->first.drawn && end->first.visible && !end->first.tangent) << d.id << " " << ref;
        const auto [distance, key] = nearest_drawn(*result->projection, end->second);
        EXPECT_LE(distance, 1e-6) << d.id << " " << ref;
        EXPECT_TRUE(on_sheet(d.view).contains(key)) << d.id << " " << ref;
      }
    }
    EXPECT_FALSE(st.document.dimensions.empty());
  }
}

// How the hole through tilted_plate is made: a hole feature with only a
// diameter, one of the simple kind (which gives it callout lines), a
// counterbored one by kind and size (M6: Ø6.6, the counterbore Ø11 6.5
// deep), or a circle extruded as a cut.
enum class HoleForm : std::uint8_t { kPlain, kSimple, kCounterbore, kCut };

// The radius of the ring a mouth's round or chamfer runs along.
double mouth_radius(HoleForm form, double r) {
  return form == HoleForm::kCounterbore ? 5.5 : r;
}

// A 40 × 40 × 10 plate turned `tilt` degrees about x, a vertical through
// hole of radius r at the origin (the counterbored forms ignore r), and its
// top mouth rounded or chamfered by `size` ("" leaves it sharp).
part::PartDocument tilted_plate(double tilt, double r, std::string_view mouth, HoleForm form, double size = 1) {
  const double s = std::sin(tilt * std::numbers::pi / 180), c = std::cos(tilt * std::numbers::pi / 180);
  const auto num = [](double v) { return base::json::to_text(base::json::Value(v)); };
  std::string text =
      R"({"schema":"vantorel.part/1","name":"plate","features":[)"
      R"({"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"normal":[0,)" + num(-s) + "," + num(c) +
      R"(],"xDir":[1,0,0]},"profiles":[{"kind":"rect","corner":[-20,-20],"width":40,"height":40}]},)"
      R"({"id":"e1","type":"extrude","sketch":"s1","distance":10},)";
  const std::string drill = R"({"id":"h1","type":"hole","plane":{"base":"XY","offset":40},"points":[[0,0]],)";
  switch (form) {
    case HoleForm::kPlain: text += drill + R"("diameter":)" + num(2 * r) + R"(,"through":true})"; break;
    case HoleForm::kSimple: text += drill + R"("kind":"simple","diameter":)" + num(2 * r) + R"(,"through":true})"; break;
    case HoleForm::kCounterbore: text += drill + R"("kind":"counterbore","size":"M6","through":true})"; break;
    case HoleForm::kCut:
      text += R"({"id":"s2","type":"sketch","plane":{"origin":[0,0,40],"normal":[0,0,1],"xDir":[1,0,0]},)"
              R"("profiles":[{"kind":"circle","center":[0,0],"diameter":)" + num(2 * r) + R"(}]},)"
              R"({"id":"h1","type":"extrude","sketch":"s2","through":true,"direction":"reverse","operation":"cut"})";
      break;
  }
  if (!mouth.empty()) {
    // A point of the top face's rim of the hole: the top face is n·p = 10.
    text += R"(,{"id":"m1","type":")" + std::string(mouth) + R"(","edges":{"near":[[)" + num(mouth_radius(form, r)) +
            ",0," + num(10 / c) + "]]}," + (mouth == "fillet" ? R"("radius":)" : R"("distance":)") + num(size) + "}";
  }
  return part::read_part_document(base::json::parse(text + "]}").value()).value();
}

// The degrees of the circle of radius r about c that visible pieces of the
// view reach into (gaps narrower than a degree, where one piece meets the
// next, go unseen).
int rim_degrees_drawn(const drawing::projection::ProjectedView& view, drawing::projection::Point2 c, double r) {
  std::array<bool, 360> drawn{};
  for (const auto& p : view.pieces) {
    if (!p.visible) continue;
    double from = 0, sweep = 360;
    drawing::projection::Point2 centre;
    double radius = 0;
    if (const auto* a = std::get_if<drawing::projection::ArcCurve>(&p.geometry)) {
      centre = a->center, radius = a->radius, from = a->start, sweep = a->sweep;
    } else if (const auto* circle = std::get_if<drawing::projection::CircleCurve>(&p.geometry)) {
      centre = circle->center, radius = circle->radius;
    } else {
      continue;
    }
    if (std::abs(radius - r) > 1e-4 || std::hypot(centre.x - c.x, centre.y - c.y) > 1e-4) continue;
    const auto in = [&](double degree) { return std::fmod(degree - from + 720.0, 360.0) <= sweep; };
    for (int k = 0; k < 360; ++k)
      if (in(k) || in(k + 1)) drawn[static_cast<std::size_t>(k)] = true;
  }
  return static_cast<int>(std::ranges::count(drawn, true));
}

// The visible lines a view draws by default (tangent edges left out) near
// the mouth centre c, checked as the hole's outline: how many degrees about
// c they sweep (gaps narrower than a degree go unseen), and the widest gap
// from the end of one such line to any other drawn line. The sharp mouth's
// outline is one closed curve; a rounded mouth's is the round's outline on
// the near side closed by the ring where the bore begins.
struct MouthOutline {
  int degrees = 0;
  double widest_gap = 0.0;
  std::set<std::string> keys;  // of the pieces that reach near c
};
MouthOutline mouth_outline(const drawing::projection::ProjectedView& view, drawing::projection::Point2 c,
                           double reach) {
  using drawing::projection::Point2;
  std::vector<std::vector<Point2>> drawn;
  std::vector<std::string> keys;
  for (const auto& p : view.pieces) {
    if (!p.visible || p.style == drawing::projection::EdgeClass::Tangent) continue;
    std::vector<Point2> pts;
    if (const auto* l = std::get_if<drawing::projection::LineCurve>(&p.geometry)) {
      pts = {l->a, l->b};
    } else if (const auto* pl = std::get_if<drawing::projection::PolylineCurve>(&p.geometry)) {
      pts = pl->points;
    } else {
      Point2 centre;
      double radius = 0, from = 0, sweep = 360;
      if (const auto* a = std::get_if<drawing::projection::ArcCurve>(&p.geometry))
        centre = a->center, radius = a->radius, from = a->start, sweep = a->sweep;
      else if (const auto* circle = std::get_if<drawing::projection::CircleCurve>(&p.geometry))
        centre = circle->center, radius = circle->radius;
      for (int k = 0; k <= 360; ++k) {
        const double t = (from + sweep * k / 360) * std::numbers::pi / 180;
        pts.push_back({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)});
      }
      if (sweep == 360) pts.back() = pts.front();
    }
    drawn.push_back(std::move(pts));
    keys.push_back(p.key);
  }
  const auto near = [&](Point2 q) { return std::hypot(q.x - c.x, q.y - c.y) <= reach; };
  const auto angle = [&](Point2 q) { return std::atan2(q.y - c.y, q.x - c.x) * 180 / std::numbers::pi; };
  std::array<bool, 360> swept{};
  MouthOutline out;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const auto& pts = drawn[i];
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
      if (!near(pts[k]) || !near(pts[k + 1])) continue;
      out.keys.insert(keys[i]);
      const double a0 = angle(pts[k]), turn = std::remainder(angle(pts[k + 1]) - a0, 360.0);
      const int steps = 1 + static_cast<int>(std::ceil(std::abs(turn) * 4));
      for (int t = 0; t <= steps; ++t)
        swept[static_cast<std::size_t>(std::fmod(std::floor(a0 + turn * t / steps) + 720, 360))] = true;
    }
    if (pts.front() == pts.back()) continue;
    for (const Point2 end : {pts.front(), pts.back()}) {
      if (!near(end)) continue;
      double gap = std::numeric_limits<double>::infinity();
      for (std::size_t j = 0; j < drawn.size(); ++j) {
        if (j == i) continue;
        for (std::size_t k = 0; k + 1 < drawn[j].size(); ++k) {
          const Point2 a = drawn[j][k], b = drawn[j][k + 1];
          const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
          const double t = len2 > 0 ? std::clamp(((end.x - a.x) * dx + (end.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
          gap = std::min(gap, std::hypot(a.x + t * dx - end.x, a.y + t * dy - end.y));
        }
      }
      out.widest_gap = std::max(out.widest_gap, gap);
    }
  }
  out.degrees = static_cast<int>(std::ranges::count(swept, true));
  return out;
}

TEST(NewPartDrawing, AHoleWithARoundedOrChamferedMouthIsDrawnAndCalledOutAsAHole) {
  for (const double tilt : {0.0, 30.0, 45.0}) {
    for (const double r : {5.0, 3.0}) {
      for (const auto& [mouth, size] : {std::pair<std::string_view, double>{"", 1.0},
                                         {"fillet", 1.0},
                                         {"chamfer", 1.0},
                                         {"chamfer", 1.5}}) {
        SCOPED_TRACE(std::to_string(tilt) + "° r " + std::to_string(r) + " " + std::string(mouth) + " " +
                     std::to_string(size));
        // The r 5 hole has callout lines; the r 3 hole's diameter is dimensioned.
        const bool simple = r == 5;
        auto made = auto_dimensioned_drawing(
            tilted_plate(tilt, r, mouth, simple ? HoleForm::kSimple : HoleForm::kPlain, size));
        ASSERT_TRUE(made) << made.error();
        const DrawingState& st = made.value();

        // The top view looks down the bore: one full through hole with its
        // rim, drawn as one whole visible circle.
        const auto top = std::ranges::find(st.views, std::string("v2"), &ViewResult::id);
        ASSERT_NE(top, st.views.end());
        const auto& circles = top->projection->circles;
        const auto bore = std::ranges::find_if(circles, [](const auto& c) { return c.axis_along_view; });
        ASSERT_NE(bore, circles.end());
        EXPECT_NEAR(bore->radius, r, 1e-6);
        EXPECT_TRUE(bore->hole && bore->thru && bore->full);
        ASSERT_TRUE(bore->edge);
        EXPECT_EQ(rim_degrees_drawn(*top->projection, bore->center, r), 360);

        // Every view that sees the top face draws the mouth whole: all round
        // its centre, no line ending in the open by more than 0.045 mm (a
        // line meeting another at a slant may stop short by up to twice the
        // 0.019 mm within which coincident lines are drawn once; a fifth of a
        // thin line's width), though the iso view sees a chamfer's inner ring
        // almost edge-on where it passes under the outer one.
        const double tilt_rad = tilt * std::numbers::pi / 180;
        const drawing::ModelVector mouth_centre{0, 0, 10 / std::cos(tilt_rad)};
        const drawing::ModelVector top_normal{0, -std::sin(tilt_rad), std::cos(tilt_rad)};
        const auto dot3 = [](const drawing::ModelVector& a, const drawing::ModelVector& b) {
          return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        };
        for (const auto& view : st.document.views) {
          const auto axes = drawing::view_frame(st.document, view);
          ASSERT_TRUE(axes);
          if (std::abs(dot3(axes->direction, top_normal)) < 0.1) continue;
          const auto result = std::ranges::find(st.views, view.id, &ViewResult::id);
          ASSERT_NE(result, st.views.end());
          const drawing::projection::Point2 seen{dot3(mouth_centre, axes->right), dot3(mouth_centre, axes->up)};
          const MouthOutline outline =
              mouth_outline(*result->projection, seen, (r + 1.5 * size) / std::cos(tilt_rad));
          EXPECT_EQ(outline.degrees, 360) << view.id;
          EXPECT_LT(outline.widest_gap, 0.045) << view.id;
          // The sheet, which the window and the PDF both draw, carries them.
          std::set<std::string> on_sheet;
          for (const auto& item : st.sheets.at(0).items)
            if (item.view == view.id && item.layer == drawing::SheetLayer::kVisible && item.ref)
              on_sheet.insert(*item.ref);
          EXPECT_TRUE(std::ranges::includes(on_sheet, outline.keys)) << view.id;
        }

        // Called out as the hole, placed from the plate's edges, centre
        // marked, and no piece of it dimensioned as a radius.
        const auto& annotations = st.document.annotations;
        const auto callout = std::ranges::find(annotations, drawing::AnnotationKind::kHoleCallout,
                                               &drawing::Annotation::type);
        const auto diameter =
            std::ranges::find_if(st.document.dimensions, [&](const drawing::Dimension& d) {
              return d.kind == drawing::DrawingDimensionKind::kDiameter && d.view == "v2" &&
                     d.refs == std::vector<std::string>{*bore->edge};
            });
        if (simple) {
          ASSERT_NE(callout, annotations.end());
          EXPECT_EQ(callout->refs, std::vector<std::string>{*bore->edge});
          EXPECT_EQ(diameter, st.document.dimensions.end());
        } else {
          EXPECT_EQ(callout, annotations.end());
          ASSERT_NE(diameter, st.document.dimensions.end());
          EXPECT_EQ(diameter->refs, std::vector<std::string>{*bore->edge});
          EXPECT_EQ(diameter->text, std::optional<std::string>("<> THRU"));
        }
        std::vector<std::string> texts;
        bool centre_marks = false;
        for (const auto& item : st.sheets.at(0).items) {
          // (Seen at 45° the rim's ellipse is a circle in the front view too.)
          if (const auto* t = std::get_if<drawing::SheetText>(&item.shape);
              t && (item.dim || item.ann) && item.view == "v2")
            texts.push_back(t->text);
          centre_marks = centre_marks || (item.layer == drawing::SheetLayer::kCenter && item.view == "v2");
        }
        if (simple) EXPECT_EQ(std::ranges::count(texts, "Ø10 THRU"), 1);
        else EXPECT_EQ(std::ranges::count(texts, "Ø6") + std::ranges::count(texts, " THRU"), 2);
        // The round on the mouth is one line of the hole's callout.
        if (simple) {
          EXPECT_EQ(std::ranges::count(texts, "R1"), mouth == "fillet" ? 1 : 0);
        }
        EXPECT_TRUE(centre_marks);
        // Nothing is dimensioned as a radius: a chamfer's outer ring is a
        // circle drawn whole on the flat plate only, and takes a diameter; on
        // a sloped one arcs fitted to it come near it, but it has none.
        std::vector<std::string> radius_views;
        for (const auto& d : st.document.dimensions)
          if (d.kind == drawing::DrawingDimensionKind::kRadius) radius_views.push_back(d.view);
        const bool round_outer_ring = mouth == "chamfer" && tilt == 0;
        if (mouth == "chamfer") {
          EXPECT_EQ(radius_views, std::vector<std::string>{});
        }
        EXPECT_EQ(std::ranges::count(texts, "Ø" + base::plain_number(2 * (r + size))),
                  round_outer_ring ? 1 : 0);
        std::vector<std::string> located;
        for (const auto& d : st.document.dimensions) {
          if (d.kind == drawing::DrawingDimensionKind::kRadius && d.view == "v2") {
            const auto e = std::ranges::find(top->projection->edges, d.refs.at(0), &drawing::projection::ProjectedEdge::id);
            ASSERT_NE(e, top->projection->edges.end());
            EXPECT_FALSE(e->radius && std::abs(*e->radius - r) < 1e-4) << "a piece of the bore as a radius: " << e->id;
          }
          if (d.refs.size() == 2 && d.refs[1] == *bore->edge + ".center") located.push_back(d.view);
        }
        EXPECT_EQ(located, (std::vector<std::string>{"v2", "v2"}));
      }
    }
  }
}

// The texts the sheet draws for the callouts and diameter dimensions of the
// top view (v2), in drawing order, and every "R…" text of the sheet.
struct HoleTexts {
  std::vector<std::string> named;
  std::vector<std::string> rounds;
};
HoleTexts hole_texts(const DrawingState& st) {
  std::set<std::string> naming;
  for (const auto& a : st.document.annotations)
    if (a.type == drawing::AnnotationKind::kHoleCallout && a.view == "v2") naming.insert(a.id);
  for (const auto& d : st.document.dimensions)
    if (d.kind == drawing::DrawingDimensionKind::kDiameter && d.view == "v2") naming.insert(d.id);
  HoleTexts out;
  for (const auto& item : st.sheets.at(0).items) {
    const auto* t = std::get_if<drawing::SheetText>(&item.shape);
    if (!t || !(item.dim || item.ann)) continue;
    if (naming.contains(item.dim.value_or(item.ann.value_or("")))) out.named.push_back(t->text);
    if (t->text.starts_with("R")) out.rounds.push_back(t->text);
  }
  return out;
}

TEST(NewPartDrawing, TheRoundOnAHolesMouthIsCalledOutWhateverFormTheHoleWasGivenIn) {
  struct Case {
    HoleForm form;
    double tilt;
    double round;
    std::vector<std::string> named;  // the top view's callout and diameter texts
  };
  using V = std::vector<std::string>;
  const Case cases[] = {
      {HoleForm::kSimple, 0, 1, V{"Ø10 THRU", "R1"}},
      {HoleForm::kSimple, 30, 2, V{"Ø10 THRU", "R2"}},
      {HoleForm::kSimple, 0, 0.5, V{"Ø10 THRU", "R0.5"}},
      {HoleForm::kSimple, 30, 1.5, V{"Ø10 THRU", "R1.5"}},
      {HoleForm::kPlain, 0, 1, V{"Ø10", " THRU", "R1"}},
      {HoleForm::kPlain, 30, 1, V{"Ø10", " THRU", "R1"}},
      {HoleForm::kPlain, 45, 2, V{"Ø10", " THRU", "R2"}},
      {HoleForm::kCut, 0, 1, V{"Ø10", " THRU", "R1"}},
      {HoleForm::kCut, 30, 2, V{"Ø10", " THRU", "R2"}},
      {HoleForm::kCounterbore, 0, 1, V{"Ø6.6 THRU", "Ø11 ", "6.5", "R1"}},
      {HoleForm::kCounterbore, 30, 2, V{"Ø6.6 THRU", "Ø11 ", "6.5", "R2"}},
  };
  for (const Case& c : cases) {
    constexpr const char* kForms[] = {"plain", "simple", "counterbore", "cut"};
    SCOPED_TRACE(std::string(kForms[static_cast<int>(c.form)]) + " " + std::to_string(c.tilt) + "° R" +
                 std::to_string(c.round));
    auto made = auto_dimensioned_drawing(tilted_plate(c.tilt, 5, "fillet", c.form, c.round));
    ASSERT_TRUE(made) << made.error();
    const HoleTexts texts = hole_texts(made.value());
    EXPECT_EQ(texts.named, c.named);
    // Once on the sheet: no other view, dimension or callout repeats it.
    EXPECT_EQ(texts.rounds, V{c.named.back()});
  }
}

// A hole given a counterbore but no kind: its drill is through, its
// counterbore is not (its floor closes it around the drill), so the top
// view names the drill THRU and the counterbore by its depth.
// A block a × b × c from the origin, each of its vertical edges (corners
// a = (0, 0), b = (a, 0), c = (a, b), d = (0, b)) rounded by the size its
// group gives, one fillet feature a group.
part::PartDocument rounded_block(double a, double b, double c,
                                 const std::vector<std::pair<std::string_view, double>>& rounds) {
  const auto num = [](double v) { return base::json::to_text(base::json::Value(v)); };
  std::string text = R"({"schema":"vantorel.part/1","name":"block","features":[)"
                     R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","corner":[0,0],)"
                     R"("width":)" + num(a) + R"(,"height":)" + num(b) + R"(}]},)"
                     R"({"id":"e1","type":"extrude","sketch":"s1","distance":)" + num(c) + "}";
  int n = 0;
  for (const auto& [corners, size] : rounds) {
    std::string near;
    for (const char corner : corners) {
      const double x = corner == 'b' || corner == 'c' ? a : 0, y = corner == 'c' || corner == 'd' ? b : 0;
      near += std::string(near.empty() ? "" : ",") + "[" + num(x) + "," + num(y) + "," + num(c / 2) + "]";
    }
    text += R"(,{"id":"f)" + std::to_string(++n) + R"(","type":"fillet","edges":{"near":[)" + near +
            R"(]},"radius":)" + num(size) + "}";
  }
  return part_of(text + "]}");
}

TEST(NewPartDrawing, RoundedCornersGetOneRadiusDimensionPerSize) {
  struct Case {
    const char* name;
    part::PartDocument part;
    // Each size with the number of corners it rounds.
    std::vector<std::pair<double, int>> radii;
  };
  const Case cases[] = {
      {"60 x 40 x 15, three R5", rounded_block(60, 40, 15, {{"abc", 5}}), {{5, 3}}},
      {"60 x 40 x 15, four R5", rounded_block(60, 40, 15, {{"abcd", 5}}), {{5, 4}}},
      {"80 x 50 x 15, two R3 and two R6", rounded_block(80, 50, 15, {{"ab", 3}, {"cd", 6}}), {{3, 2}, {6, 2}}},
      {"45 x 30 x 10, one R4", rounded_block(45, 30, 10, {{"a", 4}}), {{4, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = auto_dimensioned_drawing(c.part);
    ASSERT_TRUE(made) << made.error();
    const DrawingState& st = made.value();
    std::vector<std::pair<double, int>> found;
    for (const auto& d : st.document.dimensions) {
      if (d.kind != drawing::DrawingDimensionKind::kRadius) continue;
      ASSERT_EQ(d.refs.size(), 1u);
      const auto view = std::ranges::find(st.views, d.view, &ViewResult::id);
      ASSERT_NE(view, st.views.end());
      const auto edge = std::ranges::find(view->projection->edges, d.refs[0], &drawing::projection::ProjectedEdge::id);
      ASSERT_NE(edge, view->projection->edges.end());
      // On an exact arc of the round, drawn and seen.
      EXPECT_EQ(edge->shape, drawing::projection::SummaryShape::Arc);
      EXPECT_TRUE(edge->visible && edge->drawn);
      ASSERT_TRUE(edge->radius);
      int count = 1;
      if (d.text) {
        ASSERT_TRUE(d.text->ends_with("X <>")) << *d.text;
        count = std::stoi(*d.text);
        EXPECT_GE(count, 2);
      }
      found.push_back({*edge->radius, count});
    }
    ASSERT_EQ(found.size(), c.radii.size());
    std::ranges::sort(found);
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_NEAR(found[i].first, c.radii[i].first, 1e-9);
      EXPECT_EQ(found[i].second, c.radii[i].second);
    }
  }
}

TEST(NewPartDrawing, AKindlessCounterboreIsDimensionedByItsDepthNotAsThrough) {
  struct Case {
    std::string points;
    double drill;
    double bore;
    double depth;
    std::vector<std::string> named;  // the top view's diameter texts
  };
  using V = std::vector<std::string>;
  const Case cases[] = {
      {"[0,0]", 6.6, 11, 6.5, V{"Ø6.6", " THRU", "Ø11", " DEPTH 6.5"}},
      {"[0,0]", 4, 7, 3, V{"Ø4", " THRU", "Ø7", " DEPTH 3"}},
      {"[-8,0],[8,0]", 5, 9.5, 2, V{"2X Ø5", " THRU", "2X Ø9.5", " DEPTH 2"}},
      {"[-8,-8],[8,8],[8,-8]", 3.4, 6.5, 8, V{"3X Ø3.4", " THRU", "3X Ø6.5", " DEPTH 8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points + " drill " + std::to_string(c.drill));
    const auto num = [](double v) { return base::json::to_text(base::json::Value(v)); };
    const std::string text =
        R"({"schema":"vantorel.part/1","name":"plate","features":[)"
        R"({"id":"s1","type":"sketch","plane":{"base":"XY"},)"
        R"("profiles":[{"kind":"rect","corner":[-20,-20],"width":40,"height":40}]},)"
        R"({"id":"e1","type":"extrude","sketch":"s1","distance":10},)"
        R"({"id":"h1","type":"hole","plane":{"base":"XY","offset":10},"points":[)" + c.points + R"(],"diameter":)" +
        num(c.drill) + R"(,"counterbore":{"diameter":)" + num(c.bore) + R"(,"depth":)" + num(c.depth) +
        R"(},"through":true}]})";
    auto made = auto_dimensioned_drawing(part::read_part_document(base::json::parse(text).value()).value());
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(hole_texts(made.value()).named, c.named);
  }
}

}  // namespace
}  // namespace vantorel::core::document
