/*
 * Feeds small hand-written replies to drawing_summary and compares either the full text or chosen
 * members. The cases cover scale texts, an empty reply, the edge limit, circles drawn in pieces,
 * and joining views and dimensions with their sheets. Where full text is compared, member order
 * and number format are part of the expectation, so a change to result_json_text can break these
 * tests too.
 */
#include "apps/mcp/tools/drawing/drawing_summary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apps/mcp/tools/answer/result_json.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// The reply must be valid JSON, because value() is taken without a check. The result is the text
// form a caller of the tools would read.
std::string summary_of(std::string_view reply, bool all_edges = false) {
  return result_json_text(drawing_summary(json::parse(reply).value(), all_edges));
}

// A drawing reply whose view v1 has the given edges: lines, then splines
// the sheet does not draw, then curves it draws.
std::string reply_with_edges(int lines, int splines, int drawn_curves = 0) {
  std::string edges;
  // The index decides the kind of edge. For 6 lines, 3 splines and 2 drawn curves, e0 to e5 are
  // lines, e6 to e8 splines and e9 to e10 curves.
  for (int i = 0; i < lines + splines + drawn_curves; ++i) {
    if (!edges.empty()) edges += ",";
    const bool drawn = i >= lines + splines;
    edges += R"({"id": "e)" + std::to_string(i) + R"(", "shape": ")" +
             (i < lines ? "line"
              : drawn   ? "curve"
                        : "spline") +
             R"(", "drawn": )" + (drawn ? "true" : "false") + "}";
  }
  // The view id appears twice, once in the document and once among the computed views; without the
  // second the view would get no edges at all.
  return R"({"document": {"views": [{"id": "v1"}]}, "views": [{"id": "v1", "edges": [)" + edges + "]}]}";
}

// Covers both sides of 1, where the form switches from "n:1" to "1:n", and the values that have no
// ratio. 0.3 and 3.3333 show the cut to three decimals.
TEST(DrawingSummary, ScaleRatios) {
  const struct {
    double scale;
    std::string_view text;
  } rows[] = {{2, "2:1"}, {1, "1:1"}, {0.5, "1:2"}, {0.4, "1:2.5"}, {0.3, "1:3.333"}, {3.3333, "3.333:1"},
              {10, "10:1"}, {0, "?"}, {-1, "?"}, {std::nan(""), "?"}};
  for (const auto& r : rows) EXPECT_EQ(format_scale_ratio(r.scale), r.text) << r.scale;
  EXPECT_EQ(format_trimmed_number(2.25), "2.25");
  EXPECT_EQ(format_trimmed_number(0), "0");
}

// A null reply stands for one that lacks everything. The scale still reads "1:1" because 1.0 is
// the default, the two lists are empty rather than null, and "sheets" and "bom" are absent.
TEST(DrawingSummary, NullReplyKeepsTheAlwaysPresentMembers) {
  EXPECT_EQ(summary_of("null"),
            "{\n  \"modelId\": null,\n  \"name\": null,\n  \"revision\": null,\n  \"warnings\": null,\n"
            "  \"annotations\": null,\n  \"dimensions\": [],\n  \"sheet\": {\n    \"size\": null,\n"
            "    \"heightMm\": null,\n    \"orientation\": null,\n    \"projection\": null,\n    \"scale\": \"1:1\",\n"
            "    \"widthMm\": null\n  },\n  \"sourceKind\": null,\n  \"sourceModelId\": null,\n  \"titleBlock\": null,\n"
            "  \"unsavedChanges\": null,\n  \"views\": []\n}");
}

// Each row gives the number of edges of each kind, whether all are asked for, the number listed
// and the expected note. Exactly 80 lines give no note, and 85 give one for the remaining 5.
// Splines that are not drawn are left out without a note, as the row with 70 lines and 30 splines
// shows.
TEST(DrawingSummary, ListsAtMostEightySimpleOrDrawnEdgesUnlessAllAreAsked) {
  const struct {
    int lines, splines, drawn_curves;
    bool all;
    std::size_t listed;
    std::optional<std::string> note;
  } rows[] = {
      {85, 0, 0, false, 80, "5 more edges; call get_drawing with all_edges: true"},
      {80, 0, 0, false, 80, std::nullopt},
      {85, 0, 0, true, 85, std::nullopt},
      {70, 30, 0, false, 70, std::nullopt},
      {70, 30, 0, true, 100, std::nullopt},
      // The curves the sheet draws are listed without asking.
      {6, 3, 2, false, 8, std::nullopt},
      {6, 3, 2, true, 11, std::nullopt},
      {70, 5, 15, false, 80, "5 more edges; call get_drawing with all_edges: true"},
  };
  // In the last row 70 lines and 15 drawn curves make 85 eligible edges. The list takes the lines
  // and the first 10 curves, and the 5 splines are not counted in the note.
  for (const auto& r : rows) {
    const json::Value s = drawing_summary(
        json::parse(reply_with_edges(r.lines, r.splines, r.drawn_curves)).value(), r.all);
    const json::Value& view = s.find("views")->as_array()[0];
    EXPECT_EQ(view.find("edges")->as_array().size(), r.listed) << r.lines << "+" << r.splines;
    const json::Value* note = view.find("edgesNote");
    // An empty optional stands for an absent "edgesNote", so a note that is present but should not
    // be fails the comparison.
    EXPECT_EQ(note ? std::optional<std::string>(note->as_string()) : std::nullopt, r.note);
  }
}

// The arc is drawn and has a listed shape, yet it is skipped because it carries "partOf". The
// curve is listed because it is drawn, and its "box" is copied along.
TEST(DrawingSummary, ACircleDrawnInPiecesIsListedOnceAndACurveWithItsBox) {
  const std::string reply =
      R"({"document": {"views": [{"id": "v1"}]}, "views": [{"id": "v1", "edges": [
    {"id": "b0:s1.0", "shape": "circle", "a": [25, 0], "b": [0, 25], "center": [0, 0], "radius": 25,
     "parts": ["b0:s1.0", "b0:s2.0", "b0:s3.0", "b0:s4.0"], "visible": true, "drawn": true},
    {"id": "b0:s2.0", "shape": "arc", "a": [0, 25], "b": [-25, 0], "center": [0, 0], "radius": 25, "partOf": "b0:s1.0",
     "visible": true, "drawn": true},
    {"id": "b0:e7", "shape": "curve", "a": [20, 3], "b": [20.05, 3], "box": {"min": [-20, -20], "max": [20, 20]},
     "visible": true, "drawn": true}]}]})";
  const json::Value summary = drawing_summary(json::parse(reply).value(), false);
  const json::Value& edges = *summary.find("views")->as_array().at(0).find("edges");
  ASSERT_EQ(edges.as_array().size(), 2u);
  // The whole circle still names all four of its pieces, including the one that was skipped.
  EXPECT_EQ(edges.as_array()[0].find("parts")->as_array().size(), 4u);
  EXPECT_EQ(edges.as_array()[1].find("id")->as_string(), "b0:e7");
  EXPECT_EQ(json::to_text(*edges.as_array()[1].find("box")), R"({"max":[20,20],"min":[-20,-20]})");
}

// One reply that exercises the joins between document, computed views and sheets. View v1 has a
// match everywhere, v2 has no computed view and no box, and the third element is a bare number.
// Dimension d1 finds its text on the sheet, while d9 has no counterpart there.
TEST(DrawingSummary, TwoSheetsHolesAndDimensions) {
  const std::string reply = R"({
    "modelId": "d1", "revision": 3, "dirty": true, "bom": [],
    "document": {"name": "Bracket drawing", "sheet": {"size": "A4", "scale": 2},
      "views": [{"id": "v1", "type": "top", "scale": 0.5, "position": [100, 80], "label": null},
                {"id": "v2", "type": "iso", "sheet": "s2"},
                7],
      "dimensions": [{"id": "d1", "view": "v1", "kind": "diameter", "value": 6.0, "tolerance": null},
                     {"id": "d9", "view": "v1", "kind": "linear"}]},
    "views": [{"id": "v1", "bbox": {"min": [0, 0], "max": [40.000001, 12.345678]}, "edges": [
                {"id": 4, "shape": "circle", "center": [20, 15], "radius": 3, "visible": true, "extra": 1}],
               "circles": [{"hole": true, "axisAlongView": true, "radius": 3, "center": [20, 15], "thru": true, "edge": 4},
                           {"hole": true, "axisAlongView": false, "radius": 9},
                           {"hole": true, "axisAlongView": true}]}],
    "sheets": [{"id": "s1", "index": 0, "width": 297, "height": 210, "views": [{"id": "v1", "min": [10, 10], "max": [50, 40]}],
                "dimensions": [{"id": "d1", "text": "Ø6", "error": null}]},
               {"id": "s2", "index": 1, "width": 420, "height": 297, "name": "Detail"}]})";
  // The null "label", "tolerance" and "error", the empty "bom" and the unknown "extra" must all be
  // gone. Of the three circles, the one not along the view is dropped, and the one without a
  // radius stays with a null diameter. The number 7 in the views still yields an entry with an
  // empty id.
  EXPECT_EQ(summary_of(reply), R"({
  "modelId": "d1",
  "name": "Bracket drawing",
  "revision": 3,
  "warnings": null,
  "annotations": null,
  "dimensions": [
    {
      "id": "d1",
      "value": 6.0,
      "kind": "diameter",
      "refs": null,
      "text": "Ø6",
      "view": "v1"
    },
    {
      "id": "d9",
      "value": null,
      "kind": "linear",
      "refs": null,
      "text": null,
      "view": "v1"
    }
  ],
  "sheet": {
    "size": "A4",
    "heightMm": 210,
    "orientation": null,
    "projection": null,
    "scale": "2:1",
    "widthMm": 297
  },
  "sheets": [
    {
      "id": "s1",
      "heightMm": 210,
      "index": 0,
      "widthMm": 297
    },
    {
      "id": "s2",
      "name": "Detail",
      "heightMm": 297,
      "index": 1,
      "widthMm": 420
    }
  ],
  "sourceKind": null,
  "sourceModelId": null,
  "titleBlock": null,
  "unsavedChanges": true,
  "views": [
    {
      "id": "v1",
      "type": "top",
      "bbox": {
        "min": [0, 0],
        "max": [40.0, 12.3457]
      },
      "edges": [
        {
          "id": 4,
          "center": [20, 15],
          "radius": 3,
          "shape": "circle",
          "visible": true
        }
      ],
      "holes": [
        {
          "center": [20, 15],
          "depth": null,
          "diameter": 6.0,
          "edge": 4,
          "thru": true
        },
        {
          "center": null,
          "depth": null,
          "diameter": null,
          "edge": null,
          "thru": null
        }
      ],
      "position": [100, 80],
      "scale": "1:2",
      "sheet": "s1",
      "sheetBox": {
        "min": [10, 10],
        "max": [50, 40]
      }
    },
    {
      "id": "v2",
      "type": "iso",
      "position": null,
      "scale": "2:1",
      "sheet": "s2"
    },
    {
      "id": "",
      "type": null,
      "position": null,
      "scale": "2:1",
      "sheet": "s1"
    }
  ]
})");
}

// With a single sheet there is no "sheets" list, but its width and height still appear under
// "sheet". A "bom" with a row is copied unchanged.
TEST(DrawingSummary, OneSheetFillsTheSheetSizeAndCopiesABomRow) {
  const json::Value s = drawing_summary(
      json::parse(R"({"bom": [{"item": 1}], "sheets": [{"id": "", "width": 210, "height": 297}],
                      "document": {"views": [{"id": "v1"}], "dimensions": [{"view": "v1"}]},
                      "views": [{"id": "v1"}]})").value(),
      false);
  EXPECT_EQ(s.find("sheets"), nullptr);
  EXPECT_EQ(json::to_text(*s.find("sheet")->find("widthMm")), "210");
  EXPECT_EQ(json::to_text(*s.find("bom")), R"([{"item":1}])");
  const json::Value& view = s.find("views")->as_array()[0];
  EXPECT_EQ(view.find("sheet")->as_string(), "");  // the first sheet's id, even empty
  // The computed view exists but is empty, so "bbox" is null and "edges" an empty list, while
  // "holes" is left out.
  EXPECT_TRUE(view.find("bbox")->is_null());
  EXPECT_TRUE(view.find("edges")->as_array().empty());
  EXPECT_EQ(view.find("holes"), nullptr);
  // A dimension without id resolves to nothing: no sheet dimension lacks one.
  EXPECT_TRUE(s.find("dimensions")->as_array()[0].find("text")->is_null());
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
