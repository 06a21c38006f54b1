// Sketches from outside, mutated, through the sketch solver with and
// without a drag.
//
// Checks for every input that reads as a sketch record:
//   * the solve answers with a result or one non-empty sentence, never a
//     stop or a hang;
//   * a result holds one entity per sketch entity, and its status agrees
//     with `solved`, `dof` and the message (a solved sketch carries at most
//     the redundancy message; an unsolved one always a message);
//   * the same sketch solves to the same report twice (no hidden state).
// Inputs that do not read as a sketch seed record-level edits of a sketch
// holding every entity kind and most relations instead (hostile numbers,
// swapped references and kinds, dropped and repeated records), so that
// most mutations reach the solver.
#include <array>
#include <cstdint>
#include <span>
#include <vector>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/part/sketch/sketch.hpp"
#include "core/sketch/solver/sketch_solver.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace json = vantorel::base::json;
namespace part = vantorel::core::part;
namespace sk = vantorel::core::sketch;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void check(const part::Sketch& sketch, const std::optional<sk::DragSpec>& drag,
           std::span<const std::uint8_t> input, bool repeat = false) {
  const auto first = sk::SketchSolver::solve(sketch, sk::literal_dimension_values(), drag);
  if (!first) {
    if (first.error().empty()) vantorel::fuzz::fail("refusal without a sentence", input);
    return;
  }
  const sk::SketchSolveResult& r = *first;
  if (r.entities.size() != sketch.entities.size())
    vantorel::fuzz::fail("result lost entities", input);
  using S = sk::SketchSolveStatus;
  if (r.solved) {
    const S expected = !r.redundant.empty() ? S::kOverConstrained
                       : r.dof == 0         ? S::kFullyConstrained
                                            : S::kUnderConstrained;
    if (r.status != expected) vantorel::fuzz::fail("solved status disagrees with the report", input);
    if (r.message && !starts_with(*r.message, "redundant constraints: "))
      vantorel::fuzz::fail("solved sketch with a failure message: " + *r.message, input);
    if (!r.conflicting.empty()) vantorel::fuzz::fail("solved sketch with conflicts", input);
  } else {
    if (!r.message) vantorel::fuzz::fail("unsolved sketch without a message", input);
    if (r.status != S::kOverConstrained && r.status != S::kFailed)
      vantorel::fuzz::fail("unsolved sketch with a solved status", input);
  }
  if (!repeat) return;
  const auto second = sk::SketchSolver::solve(sketch, sk::literal_dimension_values(), drag);
  if (!second || second->message != r.message || second->dof != r.dof ||
      second->entities != r.entities || second->iterations != r.iterations)
    vantorel::fuzz::fail("the same sketch solved differently twice", input);
}

// Every number of an entity's geometry, for the edits to overwrite.
std::vector<double*> numbers_of(part::SketchEntity& entity) {
  std::vector<double*> out;
  std::visit(
      [&](auto& e) {
        const auto point = [&](part::SketchPoint& p) {
          out.push_back(&p[0]);
          out.push_back(&p[1]);
        };
        if constexpr (requires { e.at; }) point(e.at);
        if constexpr (requires { e.start[0]; }) point(e.start);
        if constexpr (requires { e.end[0]; }) point(e.end);
        if constexpr (requires { e.center; }) point(e.center);
        if constexpr (requires { e.major; }) point(e.major);
        if constexpr (requires { e.control; }) point(e.control);
        if constexpr (requires { e.radius; }) out.push_back(&e.radius);
        if constexpr (requires { e.width; }) out.push_back(&e.width);
        if constexpr (requires { e.minor_radius; }) out.push_back(&e.minor_radius);
        if constexpr (requires { e.rho; }) out.push_back(&e.rho);
        if constexpr (requires { e.points; }) for (auto& p : e.points) point(p);
      },
      entity);
  return out;
}

const char* const kRefs[] = {"origin", "x_axis", "y_axis", "l1", "l1.start", "l1.end", "a1",
                             "a1.center", "c1", "e1", "e1.major", "s1", "s1.p2", "s1.end", "f1",
                             "k1", "sl", "as", "as.center", "p1", "nope", "l1.mid", "ea", "ea.start"};

void edit(part::Sketch& s, vantorel::fuzz::Rng& rng) {
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng.below(n)); };
  // Numbers most often: a record edit usually ends the build with a sentence.
  const std::uint64_t kind = rng.below(12);
  switch (kind < 6 ? 0 : kind - 5) {
    case 0:
      if (!s.entities.empty()) {
        auto nums = numbers_of(s.entities[pick(s.entities.size())]);
        if (!nums.empty()) *nums[pick(nums.size())] = rng.chance(2) ? rng.hostile_double() : 0.0;
      }
      break;
    case 1:
      if (!s.constraints.empty()) {
        auto& refs = s.constraints[pick(s.constraints.size())].refs;
        if (!refs.empty()) refs[pick(refs.size())] = kRefs[pick(std::size(kRefs))];
        else refs.push_back(kRefs[pick(std::size(kRefs))]);
      }
      break;
    case 2:
      if (!s.constraints.empty())
        s.constraints[pick(s.constraints.size())].type = static_cast<part::ConstraintKind>(pick(14));
      break;
    case 3:
      if (!s.dimensions.empty()) {
        auto& d = s.dimensions[pick(s.dimensions.size())];
        if (rng.chance(2)) d.type = static_cast<part::DimensionKind>(pick(10));
        else d.value = rng.hostile_double();
        if (rng.chance(3)) d.refs.push_back(kRefs[pick(std::size(kRefs))]);
      }
      break;
    case 4:
      if (!s.constraints.empty()) s.constraints.push_back(s.constraints[pick(s.constraints.size())]);
      if (!s.dimensions.empty()) s.dimensions.push_back(s.dimensions[pick(s.dimensions.size())]);
      break;
    case 5:
      if (!s.entities.empty()) s.entities.erase(s.entities.begin() + static_cast<std::ptrdiff_t>(pick(s.entities.size())));
      break;
    default:
      if (!s.dimensions.empty()) s.dimensions[pick(s.dimensions.size())].reference ^= true;
  }
}

// The corpus sketch with every kind, parsed once.
const part::Sketch& base_sketch() {
  static const part::Sketch sketch = [] {
    auto s = json::from_text<part::Sketch>(R"({"plane":{"base":"XY"},"entities":[
      {"type":"line","id":"l1","start":[-1,-2],"end":[4,-2]},
      {"type":"arc","id":"a1","center":[10,5],"start":[10,0],"end":[15,5]},
      {"type":"circle","id":"c1","center":[0,4],"radius":3},
      {"type":"ellipse","id":"e1","center":[10,0],"major":[14,0],"minorRadius":2},
      {"type":"elliptical_arc","id":"ea","center":[20,0],"major":[24,0],"minorRadius":2,"start":[24,0],"end":[20,2]},
      {"type":"spline","id":"s1","points":[[0,0],[1,1],[2,1],[3,0]],"kind":"control"},
      {"type":"spline","id":"f1","points":[[3,0],[5,2],[7,0]],"startTangent":[1,1]},
      {"type":"conic","id":"k1","start":[0,-5],"end":[5,-5],"control":[2,-3],"rho":0.5},
      {"type":"slot","id":"sl","start":[40,0],"end":[60,1],"width":8},
      {"type":"arc_slot","id":"as","center":[30,0],"start":[35,0],"end":[30,5],"width":1},
      {"type":"point","id":"p1","at":[1,7]}],
     "constraints":[{"type":"tangent","refs":["l1","a1"]},{"type":"curvature","refs":["s1","c1"]},
      {"type":"tangent","refs":["s1","f1"]},{"type":"coincident","refs":["s1.end","f1.start"]},
      {"type":"equal","refs":["c1","as"]},{"type":"symmetric","refs":["p1","a1.center","y_axis"]},
      {"type":"horizontal","refs":["l1","e1"]},{"type":"point_on_circle","refs":["p1","ea"]}],
     "dimensions":[{"type":"radius","refs":["a1"],"value":5},{"type":"angle","refs":["l1","sl"],"value":30},
      {"type":"distance","refs":["p1","c1"],"value":2},{"type":"width","refs":["sl"],"value":10},
      {"type":"major_radius","refs":["e1"],"value":4}]})");
    return s.value();
  }();
  return sketch;
}

void one(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  auto sketch = json::from_text<part::Sketch>(text);
  if (!sketch) {
    std::uint64_t seed = 1469598103934665603ull;
    for (std::uint8_t b : data) seed = (seed ^ b) * 1099511628211ull;
    vantorel::fuzz::Rng rng(seed);
    part::Sketch s = base_sketch();
    for (std::uint64_t k = 1 + rng.below(6); k > 0; --k) edit(s, rng);
    check(s, std::nullopt, data, true);
    if (!s.entities.empty()) {
      const std::string id = kRefs[rng.below(std::size(kRefs))];
      check(s, sk::DragSpec{{rng.hostile_double(), 2.0}, id, std::nullopt}, data);
      check(s, sk::DragSpec{{4.0, -1.0}, id, std::array<double, 2>{1, 1}}, data);
    }
    return;
  }
  check(sketch.value(), std::nullopt, data, true);
  // A drag of the first entity, whole and by its start point.
  if (!sketch.value().entities.empty()) {
    const std::string& id = part::entity_id(sketch.value().entities.front());
    check(sketch.value(), sk::DragSpec{{1.5, -2.0}, id, std::nullopt}, data);
    check(sketch.value(), sk::DragSpec{{3.0, 4.0}, id + ".start", std::array<double, 2>{0, 0}}, data);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(sketch_solve) { return vantorel::fuzz::run(argc, argv, "sketch_solve", one); }
