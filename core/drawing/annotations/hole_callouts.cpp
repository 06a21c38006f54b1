// Hole callouts. Q is the circle's sheet centre and ρ its sheet radius; T
// the text anchor at the shoulder's start; u the unit vector from Q to T.
// A callout's text box is w = 3 + the widest line by H = 5.6 × lines.
#include "core/drawing/annotations/hole_callouts.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/total_order.hpp"
#include "core/drawing/dimensions/dimension_number.hpp"
#include "core/drawing/dimensions/dimension_text.hpp"
#include "core/drawing/layout/occupancy.hpp"
#include "core/drawing/layout/text_metrics.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::drawing {

namespace {

constexpr char32_t kCounterbore = 0x2334;
constexpr char32_t kCountersink = 0x2335;
constexpr char32_t kDepth = 0x21A7;
constexpr double kTextHeight = 3.5;
constexpr double kEndOn = 0.999999;  // |axis · direction| of a hole seen end-on
constexpr double kSameCentre = 0.000001;
constexpr double kHalfSqrt2 = 0.7071067811865476;
constexpr double kShoulder = 2.0;
constexpr double kTextGap = 2.8;

double dot(const ModelVector& a, const ModelVector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
PlanePoint project(const ModelVector& p, const ViewAxes& axes) { return {dot(p, axes.right), dot(p, axes.up)}; }
double distance(PlanePoint a, PlanePoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The code point at `at` and its length; a stray byte is itself.
char32_t decode(std::string_view s, std::size_t at, std::size_t& n) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  n = 1;
  if (b0 < 0x80) return b0;
  const std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || at + len > s.size()) return 0xFFFD;
  char32_t c = b0 & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[at + i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
  }
  n = len;
  return c;
}

void polyline(SheetBuilder& b, std::vector<PlanePoint> pts) {
  add_sheet_item(b, SheetPolyline{std::move(pts), false}, SheetLayer::kText);
}

void draw_symbol(SheetBuilder& b, char32_t symbol, double x, double y) {
  if (symbol == kCounterbore) {
    polyline(b, {{x, y + 2.975}, {x, y}, {x + 2.8, y}, {x + 2.8, y + 2.975}});
  } else if (symbol == kCountersink) {
    polyline(b, {{x, y + 2.975}, {x + 1.4, y}, {x + 2.8, y + 2.975}});
  } else {
    polyline(b, {{x + 1.4, y + 3.325}, {x + 1.4, y + 0.07}});
    polyline(b, {{x, y}, {x + 2.8, y}});
    polyline(b, {{x + 0.616, y + 1.4}, {x + 1.4, y + 0.07}, {x + 2.184, y + 1.4}});
  }
}

}  // namespace

const CachedHole* find_hole_at_circle(const std::vector<CachedHole>& holes, const ViewAxes& axes, PlanePoint centre,
                                      double radius) {
  const double t = std::max(radius, 1.0) * 0.001;
  for (const CachedHole& h : holes) {
    if (!h.wizard || !(std::fabs(dot(h.axis, axes.direction)) >= kEndOn)) continue;
    if (distance(project(h.origin, axes), centre) > t) continue;
    std::vector<double> radii = {h.diameter / 2};
    for (const auto& step : {h.counterbore, h.countersink, h.counterdrill}) {
      if (step) radii.push_back(step->diameter / 2);
    }
    if (std::any_of(radii.begin(), radii.end(), [&](double r) { return std::fabs(r - radius) < t; })) return &h;
  }
  return nullptr;
}

std::size_t count_equal_holes(const std::vector<CachedHole>& holes, const CachedHole& found, const ViewAxes& axes) {
  std::vector<PlanePoint> counted;
  for (const CachedHole& h : holes) {
    if (!h.wizard || h.feature != found.feature || h.callout != found.callout ||
        !(std::fabs(dot(h.axis, axes.direction)) > kEndOn)) {
      continue;
    }
    const PlanePoint p = project(h.origin, axes);
    if (std::none_of(counted.begin(), counted.end(), [&](PlanePoint q) { return distance(p, q) < kSameCentre; })) {
      counted.push_back(p);
    }
  }
  return std::max<std::size_t>(counted.size(), 1);
}

std::vector<std::string> recognised_callout_lines(const CachedHole& found, std::size_t count) {
  std::vector<std::string> lines = found.callout;
  if (count >= 2 && !lines.empty()) lines[0] = std::to_string(count) + "X " + lines[0];
  return lines;
}

std::vector<std::string> with_mouth_rounds(std::vector<std::string> lines, const std::vector<double>& rounds) {
  for (std::string& note : round_notes(rounds)) lines.push_back(std::move(note));
  return lines;
}

std::string circle_callout_text(double radius, const EdgeHoleInfo& hole, std::size_t equal_circles) {
  const std::string d = format_dimension_value(2 * radius, 2);
  std::string suffix;
  if (hole.depth && !hole.thru) {
    suffix = " DEPTH " + format_dimension_value(*hole.depth, 2);
  } else if (hole.thru) {
    suffix = " THRU";
  }
  if (equal_circles < 2) return "\xC3\x98" + d + suffix;
  return std::to_string(equal_circles) + "X \xC3\x98" + d + suffix;
}

std::string apply_callout_user_text(const std::optional<std::string>& user, const std::string& generated) {
  if (!user) return generated;
  if (user->find("<>") != std::string::npos) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found = user->find("<>"); found != std::string::npos; found = user->find("<>", at)) {
      out.append(*user, at, found - at);
      out += generated;
      at = found + 2;
    }
    out.append(*user, at);
    return out;
  }
  if (!core::part::trim_white_space(*user).empty()) return *user;
  return generated;
}

std::vector<std::string> split_callout_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (true) {
    const std::size_t lf = text.find('\n', at);
    lines.emplace_back(text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at));
    if (lf == std::string_view::npos) return lines;
    at = lf + 1;
  }
}

std::vector<CalloutRun> split_callout_runs(std::string_view line) {
  std::vector<CalloutRun> runs;
  std::size_t start = 0;
  for (std::size_t at = 0; at < line.size();) {
    std::size_t n = 1;
    const char32_t c = decode(line, at, n);
    if (c == kCounterbore || c == kCountersink || c == kDepth) {
      // Built in place: a temporary variant trips a false uninitialised
      // warning of g++ 12.
      if (at > start) runs.emplace_back(std::in_place_type<CalloutText>, std::string(line.substr(start, at - start)));
      runs.emplace_back(std::in_place_type<CalloutSymbol>, c);
      start = at + n;
    }
    at += n;
  }
  if (start < line.size()) runs.emplace_back(std::in_place_type<CalloutText>, std::string(line.substr(start)));
  return runs;
}

double callout_line_width(std::string_view line) {
  double w = 0;
  for (const CalloutRun& run : split_callout_runs(line)) {
    if (const auto* t = std::get_if<CalloutText>(&run)) {
      w += text_width(t->text, kTextHeight);
    } else {
      w += kCalloutSymbolAdvance;
    }
  }
  return w;
}

PlanePoint place_hole_callout(const ViewBox& box, PlanePoint q, double rho, const std::vector<std::string>& lines,
                              std::vector<PlanePoint>& placed, CalloutRoom* room) {
  double widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, callout_line_width(line));
  const double w = 3 + widest;
  const double h = kCalloutLinePitch * static_cast<double>(lines.size());
  std::array<PlanePoint, 4> dirs = {PlanePoint{kHalfSqrt2, kHalfSqrt2}, PlanePoint{-kHalfSqrt2, kHalfSqrt2},
                                    PlanePoint{kHalfSqrt2, -kHalfSqrt2}, PlanePoint{-kHalfSqrt2, -kHalfSqrt2}};
  const PlanePoint away{q.x - (box.min.x + box.max.x) / 2, q.y - (box.min.y + box.max.y) / 2};
  const auto key = [&](PlanePoint d) { return d.x * away.x + d.y * away.y; };
  std::stable_sort(dirs.begin(), dirs.end(),
                   [&](PlanePoint a, PlanePoint b) { return base::total_order_less(key(b), key(a)); });

  // The grown text box of a candidate anchor.
  const auto text_box = [&](PlanePoint p) {
    const double left = p.x >= q.x ? p.x : p.x - w;
    return OccupiedBox{left - 1, p.y - h - 0.5, left + w + 1, p.y + 3.5};
  };
  const auto overlaps = [](const OccupiedBox& a, const OccupiedBox& b) {
    return a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y;
  };
  const auto accepted = [&](PlanePoint p) {
    const OccupiedBox b = text_box(p);
    if (overlaps(b, {box.min.x, box.min.y, box.max.x, box.max.y})) return false;
    // Off the sheet's frame, over another view, a dimension's text or the
    // title block, a callout would be drawn where it cannot be read.
    if (room != nullptr &&
        std::any_of(room->occupied.begin(), room->occupied.end(), [&](const OccupiedBox& o) { return overlaps(b, o); }))
      return false;
    return std::none_of(placed.begin(), placed.end(), [&](PlanePoint l) {
      return l.x >= b.min_x - 2 && l.x <= b.max_x + 2 && l.y >= b.min_y - 2 && l.y <= b.max_y + 2;
    });
  };
  std::optional<PlanePoint> chosen;
  for (PlanePoint d : dirs) {
    for (int step = 0; !chosen; ++step) {
      const double r = rho + 6 + 2 * step;
      if (!(r < rho + 160)) break;
      const PlanePoint p = q + r * d;
      if (accepted(p)) chosen = p;
    }
    if (chosen) break;
  }
  if (!chosen) {
    PlanePoint p = q + (rho + 8 + 6 * static_cast<double>(placed.size())) * dirs[0];
    // No free place: at least inside the frame, the text moved in from
    // whichever side it would cross (a text wider than the frame keeps its
    // left end inside).
    if (room != nullptr) {
      const OccupiedBox& in = room->inside;
      for (int pass = 0; pass < 2; ++pass) {  // once more where the move turned the text's side
        if (const OccupiedBox b = text_box(p); b.max_x > in.max_x) p.x -= b.max_x - in.max_x;
        if (const OccupiedBox b = text_box(p); b.min_x < in.min_x) p.x += in.min_x - b.min_x;
        if (const OccupiedBox b = text_box(p); b.max_y > in.max_y) p.y -= b.max_y - in.max_y;
        if (const OccupiedBox b = text_box(p); b.min_y < in.min_y) p.y += in.min_y - b.min_y;
      }
    }
    chosen = p;
  }
  const OccupiedBox b = text_box(*chosen);
  for (int i = 0; i <= 6; ++i) {
    for (int j = 0; j <= 2; ++j) {
      placed.push_back({b.min_x + i / 6.0 * (b.max_x - b.min_x), b.min_y + j / 2.0 * (b.max_y - b.min_y)});
    }
  }
  if (room != nullptr) room->occupied.push_back(b);
  return *chosen;
}

void draw_recognised_callout(SheetBuilder& b, PlanePoint q, double rho, PlanePoint t,
                             const std::vector<std::string>& lines) {
  const double reach = distance(t, q);
  const PlanePoint u = reach > 1e-12 ? (1.0 / reach) * (t - q) : PlanePoint{1, 0};
  const PlanePoint s = q + rho * u;
  add_sheet_item(b, SheetLine{s, t}, SheetLayer::kDim);
  draw_arrowhead(b, s, reach >= rho ? -1.0 * u : u);
  const bool right = u.x >= 0;
  add_sheet_item(b, SheetLine{t, {right ? t.x + kShoulder : t.x - kShoulder, t.y}}, SheetLayer::kDim);
  const double x0 = right ? t.x + kTextGap : t.x - kTextGap;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double y = t.y - 1.75 - kCalloutLinePitch * static_cast<double>(i);
    double x = right ? x0 : x0 - callout_line_width(lines[i]);
    for (const CalloutRun& run : split_callout_runs(lines[i])) {
      if (const auto* text = std::get_if<CalloutText>(&run)) {
        add_sheet_item(b, SheetText{text->text, {x, y}, kTextHeight, 0, false, TextAnchor::kStart}, SheetLayer::kText);
        x += text_width(text->text, kTextHeight);
      } else {
        draw_symbol(b, std::get<CalloutSymbol>(run).code_point, x, y);
        x += kCalloutSymbolAdvance;
      }
    }
  }
}

}  // namespace vantorel::core::drawing
