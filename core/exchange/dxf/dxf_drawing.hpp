#pragma once
// A DXF file as the system reads it: its version and unit code, its layer
// table and every drawable entity flattened to 2-D world coordinates in
// drawing units, with all block references expanded.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "core/sketch/curves/curve2d.hpp"

namespace vantorel::core::exchange {

struct DxfLayer {
  std::string name;              // trimmed, never empty
  std::optional<std::int64_t> color;  // |group 62|
  bool frozen = false;           // group 70 bit 1
  bool off = false;              // group 62 negative

  bool operator==(const DxfLayer&) const = default;
};

enum class DxfTextAlign : std::uint8_t { kLeft = 0, kCenter = 1, kRight = 2 };

// One line of text, escape codes decoded; rotation in degrees.
struct DxfText {
  std::string text;
  double x = 0.0;
  double y = 0.0;
  double height = 0.0;
  double rotation = 0.0;
  DxfTextAlign align = DxfTextAlign::kLeft;

  bool operator==(const DxfText&) const = default;
};

struct DxfPoint {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const DxfPoint&) const = default;
};

using DxfShape = std::variant<sketch::Curve2d, DxfPoint, DxfText>;

struct DxfEntity {
  DxfShape shape;
  std::string layer;  // "0" when the file names none

  bool operator==(const DxfEntity&) const = default;
};

struct DxfDrawing {
  std::optional<std::int64_t> insunits;
  std::vector<DxfLayer> layers;    // file order, duplicates kept
  std::vector<DxfEntity> entities; // reading order
  std::vector<std::string> warnings;
  std::optional<std::string> version;
  std::map<std::string, std::uint64_t> skipped;  // by byte order of the name
  std::uint64_t steps = 0;   // work done while reading
  bool binary = false;
  bool limit_hit = false;    // always false in a returned drawing
  // What met a limit when the entity count alone would misname it (one
  // polyline's segments, the size or work budget of block expansion): the
  // refusal's sentence then says it after a colon.
  std::string over;
};

// The whole file's bytes in; a drawing or one sentence out. Never throws on
// content: unreadable numbers count as 0, unknown kinds are counted in
// `skipped`, single-entity problems become `warnings`.
base::Result<DxfDrawing, std::string> read_dxf(std::span<const std::uint8_t> bytes);

}  // namespace vantorel::core::exchange
