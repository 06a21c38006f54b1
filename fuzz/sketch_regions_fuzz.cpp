// Region building and profile nesting on sketches decoded from bytes.
//
// Each input is a short list of entities of every kind whose coordinates,
// sizes, flags and texts come from the structured reader (grid values, small
// perturbations, hostile doubles). Checks for every input, in both modes:
//   * regions answer with loops or one sentence, never an empty one;
//   * the open ids are ids of the sketch's entities, each once;
//   * nesting answers with profiles holding every loop once, or with one of
//     its two sentences.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/sketch/regions/profile_nesting.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"

namespace {

namespace part = vantorel::core::part;
namespace sketch = vantorel::core::sketch;
using vantorel::fuzz::Input;

// These limits are inclusive: callers ask for below(limit + 1), so a sketch has 0 to 24 entities.
constexpr std::size_t kMaxEntities = 24;
constexpr std::size_t kMaxPoints = 8;
constexpr std::size_t kMaxKnots = 16;
constexpr std::size_t kMaxCharacters = 12;
// Entries are appended whole, so a character of several bytes is never cut in half. The text limit
// counts entries and not bytes: twelve copies of the four-byte entry make 48 bytes.
const char* const kGlyphs[] = {"H", "O", "8", " ", "\t", "g", "é", "€", "\xF0\x9F\x98\x80", "\r",
                               "\n", "i"};

part::SketchPoint point(Input& in) { return {in.coordinate(), in.coordinate()}; }

// The length is drawn independently of the spline's point count, so knots and weights often do not
// match the points they come with.
std::vector<double> values(Input& in, std::size_t max) {
  std::vector<double> out(in.below(max + 1));
  for (double& v : out) v = in.coordinate();
  return out;
}

// One byte decides two things: the remainder by 11 picks the kind, and values from 240 up mark
// construction geometry. Byte 243 gives 243 % 11 = 1, a construction line. Only lines, arcs and
// circles take the mark. The id comes from the index, so ids are unique within a sketch, which the
// check for repeated open ids relies on.
part::SketchEntity entity(Input& in, std::size_t index) {
  const std::uint8_t kind = in.byte();
  const std::string id = "e" + std::to_string(index);
  const bool construction = kind >= 240;
  switch (kind % 11) {
    case 0: {
      part::PointEntity e;
      // The comma operator evaluates left to right, so fields are read from the input in the order
      // written here and in the cases below; reordering them changes how an input decodes.
      e.id = id, e.at = point(in);
      return e;
    }
    case 1: {
      part::LineEntity e;
      e.id = id, e.start = point(in), e.end = point(in), e.construction = construction;
      return e;
    }
    case 2: {
      part::ArcEntity e;
      e.id = id, e.center = point(in), e.start = point(in), e.end = point(in);
      e.construction = construction;
      return e;
    }
    case 3: {
      part::CircleEntity e;
      e.id = id, e.center = point(in), e.radius = in.coordinate(), e.construction = construction;
      return e;
    }
    case 4: {
      part::SplineEntity e;
      e.id = id;
      e.points.resize(in.below(kMaxPoints + 1));
      for (part::SketchPoint& p : e.points) p = point(in);
      e.kind = in.flag() ? part::SplineKind::kControl : part::SplineKind::kFit;
      e.closed = in.flag();
      // The low five bits each switch on one optional field, and a field that is off consumes no
      // input. A value of 5 sets degree and weights but leaves knots and both tangents unset.
      const std::uint8_t options = in.byte();
      if (options & 1) e.degree = in.byte() % 11;
      if (options & 2) e.knots = values(in, kMaxKnots);
      if (options & 4) e.weights = values(in, kMaxPoints);
      if (options & 8) e.start_tangent = point(in);
      if (options & 16) e.end_tangent = point(in);
      return e;
    }
    case 5: {
      part::EllipseEntity e;
      e.id = id, e.center = point(in), e.major = point(in), e.minor_radius = in.coordinate();
      return e;
    }
    case 6: {
      part::EllipticalArcEntity e;
      e.id = id, e.center = point(in), e.major = point(in), e.minor_radius = in.coordinate();
      e.start = point(in), e.end = point(in);
      return e;
    }
    case 7: {
      part::SlotEntity e;
      e.id = id, e.start = point(in), e.end = point(in), e.width = in.coordinate();
      return e;
    }
    case 8: {
      part::ArcSlotEntity e;
      e.id = id, e.center = point(in), e.start = point(in), e.end = point(in);
      e.width = in.coordinate();
      return e;
    }
    case 9: {
      part::TextEntity e;
      e.id = id, e.at = point(in), e.height = in.coordinate();
      const std::size_t n = in.below(kMaxCharacters + 1);
      for (std::size_t i = 0; i < n; ++i) e.text += kGlyphs[in.below(std::size(kGlyphs))];
      // Bit 0 picks the font, bit 1 bold and bit 2 italic; the remaining bits choose the
      // alignment. The remainder by 3 keeps the cast within 0 to 2. Style 22 gives sans, bold,
      // italic and alignment 2.
      const std::uint8_t style = in.byte();
      e.font = style & 1 ? part::TextFont::kMono : part::TextFont::kSans;
      e.bold = style & 2, e.italic = style & 4;
      e.align = static_cast<part::TextAlign>((style >> 3) % 3);
      e.angle = in.coordinate(), e.spacing = in.coordinate();
      return e;
    }
    default: {
      part::ConicEntity e;
      e.id = id, e.start = point(in), e.end = point(in), e.control = point(in);
      e.rho = in.coordinate();
      return e;
    }
  }
}

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  std::vector<part::SketchEntity> entities(in.below(kMaxEntities + 1));
  for (std::size_t i = 0; i < entities.size(); ++i) entities[i] = entity(in, i);
  // Both modes run on the same entities. Refusals use continue rather than return, so a sketch
  // refused in the first mode is still tried in the second.
  for (bool exact : {false, true}) {
    auto regions = sketch::build_sketch_regions(entities, exact);
    if (!regions) {
      if (regions.error().empty()) vantorel::fuzz::fail("regions refused without a sentence", data);
      continue;
    }
    const std::vector<std::string>& open = regions->open_entity_ids;
    for (std::size_t i = 0; i < open.size(); ++i) {
      const bool known = std::any_of(entities.begin(), entities.end(), [&](const auto& e) {
        return part::entity_id(e) == open[i];
      });
      // The search covers only the entries before i, and returns the end of that range when there
      // is no earlier copy. For e0, e2, e0 the search at i = 2 stops at position 0, so the id is
      // reported as repeated.
      if (!known || std::find(open.begin(), open.begin() + static_cast<std::ptrdiff_t>(i),
                              open[i]) != open.begin() + static_cast<std::ptrdiff_t>(i)) {
        vantorel::fuzz::fail("open id unknown or repeated: " + open[i], data);
      }
    }
    // Taken before the loops are moved into the nesting call, since the vector's size cannot be
    // relied on afterwards.
    const std::size_t loops = regions->loops.size();
    auto profiles = sketch::nest_sketch_loops(std::move(regions->loops));
    if (!profiles) {
      const std::string& m = profiles.error();
      // The trailing space keeps the two prefixes distinct: "profiles " does not start with
      // "profile ", so both must be tested.
      if (!m.starts_with("profile ") && !m.starts_with("profiles ")) {
        vantorel::fuzz::fail("nesting refused without its sentence: " + m, data);
      }
      continue;
    }
    // Each profile stands for one outer loop plus its holes. Two profiles with two holes and one
    // hole hold 3 + 2 = 5 loops, which must equal the number that went in.
    std::size_t held = 0;
    for (const sketch::SketchProfile& p : *profiles) held += 1 + p.holes.size();
    if (held != loops) vantorel::fuzz::fail("nesting lost or repeated a loop", data);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(sketch_regions) { return vantorel::fuzz::run(argc, argv, "sketch_regions", one); }
