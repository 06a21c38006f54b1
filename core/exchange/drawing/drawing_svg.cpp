// SVG of one laid-out sheet in millimetres. The sheet's y axis points up and
// SVG's down, so every y is written as H − y (H the sheet height); x stays.
// Items are grouped by layer, the groups in the layers' order, the items of
// a group in sheet order; each group carries its layer's pen.
#include <cmath>
#include <numbers>

#include "core/drawing/layout/text_metrics.hpp"
#include "core/exchange/drawing/drawing_export.hpp"
#include "core/exchange/drawing/export_text.hpp"
#include "core/exchange/drawing/sheet_pens_impl.hpp"

namespace vantorel::core::exchange {
namespace {

using drawing::PlanePoint;

// Rough bytes per item, to reserve the file once.
constexpr std::size_t kSvgBytesPerItem = 80;

// Whether an SVG reader's default white-space handling would change the
// text: it drops leading and trailing blanks and joins runs of them, so that
// the blank that starts a text placed after another ("Ø10" then " THRU") is
// lost. Only such texts say that their blanks are kept.
bool blanks_collapse(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  if (text.empty()) return false;
  if (blank(text.front()) || blank(text.back())) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ' ' && blank(text[i])) return true;
    if (i > 0 && blank(text[i]) && blank(text[i - 1])) return true;
  }
  return false;
}

class SvgWriter {
 public:
  SvgWriter(std::string& out, double height) : out_(out), height_(height) {}

  // Writes one element; false when it was left out (nothing of it stays).
  bool item(const drawing::SheetItem& item) {
    if (!shape_is_finite(item.shape)) return false;
    const std::size_t mark = out_.size();
    overflow_ = false;
    std::visit([&](const auto& shape) { draw(shape); }, item.shape);
    if (!overflow_) return true;
    out_.resize(mark);
    return false;
  }

  void number(double v) {
    if (!append_export_number(out_, v)) overflow_ = true;
  }

 private:
  void down(double y) { number(height_ - y); }

  void points(const std::vector<PlanePoint>& pts) {
    for (std::size_t i = 0; i < pts.size(); ++i) {
      if (i > 0) out_.push_back(' ');
      number(pts[i].x);
      out_.push_back(',');
      down(pts[i].y);
    }
  }

  void draw(const drawing::SheetLine& s) {
    out_ += "<line x1=\"";
    number(s.a.x);
    out_ += "\" y1=\"";
    down(s.a.y);
    out_ += "\" x2=\"";
    number(s.b.x);
    out_ += "\" y2=\"";
    down(s.b.y);
    out_ += "\"/>\n";
  }

  void draw(const drawing::SheetPolyline& s) {
    out_ += s.closed ? "<polygon points=\"" : "<polyline points=\"";
    points(s.pts);
    out_ += "\"/>\n";
  }

  void draw(const drawing::SheetArc& s) {
    const double a0 = s.start * std::numbers::pi / 180.0;
    const double a1 = (s.start + s.sweep) * std::numbers::pi / 180.0;
    out_ += "<path d=\"M";
    number(s.c.x + s.r * std::cos(a0));
    out_.push_back(' ');
    down(s.c.y + s.r * std::sin(a0));
    out_ += " A";
    number(s.r);
    out_.push_back(' ');
    number(s.r);
    // With y flipped, SVG's sweep flag 0 runs counter-clockwise on the
    // sheet; a clockwise (negative) sweep needs flag 1 to draw its own side.
    out_ += std::abs(s.sweep) > 180.0 ? " 0 1 " : " 0 0 ";
    out_ += s.sweep < 0.0 ? "1 " : "0 ";
    number(s.c.x + s.r * std::cos(a1));
    out_.push_back(' ');
    down(s.c.y + s.r * std::sin(a1));
    out_ += "\"/>\n";
  }

  void draw(const drawing::SheetCircle& s) {
    out_ += "<circle cx=\"";
    number(s.c.x);
    out_ += "\" cy=\"";
    down(s.c.y);
    out_ += "\" r=\"";
    number(s.r);
    out_ += "\"/>\n";
  }

  void draw(const drawing::SheetText& s) {
    out_ += "<text x=\"";
    number(s.p.x);
    out_ += "\" y=\"";
    down(s.p.y);
    out_ += "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"";
    number(s.h / drawing::kCapHeightPerEm);
    out_ += "\" text-anchor=\"";
    out_ += drawing::anchor_name(s.anchor);
    out_ += "\" fill=\"#000\" stroke=\"none\"";
    if (s.bold) out_ += " font-weight=\"bold\"";
    if (blanks_collapse(s.text)) out_ += " xml:space=\"preserve\"";
    if (s.rot != 0.0) {
      out_ += " transform=\"rotate(";
      number(-s.rot);
      out_.push_back(' ');
      number(s.p.x);
      out_.push_back(' ');
      down(s.p.y);
      out_ += ")\"";
    }
    out_.push_back('>');
    append_xml_text(out_, s.text);
    out_ += "</text>\n";
  }

  void draw(const drawing::SheetFill& s) {
    out_ += "<polygon points=\"";
    points(s.pts);
    out_ += "\" fill=\"#000\" stroke=\"none\"/>\n";
  }

  std::string& out_;
  double height_;
  bool overflow_ = false;
};

}  // namespace

DrawingExport write_drawing_svg(const drawing::RenderedSheet& sheet, std::string_view title) {
  DrawingExport result;
  std::string& out = result.bytes;
  out.reserve(512 + 2 * title.size() + kSvgBytesPerItem * sheet.items.size());
  const double width = written_extent(sheet.width);
  const double height = written_extent(sheet.height);
  SvgWriter svg(out, height);

  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  svg.number(width);
  out += "mm\" height=\"";
  svg.number(height);
  out += "mm\" viewBox=\"0 0 ";
  svg.number(width);
  out.push_back(' ');
  svg.number(height);
  out += "\">\n<title>";
  append_xml_text(out, title);
  out += "</title>\n<rect x=\"0\" y=\"0\" width=\"";
  svg.number(width);
  out += "\" height=\"";
  svg.number(height);
  out += "\" fill=\"#ffffff\"/>\n";

  for (std::size_t layer = 0; layer < kSheetLayerCount; ++layer) {
    const auto sheet_layer = static_cast<drawing::SheetLayer>(layer);
    const LayerPen& pen = layer_pen(sheet_layer);
    const std::size_t group_start = out.size();
    out += "<g id=\"";
    out += pen.group_id;
    out += "\" fill=\"none\" stroke=\"#000\" stroke-width=\"";
    svg.number(pen.width);
    out += "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
    if (!pen.dash.empty()) {
      out += " stroke-dasharray=\"";
      for (std::size_t i = 0; i < pen.dash.size(); ++i) {
        if (i > 0) out.push_back(' ');
        svg.number(pen.dash[i]);
      }
      out.push_back('"');
    }
    out += ">\n";
    std::size_t written = 0;
    for (const drawing::SheetItem& item : sheet.items) {
      if (written_layer(item.layer) != sheet_layer) continue;
      if (svg.item(item)) {
        ++written;
      } else {
        ++result.left_out;
      }
    }
    if (written == 0) {
      out.resize(group_start);
    } else {
      out += "</g>\n";
    }
  }
  out += "</svg>\n";
  return result;
}

}  // namespace vantorel::core::exchange
