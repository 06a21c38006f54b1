#pragma once
// A DXF file's bytes into the entities of one new sketch, with a report of
// what was taken, changed and left out. The drawing's x and y become the
// sketch's; only the unit scale and the origin move change coordinates.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/part/sketch/entities.hpp"

namespace vantorel::core::exchange {

struct DxfImportOptions {
  std::optional<std::vector<std::string>> layers{};
  std::optional<std::string> units{};
  std::optional<double> scale{};
  std::optional<std::string> origin{};  // "file", "center" or "min"
  std::optional<double> tolerance{};    // millimetres
  std::optional<bool> text{};           // default true
  std::optional<bool> points{};         // default false
  std::optional<std::vector<std::string>> construction_layers{};

  bool operator==(const DxfImportOptions&) const = default;
};

struct DxfConversion {
  std::vector<part::SketchEntity> entities;  // curves first, then points and texts
  std::string units;
  double scale_to_mm = 1.0;
  std::map<std::string, std::uint64_t> counts;   // by entity type name
  std::map<std::string, std::uint64_t> skipped;  // by reason
  std::uint64_t merged_points = 0;
  std::uint64_t duplicates = 0;
  std::vector<std::string> warnings;
  // Set when the conversion stopped early (see DxfEarlyStop): no entities
  // are made, and the sketch would write at least `values_at_least` and at
  // most `values_at_most` values.
  bool stopped = false;
  std::uint64_t values_at_least = 0;
  std::uint64_t values_at_most = 0;
};

// Lets the caller refuse a drawing too large to keep before the curves are
// measured, which for a large drawing is most of its time. `values` counts
// what one entity writes; `stop` is asked once, with a proven lower and upper
// bound of what the whole sketch would write, and stops the conversion when
// it answers true.
struct DxfEarlyStop {
  std::function<std::uint64_t(const part::SketchEntity&)> values;
  std::function<bool(std::uint64_t at_least, std::uint64_t at_most)> stop;
};

base::Result<DxfConversion, std::string> dxf_to_sketch(std::span<const std::uint8_t> bytes,
                                                       const DxfImportOptions& options,
                                                       const DxfEarlyStop* early_stop = nullptr);
// The same, letting go of the file's bytes once they are read: the
// conversion holds what the drawing became, not the file beside it.
base::Result<DxfConversion, std::string> dxf_to_sketch(std::vector<std::uint8_t>&& bytes,
                                                       const DxfImportOptions& options,
                                                       const DxfEarlyStop* early_stop = nullptr);

}  // namespace vantorel::core::exchange
