#pragma once
// A look into a DXF file before it is imported as a sketch: version and
// form, the stated unit, layers with their entity counts, entity counts by
// kind, what the reader skipped, extents and a polyline preview in
// millimetres, warnings. Needs no open model and keeps nothing.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/exchange/dxf/dxf_routines.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

struct DxfPreviewPolyline {
  std::string layer;
  std::vector<std::array<double, 2>> points;  // mm
};

struct DxfReport {
  std::optional<std::string> version;
  bool binary = false;
  std::optional<std::string> units;
  std::vector<exchange::DxfLayerSummary> layers;
  std::map<std::string, std::uint64_t> counts;
  std::map<std::string, std::uint64_t> skipped;
  std::optional<std::array<std::array<double, 2>, 2>> extents;
  std::vector<std::string> warnings;
  std::vector<DxfPreviewPolyline> preview;
};

// The preview holds at most this many points in all.
inline constexpr std::uint64_t kDxfPreviewPoints = 50000;

base::Result<DxfReport, operation::OpError> inspect_dxf(const std::string& path, const std::optional<std::string>& units,
                                                        std::optional<double> scale);

// The same over a file's bytes already read.
base::Result<DxfReport, operation::OpError> inspect_dxf_bytes(std::span<const std::uint8_t> bytes,
                                                              const std::optional<std::string>& units,
                                                              std::optional<double> scale);

// The report as the commands answer it: keys in field order, empty optional
// members left out, non-finite coordinates as null.
std::string dxf_report_json(const DxfReport& report);

}  // namespace vantorel::core::document
