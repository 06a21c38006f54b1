// ASCII DXF R12 of one laid-out sheet: HEADER (version, millimetres, extents
// and limits), TABLES (three line types, seven layers, one text style), an
// empty BLOCKS section, ENTITIES (one per item, in sheet order) and EOF.
// Sheet and DXF both have y up, so coordinates are written as they are; z is
// always the literal 0.
#include <cmath>

#include "core/exchange/drawing/drawing_export.hpp"
#include "core/exchange/drawing/export_text.hpp"
#include "core/exchange/drawing/sheet_pens_impl.hpp"

namespace vantorel::core::exchange {
namespace {

using drawing::PlanePoint;

// Bytes of header and tables, and rough bytes per entity, to reserve once.
constexpr std::size_t kDxfFixedBytes = 1600;
// Only a reservation: ten items reserve 1600 + 10 * 120 = 2800 bytes, and a longer text simply
// grows the string.
constexpr std::size_t kDxfBytesPerItem = 120;

// The elements are a view of an array that must live as long as the table, which is why the
// patterns are constants of their own.
struct LineType {
  std::string_view name;
  std::string_view description;
  std::span<const double> elements;  // dash positive, gap negative, mm
};

constexpr double kDashed[] = {3.0, -1.5};
constexpr double kCenter[] = {8.0, -1.5, 1.5, -1.5};
constexpr LineType kLineTypes[] = {
    {"CONTINUOUS", "Solid line", {}},
    {"DASHED", "__ __ __", kDashed},
    {"CENTER", "____ _ ____", kCenter},
};

// The colour is kept as text because it is written unchanged as a group value. The line type must
// be one of the names in kLineTypes.
struct Layer {
  std::string_view name;
  std::string_view color;
  std::string_view line_type;
};

// Entities refer to these layers by name, so the names must match the dxf_layer values that
// layer_pen returns.
constexpr Layer kLayers[] = {
    {"VISIBLE", "7", "CONTINUOUS"}, {"HIDDEN", "8", "DASHED"}, {"CENTER", "1", "CENTER"},
    {"DIM", "3", "CONTINUOUS"},     {"TEXT", "7", "CONTINUOUS"}, {"BORDER", "7", "CONTINUOUS"},
    {"HATCH", "9", "CONTINUOUS"},
};

// An angle in degrees as DXF's 0 ≤ a < 360.
double normalized_degrees(double a) {
  // fmod keeps the sign of its first argument, so -90 stays -90 and becomes 270 by the addition;
  // 370 gives 10 and 360 gives 0.
  const double r = std::fmod(a, 360.0);
  return r < 0.0 ? r + 360.0 : r;
}

// Appends to a string owned by the caller, which must outlive the writer. Numbers that cannot be
// written raise a flag instead of stopping, and item() uses the flag to take back a half-written
// entity.
class DxfWriter {
 public:
  explicit DxfWriter(std::string& out) : out_(out) {}

  void group(std::int32_t code, std::string_view value) { write_dxf_group(out_, code, value); }

  // One group of a number, written in place.
  void number(std::int32_t code, double value) {
    // An empty group ends in a line break. Removing it lets the number be appended directly behind
    // the code line, without a temporary string, and the break is put back afterwards.
    write_dxf_group(out_, code, {});
    out_.pop_back();
    if (!append_export_number(out_, value)) overflow_ = true;
    out_.push_back('\n');
  }

  // Writes one entity; false when it was left out (nothing of it stays).
  bool item(const drawing::SheetItem& item) {
    if (!shape_is_finite(item.shape)) return false;
    // A number can fail after several groups are already out, so the length before the entity is
    // kept for the way back.
    const std::size_t mark = out_.size();
    // Clears what an earlier entity or the header may have left, so the flag speaks for this item
    // alone.
    overflow_ = false;
    const std::string_view layer = layer_pen(item.layer).dxf_layer;
    // Picks the draw overload by the shape's type; a new shape type in the variant will not
    // compile until it has one.
    std::visit([&](const auto& shape) { draw(shape, layer); }, item.shape);
    if (!overflow_) return true;
    // Cutting back to the mark removes the entity's groups, including those that were written
    // without trouble.
    out_.resize(mark);
    return false;
  }

 private:
  // The codes of one point lie ten apart: 10 gives 10, 20 and 30, and 11 gives 11, 21 and 31.
  void point(std::int32_t code, PlanePoint p) {
    number(code, p.x);
    number(code + 10, p.y);
    group(code + 20, "0");
  }

  void draw(const drawing::SheetLine& s, std::string_view layer) {
    group(0, "LINE");
    group(8, layer);
    point(10, s.a);
    point(11, s.b);
  }

  void draw(const drawing::SheetPolyline& s, std::string_view layer) {
    // Nothing is written for a single point, and item() still returns true, so such a polyline is
    // not counted as left out.
    if (s.pts.size() < 2) return;
    group(0, "POLYLINE");
    group(8, layer);
    group(66, "1");
    // The point of the POLYLINE itself is a placeholder at the origin; the real positions follow
    // in the VERTEX entities, up to SEQEND.
    point(10, {});
    group(70, s.closed ? "1" : "0");
    for (const PlanePoint& p : s.pts) {
      group(0, "VERTEX");
      group(8, layer);
      point(10, p);
    }
    group(0, "SEQEND");
    group(8, layer);
  }

  void draw(const drawing::SheetArc& s, std::string_view layer) {
    group(0, "ARC");
    group(8, layer);
    point(10, s.c);
    number(40, s.r);
    // A DXF arc always runs counter-clockwise from 50 to 51, so a clockwise
    // sweep starts at its far end.
    const double from = s.sweep < 0.0 ? s.start + s.sweep : s.start;
    // With start 90 and sweep -90 the arc is written from 0 to 90, which covers the same curve.
    const double to = s.sweep < 0.0 ? s.start : s.start + s.sweep;
    number(50, normalized_degrees(from));
    number(51, normalized_degrees(to));
  }

  void draw(const drawing::SheetCircle& s, std::string_view layer) {
    group(0, "CIRCLE");
    group(8, layer);
    point(10, s.c);
    number(40, s.r);
  }

  void draw(const drawing::SheetText& s, std::string_view layer) {
    group(0, "TEXT");
    group(8, layer);
    point(10, s.p);
    number(40, s.h);
    // Same approach as in number(): the line break is taken off so that the converted text lands
    // on the value line.
    write_dxf_group(out_, 1, {});
    out_.pop_back();
    append_dxf_text(out_, s.text);
    out_.push_back('\n');
    if (s.rot != 0.0) number(50, s.rot);
    // Centred and end-anchored text needs the second point, which is the one readers align to; for
    // start-anchored text the first point is enough.
    if (s.anchor != drawing::TextAnchor::kStart) {
      group(72, format_int(s.anchor == drawing::TextAnchor::kMiddle ? 1 : 2));
      point(11, s.p);
    }
  }

  void draw(const drawing::SheetFill& s, std::string_view layer) {
    if (s.pts.size() < 3) return;
    group(0, "SOLID");
    group(8, layer);
    // A SOLID is written with four corners, so a triangle repeats its third point: index 3 falls
    // back to 2.
    for (std::int32_t i = 0; i < 4; ++i) point(10 + i, s.pts[i < 3 || s.pts.size() > 3 ? i : 2]);
  }

  std::string& out_;
  bool overflow_ = false;
};

void write_header(DxfWriter& dxf, double width, double height) {
  dxf.group(0, "SECTION");
  dxf.group(2, "HEADER");
  dxf.group(9, "$ACADVER");
  dxf.group(1, "AC1009");
  dxf.group(9, "$INSUNITS");
  dxf.group(70, "4");
  // The lower corners are zero and the upper ones the sheet size, so extents and limits describe
  // the same rectangle.
  for (const std::string_view corner : {"$EXTMIN", "$EXTMAX", "$LIMMIN", "$LIMMAX"}) {
    const bool max = corner.ends_with("MAX");
    dxf.group(9, corner);
    dxf.number(10, max ? width : 0.0);
    dxf.number(20, max ? height : 0.0);
  }
  dxf.group(9, "$LTSCALE");
  dxf.group(40, "1");
  dxf.group(0, "ENDSEC");
}

// Line types come before the layers that name them. The counts of both tables are taken from the
// arrays, so adding a row needs no second edit.
void write_tables(DxfWriter& dxf) {
  dxf.group(0, "SECTION");
  dxf.group(2, "TABLES");

  dxf.group(0, "TABLE");
  dxf.group(2, "LTYPE");
  dxf.group(70, format_int(std::size(kLineTypes)));
  for (const LineType& type : kLineTypes) {
    double total = 0.0;
    // The pattern length counts gaps as well as dashes: 3 + 1.5 = 4.5 for DASHED and 8 + 1.5 + 1.5
    // + 1.5 = 12.5 for CENTER.
    for (const double e : type.elements) total += std::abs(e);
    dxf.group(0, "LTYPE");
    dxf.group(2, type.name);
    dxf.group(70, "0");
    dxf.group(3, type.description);
    dxf.group(72, "65");
    dxf.group(73, format_int(static_cast<std::int32_t>(type.elements.size())));
    dxf.number(40, total);
    for (const double e : type.elements) dxf.number(49, e);
  }
  dxf.group(0, "ENDTAB");

  dxf.group(0, "TABLE");
  dxf.group(2, "LAYER");
  dxf.group(70, format_int(std::size(kLayers)));
  for (const Layer& layer : kLayers) {
    dxf.group(0, "LAYER");
    dxf.group(2, layer.name);
    dxf.group(70, "0");
    dxf.group(62, layer.color);
    dxf.group(6, layer.line_type);
  }
  dxf.group(0, "ENDTAB");

  dxf.group(0, "TABLE");
  dxf.group(2, "STYLE");
  dxf.group(70, "1");
  dxf.group(0, "STYLE");
  dxf.group(2, "STANDARD");
  dxf.group(70, "0");
  // Height 0 means the style fixes none, so the height written with a text entity applies.
  dxf.group(40, "0");
  dxf.group(41, "1");
  dxf.group(50, "0");
  dxf.group(71, "0");
  dxf.group(42, "3.5");
  dxf.group(3, "txt");
  dxf.group(4, "");
  dxf.group(0, "ENDTAB");

  dxf.group(0, "ENDSEC");
}

}  // namespace

DrawingExport write_drawing_dxf(const drawing::RenderedSheet& sheet) {
  DrawingExport result;
  // The writer appends to the result's own bytes through this reference, so nothing is copied at
  // the end.
  std::string& out = result.bytes;
  out.reserve(kDxfFixedBytes + kDxfBytesPerItem * sheet.items.size());
  DxfWriter dxf(out);
  write_header(dxf, written_extent(sheet.width), written_extent(sheet.height));
  write_tables(dxf);
  dxf.group(0, "SECTION");
  dxf.group(2, "BLOCKS");
  dxf.group(0, "ENDSEC");
  dxf.group(0, "SECTION");
  dxf.group(2, "ENTITIES");
  for (const drawing::SheetItem& item : sheet.items) {
    // A left-out item does not end the export; the caller learns the number from left_out.
    if (!dxf.item(item)) ++result.left_out;
  }
  dxf.group(0, "ENDSEC");
  dxf.group(0, "EOF");
  return result;
}

}  // namespace vantorel::core::exchange
