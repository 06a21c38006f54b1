// The interference check over random regeneration results: components of
// part and sub-assembly sources whose display meshes hold any coordinate
// (NaN and infinities included), index counts that are no multiple of 3 and
// indices past the positions, body ids with any number of stops, and a
// random list of requested component ids. Checks: the check returns a
// report or the "no component" refusal (no fault, no hang), counts no more
// pairs than there are, and sums no negative volume.
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/assembly/interference/interference_check.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"

namespace {

namespace assembly = vantorel::core::assembly;
namespace regen = vantorel::core::assembly::regen;

constexpr std::size_t kMaxComponents = 4;
constexpr std::size_t kMaxBodies = 3;
constexpr std::size_t kMaxVertices = 12;
constexpr std::size_t kMaxIndices = 40;

std::string short_id(vantorel::fuzz::Input& in) {
  static const char* const kIds[] = {"c1", "c2", "s1", "pin", "a.b", "", "c1/pin", "x"};
  return kIds[in.below(std::size(kIds))];
}

regen::SourceBody body(vantorel::fuzz::Input& in) {
  regen::SourceBody b;
  b.id = in.flag() ? "b0" : short_id(in) + "." + short_id(in) + (in.flag() ? ".b1" : "");
  auto mesh = std::make_shared<vantorel::kernel::meshing::DisplayMesh>();
  const std::size_t vertices = in.below(kMaxVertices + 1);
  for (std::size_t i = 0; i < 3 * vertices; ++i) mesh->positions.push_back(static_cast<float>(in.coordinate()));
  const std::size_t indices = in.below(kMaxIndices + 1);
  for (std::size_t i = 0; i < indices; ++i) mesh->indices.push_back(static_cast<std::uint32_t>(in.below(vertices + 2)));
  b.mesh = std::move(mesh);
  return b;
}

void one(std::span<const std::uint8_t> input) {
  vantorel::fuzz::Input in(input);
  regen::AssemblyRegenResult result;
  result.scale = in.flag() ? 100.0 : in.coordinate();
  const std::size_t components = in.below(kMaxComponents + 1);
  for (std::size_t c = 0; c < components; ++c) {
    auto source = std::make_shared<regen::LoadedSource>();
    source->kind = in.flag() ? assembly::ComponentSourceKind::kAssembly : assembly::ComponentSourceKind::kPart;
    const std::size_t bodies = in.below(kMaxBodies + 1);
    for (std::size_t i = 0; i < bodies; ++i) source->bodies.push_back(body(in));
    if (in.flag()) source->members.push_back({short_id(in), "Child", nullptr, {}});
    regen::ComponentState state;
    state.id = short_id(in);
    state.name = "N";
    state.state = in.flag() ? assembly::refs::ComponentLoadState::kOk : assembly::refs::ComponentLoadState::kSuppressed;
    if (in.flag()) state.source = std::move(source);
    state.placement.translation = {in.coordinate(), in.coordinate(), in.coordinate()};
    result.components.push_back(std::move(state));
  }
  std::optional<std::vector<std::string>> ids;
  if (in.flag()) {
    ids.emplace();
    const std::size_t n = in.below(4);
    for (std::size_t i = 0; i < n; ++i) ids->push_back(short_id(in));
  }
  const std::size_t instances = assembly::build_part_instances(result).size();
  const auto report = assembly::check_interference(result, ids, nullptr, {});
  if (!report) {
    if (report.error().rfind("no component '", 0) != 0) vantorel::fuzz::fail("unexpected refusal: " + report.error(), input);
    return;
  }
  if (report->checked_pairs > instances * (instances > 0 ? instances - 1 : 0) / 2)
    vantorel::fuzz::fail("more pairs checked than there are", input);
  for (const auto* list : {&report->pairs, &report->contacts}) {
    for (const assembly::InterferencePair& p : *list) {
      if (p.volume < 0) vantorel::fuzz::fail("a negative volume", input);
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(interference_check) { return vantorel::fuzz::run(argc, argv, "interference_check", one); }
