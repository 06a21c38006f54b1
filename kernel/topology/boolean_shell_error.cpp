/*
 * Turns a BooleanShellError into its one-sentence display text. to_string visits the variant and
 * picks the branch by the alternative's type at compile time; the two alternatives with many
 * optional details go through helpers of their own. Those helpers and the debug_text overloads
 * build plain strings from their arguments and share no state.
 */
#include "kernel/topology/boolean_shell_error.hpp"

#include <type_traits>

namespace vantorel::kernel::topology {

namespace {

std::string quoted(const std::string& op) { return "`" + op + "`"; }

std::string flag(bool value) { return value ? "true" : "false"; }

// Prints the whole record whatever its values, so a shell without boundary loops still shows the
// three first_boundary fields, as None. Texts for two shells therefore line up field by field.
std::string diagnostics_text(const OutputShellDiagnostics& d) {
  return "invalid output shell for " + quoted(d.op) + " at index " + std::to_string(d.index) +
         ": empty=" + flag(d.empty) + ", connected=" + flag(d.connected) +
         ", condition=" + std::string(debug_name(d.condition)) +
         ", boundary_loops=" + std::to_string(d.boundary_loops) +
         ", first_boundary_len=" + debug_text(d.first_boundary_len) +
         ", first_boundary_front=" + debug_text(d.first_boundary_front) +
         ", first_boundary_back=" + debug_text(d.first_boundary_back) +
         ", singular_vertices=" + std::to_string(d.singular_vertices) +
         ", first_singular=" + debug_text(d.first_singular) + ".";
}

// Names the place of the failure by the first detail present: the face pair, then the operand,
// then the answer. A pair with only one index set counts as absent and falls through to the
// operand; with none of the three the sentence ends after "phase failed".
std::string phase_failure_text(const BooleanShellError::PipelinePhaseFailed& k) {
  std::string text = "no result for " + quoted(k.op) + ": the " + k.phase + " phase failed";
  if (k.face_a && k.face_b) {
    text += " at face " + std::to_string(*k.face_a) + " of the body and face " +
            std::to_string(*k.face_b) + " of the tool";
  } else if (k.operand) {
    // Any operand other than 0 reads as the tool.
    text += *k.operand == 0 ? " on the faces of the body" : " on the faces of the tool";
  } else if (!k.answer.empty()) {
    text += " on the " + quoted(k.answer) + " answer";
  }
  return text + ".";
}

}  // namespace

// Tests presence, not the number: a held 0 gives "Some(0)".
std::string debug_text(const std::optional<std::size_t>& value) {
  return value ? "Some(" + std::to_string(*value) + ")" : "None";
}

// The inner call is qualified because a Point3 also converts to std::optional<Point3>, the
// parameter of this overload.
std::string debug_text(const std::optional<core::Point3>& value) {
  return value ? "Some(" + core::debug_text(*value) + ")" : "None";
}

std::string to_string(const BooleanShellError& error) {
  using E = BooleanShellError;
  return std::visit(
      [](const auto& k) -> std::string {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, E::ToleranceTooSmall>) {
          return "`tol` must be at least `TOLERANCE`.";
        } else if constexpr (std::is_same_v<K, E::ClipTransformNotInvertible>) {
          return "`world_to_clip` must be invertible for `clip_half_space_z`.";
        } else if constexpr (std::is_same_v<K, E::NoBooleanBackend>) {
          return "no boolean backend available: enable `marching-ssi` (default) or link an "
                 "external SSI backend.";
        } else if constexpr (std::is_same_v<K, E::DivideFacesFailed>) {
          return "failed to divide faces for shell " + std::to_string(k.shell) + ".";
        } else if constexpr (std::is_same_v<K, E::ClassifyFacesFailed>) {
          return "failed to classify unknown faces for shell " + std::to_string(k.shell) + ".";
        } else if constexpr (std::is_same_v<K, E::TemporaryShellConversionFailed>) {
          return "failed to convert temporary shell for " + quoted(k.op) + ".";
        } else if constexpr (std::is_same_v<K, E::InvalidOutputShell>) {
          return diagnostics_text(k.diagnostics);
        } else if constexpr (std::is_same_v<K, E::NoBoundaryShells>) {
          return "invalid output shell for " + quoted(k.op) + ": no boundary shells.";
        } else if constexpr (std::is_same_v<K, E::OutputShellTopology>) {
          // The topology's sentences end in their own full stop.
          return "invalid output shell for " + quoted(k.op) + ": " +
                 std::string(to_string(k.error));
        } else {
          // An alternative added to Kind without a branch above stops the build here instead of
          // being taken for a phase failure.
          static_assert(std::is_same_v<K, E::PipelinePhaseFailed>);
          return phase_failure_text(k);
        }
      },
      error.kind);
}

}  // namespace vantorel::kernel::topology
