/*
 * Places the unpositioned views of a drawing's first sheet and picks a scale when none is set.
 * fit_views_on_sheet sorts views into a projection grid and a list of free ones, measures them
 * with view_extent, derives the scale from the grid's lanes, and writes the grid positions. After
 * that, find_free_view_position scans the sheet for the remaining views, testing candidates with
 * view_rect_is_free against the views already placed. The document itself carries state between
 * these steps: the scale and positions written early are read back by the later search, so their
 * order matters.
 */
#include "core/drawing/ops/arrangement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace vantorel::core::drawing {

namespace {

using projection::ProjectionScene;
using projection::Vector3;

// The frame drawn around every sheet, and the title block's corner zone
// (x from W − 190 to W − 10, y from 10 to 50) kept clear by 5 mm.
constexpr double kFrame = 10.0;
constexpr double kTitleWidth = 190.0;
constexpr double kTitleTop = 50.0;
constexpr double kTitleClear = 5.0;
// Left and top margins of the free-spot search and of the grid's area; the
// grid's bottom margin leaves room above the title block.
constexpr double kMargin = 32.0;
constexpr double kGridBottom = 72.0;
constexpr double kStep = 5.0;
// Sheet millimetres that do not shrink with the scale, so gaps are taken off the area before the
// fit is computed.
constexpr double kCellGap = 28.0;
constexpr double kViewClearance = 16.8;
// Explode factors up to this count as none.
constexpr double kNoExplode = 0.000000001;
// Not zero, because a lane of size 0 counts as empty and would give the view no room.
constexpr Extent kUnmeasured{10.0, 10.0};

// Must stay in descending order: the search takes the first entry not above the fit.
constexpr std::array<double, 17> kStandardScales = {10, 5, 2, 1, 0.5, 0.4, 0.25, 0.2, 0.1, 0.05,
                                                    0.04, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005};
// Must equal the last entry of the series; the test against it is what guarantees that the search
// finds an entry.
constexpr double kSmallestStandard = 0.0005;

double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

bool usable_scale(const std::optional<Scale>& s) { return s && std::isfinite(s->value) && s->value > 0.0; }

// The view's own scale wins over its sheet's settings; a missing, zero, negative or non-finite
// value falls through to the next, and finally to 1.
double view_scale(const DrawingDocument& d, const View& v) {
  if (usable_scale(v.scale)) return v.scale->value;
  const SheetDef settings = DrawingDocument::view_sheet_settings(d, v);
  if (usable_scale(settings.scale)) return settings.scale->value;
  return 1.0;
}

PaperSize view_paper(const DrawingDocument& d, const View& v) {
  const SheetDef settings = DrawingDocument::view_sheet_settings(d, v);
  return sheet_paper_size(settings.size, settings.orientation);
}

// Has to match the keys of by_explode exactly: 1 gives "1.0000". Factors that agree to four
// decimals share a scene.
std::string explode_key(double factor) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", factor);
  return text;
}

// `view` is an index into the document's views. Columns count to the right and rows upwards from
// the front view at (0, 0), so both can be negative.
struct Cell {
  std::size_t view;
  std::int32_t column;
  std::int32_t row;
};

std::optional<std::pair<std::int32_t, std::int32_t>> grid_cell(ViewOrientation o, bool third_angle) {
  // Third angle puts the top view above the front at (0, 1) and the right view at (1, 0); first
  // angle swaps them to (0, −1) and (−1, 0). The back view stays at (2, 0) in both.
  const std::int32_t flip = third_angle ? 1 : -1;
  switch (o) {
    case ViewOrientation::kFront: return std::pair{0, 0};
    case ViewOrientation::kTop: return std::pair{0, flip};
    case ViewOrientation::kBottom: return std::pair{0, -flip};
    case ViewOrientation::kLeft: return std::pair{-flip, 0};
    case ViewOrientation::kRight: return std::pair{flip, 0};
    case ViewOrientation::kBack: return std::pair{2, 0};
    case ViewOrientation::kIso: return std::nullopt;
  }
  return std::nullopt;
}

// In order of preference, beginning with the corner between the top and right views.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 7> kIsoThird = {
    {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {2, 1}, {2, -1}, {3, 0}}};
// The same preference with the top view below and the right view to the left, so (−1, −1) comes
// first.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 7> kIsoFirst = {
    {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {2, 1}, {2, -1}, {3, 0}}};

bool held(const std::vector<Cell>& grid, std::int32_t column, std::int32_t row) {
  return std::ranges::any_of(grid, [&](const Cell& c) { return c.column == column && c.row == row; });
}

// Centres along one axis of the grid: lanes of size 0 hold no view and take
// the cursor without moving it.
std::vector<double> lane_centres(const std::vector<double>& sizes, double start, double available, double scale,
                                 std::size_t used) {
  double total = 0.0;
  for (double s : sizes) total += s;
  // `used` is unsigned, so 0 − 1 would wrap to a huge count.
  const double gaps = kCellGap * static_cast<double>(used > 0 ? used - 1 : 0);
  // Centres the lanes in the area. Widths 100 and 30 at scale 0.5 with one gap take 93 of 233, so
  // the cursor starts at 32 + 70 = 102 and the centres are 127 and 187.5. Lanes that exceed the
  // area start at the margin and run over the far side.
  double cursor = start + std::max(available - (total * scale + gaps), 0.0) / 2.0;
  std::vector<double> centres;
  for (double s : sizes) {
    if (s > 0.0) {
      centres.push_back(cursor + s * scale / 2.0);
      cursor += s * scale + kCellGap;
    } else {
      centres.push_back(cursor);
    }
  }
  return centres;
}

}  // namespace

// The pointer is owned by `scenes` and is null when there is no base scene. A missing or null
// explode entry falls back to the base.
const ProjectionScene* scene_for_view(const ViewScenes& scenes, const View& view) {
  if (view.explode && std::isfinite(*view.explode) && *view.explode > kNoExplode) {
    const auto it = scenes.by_explode.find(explode_key(*view.explode));
    if (it != scenes.by_explode.end() && it->second) return it->second.get();
  }
  return scenes.base.get();
}

Extent view_extent(const DrawingDocument& document, const View& view, const ViewScenes& scenes,
                   const ArrangementServices& services) {
  // A detail is sized by its circle alone, so it needs neither frame nor scene.
  if (view.type == ViewKind::kDetail) {
    if (!view.radius) return {20.0, 20.0};
    return {2.0 * *view.radius, 2.0 * *view.radius};
  }
  const auto frame = services.view_frame ? services.view_frame(document, view) : std::nullopt;
  if (!frame) return kUnmeasured;
  const ProjectionScene* scene = scene_for_view(scenes, view);
  if (scene == nullptr || !std::isfinite(scene->min.x)) return kUnmeasured;
  double x_lo = std::numeric_limits<double>::infinity(), x_hi = -x_lo, y_lo = x_lo, y_hi = -x_lo;
  // The three bits of `corner` choose min or max per axis; 5 means max x, min y, max z. A linear
  // projection of a box has its extremes at corners, so eight points suffice: a 100 × 40 × 50 box
  // seen from the front gives 100 × 50.
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 p{(corner & 1) ? scene->max.x : scene->min.x, (corner & 2) ? scene->max.y : scene->min.y,
                    (corner & 4) ? scene->max.z : scene->min.z};
    const double x = dot(p, frame->x_axis), y = dot(p, frame->y_axis);
    x_lo = std::min(x_lo, x);
    x_hi = std::max(x_hi, x);
    y_lo = std::min(y_lo, y);
    y_hi = std::max(y_hi, y);
  }
  // std::min and std::max keep the old bound when the new value is NaN, so if no corner projects
  // to a number the bounds stay inverted and are caught here.
  if (!(x_lo <= x_hi) || !(y_lo <= y_hi)) return kUnmeasured;
  return {x_hi - x_lo, y_hi - y_lo};
}

std::vector<SheetRect> placed_view_rects(const DrawingDocument& document, std::size_t view_index,
                                         std::string_view sheet_id, const ViewScenes& scenes,
                                         const ArrangementServices& services) {
  std::vector<SheetRect> rects;
  for (std::size_t i = 0; i < document.views.size(); ++i) {
    const View& v = document.views[i];
    // Skipping the view itself lets a placed view be tested for a new spot without colliding with
    // its old one.
    if (i == view_index || !v.position) continue;
    if (DrawingDocument::view_sheet(document.sheets, v) != sheet_id) continue;
    const Extent e = view_extent(document, v, scenes, services);
    const double s = view_scale(document, v);
    const double hw = e.width * s / 2.0, hh = e.height * s / 2.0;
    const auto [x, y] = *v.position;
    rects.push_back({x - hw, y - hh, x + hw, y + hh});
  }
  return rects;
}

bool view_rect_is_free(const DrawingDocument& document, std::size_t view_index, const SheetRect& rect,
                       const ViewScenes& scenes, const ArrangementServices& services) {
  // Throws std::out_of_range for an index outside the document's views.
  const View& view = document.views.at(view_index);
  const PaperSize paper = view_paper(document, view);
  const double w = paper.width, h = paper.height;
  const auto [x0, y0, x1, y1] = rect;
  // Written as a negated test so that NaN coordinates are refused too.
  if (!(x0 >= kFrame && y0 >= kFrame && x1 <= w - kFrame && y1 <= h - kFrame)) return false;
  // The comparisons are strict, so a rectangle may touch the cleared zone: its lower edge may sit
  // at y = 55, but not at 52.
  if (x0 < w - kFrame + kTitleClear && x1 > w - kTitleWidth - kFrame - kTitleClear && y0 < kTitleTop + kTitleClear &&
      y1 > kFrame - kTitleClear) {
    return false;
  }
  const std::string sheet = DrawingDocument::view_sheet(document.sheets, view);
  for (const SheetRect& r : placed_view_rects(document, view_index, sheet, scenes, services)) {
    // Two rectangles clash when they come closer than the clearance on both axes; enough distance
    // on one is sufficient. With a neighbour ending at x = 120, a start at 136 is refused (136.8 >
    // 136) and 137 passes.
    if (r[2] + kViewClearance > x0 && x1 + kViewClearance > r[0] && r[3] + kViewClearance > y0 &&
        y1 + kViewClearance > r[1]) {
      return false;
    }
  }
  return true;
}

Point2 find_free_view_position(const DrawingDocument& document, std::size_t view_index, const ViewScenes& scenes,
                               const ArrangementServices& services) {
  const View& view = document.views.at(view_index);
  const PaperSize paper = view_paper(document, view);
  const double w = paper.width, h = paper.height;
  const double s = view_scale(document, view);
  const Extent e = view_extent(document, view, scenes, services);
  const double hw = e.width * s / 2.0, hh = e.height * s / 2.0;
  const Point2 centre{w / 2.0, h / 2.0};
  // Bounds for the view's centre, hence the half sizes. A 40 × 20 view on A4 landscape starts at
  // (52, 168).
  const double top = h - kMargin - hh, bottom = kFrame + hh;
  const double left = kMargin + hw, right = w - kFrame - hw;
  if (!(top >= bottom) || !(right >= left)) return centre;
  // Both loops are bounded by the sheet's size over the 5 mm step.
  for (double y = top; y >= bottom; y -= kStep) {
    for (double x = left; x <= right; x += kStep) {
      if (view_rect_is_free(document, view_index, {x - hw, y - hh, x + hw, y + hh}, scenes, services)) {
        return {x, y};
      }
    }
  }
  // Reached when no candidate is free; this spot is not tested, so the view may overlap others.
  return centre;
}

std::vector<std::string> fit_views_on_sheet(DrawingDocument& document, const ViewScenes& scenes, double reserve,
                                            const ArrangementServices& services) {
  // Turns NaN as well as negative values into no reserve.
  if (!(reserve > 0.0)) reserve = 0.0;
  const Sheet* first_sheet = document.sheets.empty() ? nullptr : &document.sheets.front();
  const SheetSize size = first_sheet && first_sheet->size ? *first_sheet->size : document.sheet.size;
  const SheetOrientation orientation =
      first_sheet && first_sheet->orientation ? *first_sheet->orientation : document.sheet.orientation;
  const PaperSize paper = sheet_paper_size(size, orientation);
  const std::string first_id = DrawingDocument::sheet_ids(document).front();
  const bool third_angle = document.sheet.projection == ProjectionAngle::kThirdAngle;

  std::vector<Cell> grid;
  std::vector<std::size_t> iso, free;
  for (std::size_t i = 0; i < document.views.size(); ++i) {
    const View& v = document.views[i];
    // Views that already have a position are left alone here, but still count as obstacles in the
    // free-spot search.
    if (v.position || DrawingDocument::view_sheet(document.sheets, v) != first_id) continue;
    if (v.type != ViewKind::kStandard || !v.orientation) {
      free.push_back(i);
    } else if (*v.orientation == ViewOrientation::kIso) {
      iso.push_back(i);
    } else {
      // Dereferencing is sound because iso, the one orientation without a cell, was taken out
      // above.
      const auto [column, row] = *grid_cell(*v.orientation, third_angle);
      // A second view of the same orientation finds its cell held and is placed by the search
      // instead.
      if (held(grid, column, row)) {
        free.push_back(i);
      } else {
        grid.push_back({i, column, row});
      }
    }
  }
  // Runs after the loop above so that the other standard views have their cells first, whatever
  // the document's order.
  for (std::size_t i : iso) {
    const auto& cells = third_angle ? kIsoThird : kIsoFirst;
    const auto it = std::ranges::find_if(cells, [&](const auto& c) { return !held(grid, c.first, c.second); });
    const auto cell = it != cells.end() ? *it : std::pair<std::int32_t, std::int32_t>{3, 1};
    grid.push_back({i, cell.first, cell.second});
  }
  std::sort(free.begin(), free.end());
  // Leaves before a scale is stored, so a document with nothing to place stays unchanged.
  if (grid.empty() && free.empty()) return {};

  std::vector<Extent> extents;
  for (const View& v : document.views) extents.push_back(view_extent(document, v, scenes, services));
  std::vector<double> widths, heights;
  // High below low makes both lane counts 0 when the grid is empty.
  std::int32_t c_lo = 0, c_hi = -1, r_lo = 0, r_hi = -1;
  if (!grid.empty()) {
    const auto [cmin, cmax] = std::ranges::minmax(grid, {}, &Cell::column);
    const auto [rmin, rmax] = std::ranges::minmax(grid, {}, &Cell::row);
    c_lo = cmin.column, c_hi = cmax.column, r_lo = rmin.row, r_hi = rmax.row;
  }
  // Lanes between occupied ones are kept at size 0: front and back alone give columns 0 to 2 with
  // an empty middle.
  widths.assign(static_cast<std::size_t>(c_hi - c_lo + 1), 0.0);
  heights.assign(static_cast<std::size_t>(r_hi - r_lo + 1), 0.0);
  for (const Cell& c : grid) {
    double& w = widths[static_cast<std::size_t>(c.column - c_lo)];
    double& h = heights[static_cast<std::size_t>(c.row - r_lo)];
    w = std::max(w, extents[c.view].width);
    h = std::max(h, extents[c.view].height);
  }
  const auto used = [](const std::vector<double>& v) {
    return static_cast<std::size_t>(std::ranges::count_if(v, [](double x) { return x > 0.0; }));
  };
  const std::size_t nc = used(widths), nr = used(heights);
  double sum_w = 0.0, sum_h = 0.0;
  for (double w : widths) sum_w += w;
  for (double h : heights) sum_h += h;
  // 64 is the 32 mm margin on both sides; 104 is 72 below plus 32 above.
  const double aw = paper.width - 64.0 - reserve, ah = paper.height - 104.0;
  const double gaps_c = kCellGap * static_cast<double>(nc > 0 ? nc - 1 : 0);
  const double gaps_r = kCellGap * static_cast<double>(nr > 0 ? nr - 1 : 0);
  // On A4 with lane widths 100 and 30 this gives (233 − 28) / 130 = 1.58, and heights 50 and 40
  // give (106 − 28) / 90 = 0.87; the smaller leads to scale 0.5. The floor on the divisor prevents
  // division by zero.
  const double fit_x = (aw - gaps_c) / std::max(sum_w, 0.000000001);
  const double fit_y = (ah - gaps_r) / std::max(sum_h, 0.000000001);
  const double fit = std::isnan(fit_x) ? fit_y : std::isnan(fit_y) ? fit_x : std::min(fit_x, fit_y);
  const auto step = std::ranges::find_if(kStandardScales, [&](double s) { return fit >= s; });
  // Guards the uses of `step`, which is the end iterator when the fit is below the series; a NaN
  // fit counts as below.
  const bool below_series = !(fit >= kSmallestStandard);

  std::vector<std::string> warnings;
  std::optional<Scale> set = first_sheet && first_sheet->scale ? first_sheet->scale : document.sheet.scale;
  double scale;
  if (set) {
    scale = set->value;
    // Tolerates 0.1 % of excess: at a fit of 0.9995 a scale of 1 passes silently.
    if (scale > 1.001 * fit) {
      const double suggested = below_series ? fit : *step;
      const auto text = [&](double s) { return services.format_scale ? services.format_scale(s) : std::string(); };
      warnings.push_back("the views do not fit the sheet at " + text(scale) + "; a scale of " + text(suggested) +
                         " or smaller would");
    }
  } else {
    // Below the series the fit itself is used. It turns negative when the gaps alone exceed the
    // area, hence the positive floor.
    scale = below_series ? std::max(fit, 0.000001) : *step;
    // Stored before the free views are placed, since their search reads its scales from the
    // document.
    document.sheet.scale = Scale{scale};
  }

  const std::vector<double> columns = lane_centres(widths, kMargin, aw, scale, nc);
  const std::vector<double> rows = lane_centres(heights, kGridBottom, ah, scale, nr);
  for (const Cell& c : grid) {
    document.views[c.view].position = Pair{round4(columns[static_cast<std::size_t>(c.column - c_lo)]),
                                           round4(rows[static_cast<std::size_t>(c.row - r_lo)])};
  }
  // Comes after the grid so that its views are obstacles; a view placed here becomes one for the
  // next.
  for (std::size_t i : free) {
    const Point2 p = find_free_view_position(document, i, scenes, services);
    document.views[i].position = Pair{round4(p.x), round4(p.y)};
  }
  return warnings;
}

}  // namespace vantorel::core::drawing
