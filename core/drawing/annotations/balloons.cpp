// Balloon arrangement. The rectangle (x0, y0)–(x1, y1) surrounds the view
// box by V = clearance + the largest radius; W, H are its sides, P = 2(W + H)
// its perimeter and c its centre. A balloon's place is (s, o): s runs along
// the perimeter counter-clockwise from the middle of the right side, o
// moves outward. ρ is a balloon's radius, p(s, o) its sheet point.
#include "core/drawing/annotations/balloons.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "base/total_order.hpp"
#include "core/drawing/dimensions/references.hpp"
#include "core/drawing/layout/text_metrics.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::drawing {

namespace {

constexpr double kMinBalloonRadius = 4.5;
constexpr double kTextHalfHeight = 1.75;
constexpr double kBoxMargin = 0.5;  // a balloon's occupied square reaches this beyond its circle
// spread() and search() can undo each other's work, so cycles and passes are bounded.
constexpr int kMaxCycles = 8;
constexpr int kMaxSpreadPasses = 60;
// Up to 48 along the perimeter both ways and 36 outward: 25 × 13 = 325 places for one balloon.
constexpr int kSearchSteps = 12;
constexpr double kSearchAlong = 4.0;
constexpr double kSearchOut = 3.0;
constexpr double kDotRadius = 0.6;

// w, h, p and c follow from the corners and must be kept in step with them.
struct Rect {
  double x0, y0, x1, y1, w, h, p;
  PlanePoint c;
};

struct Range {
  double lo, hi;
};

double length(PlanePoint v) { return std::hypot(v.x, v.y); }
double cross(PlanePoint u, PlanePoint v) { return u.x * v.y - u.y * v.x; }

// Walks up the right side from its middle, then along the top leftwards, down the left side, along
// the bottom rightwards and up to the middle again. With w = 40 and h = 20, s = −5 wraps to 115
// and ends 5 below the middle of the right side.
PlanePoint perimeter_point(const Rect& r, double s, double o) {
  // std::fmod keeps the sign of s, hence the correction below; a zero perimeter would give NaN.
  double u = r.p > 0 ? std::fmod(s, r.p) : 0.0;
  if (u < 0) u += r.p;
  const double h2 = r.h / 2;
  if (u < h2) return {r.x1 + o, (r.y0 + r.y1) / 2 + u};
  if (u - h2 < r.w) return {r.x1 - (u - h2), r.y1 + o};
  const double v = u - h2 - r.w;
  if (v < r.h) return {r.x0 - o, r.y1 - v};
  if (v - r.h < r.w) return {r.x0 + (v - r.h), r.y0 - o};
  return {r.x1 + o, r.y0 + (v - r.h - r.w)};
}

// The right side straddles s = 0, so its range starts below zero. With w = 40 and h = 20 the
// ranges are −10 to 10, 10 to 50, 50 to 70 and 70 to 110.
std::optional<Range> side_range(const Rect& r, BalloonSide side) {
  const double h2 = r.h / 2;
  switch (side) {
    case BalloonSide::kRight:
      return Range{-h2, h2};
    case BalloonSide::kTop:
      return Range{h2, h2 + r.w};
    case BalloonSide::kLeft:
      return Range{h2 + r.w, 3 * h2 + r.w};
    case BalloonSide::kBottom:
      return Range{3 * h2 + r.w, 3 * h2 + 2 * r.w};
    case BalloonSide::kAround:
      break;
  }
  return std::nullopt;
}

double clamp_to(const std::optional<Range>& range, double s) {
  return range ? std::clamp(s, range->lo, range->hi) : s;
}

// Inverse of perimeter_point() at o = 0, for the point where the ray from the centre through the
// anchor meets the rectangle. For a given side the anchor is first moved straight onto that side.
// With w = 40, h = 20 and the centre at (0, 0), anchor (10, 10) gives s = 20 − 10 + 10 = 20.
double initial_s(const Rect& r, BalloonSide side, PlanePoint a) {
  if (side == BalloonSide::kLeft) a = {r.x0, a.y};
  if (side == BalloonSide::kRight) a = {r.x1, a.y};
  if (side == BalloonSide::kTop) a = {a.x, r.y1};
  if (side == BalloonSide::kBottom) a = {a.x, r.y0};
  if (side != BalloonSide::kAround) a = {std::clamp(a.x, r.x0, r.x1), std::clamp(a.y, r.y0, r.y1)};
  const PlanePoint d = a - r.c;
  if (std::fabs(d.x) < 1e-9 && std::fabs(d.y) < 1e-9) return 0.0;
  // A zero component divides to infinity and loses the minimum; 0 / 0 on a flat rectangle gives
  // NaN, and the other factor is taken.
  const double kx = (r.w / 2) / std::fabs(d.x);
  const double ky = (r.h / 2) / std::fabs(d.y);
  const double k = std::isnan(kx) ? ky : std::isnan(ky) ? kx : std::min(kx, ky);
  const PlanePoint g = r.c + k * d;
  double s = 0.0;
  if (std::fabs(g.x - r.x1) < 1e-6) {
    s = g.y >= r.c.y ? g.y - r.c.y : g.y - r.y0 + 1.5 * r.h + 2 * r.w;
  } else if (std::fabs(g.y - r.y1) < 1e-6) {
    s = r.x1 - g.x + r.h / 2;
  } else if (std::fabs(g.x - r.x0) < 1e-6) {
    s = r.y1 - g.y + r.h / 2 + r.w;
  } else {
    s = g.x - r.x0 + 1.5 * r.h + r.w;
  }
  // The lower half of the right side comes out near the end of the perimeter, such as 115 of 120.
  // It must become −5 to lie in the side's range, or clamping would throw it to the upper end.
  if (side == BalloonSide::kRight && s > r.p / 2) s -= r.p;
  return s;
}

// Places are kept by request index, so the centres come out in request order. The requests and
// occupied boxes are held by reference and must outlive the object.
class Arrangement {
 public:
  Arrangement(const ViewBox& view, const std::vector<BalloonRequest>& requests, const OccupiedList& occupied,
              const BalloonOptions& options)
      : requests_(requests), occupied_(occupied), spacing_(std::max(options.spacing, 0.0)), side_(options.side) {
    double largest = 0.0;
    for (const BalloonRequest& q : requests) largest = std::max(largest, q.radius);
    // Measuring from the largest radius keeps even that circle the full clearance away from the
    // view box.
    const double v = std::max(options.clearance, 0.0) + largest;
    rect_ = {view.min.x - v, view.min.y - v, view.max.x + v, view.max.y + v, 0, 0, 0, {}};
    rect_.w = rect_.x1 - rect_.x0;
    rect_.h = rect_.y1 - rect_.y0;
    rect_.p = 2 * (rect_.w + rect_.h);
    rect_.c = {(rect_.x0 + rect_.x1) / 2, (rect_.y0 + rect_.y1) / 2};
    range_ = side_range(rect_, side_);
    for (const BalloonRequest& q : requests) {
      s_.push_back(initial_s(rect_, side_, q.anchor));
      o_.push_back(0.0);
    }
  }

  std::vector<PlanePoint> run() {
    // The first cycle is always followed by a second, since searching may have moved balloons;
    // later ones follow only while an occupied box was hit.
    for (int cycle = 0; cycle < kMaxCycles; ++cycle) {
      spread();
      bool obstacle = false;
      for (std::size_t i = 0; i < s_.size(); ++i) {
        if (box_is_free(occupied_, point(i), radius(i) + kBoxMargin, radius(i) + kBoxMargin)) continue;
        obstacle = true;
        search(i);
      }
      if (!(cycle == 0 || obstacle)) break;
    }
    untangle();
    // Untangling exchanges places without testing boxes, so they are tested again here. A balloon
    // that finds no free place stays where it is.
    for (std::size_t i = 0; i < s_.size(); ++i) {
      if (!spot_free(i, point(i))) search(i);
    }
    std::vector<PlanePoint> out;
    for (std::size_t i = 0; i < s_.size(); ++i) out.push_back(point(i));
    return out;
  }

 private:
  double radius(std::size_t i) const { return requests_[i].radius; }
  PlanePoint point(std::size_t i) const { return perimeter_point(rect_, s_[i], o_[i]); }

  // Takes the position of i separately so that places not yet adopted can be tested too. The 1e-6
  // lets balloons at exactly the required distance count as apart.
  bool too_close(std::size_t i, PlanePoint pi, std::size_t j) const {
    return length(pi - point(j)) < radius(i) + radius(j) + spacing_ - 1e-6;
  }

  bool spot_free(std::size_t i, PlanePoint p) const {
    if (!box_is_free(occupied_, p, radius(i) + kBoxMargin, radius(i) + kBoxMargin)) return false;
    for (std::size_t j = 0; j < s_.size(); ++j) {
      if (j != i && too_close(i, p, j)) return false;
    }
    return true;
  }

  void spread() {
    bool moved = true;
    for (int pass = 0; pass < kMaxSpreadPasses && moved; ++pass) {
      moved = false;
      for (std::size_t i = 0; i < s_.size(); ++i) {
        for (std::size_t k = i + 1; k < s_.size(); ++k) {
          const PlanePoint pi = point(i);
          if (!too_close(i, pi, k)) continue;
          // Half the missing distance plus a little for rounding: needing 11 at a distance of 5,
          // both move by 3.05.
          const double e = (radius(i) + radius(k) + spacing_ - length(pi - point(k))) / 2 + 0.05;
          double d = s_[k] - s_[i];
          // On the closed perimeter the shorter way round counts: with p = 120, s = 5 and s = 115
          // are −10 apart, not 110. A single side has ends and does not wrap.
          if (!range_ && rect_.p > 0) {
            d = std::fmod(d, rect_.p);
            if (d > rect_.p / 2) d -= rect_.p;
            if (d <= -rect_.p / 2) d += rect_.p;
          }
          // Balloons at the same place have no order, so the earlier request goes back and the
          // later one forward.
          const double sigma = std::fabs(d) < 1e-9 ? 1.0 : (d > 0 ? 1.0 : -1.0);
          s_[i] = clamp_to(range_, s_[i] - sigma * e);
          s_[k] = clamp_to(range_, s_[k] + sigma * e);
          moved = true;
        }
      }
    }
  }

  // Takes the nearest free place on the grid around the current one, which is itself the first
  // candidate at cost 0. If none is free, nothing changes.
  void search(std::size_t i) {
    struct Candidate {
      double s, o, cost;
    };
    std::vector<Candidate> candidates;
    candidates.reserve((kSearchSteps + 1) * (2 * kSearchSteps + 1));
    for (int a = 0; a <= kSearchSteps; ++a) {
      for (int b = -kSearchSteps; b <= kSearchSteps; ++b) {
        const double ds = kSearchAlong * b;
        const double dout = kSearchOut * a;
        candidates.push_back({clamp_to(range_, s_[i] + ds), o_[i] + dout, ds * ds + dout * dout});
      }
    }
    // One step outward (cost 9) comes before one step along (cost 16). The stable sort settles
    // equal costs by insertion: less outward first, then the smaller s.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return base::total_order_less(x.cost, y.cost); });
    for (const Candidate& c : candidates) {
      if (spot_free(i, perimeter_point(rect_, c.s, c.o))) {
        s_[i] = c.s;
        o_[i] = c.o;
        return;
      }
    }
  }

  // Values within 1e-9 of zero count as neither side, so leaders that merely touch or lie in line
  // do not cross.
  static bool opposite(double u, double v) { return (u > 1e-9 && v < -1e-9) || (u < -1e-9 && v > 1e-9); }

  // Two leaders cross when the ends of both lie on opposite sides of the other.
  bool leaders_cross(std::size_t i, std::size_t k) const {
    const PlanePoint a = requests_[i].anchor;
    const PlanePoint b = point(i);
    const PlanePoint c = requests_[k].anchor;
    const PlanePoint d = point(k);
    return opposite(cross(b - a, c - a), cross(b - a, d - a)) && opposite(cross(d - c, a - c), cross(d - c, b - c));
  }

  void untangle() {
    bool swapped = true;
    for (std::size_t pass = 0; pass < s_.size() && swapped; ++pass) {
      swapped = false;
      for (std::size_t i = 0; i < s_.size(); ++i) {
        for (std::size_t k = i + 1; k < s_.size(); ++k) {
          // Exchanging places between equal radii keeps the spacing to the other balloons; with
          // unequal radii it could break it.
          if (std::fabs(radius(i) - radius(k)) < 1e-9 && leaders_cross(i, k)) {
            std::swap(s_[i], s_[k]);
            std::swap(o_[i], o_[k]);
            swapped = true;
          }
        }
      }
    }
  }

  const std::vector<BalloonRequest>& requests_;
  const OccupiedList& occupied_;
  double spacing_;
  BalloonSide side_;
  Rect rect_{};
  std::optional<Range> range_;
  std::vector<double> s_;
  std::vector<double> o_;
};

// An item-number piece as an unsigned integer, or none for a word.
std::optional<std::uint64_t> piece_number(std::string_view piece) {
  std::string_view t = core::part::trim_white_space(piece);
  // std::from_chars accepts no plus sign, so it is removed first; a lone plus is then a word.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // Digits too large for 64 bits are treated as a word.
  if (r.ec != std::errc()) return std::nullopt;
  return v;
}

// Gives at least one piece, and empty ones are kept: "1." becomes "1" and "". The pieces point
// into s.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t dot = s.find('.', at);
    out.push_back(s.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
    if (dot == std::string_view::npos) return out;
    at = dot + 1;
  }
}

}  // namespace

double balloon_radius(std::string_view text) { return std::max(kMinBalloonRadius, 1.2 + text_width(text, 3.5) / 2); }

// Tries the full path, then its parents: "a/b/c", "a/b", "a". Among rows naming the path the
// highest level wins, and the later row on a tie. The result points into rows.
const BomRow* find_bom_row(const std::vector<BomRow>& rows, std::string_view path) {
  while (true) {
    const BomRow* best = nullptr;
    for (const BomRow& row : rows) {
      if (std::find(row.components.begin(), row.components.end(), path) == row.components.end()) continue;
      if (!best || row.level >= best->level) best = &row;
    }
    if (best) return best;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return nullptr;
    path = path.substr(0, slash);
  }
}

// References are checked first, so a balloon with its own text still fails without them. That text
// is returned untrimmed and needs no BOM.
base::Result<std::string, std::string> balloon_item_text(const BomRows* rows, BomStructure structure,
                                                         const Annotation& a) {
  if (a.refs.empty()) return base::Err(std::string("balloons need refs: [an edge]"));
  if (a.text && !core::part::trim_white_space(*a.text).empty()) return *a.text;
  const auto path = edge_component_path(split_point_suffix(a.refs.front()).base);
  if (!path) return base::Err(std::string("balloons on part drawings need 'text' (the item number)"));
  if (!rows) return base::Err(std::string("the drawing's source has no bill of materials"));
  const BomRow* row = find_bom_row(rows->of(structure), *path);
  if (!row) return base::Err("component '" + *path + "' is not in the BOM");
  return row->item;
}

// Compares piece by piece, numbers by value and before words: "1.2" precedes "1.10", and "1"
// precedes "1.1".
std::strong_ordering compare_item_numbers(std::string_view a, std::string_view b) {
  const auto pa = split_dots(a);
  const auto pb = split_dots(b);
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    const auto na = piece_number(pa[i]);
    const auto nb = piece_number(pb[i]);
    if (na && !nb) return std::strong_ordering::less;
    if (!na && nb) return std::strong_ordering::greater;
    if (na && nb && *na != *nb) return *na <=> *nb;
    // Equal numbers written differently, such as "01" and "1", are still told apart by their
    // bytes.
    if (const auto bytes = pa[i].compare(pb[i]); bytes != 0) return bytes <=> 0;
  }
  return pa.size() <=> pb.size();
}

std::vector<PlanePoint> arrange_balloons(const ViewBox& view, const std::vector<BalloonRequest>& requests,
                                         const OccupiedList& occupied, const BalloonOptions& options) {
  if (requests.empty()) return {};
  return Arrangement(view, requests, occupied, options).run();
}

void draw_balloon(std::vector<DrawnShape>& g, PlanePoint m, std::string_view text, PlanePoint a) {
  const double rho = balloon_radius(text);
  append_shape(g, SheetCircle{m, rho}, SheetLayer::kDim);
  draw_text_item(g, {m.x, m.y - kTextHalfHeight}, 3.5, text, TextAnchor::kMiddle, false);
  const double l = length(a - m);
  // An anchor inside or just outside the circle gets no leader, which also keeps l = 0 out of the
  // division below.
  if (!(l > rho + kBoxMargin)) return;
  append_shape(g, SheetLine{m + (rho / l) * (a - m), a}, SheetLayer::kDim);
  append_shape(g, SheetCircle{a, kDotRadius}, SheetLayer::kDim);
  // The fill is an octagon inscribed in the dot's circle.
  std::vector<PlanePoint> dot;
  for (int k = 0; k < 8; ++k) {
    const double t = k * 45.0 * 0.017453292519943295;
    dot.push_back(a + kDotRadius * PlanePoint{std::cos(t), std::sin(t)});
  }
  append_shape(g, SheetFill{std::move(dot)}, SheetLayer::kDim);
}

}  // namespace vantorel::core::drawing
