// Path profiles decoded from bytes, as part files and the assistant give
// them: a start and up to a dozen line and arc segments whose points come
// from the structured reader (grid values, small perturbations, hostile
// doubles), often turning straight back on the segment before.
//
// Checks for every input: the profile is a chain from its start back to it
// (the closing line added when the path stops short), or a refusal that
// names the profile ("profile 3: ..."); a refusal that says the path folds
// back names a joint of two of its segments or its closing line.
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/sketch/regions/profile_loops.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"

namespace {

namespace part = vantorel::core::part;
namespace sketch = vantorel::core::sketch;
using vantorel::fuzz::Input;

constexpr std::size_t kMaxSegments = 12;

part::ExprPoint2 point(Input& in) {
  return {part::Expr(in.coordinate()), part::Expr(in.coordinate())};
}

const sketch::ProfileValueFn kNumbers =
    [](const part::Expr& e) -> vantorel::base::Result<double, std::string> {
  if (e.is_number()) return e.number();
  return vantorel::base::Err(std::string("not a number"));
};

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  part::PathProfile path;
  path.start = point(in);
  const std::size_t n = in.below(kMaxSegments + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t kind = in.byte();
    if (kind % 4 == 0) {
      path.segments.push_back(part::ArcSegment{point(in), point(in)});
    } else if (kind % 4 == 1 && !path.segments.empty()) {
      // Straight back towards where the segment before began.
      path.segments.push_back(point(in));
      path.segments.back() = path.segments[path.segments.size() - 2];
    } else {
      path.segments.push_back(point(in));
    }
  }
  auto loop = sketch::profile_curves(path, 3, kNumbers);
  if (!loop) {
    const std::string& m = loop.error();
    if (!m.starts_with("profile 3: "))
      vantorel::fuzz::fail("refused without the profile's name: " + m, data);
    if (m.find("folds back") != std::string::npos &&
        m.find(" runs back along ") == std::string::npos)
      vantorel::fuzz::fail("a fold that names no joint: " + m, data);
    return;
  }
  const auto* chain = std::get_if<sketch::RegionLoop::Chain>(&loop->kind);
  if (chain == nullptr) vantorel::fuzz::fail("a path answered with a circle", data);
  if (chain->segments.size() != path.segments.size() &&
      chain->segments.size() != path.segments.size() + 1)
    vantorel::fuzz::fail("the chain lost or added segments", data);
}

}  // namespace

VANTOREL_FUZZ_MAIN(path_profile) { return vantorel::fuzz::run(argc, argv, "path_profile", one); }
