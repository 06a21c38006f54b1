#pragma once
// The one way from the document core into the kernel: the Kernel object,
// the modeling interface it hands out, and the direct-edit interface that
// one hands out in turn. The operations are declared in slot order, and
// that order is part of the interface; kernel/api/operation_slots.hpp lists
// each slot's name and the label its errors carry.
//
// Every body crosses as a ShapeHandle, taken by reference and never
// changed; operations give new handles. Every operation answers with its
// value or a KernelError. An absent interface (a null pointer from
// operations() or direct_edit()) means a kernel without modeling support,
// which callers report instead of failing; this kernel always has both.
//
// The interfaces hold no state of their own and may be called from any
// number of threads at once; each call runs on the calling thread, under the
// cancel token that thread has installed. Behind them the kernel keeps
// process-wide stores of work it may meet again (face meshes, sampled
// grids, facts measured on bodies), which the Kernel object lets go of.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/api/kernel_error.hpp"
#include "kernel/api/model_import.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/api/skin/profile_loops.hpp"
#include "kernel/api/skin/skin_plan.hpp"
#include "kernel/api/skin/sweep_path.hpp"
#include "kernel/api/validity_report.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::kernel::api {

using meshing::BoundingBox;
using meshing::DisplayMesh;
using skin::PlanarProfile;

// Stable text: callers mix it into cache keys, so changing it makes every
// stored geometry cache stale.
inline constexpr std::string_view kKernelName = "vantorel-kernel";

// How far a tool that must pass through a body (a through hole's bore) ends
// beyond the body's box at each end, in millimetres: 10^6 times the
// boolean's 1e-6 tolerance, so the tool's end caps never lie on a face of the
// body within it, yet short against a part so the tool stays short too.
inline constexpr double kThroughToolMargin = 1.0;

using FaceIds = std::span<const std::uint32_t>;
using EdgeIds = std::span<const std::uint32_t>;
using ShapeList = std::span<const ShapeHandle>;

class DirectEditOperations {
 public:
  virtual ~DirectEditOperations() = default;

  // 1 to 3: the STEP import entries.
  virtual KernelResult<StepImportResult> import_step(std::span<const std::uint8_t> bytes) const = 0;
  virtual KernelResult<StepImportResult> import_step_with_diagnostics(
      std::span<const std::uint8_t> bytes) const = 0;
  virtual KernelResult<StepImportResult> import_step_with_options(std::span<const std::uint8_t> bytes,
                                                            StepImportOptions options) const = 0;
  // 4 to 7.
  virtual KernelResult<FaceClassification> face_classification(const ShapeHandle& body) const = 0;
  virtual KernelResult<std::vector<FaceDistance>> face_distances(const ShapeHandle& body,
                                                                 const Point3& query) const = 0;
  virtual KernelResult<DeleteFacesResult> delete_faces(const ShapeHandle& body, FaceIds faces) const = 0;
  virtual KernelResult<ShapeHandle> edit_faces(const ShapeHandle& body,
                                               std::span<const FaceOffset> offsets,
                                               std::span<const FaceMove> moves) const = 0;
  // 8: edit_faces with these offsets and no moves, its answer unchanged.
  virtual KernelResult<ShapeHandle> offset_faces(const ShapeHandle& body,
                                                 std::span<const FaceOffset> offsets) const;
  // 9: edit_faces with no offsets and one move per face id, in order (a
  // repeated id stays repeated), each with a copy of the transform.
  virtual KernelResult<ShapeHandle> move_faces(const ShapeHandle& body, FaceIds faces,
                                               const Matrix4& transform) const;
};

class KernelOperations {
 public:
  virtual ~KernelOperations() = default;

  // 1 to 10: making and changing bodies.
  virtual KernelResult<ShapeHandle> sketch_profile(const PlanarProfile& profile) const = 0;
  virtual KernelResult<ShapeHandle> extrude(const ShapeHandle& body, const Vector3& vector) const = 0;
  virtual KernelResult<ShapeHandle> revolve(const ShapeHandle& body, const Point3& axis_point,
                                            const Vector3& axis_direction, double angle) const = 0;
  // The same turn with each flat side of a full turn (a disc or ring across
  // the axis) one face, as a primitive cylinder's ends are, in place of four
  // quarters: fewer faces and edges, so other face and edge ids. Partial
  // turns are the same. Implementations without it answer revolve.
  virtual KernelResult<ShapeHandle> revolve_whole_flat_sides(const ShapeHandle& body,
                                                             const Point3& axis_point,
                                                             const Vector3& axis_direction,
                                                             double angle) const {
    return revolve(body, axis_point, axis_direction, angle);
  }
  virtual KernelResult<ShapeHandle> box(const Point3& corner, const Point3& opposite) const = 0;
  virtual KernelResult<ShapeHandle> cylinder(const Point3& base, const Vector3& axis,
                                             double radius, double height) const = 0;
  virtual KernelResult<ShapeHandle> sphere(const Point3& centre, double radius) const = 0;
  virtual KernelResult<ShapeHandle> boolean(const ShapeHandle& a, const ShapeHandle& b,
                                            BooleanKind kind) const = 0;
  virtual KernelResult<ShapeHandle> transform(const ShapeHandle& body,
                                              const Matrix4& transform) const = 0;
  virtual KernelResult<ShapeHandle> fillet(const ShapeHandle& body, EdgeIds edges, double size,
                                           EdgeBlend blend) const = 0;
  // The rounded body with its notices for the user.
  virtual KernelResult<CurvatureContinuousFillet> curvature_continuous_fillet(
      const ShapeHandle& body, EdgeIds edges, double radius) const = 0;
  // 11 to 18: queries.
  virtual KernelResult<std::vector<ListedEdge>> edge_listing(const ShapeHandle& body) const = 0;
  virtual KernelResult<std::vector<ListedFace>> face_listing(const ShapeHandle& body) const = 0;
  // The reason text of a mesh-only body; none for any other handle.
  virtual std::optional<std::string> mesh_only_reason(const ShapeHandle& body) const = 0;
  virtual KernelResult<DisplayMesh> tessellation(const ShapeHandle& body, double tolerance) const = 0;
  virtual KernelResult<MassProperties> mass_properties(const ShapeHandle& body) const = 0;
  virtual KernelResult<ValidityReport> validity_check(const ShapeHandle& body) const = 0;
  virtual KernelResult<std::vector<PieceInfo>> piece_count(const ShapeHandle& body) const = 0;
  virtual KernelResult<BoundingBox> bounding_box(const ShapeHandle& body) const = 0;
  // The box a body is shown and answered with, which holds every face (the
  // box above is the size its tolerances scale with and may miss extremes
  // inside faces). Implementations without one answer bounding_box.
  virtual KernelResult<BoundingBox> enclosing_box(const ShapeHandle& body) const {
    return bounding_box(body);
  }
  // 19 to 21: writers and measurement.
  virtual KernelResult<std::string> step_export(ShapeList bodies, std::string_view name) const = 0;
  // The same with one name per body (or none), written where readers take a
  // body's name from: its solid's name, and its product's for a file of one
  // solid. Implementations without names (and wrappers, which override the
  // plain one) write the plain export.
  virtual KernelResult<std::string> step_export_named(ShapeList bodies,
                                                      std::span<const std::string> body_names,
                                                      std::string_view name) const {
    (void)body_names;
    return step_export(bodies, name);
  }
  virtual KernelResult<std::vector<std::uint8_t>> stl_export(ShapeList bodies,
                                                             std::string_view name) const = 0;
  virtual KernelResult<Measurement> measurement(const ShapeHandle& body) const = 0;
  // 22 to 30: skins, combinations and swept bodies. Slots 23, 29 and 30
  // prepare a skin plan on the calling thread, outside any guard, and hand
  // it to slot 22.
  virtual KernelResult<ShapeHandle> loft_sweep(const skin::SkinPlan& plan) const = 0;
  virtual KernelResult<ShapeHandle> loft_sections(const std::vector<PlanarProfile>& sections,
                                                  bool ruled) const = 0;
  // The loft with a condition at each end: a weight and a type (0 none, 1
  // normal, 2 tangent, 3 curvature); `bodies` are the part's other bodies,
  // whose faces tangent and curvature conditions continue.
  virtual KernelResult<ShapeHandle> loft(const std::vector<PlanarProfile>& sections, bool ruled,
                                         double start_weight, std::uint8_t start_type,
                                         double end_weight, std::uint8_t end_type,
                                         ShapeList bodies) const = 0;
  // No shape when the bodies do not meet face to face: callers fall back
  // to the union.
  virtual KernelResult<std::optional<ShapeHandle>> glue(const ShapeHandle& a,
                                                        const ShapeHandle& b) const = 0;
  virtual KernelResult<BodyGroups> batch(ShapeList bodies) const = 0;
  virtual KernelResult<ShapeHandle> merge_bodies(ShapeList bodies) const = 0;
  // The end conditions use the loft's types (0 none, 1 normal, 2 tangent,
  // 3 curvature); tangent and curvature continue the faces of `target`.
  virtual KernelResult<ShapeHandle> boundary(const std::vector<PlanarProfile>& sections,
                                             const std::vector<skin::Loop>& guides,
                                             double start_weight, std::uint8_t start_type,
                                             double end_weight, std::uint8_t end_type,
                                             const std::optional<ShapeHandle>& target) const = 0;
  virtual KernelResult<ShapeHandle> sweep_along_path(const PlanarProfile& profile,
                                                     const skin::SweepCurve& path,
                                                     skin::SweepOrientation orientation) const = 0;
  // `start` and `end` are signed distances along the profile plane's
  // normal (mm), `draft_angle` in degrees.
  virtual KernelResult<ShapeHandle> extrude_profile(const PlanarProfile& profile, double start,
                                                    double end, double draft_angle) const = 0;
  // 31 to 35: local changes and surface quality.
  virtual KernelResult<ShapeHandle> shell(const ShapeHandle& body, double thickness,
                                          FaceIds open_faces) const = 0;
  // The same shell, with how closely its moved faces follow the exact
  // offsets (a kernel that moves every face exactly answers 0).
  virtual KernelResult<ShellOutcome> shell_with_fit(const ShapeHandle& body, double thickness,
                                                    FaceIds open_faces) const {
    auto body_out = shell(body, thickness, open_faces);
    if (!body_out.has_value()) return base::Err(std::move(body_out.error()));
    return ShellOutcome{std::move(body_out.value()), 0.0};
  }
  virtual KernelResult<ShapeHandle> draft(const ShapeHandle& body, FaceIds faces,
                                          const Vector3& pull, const NeutralPlane& neutral,
                                          double angle) const = 0;
  virtual KernelResult<SurfaceAnalysis> surface_analysis(
      const ShapeHandle& body, const SurfaceAnalysisRequest& request) const = 0;
  // Principal curvatures at every vertex of a display mesh of the body.
  virtual KernelResult<std::vector<PrincipalCurvatures>> surface_curvature(
      const ShapeHandle& body, const DisplayMesh& mesh) const = 0;
  virtual KernelResult<std::vector<CurvatureComb>> curvature_combs(const ShapeHandle& body,
                                                                   EdgeIds edges,
                                                                   std::uint64_t samples) const = 0;
  // 36.
  virtual const DirectEditOperations* direct_edit() const = 0;
  // 37, 38: body text, the stored form of an exact solid.
  virtual KernelResult<std::string> serialize_body(const ShapeHandle& body) const = 0;
  virtual KernelResult<ShapeHandle> deserialize_body(std::string_view text) const = 0;
};

class Kernel {
 public:
  virtual ~Kernel() = default;

  // 1: kKernelName.
  virtual std::string_view name() const = 0;
  // 2: a STEP file's bytes and the tessellation tolerance in mm.
  virtual KernelResult<ModelImport> import_model_file(std::span<const std::uint8_t> bytes,
                                                      double tolerance) const = 0;
  // 3.
  virtual const KernelOperations* operations() const = 0;

  // Not slots: the kernel's process-wide stores, shared by every caller and
  // bounded, but held until something pushes them out. Neither call changes
  // an answer (what is dropped is worked out again when next asked), and
  // both may run beside operations. The owner of the open models says when.
  //
  // Drops what the stores hold of models: for the moment none is open any
  // more, when nothing can meet those meshes and bodies again.
  virtual void release() const = 0;
  // Drops what a pause in the work leaves stale (the face meshes of
  // revisions an edit replaced): for a pause while only parts are open,
  // none of them being changed.
  virtual void release_at_rest() const = 0;
};

}  // namespace vantorel::kernel::api
