#pragma once
// Hole callouts: a recognised hole labelled with its ready-made callout
// lines (prefixed "4X " when four equal holes of its feature are seen
// end-on) and a line "R<radius>" for each round on its mouths, its
// counterbore, countersink and depth symbols drawn as small
// line graphics; any other circle labelled from its own diameter and hole
// data like a diameter dimension, the rounds on its hole's mouths under it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/drawing/layout/occupancy.hpp"
#include "core/drawing/layout/placed_view.hpp"
#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/layout/source_records.hpp"
#include "core/drawing/layout/view_mapping.hpp"

namespace vantorel::core::drawing {

struct CalloutText {
  std::string text;
};
struct CalloutSymbol {
  char32_t code_point = 0;
};
using CalloutRun = std::variant<CalloutText, CalloutSymbol>;

// Advance of one callout symbol, mm (1.05 × the 3.5 mm text height).
inline constexpr double kCalloutSymbolAdvance = 3.675;
// Lines a hole callout places lie 1.6 × 3.5 mm apart.
inline constexpr double kCalloutLinePitch = 5.6;

const CachedHole* find_hole_at_circle(const std::vector<CachedHole>& holes, const ViewAxes& axes,
                                      PlanePoint centre, double radius);

// The holes of the found one's feature with the same lines seen end-on,
// counted once per projected centre; at least 1.
std::size_t count_equal_holes(const std::vector<CachedHole>& holes, const CachedHole& found, const ViewAxes& axes);

// The found hole's lines, the first prefixed "<n>X " for n ≥ 2.
std::vector<std::string> recognised_callout_lines(const CachedHole& found, std::size_t count);

// The hole's lines followed by one "R<radius>" line per round on its
// mouths ("R1", "R0.5").
std::vector<std::string> with_mouth_rounds(std::vector<std::string> lines, const std::vector<double>& rounds);

// "Ø6.6 THRU", "3X Ø6.6 DEPTH 10".
std::string circle_callout_text(double radius, const EdgeHoleInfo& hole, std::size_t equal_circles);

// The generated text embedded at "<>", replaced by a non-blank user text,
// or kept.
std::string apply_callout_user_text(const std::optional<std::string>& user, const std::string& generated);

// Split at every line feed, nothing else touched.
std::vector<std::string> split_callout_lines(std::string_view text);

std::vector<CalloutRun> split_callout_runs(std::string_view line);
double callout_line_width(std::string_view line);

// What a callout keeps clear of beyond its view and the placed labels: the
// sheet's occupied boxes (the margins outside the frame, the title block,
// views, dimension texts), which its own box joins, and the frame's inside,
// within which it stays even where no free place is found.
struct CalloutRoom {
  OccupiedList& occupied;
  OccupiedBox inside;
};

// Text anchor for a recognised-hole callout around the circle (Q, ρ) on the
// sheet; appends 21 points over its text box to `placed`.
PlanePoint place_hole_callout(const ViewBox& box, PlanePoint centre, double radius,
                              const std::vector<std::string>& lines, std::vector<PlanePoint>& placed,
                              CalloutRoom* room = nullptr);

// Leader, arrowhead, shoulder and the lines with their symbols.
void draw_recognised_callout(SheetBuilder& builder, PlanePoint centre, double radius, PlanePoint anchor,
                             const std::vector<std::string>& lines);

}  // namespace vantorel::core::drawing
