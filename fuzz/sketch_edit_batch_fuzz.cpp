// Random batches of sketch edits over a fixture sketch. The input bytes pick
// each edit's kind, its ids (from the sketch, made-up ones and ids the
// batch itself creates) and its numbers (ordinary and hostile ones).
//
// Checks: a batch gives a result or one "edits[<i>]: ..." sentence; the
// input lists are untouched; in a result every entity id and every relation
// id is unique and every created id names an entity.
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/sketch/edit/edit_batch.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace part = vantorel::core::part;
namespace edit = vantorel::core::sketch::edit;
using edit::SketchEdit;

// Reads the input front to back as a stream of choices. Past the end, next() yields 0 instead of
// reading out of bounds, so an edit begun on the last byte is completed with zeros: the single
// byte 12 decodes to an Explode of kIds[0], "l1".
struct Bytes {
  std::span<const std::uint8_t> data;
  std::size_t at = 0;
  std::uint8_t next() { return at < data.size() ? data[at++] : 0; }
  bool done() const { return at >= data.size(); }
};

part::LineEntity line(std::string id, part::SketchPoint a, part::SketchPoint b) {
  part::LineEntity e;
  e.id = std::move(id);
  e.start = a;
  e.end = b;
  return e;
}

struct Fixture {
  std::vector<part::SketchEntity> entities;
  std::vector<part::SketchConstraint> constraints;
  std::vector<part::SketchDimension> dimensions;
};

// Builds a 40 by 20 rectangle from l1 to l4, with the other entity kinds inside it or near it.
// Entity ids must stay unique here, and so must the ids of constraints and dimensions taken
// together, because the checks in one() would otherwise report a clash that came from the fixture
// and not from an edit.
Fixture fixture() {
  Fixture f;
  f.entities = {line("l1", {0, 0}, {40, 0}), line("l2", {40, 0}, {40, 20}), line("l3", {40, 20}, {0, 20}),
                line("l4", {0, 20}, {0, 0})};
  part::CircleEntity c;
  c.id = "c1";
  c.center = {10, 10};
  c.radius = 3;
  f.entities.push_back(c);
  part::ArcEntity a;
  a.id = "a1";
  a.center = {30, 10};
  // Both ends lie 3 from the centre {30, 10}, so the arc has one radius; keep that when moving any
  // of the three points.
  a.start = {33, 10};
  a.end = {30, 13};
  f.entities.push_back(a);
  part::SlotEntity s;
  s.id = "sl1";
  s.start = {5, 30};
  s.end = {15, 30};
  s.width = 4;
  f.entities.push_back(s);
  part::PointEntity p;
  p.id = "p1";
  p.at = {1, 1};
  f.entities.push_back(p);
  part::SplineEntity sp;
  sp.id = "s1";
  sp.points = {{0, 40}, {5, 45}, {10, 40}, {15, 45}};
  f.entities.push_back(sp);
  part::TextEntity t;
  t.id = "t1";
  t.text = "I";
  t.height = 5;
  f.entities.push_back(t);
  part::LineEntity projected = line("l9", {0, -5}, {10, -5});
  projected.projected = part::ProjectedRef{{0, 0, 0}, std::string("b1")};
  f.entities.push_back(projected);
  // The third constraint has no id on purpose of coverage: the uniqueness check in one() skips
  // relations without one.
  f.constraints = {{"k1", part::ConstraintKind::kCoincident, {"l1.end", "l2.start"}},
                   {"k2", part::ConstraintKind::kHorizontal, {"l1"}},
                   {std::nullopt, part::ConstraintKind::kEqual, {"l1", "l3"}},
                   {"k4", part::ConstraintKind::kFix, {"p1"}}};
  part::SketchDimension d;
  d.id = "d1";
  d.type = part::DimensionKind::kLength;
  d.refs = {"l1"};
  d.value = 40.0;
  d.label = part::SketchPoint{20, -3};
  f.dimensions = {d};
  return f;
}

// Mixes entity ids of the fixture with point references, axes, a constraint id and names the
// fixture does not hold, so edits meet both usable and unusable targets. Decoding depends on the
// order and length: byte 33 gives 33 % 20 = 13, "x_axis", and adding an entry changes what
// existing inputs mean.
const char* const kIds[] = {"l1", "l2", "l3", "l4", "c1", "a1", "sl1", "p1", "s1", "t1", "l9", "zz", "l10", "x_axis",
                            "y_axis", "l1.end", "l2.start", "a1.start", "", "k1"};

// Byte values 250 to 255 take a hostile double from the generator; the rest index the 14 ordinary
// values, so byte 21 gives entry 7, which is 45. One byte is used either way.
double number(Bytes& b, vantorel::fuzz::Rng& rng) {
  static const double kValues[] = {0, 1, -1, 2, 5, 10, 0.5, 45, 90, 360, -2.5, 1e-12, 40, 20};
  const std::uint8_t k = b.next();
  if (k >= 250) return rng.hostile_double();
  return kValues[k % std::size(kValues)];
}

std::string id(Bytes& b) { return kIds[b.next() % std::size(kIds)]; }

// Gives zero to three ids, and the same id may come up more than once, so list edits also see
// empty and repeating selections.
std::vector<std::string> ids(Bytes& b) {
  std::vector<std::string> out(b.next() % 4);
  for (std::string& s : out) s = id(b);
  return out;
}

edit::EditVector vec(Bytes& b, vantorel::fuzz::Rng& rng) { return {number(b, rng), number(b, rng)}; }

// Byte 255 alone gives the large count 1001; other bytes give 0 to 5, so 254 gives 2. Big patterns
// therefore stay rare.
std::uint32_t count(Bytes& b) {
  const std::uint8_t k = b.next();
  return k == 255 ? 1001u : k % 6;
}

// Uses at least one byte per call, which lets the loop in one() end. The braced initialisers
// matter: they evaluate left to right, so bytes are consumed in field order. With parentheses the
// order of the calls would be unspecified and the same input could decode differently between
// compilers.
SketchEdit make_edit(Bytes& b, vantorel::fuzz::Rng& rng) {
  switch (b.next() % 16) {
    case 0: return {SketchEdit::Trim{id(b), vec(b, rng)}};
    case 1: return {SketchEdit::Extend{id(b), vec(b, rng)}};
    case 2: return {SketchEdit::Split{id(b), vec(b, rng)}};
    case 3: return {SketchEdit::Offset{ids(b), number(b, rng), std::nullopt, (b.next() & 1) != 0,
                                       edit::OffsetCap::kArc, (b.next() & 1) != 0}};
    case 4: return {SketchEdit::Fillet{id(b), number(b, rng), (b.next() & 1) != 0}};
    case 5: return {SketchEdit::Chamfer{id(b), number(b, rng), std::nullopt, std::nullopt}};
    case 6: return {SketchEdit::Mirror{ids(b), id(b)}};
    case 7: return {SketchEdit::Move{ids(b), vec(b, rng), (b.next() & 1) != 0}};
    case 8: return {SketchEdit::Rotate{ids(b), vec(b, rng), number(b, rng), (b.next() & 1) != 0}};
    case 9: return {SketchEdit::Scale{ids(b), vec(b, rng), number(b, rng), (b.next() & 1) != 0}};
    case 10: {
      // The trailing fields start empty, and count2 is filled only when the next byte is odd, so
      // patterns with and without a second count both occur.
      SketchEdit::LinearPattern p{ids(b), vec(b, rng), count(b), number(b, rng), {}, {}, {}};
      if ((b.next() & 1) != 0) p.count2 = count(b);
      return {p};
    }
    case 11: {
      SketchEdit::CircularPattern p{ids(b), vec(b, rng), count(b), {}};
      if ((b.next() & 1) != 0) p.angle = number(b, rng);
      return {p};
    }
    case 12: return {SketchEdit::Explode{id(b)}};
    case 13: return {SketchEdit::Construction{ids(b), (b.next() & 1) != 0}};
    case 14: return {SketchEdit::Delete{ids(b)}};
    // Reached only by remainder 15; the edge list holds zero to two points of three numbers each.
    default: {
      SketchEdit::Project p;
      const std::size_t n = b.next() % 3;
      for (std::size_t i = 0; i < n; ++i) p.edges.push_back({number(b, rng), number(b, rng), number(b, rng)});
      return {p};
    }
  }
}

void one(std::span<const std::uint8_t> data) {
  const Fixture f = fixture();
  // A separate copy, so a write into the lists of f during the batch shows up in the comparison
  // below.
  const Fixture before = f;
  Bytes bytes{data};
  // The seed is 1 to 256 and depends only on the input, so hostile numbers repeat when an input is
  // replayed. The emptiness test must come first, as data[0] does not exist for an empty input.
  vantorel::fuzz::Rng rng(data.empty() ? 1 : data[0] + 1u);
  // Holds at most eight edits, which bounds the work per input. An empty input still applies an
  // empty batch.
  std::vector<SketchEdit> edits;
  while (!bytes.done() && edits.size() < 8) edits.push_back(make_edit(bytes, rng));
  auto batch = edit::apply_sketch_edits(f.entities, f.constraints, f.dimensions, edits);
  // Compared before the result is looked at, so a refused batch is held to the same rule as an
  // accepted one.
  if (!(f.entities == before.entities && f.constraints == before.constraints && f.dimensions == before.dimensions)) {
    vantorel::fuzz::fail("the input sketch changed", data);
  }
  if (!batch) {
    const std::string& m = batch.error();
    // With position 0, rfind tests only the start of the message. The prefix "edits[0]: " is 10
    // characters long, so the minimum of 12 demands some text after it.
    if (m.rfind("edits[", 0) != 0 || m.find('\n') != std::string::npos || m.size() < 12) {
      vantorel::fuzz::fail("refusal is not one indexed sentence: " + m, data);
    }
    return;
  }
  // Must be filled from all entities before the created ids are looked up in it. An id made by one
  // edit and deleted by a later one may therefore not remain in the created list.
  std::set<std::string> seen;
  for (const auto& e : batch.value().entities) {
    if (!seen.insert(part::entity_id(e)).second) vantorel::fuzz::fail("entity id twice: " + part::entity_id(e), data);
  }
  for (const std::string& c : batch.value().created) {
    if (!seen.contains(c)) vantorel::fuzz::fail("created id names no entity: " + c, data);
  }
  // Shared by the two loops below, so a constraint and a dimension with the same id also count as
  // a clash.
  std::set<std::string> relation_ids;
  for (const auto& c : batch.value().constraints) {
    if (c.id && !relation_ids.insert(*c.id).second) vantorel::fuzz::fail("constraint id twice: " + *c.id, data);
  }
  for (const auto& d : batch.value().dimensions) {
    if (d.id && !relation_ids.insert(*d.id).second) vantorel::fuzz::fail("dimension id twice: " + *d.id, data);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(sketch_edit_batch) { return vantorel::fuzz::run(argc, argv, "sketch_edit_batch", one); }
