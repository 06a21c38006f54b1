// The outlines views draw, as the sheet carries them to the window and the
// exports: closed where the body's outline is, exact arcs where its edges
// are circles, every drawn edge listed in the drawing's answer, and every
// callout inside the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "base/number_text.hpp"
#include "core/document/drawings/drawing_results.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/drawings/testing/drawings_test_support.hpp"
#include "core/document/drawings/testing/sheet_outlines.hpp"
#include "core/drawing/layout/text_metrics.hpp"
#include "core/exchange/drawing/drawing_export.hpp"
#include "core/exchange/dxf/dxf_drawing.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;
using drawing::PlanePoint;

// A block w × d × h about the origin, its vertical edges rounded `corner`,
// then the outline of its top (or bottom, or none) rounded `round`.
std::string rounded_block(double w, double d, double h, double corner, std::string_view plane, double round) {
  std::string text = R"({"schema":"vantorel.part/1","name":"block","features":[)"
                     R"({"id":"b","type":"box","size":[)" + num(w) + "," + num(d) + "," + num(h) +
                     R"(],"center":[0,0,)" + num(h / 2) + R"(]},)"
                     R"({"id":"f1","type":"fillet","edges":{"parallel":"Z"},"radius":)" + num(corner) + "}";
  if (!plane.empty())
    text += R"(,{"id":"f2","type":"fillet","edges":{"plane":")" + std::string(plane) + R"("},"radius":)" +
            num(round) + "}";
  return text + "]}";
}

// The ends that meet no other line's end within `tol` (sheet mm).
std::vector<PlanePoint> loose_ends(const drawing::RenderedSheet& sheet, const std::string& view, double tol) {
  const std::vector<End> ends = open_ends(sheet, view);
  std::vector<PlanePoint> loose;
  for (const End& e : ends) {
    const bool met = std::ranges::any_of(ends, [&](const End& o) {
      return o.item != e.item && std::hypot(o.at.x - e.at.x, o.at.y - e.at.y) <= tol;
    });
    if (!met) loose.push_back(e.at);
  }
  return loose;
}

// The ends that lie on no other visible line of the view within `tol`
// (sheet mm): where an outline runs on into a line that goes on past it
// (a ring's top line into the circle of its cut end), or two runs overlap.
std::vector<PlanePoint> ends_off_lines(const drawing::RenderedSheet& sheet, const std::string& view,
                                       double tol) {
  std::vector<PlanePoint> loose;
  for (const End& e : open_ends(sheet, view)) {
    bool met = false;
    for (std::size_t k = 0; k < sheet.items.size() && !met; ++k) {
      const drawing::SheetItem& item = sheet.items[k];
      met = k != e.item && item.view == view && item.layer == drawing::SheetLayer::kVisible &&
            item.ref && distance_to(item, e.at) <= tol;
    }
    if (!met) loose.push_back(e.at);
  }
  return loose;
}

// The ids of a view's edges as the drawing's answer lists them.
std::set<std::string> listed_edges(const DrawingState& st, const std::string& view) {
  std::set<std::string> ids;
  const base::json::Value answer = drawing_state_value(st);
  for (const base::json::Value& v : answer.find("views")->as_array()) {
    if (v.find("id")->as_string() != view) continue;
    for (const base::json::Value& e : v.find("edges")->as_array()) ids.insert(e.find("id")->as_string());
  }
  return ids;
}

std::set<std::string> drawn_keys(const DrawingState& st, const std::string& view) {
  std::set<std::string> keys;
  for (const auto& item : st.sheets.at(0).items)
    if (item.view == view && item.layer == drawing::SheetLayer::kVisible && item.ref) keys.insert(*item.ref);
  return keys;
}

TEST(ViewOutlines, ARoundedBlocksTopViewIsClosedByExactCornerArcsAndListsThem) {
  struct Case {
    double w, d, h, corner;
    std::string_view plane;  // the face whose outline is rounded, or none
    double round;
    // Whether the corners' edges are circles (a rounded top's rings on
    // their cylinders, the rounds' exact ends), drawn as arcs.
    bool exact;
    std::optional<std::string> sheet{};
  };
  const Case cases[] = {
      {60, 40, 20, 5, "max_z", 2, true},
      {60, 40, 20, 5, "max_z", 2, true, R"({"scale":2})"},
      {80, 50, 30, 8, "max_z", 3, true},
      {60, 40, 20, 3, "max_z", 1, true},
      {50, 50, 12, 10, "max_z", 4, true},
      {60, 40, 20, 5, "min_z", 2, true},
      {60, 40, 20, 5, "", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::plain_number(c.w) + "×" + base::plain_number(c.d) + "×" + base::plain_number(c.h) + " R" +
                 base::plain_number(c.corner) + " " + std::string(c.plane) + " R" + base::plain_number(c.round) +
                 (c.sheet ? " " + *c.sheet : ""));
    auto made = drawing_of(rounded_block(c.w, c.d, c.h, c.corner, c.plane, c.round), false, c.sheet);
    ASSERT_TRUE(made) << made.error();
    const DrawingState& st = made.value();
    const drawing::RenderedSheet& sheet = st.sheets.at(0);
    const auto view = std::ranges::find(sheet.views, std::string("v2"), &drawing::SheetView::id);
    ASSERT_NE(view, sheet.views.end());
    const double scale = (view->max.x - view->min.x) / c.w;

    // Closed: every line's end meets another's within 5 µm of the sheet
    // (the gaps were 0.24 mm; an exact arc drawn through its edge's ends
    // stands off them by as much as the vertices lie off its circle, up to
    // 2 µm here).
    const std::vector<PlanePoint> loose = loose_ends(sheet, "v2", 5e-3);
    EXPECT_TRUE(loose.empty()) << loose.size() << " loose ends, first at (" << (loose.empty() ? 0 : loose[0].x)
                               << ", " << (loose.empty() ? 0 : loose[0].y) << ")";

    // The answer lists every edge the sheet draws.
    const std::set<std::string> listed = listed_edges(st, "v2");
    for (const std::string& key : drawn_keys(st, "v2")) EXPECT_TRUE(listed.contains(key)) << key;

    // Each corner is one exact quarter arc of the corner's radius where the
    // corner's edges are circles, whatever lies under it.
    int corner_arcs = 0;
    for (const auto& item : sheet.items) {
      if (item.view != "v2" || item.layer != drawing::SheetLayer::kVisible) continue;
      const auto* a = std::get_if<drawing::SheetArc>(&item.shape);
      if (a == nullptr) continue;
      EXPECT_NEAR(a->r, c.corner * scale, 1e-9) << *item.ref;
      EXPECT_NEAR(a->sweep, 90, 0.01) << *item.ref;
      ++corner_arcs;
    }
    if (!c.exact) continue;
    EXPECT_EQ(corner_arcs, 4);
    for (const auto& item : sheet.items) {
      if (item.view == "v2" && item.layer == drawing::SheetLayer::kVisible && item.ref) {
        EXPECT_FALSE(std::holds_alternative<drawing::SheetPolyline>(item.shape)) << *item.ref;
      }
    }

    // The answer lists the corners as arcs.
    const auto top = std::ranges::find(st.views, std::string("v2"), &ViewResult::id);
    ASSERT_NE(top, st.views.end());
    int listed_arcs = 0;
    for (const auto& e : top->projection->edges)
      if (listed.contains(e.id) && e.shape == drawing::projection::SummaryShape::Arc) {
        ++listed_arcs;
        ASSERT_TRUE(e.radius);
        EXPECT_NEAR(*e.radius, c.corner, 1e-6) << e.id;
      }
    EXPECT_EQ(listed_arcs, 4);
    EXPECT_EQ(listed.size(), 8u);
  }
}

TEST(ViewOutlines, ACylinderSeenAlongAndAcrossItsAxisIsClosed) {
  // A post r 10 × 20, its top (or bottom) edge rounded, seen from the top
  // along its axis and from the front and right across it.
  for (const auto& [radius, plane, round] : {std::tuple{10.0, "max_z", 2.0}, {10.0, "min_z", 3.0}, {6.0, "max_z", 1.0}}) {
    SCOPED_TRACE(base::plain_number(radius) + " " + plane + " R" + base::plain_number(round));
    const std::string text = R"({"schema":"vantorel.part/1","name":"post","features":[)"
                             R"({"id":"c1","type":"cylinder","radius":)" + num(radius) + R"(,"height":20},)"
                             R"({"id":"f1","type":"fillet","edges":{"plane":")" + std::string(plane) +
                             R"("},"radius":)" + num(round) + "}]}";
    auto made = drawing_of(text);
    ASSERT_TRUE(made) << made.error();
    const DrawingState& st = made.value();
    for (const std::string view : {"v1", "v2", "v3"}) {
      SCOPED_TRACE(view);
      EXPECT_TRUE(loose_ends(st.sheets.at(0), view, 1e-3).empty());
      const std::set<std::string> listed = listed_edges(st, view);
      for (const std::string& key : drawn_keys(st, view)) EXPECT_TRUE(listed.contains(key)) << key;
    }
    // Along the axis the outline is the cylinder's exact circle.
    const auto top = std::ranges::find(st.views, std::string("v2"), &ViewResult::id);
    ASSERT_NE(top, st.views.end());
    const bool circle = std::ranges::any_of(top->projection->pieces, [&](const auto& p) {
      const auto* c = std::get_if<drawing::projection::CircleCurve>(&p.geometry);
      return p.visible && p.style != drawing::projection::EdgeClass::Tangent && c && std::abs(c->radius - radius) < 1e-9;
    });
    EXPECT_TRUE(circle);
  }
}

// A ball R `r` with `count` grooves r 1 at radius `at` about z: the rims of
// the grooves are no circles seen from the front or the side.
std::string grooved_ball(double r, double at, int count) {
  return R"({"schema":"vantorel.part/1","name":"ball","features":[)"
         R"({"id":"s","type":"sphere","radius":)" + num(r) + R"(},)"
         R"({"id":"g","type":"cylinder","radius":1,"height":)" + num(4 * r) + R"(,"base":[)" + num(at) + R"(,0,)" +
         num(-2 * r) + R"(],"operation":"cut"},)"
         R"({"id":"p","type":"circular_pattern","features":["g"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},)"
         R"("count":)" + std::to_string(count) + "}]}";
}

TEST(ViewOutlines, AnEdgeIsAnArcOnlyWhereItProjectsToOne) {
  for (const auto& [r, at, count] : {std::tuple{15.0, 14.5, 12}, {20.0, 19.4, 8}, {10.0, 9.6, 6}}) {
    SCOPED_TRACE("ball R" + base::plain_number(r) + " grooves at " + base::plain_number(at));
    auto made = drawing_of(grooved_ball(r, at, count));
    ASSERT_TRUE(made) << made.error();
    const DrawingState& st = made.value();
    for (const ViewResult& v : st.views) {
      SCOPED_TRACE(v.id);
      const bool across = v.id != "v2";  // the front and right views look across the grooves
      for (const auto& e : v.projection->edges) {
        const bool round = e.shape == drawing::projection::SummaryShape::Arc ||
                           e.shape == drawing::projection::SummaryShape::Circle;
        // The ball's own outline is the circle of its radius in every view.
        // Seen across the grooves no rim projects to a circle; along them
        // the rims of their ends are the grooves' circles (r 1 about a
        // point at `at`).
        if (round && e.id.find('.') != std::string::npos) {
          EXPECT_NEAR(*e.radius, r, 1e-9) << e.id;
        } else if (across) {
          EXPECT_FALSE(round && e.drawn) << e.id << " r " << e.radius.value_or(0);
        } else if (round && e.drawn) {
          EXPECT_NEAR(*e.radius, 1, 1e-6) << e.id;
        }
      }
      // The line work reaches the view's box: no arc of a fit drawn short
      // of the rim's own points.
      double max_x = -1e300;
      for (const auto& p : v.projection->pieces) {
        if (const auto* l = std::get_if<drawing::projection::LineCurve>(&p.geometry)) max_x = std::max({max_x, l->a.x, l->b.x});
        else if (const auto* pl = std::get_if<drawing::projection::PolylineCurve>(&p.geometry))
          for (const auto& q : pl->points) max_x = std::max(max_x, q.x);
        else if (const auto* c = std::get_if<drawing::projection::CircleCurve>(&p.geometry)) max_x = std::max(max_x, c->center.x + c->radius);
        else if (const auto* a = std::get_if<drawing::projection::ArcCurve>(&p.geometry)) {
          const bool through_zero = std::fmod(a->start, 360.0) + a->sweep >= 360.0 || a->start == 0;
          const double end = (a->start + a->sweep) * std::numbers::pi / 180, start = a->start * std::numbers::pi / 180;
          max_x = std::max({max_x, through_zero ? a->center.x + a->radius : -1e300, a->center.x + a->radius * std::cos(start),
                            a->center.x + a->radius * std::cos(end)});
        }
      }
      if (across) {
        EXPECT_NEAR(max_x, v.projection->max.x, 1e-9);
      }
    }
  }
}

// A plate w × w × 10 with n × n holes Ø4 on a 10 mm grid about its middle.
std::string hole_grid_plate(double w, int n) {
  std::string points;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      points += std::string(points.empty() ? "" : ",") + "[" + num(10.0 * i - 5.0 * (n - 1)) + "," +
                num(10.0 * j - 5.0 * (n - 1)) + "]";
  return R"({"schema":"vantorel.part/1","name":"plate","features":[)"
         R"({"id":"b","type":"box","size":[)" + num(w) + "," + num(w) + R"(,10],"center":[0,0,5]},)"
         R"({"id":"h1","type":"hole","plane":{"base":"XY","offset":10},"points":[)" + points +
         R"(],"kind":"simple","diameter":4,"through":true}]})";
}

TEST(ViewOutlines, EveryCalloutAndDimensionTextStaysInsideTheFrame) {
  struct Case {
    double w;
    int n;
    std::optional<std::string> sheet;
  };
  const Case cases[] = {
      {250, 20, std::nullopt},
      {250, 20, R"({"size":"A4"})"},
      {250, 20, R"({"size":"A4","orientation":"portrait"})"},
      {250, 20, R"({"size":"A2"})"},
      {120, 10, R"({"size":"A4"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::plain_number(c.w) + " " + std::to_string(c.n) + "² " + c.sheet.value_or("{}"));
    auto made = drawing_of(hole_grid_plate(c.w, c.n), true, c.sheet);
    ASSERT_TRUE(made) << made.error();
    const drawing::RenderedSheet& sheet = made.value().sheets.at(0);
    // The inner border runs 10 mm inside the sheet's edges.
    std::size_t callouts = 0;
    for (const auto& item : sheet.items) {
      const auto* t = std::get_if<drawing::SheetText>(&item.shape);
      if (t == nullptr || !(item.dim || item.ann)) continue;
      callouts += item.ann ? 1 : 0;
      const double width = drawing::text_width(t->text, t->h);
      const bool upright = std::abs(t->rot) < 45;
      const double left = t->anchor == drawing::TextAnchor::kStart ? t->p.x
                          : t->anchor == drawing::TextAnchor::kEnd ? t->p.x - width
                                                                   : t->p.x - width / 2;
      if (upright) {
        EXPECT_GE(left, 10) << t->text;
        EXPECT_LE(left + width, sheet.width - 10) << t->text;
      }
      EXPECT_GE(t->p.y, 10) << t->text;
      EXPECT_LE(t->p.y + t->h, sheet.height - 10) << t->text;
    }
    EXPECT_GE(callouts, 1u);
  }
}

// A shaft turned about z in three steps (diameter, length from the bottom
// up), its two inner shoulders rounded `round`, its ends chamfered `chamfer`.
std::string stepped_shaft(std::span<const std::array<double, 2>> steps, double round,
                          double chamfer) {
  std::string path = R"({"kind":"path","start":[0,0],"segments":[)";
  double z = 0;
  std::vector<std::array<double, 2>> corners;
  for (const auto& [d, l] : steps) {
    path += R"({"line":[)" + num(d / 2) + "," + num(z) + "]},";
    z += l;
    path += R"({"line":[)" + num(d / 2) + "," + num(z) + "]},";
    corners.push_back({d / 2, z});
  }
  path += R"({"line":[0,)" + num(z) + R"(]},{"line":[0,0]}]})";
  // The concave corners: at each step's top, the next, narrower step's foot.
  std::string rounds = "[";
  for (std::size_t k = 1; k < steps.size(); ++k)
    rounds += std::string(k > 1 ? "," : "") + "[" + num(steps[k][0] / 2) + ",0," +
              num(corners[k - 1][1]) + "]";
  rounds += "]";
  const std::string ends = "[[" + num(steps.front()[0] / 2) + ",0,0],[" + num(steps.back()[0] / 2) +
                           ",0," + num(z) + "]]";
  return R"({"schema":"vantorel.part/1","name":"shaft","features":[)"
         R"({"id":"s1","type":"sketch","plane":{"base":"XZ"},"profiles":[)" +
         path +
         R"(]},)"
         R"({"id":"r1","type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]}},)"
         R"({"id":"f1","type":"fillet","edges":{"near":)" +
         rounds + R"(},"radius":)" + num(round) +
         R"(},)"
         R"({"id":"c1","type":"chamfer","edges":{"near":)" +
         ends + R"(},"distance":)" + num(chamfer) + "}]}";
}

TEST(ViewOutlines, AStepShaftsRoundedShouldersAreWholeQuartersMeetingTheirLines) {
  struct Case {
    std::array<std::array<double, 2>, 3> steps;
    double round, chamfer;
  };
  const Case cases[] = {
      {{{{30, 20}, {20, 30}, {15, 25}}}, 1, 1},
      {{{{30, 20}, {20, 30}, {15, 25}}}, 0.5, 0.5},
      {{{{40, 15}, {25, 30}, {18, 20}}}, 1.5, 1},
      {{{{50, 10}, {30, 40}, {20, 20}}}, 2, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("shaft Ø" + base::plain_number(c.steps[0][0]) + "/Ø" +
                 base::plain_number(c.steps[1][0]) + "/Ø" + base::plain_number(c.steps[2][0]) +
                 " R" + base::plain_number(c.round));
    auto made = drawing_of(stepped_shaft(c.steps, c.round, c.chamfer));
    ASSERT_TRUE(made) << made.error();
    const drawing::RenderedSheet& sheet = made.value().sheets.at(0);
    // Seen across the axis each shoulder's round is a quarter circle that
    // runs into the shoulder's line and the step's side at a tangent.
    for (const std::string view : {"v1", "v3"}) {
      SCOPED_TRACE(view);
      const auto on_sheet = std::ranges::find(sheet.views, view, &drawing::SheetView::id);
      ASSERT_NE(on_sheet, sheet.views.end());
      const std::vector<PlanePoint> loose = ends_off_lines(sheet, view, 5e-3);
      EXPECT_TRUE(loose.empty()) << loose.size() << " loose ends, first at ("
                                 << (loose.empty() ? 0 : loose[0].x) << ", "
                                 << (loose.empty() ? 0 : loose[0].y) << ")";
      int quarters = 0;
      for (const auto& item : sheet.items) {
        const auto* a = std::get_if<drawing::SheetArc>(&item.shape);
        if (a == nullptr || item.view != view || item.layer != drawing::SheetLayer::kVisible)
          continue;
        if (std::abs(a->r - c.round * on_sheet->scale) > 1e-9) continue;
        EXPECT_NEAR(std::abs(a->sweep), 90, 1e-6) << *item.ref;
        ++quarters;
      }
      EXPECT_EQ(quarters, 4);
    }
  }
}

// A cup lofted from a circle r `bottom` to one r `top` over `height`,
// shelled `wall` with its top open.
std::string lofted_cup(double bottom, double top, double height, double wall) {
  return R"({"schema":"vantorel.part/1","name":"cup","features":[)"
         R"({"id":"a","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"circle","center":[0,0],"diameter":)" +
         num(2 * bottom) +
         R"(}]},)"
         R"({"id":"b","type":"sketch","plane":{"base":"XY","offset":)" +
         num(height) + R"(},"profiles":[{"kind":"circle","center":[0,0],"diameter":)" +
         num(2 * top) +
         R"(}]},)"
         R"({"id":"L","type":"loft","sections":["a","b"]},)"
         R"({"id":"s","type":"shell","thickness":)" +
         num(wall) + R"(,"openFaces":{"normal":"+Z"}}]})";
}

TEST(ViewOutlines, FullCirclesAreGivenDiametersClearOfTheOtherCircles) {
  struct Case {
    double bottom, top, height, wall;
  };
  const Case cases[] = {{20, 10, 30, 2}, {25, 15, 40, 3}, {10, 20, 30, 2}, {15, 12, 20, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE("cup r" + base::plain_number(c.bottom) + " to r" + base::plain_number(c.top) +
                 " over " + base::plain_number(c.height) + " wall " + base::plain_number(c.wall));
    auto made = drawing_of(lofted_cup(c.bottom, c.top, c.height, c.wall), true);
    ASSERT_TRUE(made) << made.error();
    const DrawingState& st = made.value();
    // Seen from above: the rims of the top, outside and in, and the widest
    // of the bottom's outside and the floor's rim. The wall stands off the
    // slanted side by `wall` along its normal.
    const double slope = (c.bottom - c.top) / c.height, off = c.wall * std::sqrt(1 + slope * slope);
    std::vector<double> want = {2 * c.top, 2 * (c.top - off)};
    want.push_back(c.bottom > c.top ? 2 * c.bottom : 2 * (c.bottom - slope * c.wall - off));
    std::ranges::sort(want);
    std::vector<double> got;
    for (const drawing::Dimension& d : st.document.dimensions) {
      if (d.view != "v2") continue;
      EXPECT_NE(d.kind, drawing::DrawingDimensionKind::kRadius) << d.id;
      if (d.kind != drawing::DrawingDimensionKind::kDiameter) continue;
      const auto r =
          std::ranges::find(st.sheets.at(0).dimensions, d.id, &drawing::DimensionResult::id);
      ASSERT_NE(r, st.sheets.at(0).dimensions.end());
      ASSERT_TRUE(r->value) << d.id;
      got.push_back(*r->value);
    }
    std::ranges::sort(got);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6);

    // No text of them lies on a circle the view draws, and a leader crosses
    // only the circles round the one it points to.
    const drawing::RenderedSheet& sheet = st.sheets.at(0);
    struct Round {
      PlanePoint c;
      double r;
    };
    std::vector<Round> rounds;
    for (const auto& item : sheet.items) {
      if (item.view != "v2" || item.layer != drawing::SheetLayer::kVisible || !item.ref) continue;
      if (const auto* a = std::get_if<drawing::SheetArc>(&item.shape))
        rounds.push_back({a->c, a->r});
      if (const auto* k = std::get_if<drawing::SheetCircle>(&item.shape))
        rounds.push_back({k->c, k->r});
    }
    ASSERT_EQ(rounds.size(), want.size());
    const PlanePoint centre = rounds.front().c;
    for (const auto& item : sheet.items) {
      if (!item.dim || item.view != "v2") continue;
      if (const auto* t = std::get_if<drawing::SheetText>(&item.shape)) {
        const double w = drawing::text_width(t->text, t->h);
        const double left = t->anchor == drawing::TextAnchor::kStart ? t->p.x
                            : t->anchor == drawing::TextAnchor::kEnd ? t->p.x - w
                                                                     : t->p.x - w / 2;
        const double dx = std::max({left - centre.x, 0.0, centre.x - left - w});
        const double dy = std::max({t->p.y - centre.y, 0.0, centre.y - t->p.y - t->h});
        const double far_x = std::max(std::abs(left - centre.x), std::abs(left + w - centre.x));
        const double far_y =
            std::max(std::abs(t->p.y - centre.y), std::abs(t->p.y + t->h - centre.y));
        for (const Round& a : rounds) {
          EXPECT_FALSE(std::hypot(dx, dy) < a.r && a.r < std::hypot(far_x, far_y))
              << t->text << " lies on the circle r " << a.r;
        }
      } else if (const auto* l = std::get_if<drawing::SheetLine>(&item.shape)) {
        // A leader runs out from its circle: it crosses none inside it.
        const double from = std::min(std::hypot(l->a.x - centre.x, l->a.y - centre.y),
                                     std::hypot(l->b.x - centre.x, l->b.y - centre.y));
        for (const Round& a : rounds) {
          if (a.r >= from - 1e-6) continue;
          const double du = l->b.x - l->a.x, dv = l->b.y - l->a.y, len2 = du * du + dv * dv;
          const double k =
              len2 > 0 ? std::clamp(((centre.x - l->a.x) * du + (centre.y - l->a.y) * dv) / len2,
                                    0.0, 1.0)
                       : 0.0;
          EXPECT_GT(std::hypot(l->a.x + k * du - centre.x, l->a.y + k * dv - centre.y), a.r)
              << *item.dim << " crosses the circle r " << a.r;
        }
      }
    }
  }
}

// A ring: a tube r `tube` about a circle R `big` round z, swept `angle`
// degrees (tilted about y by `tilt` degrees when set).
std::string ring_part(double big, double tube, double angle, double tilt = 0) {
  const double t = tilt * std::numbers::pi / 180;
  return R"({"schema":"vantorel.part/1","name":"ring","features":[{"id":"s1","type":"sketch","plane":{"base":"XZ"},)"
         R"("profiles":[{"kind":"circle","center":[)" +
         num(big * std::cos(t)) + "," + num(big * std::sin(t)) + R"(],"diameter":)" +
         num(2 * tube) +
         R"(}]},)"
         R"({"id":"r1","type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[)" +
         num(-std::sin(t)) + "," + num(std::cos(t)) + R"(]},"angle":)" + num(angle) + "}]}";
}

std::string ball_part(double r, double bore) {
  std::string text =
      R"({"schema":"vantorel.part/1","name":"ball","features":[{"id":"s","type":"sphere","radius":)" +
      num(r) + "}";
  if (bore > 0)
    text += R"(,{"id":"g","type":"cylinder","radius":)" + num(bore) + R"(,"height":)" + num(4 * r) +
            R"(,"base":[0,0,)" + num(-2 * r) + R"(],"operation":"cut"})";
  return text + "]}";
}

TEST(ViewOutlines, RingsAndBallsAreOutlinedByExactCirclesAndLinesAndListed) {
  // A circle the view must draw exactly (whole or in arcs), in model mm.
  struct Round {
    std::string view;
    double cx, cy, r;
  };
  struct Case {
    std::string name, part;
    std::vector<Round> rounds;
    // Whether every outline of a curved face is drawn as lines and arcs.
    bool analytic;
    // Where it is a curve: the top view's half extents along x and y.
    std::optional<std::array<double, 2>> top_extent{};
    // Views closed where not every outline is analytic: each end of a
    // line meets another line (its end or its course) within 5 µm.
    std::set<std::string> closed{};
    // Whether its faces' outlines are all drawn as arcs and lines (the
    // body's cut ends may be seen aslant as curves).
    bool exact_outlines = false;
  };
  const auto ring = [](double R, double r) {
    return std::vector<Round>{{"v2", 0, 0, R + r}, {"v2", 0, 0, R - r}, {"v1", R, 0, r},
                              {"v1", -R, 0, r},    {"v3", R, 0, r},     {"v3", -R, 0, r}};
  };
  const auto ball = [](double r) {
    return std::vector<Round>{{"v1", 0, 0, r}, {"v2", 0, 0, r}, {"v3", 0, 0, r}};
  };
  const std::vector<Case> cases = {
      {"ring R20 r5", ring_part(20, 5, 360), ring(20, 5), true},
      {"ring R30 r4", ring_part(30, 4, 360), ring(30, 4), true},
      {"ring R12 r6", ring_part(12, 6, 360), ring(12, 6), true},
      // Cut short, a ring's top and bottom lines run into the circles of
      // its ends at a tangent.
      // Seen from the side, the circles of its top and bottom run out to the
      // tube's circle at its end and back, and meet it at a tangent there.
      {"ring R20 r5 120°",
       ring_part(20, 5, 120),
       {{"v2", 0, 0, 25}, {"v2", 0, 0, 15}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R30 r4 120°",
       ring_part(30, 4, 120),
       {{"v2", 0, 0, 34}, {"v2", 0, 0, 26}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R20 r5 90°",
       ring_part(20, 5, 90),
       {{"v2", 0, 0, 25}, {"v2", 0, 0, 15}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R20 r5 150°",
       ring_part(20, 5, 150),
       {{"v2", 0, 0, 25}, {"v2", 0, 0, 15}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R18 r4 60°",
       ring_part(18, 4, 60),
       {{"v2", 0, 0, 22}, {"v2", 0, 0, 14}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      // A tube thick for its ring: the far halves of those circles lie
      // behind their near halves, seen through in bits beside steep facets.
      {"ring R12 r6 120°",
       ring_part(12, 6, 120),
       {{"v2", 0, 0, 18}, {"v2", 0, 0, 6}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R15 r7 120°",
       ring_part(15, 7, 120),
       {{"v2", 0, 0, 22}, {"v2", 0, 0, 8}},
       false,
       {},
       {"v2", "v3"},
       true},
      {"ring R25 r3 150°",
       ring_part(25, 3, 150),
       {{"v2", 0, 0, 28}, {"v2", 0, 0, 22}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R30 r4 150°",
       ring_part(30, 4, 150),
       {{"v2", 0, 0, 34}, {"v2", 0, 0, 26}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R25 r3 160°",
       ring_part(25, 3, 160),
       {{"v2", 0, 0, 28}, {"v2", 0, 0, 22}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      // Past a half turn, the top and bottom lines run on into the end's
      // circle where it touches them, seen from the front or the side; past
      // three quarters, the side view's tube circles meet the lines where
      // they turn back.
      {"ring R20 r5 200°",
       ring_part(20, 5, 200),
       {{"v2", 0, 0, 25}, {"v2", 0, 0, 15}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R20 r5 300°",
       ring_part(20, 5, 300),
       {{"v2", 0, 0, 25}, {"v2", 0, 0, 15}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R30 r4 200°",
       ring_part(30, 4, 200),
       {{"v2", 0, 0, 34}, {"v2", 0, 0, 26}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R25 r3 300°",
       ring_part(25, 3, 300),
       {{"v2", 0, 0, 28}, {"v2", 0, 0, 22}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R20 r5 330°",
       ring_part(20, 5, 330),
       {{"v2", 0, 0, 25}, {"v2", 0, 0, 15}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R20 r5 280°",
       ring_part(20, 5, 280),
       {{"v2", 0, 0, 25}, {"v2", 0, 0, 15}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R20 r5 340°",
       ring_part(20, 5, 340),
       {{"v2", 0, 0, 25}, {"v2", 0, 0, 15}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R25 r3 330°",
       ring_part(25, 3, 330),
       {{"v2", 0, 0, 28}, {"v2", 0, 0, 22}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R30 r4 300°",
       ring_part(30, 4, 300),
       {{"v2", 0, 0, 34}, {"v2", 0, 0, 26}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R16 r6 300°",
       ring_part(16, 6, 300),
       {{"v2", 0, 0, 22}, {"v2", 0, 0, 10}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      {"ring R12 r6 300°",
       ring_part(12, 6, 300),
       {{"v2", 0, 0, 18}, {"v2", 0, 0, 6}},
       false,
       {},
       {"v1", "v2", "v3"},
       true},
      // Tilted about y, the ring reaches R cos 30° + r along x and R + r
      // along y, seen from above.
      {"ring R20 r5 tilted 30°",
       ring_part(20, 5, 360, 30),
       {},
       false,
       std::array{20 * std::sqrt(3.0) / 2 + 5, 25.0}},
      {"ring R30 r4 tilted 30°",
       ring_part(30, 4, 360, 30),
       {},
       false,
       std::array{30 * std::sqrt(3.0) / 2 + 4, 34.0}},
      {"ball R10", ball_part(10, 0), ball(10), true},
      {"ball R7", ball_part(7, 0), ball(7), true},
      {"ball R10 bored r3",
       ball_part(10, 3),
       {{"v2", 0, 0, 10}, {"v2", 0, 0, 3}, {"v1", 0, 0, 10}},
       true},
      {"block R5 top R2", rounded_block(60, 40, 20, 5, "max_z", 2), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = drawing_of(c.part);
    ASSERT_TRUE(made) << made.error();
    const DrawingState& st = made.value();
    const drawing::RenderedSheet& sheet = st.sheets.at(0);
    for (const std::string view : {"v1", "v2", "v3"}) {
      SCOPED_TRACE(view);
      // Closed, on the sheet as every export draws it.
      const std::vector<PlanePoint> loose = c.analytic ? loose_ends(sheet, view, 5e-3)
                                            : c.closed.contains(view)
                                                ? ends_off_lines(sheet, view, 5e-3)
                                                : std::vector<PlanePoint>{};
      EXPECT_TRUE(loose.empty()) << loose.size() << " loose ends, first at ("
                                 << (loose.empty() ? 0 : loose[0].x) << ", "
                                 << (loose.empty() ? 0 : loose[0].y) << ")";
      const std::set<std::string> listed = listed_edges(st, view);
      for (const std::string& key : drawn_keys(st, view)) EXPECT_TRUE(listed.contains(key)) << key;
      const auto v = std::ranges::find(st.views, view, &ViewResult::id);
      ASSERT_NE(v, st.views.end());
      for (const auto& p : v->projection->pieces) {
        const bool outline = p.key.find('.') != std::string::npos;
        if ((c.analytic || (c.exact_outlines && outline)) && p.visible) {
          EXPECT_FALSE(std::holds_alternative<drawing::projection::PolylineCurve>(p.geometry))
              << p.key;
        }
      }
      if (c.top_extent && view == "v2") {
        // The curve keeps to the outline within the drawing's tolerance.
        const double tol = 5e-3;
        EXPECT_NEAR(v->projection->max.x, (*c.top_extent)[0], tol);
        EXPECT_NEAR(-v->projection->min.x, (*c.top_extent)[0], tol);
        EXPECT_NEAR(v->projection->max.y, (*c.top_extent)[1], tol);
        EXPECT_NEAR(-v->projection->min.y, (*c.top_extent)[1], tol);
      }
      for (const Round& want : c.rounds) {
        if (want.view != view) continue;
        const bool drawn = std::ranges::any_of(v->projection->pieces, [&](const auto& p) {
          const auto near = [&](drawing::projection::Point2 ctr, double r) {
            return std::hypot(ctr.x - want.cx, ctr.y - want.cy) < 1e-6 &&
                   std::abs(r - want.r) < 1e-6;
          };
          if (const auto* k = std::get_if<drawing::projection::CircleCurve>(&p.geometry))
            return near(k->center, k->radius);
          if (const auto* a = std::get_if<drawing::projection::ArcCurve>(&p.geometry))
            return near(a->center, a->radius);
          return false;
        });
        EXPECT_TRUE(drawn) << "no circle R " << want.r << " about (" << want.cx << ", " << want.cy
                           << ")";
        // Listed as what it is, an arc or a circle of its radius.
        const bool listed_round = std::ranges::any_of(v->projection->edges, [&](const auto& e) {
          return e.drawn && e.radius && std::abs(*e.radius - want.r) < 1e-6 &&
                 (e.shape == drawing::projection::SummaryShape::Arc ||
                  e.shape == drawing::projection::SummaryShape::Circle);
        });
        EXPECT_TRUE(listed_round) << "R " << want.r;
      }
    }
  }
}

TEST(ViewOutlines, TheAnswerListsACircleDrawnWholeOnceAndACurveWithItsBox) {
  // A circle a view draws whole, in model mm.
  struct Round {
    std::string view;
    double r;
  };
  struct Case {
    std::string name, part;
    std::vector<Round> rounds;
    // Where its top view's outline is a curve: the view's half extents.
    std::optional<std::array<double, 2>> top_extent{};
  };
  const auto all = [](double r) { return std::vector<Round>{{"v1", r}, {"v2", r}, {"v3", r}}; };
  const std::vector<Case> cases = {
      {"ring R20 r5", ring_part(20, 5, 360), {{"v2", 25}, {"v2", 15}}},
      {"ring R30 r4", ring_part(30, 4, 360), {{"v2", 34}, {"v2", 26}}},
      {"ball R10", ball_part(10, 0), all(10)},
      {"ball R7", ball_part(7, 0), all(7)},
      {"cup", lofted_cup(20, 10, 30, 2), {{"v2", 20}, {"v2", 10}}},
      {"ring R20 r5 tilted 30°",
       ring_part(20, 5, 360, 30),
       {},
       std::array{20 * std::sqrt(3.0) / 2 + 5, 25.0}},
      {"ring R30 r4 tilted 30°",
       ring_part(30, 4, 360, 30),
       {},
       std::array{30 * std::sqrt(3.0) / 2 + 4, 34.0}},
      {"spring", spring_part(20, 3, 8, 5), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = drawing_of(c.part);
    ASSERT_TRUE(made) << made.error();
    const base::json::Value answer = drawing_state_value(made.value());
    const auto point = [](const base::json::Value* v) {
      return PlanePoint{v->as_array().at(0).as_number().as_f64(),
                        v->as_array().at(1).as_number().as_f64()};
    };
    for (const base::json::Value& v : answer.find("views")->as_array()) {
      const std::string view = v.find("id")->as_string();
      SCOPED_TRACE(view);
      std::vector<double> circles;  // the radii listed as circles, each once
      double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
      std::set<std::string> ids, parts,
          named;  // the pieces of circles, as listed and as their circles name them
      for (const base::json::Value& e : v.find("edges")->as_array()) {
        const std::string& shape = e.find("shape")->as_string();
        ids.insert(e.find("id")->as_string());
        if (const base::json::Value* of = e.find("partOf")) {
          EXPECT_EQ(shape, "arc");
          parts.insert(e.find("id")->as_string() + " of " + of->as_string());
          continue;
        }
        if (shape == "circle") {
          circles.push_back(e.find("radius")->as_number().as_f64());
          for (const base::json::Value& part :
               e.find("parts") ? e.find("parts")->as_array() : base::json::Value::Array{})
            if (part.as_string() != e.find("id")->as_string())
              named.insert(part.as_string() + " of " + e.find("id")->as_string());
        }
        if (shape == "curve") {
          // A curve says where it lies: its box holds its ends.
          const base::json::Value* box = e.find("box");
          ASSERT_NE(box, nullptr) << e.find("id")->as_string();
          const PlanePoint min = point(box->find("min"));
          const PlanePoint max = point(box->find("max"));
          for (const char* end : {"a", "b"}) {
            const PlanePoint q = point(e.find(end));
            EXPECT_TRUE(min.x - 1e-9 <= q.x && q.x <= max.x + 1e-9 && min.y - 1e-9 <= q.y &&
                        q.y <= max.y + 1e-9);
          }
          lo_x = std::min(lo_x, min.x), lo_y = std::min(lo_y, min.y), hi_x = std::max(hi_x, max.x),
          hi_y = std::max(hi_y, max.y);
        }
      }
      EXPECT_EQ(parts, named);
      for (const Round& want : c.rounds) {
        if (want.view != view) continue;
        EXPECT_EQ(
            std::ranges::count_if(circles, [&](double r) { return std::abs(r - want.r) < 1e-6; }),
            1)
            << "R " << want.r;
      }
      if (c.top_extent && view == "v2") {
        // The curves' boxes reach the ring's extent seen from above.
        EXPECT_NEAR(hi_x, (*c.top_extent)[0], 5e-3);
        EXPECT_NEAR(-lo_x, (*c.top_extent)[0], 5e-3);
        EXPECT_NEAR(hi_y, (*c.top_extent)[1], 5e-3);
        EXPECT_NEAR(-lo_y, (*c.top_extent)[1], 5e-3);
      }
      // Folded into circles, every edge the sheet draws is still listed.
      for (const std::string& key : drawn_keys(made.value(), view))
        EXPECT_TRUE(ids.contains(key)) << key;
    }
  }
}

// A block 40 × 10 × 40 with a through hole r `r` across it at height `zc`,
// and behind it a second body whose top edge at height `ze` is seen through
// the hole and passes behind the block at the hole's rim.
std::string window_part(double r, double zc, double ze) {
  return R"({"schema":"vantorel.part/1","name":"window","features":[)"
         R"({"id":"a","type":"box","size":[40,10,40],"center":[0,0,20]},)"
         R"({"id":"h","type":"cylinder","radius":)" +
         num(r) + R"(,"height":20,"axis":"Y","base":[0,-10,)" + num(zc) +
         R"(],"operation":"cut"},)"
         R"({"id":"b","type":"box","size":[60,20,)" +
         num(ze) + R"(],"center":[0,20,)" + num(ze / 2) + R"(],"operation":"new"}]})";
}

// A plate with a wall along its back and a post r `r` before the wall: the
// wall's top edges pass behind the post's outline.
std::string post_before_wall(double r) {
  return R"({"schema":"vantorel.part/1","name":"post","features":[)"
         R"({"id":"p","type":"box","size":[60,40,10],"center":[0,0,5]},)"
         R"({"id":"w","type":"box","size":[60,10,20],"center":[0,15,20],"operation":"add"},)"
         R"({"id":"c","type":"cylinder","radius":)" +
         num(r) + R"(,"height":30,"base":[0,-8,10],"operation":"add"}]})";
}

TEST(ViewOutlines, AnEdgePassingBehindAnOutlineEndsOnIt) {
  struct Case {
    std::string name, part;
    // Where the edge passes behind the outline, in the front view's model mm.
    std::vector<PlanePoint> ends;
  };
  const auto window = [](double r, double zc, double ze) {
    const double x = std::sqrt(r * r - (zc - ze) * (zc - ze));
    return Case{"hole r" + base::plain_number(r) + " at " + base::plain_number(zc) + ", edge at " +
                    base::plain_number(ze),
                window_part(r, zc, ze),
                {{x, ze}, {-x, ze}}};
  };
  const std::vector<Case> cases = {
      window(8, 23, 20),
      window(8, 27, 20),
      window(8, 27.6, 20),
      window(10, 29, 20),
      window(5, 22, 20),
      window(6.5, 21, 18),
      window(6.5, 24, 18),
      {"post r6", post_before_wall(6), {{6, 30}, {-6, 30}}},
      {"post r7.3", post_before_wall(7.3), {{7.3, 30}, {-7.3, 30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = drawing_of(c.part);
    ASSERT_TRUE(made) << made.error();
    const drawing::RenderedSheet& sheet = made.value().sheets.at(0);
    const auto view = std::ranges::find(sheet.views, std::string("v1"), &drawing::SheetView::id);
    ASSERT_NE(view, sheet.views.end());
    const std::vector<End> ends = open_ends(sheet, "v1");
    for (const PlanePoint& want : c.ends) {
      const PlanePoint at{view->position.x + (want.x - view->anchor.x) * view->scale,
                          view->position.y + (want.y - view->anchor.y) * view->scale};
      SCOPED_TRACE("(" + base::plain_number(want.x) + ", " + base::plain_number(want.y) + ")");
      // The visible edge ends there, on the sheet within 1 µm of the point
      // and of the outline it passes behind (the ends were bisected on the
      // mesh: up to 1.2 µm short of a hole's rim).
      std::size_t found = 0;
      for (const End& e : ends) {
        const double off = std::hypot(e.at.x - at.x, e.at.y - at.y);
        if (off > 0.05) continue;
        ++found;
        EXPECT_LE(off, 1e-3);
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < sheet.items.size(); ++k) {
          const drawing::SheetItem& item = sheet.items[k];
          if (k != e.item && item.view == "v1" && item.layer == drawing::SheetLayer::kVisible &&
              item.ref)
            nearest = std::min(nearest, distance_to(item, e.at));
        }
        EXPECT_LE(nearest, 1e-3);
      }
      EXPECT_GE(found, 1u);
    }
  }
}

TEST(ViewOutlines, ASpringsTopViewListsEveryEdgeItDraws) {
  for (const auto& [coil, wire, pitch, turns] :
       {std::tuple{20.0, 3.0, 8.0, 5.0}, {15.0, 2.0, 12.0, 3.0}}) {
    SCOPED_TRACE("spring r " + base::plain_number(coil));
    const std::string spring = spring_part(coil, wire, pitch, turns);
    auto made = drawing_of(spring);
    ASSERT_TRUE(made) << made.error();
    for (const std::string view : {"v1", "v2", "v3"}) {
      SCOPED_TRACE(view);
      const std::set<std::string> listed = listed_edges(made.value(), view);
      for (const std::string& key : drawn_keys(made.value(), view))
        EXPECT_TRUE(listed.contains(key)) << key;
    }
  }
}

// The ends of a view's drawn pieces (lines, arcs, polylines; a circle has
// none), in the view's own millimetres.
std::vector<drawing::projection::Point2> piece_ends(const drawing::projection::ProjectedPiece& p) {
  using namespace drawing::projection;
  if (const auto* l = std::get_if<LineCurve>(&p.geometry)) return {l->a, l->b};
  if (const auto* pl = std::get_if<PolylineCurve>(&p.geometry); pl && pl->points.size() >= 2)
    return {pl->points.front(), pl->points.back()};
  if (const auto* a = std::get_if<ArcCurve>(&p.geometry)) {
    std::vector<Point2> out;
    for (const double t : {a->start, a->start + a->sweep}) {
      const double rad = t * std::numbers::pi / 180;
      out.push_back(
          {a->center.x + a->radius * std::cos(rad), a->center.y + a->radius * std::sin(rad)});
    }
    return out;
  }
  return {};
}

// How far q lies from a drawn piece's course.
double piece_distance(const drawing::projection::ProjectedPiece& p, drawing::projection::Point2 q) {
  using namespace drawing::projection;
  const auto to_segment = [&](Point2 a, Point2 b) {
    const double du = b.x - a.x, dv = b.y - a.y, len2 = du * du + dv * dv;
    const double t =
        len2 > 0 ? std::clamp(((q.x - a.x) * du + (q.y - a.y) * dv) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(q.x - a.x - t * du, q.y - a.y - t * dv);
  };
  if (const auto* l = std::get_if<LineCurve>(&p.geometry)) return to_segment(l->a, l->b);
  if (const auto* pl = std::get_if<PolylineCurve>(&p.geometry)) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < pl->points.size(); ++i)
      best = std::min(best, to_segment(pl->points[i - 1], pl->points[i]));
    return best;
  }
  if (const auto* c = std::get_if<CircleCurve>(&p.geometry))
    return std::abs(std::hypot(q.x - c->center.x, q.y - c->center.y) - c->radius);
  if (const auto* a = std::get_if<ArcCurve>(&p.geometry)) {
    const double at = std::atan2(q.y - a->center.y, q.x - a->center.x) * 180 / std::numbers::pi;
    if (std::fmod(std::fmod(at - a->start, 360.0) + 360.0, 360.0) <= a->sweep)
      return std::abs(std::hypot(q.x - a->center.x, q.y - a->center.y) - a->radius);
    double best = std::numeric_limits<double>::infinity();
    for (const Point2& e : piece_ends(p)) best = std::min(best, std::hypot(q.x - e.x, q.y - e.y));
    return best;
  }
  return std::numeric_limits<double>::infinity();
}

// Whether q is a cusp of the outline of `ring_part(big, tube, 360, tilt)`
// in view v1 (front), v2 (top) or v3 (right): there the outline, seen along
// its own course, turns back, and its visible branch ends in the open. The
// outline is where the tube's normal is square to the line of sight, at
// each meridian two points; sampled finely, a cusp is a sample near q where
// the view path reverses.
bool at_outline_cusp(double big, double tube, double tilt, const std::string& view,
                     drawing::projection::Point2 q) {
  using V = std::array<double, 3>;
  const double t = tilt * std::numbers::pi / 180;
  const V a{-std::sin(t), 0, std::cos(t)}, u{std::cos(t), 0, std::sin(t)};
  const V w{a[1] * u[2] - a[2] * u[1], a[2] * u[0] - a[0] * u[2], a[0] * u[1] - a[1] * u[0]};
  const V d = view == "v1" ? V{0, 1, 0} : view == "v2" ? V{0, 0, -1} : V{-1, 0, 0};
  const auto seen = [&](const V& p) {
    return view == "v1"   ? drawing::projection::Point2{p[0], p[2]}
           : view == "v2" ? drawing::projection::Point2{p[0], p[1]}
                          : drawing::projection::Point2{p[1], p[2]};
  };
  constexpr int kSamples = 40000, kStep = 8;
  for (const double branch : {1.0, -1.0}) {
    std::vector<drawing::projection::Point2> path(kSamples);
    for (int k = 0; k < kSamples; ++k) {
      const double th = 2 * std::numbers::pi * k / kSamples;
      V e;
      for (int i = 0; i < 3; ++i) e[i] = std::cos(th) * u[i] + std::sin(th) * w[i];
      const double ed = e[0] * d[0] + e[1] * d[1] + e[2] * d[2],
                   ad = a[0] * d[0] + a[1] * d[1] + a[2] * d[2];
      const double phi = std::atan2(-ed * branch, ad * branch);
      V p;
      for (int i = 0; i < 3; ++i)
        p[i] = e[i] * big + (std::cos(phi) * e[i] + std::sin(phi) * a[i]) * tube;
      path[k] = seen(p);
    }
    for (int k = 0; k < kSamples; ++k) {
      if (std::hypot(path[k].x - q.x, path[k].y - q.y) > 1e-3) continue;
      const auto& before = path[(k - kStep + kSamples) % kSamples];
      const auto& after = path[(k + kStep) % kSamples];
      const double onward = (after.x - path[k].x) * (path[k].x - before.x) +
                            (after.y - path[k].y) * (path[k].y - before.y);
      if (onward < 0) return true;
    }
  }
  return false;
}

TEST(ViewOutlines, RingsSeenAtASlantAreOutlinedWithoutGaps) {
  struct Case {
    double big, tube, tilt;
  };
  const Case cases[] = {{20, 5, 30}, {30, 4, 30}, {20, 5, 45},
                        {20, 5, 10}, {12, 6, 30}, {25, 3, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE("ring R" + base::plain_number(c.big) + " r" + base::plain_number(c.tube) +
                 " tilted " + base::plain_number(c.tilt) + "°");
    auto made = drawing_of(ring_part(c.big, c.tube, 360, c.tilt));
    ASSERT_TRUE(made) << made.error();
    for (const std::string view : {"v1", "v2", "v3"}) {
      SCOPED_TRACE(view);
      const auto v = std::ranges::find(made.value().views, view, &ViewResult::id);
      ASSERT_NE(v, made.value().views.end());
      const auto& pieces = v->projection->pieces;
      // 5 µm on the sheet, in the view's own millimetres.
      const auto& sheet_views = made.value().sheets.at(0).views;
      const auto on_sheet = std::ranges::find(sheet_views, view, &drawing::SheetView::id);
      ASSERT_NE(on_sheet, sheet_views.end());
      const double near = 5e-3 / on_sheet->scale;
      // Every end of a visible outline of the tube meets another drawn line
      // within 5 µm, but where it turns back at a cusp. Seen from the front
      // and from above, so does every end of a visible edge, also where the
      // edge or outline passes behind the body (a hidden piece of it goes on
      // from there): it does so under the line in front, as the tube's
      // circle behind the top line it touches. From the side an edge or
      // outline may still end where it passes behind the body, off the lines.
      const bool every_end = view != "v3";
      std::size_t loose = 0;
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        // A face's outline: the face's key (":s…"), '.', its number.
        const std::string& key = pieces[k].key;
        const bool face_outline =
            key.find(":s") != std::string::npos && key.find('.') != std::string::npos;
        if (!pieces[k].visible || !(face_outline || every_end)) continue;
        for (const drawing::projection::Point2& e : piece_ends(pieces[k])) {
          bool met = false, passes_behind = false;
          for (std::size_t m = 0; m < pieces.size(); ++m) {
            if (m == k) continue;
            if (pieces[m].visible && piece_distance(pieces[m], e) <= near) met = true;
            if (!every_end && !pieces[m].visible && pieces[m].key == pieces[k].key)
              for (const auto& o : piece_ends(pieces[m]))
                passes_behind |= std::hypot(o.x - e.x, o.y - e.y) <= 1e-6;
          }
          if (met || passes_behind || at_outline_cusp(c.big, c.tube, c.tilt, view, e)) continue;
          ++loose;
          ADD_FAILURE() << pieces[k].key << " ends at (" << e.x << ", " << e.y
                        << ") off every other line";
        }
      }
      EXPECT_EQ(loose, 0u);
      if (view == "v2") {
        // Seen from above the ring reaches R cos(tilt) + r along x and
        // R + r along y, on its drawn outline within the drawing's tolerance.
        const double x = c.big * std::cos(c.tilt * std::numbers::pi / 180) + c.tube,
                     y = c.big + c.tube;
        EXPECT_NEAR(v->projection->max.x, x, 5e-3);
        EXPECT_NEAR(-v->projection->min.x, x, 5e-3);
        EXPECT_NEAR(v->projection->max.y, y, 5e-3);
        EXPECT_NEAR(-v->projection->min.y, y, 5e-3);
      }
    }
  }
}

// A flange turned about z: a disc Ø`flange` × `thick`, a neck from Ø`neck`
// at the disc to Ø`tip` at `top`, a bore Ø`bore`, the neck's foot rounded
// `round`, `holes` holes Ø`hole` on a pitch circle Ø`pcd`.
std::string turned_flange(const std::string& name, double flange, double thick, double neck,
                          double tip, double top, double bore, double round, double hole,
                          double pcd, int holes) {
  const std::string path = R"({"kind":"path","start":[)" + num(bore / 2) +
                           R"(,0],"segments":[)"
                           R"({"line":[)" +
                           num(flange / 2) + R"(,0]},{"line":[)" + num(flange / 2) + "," +
                           num(thick) + R"(]},{"line":[)" + num(neck / 2) + "," + num(thick) +
                           R"(]},{"line":[)" + num(tip / 2) + "," + num(top) + R"(]},{"line":[)" +
                           num(bore / 2) + "," + num(top) + R"(]},{"line":[)" + num(bore / 2) +
                           R"(,0]}]})";
  return R"({"schema":"vantorel.part/1","name":")" + name +
         R"(","features":[)"
         R"({"id":"s1","type":"sketch","plane":{"base":"XZ"},"profiles":[)" +
         path +
         R"(]},{"id":"r1","type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]}},)"
         R"({"id":"f1","type":"fillet","edges":{"near":[[)" +
         num(neck / 2) + ",0," + num(thick) + R"(]]},"radius":)" + num(round) +
         R"(},{"id":"h","type":"cylinder","radius":)" + num(hole / 2) + R"(,"height":)" +
         num(3 * thick) + R"(,"base":[)" + num(pcd / 2) + ",0," + num(-thick) +
         R"(],"operation":"cut"},{"id":"p","type":"circular_pattern","features":["h"],)"
         R"("axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":)" +
         std::to_string(holes) + "}]}";
}

// A wheel hub: a flange Ø`flange` × `thick`, a hub Ø`hub` up to `top`.
std::string wheel_hub(double flange, double thick, double hub, double top, double bore,
                      double round, double hole, double pcd, int holes) {
  return turned_flange("hub", flange, thick, hub, hub, top, bore, round, hole, pcd, holes);
}

// A weld-neck flange: its neck tapers from Ø`neck` to Ø`tip`; 8 holes.
std::string weld_neck(double flange, double thick, double neck, double tip, double top, double bore,
                      double round, double hole, double pcd) {
  return turned_flange("flange", flange, thick, neck, tip, top, bore, round, hole, pcd, 8);
}

// A pin Ø2r × `length` along z, its ends chamfered `chamfer` (none at 0),
// less a box `cut` (size, centre) when given: a keyway or a flat.
std::string pin(double r, double length, double chamfer, std::optional<std::array<double, 6>> cut) {
  std::string text = R"({"schema":"vantorel.part/1","name":"pin","features":[)"
                     R"({"id":"c","type":"cylinder","radius":)" +
                     num(r) + R"(,"height":)" + num(length) + "}";
  if (chamfer > 0)
    text += R"(,{"id":"k","type":"chamfer","edges":{"near":[[)" + num(r) + ",0,0],[" + num(r) +
            ",0," + num(length) + R"(]]},"distance":)" + num(chamfer) + "}";
  if (cut)
    text += R"(,{"id":"x","type":"box","size":[)" + num((*cut)[0]) + "," + num((*cut)[1]) + "," +
            num((*cut)[2]) + R"(],"center":[)" + num((*cut)[3]) + "," + num((*cut)[4]) + "," +
            num((*cut)[5]) + R"(],"operation":"cut"})";
  return text + "]}";
}

// A knurled knob: a cylinder Ø2r × `height` less `count` grooves r 1 on its
// rim.
std::string knob(double r, double height, int count) {
  return R"({"schema":"vantorel.part/1","name":"knob","features":[)"
         R"({"id":"c","type":"cylinder","radius":)" +
         num(r) + R"(,"height":)" + num(height) +
         R"(},)"
         R"({"id":"g","type":"cylinder","radius":1,"height":)" +
         num(3 * height) + R"(,"base":[)" + num(r) + ",0," + num(-height) +
         R"(],"operation":"cut"},)"
         R"({"id":"p","type":"circular_pattern","features":["g"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},)"
         R"("count":)" +
         std::to_string(count) + "}]}";
}

// The ends of the lines an iso view draws, visible edges, outlines and
// tangent edges, that lie on no other of them within `tol` (sheet mm).
std::vector<End> loose_iso_ends(const drawing::RenderedSheet& sheet, const std::string& view,
                                double tol) {
  std::vector<End> loose;
  for (const End& e : open_ends(sheet, view, true)) {
    bool met = false;
    for (std::size_t k = 0; k < sheet.items.size() && !met; ++k) {
      const drawing::SheetItem& item = sheet.items[k];
      const bool drawn = item.layer == drawing::SheetLayer::kVisible ||
                         item.layer == drawing::SheetLayer::kTangent;
      met = k != e.item && item.view == view && drawn && item.ref && distance_to(item, e.at) <= tol;
    }
    if (!met) loose.push_back(e);
  }
  return loose;
}

TEST(ViewOutlines, AnIsoViewsOutlinesRunOnToTheLinesTheyMeet) {
  // Turned parts whose outlines run down into rounds at the foot of a step
  // (the round's own outline turns away behind the step), into chamfers
  // (whose outline touches both rims), and pins, keyways and flats.
  const std::array<std::array<double, 2>, 3> shaft{{{30, 20}, {20, 30}, {15, 25}}};
  const std::array<std::array<double, 2>, 3> stubby{{{40, 15}, {25, 30}, {18, 20}}};
  const std::array<std::array<double, 2>, 4> four{{{36, 15}, {28, 25}, {20, 30}, {12, 20}}};
  const struct {
    std::string name, part;
    bool rounded;
  } cases[] = {
      {"hub", wheel_hub(90, 8, 30, 30, 20, 3, 9, 70, 6), true},
      {"hub r5", wheel_hub(120, 10, 44, 40, 24, 5, 11, 90, 8), true},
      {"hub r1.5", wheel_hub(60, 6, 24, 22, 12, 1.5, 6, 44, 4), true},
      {"shaft", stepped_shaft(shaft, 1, 1), true},
      {"shaft r0.5", stepped_shaft(shaft, 0.5, 0.5), true},
      {"stubby shaft", stepped_shaft(stubby, 1.5, 1), true},
      {"four steps", stepped_shaft(four, 1, 0.8), true},
      {"weld neck", weld_neck(100, 12, 50, 36, 40, 28, 3, 12, 80), true},
      {"weld neck Ø80 r4", weld_neck(80, 9.6, 40, 28.8, 32, 22.4, 4, 9.6, 64), true},
      {"weld neck Ø150 r4", weld_neck(150, 18, 75, 54, 60, 42, 4, 18, 120), true},
      {"weld neck Ø150 r2", weld_neck(150, 18, 75, 54, 60, 42, 2, 18, 120), true},
      {"weld neck Ø200 r1.5", weld_neck(200, 24, 100, 72, 80, 56, 1.5, 24, 160), true},
      {"pin", pin(4, 40, 0.5, std::nullopt), false},
      {"pin Ø6 c0.3", pin(3, 30, 0.3, std::nullopt), false},
      {"pin Ø16 × 60", pin(8, 60, 0.5, std::nullopt), false},
      {"keyway", pin(10, 50, 1, std::array<double, 6>{30, 6, 4, 0, 0, 9.5}), false},
      {"keyway Ø12", pin(6, 50, 0.5, std::array<double, 6>{30, 3.6, 6, 0, 0, 12}), false},
      {"keyway on the side", pin(10, 50, 0.5, std::array<double, 6>{30, 6, 6, 10, 0, 25}), false},
      {"flat", pin(6, 40, 0, std::array<double, 6>{20, 20, 20, 0, 15, 20}), false},
      {"flat Ø12 c0.5", pin(6, 40, 0.5, std::array<double, 6>{18, 12, 20, 0, 10.8, 20}), false},
      {"flat at the end", pin(10, 40, 0.5, std::array<double, 6>{30, 20, 20, 0, 18, 35}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = drawing_of(c.part, false, std::nullopt, R"(["front","top","iso"])");
    ASSERT_TRUE(made) << made.error();
    const drawing::RenderedSheet& sheet = made.value().sheets.at(0);
    // Within 5 µm of the sheet (the hub's outlines ended 10.3 mm from any
    // line, the shaft's 2.2 to 4.6 mm, its chamfer's rims 25.6 µm apart,
    // a chamfered pin's or flatted shaft's 9 to 31 µm, a weld neck's taper
    // 0.126 mm short of the round at its foot).
    const std::vector<End> loose = loose_iso_ends(sheet, "v3", 5e-3);
    for (const End& e : loose)
      ADD_FAILURE() << *sheet.items[e.item].ref << " ends at (" << e.at.x << ", " << e.at.y
                    << ") on no line";
    // The rounds' tangent edges are drawn, the lines those outlines meet.
    if (c.rounded) {
      EXPECT_TRUE(std::ranges::any_of(sheet.items, [](const drawing::SheetItem& item) {
        return item.view == "v3" && item.layer == drawing::SheetLayer::kTangent;
      }));
    }
  }
}

TEST(ViewOutlines, AKnurledKnobsRimIsClosedBesideEveryGroove) {
  // Seen from the front and the side the top and bottom faces are edge-on:
  // beside each groove at the outline its rim runs on past the sliver of
  // wall that hides the rest of it (a gap of 23.2 µm there).
  for (const auto& [r, height, count] :
       {std::tuple{15.0, 15.0, 24}, {15.0, 10.0, 24}, {20.0, 12.0, 32}, {12.0, 15.0, 16}}) {
    SCOPED_TRACE("knob Ø" + base::plain_number(2 * r) + " × " + base::plain_number(height) + ", " +
                 std::to_string(count) + " grooves");
    auto made = drawing_of(knob(r, height, count));
    ASSERT_TRUE(made) << made.error();
    const drawing::RenderedSheet& sheet = made.value().sheets.at(0);
    for (const std::string view : {"v1", "v2", "v3"}) {
      SCOPED_TRACE(view);
      const std::vector<PlanePoint> loose = ends_off_lines(sheet, view, 5e-3);
      EXPECT_TRUE(loose.empty()) << loose.size() << " loose ends, first at ("
                                 << (loose.empty() ? 0 : loose[0].x) << ", "
                                 << (loose.empty() ? 0 : loose[0].y) << ")";
      const std::set<std::string> listed = listed_edges(made.value(), view);
      for (const std::string& key : drawn_keys(made.value(), view))
        EXPECT_TRUE(listed.contains(key)) << key;
    }
  }
}

// The ends of the body's lines (its edges, outlines and tangent edges) in
// the sheet's DXF, as a DXF program sees them, that lie more than 1 µm from
// every other such line; each is reported.
std::size_t dxf_open_ends(const drawing::RenderedSheet& sheet) {
  const exchange::DrawingExport dxf = exchange::write_drawing_dxf(sheet);
  EXPECT_EQ(dxf.left_out, 0u);
  const auto read = exchange::read_dxf(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(dxf.bytes.data()), dxf.bytes.size()));
  if (!read.has_value()) {
    ADD_FAILURE() << read.error();
    return 0;
  }
  std::vector<sketch::Curve2d> lines;
  for (const exchange::DxfEntity& e : read.value().entities)
    if (const auto* curve = std::get_if<sketch::Curve2d>(&e.shape); curve && e.layer == "VISIBLE")
      lines.push_back(*curve);
  EXPECT_GT(lines.size(), 20u);
  std::size_t open = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const sketch::Point2 ends[] = {lines[k].point_at(0.0), lines[k].point_at(1.0)};
    if (std::hypot(ends[0].x - ends[1].x, ends[0].y - ends[1].y) <= 1e-9) continue;  // closed
    for (const sketch::Point2& end : ends) {
      double nearest = std::numeric_limits<double>::infinity();
      for (std::size_t m = 0; m < lines.size(); ++m)
        if (m != k) nearest = std::min(nearest, lines[m].closest_param(end).distance);
      if (nearest <= 1e-3) continue;
      ++open;
      ADD_FAILURE() << "a line ends at (" << end.x << ", " << end.y << "), " << nearest
                    << " mm from any other";
    }
  }
  return open;
}

// A U handle on a plate 100 × 60 × 5: a wire Ø10 swept up from the plate
// at x0, round a bend of radius `bend` to the top at height `top`, across
// to x0 + width, round a second bend and down to the plate. Its profile
// circle's seam is turned `turn` degrees about the wire from +x.
std::string handle_part(double width, double top, double bend, double turn) {
  const double x0 = -width / 2, x1 = x0 + width, c = bend * (1 - std::sqrt(0.5)),
               s = bend * std::sqrt(0.5);
  const double a = turn * std::numbers::pi / 180;
  const auto at = [](double x, double z) { return "[" + num(x) + "," + num(z) + "]"; };
  return R"({"schema":"vantorel.part/1","name":"handle","features":[)"
         R"({"id":"b","type":"box","size":[100,60,5],"center":[0,0,2.5]},)"
         R"({"id":"p","type":"sketch","plane":{"origin":[)" +
         num(x0) + R"(,0,5],"normal":[0,0,1],"xDir":[)" + num(std::cos(a)) + "," +
         num(std::sin(a)) +
         R"(,0]},"profiles":[{"kind":"circle","center":[0,0],"diameter":10}]},)"
         R"({"id":"w","type":"sweep","sketch":"p","path":{"plane":{"base":"XZ"},"start":)" +
         at(x0, 5) + R"(,"segments":[{"line":)" + at(x0, top - bend) + R"(},{"arc":{"through":)" +
         at(x0 + c, top - bend + s) + R"(,"to":)" + at(x0 + bend, top) + R"(}},{"line":)" +
         at(x1 - bend, top) + R"(},{"arc":{"through":)" + at(x1 - c, top - bend + s) + R"(,"to":)" +
         at(x1, top - bend) + R"(}},{"line":)" + at(x1, 5) + R"(}]}}]})";
}

TEST(ViewOutlines, ASweptHandlesOutlineRunsOnAcrossItsBendsInTheDxf) {
  // Seen from the front the bends' outlines run along the seams of the
  // tube's quarter faces where the profile's quarter points lie on them;
  // they stopped 0.455 mm short of the runs' lines (a handle 50 wide, bends
  // r 15), and in the iso view the bends' outlines ended 1 to 100 µm from
  // the lines they run on into. Turned 30°, a seam running within the
  // coverage tolerance of the outline for a way stopped 36 to 40 µm off it;
  // turned 45°, a bend's outline running 2 to 3 µm beside the seam that
  // takes the outline over stopped 1.9 to 2.7 µm off the seam.
  const struct {
    double width, bend, turn;
  } cases[] = {{50, 15, 0},  {64, 15, 0},  {80, 20, 0},  {50, 15, 15}, {50, 15, 30}, {80, 20, 30},
               {50, 15, 45}, {64, 15, 45}, {80, 20, 45}, {64, 20, 60}, {40, 15, 90}, {80, 15, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE("handle " + base::plain_number(c.width) + " wide, bends r " +
                 base::plain_number(c.bend) + ", profile turned " + base::plain_number(c.turn) +
                 "°");
    auto made = drawing_of(handle_part(c.width, 40, c.bend, c.turn), false, std::nullopt,
                           R"(["front","iso"])");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(dxf_open_ends(made.value().sheets.at(0)), 0u);
  }
}

// A cup Ø`dia` × `height` on the XY plane, its wall drafted `draft`°
// inward, its bottom edge rounded `round`, shelled `wall` open at the top,
// with `holes` drain holes Ø4 through its floor on a circle r `at`.
std::string drain_cup(double dia, double height, double draft, double round, double wall, int holes,
                      double at) {
  std::string text =
      R"({"schema":"vantorel.part/1","name":"cup","features":[)"
      R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"circle","center":[0,0],"diameter":)" +
      num(dia) +
      R"(}]},)"
      R"({"id":"e1","type":"extrude","sketch":"s1","distance":)" +
      num(height) + R"(,"draftAngle":)" + num(draft) +
      R"(},)"
      R"({"id":"f1","type":"fillet","edges":{"plane":"min_z"},"radius":)" +
      num(round) +
      R"(},)"
      R"({"id":"sh","type":"shell","thickness":)" +
      num(wall) + R"(,"openFaces":{"normal":"+Z"}})";
  if (holes > 0)
    text +=
        R"(,{"id":"h","type":"cylinder","radius":2,"height":)" + num(4 * wall) + R"(,"base":[)" +
        num(at) + R"(,0,)" + num(-wall) +
        R"(],"operation":"cut"},)"
        R"({"id":"p","type":"circular_pattern","features":["h"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},)"
        R"("count":)" +
        std::to_string(holes) + "}";
  return text + "]}";
}

// The length in the iso view of a drafted cup's side outline: the
// generator of the wall (leaning in `draft`°, whatever its radius) square
// to the view, from where the bottom round meets it up to the rim.
double cup_side_outline(double height, double draft, double round) {
  const double a = draft * std::numbers::pi / 180, k = 1 / std::sqrt(3.0);
  const double d[3] = {k, -k, k};
  // The wall's normal (cos φ cos a, sin φ cos a, sin a) square to d.
  const double p = std::cos(a) * d[0], q = std::cos(a) * d[1];
  const double phi = std::atan2(q, p) + std::acos(-std::sin(a) * d[2] / std::hypot(p, q));
  const double z1 = round * (1 + std::sin(a)), z2 = height;
  const double dr = -(z2 - z1) * std::tan(a);
  const double run[3] = {dr * std::cos(phi), dr * std::sin(phi), z2 - z1};
  const double along = run[0] * d[0] + run[1] * d[1] + run[2] * d[2];
  return std::sqrt(run[0] * run[0] + run[1] * run[1] + run[2] * run[2] - along * along);
}

TEST(ViewOutlines, ADraftedCupsOutlineIsClosedWithDrainHolesInItsFloor) {
  // A cone's long facets put the ends of the cup's inner wall's outline and
  // of the drain holes' within two of their sides of its outline's ends:
  // its outline was carried on to them and cut back to stubs of 0.8 to
  // 5.6 mm (without holes it ran on along the rim to the middle, where it
  // met the inner wall's, drawn over the rim).
  const struct {
    double dia, height, draft;
    int holes;
  } cases[] = {{60, 40, 1, 3}, {60, 40, 1, 4}, {60, 40, 1, 0}, {60, 40, 0, 3},
               {60, 40, 0, 4}, {80, 50, 2, 3}, {40, 30, 1, 4}, {100, 60, 1.5, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE("cup Ø" + base::plain_number(c.dia) + " × " + base::plain_number(c.height) +
                 ", draft " + base::plain_number(c.draft) + "°, " + std::to_string(c.holes) +
                 " holes");
    auto made = drawing_of(drain_cup(c.dia, c.height, c.draft, 3, 2, c.holes, c.dia / 4), false,
                           std::nullopt, R"(["front","top","iso"])");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(dxf_open_ends(made.value().sheets.at(0)), 0u);
    // Both side outlines are drawn whole, as straight lines.
    const auto iso = std::ranges::find(made.value().views, std::string("v3"), &ViewResult::id);
    ASSERT_NE(iso, made.value().views.end());
    double sides = 0;
    for (const auto& p : iso->projection->pieces) {
      const auto* l = std::get_if<drawing::projection::LineCurve>(&p.geometry);
      if (p.visible && p.style == drawing::projection::EdgeClass::Silhouette && l)
        sides += std::hypot(l->a.x - l->b.x, l->a.y - l->b.y);
    }
    // Within 0.1 mm: each ends at its mesh's last crossing beside the rim,
    // which it meets tangentially, up to 0.04 mm short on the taller cups.
    EXPECT_NEAR(sides, 2 * cup_side_outline(c.height, c.draft, 3), 0.1);
  }
}

}  // namespace
}  // namespace vantorel::core::document
