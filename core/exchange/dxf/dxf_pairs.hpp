#pragma once
// The reader's inner records, shared by the file-structure and entity
// readers of this folder.
//
// A pair is a group code with a byte range into the pair list's text: the
// file itself for ASCII DXF, a text built while tokenizing for binary DXF
// (numbers become their decimal text there). Values are decoded only when
// read. A raw entity is a span of the pair list: its group-0 pair left out,
// the pairs up to the next group-0 pair; a POLYLINE also holds the spans of
// its VERTEX records.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/exchange/dxf/dxf_drawing.hpp"

namespace vantorel::core::exchange {

struct DxfPair {
  std::int32_t code = 0;
  std::uint32_t length = 0;
  std::uint64_t offset = 0;
};

using DxfPairs = std::span<const DxfPair>;

// The pairs of one file and the text their ranges point into.
struct DxfPairList {
  std::string_view text;
  std::vector<DxfPair> pairs;

  std::string_view raw(const DxfPair& p) const { return text.substr(p.offset, p.length); }
  std::string value(const DxfPair& p) const;          // decoded, untrimmed
  std::string trimmed(const DxfPair& p) const;        // decoded, trimmed
  bool is(const DxfPair& p, std::string_view word) const;  // trimmed value equals word
};

struct DxfRawEntity {
  std::string kind;
  DxfPairs pairs;
  std::vector<DxfPairs> vertices;
  // The work of reading it once: its pairs (vertices included) and a unit
  // per kDxfWorkBytesPerUnit bytes of their values.
  std::uint64_t work = 0;
};

struct DxfBlock {
  std::string name;
  double base_x = 0.0;
  double base_y = 0.0;
  std::vector<DxfRawEntity> entities;
};

using DxfBlockTable = std::unordered_map<std::string, DxfBlock>;

// Records from a run of pairs: POLYLINE gathers its VERTEX records, the
// attributes after an INSERT with group 66 set are dropped, SEQEND ends both.
std::vector<DxfRawEntity> group_entities(const DxfPairList& list, DxfPairs run);

struct Affine2d {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

  sketch::Point2 apply(sketch::Point2 p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
  sketch::Point2 linear(sketch::Point2 p) const { return {a * p.x + b * p.y, c * p.x + d * p.y}; }
};

// inner first, then outer.
Affine2d compose_transform(const Affine2d& inner, const Affine2d& outer);

// Besides the entity and step limits, expansion is held to a work budget
// (units of raw entity reading) and a size budget (bytes of the shapes
// made), both proportional to the file with a floor: a small block of one
// huge spline or text, arrayed and nested, would otherwise cost time and
// memory far beyond the file within the step limit. Running out sets
// limit_hit like the other limits.
struct DxfReadContext {
  const DxfPairList& list;
  const DxfBlockTable& blocks;
  DxfDrawing& drawing;
  std::uint64_t work_left = 0;
  std::uint64_t bytes_left = 0;
  std::uint64_t bytes_total = 0;  // the size budget bytes_left started from
};

std::uint64_t raw_entity_work(const DxfRawEntity& raw);

// Appends the entity's shapes (block references expanded) to the drawing.
// `inherited_layer` is the layer that entities on layer "0" take (the layer
// of the INSERT that placed them; "0" at the top level).
void read_entity(DxfReadContext& ctx, const DxfRawEntity& raw, const Affine2d& transform,
                 std::uint64_t depth, std::string_view inherited_layer);

// Exposed for tests.
sketch::Curve2d transform_curve(const sketch::Curve2d& curve, const Affine2d& m);
std::string decode_text_codes(std::string text);
std::string decode_mtext(std::string_view text);
std::vector<sketch::Curve2d> polyline_segments(const std::vector<std::array<double, 3>>& vertices, bool closed);
// The segment from one vertex (x, y, bulge) to the next; none for an empty chord.
std::optional<sketch::Curve2d> polyline_segment(const std::array<double, 3>& from, const std::array<double, 3>& to);

}  // namespace vantorel::core::exchange
