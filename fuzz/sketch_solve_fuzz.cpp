// Sketches from outside, mutated, through the sketch solver with and
// without a drag.
//
// Checks for every input that reads as a sketch record:
//   * the solve answers with a result or one non-empty sentence, never a
//     stop or a hang;
//   * a result holds one entity per sketch entity, and its status agrees
//     with `solved`, `dof` and the message (a solved sketch carries at most
//     the redundancy message; an unsolved one always a message);
//   * the same input solves to the same report twice (no hidden state).
#include <span>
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
           std::span<const std::uint8_t> input) {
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
  const auto second = sk::SketchSolver::solve(sketch, sk::literal_dimension_values(), drag);
  if (!second || second->message != r.message || second->dof != r.dof ||
      second->entities != r.entities || second->iterations != r.iterations)
    vantorel::fuzz::fail("the same sketch solved differently twice", input);
}

void one(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  auto sketch = json::from_text<part::Sketch>(text);
  if (!sketch) return;
  check(sketch.value(), std::nullopt, data);
  // A drag of the first entity, whole and by its start point.
  if (!sketch.value().entities.empty()) {
    const std::string& id = part::entity_id(sketch.value().entities.front());
    check(sketch.value(), sk::DragSpec{{1.5, -2.0}, id, std::nullopt}, data);
    check(sketch.value(), sk::DragSpec{{3.0, 4.0}, id + ".start", std::array<double, 2>{0, 0}}, data);
  }
}

}  // namespace

int main(int argc, char** argv) { return vantorel::fuzz::run(argc, argv, "sketch_solve", one); }
