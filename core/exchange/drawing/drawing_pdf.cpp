// PDF 1.4 of laid-out sheets, written by hand: objects 1–5 (catalogue, page
// tree, the two standard fonts, document information), then per sheet i its
// page 6 + 2i and content stream 7 + 2i, the cross-reference table and the
// trailer. The content scales user space to millimetres once ("cm") and then
// writes the sheet's numbers as they are. A pen state (width, dash) is kept
// per page so that only changes are written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "base/saturating_cast.hpp"
#include "core/drawing/layout/text_metrics.hpp"
#include "core/exchange/drawing/drawing_export.hpp"
#include "core/exchange/drawing/export_text.hpp"
#include "core/exchange/drawing/sheet_pens_impl.hpp"
#include "core/exchange/exchange_limits.hpp"

namespace vantorel::core::exchange {
namespace {

using drawing::PlanePoint;

// 72 / 25.4: points per millimetre.
constexpr double kPointsPerMm = 2.834645669291339;
// Handle length of a quarter circle of radius 1: 4/3 · tan(π/8).
constexpr double kQuarterCircleHandle = 0.5522847498307933;
// A pattern no layer has, so that the first stroke of a page sets its own.
constexpr double kNoDash[] = {-1.0};
// Objects before the first page: catalogue, pages, two fonts, information.
constexpr std::uint64_t kFixedObjects = 5;
// Rough bytes per item, to reserve the content buffer once.
constexpr std::size_t kContentBytesPerItem = 64;

struct Pen {
  double width = -1.0;
  std::span<const double> dash = kNoDash;
};

bool same_dash(std::span<const double> a, std::span<const double> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The advance of a text in 1/1000 em, character by character as the literal
// string maps them (a byte that is not UTF-8 is its Latin-1 character).
double text_units(std::string_view text, bool bold) {
  const auto& ascii = bold ? drawing::bold_widths : drawing::regular_widths;
  std::uint64_t sum = 0;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    if (c >= 32 && c <= 126) {
      sum += ascii[c - 32];
    } else if (const auto glyph = drawing::latin1_glyph_metrics(c)) {
      sum += bold ? glyph->bold_width : glyph->width;
    } else {
      sum += drawing::kFallbackAdvance;
    }
  }
  return static_cast<double>(sum);
}

// One page's content stream; `overflow` records that a number written since
// the last reset was not finite.
class PageContent {
 public:
  explicit PageContent(std::string& out) : out_(out) {}

  // Writes one item; false when it was left out (nothing of it stays).
  bool item(const drawing::SheetItem& item) {
    if (!shape_is_finite(item.shape)) return false;
    const std::size_t mark = out_.size();
    const Pen saved = pen_;
    overflow_ = false;
    std::visit([&](const auto& shape) { draw(shape, layer_pen(item.layer)); }, item.shape);
    if (!overflow_ && !arc_too_long_) return true;
    out_.resize(mark);
    pen_ = saved;
    arc_too_long_ = false;
    return false;
  }

 private:
  void number(double v) {
    if (!append_export_number(out_, v)) overflow_ = true;
  }
  void point(double x, double y) {
    number(x);
    out_.push_back(' ');
    number(y);
  }

  void stroke_pen(const LayerPen& pen) {
    if (pen.width != pen_.width) {
      number(pen.width);
      out_ += " w\n";
      pen_.width = pen.width;
    }
    if (!same_dash(pen.dash, pen_.dash)) {
      out_.push_back('[');
      for (std::size_t i = 0; i < pen.dash.size(); ++i) {
        if (i > 0) out_.push_back(' ');
        number(pen.dash[i]);
      }
      out_ += "] 0 d\n";
      pen_.dash = pen.dash;
    }
  }

  // Cubic segments from angle a0 on, each of angle delta (radians), with
  // handles of length k; ends with the " c" of the last segment.
  void arc_segments(PlanePoint c, double r, double a0, double delta, std::uint64_t n, double k) {
    point(c.x + r * std::cos(a0), c.y + r * std::sin(a0));
    out_ += " m";
    for (std::uint64_t j = 0; j < n; ++j) {
      const double t0 = a0 + static_cast<double>(j) * delta;
      const double t1 = t0 + delta;
      const double c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
      out_.push_back(' ');
      point(c.x + r * c0 - k * s0, c.y + r * s0 + k * c0);
      out_.push_back(' ');
      point(c.x + r * c1 + k * s1, c.y + r * s1 - k * c1);
      out_.push_back(' ');
      point(c.x + r * c1, c.y + r * s1);
      out_ += " c";
    }
  }

  void draw(const drawing::SheetLine& s, const LayerPen& pen) {
    stroke_pen(pen);
    point(s.a.x, s.a.y);
    out_ += " m ";
    point(s.b.x, s.b.y);
    out_ += " l S\n";
  }

  void draw(const drawing::SheetPolyline& s, const LayerPen& pen) {
    stroke_pen(pen);
    if (s.pts.size() < 2) return;
    point(s.pts[0].x, s.pts[0].y);
    out_ += " m";
    for (std::size_t i = 1; i < s.pts.size(); ++i) {
      out_.push_back(' ');
      point(s.pts[i].x, s.pts[i].y);
      out_ += " l";
    }
    out_ += s.closed ? " s\n" : " S\n";
  }

  void draw(const drawing::SheetArc& s, const LayerPen& pen) {
    if (std::abs(s.sweep) > kMaxPdfArcSweep) {
      arc_too_long_ = true;
      return;
    }
    stroke_pen(pen);
    const std::uint64_t n = std::max<std::uint64_t>(1, base::saturating_cast<std::uint64_t>(std::ceil(std::abs(s.sweep) / 90.0)));
    const double delta = s.sweep * std::numbers::pi / 180.0 / static_cast<double>(n);
    const double k = s.r * 4.0 / 3.0 * std::tan(delta / 4.0);
    arc_segments(s.c, s.r, s.start * std::numbers::pi / 180.0, delta, n, k);
    out_ += " S\n";
  }

  void draw(const drawing::SheetCircle& s, const LayerPen& pen) {
    stroke_pen(pen);
    arc_segments(s.c, s.r, 0.0, std::numbers::pi / 2.0, 4, kQuarterCircleHandle * s.r);
    out_ += " s\n";
  }

  void draw(const drawing::SheetText& s, const LayerPen&) {
    const double size = s.h / drawing::kCapHeightPerEm;
    double shift = 0.0;
    if (s.anchor != drawing::TextAnchor::kStart) {
      const double units = text_units(s.text, s.bold);
      shift = s.anchor == drawing::TextAnchor::kMiddle ? -units / 1000.0 * size / 2.0 : -units / 1000.0 * size;
    }
    const double rho = s.rot * std::numbers::pi / 180.0;
    const double cr = std::cos(rho), sr = std::sin(rho);
    out_ += s.bold ? "BT /F2 " : "BT /F1 ";
    number(size);
    out_ += " Tf ";
    number(cr);
    out_.push_back(' ');
    number(sr);
    out_.push_back(' ');
    number(-sr);
    out_.push_back(' ');
    number(cr);
    out_.push_back(' ');
    point(s.p.x + cr * shift, s.p.y + sr * shift);
    out_ += " Tm ";
    append_pdf_string_literal(out_, s.text);
    out_ += " Tj ET\n";
  }

  void draw(const drawing::SheetFill& s, const LayerPen&) {
    if (s.pts.size() < 3) return;
    point(s.pts[0].x, s.pts[0].y);
    out_ += " m";
    for (std::size_t i = 1; i < s.pts.size(); ++i) {
      out_.push_back(' ');
      point(s.pts[i].x, s.pts[i].y);
      out_ += " l";
    }
    out_ += " h f\n";
  }

  std::string& out_;
  Pen pen_;
  bool overflow_ = false;
  bool arc_too_long_ = false;
};

// The file buffer with the offsets of the objects written so far.
class PdfFile {
 public:
  explicit PdfFile(std::size_t reserve) { bytes_.reserve(reserve); }

  void header() { bytes_ += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"; }

  // "{n} 0 obj\n"; the object's number is the next in order.
  void open_object() {
    offsets_.push_back(bytes_.size());
    append_count(offsets_.size());
    bytes_ += " 0 obj\n";
  }
  void close_object() { bytes_ += "\nendobj\n"; }

  std::string& text() { return bytes_; }
  void append_count(std::uint64_t n) {
    char buffer[24];
    const int len = std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(n));
    bytes_.append(buffer, static_cast<std::size_t>(len));
  }

  std::string finish() {
    const std::size_t xref = bytes_.size();
    const std::uint64_t size = offsets_.size() + 1;
    bytes_ += "xref\n0 ";
    append_count(size);
    bytes_ += "\n0000000000 65535 f \n";
    for (const std::uint64_t offset : offsets_) {
      char entry[32];
      const int len = std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
      bytes_.append(entry, static_cast<std::size_t>(len));
    }
    bytes_ += "trailer\n<< /Size ";
    append_count(size);
    bytes_ += " /Root 1 0 R /Info 5 0 R >>\nstartxref\n";
    append_count(xref);
    bytes_ += "\n%%EOF\n";
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
  std::vector<std::uint64_t> offsets_;
};

}  // namespace

DrawingExport write_drawing_pdf(std::span<const drawing::RenderedSheet> sheets, std::string_view title) {
  std::size_t items = 0;
  for (const drawing::RenderedSheet& sheet : sheets) items += sheet.items.size();
  PdfFile file(1024 + 320 * sheets.size() + kContentBytesPerItem * items + 4 * title.size());
  std::string& out = file.text();
  DrawingExport result;

  file.header();
  file.open_object();
  out += "<< /Type /Catalog /Pages 2 0 R >>";
  file.close_object();
  file.open_object();
  out += "<< /Type /Pages /Kids [";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (i > 0) out.push_back(' ');
    file.append_count(kFixedObjects + 1 + 2 * i);
    out += " 0 R";
  }
  out += "] /Count ";
  file.append_count(sheets.size());
  out += " >>";
  file.close_object();
  file.open_object();
  out += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  file.close_object();
  file.open_object();
  out += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>";
  file.close_object();
  file.open_object();
  out += "<< /Title ";
  append_pdf_string_literal(out, title);
  out += " /Producer (Vantorel) /Creator (Vantorel drawings) >>";
  file.close_object();

  std::string content;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const drawing::RenderedSheet& sheet = sheets[i];
    content.clear();
    content.reserve(64 + kContentBytesPerItem * sheet.items.size());
    content += "q ";
    append_export_number(content, kPointsPerMm);
    content += " 0 0 ";
    append_export_number(content, kPointsPerMm);
    content += " 0 0 cm 1 J 1 j 0 G 0 g\n";
    PageContent page(content);
    for (const drawing::SheetItem& item : sheet.items) {
      if (!page.item(item)) ++result.left_out;
    }
    content += "Q\n";

    file.open_object();
    out += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    // A finite size so large that its points overflow is written as 0 too.
    append_export_number(out, written_extent(written_extent(sheet.width) * kPointsPerMm));
    out.push_back(' ');
    append_export_number(out, written_extent(written_extent(sheet.height) * kPointsPerMm));
    out += "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents ";
    file.append_count(kFixedObjects + 2 + 2 * i);
    out += " 0 R >>";
    file.close_object();
    file.open_object();
    out += "<< /Length ";
    file.append_count(content.size());
    out += " >>\nstream\n";
    out += content;
    out += "\nendstream";
    file.close_object();
  }
  result.bytes = file.finish();
  return result;
}

}  // namespace vantorel::core::exchange
