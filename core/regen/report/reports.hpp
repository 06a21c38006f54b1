#pragma once
// The report of one regeneration: an outcome per feature, and what became of
// every sketch, plane feature and reference image, each with the frame its
// plane resolved to. Regeneration fills them; the geometry cache stores them
// so that a part opened from its file shows the report of its last
// regeneration without running one.
//
// JSON form: compact objects, keys in declaration order, empty optional keys
// and lists left out. Readers take keys in any order, skip keys they do not
// name, refuse a key twice and the first missing required key with the JSON
// reader's sentences.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/mapping.hpp"

namespace vantorel::core::regen {

enum class FeatureStatus { kOk, kError, kSuppressed, kSkipped };

// The message a feature behind the rollback marker carries.
inline constexpr const char* kRolledBack = "rolled back";

struct FeatureReport {
  std::string id;
  FeatureStatus status = FeatureStatus::kOk;
  std::optional<std::string> message;  // the failure of an error, else an optional note
  double ms = 0.0;                     // wall-clock time spent on it; 0 when not evaluated

  bool operator==(const FeatureReport&) const = default;
};

enum class SketchSolveStatus { kFullyConstrained, kUnderConstrained, kOverConstrained, kFailed };

// The sketch solver's result for one sketch, carried field for field.
struct SketchSolveReport {
  SketchSolveStatus status = SketchSolveStatus::kFailed;
  bool solved = false;
  std::uint64_t dof = 0;
  std::vector<std::string> redundant;
  std::vector<std::string> conflicting;
  std::vector<std::string> under_constrained;  // "underConstrained"
  std::uint64_t iterations = 0;
  double max_residual = 0.0;  // "maxResidual"
  std::optional<std::string> message;

  bool operator==(const SketchSolveReport&) const = default;
};

// A plane's frame: origin in millimetres, two in-plane directions and the
// normal.
struct FrameReport {
  std::array<double, 3> origin{};
  std::array<double, 3> u_axis{};  // "uAxis"
  std::array<double, 3> v_axis{};  // "vAxis"
  std::array<double, 3> normal{};

  bool operator==(const FrameReport&) const = default;
};

// A sketch's frame and region count, and its solve result when it was
// solved. The solve result's keys stand in the sketch report's own object;
// a solve part that does not read is dropped, the rest of the report stands.
struct SketchReport {
  std::string id;
  FrameReport frame;
  std::uint64_t regions = 0;
  std::optional<SketchSolveReport> solve;

  bool operator==(const SketchReport&) const = default;
};

struct PlaneReport {
  std::string id;
  FrameReport frame;

  bool operator==(const PlaneReport&) const = default;
};

// Regeneration sets exactly one of frame and error; the reader accepts any.
struct ReferenceReport {
  std::string id;
  std::optional<FrameReport> frame;
  std::optional<std::string> error;

  bool operator==(const ReferenceReport&) const = default;
};

}  // namespace vantorel::core::regen

namespace vantorel::base::json {

template <>
struct Mapping<core::regen::FeatureStatus> : UnitEnumMapping<core::regen::FeatureStatus> {
  static const UnitEnum<core::regen::FeatureStatus>& description();
};
template <>
struct Mapping<core::regen::SketchSolveStatus> : UnitEnumMapping<core::regen::SketchSolveStatus> {
  static const UnitEnum<core::regen::SketchSolveStatus>& description();
};
template <>
struct Mapping<core::regen::FeatureReport> : RecordMapping<core::regen::FeatureReport> {
  static const Record<core::regen::FeatureReport>& record();
};
template <>
struct Mapping<core::regen::SketchSolveReport> : RecordMapping<core::regen::SketchSolveReport> {
  static const Record<core::regen::SketchSolveReport>& record();
};
template <>
struct Mapping<core::regen::FrameReport> : RecordMapping<core::regen::FrameReport> {
  static const Record<core::regen::FrameReport>& record();
};
template <>
struct Mapping<core::regen::PlaneReport> : RecordMapping<core::regen::PlaneReport> {
  static const Record<core::regen::PlaneReport>& record();
};
template <>
struct Mapping<core::regen::ReferenceReport> : RecordMapping<core::regen::ReferenceReport> {
  static const Record<core::regen::ReferenceReport>& record();
};
template <>
struct Mapping<core::regen::SketchReport> {
  static void read(Deserializer& d, core::regen::SketchReport& out);
  static void write(Writer& w, const core::regen::SketchReport& v);
};

}  // namespace vantorel::base::json
