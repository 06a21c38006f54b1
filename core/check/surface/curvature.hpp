#pragma once
// Curvature displays: combs along an edge (from the kernel's exact combs or
// from the display mesh's edge polyline) and a per-vertex curvature field
// with the range statistics the viewer colours by.
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/operation/op_error.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/meshing/display_mesh.hpp"
#include "kernel/core/vector_math.hpp"

namespace vantorel::core::check {

struct EdgeCurvatureComb {
  std::string body_id;
  std::uint32_t edge_id = 0;
  std::vector<kernel::core::Point3> points;
  std::vector<kernel::core::Vector3> dirs;  // unit toward the centre, or zero
  std::vector<double> curvature;
};

// Samples per edge asked of the kernel: 64 by default, 2 … 2000.
std::uint64_t comb_samples(std::optional<std::uint64_t> requested);

// The comb of one mesh edge polyline: the inverse radius of the circle
// through each point and its neighbours, the ends copying their neighbour.
base::Result<EdgeCurvatureComb, operation::OpError> mesh_curvature_comb(const std::string& body_id,
                                                                        const kernel::meshing::DisplayMesh& mesh,
                                                                        std::uint32_t edge_id);

std::vector<EdgeCurvatureComb> curvature_comb_samples(std::vector<kernel::api::CurvatureComb> exact,
                                                      const std::string& body_id);

enum class CurvatureKind : std::uint8_t { kGaussian, kMean, kMax, kMin, kMaxAbs };

std::string_view curvature_kind_word(CurvatureKind kind);
// Exact words, case included; "maxAbs" also reads as "max_abs".
std::optional<CurvatureKind> curvature_kind_from_word(std::string_view word);

struct CurvatureField {
  std::string body_id;
  CurvatureKind kind = CurvatureKind::kMean;
  std::vector<float> values;
  double min = 0.0, max = 0.0, p5 = 0.0, p95 = 0.0;
  bool exact = false;
  std::uint64_t unknown = 0;
};

// Principal curvatures per display-mesh vertex estimated from its mesh
// edges: for the ordered pair (i, j) of a triangle κ = 2·(n_i · (p_i − p_j))
// / |p_i − p_j|², the pair of vertex i being (max κ, min κ); NaN for both
// where no edge gave a value (no normal, or no triangle).
std::vector<kernel::api::PrincipalCurvatures> mesh_principal_curvatures(const kernel::meshing::DisplayMesh& mesh);

CurvatureField curvature_field(const std::string& body_id, const kernel::meshing::DisplayMesh& mesh,
                               const std::vector<kernel::api::PrincipalCurvatures>& pairs, CurvatureKind kind,
                               bool exact);

}  // namespace vantorel::core::check
