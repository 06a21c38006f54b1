/*
 * Computes curvature displays from mesh data: a comb along one edge polyline, and one curvature
 * value per vertex with range statistics. For the field, mesh_principal_curvatures estimates a
 * (max, min) pair per vertex, and curvature_field takes such pairs from any source, reduces each
 * to one number by kind, fills the gaps and then takes the statistics. Combs that are already
 * exact are just repacked with the body id. The functions share no state, so they can be called in
 * any order.
 */
#include "core/check/surface/curvature.hpp"

#include <algorithm>
#include <cmath>

#include "base/total_order.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::cross;
using kernel::core::magnitude;
using kernel::core::Point3;
using kernel::core::Vector3;

constexpr std::uint64_t kDefaultCombSamples = 64;
constexpr std::uint64_t kMaxCombSamples = 2000;
// At or below this a point keeps its curvature value but gets no direction, since the offset to
// the chord is then mostly rounding noise.
constexpr double kMinCombCurvature = 1e-12;

// fmax/fmin take the other partner where one is NaN, so a vertex whose
// second curvature could not be evaluated still shows its first.
double by_kind(CurvatureKind kind, double k1, double k2) {
  switch (kind) {
    case CurvatureKind::kGaussian: return k1 * k2;
    case CurvatureKind::kMean: return (k1 + k2) * 0.5;
    case CurvatureKind::kMax: return std::fmax(k1, k2);
    case CurvatureKind::kMin: return std::fmin(k1, k2);
    case CurvatureKind::kMaxAbs: return std::fmax(std::abs(k1), std::abs(k2));
  }
  return NAN;
}

}  // namespace

std::uint64_t comb_samples(std::optional<std::uint64_t> requested) {
  if (!requested) return kDefaultCombSamples;
  return std::clamp<std::uint64_t>(*requested, 2, kMaxCombSamples);
}

base::Result<EdgeCurvatureComb, operation::OpError> mesh_curvature_comb(const std::string& body_id,
                                                                        const kernel::meshing::DisplayMesh& mesh,
                                                                        std::uint32_t edge_id) {
  const auto it = std::find(mesh.edge_ids.begin(), mesh.edge_ids.end(), edge_id);
  // When the id is absent, k equals the size of edge_ids and is not used for a lookup. The second
  // test covers an edge_ranges list shorter than edge_ids.
  const std::size_t k = static_cast<std::size_t>(it - mesh.edge_ids.begin());
  if (it == mesh.edge_ids.end() || k >= mesh.edge_ranges.size())
    return base::Err(operation::OpError::make(operation::ErrorCode::kNotFound,
                                              "no edge " + std::to_string(edge_id) + " on body '" + body_id + "'"));
  EdgeCurvatureComb comb;
  comb.body_id = body_id;
  comb.edge_id = edge_id;
  const std::uint32_t start = mesh.edge_ranges[k][0];
  const std::uint32_t end = start + mesh.edge_ranges[k][1];  // wraps to no points
  for (std::uint32_t j = start; j < end; ++j) {
    // A point reaching past the buffer is dropped instead of failing the call, so the comb can be
    // shorter than the range says.
    if (3 * std::size_t{j} + 3 > mesh.edge_points.size()) continue;
    comb.points.push_back({mesh.edge_points[3 * j], mesh.edge_points[3 * j + 1], mesh.edge_points[3 * j + 2]});
  }
  const std::size_t m = comb.points.size();
  comb.curvature.assign(m, 0.0);
  comb.dirs.assign(m, Vector3{0, 0, 0});
  // Three points are the least that define a circle, and the end copies below also need an
  // interior point. Shorter edges keep zero curvature and zero directions.
  if (m >= 3) {
    for (std::size_t i = 1; i + 1 < m; ++i) {
      const Point3 &p0 = comb.points[i - 1], &p = comb.points[i], &p1 = comb.points[i + 1];
      const Vector3 a = p - p0, b = p1 - p, c = p0 - p1;
      const double d = magnitude(c) * magnitude(a) * magnitude(b);
      // Written as a negation so that NaN is skipped too. Coincident points make the product zero,
      // and the entry then stays 0.
      if (!(d > 0)) continue;
      // Inverse circumradius, 2·|a × b| / (|a|·|b|·|c|). For (0,0,0), (1,1,0), (2,0,0) the cross
      // product has length 2 and the sides are √2, √2 and 2, giving 4 / 4 = 1.
      comb.curvature[i] = 2 * magnitude(cross(a, b)) / d;
      if (comb.curvature[i] > kMinCombCurvature) {
        // From the point to the middle of the chord between its neighbours. This points exactly at
        // the circle's centre when both neighbours are equally far away, and is an approximation
        // for uneven spacing.
        const Vector3 v = Point3{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2, (p0.z + p1.z) / 2} - p;
        if (kernel::core::magnitude2(v) > 0) comb.dirs[i] = v / magnitude(v);
      }
    }
    comb.curvature.front() = comb.curvature[1];
    comb.dirs.front() = comb.dirs[1];
    comb.curvature.back() = comb.curvature[m - 2];
    comb.dirs.back() = comb.dirs[m - 2];
  }
  return comb;
}

std::vector<EdgeCurvatureComb> curvature_comb_samples(std::vector<kernel::api::CurvatureComb> exact,
                                                      const std::string& body_id) {
  std::vector<EdgeCurvatureComb> out;
  out.reserve(exact.size());
  for (kernel::api::CurvatureComb& c : exact)
    out.push_back({body_id, c.edge, std::move(c.points), std::move(c.dirs), std::move(c.curvature)});
  return out;
}

std::string_view curvature_kind_word(CurvatureKind kind) {
  switch (kind) {
    case CurvatureKind::kGaussian: return "gaussian";
    case CurvatureKind::kMean: return "mean";
    case CurvatureKind::kMax: return "max";
    case CurvatureKind::kMin: return "min";
    case CurvatureKind::kMaxAbs: return "maxAbs";
  }
  return "mean";
}

std::optional<CurvatureKind> curvature_kind_from_word(std::string_view word) {
  // Goes through curvature_kind_word, so both directions share one spelling. A new kind must be
  // added to this list as well or its word will not be read.
  for (const CurvatureKind k : {CurvatureKind::kGaussian, CurvatureKind::kMean, CurvatureKind::kMax, CurvatureKind::kMin,
                                CurvatureKind::kMaxAbs})
    if (curvature_kind_word(k) == word) return k;
  if (word == "max_abs") return CurvatureKind::kMaxAbs;
  return std::nullopt;
}

std::vector<kernel::api::PrincipalCurvatures> mesh_principal_curvatures(const kernel::meshing::DisplayMesh& mesh) {
  const std::size_t v = mesh.positions.size() / 3;
  // The infinities mean "no value yet". Both arrays are updated together, so testing kmin at the
  // end is enough.
  std::vector<double> kmin(v, INFINITY), kmax(v, -INFINITY);
  const auto position = [&](std::size_t i) {
    return Point3{mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]};
  };
  const auto normal = [&](std::size_t i) {
    // A missing normal becomes the zero vector, which the length test in the loop below rejects.
    if (3 * i + 3 > mesh.normals.size()) return Vector3{0, 0, 0};
    return Vector3{mesh.normals[3 * i], mesh.normals[3 * i + 1], mesh.normals[3 * i + 2]};
  };
  const std::size_t triangles = mesh.indices.size() / 3;
  for (std::size_t t = 0; t < triangles; ++t) {
    const std::size_t a = mesh.indices[3 * t], b = mesh.indices[3 * t + 1], c = mesh.indices[3 * t + 2];
    // Each side is taken both ways because each end is judged by its own normal. A side shared by
    // two triangles is seen twice, which does not change a minimum or maximum.
    const std::size_t pairs[6][2] = {{a, b}, {b, c}, {c, a}, {b, a}, {c, b}, {a, c}};
    for (const auto& [i, j] : pairs) {
      if (i >= v || j >= v) continue;
      const Vector3 d = position(i) - position(j);
      const Vector3 n = normal(i);
      const double d2 = kernel::core::magnitude2(d);
      if (!(d2 > 0) || kernel::core::magnitude2(n) < 0.5) continue;
      // Exact for any chord of a sphere with outward normals. With radius 4, p_i = (4,0,0) and p_j
      // = (0,4,0): n·d = 4 and d2 = 32, so k = 8 / 32 = 1/4.
      const double k = 2 * kernel::core::dot(n, d) / d2;
      if (std::isnan(k)) continue;
      kmin[i] = std::fmin(kmin[i], k);
      kmax[i] = std::fmax(kmax[i], k);
    }
  }
  std::vector<kernel::api::PrincipalCurvatures> out(v);
  for (std::size_t i = 0; i < v; ++i) {
    if (std::isfinite(kmin[i])) {
      out[i] = {kmax[i], kmin[i]};
    } else {
      out[i] = {NAN, NAN};
    }
  }
  return out;
}

CurvatureField curvature_field(const std::string& body_id, const kernel::meshing::DisplayMesh& mesh,
                               const std::vector<kernel::api::PrincipalCurvatures>& pairs, CurvatureKind kind,
                               bool exact) {
  CurvatureField field;
  field.body_id = body_id;
  field.kind = kind;
  field.exact = exact;
  const std::size_t n = mesh.positions.size() / 3;
  if (n == 0) return field;
  std::vector<double> v(n, NAN);
  for (std::size_t i = 0; i < n && i < pairs.size(); ++i) v[i] = by_kind(kind, pairs[i].k_max, pairs[i].k_min);
  // Counted before the gaps are filled, so the caller still learns how many values are
  // substitutes.
  for (const double x : v) field.unknown += std::isfinite(x) ? 0 : 1;
  if (field.unknown > 0) {
    const std::size_t faces = std::min(mesh.face_ranges.size(), mesh.face_ids.size());
    for (std::size_t f = 0; f < faces; ++f) {
      const std::uint64_t start = mesh.face_ranges[f][0], count = mesh.face_ranges[f][1];
      if (start + count > 0xffffffffull || start + count > mesh.indices.size()) continue;
      double sum = 0.0;
      std::size_t finite = 0;
      for (std::uint64_t k = start; k < start + count; ++k) {
        const std::uint32_t c = mesh.indices[k];
        if (c < n && std::isfinite(v[c])) {
          sum += v[c];
          ++finite;
        }
      }
      // The mean runs over triangle corners, so a vertex used by several triangles weighs more.
      // Fills are written straight into v: a vertex shared by two faces takes the mean of the
      // earlier face and then counts as finite for the later one. A face without a finite value
      // gets 0.
      const double fill = finite ? sum / double(finite) : 0.0;
      for (std::uint64_t k = start; k < start + count; ++k) {
        const std::uint32_t c = mesh.indices[k];
        if (c < n && !std::isfinite(v[c])) v[c] = fill;
      }
    }
    for (double& x : v)
      if (!std::isfinite(x)) x = 0.0;
  }
  field.values.reserve(n);
  for (const double x : v) field.values.push_back(static_cast<float>(x));
  std::vector<double> s = v;
  std::sort(s.begin(), s.end(), [](double a, double b) { return base::total_order_less(a, b); });
  // Nearest rank, without interpolation. For 21 values p5 is index 1 and p95 index 19; for 4
  // values they fall on indices 0 and 3, the minimum and maximum. Filled values take part in the
  // ranking.
  const auto at = [&](double q) { return s[std::min<std::size_t>(n - 1, static_cast<std::size_t>(std::round(q * double(n - 1))))]; };
  field.min = s.front();
  field.max = s.back();
  field.p5 = at(0.05);
  field.p95 = at(0.95);
  return field;
}

}  // namespace vantorel::core::check
