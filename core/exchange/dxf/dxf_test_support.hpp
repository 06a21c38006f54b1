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

inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace vantorel::core::exchange::testing
