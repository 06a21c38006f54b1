// Pattern and mirror graphs from the input: up to eight features, boxes,
// fillets and patterns that list random ids (themselves, later features,
// each other in cycles) with hostile counts, spacings and angles.
//
// Checks: collecting the last pattern's instances never throws and ends
// (cycles and runaway expansions are refused with a sentence); a success
// holds only replayable features before the pattern, and no more than the
// cap of placements in all.
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "core/regen/features/patterns.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace part = vantorel::core::part;
namespace regen = vantorel::core::regen;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;

const regen::KernelOperations& kernel() {
  static const auto k = vantorel::kernel::adapter::make_kernel();
  return *k->operations();
}

part::Expr count(Input& in) {
  const std::uint8_t pick = in.byte();
  if (pick < 200) return part::Expr(static_cast<double>(pick % 12));
  if (pick < 230) return part::Expr(1000.0);
  return part::Expr(in.coordinate());
}

std::vector<std::string> listed(Input& in, std::size_t features) {
  std::vector<std::string> ids;
  const std::size_t n = in.below(4);
  for (std::size_t i = 0; i < n; ++i) ids.push_back("f" + std::to_string(in.below(features + 1)));
  return ids;
}

part::FeatureKind kind(Input& in, std::size_t features, bool pattern) {
  switch (pattern ? 2 + in.byte() % 3 : in.byte() % 5) {
    case 0:
      return part::BoxFeature{{1, 1, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    case 1:
      return part::Fillet{{}, 1, std::nullopt, std::nullopt};
    case 2:
      return part::LinearPattern{listed(in, features),
                                 {part::Expr(in.coordinate()), part::Expr(in.coordinate()), 1},
                                 count(in), part::Expr(in.coordinate())};
    case 3: {
      part::CircularPattern p;
      p.features = listed(in, features);
      p.axis.origin = {0, 0, 0};
      p.axis.direction = {part::Expr(in.coordinate()), 0, 1};
      p.count = count(in);
      if (in.flag()) p.angle = part::Expr(in.coordinate());
      return p;
    }
    default: {
      part::Mirror m;
      m.features = listed(in, features);
      return part::FeatureKind(part::DeepBox<part::Mirror>(std::move(m)));
    }
  }
}

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  const std::size_t n = 2 + in.below(7);
  part::PartDocument document;
  for (std::size_t i = 0; i < n; ++i) {
    part::Feature f;
    f.id = "f" + std::to_string(i);
    f.suppressed = in.byte() % 9 == 0;
    f.kind = kind(in, n, i + 1 == n);
    document.features.push_back(std::move(f));
  }
  part::ParameterScope scope;
  regen::RegenContext context(kernel(), document, scope);
  context.feature_index = n - 1;
  context.resolve_plane = [](const part::PlaneRef&) -> vantorel::base::Result<regen::SketchFrame, std::string> {
    return regen::SketchFrame{};
  };
  const part::Feature& pattern = document.features.back();
  auto transforms = regen::pattern_transforms(context, pattern.kind);
  if (!transforms) {
    if (transforms.error().empty()) fail("a refusal without its sentence", data);
    return;
  }
  const auto* t = std::get_if<regen::PatternTransforms>(&transforms.value());
  if (t == nullptr) return;
  if (t->placements.size() >= 1000) fail("more than 999 copies", data);
  std::vector<std::string> notes;
  std::vector<regen::PatternInstance> instances;
  for (const std::string& id : t->features) {
    auto ok = regen::collect_pattern_instances(context, id, pattern.id, notes, instances);
    if (!ok) {
      if (ok.error().empty()) fail("a refusal without its sentence", data);
      return;
    }
  }
  std::size_t total = 0;
  for (const auto& instance : instances) {
    if (instance.feature_index >= context.feature_index) fail("an instance at or after the pattern", data);
    const auto& kind = document.features[instance.feature_index].kind;
    if (part::feature_body<part::BoxFeature>(kind) == nullptr)
      fail("a feature that cannot be replayed was collected", data);
    total += instance.placements.size();
  }
  // Each listed id is capped on its own; eight features list at most 3 ids.
  if (total > 3 * regen::kMaxPatternInstances) fail("the expansion passed its cap", data);
}

}  // namespace

VANTOREL_FUZZ_MAIN(pattern) { return vantorel::fuzz::run(argc, argv, "pattern", one); }
