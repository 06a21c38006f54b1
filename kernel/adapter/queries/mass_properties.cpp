#include "kernel/adapter/queries/mass_properties.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "kernel/adapter/bounding_box.hpp"
#include "kernel/adapter/face_mass_properties.hpp"
#include "kernel/adapter/guard.hpp"
#include "kernel/adapter/queries/mass_properties_impl.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::kernel::adapter {

namespace {

// The first pass, its stop caught (a cancellation is let through after the
// checkpoint); none when it stopped.
std::optional<meshing::MeshShell> guarded_first_pass(std::span<const topology::Face> faces,
                                                     double chord,
                                                     const TriangulationPasses& passes) {
  std::optional<meshing::MeshShell> meshed;
  bool cancelled_unwinding = false;
  try {
    meshed = passes.first(faces, adapter_tessellation_options(chord, shells_size_tolerance(faces)));
  } catch (const Cancelled&) {
    cancelled_unwinding = true;
  } catch (...) {
    meshed.reset();
  }
  cancel_checkpoint();
  if (cancelled_unwinding) throw Cancelled{};
  return meshed;
}

// One face meshed alone by the retry pass; none when that stops or leaves
// it unmeshed.
std::optional<mesh::PolygonMesh> retried_face_mesh(const topology::Face& face, double chord,
                                                   const TriangulationPasses& passes) {
  const std::vector<topology::Face> alone{face};
  std::optional<mesh::PolygonMesh> mesh;
  bool cancelled_unwinding = false;
  try {
    const meshing::MeshShell meshed = passes.retry(alone, adapter_tessellation_options(chord, 0.0));
    if (!meshed.faces.empty()) mesh = meshed.faces.front().surface_handle().get();
  } catch (const Cancelled&) {
    cancelled_unwinding = true;
  } catch (...) {
    mesh.reset();
  }
  cancel_checkpoint();
  if (cancelled_unwinding) throw Cancelled{};
  return mesh;
}

// The sums of a meshed face's mesh, taken in place under its handle's lock
// (mass_properties touches no other handle); none when the face has no mesh.
std::optional<FaceMassSums> face_sums(const topology::MeshedFace& face,
                                      const core::Point3& reference) {
  const bool orientation = face.orientation();
  return face.surface_handle().read(
      [&](const std::optional<mesh::PolygonMesh>& m) -> std::optional<FaceMassSums> {
        if (!m) return std::nullopt;
        return mass_properties(*m, orientation, reference);
      });
}

void add(MassSums& sums, const FaceMassSums& face) {
  sums.volume += face.volume;
  sums.area += face.area;
  sums.mx += face.moment.x;
  sums.my += face.moment.y;
  sums.mz += face.moment.z;
}

KernelError untessellated_face() {
  return KernelError::invalid(std::string(kUntessellatedFaceMessage));
}

// Whole shell retried after a stop: every face must come back meshed.
KernelResult<MassSums> add_retried_shell(MassSums sums, std::span<const topology::Face> faces,
                                         double chord, const core::Point3& reference,
                                         const TriangulationPasses& passes) {
  const meshing::MeshShell meshed = passes.retry(faces, adapter_tessellation_options(chord, 0.0));
  for (const topology::MeshedFace& face : meshed.faces) {
    const std::optional<FaceMassSums> face_mass = face_sums(face, reference);
    if (!face_mass) return base::Err(untessellated_face());
    add(sums, *face_mass);
  }
  return sums;
}

double measuring_tolerance(const std::optional<BoundingBox>& box) {
  if (!box || box->min.x > box->max.x) return 0.0001;
  const double d = box->diagonal();
  if (std::isnan(d)) return 0.0001;
  const double t = 0.00002 * d;
  return t > 0.0001 ? t : 0.0001;
}

// Largest measuring tolerance relative to the smallest curvature radius:
// the coarse pass (4t) then still cuts a circle into about 25 chords, where
// the extrapolation removes the chord error; at the few chords per circle a
// slender or small curved body gets from its box alone it overshoots by up
// to a percent. Bodies whose curves are not that small against their box
// (holes of radius 2 in a plate of diagonal 140: t / r = 0.0014) keep the
// box's tolerance.
constexpr double kToleranceToRadius = 0.002;
// The finest chord tolerance the shell tessellation accepts.
constexpr double kFinestChord = 1e-6;
// Points per edge curve whose consecutive triples give the radius estimate:
// eight spans, exact on a full circle and on every arc.
constexpr int kRadiusSpans = 8;

// The radius of the circle through a, b, c; infinite when they are in line.
double circumradius(const core::Point3& a, const core::Point3& b, const core::Point3& c) {
  const double twice_area = core::magnitude(core::cross(b - a, c - a));
  if (!(twice_area > 0.0)) return std::numeric_limits<double>::infinity();
  return core::distance(a, b) * core::distance(b, c) * core::distance(c, a) / (2.0 * twice_area);
}

// The smallest radius of the circles through consecutive triples of points
// along the body's curved edges: a circle's or arc's own radius, an estimate
// of the tightest bend for other curves; infinite for straight edges only.
double smallest_edge_radius(const topology::Solid& solid) {
  double smallest = std::numeric_limits<double>::infinity();
  std::unordered_set<topology::EdgeId> seen;
  for (const topology::Shell& shell : solid.boundaries())
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire) {
          if (!seen.insert(edge.id()).second) continue;
          const geometry::Curve curve = edge.curve();
          if (std::holds_alternative<geometry::Line<core::Point3>>(curve.kind)) continue;
          const geometry::ParameterBounds bounds = curve.parameter_bounds();
          if (!bounds.first.is_bounded() || !bounds.second.is_bounded()) continue;
          const double t0 = bounds.first.value, t1 = bounds.second.value;
          std::array<core::Point3, kRadiusSpans + 1> p;
          for (int k = 0; k <= kRadiusSpans; ++k) p[k] = curve.evaluate(t0 + (t1 - t0) * k / kRadiusSpans);
          for (int k = 1; k < kRadiusSpans; ++k)
            smallest = std::fmin(smallest, circumradius(p[k - 1], p[k], p[k + 1]));
        }
  return smallest;
}

// The box's tolerance, bounded by the smallest curvature radius as well.
double measuring_tolerance(const std::optional<BoundingBox>& box, const topology::Solid& solid) {
  const double t = measuring_tolerance(box);
  const double bound = kToleranceToRadius * smallest_edge_radius(solid);
  if (!(bound < t)) return t;
  return std::fmax(bound, kFinestChord);
}

// +1 and -1 by the sign bit; NaN never shares a sign.
bool same_sign(double a, double b) {
  return !std::isnan(a) && !std::isnan(b) && std::signbit(a) == std::signbit(b);
}

MassSums extrapolated(const MassSums& c, const MassSums& f) {
  auto r = [](double coarse, double fine) { return fine + (fine - coarse) / 3.0; };
  return {r(c.volume, f.volume), r(c.area, f.area), r(c.mx, f.mx), r(c.my, f.my), r(c.mz, f.mz)};
}

KernelResult<MassSums> combined(KernelResult<MassSums> coarse, KernelResult<MassSums> fine) {
  if (!coarse) return coarse;
  if (!fine) return coarse;
  if (!same_sign(coarse.value().volume, fine.value().volume)) return coarse;
  return extrapolated(coarse.value(), fine.value());
}

// The point the sums are taken about: the box's centre (the origin for a
// box without a finite centre).
core::Point3 measuring_reference(const BoundingBox& box) {
  const core::Point3 centre = box.min + (box.max - box.min) / 2.0;
  const bool finite = std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z);
  return finite ? centre : core::Point3::origin();
}

MassProperties properties_of(const MassSums& sums, const BoundingBox& box,
                             const core::Point3& reference) {
  MassProperties answer;
  answer.bbox.min = box.min;
  answer.bbox.max = box.max;
  answer.volume = sums.volume;
  answer.area = sums.area;
  if (sums.volume != 0.0 && !std::isnan(sums.volume))
    answer.centroid = reference + core::Vector3(sums.mx / sums.volume, sums.my / sums.volume,
                                                sums.mz / sums.volume);
  return answer;
}

}  // namespace

KernelResult<MassSums> solid_mass_sums_with(const topology::Solid& solid, double chord,
                                            const core::Point3& reference,
                                            const TriangulationPasses& passes) {
  MassSums sums;
  for (const topology::Shell& shell : solid.boundaries()) {
    const std::span<const topology::Face> faces = shell.faces;
    std::optional<meshing::MeshShell> meshed = guarded_first_pass(faces, chord, passes);
    if (!meshed) {
      KernelResult<MassSums> retried = add_retried_shell(sums, faces, chord, reference, passes);
      if (!retried) return retried;
      sums = retried.value();
      continue;
    }
    const std::size_t pairs = std::min(meshed->faces.size(), faces.size());
    for (std::size_t i = 0; i < pairs; ++i) {
      const topology::MeshedFace& face = meshed->faces[i];
      if (const std::optional<FaceMassSums> face_mass = face_sums(face, reference)) {
        add(sums, *face_mass);
        continue;
      }
      const std::optional<mesh::PolygonMesh> mesh = retried_face_mesh(faces[i], chord, passes);
      if (!mesh) return base::Err(untessellated_face());
      add(sums, mass_properties(*mesh, face.orientation(), reference));
    }
  }
  return sums;
}

KernelResult<MassSums> solid_mass_sums(const topology::Solid& solid, double chord,
                                       const core::Point3& reference) {
  static const TriangulationPasses passes = shell_triangulation_passes();
  return solid_mass_sums_with(solid, chord, reference, passes);
}


KernelResult<MassProperties> mass_properties_with(const ShapeHandle& body,
                                                  const TriangulationPasses& passes) {
  if (const meshing::MeshOnlyBody* mesh = mesh_only_body(body)) {
    if (mesh->mass.bbox.empty()) return base::Err(KernelError::invalid("empty mesh-only body"));
    return mesh->mass;
  }
  KernelResult<const topology::Solid*> admitted = solid_from_shape(body);
  if (!admitted) return base::Err(std::move(admitted.error()));
  const topology::Solid& solid = *admitted.value();
  return guarded(kMassPropertiesLabel, [&]() -> KernelResult<MassProperties> {
    const std::optional<BoundingBox> box = shells_bounding_box(solid.boundaries());
    if (!box) return base::Err(KernelError::invalid("empty solid"));
    const double t = measuring_tolerance(box, solid);
    const core::Point3 reference = measuring_reference(*box);
    // Both halves run as pool jobs, each under the caller's token.
    auto [coarse, fine] =
        fork_join([&] { return solid_mass_sums_with(solid, 4.0 * t, reference, passes); },
                  [&] { return solid_mass_sums_with(solid, t, reference, passes); });
    KernelResult<MassSums> sums = combined(std::move(coarse), std::move(fine));
    if (!sums) return base::Err(std::move(sums.error()));
    return properties_of(sums.value(), *box, reference);
  });
}

namespace {

// Answers remembered per body. A body behind a handle never changes once
// made: the adapter's handles hold a KernelShape made once by
// make_face_handle / make_solid_handle / make_mesh_only_handle and read
// through const access only, and the code that sets shared geometry cells
// in place (exact seams, the fillets' re-approximated curves, the boolean
// pipeline's new vertices, revolved profile vertices) does so on its own
// copies or fresh vertices before any handle is made of them. The mass
// properties are a function of the body alone, so one body is measured once.
// The table keeps the handles it answers for, so no body's address can be
// reused by another while its entry lives; the least recently used entry
// goes once kMemoBodies are held. The bodies held stay alive, so the table
// is kept to about the bodies of the part or assembly being worked on.
constexpr std::size_t kMemoBodies = 64;

class BodyMassMemo {
 public:
  std::optional<MassProperties> find(const ShapeHandle& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = index_.find(body.identity());
    if (it == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    ++counts_.remembered;
    return it->second->second;
  }

  void store(const ShapeHandle& body, const MassProperties& answer) {
    std::list<Entry> dropped;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.measured;
    if (index_.contains(body.identity())) return;
    order_.emplace_front(body, answer);
    index_.emplace(body.identity(), order_.begin());
    if (order_.size() > kMemoBodies) {
      index_.erase(order_.back().first.identity());
      dropped.splice(dropped.begin(), order_, std::prev(order_.end()));
    }
  }

  BodyMassMemoCounts counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
  }

  void clear() {
    std::list<Entry> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(order_);
    index_.clear();
    counts_ = {};
  }

 private:
  using Entry = std::pair<ShapeHandle, MassProperties>;
  std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<const void*, std::list<Entry>::iterator> index_;
  BodyMassMemoCounts counts_;
};

BodyMassMemo& body_mass_memo() {
  // Never destroyed: pool workers may outlive main.
  static BodyMassMemo* const instance = new BodyMassMemo;
  return *instance;
}

}  // namespace

KernelResult<MassProperties> mass_properties_operation(const ShapeHandle& body) {
  static const TriangulationPasses passes = shell_triangulation_passes();
  // A raised token is answered by the measurement as before, not from memory.
  if (mesh_only_body(body) || !solid_from_shape(body) || is_cancelled())
    return mass_properties_with(body, passes);
  if (const std::optional<MassProperties> known = body_mass_memo().find(body)) return *known;
  KernelResult<MassProperties> answer = mass_properties_with(body, passes);
  if (answer) body_mass_memo().store(body, answer.value());
  return answer;
}

BodyMassMemoCounts body_mass_memo_counts() { return body_mass_memo().counts(); }

void clear_body_mass_memo() { body_mass_memo().clear(); }

}  // namespace vantorel::kernel::adapter
