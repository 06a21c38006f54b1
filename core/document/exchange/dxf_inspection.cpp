/*
 * Turns a DXF drawing into a DxfReport and that report into JSON. inspect_dxf reads the file and
 * hands its bytes to inspect_dxf_bytes, which parses them, settles one factor to millimetres and
 * then walks the entities once, filling counts, extents and preview together. Reading, parsing and
 * the unit check come before the report is started, so a failure there returns an error and no
 * partial report. dxf_report_json works from the report alone.
 */
#include "core/document/exchange/dxf_inspection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/json/writer.hpp"
#include "core/document/files/input_file.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using operation::OpError;

// The sign is dropped, so a full turn in either direction counts; the 1e-9 rad margin absorbs
// rounding in the sweep.
bool full_turn(double sweep) { return std::fabs(std::fabs(sweep) - 2.0 * std::numbers::pi) < 1e-9; }

std::string kind_name(const exchange::DxfShape& shape) {
  if (std::holds_alternative<exchange::DxfPoint>(shape)) return "point";
  if (std::holds_alternative<exchange::DxfText>(shape)) return "text";
  // Points and texts have returned by now; std::get would throw for a further kind of shape that
  // had no branch above.
  const sketch::Curve2d& c = std::get<sketch::Curve2d>(shape);
  if (std::holds_alternative<sketch::Curve2d::Line>(c.kind)) return "line";
  if (const auto* a = std::get_if<sketch::Curve2d::Arc>(&c.kind)) return full_turn(a->sweep) ? "circle" : "arc";
  if (const auto* e = std::get_if<sketch::Curve2d::Ellipse>(&c.kind)) return full_turn(e->sweep) ? "ellipse" : "elliptical_arc";
  return "spline";
}

// False for a missing code as well as for 0 or another code outside the list.
bool known_unit_code(std::optional<std::int64_t> code) {
  static constexpr std::int64_t kCodes[] = {1, 2, 4, 5, 6, 7, 9, 10, 12, 13, 14};
  return code && std::find(std::begin(kCodes), std::end(kCodes), *code) != std::end(kCodes);
}

}  // namespace

base::Result<DxfReport, OpError> inspect_dxf(const std::string& path, const std::optional<std::string>& units,
                                             std::optional<double> scale) {
  auto bytes = read_input_file(path);
  // A read error keeps its own code, while parse and unit errors become kBadRequest.
  if (!bytes) return base::Err(bytes.error());
  return inspect_dxf_bytes(bytes.value(), units, scale);
}

base::Result<DxfReport, OpError> inspect_dxf_bytes(std::span<const std::uint8_t> bytes, const std::optional<std::string>& units,
                                                   std::optional<double> scale) {
  auto drawing = exchange::read_dxf(bytes);
  if (!drawing) return base::Err(OpError::make(ErrorCode::kBadRequest, drawing.error()));
  const exchange::DxfDrawing& d = drawing.value();
  auto unit = exchange::dxf_units(d.insunits, units ? std::optional<std::string_view>(*units) : std::nullopt);
  if (!unit) return base::Err(OpError::make(ErrorCode::kBadRequest, unit.error()));
  double s = unit.value().mm_per_unit;
  // The caller's scale multiplies the unit's factor: cm with scale 2 gives 10 * 2 = 20 mm per
  // drawing unit.
  if (scale) s *= *scale;

  DxfReport report;
  report.version = d.version;
  report.binary = d.binary;
  report.units = unit.value().file_unit;
  report.layers = exchange::summarize_layers(d);
  report.skipped = d.skipped;
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The box starts inside out, so the first number on an axis sets both its ends, and min_x stays
  // infinite when nothing was measured.
  double min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
  const auto widen = [&](double x, double y) {
    if (!std::isnan(x)) min_x = std::min(min_x, x), max_x = std::max(max_x, x);
    if (!std::isnan(y)) min_y = std::min(min_y, y), max_y = std::max(max_y, y);
  };
  std::uint64_t budget = kDxfPreviewPoints;
  bool preview_cut = false;
  for (const exchange::DxfEntity& e : d.entities) {
    report.counts[kind_name(e.shape)] += 1;
    if (const auto* p = std::get_if<exchange::DxfPoint>(&e.shape)) {
      widen(p->x * s, p->y * s);
      continue;
    }
    if (const auto* t = std::get_if<exchange::DxfText>(&e.shape)) {
      widen(t->x * s, t->y * s);
      widen(t->x * s, (t->y + t->height) * s);
      continue;
    }
    const sketch::Curve2d& c = std::get<sketch::Curve2d>(e.shape);
    DxfPreviewPolyline line{e.layer, {}};
    // The tolerance follows the curve's size, 0.2 for a size of 100, with a floor of 1e-6 for a
    // curve of no size. It is in drawing units, since s is applied to the samples afterwards.
    for (const sketch::CurveSample& sample : c.tessellate(std::max(0.002 * c.size(), 1e-6))) {
      line.points.push_back({sample.point.x * s, sample.point.y * s});
      widen(sample.point.x * s, sample.point.y * s);
    }
    // A polyline goes in whole or not at all. One that does not fit uses no budget: with 3 points
    // left, a 5-point curve is dropped and a later 2-point line still gets in.
    if (line.points.size() <= budget) {
      // Must come before the move, which empties line.points.
      budget -= line.points.size();
      report.preview.push_back(std::move(line));
    } else {
      preview_cut = true;
    }
  }
  report.warnings = d.warnings;
  if (!units && !known_unit_code(d.insunits))
    report.warnings.push_back("the file does not state its units ($INSUNITS); millimetres are assumed");
  if (preview_cut) report.warnings.push_back("the preview shows part of the drawing");
  if (std::isfinite(min_x)) report.extents = std::array<std::array<double, 2>, 2>{{{min_x, min_y}, {max_x, max_y}}};
  return report;
}

std::string dxf_report_json(const DxfReport& r) {
  base::json::Writer w;
  const auto point = [&](const std::array<double, 2>& p) {
    w.begin_array();
    w.f64(p[0]);
    w.f64(p[1]);
    w.end_array();
  };
  w.begin_object();
  if (r.version) {
    w.key("version");
    w.string(*r.version);
  }
  w.key("binary");
  w.boolean(r.binary);
  if (r.units) {
    w.key("units");
    w.string(*r.units);
  }
  // Layers, counts and preview are written even when empty, so a reader can rely on these keys.
  w.key("layers");
  w.begin_array();
  for (const auto& l : r.layers) {
    w.begin_object();
    w.key("name");
    w.string(l.name);
    w.key("entities");
    w.u64(l.entities);
    if (l.color) {
      w.key("color");
      w.i64(*l.color);
    }
    // Written only when true: a missing frozen or off key means false.
    if (l.frozen) {
      w.key("frozen");
      w.boolean(true);
    }
    if (l.off) {
      w.key("off");
      w.boolean(true);
    }
    w.end_object();
  }
  w.end_array();
  w.key("counts");
  w.begin_object();
  for (const auto& [k, n] : r.counts) {
    w.key(k);
    w.u64(n);
  }
  w.end_object();
  if (!r.skipped.empty()) {
    w.key("skipped");
    w.begin_object();
    for (const auto& [k, n] : r.skipped) {
      w.key(k);
      w.u64(n);
    }
    w.end_object();
  }
  if (r.extents) {
    w.key("extents");
    w.begin_array();
    point((*r.extents)[0]);
    point((*r.extents)[1]);
    w.end_array();
  }
  if (!r.warnings.empty()) {
    w.key("warnings");
    w.begin_array();
    for (const auto& t : r.warnings) w.string(t);
    w.end_array();
  }
  w.key("preview");
  w.begin_array();
  for (const auto& p : r.preview) {
    w.begin_object();
    w.key("layer");
    w.string(p.layer);
    w.key("points");
    w.begin_array();
    for (const auto& q : p.points) point(q);
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.text();
}

}  // namespace vantorel::core::document
