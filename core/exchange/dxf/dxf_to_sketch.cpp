// The conversion walks the drawing once into a working list of (shape,
// construction) pairs in millimetres, moves it to the chosen origin, drops
// zero-length and duplicate curves, welds the end points of open curves and
// makes the sketch entities. f is millimetres per drawing unit times the
// scale option; "tol" is the weld tolerance in millimetres.
#include "core/exchange/dxf/dxf_to_sketch.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include "base/number_text.hpp"
#include "base/saturating_cast.hpp"
#include "core/exchange/dxf/dxf_drawing.hpp"
#include "core/exchange/dxf/dxf_routines.hpp"
#include "core/exchange/exchange_limits.hpp"
#include "core/part/material/white_space.hpp"
#include "core/sketch/curves/curve_entities.hpp"
#include "core/sketch/curves/curve_tolerances.hpp"
#include "core/sketch/curves/spline.hpp"
#include "core/sketch/text/text_outlines.hpp"

namespace vantorel::core::exchange {
namespace {

using sketch::Curve2d;
using sketch::Point2;
using WorkItem = std::pair<DxfShape, bool>;

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void scale_shape(DxfShape& shape, double f) {
  const auto s = [f](Point2& p) { p = {p.x * f, p.y * f}; };
  if (auto* curve = std::get_if<Curve2d>(&shape)) {
    if (auto* line = std::get_if<Curve2d::Line>(&curve->kind)) {
      s(line->start);
      s(line->end);
    } else if (auto* arc = std::get_if<Curve2d::Arc>(&curve->kind)) {
      s(arc->center);
      arc->radius *= f;
    } else if (auto* e = std::get_if<Curve2d::Ellipse>(&curve->kind)) {
      s(e->center);
      s(e->major);
      s(e->minor);
    } else if (auto* chain = std::get_if<Curve2d::Bezier>(&curve->kind)) {
      for (auto& seg : chain->segments) {
        for (auto& hp : seg) {
          hp.wx *= f;
          hp.wy *= f;
        }
      }
    }
  } else if (auto* point = std::get_if<DxfPoint>(&shape)) {
    point->x *= f;
    point->y *= f;
  } else if (auto* text = std::get_if<DxfText>(&shape)) {
    text->x *= f;
    text->y *= f;
    text->height *= f;
  }
}

struct Extent {
  bool empty = true;
  double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;

  void add(Point2 p) {
    if (std::isnan(p.x) || std::isnan(p.y)) return;
    if (empty) {
      min_x = max_x = p.x;
      min_y = max_y = p.y;
      empty = false;
      return;
    }
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
};

Extent curve_extent(const std::vector<WorkItem>& items) {
  Extent extent;
  for (const auto& [shape, flag] : items) {
    const auto* curve = std::get_if<Curve2d>(&shape);
    if (curve == nullptr) continue;
    const double tol = std::max(curve->size(), sketch::kMinSize) * sketch::kBoxSampling;
    for (const sketch::CurveSample& s : curve->tessellate(tol)) extent.add(s.point);
  }
  return extent;
}

// Six rounded coordinates and the curve kind.
// Duplicate curves: a curve repeats a kept one when it is of the same kind
// and its start, end and middle each lie within the duplicate distance d of
// the kept curve's (in either direction). Kept curves are filed under the
// grid cells (side d) of their start and end, once per direction, so a
// lookup visits the 3 x 3 cells around each end (81 buckets) and compares
// real distances: curves that merely share an end, or lie within one cell,
// are never taken for each other. A bucket is filed under its key's hash
// alone: keys that share a hash only add candidates the distances refuse
// (a curve within d of a kept one is filed under a neighbouring key), and a
// drawing's curves each take two small entries instead of two keys and two
// lists.
using CurveKey = std::array<std::int64_t, 5>;
std::uint64_t curve_key_hash(const CurveKey& k) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (const std::int64_t v : k) h = (h ^ static_cast<std::uint64_t>(v)) * 0x100000001B3ull;
  return h;
}

struct CurveEnds {
  Point2 start, end, mid;
  std::int64_t kind = 0;
};

CurveEnds curve_ends(const Curve2d& curve) {
  return {curve.point_at(0.0), curve.point_at(1.0), curve.point_at(0.5), static_cast<std::int64_t>(curve.kind.index())};
}

class DuplicateIndex {
 public:
  // `expected` curves at most are filed.
  DuplicateIndex(double tol, std::size_t expected) : d_(std::max(tol, kMinDuplicateTolerance)) {
    kept_.reserve(expected);
    buckets_.reserve(2 * expected);
  }

  // Files the curve unless it repeats one filed before; answers whether it was new.
  bool insert(const Curve2d& curve) {
    const CurveEnds e = curve_ends(curve);
    if (repeats(e)) return false;
    const std::size_t at = kept_.size();
    kept_.push_back(e);
    buckets_.emplace(curve_key_hash(key(e.start, e.end, e.kind)), at);
    buckets_.emplace(curve_key_hash(key(e.end, e.start, e.kind)), at);
    return true;
  }

 private:
  std::int64_t cell(double v) const { return base::saturating_cast<std::int64_t>(std::floor(v / d_)); }
  CurveKey key(Point2 a, Point2 b, std::int64_t kind) const { return {cell(a.x), cell(a.y), cell(b.x), cell(b.y), kind}; }
  // The neighbouring cell; a cell saturated at the end of the range has
  // none beyond it.
  static std::int64_t beside(std::int64_t c, int step) {
    if (step > 0 && c == std::numeric_limits<std::int64_t>::max()) return c;
    if (step < 0 && c == std::numeric_limits<std::int64_t>::min()) return c;
    return c + step;
  }
  bool near(Point2 a, Point2 b) const { return std::hypot(a.x - b.x, a.y - b.y) <= d_; }

  bool same(const CurveEnds& a, const CurveEnds& b) const {
    if (a.kind != b.kind || !near(a.mid, b.mid)) return false;
    return (near(a.start, b.start) && near(a.end, b.end)) || (near(a.start, b.end) && near(a.end, b.start));
  }

  bool repeats(const CurveEnds& e) const {
    const CurveKey centre = key(e.start, e.end, e.kind);
    for (int i = 0; i < 81; ++i) {
      const CurveKey k{beside(centre[0], i % 3 - 1), beside(centre[1], i / 3 % 3 - 1),
                       beside(centre[2], i / 9 % 3 - 1), beside(centre[3], i / 27 - 1), e.kind};
      const auto [first, last] = buckets_.equal_range(curve_key_hash(k));
      for (auto it = first; it != last; ++it)
        if (same(kept_[it->second], e)) return true;
    }
    return false;
  }

  double d_;
  std::vector<CurveEnds> kept_;
  std::unordered_multimap<std::uint64_t, std::size_t> buckets_;
};

part::SketchPoint sp(Point2 p) { return {p.x, p.y}; }

std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < count && at < text.size(); ++k) {
    const auto b = static_cast<unsigned char>(text[at]);
    at += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  }
  return text.substr(0, std::min(at, text.size()));
}

part::TextAlign sketch_align(DxfTextAlign a) {
  switch (a) {
    case DxfTextAlign::kCenter: return part::TextAlign::kCenter;
    case DxfTextAlign::kRight: return part::TextAlign::kRight;
    case DxfTextAlign::kLeft: break;
  }
  return part::TextAlign::kLeft;
}

struct Builder {
  DxfConversion& out;
  SketchIdCounters ids;

  void add(part::SketchEntity entity) {
    out.counts[std::string(part::entity_type_name(entity))] += 1;
    out.entities.push_back(std::move(entity));
  }

  // `ends` holds the welded start and end of an open curve.
  void curve(const Curve2d& c, bool construction, std::optional<std::pair<Point2, Point2>> ends) {
    Point2 start = c.point_at(0.0), end = c.point_at(1.0);
    const bool is_ellipse = std::holds_alternative<Curve2d::Ellipse>(c.kind);
    if (ends && !is_ellipse) {
      // Ellipse ends are never moved, so they are not counted either.
      if (std::hypot(ends->first.x - start.x, ends->first.y - start.y) > 0.0) {
        out.merged_points += 1;
        start = ends->first;
      }
      if (std::hypot(ends->second.x - end.x, ends->second.y - end.y) > 0.0) {
        out.merged_points += 1;
        end = ends->second;
      }
    }
    if (std::holds_alternative<Curve2d::Line>(c.kind)) {
      add(part::LineEntity{next_sketch_id(ids, "l"), sp(start), sp(end), construction, std::nullopt});
    } else if (const auto* arc = std::get_if<Curve2d::Arc>(&c.kind)) {
      if (!ends) {
        add(part::CircleEntity{next_sketch_id(ids, "c"), sp(arc->center), arc->radius, construction, std::nullopt});
      } else if (arc->sweep > 0.0) {
        add(part::ArcEntity{next_sketch_id(ids, "a"), sp(arc->center), sp(start), sp(end), construction, std::nullopt});
      } else {
        add(part::ArcEntity{next_sketch_id(ids, "a"), sp(arc->center), sp(end), sp(start), construction, std::nullopt});
      }
    } else if (is_ellipse) {
      const std::string_view prefix = ends ? "ea" : "e";
      add(sketch::entity_from_curve(c, next_sketch_id(ids, prefix), construction, "ellipse"));
    } else {
      spline(std::get<Curve2d::Bezier>(c.kind), construction, start, end);
    }
  }

  void spline(const Curve2d::Bezier& chain, bool construction, Point2 start, Point2 end) {
    sketch::BsplineData b = sketch::bezier_chain_to_bspline(chain.segments);
    part::SplineEntity s;
    s.id = next_sketch_id(ids, "s");
    s.kind = part::SplineKind::kControl;
    for (const Point2& p : b.points) s.points.push_back(sp(p));
    if (!s.points.empty()) {
      s.points.front() = sp(start);
      s.points.back() = sp(end);
    }
    s.degree = static_cast<std::uint32_t>(b.degree);
    const bool keep_knots =
        b.weights.has_value() || b.knots != sketch::spline_knot_vector(b.points.size(), b.degree, false);
    if (keep_knots) s.knots = std::move(b.knots);
    s.weights = std::move(b.weights);
    s.construction = construction;
    add(std::move(s));
  }

  void text(const DxfText& t, bool construction) {
    if (!(t.height > 0.0) || part::trim_white_space(t.text).empty()) return;
    part::TextEntity e;
    e.id = next_sketch_id(ids, "t");
    e.at = {t.x, t.y};
    e.text = t.text;
    e.height = t.height;
    e.angle = std::round(t.rotation * kTextAngleResolution) / kTextAngleResolution;
    e.align = sketch_align(t.align);
    e.construction = construction;
    const auto laid_out = sketch::text_entity_outlines(e);
    const std::string head = "text \"" + first_characters(t.text, 30) + "\"";
    if (!laid_out) {
      out.warnings.push_back(head + " skipped: " + laid_out.error());
      return;
    }
    if (!laid_out.value().missing.empty()) {
      out.warnings.push_back(head + ": characters without a glyph in the bundled font were left out");
    }
    add(std::move(e));
  }
};

struct ValueBounds {
  std::uint64_t at_least = 0;
  std::uint64_t at_most = 0;
};

// Bounds of what the kept sketch writes, found from the shapes' defining
// points alone, without measuring a curve. Every sample of a curve lies in
// the box of its defining points (a line's ends, an arc's or an ellipse's
// axes about its centre, a Bezier chain's control points while every weight
// is positive), so the drawing's extent, and with it the weld tolerance, is
// at most that of the box. A curve whose ends lie farther apart than that
// tolerance is never dropped as zero-length: its measured length runs
// through both ends. Duplicates lie with their middles within the
// tolerance, so the curves are joined into groups by neighbouring grid
// cells of their middles (per kind): every group holding a curve proven
// long keeps one curve at least, of its group's fewest values. Nullopt when
// a shape holds a number that is not finite or a weight that is not
// positive, whose extent is not bounded so.
std::optional<ValueBounds> value_bounds(const std::vector<WorkItem>& items, const DxfImportOptions& options,
                                        const DxfEarlyStop& early) {
  Extent box;
  bool finite = true;
  const auto add = [&](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) finite = false;
    box.add({x, y});
  };
  for (const auto& [shape, flag] : items) {
    const auto* curve = std::get_if<Curve2d>(&shape);
    if (curve == nullptr) continue;
    if (const auto* line = std::get_if<Curve2d::Line>(&curve->kind)) {
      add(line->start.x, line->start.y);
      add(line->end.x, line->end.y);
    } else if (const auto* arc = std::get_if<Curve2d::Arc>(&curve->kind)) {
      const double r = std::fabs(arc->radius);
      add(arc->center.x - r, arc->center.y - r);
      add(arc->center.x + r, arc->center.y + r);
    } else if (const auto* e = std::get_if<Curve2d::Ellipse>(&curve->kind)) {
      const double rx = std::fabs(e->major.x) + std::fabs(e->minor.x);
      const double ry = std::fabs(e->major.y) + std::fabs(e->minor.y);
      add(e->center.x - rx, e->center.y - ry);
      add(e->center.x + rx, e->center.y + ry);
    } else if (const auto* chain = std::get_if<Curve2d::Bezier>(&curve->kind)) {
      if (chain->segments.empty()) return std::nullopt;
      for (const auto& seg : chain->segments) {
        if (seg.empty()) return std::nullopt;
        for (const auto& hp : seg) {
          if (!(hp.w > 0.0) || !std::isfinite(hp.w)) return std::nullopt;
          add(hp.wx / hp.w, hp.wy / hp.w);
        }
      }
    }
    if (!finite) return std::nullopt;
  }
  const double reach = box.empty ? 0.0
                                 : std::max({std::fabs(box.min_x), std::fabs(box.max_x), std::fabs(box.min_y),
                                             std::fabs(box.max_y)});
  // Room for the rounding of the origin move and of the measured lengths.
  const double slack = 1e-9 * (1.0 + reach);
  double tol = kWeldToleranceFloor;
  if (options.tolerance) {
    tol = *options.tolerance;
  } else if (!box.empty) {
    tol = std::max(kWeldToleranceFloor, kWeldToleranceRelative * std::hypot(box.max_x - box.min_x, box.max_y - box.min_y));
  }
  tol = tol * (1.0 + 1e-6) + slack;
  if (!std::isfinite(tol)) return std::nullopt;

  ValueBounds bounds;
  struct Member {
    std::size_t cell = 0;
    std::uint64_t fewest = 0;
    bool long_enough = false;
  };
  std::vector<Member> members;
  std::vector<std::size_t> parent;  // of the grid cells
  std::unordered_map<std::uint64_t, std::vector<std::pair<std::array<std::int64_t, 3>, std::size_t>>> cells;
  const double side = std::max(tol, kMinDuplicateTolerance);
  const auto cell_of = [&](const std::array<std::int64_t, 3>& key, bool make) -> std::optional<std::size_t> {
    const std::uint64_t h = curve_key_hash({key[0], key[1], key[2], 0, 0});
    if (!make) {
      const auto found = cells.find(h);
      if (found == cells.end()) return std::nullopt;
      for (const auto& [k, at] : found->second)
        if (k == key) return at;
      return std::nullopt;
    }
    auto& bucket = cells[h];
    for (const auto& [k, at] : bucket)
      if (k == key) return at;
    bucket.emplace_back(key, parent.size());
    parent.push_back(parent.size());
    return parent.size() - 1;
  };
  const auto cell = [&](double v) { return base::saturating_cast<std::int64_t>(std::floor(v / side)); };
  const auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (const auto& [shape, construction] : items) {
    if (const auto* p = std::get_if<DxfPoint>(&shape)) {
      const std::uint64_t v = early.values(part::PointEntity{"p1", {p->x, p->y}, construction, std::nullopt});
      bounds.at_least += v;
      bounds.at_most += v;
      continue;
    }
    if (const auto* t = std::get_if<DxfText>(&shape)) {
      // A text may be left out, so it counts towards the upper bound only.
      part::TextEntity e;
      e.id = "t1";
      e.at = {t->x, t->y};
      e.text = t->text;
      e.height = t->height;
      e.angle = std::round(t->rotation * kTextAngleResolution) / kTextAngleResolution;
      e.align = sketch_align(t->align);
      e.construction = construction;
      bounds.at_most += early.values(e);
      continue;
    }
    const auto* curve = std::get_if<Curve2d>(&shape);
    if (curve == nullptr) continue;
    // What the curve writes if it is kept: the count does not hang on the
    // welded coordinates, and whether an arc or an ellipse is closed not on
    // the origin move (a chain writes the same either way).
    DxfConversion scratch;
    Builder builder{scratch, {}};
    const Point2 start = curve->point_at(0.0), end = curve->point_at(1.0), mid = curve->point_at(0.5);
    const bool closed = !std::holds_alternative<Curve2d::Bezier>(curve->kind) && sketch::curve_is_closed(*curve);
    builder.curve(*curve, construction,
                  closed ? std::nullopt : std::optional<std::pair<Point2, Point2>>(std::pair(start, end)));
    const std::uint64_t fewest = early.values(scratch.entities.front());
    bounds.at_most += fewest;
    double shortest = std::hypot(end.x - start.x, end.y - start.y);
    if (const auto* arc = std::get_if<Curve2d::Arc>(&curve->kind)) shortest = std::fabs(arc->sweep) * arc->radius;
    const auto kind = static_cast<std::int64_t>(curve->kind.index());
    const std::array<std::int64_t, 3> key{cell(mid.x), cell(mid.y), kind};
    members.push_back({*cell_of(key, true), fewest, std::isfinite(shortest) && shortest > 2.0 * tol});
  }
  // Curves whose middles lie in neighbouring cells may be duplicates.
  for (const auto& [h, bucket] : cells) {
    for (const auto& [key, at] : bucket) {
      for (int i = 0; i < 9; ++i) {
        const std::int64_t x = key[0] + (i % 3 - 1), y = key[1] + (i / 3 - 1);
        if ((i % 3 != 1 && (key[0] == INT64_MAX || key[0] == INT64_MIN)) ||
            (i / 3 != 1 && (key[1] == INT64_MAX || key[1] == INT64_MIN)))
          continue;
        if (auto other = cell_of({x, y, key[2]}, false)) parent[root(*other)] = root(at);
      }
    }
  }
  std::vector<std::uint64_t> group_fewest(parent.size(), UINT64_MAX);
  std::vector<bool> group_kept(parent.size(), false);
  for (const Member& m : members) {
    const std::size_t r = root(m.cell);
    group_fewest[r] = std::min(group_fewest[r], m.fewest);
    if (m.long_enough) group_kept[r] = true;
  }
  for (std::size_t r = 0; r < parent.size(); ++r)
    if (group_kept[r]) bounds.at_least += group_fewest[r];
  return bounds;
}

base::Result<DxfConversion, std::string> read_drawing_to_sketch(DxfDrawing& drawing, const DxfImportOptions& options,
                                                                const DxfEarlyStop* early_stop) {

  std::optional<std::string_view> unit_option;
  if (options.units) unit_option = *options.units;
  auto units = dxf_units(drawing.insunits, unit_option);
  if (!units) return base::Err(std::move(units.error()));

  const double scale = options.scale.value_or(1.0);
  if (!(std::isfinite(scale) && scale > 0.0)) return base::Err("scale must be > 0 (got " + base::plain_number(scale) + ")");
  const double f = units.value().mm_per_unit * scale;

  const std::vector<DxfLayerSummary> summary = summarize_layers(drawing);
  if (options.layers) {
    for (const std::string& name : *options.layers) {
      const bool known = std::any_of(summary.begin(), summary.end(), [&](const DxfLayerSummary& r) { return r.name == name; });
      if (!known) return base::Err("the file has no layer '" + name + "'");
    }
  }
  std::set<std::string, std::less<>> visible, declared;
  for (const DxfLayerSummary& r : summary) {
    if (!r.frozen && !r.off) visible.insert(r.name);
  }
  for (const DxfLayer& l : drawing.layers) declared.insert(l.name);

  DxfConversion out;
  out.units = units.value().unit;
  out.scale_to_mm = f;
  out.warnings = drawing.warnings;
  out.skipped = drawing.skipped;

  const std::vector<std::string> no_names;
  const std::vector<std::string>& construction_layers = options.construction_layers ? *options.construction_layers : no_names;
  std::vector<WorkItem> items;
  items.reserve(drawing.entities.size());
  // Shapes move into the working list, and every list is let go once the
  // next holds its content, so the conversion holds about one copy of the
  // drawing at a time.
  for (DxfEntity& e : drawing.entities) {
    const bool take = options.layers ? contains(*options.layers, e.layer)
                                     : visible.contains(e.layer) || !declared.contains(e.layer);
    if (!take) continue;
    if (std::holds_alternative<DxfPoint>(e.shape) && options.points != true) {
      out.skipped["POINT"] += 1;
      continue;
    }
    if (std::holds_alternative<DxfText>(e.shape) && options.text == false) {
      out.skipped["TEXT (text import off)"] += 1;
      continue;
    }
    DxfShape shape = std::move(e.shape);
    scale_shape(shape, f);
    items.emplace_back(std::move(shape), contains(construction_layers, e.layer));
  }
  std::vector<DxfEntity>().swap(drawing.entities);

  if (!options.units && !units.value().file_unit) {
    out.warnings.push_back("the file does not state its units ($INSUNITS); millimetres are assumed");
  }

  const std::string origin = options.origin.value_or("file");
  const bool origin_known = origin == "file" || origin == "min" || origin == "center";
  if (early_stop != nullptr && origin_known && !(options.tolerance && !(*options.tolerance >= 0.0))) {
    const std::optional<ValueBounds> bounds = value_bounds(items, options, *early_stop);
    if (bounds && early_stop->stop(bounds->at_least, bounds->at_most)) {
      out.stopped = true;
      out.values_at_least = bounds->at_least;
      out.values_at_most = bounds->at_most;
      return out;
    }
  }
  const Extent extent = curve_extent(items);
  double dx = 0.0, dy = 0.0;
  if (origin == "min") {
    if (!extent.empty) {
      dx = -extent.min_x;
      dy = -extent.min_y;
    }
  } else if (origin == "center") {
    if (!extent.empty) {
      dx = -(extent.min_x + extent.max_x) / 2.0;
      dy = -(extent.min_y + extent.max_y) / 2.0;
    }
  } else if (origin != "file") {
    return base::Err("origin must be file, center or min (got '" + origin + "')");
  }
  if (dx != 0.0 || dy != 0.0) translate_shapes(items, dx, dy);

  double tol = kWeldToleranceFloor;
  if (options.tolerance) {
    tol = *options.tolerance;
  } else if (!extent.empty) {
    const double diagonal = std::hypot(extent.max_x - extent.min_x, extent.max_y - extent.min_y);
    tol = std::max(kWeldToleranceFloor, kWeldToleranceRelative * diagonal);
  }
  if (!(tol >= 0.0)) return base::Err(std::string("tolerance must be ≥ 0"));

  std::vector<std::pair<Curve2d, bool>> curves;
  std::vector<WorkItem> others;
  curves.reserve(items.size());  // a curve at most for each item
  {  // the index of kept curves is let go before welding
    DuplicateIndex kept(tol, items.size());
    for (auto& [shape, construction] : items) {
      auto* curve = std::get_if<Curve2d>(&shape);
      if (curve == nullptr) {
        others.emplace_back(std::move(shape), construction);
        continue;
      }
      if (curve->length() <= tol) {
        out.skipped["zero-length"] += 1;
        continue;
      }
      if (!kept.insert(*curve)) {
        out.duplicates += 1;
        continue;
      }
      curves.emplace_back(std::move(*curve), construction);
    }
  }
  std::vector<WorkItem>().swap(items);

  std::vector<WeldPoint> weld;
  weld.reserve(2 * curves.size());
  std::vector<bool> closed(curves.size());
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const Curve2d& c = curves[i].first;
    closed[i] = sketch::curve_is_closed(c);
    if (closed[i]) continue;
    const bool preferred = std::holds_alternative<Curve2d::Arc>(c.kind) || std::holds_alternative<Curve2d::Ellipse>(c.kind);
    const Point2 a = c.point_at(0.0), b = c.point_at(1.0);
    weld.push_back(WeldPoint{a.x, a.y, preferred});
    weld.push_back(WeldPoint{b.x, b.y, preferred});
  }
  const std::vector<Point2> welded = weld_points(weld, tol);
  std::vector<WeldPoint>().swap(weld);

  // One entity at most for each curve, point and text: reserved exactly, as
  // a list grown by doubling would hold up to twice the sketch's entities.
  out.entities.reserve(curves.size() + others.size());
  Builder builder{out, {}};
  std::size_t w = 0;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    std::optional<std::pair<Point2, Point2>> ends;
    if (!closed[i]) {
      ends = std::pair(welded[w], welded[w + 1]);
      w += 2;
    }
    builder.curve(curves[i].first, curves[i].second, ends);
    curves[i].first = Curve2d{};  // its entity holds it now
  }
  for (const auto& [shape, construction] : others) {
    if (const auto* p = std::get_if<DxfPoint>(&shape)) {
      builder.add(part::PointEntity{next_sketch_id(builder.ids, "p"), {p->x, p->y}, construction, std::nullopt});
    } else if (const auto* t = std::get_if<DxfText>(&shape)) {
      builder.text(*t, construction);
    }
  }
  if (out.entities.empty()) return base::Err(std::string("nothing to import (no supported entities on the selected layers)"));
  return out;
}

}  // namespace

base::Result<DxfConversion, std::string> dxf_to_sketch(std::span<const std::uint8_t> bytes,
                                                       const DxfImportOptions& options,
                                                       const DxfEarlyStop* early_stop) {
  auto read = read_dxf(bytes);
  if (!read) return base::Err(std::move(read.error()));
  return read_drawing_to_sketch(read.value(), options, early_stop);
}

base::Result<DxfConversion, std::string> dxf_to_sketch(std::vector<std::uint8_t>&& bytes,
                                                       const DxfImportOptions& options,
                                                       const DxfEarlyStop* early_stop) {
  auto read = read_dxf(bytes);
  std::vector<std::uint8_t>().swap(bytes);
  if (!read) return base::Err(std::move(read.error()));
  return read_drawing_to_sketch(read.value(), options, early_stop);
}

}  // namespace vantorel::core::exchange
