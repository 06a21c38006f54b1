#pragma once
// Small DXF files written by hand for the reader's tests: group pairs in the
// layout AutoCAD-like writers use (code line, value line).
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::core::exchange::testing {

using Pairs = std::vector<std::pair<int, std::string>>;

inline std::string pairs_text(const Pairs& pairs, const char* eol = "\n") {
  std::string out;
  for (const auto& [code, value] : pairs) {
    // Right-aligned codes as R12 writers put them.
    std::string c = std::to_string(code);
    if (c.size() < 3) c.insert(0, 3 - c.size(), ' ');
    out += c + eol + value + eol;
  }
  return out;
}

inline Pairs concat(std::initializer_list<Pairs> parts) {
  Pairs out;
  for (const Pairs& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Pairs section(const std::string& name, const Pairs& body) {
  return concat({{{0, "SECTION"}, {2, name}}, body, {{0, "ENDSEC"}}});
}

// A file of an optional header, tables and blocks, and an entities section.
inline std::string dxf_file(const Pairs& entities, const Pairs& header = {}, const Pairs& tables = {},
                            const Pairs& blocks = {}, const char* eol = "\n") {
  Pairs all;
  if (!header.empty()) all = concat({all, section("HEADER", header)});
  if (!tables.empty()) all = concat({all, section("TABLES", tables)});
  if (!blocks.empty()) all = concat({all, section("BLOCKS", blocks)});
  all = concat({all, section("ENTITIES", entities), {{0, "EOF"}}});
  return pairs_text(all, eol);
}

inline Pairs layer_table(const Pairs& records) {
  return concat({{{0, "TABLE"}, {2, "LAYER"}, {70, std::to_string(records.size())}}, records, {{0, "ENDTAB"}}});
}

inline Pairs block(const std::string& name, double bx, double by, const Pairs& body) {
  return concat({{{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, std::to_string(bx)}, {20, std::to_string(by)},
                  {30, "0"}, {3, name}},
                 body,
                 {{0, "ENDBLK"}, {8, "0"}}});
}

// A drawing of `count` entities of one kind ("LINE", "ARC", "CIRCLE",
// "LWPOLYLINE", "SPLINE"), or of them all in turn ("mixed"), each in a
// cell of its own on a grid, so that none repeats or touches another. A
// polyline has four vertices; a spline `spline_points` control points of
// degree 3 with a clamped uniform knot vector. Written straight into text,
// without pairs, so that drawings of many entities stay cheap to make.
inline std::string generated_dxf(const std::string& kind, std::size_t count, std::size_t spline_points = 12) {
  static const char* const kKinds[] = {"LINE", "ARC", "CIRCLE", "LWPOLYLINE", "SPLINE"};
  std::string out = "0\nSECTION\n2\nENTITIES\n";
  const auto real = [&](int code, double v) { out += std::to_string(code) + "\n" + std::to_string(v) + "\n"; };
  for (std::size_t i = 0; i < count; ++i) {
    const std::string k = kind == "mixed" ? kKinds[i % 5] : kind;
    const double x = 10.0 * static_cast<double>(i % 1000), y = 10.0 * static_cast<double>(i / 1000);
    out += "0\n" + k + "\n8\n0\n";
    if (k == "LINE") {
      real(10, x), real(20, y), real(11, x + 6), real(21, y + 3);
    } else if (k == "ARC" || k == "CIRCLE") {
      real(10, x + 4), real(20, y + 4), real(40, 3);
      if (k == "ARC") real(50, 10), real(51, 200);
    } else if (k == "LWPOLYLINE") {
      out += "90\n4\n70\n0\n";
      real(10, x), real(20, y), real(10, x + 6), real(20, y), real(10, x + 6), real(20, y + 5), real(10, x + 1), real(20, y + 7);
    } else {
      out += "70\n8\n71\n3\n";
      const std::size_t spans = spline_points - 3;
      for (std::size_t j = 0; j < spline_points + 4; ++j)
        real(40, static_cast<double>(j < 4 ? 0 : j >= spline_points ? spans : j - 3));
      for (std::size_t j = 0; j < spline_points; ++j)
        real(10, x + 8.0 * static_cast<double>(j) / static_cast<double>(spline_points - 1)), real(20, y + static_cast<double>(j % 3));
    }
  }
  return out + "0\nENDSEC\n0\nEOF\n";
}

inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace vantorel::core::exchange::testing
