// Face and edge selectors from mutated texts resolved on real bodies (a
// block and a drilled plate), with and without the kernel's face
// classification and distances, and a parameter t = 10. Checks:
//   * resolving never throws; a refusal is a non-empty sentence;
//   * an answer is a strictly ascending list of ids the body lists;
//   * a selector whose only picks are ids answers a subset of them.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.hpp"
#include "core/part/features/edge_selector.hpp"
#include "core/part/values/face_selector.hpp"
#include "core/regen/selectors/edge_selector.hpp"
#include "core/regen/selectors/face_selector.hpp"
#include "fuzz/harness.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace api = vantorel::kernel::api;
namespace part = vantorel::core::part;
namespace regen = vantorel::core::regen;

// Counts resolver calls, not inputs. The drawn selectors alone add 6 per input: two bodies times
// two face calls, plus two bodies times one edge call. A text that reads as both selector kinds
// adds 6 more.
long g_selectors = 0;
long g_answers = 0;

// A shape with its listings taken once, so that resolving does not ask the kernel again. The
// handle stays because the face distances are built from it on each call.
struct Body {
  api::ShapeHandle shape;
  std::vector<api::ListedFace> faces;
  std::vector<api::ListedEdge> edges;
  std::vector<api::FaceClass> classes;
  api::BoundingBox box;
};

// The kernel is a static, so the returned reference stays valid for the whole run, and the shapes
// in bodies() come from this same instance.
const api::KernelOperations& ops() {
  static const auto kernel = vantorel::kernel::adapter::make_kernel();
  return *kernel->operations();
}

Body listed(api::ShapeHandle shape) {
  // The initialisers follow the field order of Body, so a field added or moved there must be
  // matched here.
  Body b{shape, ops().face_listing(shape).value(), ops().edge_listing(shape).value(),
         ops().direct_edit()->face_classification(shape).value().face_classes, ops().bounding_box(shape).value()};
  return b;
}

// Built on the first call and then shared by all inputs. The shapes do not depend on the input, so
// a failure can be repeated from its bytes alone.
const std::vector<Body>& bodies() {
  static const std::vector<Body> all = [] {
    std::vector<Body> out;
    out.push_back(listed(ops().box({0, 0, 0}, {10, 20, 30}).value()));
    auto plate = ops().box({0, 0, 0}, {20, 20, 10}).value();
    // The drill starts at z = -1 and is 12 long, so it ends at z = 11 and passes both plate faces
    // (z = 0 and z = 10) instead of ending flush with them.
    auto drill = ops().cylinder({10, 10, -1}, {0, 0, 1}, 3, 12).value();
    out.push_back(listed(ops().boolean(plate, drill, api::BooleanKind::Cut).value()));
    return out;
  }();
  return all;
}

// Works for faces and edges alike, as it needs only an index member. A refusal with a sentence is
// a valid outcome and ends the check; an answer has to hold at least one id, so a selector that
// matches nothing must refuse.
template <class Listed>
void check_ids(const vantorel::base::Result<std::vector<std::uint32_t>, std::string>& got,
               const std::vector<Listed>& listed, const std::optional<std::vector<std::uint32_t>>& only_ids,
               bool has_near, std::span<const std::uint8_t> input) {
  ++g_selectors;
  if (!got) {
    if (got.error().empty()) vantorel::fuzz::fail("empty refusal", input);
    return;
  }
  ++g_answers;
  const auto& ids = got.value();
  if (ids.empty()) vantorel::fuzz::fail("empty answer", input);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Comparing neighbours rules out duplicates too: 3, 5, 5 fails at i = 2.
    if (i > 0 && !(ids[i - 1] < ids[i])) vantorel::fuzz::fail("ids not strictly ascending", input);
    if (std::none_of(listed.begin(), listed.end(), [&](const Listed& l) { return l.index == ids[i]; }))
      vantorel::fuzz::fail("id not listed", input);
  }
  // Other filters may narrow the picks, so a subset is asked for, not equality: ids 2, 7 may
  // answer just 2. Near points can add faces or edges that ids does not name, so the rule is
  // skipped with them, and an empty id list counts as no pick.
  if (only_ids && !only_ids->empty() && !has_near)
    for (std::uint32_t id : ids)
      if (std::find(only_ids->begin(), only_ids->end(), id) == only_ids->end())
        vantorel::fuzz::fail("id pick answered an id it did not name", input);
}

// Selectors drawn from a generator seeded with the input's hash, so that
// every input reaches the resolvers with its own mix of filters and picks:
// points about the bodies (now and then hostile), ids around the listed
// range.
struct Drawn {
  part::FaceSelector face;
  part::EdgeSelector edge;
};

// The same bytes give the same selectors, which makes a failure repeatable. The draws share one
// generator, so adding or reordering one changes all that follow it for existing inputs.
Drawn drawn_selectors(std::span<const std::uint8_t> input) {
  std::uint64_t seed = 1469598103934665603ull;
  // The product wraps modulo 2^64, which is defined for unsigned values. An empty input keeps the
  // start value and still draws selectors.
  for (std::uint8_t byte : input) seed = (seed ^ byte) * 1099511628211ull;
  vantorel::fuzz::Rng rng(seed);
  auto coordinate = [&]() -> part::Expr {
    if (rng.chance(16)) return rng.hostile_double();
    // The text form takes the path through the parameter scope: with t = 10, "t - 4" stands for 6.
    if (rng.chance(16)) return "t - " + std::to_string(rng.below(20));
    // Steps of 0.5 from -2.5 up to 32, which spans both bodies (the block reaches 30) with a
    // margin on each side.
    return static_cast<double>(rng.below(70)) * 0.5 - 2.5;
  };
  // The list may come out empty, so a selector can have near set without a single point.
  auto points = [&] {
    std::vector<part::ExprPoint3> out(rng.below(4));
    for (auto& p : out) p = {coordinate(), coordinate(), coordinate()};
    return out;
  };
  // Ids may repeat, be unsorted or name nothing: the block has just 6 faces and 12 edges, while
  // values go up to 23.
  auto ids = [&] {
    std::vector<std::uint32_t> out(rng.below(4));
    for (auto& id : out) id = static_cast<std::uint32_t>(rng.below(24));
    return out;
  };
  Drawn d;
  if (rng.chance(3)) d.face.near = points();
  // The casts here and below draw values from 0 up to the bound, so an enumerator beyond it is not
  // reached until the bound is raised.
  if (rng.chance(4)) d.face.plane = static_cast<part::BoundsFilter>(rng.below(6));
  if (rng.chance(4)) d.face.normal = static_cast<part::AxisDirection>(rng.below(6));
  if (rng.chance(3)) d.face.ids = ids();
  if (rng.chance(4)) d.face.surface = static_cast<part::SurfaceKind>(rng.below(6));
  // Whole sizes from 0 to 7 include the drilled hole's radius 3 and, on the next line, its
  // diameter 6.
  if (rng.chance(5)) d.face.radius = static_cast<double>(rng.below(8));
  if (rng.chance(5)) d.face.diameter = static_cast<double>(rng.below(8));
  if (rng.chance(4)) d.face.concave = rng.chance(2);
  if (rng.chance(5)) d.face.axis = static_cast<part::AxisName>(rng.below(3));
  if (rng.chance(3)) d.edge.all = rng.chance(2);
  if (rng.chance(4)) d.edge.parallel = static_cast<part::AxisName>(rng.below(3));
  if (rng.chance(4)) d.edge.type = static_cast<part::EdgeKind>(rng.below(3));
  if (rng.chance(4)) d.edge.plane = static_cast<part::BoundsFilter>(rng.below(6));
  if (rng.chance(5)) d.edge.radius = static_cast<double>(rng.below(8));
  if (rng.chance(3)) d.edge.near = points();
  if (rng.chance(3)) d.edge.ids = ids();
  return d;
}

// Resolves twice per body, first without classes and distances, then with both. The two answers
// may differ; each is checked only on its own.
void check_face(const part::FaceSelector& s, const part::ParameterScope& scope, std::span<const std::uint8_t> input) {
  const bool near = s.near && !s.near->empty();
  for (const Body& b : bodies()) {
    check_ids(regen::resolve_face_selector(s, b.faces, std::nullopt, {}, b.box, scope), b.faces, s.ids, near, input);
    check_ids(regen::resolve_face_selector(s, b.faces, std::span<const api::FaceClass>(b.classes),
                                           regen::kernel_face_distances(ops().direct_edit(), b.shape), b.box, scope),
              b.faces, s.ids, near, input);
  }
}

void check_edge(const part::EdgeSelector& s, const part::ParameterScope& scope, std::span<const std::uint8_t> input) {
  const bool near = s.near && !s.near->empty();
  for (const Body& b : bodies())
    check_ids(regen::resolve_edge_selector(s, b.edges, b.box, scope), b.edges, s.ids, near, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  part::ParameterScope scope;
  scope.values["t"] = 10.0;
  const Drawn drawn = drawn_selectors(input);
  check_face(drawn.face, scope, input);
  check_edge(drawn.edge, scope, input);
  // Text that does not read as a face selector is skipped, not reported; the drawn selectors have
  // already been checked by then.
  if (auto face = vantorel::base::json::from_text<part::FaceSelector>(text)) {
    const part::FaceSelector& s = face.value();
    const bool near = s.near && !s.near->empty();
    for (const Body& b : bodies()) {
      check_ids(regen::resolve_face_selector(s, b.faces, std::nullopt, {}, b.box, scope), b.faces, s.ids, near, input);
      check_ids(regen::resolve_face_selector(s, b.faces, std::span<const api::FaceClass>(b.classes),
                                             regen::kernel_face_distances(ops().direct_edit(), b.shape), b.box, scope),
                b.faces, s.ids, near, input);
    }
  }
  // Tried whether or not the text read as a face selector, so one input can exercise both.
  if (auto edge = vantorel::base::json::from_text<part::EdgeSelector>(text)) {
    const part::EdgeSelector& s = edge.value();
    const bool near = s.near && !s.near->empty();
    for (const Body& b : bodies())
      check_ids(regen::resolve_edge_selector(s, b.edges, b.box, scope), b.edges, s.ids, near, input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(selectors) {
  const int code = vantorel::fuzz::run(argc, argv, "selectors", one);
  std::fprintf(stderr, "selectors: %ld resolutions, %ld answered with ids\n", g_selectors, g_answers);
  return code;
}
