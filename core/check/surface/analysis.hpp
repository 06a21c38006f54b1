#pragma once
// The surface analysis over the bodies the document layer copied out of the
// store: the analysis context (filtered bodies with their meshes and exact
// kernel bodies), the driver that asks the kernel to sample each exact body
// and judges its edges and faces, and the report.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "core/check/surface/groups.hpp"
#include "core/operation/op_error.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::check {

// One body as the store holds it: its mesh still encoded, and the exact
// kernel body behind it when there is one.
struct AnalysisCandidate {
  std::string id;
  std::vector<std::uint8_t> mesh_buffer;
  std::optional<kernel::api::ShapeHandle> exact;
};

struct AnalysisSource {
  std::string model_id;
  std::optional<std::uint64_t> revision;  // parts only
  bool imported = false;
  std::vector<AnalysisCandidate> bodies;
  // An imported model's exact bodies read again from its source, by body
  // id; none when they could not be obtained.
  std::optional<std::vector<std::pair<std::string, kernel::api::ShapeHandle>>> imported_exact;
};

struct AnalysisBody {
  std::string id;
  kernel::meshing::DisplayMesh mesh;
  std::optional<kernel::api::ShapeHandle> exact;
};

struct SurfaceAnalysisContext {
  std::vector<AnalysisBody> bodies;
  std::optional<std::uint64_t> revision;
};

base::Result<SurfaceAnalysisContext, operation::OpError> surface_analysis_context(
    const kernel::api::Kernel& kernel, const AnalysisSource& source,
    const std::optional<std::vector<std::string>>& filter);

struct AnalyzeOptions {
  std::optional<std::vector<std::uint32_t>> face_ids;
  std::optional<std::vector<std::uint32_t>> edge_ids;
  std::optional<std::vector<std::string>> body_ids;
  std::uint64_t samples_per_edge = 16;
  AcceptanceSpec spec;
  bool include_control_net = false;
  bool include_samples = false;
};

struct SurfaceSummary {
  std::uint64_t edges_checked = 0;
  std::uint64_t g0 = 0, g1 = 0, g2 = 0, none = 0;
  std::uint64_t failing = 0;
  std::uint64_t faces = 0;
  std::uint64_t issues = 0;
  std::vector<SummaryGroup> groups;
};

struct SurfaceAnalysisReport {
  std::string model_id;
  std::optional<std::uint64_t> revision;
  AcceptanceSpec spec;
  SurfaceSummary summary;
  std::vector<EdgeContinuity> edges;
  std::vector<FaceQuality> faces;
  std::vector<SurfaceIssue> issues;
  double elapsed_ms = 0.0;
};

// Stations per edge as the kernel is asked for them: clamped to 2 … 512.
std::uint64_t clamp_samples_per_edge(std::uint64_t samples);

base::Result<SurfaceAnalysisReport, operation::OpError> analyze_surfaces(const kernel::api::Kernel& kernel,
                                                                         const AnalysisSource& source,
                                                                         const AnalyzeOptions& options);

std::string surface_report_json(const SurfaceAnalysisReport& report, bool pretty = false);

}  // namespace vantorel::core::check
