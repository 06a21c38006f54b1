// The file structure of DXF: tokenizing ASCII or binary bytes into group
// pairs, the sections (HEADER variables, the LAYER table, BLOCKS, ENTITIES)
// and the expansion of the entity list under the size limits.
#include <cstring>
#include <string>

#include "base/number_text.hpp"
#include "core/exchange/dxf/dxf_pairs.hpp"
#include "core/exchange/dxf/dxf_values.hpp"
#include "core/exchange/exchange_limits.hpp"

namespace vantorel::core::exchange {
namespace {

// The length is spelled out because the literal ends in a NUL: 18 letters and spaces, CR, LF, 0x1A
// and NUL make 22. Built from the bare pointer, the view would stop at 21 and binary reading would
// start one byte early.
constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

using TokenResult = base::Result<std::vector<DxfPair>, std::string>;

std::string_view without_trailing_cr(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// `piece` must be a view into `whole`, since the offset is the distance between their data
// pointers. A decoded copy held in a scratch string must not be passed here; callers hand over the
// undecoded value.
DxfPair pair_at(std::int32_t code, std::string_view whole, std::string_view piece) {
  return DxfPair{code, static_cast<std::uint32_t>(piece.size()),
                 static_cast<std::uint64_t>(piece.data() - whole.data())};
}

bool is_eof(std::int32_t code, std::string_view raw_value) {
  std::string scratch;
  return code == 0 && decoded_trimmed(raw_value, scratch) == "EOF";
}

// ---- ASCII

// Lines are read one after the other from the text, never stored: the
// pair list is the only structure that grows with the file.
class LineCursor {
 public:
  // Counts the lines up front so that the tokenizer can ask how many are left. A last line without
  // a line feed still counts: "0\nLINE\n" and "0\nLINE" both give 2, and an empty text gives 1.
  explicit LineCursor(std::string_view text) : text_(text) {
    std::size_t feeds = 0;
    for (const char c : text) feeds += c == '\n' ? 1 : 0;
    total_ = feeds + (text.empty() || text.back() != '\n' ? 1 : 0);
  }
  std::size_t total() const { return total_; }
  std::size_t index() const { return index_; }  // 0-based number of the next line
  std::size_t remaining() const { return total_ - index_; }
  // Returns the line without its line feed but with a carriage return still on it. The caller
  // checks remaining() first, as a call past the end would yield an empty line and push index_
  // beyond total_.
  std::string_view next() {
    const std::size_t nl = text_.find('\n', at_);
    const std::size_t end = nl == std::string_view::npos ? text_.size() : nl;
    std::string_view line = text_.substr(at_, end - at_);
    // A UTF-8 byte order mark counts as such on the very first line; left there, it would make the
    // first group code unreadable.
    if (index_ == 0 && line.size() > 2 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    at_ = nl == std::string_view::npos ? text_.size() : nl + 1;
    ++index_;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t index_ = 0;
  std::size_t total_ = 0;
};

// Takes a code line and then a value line until fewer than two lines remain, so a lone last line
// is dropped. The first code that does not parse refuses the whole file.
TokenResult tokenize_ascii(std::string_view text) {
  LineCursor lines(text);
  if (lines.total() < 2) return base::Err(std::string("the file is empty or not a DXF file"));
  std::vector<DxfPair> pairs;
  pairs.reserve(lines.total() / 2);
  std::string scratch;
  while (lines.remaining() >= 2) {
    // Taken before next() moves the cursor, and 1-based for the message.
    const std::size_t number = lines.index() + 1;
    const std::string_view code_text = decoded_trimmed(without_trailing_cr(lines.next()), scratch);
    // Skips one line, not two, so that pairing picks up again at the next code. The value line is
    // taken as it comes: a blank line right after a code is that code's empty value.
    if (code_text.empty()) continue;  // blank lines between pairs
    const auto code = read_group_code(code_text);
    if (!code) return base::Err("line " + std::to_string(number) + ": expected a group code (not a DXF file?)");
    const std::string_view value = without_trailing_cr(lines.next());
    pairs.push_back(pair_at(*code, text, value));
    // Stops here so that text after the EOF pair is not parsed as group codes, which could refuse
    // a good file.
    if (is_eof(*code, value)) break;
  }
  if (pairs.empty()) return base::Err(std::string("the file is empty or not a DXF file"));
  return pairs;
}

// ---- binary

enum class BinaryValue { kDouble, kInt16, kInt32, kInt64, kByte, kChunk, kString };

// The kind decides how many bytes the value takes. The stream has no other marker, so one wrong
// range would shift every later code. Codes outside the listed ranges are NUL-terminated strings:
// 62 is a 16-bit integer, 1004 a chunk, 8 a string.
BinaryValue binary_value_kind(std::uint32_t code) {
  const auto in = [code](std::uint32_t lo, std::uint32_t hi) { return code >= lo && code <= hi; };
  if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059)) return BinaryValue::kDouble;
  if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409) || in(1060, 1070)) {
    return BinaryValue::kInt16;
  }
  if (in(90, 99) || in(420, 429) || in(440, 449) || code == 1071) return BinaryValue::kInt32;
  if (in(160, 169) || in(450, 459)) return BinaryValue::kInt64;
  if (in(290, 299)) return BinaryValue::kByte;
  if (in(310, 319) || code == 1004) return BinaryValue::kChunk;
  return BinaryValue::kString;
}

// Builds the number byte by byte, so the result does not depend on the byte order of the machine:
// 0x46 0x00 gives 70. The caller must have checked that `width` bytes exist at `at`. The cast to
// unsigned char keeps bytes above 0x7F from spreading their sign bit.
std::uint64_t read_le(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t k = 0; k < width; ++k) {
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
  }
  return v;
}

// The bytes that must be present before the value can be looked at. For a chunk that is just its
// length byte; a string has no fixed part, its end is found by its NUL.
std::size_t fixed_width(BinaryValue kind) {
  switch (kind) {
    case BinaryValue::kDouble:
    case BinaryValue::kInt64:
      return 8;
    case BinaryValue::kInt32:
      return 4;
    case BinaryValue::kInt16:
      return 2;
    case BinaryValue::kByte:
    case BinaryValue::kChunk:
      return 1;
    case BinaryValue::kString:
      return 0;
  }
  return 0;
}

// Values go into `arena` (numbers as decimal text, strings as their bytes),
// so that every pair is a range of one text.
TokenResult tokenize_binary(std::string_view bytes, std::string& arena) {
  std::vector<DxfPair> pairs;
  // Merely a size guess. The arena may still grow and move, which is harmless because pairs hold
  // offsets, not pointers.
  arena.reserve(bytes.size() + bytes.size() / 2);
  std::size_t at = kBinarySentinel.size();
  const auto push = [&](std::int32_t code, std::string_view value) {
    // The offset is the arena's size before the append, so the pair must be made first.
    pairs.push_back(DxfPair{code, static_cast<std::uint32_t>(value.size()), arena.size()});
    arena.append(value);
  };
  while (at < bytes.size()) {
    if (bytes.size() - at < 2) return base::Err(std::string("binary DXF ends unexpectedly"));
    const auto code = static_cast<std::uint32_t>(read_le(bytes, at, 2));
    at += 2;
    const BinaryValue kind = binary_value_kind(code);
    const std::size_t width = fixed_width(kind);
    // `at` never exceeds the size here, so the subtraction cannot wrap, while a sum such as `at +
    // width` would need its own overflow check.
    if (bytes.size() - at < width) return base::Err(std::string("binary DXF ends unexpectedly"));
    const auto signed_code = static_cast<std::int32_t>(code);
    switch (kind) {
      case BinaryValue::kDouble: {
        const std::uint64_t raw = read_le(bytes, at, 8);
        double v = 0.0;
        std::memcpy(&v, &raw, sizeof v);
        push(signed_code, base::plain_number(v));
        break;
      }
      case BinaryValue::kInt16:
        // The narrowing cast brings back the sign: bytes F9 FF read as 65529 and become -7, which
        // a layer colour needs to mean "off".
        push(signed_code, std::to_string(static_cast<std::int16_t>(read_le(bytes, at, 2))));
        break;
      case BinaryValue::kInt32:
        push(signed_code, std::to_string(static_cast<std::int32_t>(read_le(bytes, at, 4))));
        break;
      case BinaryValue::kInt64:
        push(signed_code, std::to_string(static_cast<std::int64_t>(read_le(bytes, at, 8))));
        break;
      case BinaryValue::kByte:
        push(signed_code, std::to_string(static_cast<unsigned>(read_le(bytes, at, 1))));
        break;
      case BinaryValue::kChunk: {
        // The width check above guarantees this length byte, so the subtraction below stays at
        // zero or more.
        const std::size_t length = static_cast<unsigned char>(bytes[at]);
        // Chunk data that runs past the end ends the list quietly.
        if (bytes.size() - at - 1 < length) return pairs;
        // The pair is kept with an empty value, so its code still shows in the list while its data
        // is dropped.
        push(signed_code, {});
        at += 1 + length;
        continue;
      }
      case BinaryValue::kString: {
        const std::size_t zero = bytes.find('\0', at);
        if (zero == std::string_view::npos) return base::Err(std::string("binary DXF: unterminated string"));
        const std::string_view value = bytes.substr(at, zero - at);
        push(signed_code, value);
        at = zero + 1;
        // Bytes after the EOF pair are not read.
        if (code == 0 && value == "EOF") return pairs;
        continue;
      }
    }
    // Reached by the fixed-width kinds; chunks and strings have moved `at` themselves and
    // continued.
    at += width;
  }
  return pairs;
}

// ---- sections

struct Section {
  std::string name;
  // A view into the pair list's vector, which must outlive it and must not grow.
  DxfPairs body;
};

// Cuts the list into SECTION to ENDSEC runs; nullopt means that no SECTION pair was found. A
// section without ENDSEC runs to the end of the list.
std::optional<std::vector<Section>> find_sections(const DxfPairList& list) {
  const std::vector<DxfPair>& p = list.pairs;
  std::vector<Section> sections;
  bool found = false;
  std::size_t i = 0;
  while (i < p.size()) {
    if (!(p[i].code == 0 && list.is(p[i], "SECTION"))) {
      ++i;
      continue;
    }
    found = true;
    Section s;
    if (i + 1 < p.size()) s.name = list.trimmed(p[i + 1]);
    // Clamped for a file cut right after SECTION: with that pair alone, i + 2 is 2 but the size is
    // 1, so start and end are both 1 and the body is empty.
    const std::size_t start = std::min(i + 2, p.size());
    std::size_t end = start;
    while (end < p.size() && !(p[end].code == 0 && list.is(p[end], "ENDSEC"))) ++end;
    s.body = DxfPairs(p).subspan(start, end - start);
    sections.push_back(std::move(s));
    i = end + 1;
  }
  if (!found) return std::nullopt;
  return sections;
}

// A variable is a code 9 pair holding its name, followed by its value. Looking at k + 1 is why the
// loop stops one pair early. A repeated variable overwrites the earlier value.
void read_header(const DxfPairList& list, DxfPairs body, DxfDrawing& drawing) {
  for (std::size_t k = 0; k + 1 < body.size(); ++k) {
    if (body[k].code != 9) continue;
    const std::string name = list.trimmed(body[k]);
    if (name == "$ACADVER") {
      drawing.version = list.trimmed(body[k + 1]);
    } else if (name == "$INSUNITS") {
      drawing.insunits = dxf_int(list.raw(body[k + 1]));
    }
  }
}

void read_layers(const DxfPairList& list, DxfPairs body, DxfDrawing& drawing) {
  for (std::size_t k = 0; k < body.size(); ++k) {
    // Matching on code 0 keeps out the table's own title, which carries the word LAYER under code
    // 2.
    if (!(body[k].code == 0 && list.is(body[k], "LAYER"))) continue;
    std::string name;
    std::optional<std::int64_t> color;
    std::int64_t flags = 0;
    for (std::size_t j = k + 1; j < body.size() && body[j].code != 0; ++j) {
      if (body[j].code == 2) name = list.trimmed(body[j]);
      if (body[j].code == 62) color = dxf_int(list.raw(body[j]));
      if (body[j].code == 70) flags = dxf_int(list.raw(body[j]));
    }
    if (name.empty()) continue;
    DxfLayer layer;
    layer.name = std::move(name);
    // The sign of the colour is the on/off switch: -7 gives colour 7 and off. Without a code 62
    // the colour stays unset and the layer on.
    if (color) {
      // |INT64_MIN| does not fit; the nearest magnitude stands for it.
      layer.color = *color == INT64_MIN ? INT64_MAX : (*color < 0 ? -*color : *color);
      layer.off = *color < 0;
    }
    // Bit 1 alone means frozen: flags 5 is frozen, flags 4 is not.
    layer.frozen = (flags & 1) != 0;
    drawing.layers.push_back(std::move(layer));
  }
}

// The pairs from BLOCK to the next code 0 form the block's head, where the first name, x and y
// win. What follows, up to ENDBLK, is grouped into raw entities whose spans point into `list`.
void read_blocks(const DxfPairList& list, DxfPairs body, DxfBlockTable& blocks) {
  for (std::size_t k = 0; k < body.size(); ++k) {
    if (!(body[k].code == 0 && list.is(body[k], "BLOCK"))) continue;
    std::size_t h = k + 1;
    while (h < body.size() && body[h].code != 0) ++h;
    DxfBlock block;
    bool have_name = false, have_x = false, have_y = false;
    for (std::size_t j = k + 1; j < h; ++j) {
      if (body[j].code == 2 && !have_name) {
        block.name = list.trimmed(body[j]);
        have_name = true;
      } else if (body[j].code == 10 && !have_x) {
        block.base_x = dxf_real(list.raw(body[j]));
        have_x = true;
      } else if (body[j].code == 20 && !have_y) {
        block.base_y = dxf_real(list.raw(body[j]));
        have_y = true;
      }
    }
    std::size_t end = h;
    while (end < body.size() && !(body[end].code == 0 && list.is(body[end], "ENDBLK"))) ++end;
    block.entities = group_entities(list, body.subspan(h, end - h));
    // The key is a copy, because the block that owns the name is moved into the table in the same
    // call. A later block of the same name replaces the earlier one.
    std::string key = block.name;
    blocks.insert_or_assign(std::move(key), std::move(block));
  }
}

// Exactly kMaxDxfEntities entities still pass. limit_hit covers the budgets and steps that can run
// out while few entities exist.
bool over_limits(const DxfDrawing& d) { return d.limit_hit || d.entities.size() > kMaxDxfEntities; }

}  // namespace

std::string DxfPairList::value(const DxfPair& p) const { return decode_dxf_text(raw(p)); }

std::string DxfPairList::trimmed(const DxfPair& p) const {
  // The trimmed view may point into scratch, so an owning copy is returned.
  std::string scratch;
  return std::string(decoded_trimmed(raw(p), scratch));
}

bool DxfPairList::is(const DxfPair& p, std::string_view word) const {
  std::string scratch;
  return decoded_trimmed(raw(p), scratch) == word;
}

std::uint64_t raw_entity_work(const DxfRawEntity& raw) {
  // The extra 1 makes even an entity without pairs cost something, so copying it many times still
  // uses up the budget. Bytes are summed before the division, so short values add up instead of
  // each rounding to zero.
  std::uint64_t pairs = 1 + raw.pairs.size(), bytes = 0;
  for (const DxfPair& p : raw.pairs) bytes += p.length;
  for (const DxfPairs& v : raw.vertices) {
    pairs += v.size();
    for (const DxfPair& p : v) bytes += p.length;
  }
  return pairs + bytes / kDxfWorkBytesPerUnit;
}

std::vector<DxfRawEntity> group_entities(const DxfPairList& list, DxfPairs run) {
  std::vector<DxfRawEntity> out;
  // At most one of these two states is on. A record of another kind switches both off, so a
  // missing SEQEND cannot swallow later entities.
  bool in_polyline = false;
  bool in_attributes = false;
  std::size_t k = 0;
  while (k < run.size() && run[k].code != 0) ++k;
  while (k < run.size()) {
    std::size_t next = k + 1;
    while (next < run.size() && run[next].code != 0) ++next;
    std::string kind = list.trimmed(run[k]);
    const DxfPairs pairs = run.subspan(k + 1, next - k - 1);
    k = next;
    if (kind == "POLYLINE") {
      out.push_back(DxfRawEntity{std::move(kind), pairs, {}});
      in_polyline = true;
      in_attributes = false;
    } else if (kind == "VERTEX" && in_polyline) {
      // A VERTEX outside a polyline does not come here; it falls through to the last branch and
      // becomes an entity of its own.
      if (!out.empty()) out.back().vertices.push_back(pairs);
    } else if (kind == "ATTRIB" && in_attributes) {
      // Attribute values of a block reference are not geometry.
    } else if (kind == "SEQEND") {
      // SEQEND leaves no record.
      in_polyline = false;
      in_attributes = false;
    } else if (kind == "INSERT") {
      bool follows = false;
      for (const DxfPair& p : pairs) {
        if (p.code == 66 && dxf_int(list.raw(p)) == 1) follows = true;
      }
      out.push_back(DxfRawEntity{std::move(kind), pairs, {}});
      in_attributes = follows;
      in_polyline = false;
    } else {
      out.push_back(DxfRawEntity{std::move(kind), pairs, {}});
      in_polyline = false;
      in_attributes = false;
    }
  }
  // Done last because the work includes the vertices, which arrive after their POLYLINE was
  // pushed.
  for (DxfRawEntity& e : out) e.work = raw_entity_work(e);
  return out;
}

// Tokenizes, splits into sections, collects header, layers and blocks, then expands the entities.
// Either the whole drawing or one refusal sentence comes back, not a part of a drawing.
base::Result<DxfDrawing, std::string> read_dxf(std::span<const std::uint8_t> bytes) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  DxfDrawing drawing;
  drawing.binary = input.size() >= kBinarySentinel.size() && input.starts_with(kBinarySentinel);

  // Must outlive `list`, whose text views it when the file is binary.
  std::string arena;
  TokenResult tokens = drawing.binary ? tokenize_binary(input, arena) : tokenize_ascii(input);
  if (!tokens) return base::Err(std::move(tokens.error()));
  // The text must be the buffer the offsets were measured in: the arena for binary, the input
  // itself for ASCII. The view of the arena is taken after tokenizing, once it has stopped
  // growing.
  const DxfPairList list{drawing.binary ? std::string_view(arena) : input, std::move(tokens.value())};

  auto sections = find_sections(list);
  if (!sections) return base::Err(std::string("not a DXF file (no SECTION found)"));

  DxfBlockTable blocks;
  DxfPairs entity_run;
  for (const Section& s : *sections) {
    if (s.name == "HEADER") read_header(list, s.body, drawing);
    if (s.name == "TABLES") read_layers(list, s.body, drawing);
    if (s.name == "BLOCKS") read_blocks(list, s.body, blocks);
    // Just noted here and expanded after the loop, so blocks defined in a later section are known
    // by then. A second ENTITIES section replaces the first, whereas layers and blocks add up.
    if (s.name == "ENTITIES") entity_run = s.body;
  }

  const std::vector<DxfRawEntity> raw = group_entities(list, entity_run);
  const std::uint64_t file_work = list.pairs.size() + list.text.size() / kDxfWorkBytesPerUnit;
  // The floor gives small files room for ordinary arrays; beyond it the budget grows with the
  // input size.
  const std::uint64_t shape_bytes = kDxfShapeBytesFloor + kDxfShapeBytesPerFileByte * input.size();
  DxfReadContext ctx{list, blocks, drawing, kDxfWorkFloor + kDxfWorkPerFileUnit * file_work, shape_bytes, shape_bytes};
  for (const DxfRawEntity& e : raw) {
    // Top level: identity transform, depth 0, and "0" as the layer to inherit.
    read_entity(ctx, e, Affine2d{}, 0, "0");
    // Checked after each top-level entity, so the rest of the list is not expanded once a limit is
    // hit.
    if (over_limits(drawing)) {
      std::string refusal = "the drawing has more than " + std::to_string(kMaxDxfEntities) +
                            " entities (after expanding blocks)";
      if (!drawing.over.empty()) refusal += ": " + drawing.over;
      return base::Err(std::move(refusal));
    }
  }
  return drawing;
}

}  // namespace vantorel::core::exchange
