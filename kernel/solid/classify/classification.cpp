#include "kernel/solid/classify/classification.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <span>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/mesh/hash_direction.hpp"
#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/solid/classify/face_sets.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

namespace {

FaceStatus status_of(const DividedOperand& divided, const WorkingFace& face) {
  auto it = divided.side_of_face.find(face_identity(face));
  if (it == divided.side_of_face.end()) base::panic("a divided face has no status");
  return it->second;
}

}  // namespace

StatusLists split_by_status(const DividedOperand& divided) {
  StatusLists lists;
  for (const WorkingFace& f : divided.faces) {
    const FaceStatus s = status_of(divided, f);
    if (s == FaceStatus::Or) {
      lists.or_faces.push_back(f);
    } else if (s == FaceStatus::Unknown) {
      lists.unknown.push_back(f);
    } else {
      lists.and_faces.push_back(f);
    }
  }
  return lists;
}

void propagate_status_by_component(DividedOperand& divided) {
  const StatusLists lists = split_by_status(divided);
  // Only which edges bound the known sets, and each component's seed edge,
  // are read, so the boundaries are never chained into wires.
  const auto and_edges = face_set_boundary_edges(lists.and_faces);
  const auto or_edges = face_set_boundary_edges(lists.or_faces);
  FaceComponents<BooleanCurve, geometry::Surface> components(lists.unknown);
  while (std::optional<std::vector<WorkingFace>> component = components.next_face_component()) {
    const std::optional<FaceSetSeed> first = face_set_seed_and_boundary(*component);
    if (!first) continue;
    const topology::EdgeId seed = first->seed;
    FaceStatus status = FaceStatus::Unknown;
    if (and_edges.count(seed) != 0) {
      status = FaceStatus::And;
    } else if (or_edges.count(seed) != 0) {
      status = FaceStatus::Or;
    } else {
      continue;
    }
    // A group that borders the inside along one edge and the outside along
    // another meets the other operand along an edge of its own (a profile
    // edge lying in the other operand's face): its sides part there, not at
    // a cut, so no single edge speaks for the whole group and each face is
    // left to the ray vote.
    const auto& same = status == FaceStatus::And ? and_edges : or_edges;
    const auto& opposite = status == FaceStatus::And ? or_edges : and_edges;
    const bool parted = std::any_of(first->boundary.begin(), first->boundary.end(),
                                    [&](topology::EdgeId e) {
                                      return opposite.count(e) != 0 && same.count(e) == 0;
                                    });
    if (parted) continue;
    for (const WorkingFace& f : *component) {
      auto it = divided.side_of_face.find(face_identity(f));
      if (it == divided.side_of_face.end()) base::panic("a divided face has no status");
      it->second = status;
    }
  }
}

void record_face_mesh(FaceMeshMap& meshes, const WorkingFace& working, const MeshedFace& meshed) {
  // The handle, not a copy: most faces find their interior point before the
  // mesh strategy.
  const bool has_mesh = meshed.surface_handle().read([](const topology::FaceMesh& m) { return m.has_value(); });
  if (has_mesh) meshes.insert_or_assign(face_identity(working), meshed.surface_handle());
}

double tessellation_volume(const std::vector<MeshedFace>& faces) {
  // The volume of the merged mesh, summed in the very order and with the
  // very terms the merged mesh's walk takes (its triangles of every face,
  // then its quads, then its other polygons, a reversed face's corners
  // reversed), read where the meshes lie instead of copied into one mesh.
  // A reversed triangle or quad is walked in reversed order in place, its
  // corners not copied; the positions are held in a span for the whole list.
  double sum = 0.0;
  const auto add = [&sum](std::span<const Point3> positions, const mesh::StandardVertex& c0,
                          const mesh::StandardVertex& c1, const mesh::StandardVertex& c2) {
    const Point3& p0 = base::checked_at(positions, c0.pos);
    const Point3& p1 = base::checked_at(positions, c1.pos);
    const Point3& p2 = base::checked_at(positions, c2.pos);
    // The components of p1 − p0 and p2 − p0 the term reads; with SSE2 the
    // y and z differences as one pair, operation for operation.
#if defined(__SSE2__)
    const __m128d yz0 = _mm_loadu_pd(&p0.y);
    const __m128d a = _mm_sub_pd(_mm_loadu_pd(&p1.y), yz0), b = _mm_sub_pd(_mm_loadu_pd(&p2.y), yz0);
    const __m128d m = _mm_mul_pd(a, _mm_shuffle_pd(b, b, 1));  // (ay·bz, az·by)
    sum += _mm_cvtsd_f64(_mm_sub_sd(m, _mm_unpackhi_pd(m, m))) * (p0.x + p1.x + p2.x);
#else
    const double ay = p1.y - p0.y, az = p1.z - p0.z;
    const double by = p2.y - p0.y, bz = p2.z - p0.z;
    sum += (ay * bz - az * by) * (p0.x + p1.x + p2.x);
#endif
  };
  for (int list = 0; list < 3; ++list)
    for (const MeshedFace& face : faces)
      face.surface_handle().read([&](const topology::FaceMesh& m) {
        if (!m) return 0;
        const bool forward = face.orientation();
        const std::span<const Point3> positions(m->positions);
        if (list == 0)
          for (const auto& t : m->tri_faces) {
            if (forward)
              add(positions, t[0], t[1], t[2]);
            else
              add(positions, t[2], t[1], t[0]);
          }
        if (list == 1)
          for (const auto& q : m->quad_faces) {
            if (forward) {
              add(positions, q[0], q[1], q[2]);
              add(positions, q[0], q[2], q[3]);
            } else {
              add(positions, q[3], q[2], q[1]);
              add(positions, q[3], q[1], q[0]);
            }
          }
        if (list == 2)
          for (auto o : m->other_faces) {
            if (!forward) std::reverse(o.begin(), o.end());
            for (std::size_t k = 1; k + 1 < o.size(); ++k) add(positions, o[0], o[k], o[k + 1]);
          }
        return 0;
      });
  return sum / 6.0;
}

bool tessellation_is_inverted(const std::vector<MeshedFace>& faces) { return tessellation_volume(faces) < 0.0; }

Vector3 ray_direction(const Point3& p, int i) {
  const double k = static_cast<double>(i);
  return mesh::hash_direction(Point3(p.x + 0.37 * k, p.y + 0.11 * k, p.z + 0.23 * k));
}

namespace {

// Face meshes are laid out row by row, so consecutive polygons lie together.
constexpr std::size_t kRayRunLength = 32;

using RayRun = RayTargets::Run;
using RayRuns = std::vector<RayRun>;
using RunKind = RayTargets::RunKind;

// A run's box, and finiteness as sums of x − x that stay 0 unless a
// coordinate is infinite or NaN (which makes them NaN for good): a run with a
// corner that is not finite is never skipped, so its box is never read. Each
// bound is std::min(bound, x) (std::max for the upper one) to the bit, NaN
// coordinates passed over as there: minpd(x, bound) is x < bound ? x : bound,
// maxpd(x, bound) x > bound ? x : bound. x and y go as one pair, which halves
// the work of a pass that reads every corner of the other operand.
class RunBox {
 public:
  void add(const Point3& p) {
#if defined(__SSE2__)
    const __m128d xy = _mm_loadu_pd(&p.x);
    const __m128d z = _mm_load_sd(&p.z);
    lo_xy_ = _mm_min_pd(xy, lo_xy_);
    hi_xy_ = _mm_max_pd(xy, hi_xy_);
    lo_z_ = _mm_min_sd(z, lo_z_);
    hi_z_ = _mm_max_sd(z, hi_z_);
    zero_xy_ = _mm_add_pd(zero_xy_, _mm_sub_pd(xy, xy));
    zero_z_ = _mm_add_sd(zero_z_, _mm_sub_sd(z, z));
#else
    zero_ += (p.x - p.x) + (p.y - p.y) + (p.z - p.z);
    lo_[0] = std::min(lo_[0], p.x);
    lo_[1] = std::min(lo_[1], p.y);
    lo_[2] = std::min(lo_[2], p.z);
    hi_[0] = std::max(hi_[0], p.x);
    hi_[1] = std::max(hi_[1], p.y);
    hi_[2] = std::max(hi_[2], p.z);
#endif
  }

  RayRun run(RunKind kind, std::size_t begin, std::size_t end) const {
#if defined(__SSE2__)
    std::array<double, 2> lo_xy{}, hi_xy{}, zero_xy{};
    _mm_storeu_pd(lo_xy.data(), lo_xy_);
    _mm_storeu_pd(hi_xy.data(), hi_xy_);
    _mm_storeu_pd(zero_xy.data(), zero_xy_);
    const bool finite = zero_xy[0] == 0.0 && zero_xy[1] == 0.0 && _mm_cvtsd_f64(zero_z_) == 0.0;
    return RayRun{kind, begin, end, {lo_xy[0], lo_xy[1], _mm_cvtsd_f64(lo_z_)},
                  {hi_xy[0], hi_xy[1], _mm_cvtsd_f64(hi_z_)}, finite};
#else
    return RayRun{kind, begin, end, lo_, hi_, zero_ == 0.0};
#endif
  }

 private:
  static constexpr double kInf = std::numeric_limits<double>::infinity();
#if defined(__SSE2__)
  __m128d lo_xy_ = _mm_set1_pd(kInf), hi_xy_ = _mm_set1_pd(-kInf);
  __m128d lo_z_ = _mm_set_sd(kInf), hi_z_ = _mm_set_sd(-kInf);
  __m128d zero_xy_ = _mm_setzero_pd(), zero_z_ = _mm_setzero_pd();
#else
  std::array<double, 3> lo_{kInf, kInf, kInf}, hi_{-kInf, -kInf, -kInf};
  double zero_ = 0.0;
#endif
};

#if defined(__SSE2__)
// The boxes of the triangle runs, the bulk of every face mesh, to the bit
// the boxes RunBox gives wherever the run's corners are finite (elsewhere the
// box is never read). A triangle's three corners are first folded together,
// each later corner taken only where it lies strictly below (above) the
// earlier ones, and then into the run's bounds the same way: for values that
// are not NaN that is the first occurrence of the least (greatest) value, as
// the corner-by-corner fold gives it, −0.0 and +0.0 included, with fewer
// dependent steps and no copies between them. NaN coordinates are found
// apart, by unordered compares; an infinite one leaves a bound infinite.
// The run is finite when neither is seen, as RunBox's x − x sums tell.
void add_triangle_runs(std::span<const Point3> positions, std::span<const std::array<mesh::StandardVertex, 3>> tris,
                       RayRuns& runs) {
  const __m128d inf = _mm_set1_pd(std::numeric_limits<double>::infinity());
  const __m128d neg_inf = _mm_set1_pd(-std::numeric_limits<double>::infinity());
  for (std::size_t begin = 0; begin < tris.size(); begin += kRayRunLength) {
    const std::size_t end = std::min(tris.size(), begin + kRayRunLength);
    __m128d lo_xy = inf, hi_xy = neg_inf, lo_z = inf, hi_z = neg_inf, nan_xy = _mm_setzero_pd(),
            nan_z = _mm_setzero_pd();
    for (std::size_t k = begin; k < end; ++k) {
      const std::array<mesh::StandardVertex, 3>& t = tris[k];
      const Point3& a = base::checked_at(positions, t[0].pos);
      const Point3& b = base::checked_at(positions, t[1].pos);
      const Point3& c = base::checked_at(positions, t[2].pos);
      const __m128d a_xy = _mm_loadu_pd(&a.x), b_xy = _mm_loadu_pd(&b.x), c_xy = _mm_loadu_pd(&c.x);
      const __m128d a_z = _mm_load_sd(&a.z), b_z = _mm_load_sd(&b.z), c_z = _mm_load_sd(&c.z);
      // min_pd(later, earlier) is later < earlier ? later : earlier.
      lo_xy = _mm_min_pd(_mm_min_pd(c_xy, _mm_min_pd(b_xy, a_xy)), lo_xy);
      hi_xy = _mm_max_pd(_mm_max_pd(c_xy, _mm_max_pd(b_xy, a_xy)), hi_xy);
      lo_z = _mm_min_sd(_mm_min_sd(c_z, _mm_min_sd(b_z, a_z)), lo_z);
      hi_z = _mm_max_sd(_mm_max_sd(c_z, _mm_max_sd(b_z, a_z)), hi_z);
      nan_xy = _mm_or_pd(nan_xy, _mm_or_pd(_mm_cmpunord_pd(a_xy, b_xy), _mm_cmpunord_pd(c_xy, c_xy)));
      nan_z = _mm_or_pd(nan_z, _mm_or_pd(_mm_cmpunord_sd(a_z, b_z), _mm_cmpunord_sd(c_z, c_z)));
    }
    RayRun run{RunKind::Triangles, begin, end, {}, {}, false};
    std::array<double, 2> pair{};
    _mm_storeu_pd(pair.data(), lo_xy);
    run.lo = {pair[0], pair[1], _mm_cvtsd_f64(lo_z)};
    _mm_storeu_pd(pair.data(), hi_xy);
    run.hi = {pair[0], pair[1], _mm_cvtsd_f64(hi_z)};
    const bool any_nan = (_mm_movemask_pd(nan_xy) | (_mm_movemask_pd(nan_z) & 1)) != 0;
    run.finite = !any_nan && std::isfinite(run.lo[0]) && std::isfinite(run.lo[1]) && std::isfinite(run.lo[2]) &&
                 std::isfinite(run.hi[0]) && std::isfinite(run.hi[1]) && std::isfinite(run.hi[2]);
    runs.push_back(run);
  }
}
#endif

RayRuns ray_runs(const mesh::PolygonMesh& m) {
  RayRuns runs;
  // Held for the whole pass: a look-up through the mesh reloaded the list's
  // base and length for every corner, the larger part of this pass's cost.
  const std::span<const Point3> positions(m.positions);
  const auto run_count = [](std::size_t n) { return (n + kRayRunLength - 1) / kRayRunLength; };
  runs.reserve(run_count(m.tri_faces.size()) + run_count(m.quad_faces.size()) +
               run_count(m.other_faces.size()));
  const auto add = [&](RunKind kind, std::size_t count, const auto& polygon_at) {
    for (std::size_t begin = 0; begin < count; begin += kRayRunLength) {
      const std::size_t end = std::min(count, begin + kRayRunLength);
      RunBox box;
      for (std::size_t k = begin; k < end; ++k)
        for (const mesh::StandardVertex& v : polygon_at(k)) box.add(base::checked_at(positions, v.pos));
      runs.push_back(box.run(kind, begin, end));
    }
  };
#if defined(__SSE2__)
  add_triangle_runs(positions, m.tri_faces, runs);
#else
  add(RunKind::Triangles, m.tri_faces.size(), [&](std::size_t k) -> const auto& { return m.tri_faces[k]; });
#endif
  add(RunKind::Quads, m.quad_faces.size(), [&](std::size_t k) -> const auto& { return m.quad_faces[k]; });
  add(RunKind::Others, m.other_faces.size(), [&](std::size_t k) -> const auto& { return m.other_faces[k]; });
  return runs;
}

// Runs per group: a ray that passes a group's box by more than the group
// margin passes every run box in it by more than the run margin.
constexpr std::size_t kRayGroupLength = 32;

// With `diagonal_weight` 1 and `scale` 1 the run test; a group's box takes
// the group margin below.
bool ray_may_meet(const RayRun& run, const Point3& p, const Vector3& d, double diagonal_weight = 1.0,
                  double scale = 1.0) {
  if (!run.finite) return true;
  const std::array<double, 3> o{p.x, p.y, p.z}, dir{d.x, d.y, d.z};
  double diagonal2 = 0.0, offset2 = 0.0;
  for (std::size_t a = 0; a < 3; ++a) {
    const double extent = run.hi[a] - run.lo[a];
    const double off = o[a] - 0.5 * (run.lo[a] + run.hi[a]);
    diagonal2 += extent * extent;
    offset2 += off * off;
  }
  const double margin = kRayRunMargin * (std::sqrt(offset2) + diagonal_weight * std::sqrt(diagonal2)) * scale;
  double t_lo = 0.0, t_hi = std::numeric_limits<double>::infinity();
  for (std::size_t a = 0; a < 3; ++a) {
    const double lo = run.lo[a] - margin, hi = run.hi[a] + margin;
    if (dir[a] == 0.0) {
      if (o[a] < lo || o[a] > hi) return false;
      continue;
    }
    double t0 = (lo - o[a]) / dir[a], t1 = (hi - o[a]) / dir[a];
    if (t0 > t1) std::swap(t0, t1);
    if (!(t0 == t0) || !(t1 == t1)) return true;  // NaN: keep the run
    t_lo = std::max(t_lo, t0);
    t_hi = std::min(t_hi, t1);
    if (t_lo > t_hi) return false;
  }
  return true;
}

std::int64_t run_crossings(const mesh::PolygonMesh& m, const RayRun& run, const Point3& p, const Vector3& d) {
  if (run.kind == RunKind::Triangles)
    return mesh::triangles_signed_crossings(
        m.positions, p, d, 0,
        std::span<const std::array<mesh::StandardVertex, 3>>(m.tri_faces).subspan(run.begin, run.end - run.begin));
  std::int64_t count = 0;
  for (std::size_t k = run.begin; k < run.end; ++k) {
    switch (run.kind) {
      case RunKind::Triangles:
        count = mesh::polygon_signed_crossings(m.positions, p, d, count, m.tri_faces[k]);
        break;
      case RunKind::Quads:
        count = mesh::polygon_signed_crossings(m.positions, p, d, count, m.quad_faces[k]);
        break;
      case RunKind::Others:
        count = mesh::polygon_signed_crossings(m.positions, p, d, count, m.other_faces[k]);
        break;
    }
  }
  return count;
}

// A group's margin against its runs'. A run box lies in its group's box,
// so its centre lies within half the group's diagonal of the group's and
// its diagonal is no longer: its margin, 1e-6 · (offset + diagonal), is at
// most 1e-6 · (group offset + 1.5 · group diagonal). Twice the diagonal,
// and a factor beyond the rounding of the two sums, make the group's grown
// box hold every run's grown box, and the slab test is monotonic in the
// box: a ray the group test turns away, each run test would too.
bool ray_may_meet_group(const RayRun& group, const Point3& p, const Vector3& d) {
  return ray_may_meet(group, p, d, 2.0, 1.0 + kGroupBoxRounding);
}

// The runs in groups of kRayGroupLength consecutive runs, each with the box
// of its runs' boxes (begin and end index runs); a group with a run that is
// not finite is not finite.
RayRuns ray_groups(const RayRuns& runs) {
  RayRuns groups;
  groups.reserve((runs.size() + kRayGroupLength - 1) / kRayGroupLength);
  for (std::size_t begin = 0; begin < runs.size(); begin += kRayGroupLength) {
    const std::size_t end = std::min(runs.size(), begin + kRayGroupLength);
    constexpr double inf = std::numeric_limits<double>::infinity();
    RayRun group{RunKind::Others, begin, end, {inf, inf, inf}, {-inf, -inf, -inf}, true};
    for (std::size_t k = begin; k < end; ++k) {
      group.finite = group.finite && runs[k].finite;
      for (std::size_t a = 0; a < 3; ++a) {
        group.lo[a] = std::min(group.lo[a], runs[k].lo[a]);
        group.hi[a] = std::max(group.hi[a], runs[k].hi[a]);
      }
    }
    groups.push_back(group);
  }
  return groups;
}

}  // namespace

RayTargets::RayTargets(const std::vector<MeshedFace>& faces) : faces_(faces) {
  runs_.reserve(faces.size());
  groups_.reserve(faces.size());
  for (const MeshedFace& g : faces) {
    runs_.push_back(g.surface_handle().read([](const topology::FaceMesh& m) -> std::optional<std::vector<Run>> {
      if (!m) return std::nullopt;
      return ray_runs(*m);
    }));
    groups_.push_back(runs_.back() ? ray_groups(*runs_.back()) : std::vector<Run>{});
  }
}

std::optional<std::int64_t> RayTargets::signed_crossings(const Point3& p, const Vector3& d) const {
  std::int64_t s = 0;
  for (std::size_t k = 0; k < faces_.size(); ++k) {
    const MeshedFace& g = faces_[k];
    if (!runs_[k]) return std::nullopt;
    const std::optional<std::int64_t> c =
        g.surface_handle().read([&](const topology::FaceMesh& m) -> std::optional<std::int64_t> {
          if (!m) return std::nullopt;
          std::int64_t count = 0;
          const std::vector<Run>& runs = *runs_[k];
          for (const RayRun& group : groups_[k]) {
            if (!ray_may_meet_group(group, p, d)) continue;
            for (std::size_t r = group.begin; r < group.end; ++r)
              if (ray_may_meet(runs[r], p, d)) count += run_crossings(*m, runs[r], p, d);
          }
          return count;
        });
    if (!c) return std::nullopt;
    s += g.orientation() ? *c : -*c;
  }
  return s;
}

bool classify_unknown_faces(const std::vector<WorkingFace>& unknown,
                            const std::vector<MeshedFace>& other, int bias,
                            const FaceMeshMap& meshes, double tol,
                            const std::optional<CancelToken>& token,
                            std::vector<WorkingFace>& and_faces,
                            std::vector<WorkingFace>& or_faces) {
  if (unknown.empty()) return true;
  // The other operand's runs are built once for every ray.
  const RayTargets targets(other);
  // Each face's vote is its own: the faces vote on the pool, and their
  // verdicts are then read in face order as one thread would reach them (a
  // face after one that ends the classification counts for nothing, not
  // even by an escape). 0 outside, 1 inside, 2 a face of the other operand
  // without a mesh.
  struct Verdict {
    std::uint8_t value = 0;
    std::exception_ptr escaped;
  };
  const std::vector<Verdict> verdicts = parallel_map(unknown.size(), [&](std::size_t k) -> Verdict {
    try {
      if (token && token->is_raised()) throw Cancelled{};
      const Point3 p = face_interior_point(meshes, tol, unknown[k]);
      int votes = 0;
      for (int i = 0; i < 5; ++i) {
        const std::optional<std::int64_t> s = targets.signed_crossings(p, ray_direction(p, i));
        if (!s) return {2, nullptr};
        if (*s + bias > 0) ++votes;
        // Three votes either way settle the five.
        if (votes >= 3 || i + 1 - votes >= 3) break;
      }
      return {static_cast<std::uint8_t>(votes >= 3 ? 1 : 0), nullptr};
    } catch (...) {
      return {0, std::current_exception()};
    }
  });
  for (const Verdict& v : verdicts) {
    if (v.escaped) std::rethrow_exception(v.escaped);
    if (v.value == 2) return false;
  }
  for (std::size_t k = 0; k < unknown.size(); ++k)
    (verdicts[k].value == 1 ? and_faces : or_faces).push_back(unknown[k]);
  return true;
}

}  // namespace vantorel::kernel::solid
