/*
 * Pins down the JSON of projected views in three ways: the exact text of a hand-built view, the
 * text of a view with nothing in it, and a real projection parsed back and compared by its counts.
 */
#include "core/drawing/projection/view_json.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/drawing/projection/projection.hpp"
#include "core/drawing/projection/testing/projection_test_support.hpp"

namespace vantorel::core::drawing::projection {
namespace {

using namespace testing;

TEST(ProjectedViewJson, WritesMembersInTheirOrderWithOptionalOnesOnlyWhenSet) {
  ProjectedView v;
  v.id = "v1";
  v.min = {-1, -2};
  v.max = {3, 4.5};
  ProjectedEdge line;
  line.id = "b0:e1";
  line.a = {0, 0};
  line.b = {10, 0};
  line.visible = true;
  line.drawn = true;
  line.depth = 2;
  // Its visibility, drawn flag and depth are left at their defaults, which the expected text shows
  // as false, false and 0.0.
  ProjectedEdge hole;
  hole.id = "b0:e2";
  hole.shape = SummaryShape::Circle;
  hole.a = hole.b = {5, 5};
  hole.center = Point2{5, 5};
  hole.radius = 2.5;
  hole.hole = HoleInfo{5, 12.5, true};
  v.edges = {line, hole};
  ProjectedCircle end_on{true, {5, 5}, {5, 5}, {5, 5}, 2.5, true, false, 12.5, std::string("b0:e2"), true};
  // With no edge id, this circle's text goes straight from "depth" to "full", while the one above
  // has "edge" between them.
  ProjectedCircle side{false, {1, 0}, {0, 0}, {2, 0}, 1, false, false, 2, std::nullopt, false};
  v.circles = {end_on, side};
  // Comparing the whole text fixes member order and number form too: the whole depth 2 must come
  // out as 2.0.
  EXPECT_EQ(projected_view_json(v),
            R"({"id":"v1","bbox":{"min":[-1.0,-2.0],"max":[3.0,4.5]},"edges":[)"
            R"({"id":"b0:e1","shape":"line","a":[0.0,0.0],"b":[10.0,0.0],"visible":true,"drawn":true,"depth":2.0,"hole":null},)"
            R"({"id":"b0:e2","shape":"circle","a":[5.0,5.0],"b":[5.0,5.0],"center":[5.0,5.0],"radius":2.5,"visible":false,)"
            R"("drawn":false,"depth":0.0,"hole":{"diameter":5.0,"depth":12.5,"thru":true}}],"circles":[)"
            R"({"axisAlongView":true,"center":[5.0,5.0],"a":[5.0,5.0],"b":[5.0,5.0],"radius":2.5,"hole":true,)"
            R"("thru":false,"depth":12.5,"edge":"b0:e2","full":true},)"
            R"({"axisAlongView":false,"center":[1.0,0.0],"a":[0.0,0.0],"b":[2.0,0.0],"radius":1.0,"hole":false,)"
            R"("thru":false,"depth":2.0,"full":false}]})");
}

TEST(ProjectedViewJson, AnEmptyViewWritesItsOpenBoundsAsNull) {
  // The bounds are left as constructed, with no point to close them, and each coordinate must be
  // written as null to keep the text valid JSON.
  ProjectedView v;
  v.id = "v2";
  EXPECT_EQ(projected_view_json(v), R"({"id":"v2","bbox":{"min":[null,null],"max":[null,null]},"edges":[],"circles":[]})");
}

TEST(ProjectedViewJson, AProjectedHoleReadsBackAsJson) {
  // The top view looks along the bore's axis, so the Ø20 hole is seen end-on.
  ProjectedView v = project_body_edges(holed_block_scene(), top_frame(), std::nullopt);
  v.id = "top";
  auto parsed = base::json::parse(projected_view_json(v));
  ASSERT_TRUE(parsed);
  const auto& edges = parsed.value().find("edges")->as_array();
  EXPECT_EQ(edges.size(), v.edges.size());
  std::size_t holes = 0;
  for (const auto& e : edges) {
    // The lookup is dereferenced without a check because the key is present on plain edges as
    // well, with a null value.
    if (!e.find("hole")->is_null()) ++holes;
  }
  EXPECT_GE(holes, 1u);
  EXPECT_EQ(parsed.value().find("circles")->as_array().size(), v.circles.size());
}

}  // namespace
}  // namespace vantorel::core::drawing::projection
