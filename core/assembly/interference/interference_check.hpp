#pragma once
// Which parts of a regenerated assembly overlap and which merely touch.
//
// Every included component becomes part instances (one per component, or
// one per part inside a sub-assembly) with world-space triangles from its
// bodies' display meshes. Every pair whose boxes overlap by more than the
// tolerance is estimated by casting rays (estimate_mesh_overlap) and
// classified contact, marginal or clash by how deep it goes; marginal pairs
// are then settled, where the kernel allows, by intersecting the placed
// exact solids. Kernel failures never fail the check: a pair whose exact
// solids cannot be placed, intersected or measured stays marginal, since a
// failure says nothing about how much the parts share; so does a pair whose
// exact answer of (next to) nothing shared the exact solids' own meshes
// contradict (thin overlaps the kernel's intersection takes for a touch).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/assembly/interference/mesh_overlap.hpp"
#include "core/assembly/regen/assembly_regen.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/api/model_import.hpp"

namespace vantorel::core::assembly {

enum class PairClassification : std::uint8_t { kClash, kContact, kMarginal };

std::string_view pair_classification_word(PairClassification c);

struct InterferencePair {
  std::string a;
  std::string b;
  std::string a_name;
  std::string b_name;
  double volume = 0.0;  // mm³
  double depth = 0.0;   // mm
  double span = 0.0;    // mm
  PairClassification classification = PairClassification::kClash;
  bool exact = false;
  Box3 bbox;
};

struct InterferenceReport {
  std::vector<InterferencePair> pairs;     // clash and marginal
  std::vector<InterferencePair> contacts;  // contact
  std::uint64_t checked_pairs = 0;
  double ms = 0.0;
  std::string method = "mesh";
  double tolerance = 0.0;
};

// Where a STEP component's body can be imported again from.
struct StepBodyRef {
  std::filesystem::path path;
  std::string body_id;
  std::string body_name;
  kernel::meshing::BoundingBox stored_box;  // the model's coordinates
};

struct ExactBodyRef {
  std::variant<kernel::api::ShapeHandle, StepBodyRef> source;
  kernel::core::Matrix4 placement;  // the component's world placement
};

struct PartInstance {
  std::string id;
  std::string name;
  std::vector<Triangle> triangles;  // world
  Box3 box;                         // of the finite world vertices
  std::vector<ExactBodyRef> exact;  // one per body that has one
  bool every_body_exact = true;     // no body went without a reference
};

// Instances in component order: sub-assembly bodies ("pin1.b0") go to the
// instance of their part ("s1/pin1", named "Frame › Pin").
std::vector<PartInstance> build_part_instances(const regen::AssemblyRegenResult& result);

// Larger volumes first, equal volumes in their given order, then the pairs
// whose volume is not finite, by their ids (a, then b).
void sort_clash_pairs(std::vector<InterferencePair>& pairs);

// The instances a list of ids selects (an id, or an id followed by "/");
// "no component '<id>'" for an id that is neither an instance's head nor a
// component of the result.
base::Result<std::vector<bool>, std::string> select_instances(const std::vector<PartInstance>& instances,
                                                              const regen::AssemblyRegenResult& result,
                                                              const std::vector<std::string>& ids);

// Imports a STEP file again: the model, or null when the file cannot be
// read or imported. Called at most once per path within one check.
using StepModelLoader = std::function<std::shared_ptr<const kernel::api::StepImportResult>(const std::filesystem::path&)>;

// The box test: every corner within 1 % of the stored box's largest extent
// (at least 0.001 mm).
bool boxes_match(const kernel::meshing::BoundingBox& stored, const kernel::meshing::BoundingBox& found);

// `ops` null: no exact stage, "mesh". `step_models` may be empty: STEP
// references then resolve to nothing.
base::Result<InterferenceReport, std::string> check_interference(
    const regen::AssemblyRegenResult& result, const std::optional<std::vector<std::string>>& component_ids,
    const kernel::api::KernelOperations* ops, const StepModelLoader& step_models);

base::json::Value to_json_value(const InterferencePair& pair);
base::json::Value to_json_value(const InterferenceReport& report);

}  // namespace vantorel::core::assembly
