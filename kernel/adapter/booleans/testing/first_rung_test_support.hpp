#pragma once
// A boolean asked of the kernel and held to its first tolerance step, for
// tests that compare the decision meshes with the reference ones.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"

namespace vantorel::kernel::adapter::testing {

// Puts the decision meshes back, and takes the boolean observer off, when a
// test that switched them ends (or fails half-way).
struct MeshChoiceRestore {
  MeshChoiceRestore() = default;
  MeshChoiceRestore(const MeshChoiceRestore&) = delete;
  MeshChoiceRestore& operator=(const MeshChoiceRestore&) = delete;
  ~MeshChoiceRestore() {
    solid::set_reference_decision_meshes(false);
    set_boolean_observer({});
  }
};

inline double volume_of(const ShapeHandle& shape) {
  const KernelResult<MassProperties> mass = mass_properties_operation(shape);
  return mass ? mass->volume : std::nan("");
}

// The volume of a ∘ b on the meshes chosen, after checking that the boolean
// answered on its first tolerance step with a valid body; not a number when
// it was refused.
inline double first_rung_volume(const ShapeHandle& a, const ShapeHandle& b, api::BooleanKind kind) {
  std::optional<LadderSummary> ladder;
  set_boolean_observer([&](const BooleanCall& call) { ladder = call.ladder; });
  const KernelResult<ShapeHandle> r = boolean_operation(a, b, kind);
  set_boolean_observer({});
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  if (!r) return std::nan("");
  EXPECT_TRUE(ladder);
  if (ladder) {
    EXPECT_EQ(ladder->tried + ladder->skipped, 1u);
  }
  const ValidityReport report = validity_check(*solid_from_shape(*r).value(), {});
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  return volume_of(*r);
}

}  // namespace vantorel::kernel::adapter::testing
