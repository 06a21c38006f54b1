#pragma once
// The error of the solid booleans (union "or", intersection "and") when they
// cannot deliver a valid result shell, with its texts. The adapter prints it
// in its ladder trace and its failure report and compares the failures of
// successive tolerance rungs, so the texts and == are part of the contract.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "kernel/core/vector_math.hpp"
#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/topology_error.hpp"

namespace vantorel::kernel::topology {

// What the boolean found wrong with one result shell.
struct OutputShellDiagnostics {
  std::string op;
  std::size_t index = 0;
  bool empty = false;
  bool connected = false;
  ShellCondition condition = ShellCondition::Irregular;
  std::size_t boundary_loops = 0;
  std::optional<std::size_t> first_boundary_len;
  std::optional<core::Point3> first_boundary_front;
  std::optional<core::Point3> first_boundary_back;
  std::size_t singular_vertices = 0;
  std::optional<core::Point3> first_singular;

  friend bool operator==(const OutputShellDiagnostics&, const OutputShellDiagnostics&) = default;
};

struct BooleanShellError {
  struct ToleranceTooSmall {
    friend bool operator==(const ToleranceTooSmall&, const ToleranceTooSmall&) = default;
  };
  struct ClipTransformNotInvertible {
    friend bool operator==(const ClipTransformNotInvertible&,
                           const ClipTransformNotInvertible&) = default;
  };
  struct NoBooleanBackend {
    friend bool operator==(const NoBooleanBackend&, const NoBooleanBackend&) = default;
  };
  struct DivideFacesFailed {
    std::size_t shell;
    friend bool operator==(const DivideFacesFailed&, const DivideFacesFailed&) = default;
  };
  struct ClassifyFacesFailed {
    std::size_t shell;
    friend bool operator==(const ClassifyFacesFailed&, const ClassifyFacesFailed&) = default;
  };
  struct TemporaryShellConversionFailed {
    std::string op;
    friend bool operator==(const TemporaryShellConversionFailed&,
                           const TemporaryShellConversionFailed&) = default;
  };
  struct InvalidOutputShell {
    OutputShellDiagnostics diagnostics;
    friend bool operator==(const InvalidOutputShell&, const InvalidOutputShell&) = default;
  };
  struct NoBoundaryShells {
    std::string op;
    friend bool operator==(const NoBoundaryShells&, const NoBoundaryShells&) = default;
  };
  // A result shell refused by check_solid_shell.
  struct OutputShellTopology {
    std::string op;
    TopologyError error;
    friend bool operator==(const OutputShellTopology&, const OutputShellTopology&) = default;
  };

  // A pipeline run that ended in one of its phases without an answer: the
  // phase's trace label and, where the phase knows it, the face pair
  // (indices of the body's and the tool's faces), the operand (0 the body,
  // 1 the tool) or the answer it was sewing ("and", "or").
  struct PipelinePhaseFailed {
    std::string op;
    std::string phase;
    std::optional<std::size_t> face_a, face_b;
    std::optional<std::uint8_t> operand;
    std::string answer;
    friend bool operator==(const PipelinePhaseFailed&, const PipelinePhaseFailed&) = default;
  };

  using Kind = std::variant<ToleranceTooSmall, ClipTransformNotInvertible, NoBooleanBackend,
                            DivideFacesFailed, ClassifyFacesFailed, TemporaryShellConversionFailed,
                            InvalidOutputShell, NoBoundaryShells, OutputShellTopology,
                            PipelinePhaseFailed>;
  Kind kind;

  template <class K>
    requires std::constructible_from<Kind, K&&>
  BooleanShellError(K&& k) : kind(std::forward<K>(k)) {}

  friend bool operator==(const BooleanShellError&, const BooleanShellError&) = default;
};

// The display text, e.g. "failed to divide faces for shell 2.",
// "invalid output shell for `and`: This shell is not oriented and closed."
// or "no result for `and`: the loops_store phase failed at face 3 of the
// body and face 5 of the tool."
std::string to_string(const BooleanShellError& error);

// Debug renderings used inside the diagnostics text: "None" / "Some(…)",
// and a point as "Point3 [1.0, 0.5, 0.0]".
std::string debug_text(const std::optional<std::size_t>& value);
std::string debug_text(const std::optional<core::Point3>& value);

}  // namespace vantorel::kernel::topology
