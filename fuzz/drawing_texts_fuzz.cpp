// The texts that users and AI clients write into drawings, under mutation:
// references, tolerance classes, datum references, and whole annotation and
// dimension records laid out against a fixed view.
//
// Every line of an input is tried as a reference against a fixture view, as
// a tolerance class at the size read from the next line, and as a datum
// reference. An input that reads as an annotation is laid out by the
// annotation pass on a sheet holding the fixture view; one that reads as a
// dimension is measured and composed, and each is laid out on a whole sheet
// with a front view and a section of it. Checks:
//   * nothing throws, and every refusal is one of the known sentences;
//   * a split reference's base is the trimmed reference or its head;
//   * accepted fits have finite limits with upper ≥ lower;
//   * accepted datum references hold 1 to 3 of A–Z and '-';
//   * the pass leaves only "annotation <id>: …" warnings, and items tagged
//     with that annotation.
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/drawing/annotations/annotation_pass.hpp"
#include "core/drawing/annotations/bom_table.hpp"
#include "core/drawing/annotations/gdt.hpp"
#include "core/drawing/dimensions/dimension_measure.hpp"
#include "core/drawing/dimensions/iso286.hpp"
#include "core/drawing/dimensions/references.hpp"
#include "core/drawing/layout/text_metrics.hpp"
#include "core/drawing/sheets/layout_sheet.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace drawing = vantorel::core::drawing;
using drawing::PlanePoint;

long g_resolved = 0;
long g_fits = 0;
long g_annotations = 0;
long g_dimensions = 0;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }

struct FixtureEdge {
  std::string id;
  std::uint8_t shape;
  PlanePoint a;
  PlanePoint b;
  std::optional<PlanePoint> center;
  std::optional<double> radius;
};

const std::vector<FixtureEdge> kEdges = {
    {"b0:e0", 0, {-20, 10}, {20, 10}, {}, {}},
    {"b0:e1", 0, {-20, -10}, {20, -10}, {}, {}},
    {"b0:e2", 1, {5, 0}, {5, 0}, PlanePoint{0, 0}, 5.0},
    {"b0:e3", 2, {10, 0}, {0, -10}, PlanePoint{0, 0}, 10.0},
    {"b0:e4", 4, {-15, 0}, {-15, 0}, {}, {}},
    {"b0:e5", 0, {0, 0}, {10, 10}, {}, {}},
    {"s1/pin2.b0:e7", 3, {1, 1}, {2, 3}, {}, {}},
    {"s1/pin3.b0:e8", 0, {-20, -10}, {-20, 10}, {}, {}},
};

drawing::BomRows fixture_bom() {
  drawing::BomRows rows;
  drawing::BomRow s1;
  s1.item = "1";
  s1.components = {"s1"};
  drawing::BomRow pin;
  pin.item = "1.2";
  pin.level = 1;
  pin.components = {"s1/pin2"};
  rows.top = {s1};
  rows.indented = {s1, pin};
  rows.flat = {pin};
  return rows;
}

void check_reference(std::string_view text, std::span<const std::uint8_t> input) {
  const drawing::SplitReference split = drawing::split_point_suffix(text);
  if (split.suffix == drawing::PointSuffix::kNone) {
    expect(text.find(split.base) != std::string_view::npos, "base is not part of the reference", input);
  } else {
    expect(split.base.size() < text.size(), "a suffix took nothing off", input);
  }
  auto r = drawing::resolve_ref_point(kEdges, text);
  if (r) {
    ++g_resolved;
  } else {
    expect(starts_with(r.error(), "no projected edge '") || ends_with(r.error(), "so it has no centre"),
           "unexpected reference refusal: " + r.error(), input);
  }
  (void)drawing::edge_component_path(text);
}

void check_fit(std::string_view text, double size, std::span<const std::uint8_t> input) {
  auto r = drawing::iso286_limits(text, size);
  if (r) {
    ++g_fits;
    expect(std::isfinite(r.value().upper) && std::isfinite(r.value().lower) && r.value().upper >= r.value().lower,
           "fit limits out of order", input);
    (void)drawing::format_deviation(r.value().upper, 3);
    return;
  }
  const std::string& e = r.error();
  expect(ends_with(e, "' is not a tolerance class like H7 or g6") ||
             ends_with(e, "' needs a deviation letter (e.g. H7, g6)") || e == "fits need a positive nominal size" ||
             starts_with(e, "ISO 286 fits are tabulated up to 500 mm (size ") ||
             starts_with(e, "tolerance grade IT") || starts_with(e, "tolerance class '"),
         "unexpected fit refusal: " + e, input);
}

void check_datum(std::string_view text, std::span<const std::uint8_t> input) {
  auto r = drawing::parse_datum_refs(text);
  if (r) {
    const std::string& l = r.value().letters;
    expect(!l.empty() && l.size() <= 3, "datum letters of a bad length", input);
    for (char c : l) expect((c >= 'A' && c <= 'Z') || c == '-', "datum letters outside A-Z and '-'", input);
  } else {
    expect(starts_with(r.error(), "unknown datum modifier '") || starts_with(r.error(), "datum reference '"),
           "unexpected datum refusal: " + r.error(), input);
  }
  const double w = drawing::datum_cell_width(text);
  expect(std::isfinite(w) && w >= 7, "datum cell narrower than its minimum", input);
  expect(drawing::text_width(text, 3.5) >= 0, "negative text width", input);
}

void lay_out_annotation(const drawing::Annotation& a, std::span<const std::uint8_t> input) {
  ++g_annotations;
  drawing::DrawingDocument document;
  drawing::View view;
  view.id = "v1";
  document.views.push_back(view);
  document.annotations.push_back(a);
  const std::vector<drawing::ViewOnSheet> views = {
      {"v1", drawing::ViewMapping{{200, 150}, {0, 0}, 2}, drawing::ViewBox{{160, 130}, {240, 170}},
       drawing::ViewReferences::over(kEdges)}};
  const std::map<std::string, drawing::DimensionTextAnchor, std::less<>> texts = {
      {"d1", drawing::DimensionTextAnchor{{100, 50}, 90}}};
  // A second copy arranged with the first, so balloons meet a neighbour.
  drawing::Annotation twin = a;
  twin.id = a.id + "-twin";
  document.annotations.push_back(twin);
  const drawing::BomRows bom = fixture_bom();
  drawing::AnnotationPassInputs in{document, "s1", views, texts, &bom, 420};
  drawing::SheetBuilder builder;
  drawing::OccupiedList occupied;
  drawing::seed_occupied(occupied, {}, 420, 297);
  drawing::add_bom_table_boxes(in, occupied);
  drawing::add_fixed_balloon_boxes(in, occupied);
  const auto centres = drawing::arrange_sheet_balloons(in, occupied);
  in.balloon_centres = &centres;
  std::vector<std::string> warnings;
  drawing::run_annotation_pass(in, builder, occupied, warnings);
  expect(warnings.size() <= 2, "more than one warning for one annotation", input);
  for (const std::string& w : warnings) {
    expect(starts_with(w, "annotation " + a.id), "warning without its annotation: " + w, input);
    expect(builder.items.empty(), "a failed annotation drew items", input);
  }
  for (const drawing::SheetItem& item : builder.items) {
    expect((item.ann == a.id || item.ann == twin.id) && !item.dim && !item.ref, "item with the wrong tags", input);
  }
}

void measure(const drawing::Dimension& d, std::span<const std::uint8_t> input) {
  ++g_dimensions;
  auto r = drawing::resolve_dimension(d, kEdges);
  if (!r) {
    expect(!r.error().empty(), "dimension refused without a sentence", input);
    return;
  }
  const drawing::DimensionText& t = r.value().text;
  expect(drawing::measure_dimension_text(t) >= 0, "negative text width", input);
  drawing::SheetBuilder builder;
  drawing::draw_dimension_text(builder, {100, 100}, drawing::TextAlignment::kMiddle, r.value().value, t);
  (void)drawing::dimension_text_line(t);
}

// The whole sheet around one mutated annotation or dimension: a front view
// of the fixture edges and a section of it, with the fixture BOM.
void lay_out_sheet(const drawing::DrawingDocument& base, std::span<const std::uint8_t> input) {
  drawing::DrawingDocument document = base;
  drawing::View front;
  front.id = "v1";
  front.orientation = drawing::ViewOrientation::kFront;
  drawing::View section;
  section.id = "v2";
  section.type = drawing::ViewKind::kSection;
  section.parent = "v1";
  section.plane = drawing::SectionPlane{};
  document.views = {front, section};
  auto projection = std::make_shared<drawing::ViewProjection>();
  for (const FixtureEdge& e : kEdges) {
    projection->edges.push_back({e.id, e.shape, e.a, e.b, e.center, e.radius, {}});
    projection->pieces.push_back({drawing::SheetLine{e.a, e.b}, e.id, true, 0});
  }
  projection->circles.push_back({{0, 0}, {}, {}, 5, true, true, true});
  projection->hatch = std::vector<std::vector<PlanePoint>>{{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}};
  projection->min = {-20, -10};
  projection->max = {20, 10};
  std::vector<drawing::PlacedView> placed(2);
  placed[0].view = front;
  placed[0].projection = projection;
  placed[0].position = {150, 150};
  placed[1].view = section;
  placed[1].projection = projection;
  placed[1].position = {280, 150};
  drawing::LayoutSources sources;
  sources.bom_rows = fixture_bom();
  const drawing::RenderedSheet sheet = drawing::layout_sheet(document, placed, {{"v2", "A"}}, 0, "s1", 1, sources);
  expect(sheet.views.size() == 2, "a placed view went missing", input);
  for (const std::string& w : sheet.warnings) expect(starts_with(w, "annotation "), "unexpected warning: " + w, input);
  (void)drawing::write_rendered_sheet_json(sheet);
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const std::vector<double> sizes = vantorel::fuzz::doubles_from(input);
  for (std::size_t i = 0; i < lines.size() && i < 64; ++i) {
    check_reference(lines[i], input);
    double size = 25;
    if (i + 1 < lines.size()) {
      const std::string next(lines[i + 1]);
      char* end = nullptr;
      const double parsed = std::strtod(next.c_str(), &end);
      if (end != next.c_str()) size = parsed;
    }
    check_fit(lines[i], size, input);
    if (i < sizes.size()) check_fit(lines[i], sizes[i], input);
    check_datum(lines[i], input);
  }
  if (auto a = drawing::Annotation::deserialize(text)) {
    lay_out_annotation(a.value(), input);
    drawing::DrawingDocument document;
    document.annotations = {a.value()};
    lay_out_sheet(document, input);
  }
  if (auto d = drawing::Dimension::deserialize(text)) {
    measure(d.value(), input);
    drawing::DrawingDocument document;
    document.dimensions = {d.value()};
    lay_out_sheet(document, input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(drawing_texts) {
  const int code = vantorel::fuzz::run(argc, argv, "drawing_texts", one);
  std::fprintf(stderr, "drawing_texts: %ld references resolved, %ld fits, %ld annotations, %ld dimensions\n",
               g_resolved, g_fits, g_annotations, g_dimensions);
  return code;
}
