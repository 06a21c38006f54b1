/*
 * Implements the kernel interface mostly by handing calls to the operation functions of the
 * adapter's other headers. make_kernel builds one kernel object that holds the operations object,
 * which in turn holds the direct-edit object, so the three share one lifetime. Section lofts, path
 * sweeps and drafted extrusions take a longer way: a skin plan is prepared from the caller's
 * profiles under a guard, and loft_sweep then builds the body from it. The wire check given at
 * construction is stored once and used when a body's validity is checked.
 */
#include "kernel/adapter/kernel_object.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/body_text.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/display_tessellation.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/operation_frame.hpp"
#include "kernel/adapter/bodies/step_export.hpp"
#include "kernel/adapter/bodies/stl_export.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/booleans/glue.hpp"
#include "kernel/adapter/boundary/boundary_operation.hpp"
#include "kernel/adapter/edits/delete_faces.hpp"
#include "kernel/adapter/edits/edit_faces.hpp"
#include "kernel/adapter/edits/face_classification.hpp"
#include "kernel/adapter/fillets/curvature_continuous.hpp"
#include "kernel/adapter/fillets/fillet_operation.hpp"
#include "kernel/adapter/import/model_import_pipeline.hpp"
#include "kernel/adapter/import/step_import.hpp"
#include "kernel/adapter/modeling/body_transform.hpp"
#include "kernel/adapter/modeling/draft.hpp"
#include "kernel/adapter/modeling/extrude.hpp"
#include "kernel/adapter/modeling/loft.hpp"
#include "kernel/adapter/modeling/merge_bodies.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/profile_faces.hpp"
#include "kernel/adapter/modeling/revolve.hpp"
#include "kernel/adapter/modeling/shell_operation.hpp"
#include "kernel/adapter/modeling/sphere.hpp"
#include "kernel/adapter/queries/batches.hpp"
#include "kernel/adapter/queries/body_extent.hpp"
#include "kernel/adapter/queries/curvature_combs.hpp"
#include "kernel/adapter/queries/face_distances.hpp"
#include "kernel/adapter/queries/listings.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/adapter/queries/measurement.hpp"
#include "kernel/adapter/queries/surface_analysis.hpp"
#include "kernel/adapter/queries/surface_curvature.hpp"
#include "kernel/adapter/shared_caches.hpp"
#include "kernel/api/operation_slots.hpp"
#include "kernel/api/skin/drafted_extrusion.hpp"
#include "kernel/api/skin/loft_sections.hpp"
#include "kernel/api/skin/sweep_path.hpp"

namespace vantorel::kernel::adapter {

namespace {

using api::BodyGroups;
using api::BooleanKind;
using api::BoundingBox;
using api::DeleteFacesResult;
using api::DisplayMesh;
using api::EdgeBlend;
using api::EdgeIds;
using api::FaceClassification;
using api::FaceDistance;
using api::FaceIds;
using api::FaceMove;
using api::FaceOffset;
using api::ListedEdge;
using api::ListedFace;
using api::MassProperties;
using api::Matrix4;
using api::Measurement;
using api::ModelImport;
using api::NeutralPlane;
using api::PlanarProfile;
using api::Point3;
using api::ShapeList;
using api::StepImportOptions;
using api::StepImportResult;
using api::ValidityReport;
using api::Vector3;

// A preparation's refusal as the operation words it: "<word>: <text>".
KernelError prepared_refusal(std::string_view word, const std::string& text) {
  // With the word "sweep" and the text "no path" the message reads "sweep: no path". The word is
  // copied into a string first so that the rest can be appended to it.
  std::string message(word);
  message.append(": ").append(text);
  return KernelError::invalid(std::move(message));
}

// A skin plan prepared from the caller's profiles under the guard, so that a
// stop in the preparation answers "kernel crashed during <word>: …" instead
// of leaving the interface as an exception; a refusal is "<word>: <text>".
// The preparation is an argument check: its answer stands even while the
// cancel flag is raised.
template <class Prepare>
KernelResult<api::skin::SkinPlan> prepared_plan(std::string_view word, Prepare&& prepare) {
  // Lives outside the guarded lambda so that the answer survives whatever the guard returns. Empty
  // means the preparation did not finish; a refusal counts as finished and is stored as an error
  // inside it.
  std::optional<KernelResult<api::skin::SkinPlan>> prepared;
  // The lambda's `true` only gives the guard a value to return; the real answer travels through
  // `prepared`. What matters later in `stopped` is its error.
  auto stopped = guarded(word, [&] {
    auto plan = prepare();
    if (plan.has_value()) prepared.emplace(std::move(plan.value()));
    else prepared.emplace(base::Err(prepared_refusal(word, plan.error())));
    return true;
  });
  // Asked before `stopped` on purpose: testing the guard's result first would let a raised cancel
  // flag replace a plan or refusal that was already complete.
  if (prepared) return std::move(*prepared);
  // Reached only when nothing was stored, so `stopped` is taken to hold an error. That relies on
  // the guard reporting success only after the lambda has run to its end.
  return base::Err(std::move(stopped.error()));
}

// Has no data of its own, so what a call gives depends on its arguments and on the operation
// behind it. The three STEP imports end in the same function and differ only in the options they
// pass.
class AdapterDirectEdit final : public api::DirectEditOperations {
 public:
  KernelResult<StepImportResult> import_step(std::span<const std::uint8_t> bytes) const override {
    // Takes the defaults of StepImportOptions as they stand, so a change to those defaults changes
    // this call too.
    return import_step_file(bytes, StepImportOptions{});
  }
  KernelResult<StepImportResult> import_step_with_diagnostics(
      std::span<const std::uint8_t> bytes) const override {
    // Asks for hidden bodies as well and spells out both fields, so the defaults of these two do
    // not matter here. Any other field of the options still takes its default.
    return import_step_file(bytes, StepImportOptions{.include_hidden = true, .skip_layout = false});
  }
  KernelResult<StepImportResult> import_step_with_options(std::span<const std::uint8_t> bytes,
                                                          StepImportOptions options) const override {
    return import_step_file(bytes, options);
  }
  KernelResult<FaceClassification> face_classification(const ShapeHandle& body) const override {
    return face_classification_operation(body);
  }
  KernelResult<std::vector<FaceDistance>> face_distances(const ShapeHandle& body,
                                                         const Point3& query) const override {
    return face_distances_operation(body, query);
  }
  KernelResult<DeleteFacesResult> delete_faces(const ShapeHandle& body, FaceIds faces) const override {
    return delete_faces_operation(body, faces);
  }
  // Offsets and moves go down in one call, so the operation sees both against the same input body.
  // Calling offset_faces and then move_faces is not the same request, because the second call
  // would work on the body the first one returned.
  KernelResult<ShapeHandle> edit_faces(const ShapeHandle& body, std::span<const FaceOffset> offsets,
                                       std::span<const FaceMove> moves) const override {
    return edit_faces_operation(body, offsets, moves);
  }
  KernelResult<ShapeHandle> offset_faces(const ShapeHandle& body,
                                         std::span<const FaceOffset> offsets) const override {
    return offset_faces_operation(body, offsets);
  }
  KernelResult<ShapeHandle> move_faces(const ShapeHandle& body, FaceIds faces,
                                       const api::Matrix4& transform) const override {
    return move_faces_operation(body, faces, transform);
  }
};

// Forwards modelling, query and export calls. Its methods are const and leave both members
// unchanged, so no call here depends on an earlier one through this object.
class AdapterOperations final : public api::KernelOperations {
 public:
  // The check is taken by value and moved in, and there is no way to replace it afterwards: a
  // different check needs another object.
  explicit AdapterOperations(FaceWireCheck wire_check) : wire_check_(std::move(wire_check)) {}

  KernelResult<ShapeHandle> sketch_profile(const PlanarProfile& profile) const override {
    return sketch_profile_operation(profile);
  }
  KernelResult<ShapeHandle> extrude(const ShapeHandle& profile, const Vector3& vector) const override {
    return extrude_operation(profile, vector);
  }
  KernelResult<ShapeHandle> revolve(const ShapeHandle& profile, const Point3& axis_point,
                                    const Vector3& axis, double angle) const override {
    return revolve_operation(profile, axis_point, axis, angle);
  }
  KernelResult<ShapeHandle> revolve_whole_flat_sides(const ShapeHandle& profile,
                                                     const Point3& axis_point, const Vector3& axis,
                                                     double angle) const override {
    // The trailing `true` is the only difference from revolve, which leaves that parameter at its
    // default.
    return revolve_operation(profile, axis_point, axis, angle, true);
  }
  KernelResult<ShapeHandle> box(const Point3& corner, const Point3& opposite) const override {
    return box_operation(corner, opposite);
  }
  KernelResult<ShapeHandle> cylinder(const Point3& base, const Vector3& axis, double radius,
                                     double height) const override {
    return cylinder_operation(base, axis, radius, height);
  }
  KernelResult<ShapeHandle> sphere(const Point3& centre, double radius) const override {
    return sphere_operation(centre, radius);
  }
  KernelResult<ShapeHandle> boolean(const ShapeHandle& body, const ShapeHandle& tool,
                                    BooleanKind kind) const override {
    return boolean_operation(body, tool, kind);
  }
  KernelResult<ShapeHandle> transform(const ShapeHandle& body, const Matrix4& m) const override {
    return transform_operation(body, m);
  }
  KernelResult<ShapeHandle> fillet(const ShapeHandle& body, EdgeIds edges, double size,
                                   EdgeBlend blend) const override {
    // The blend kind shrinks to a flag: Chamfer gives true and any other value gives false. A
    // further kind added to EdgeBlend would therefore be passed on as not a chamfer until this
    // line is changed. The size goes through unchanged in both cases.
    return fillet_operation(body, edges, size, blend == EdgeBlend::Chamfer);
  }
  KernelResult<api::CurvatureContinuousFillet> curvature_continuous_fillet(
      const ShapeHandle& body, EdgeIds edges, double radius) const override {
    return curvature_continuous_fillet_operation(body, edges, radius);
  }
  KernelResult<std::vector<ListedEdge>> edge_listing(const ShapeHandle& body) const override {
    return edge_listing_operation(body);
  }
  KernelResult<std::vector<ListedFace>> face_listing(const ShapeHandle& body) const override {
    return face_listing_operation(body);
  }

  std::optional<std::string> mesh_only_reason(const ShapeHandle& body) const override {
    const meshing::MeshOnlyBody* mesh = mesh_only_body(body);
    // A null pointer means the body is not mesh-only, which is answered with an empty optional and
    // not with an error. Otherwise the caller gets its own copy of the reason, which does not
    // depend on the body staying alive.
    if (mesh == nullptr) return std::nullopt;
    return mesh->reason;
  }

  KernelResult<DisplayMesh> tessellation(const ShapeHandle& body, double tolerance) const override {
    return tessellate_body(body, tolerance);
  }

  KernelResult<MassProperties> mass_properties(const ShapeHandle& body) const override {
    return mass_properties_operation(body);
  }

  // The member has the same name as the function it ends in. The adapter:: qualifier on that call
  // is needed, because inside the class the plain name finds the member and hides the namespace
  // function.
  KernelResult<ValidityReport> validity_check(const ShapeHandle& body) const override {
    // Tested before the conversion to a solid: a mesh-only body is judged on its mesh alone and
    // reaches neither solid_shape_from nor the wire check.
    if (const meshing::MeshOnlyBody* mesh = mesh_only_body(body))
      return mesh_only_validity(mesh->mesh);
    auto solid = solid_shape_from(body);
    // A handle that gives no solid makes the call itself fail, which callers must tell apart from
    // a report that describes a body's problems.
    if (!solid.has_value()) return base::Err(std::move(solid.error()));
    // The check guards its own work and words a stop or a cancellation in
    // the report it gives.
    return adapter::validity_check(solid.value()->shells(), wire_check_);
  }

  KernelResult<std::vector<api::PieceInfo>> piece_count(const ShapeHandle& body) const override {
    return piece_count_operation(body);
  }

  KernelResult<BoundingBox> bounding_box(const ShapeHandle& body) const override {
    return bounding_box_operation(body);
  }
  KernelResult<BoundingBox> enclosing_box(const ShapeHandle& body) const override {
    return enclosing_box_operation(body);
  }

  KernelResult<std::string> step_export(ShapeList bodies, std::string_view name) const override {
    return export_step(bodies, name);
  }
  KernelResult<std::string> step_export_named(ShapeList bodies, std::span<const std::string> body_names,
                                              std::string_view name) const override {
    // The clock is the parameter before the body names, so it has to be written out here to reach
    // them; step_export leaves both at their defaults.
    return export_step(bodies, name, io::save::system_clock_reading, body_names);
  }
  KernelResult<std::vector<std::uint8_t>> stl_export(ShapeList bodies,
                                                     std::string_view name) const override {
    // Passes this object along with the bodies, so the exporter can call back into the operations
    // interface while it writes.
    return export_binary_stl(*this, bodies, name);
  }
  KernelResult<Measurement> measurement(const ShapeHandle& body) const override {
    return measurement_operation(body);
  }
  // The shared last step of loft_sections, sweep_along_path and extrude_profile. A plan handed in
  // directly by a caller goes straight to the operation, without the preparation those three run
  // first.
  KernelResult<ShapeHandle> loft_sweep(const api::skin::SkinPlan& plan) const override {
    return loft_sweep_operation(plan);
  }

  KernelResult<ShapeHandle> loft_sections(const std::vector<PlanarProfile>& sections,
                                          bool ruled) const override {
    // The lambda captures by reference, which holds because prepared_plan runs it before returning
    // and keeps no copy of it.
    auto plan =
        prepared_plan("loft", [&] { return api::skin::skin_sections(sections, ruled); });
    // The error already starts with the operation's word or comes from the guard, so it is passed
    // on as it is. Only the preparation ran under prepared_plan's guard; the sweep below is
    // outside it.
    if (!plan.has_value()) return base::Err(std::move(plan.error()));
    return loft_sweep(plan.value());
  }

  // Unlike loft_sections, this prepares no plan here: the sections, the weights and types of both
  // ends and the bodies all go to loft_operation unchanged.
  KernelResult<ShapeHandle> loft(const std::vector<PlanarProfile>& sections, bool ruled,
                                 double start_weight, std::uint8_t start_type, double end_weight,
                                 std::uint8_t end_type, ShapeList bodies) const override {
    return loft_operation(sections, ruled, start_weight, start_type, end_weight, end_type, bodies);
  }
  // There are three outcomes: an error, a success without a shape, and a success with one. Callers
  // need to test the result first and then the optional inside it.
  KernelResult<std::optional<ShapeHandle>> glue(const ShapeHandle& a,
                                                const ShapeHandle& b) const override {
    return glue_operation(a, b);
  }
  KernelResult<BodyGroups> batch(ShapeList bodies) const override { return batch_operation(bodies); }
  KernelResult<ShapeHandle> merge_bodies(ShapeList bodies) const override {
    return merge_bodies_operation(bodies);
  }
  KernelResult<ShapeHandle> boundary(const std::vector<PlanarProfile>& sections,
                                     const std::vector<api::skin::Loop>& guides,
                                     double start_weight, std::uint8_t start_type,
                                     double end_weight, std::uint8_t end_type,
                                     const std::optional<ShapeHandle>& target) const override {
    return boundary_operation(sections, guides, start_weight, start_type, end_weight, end_type,
                              target);
  }

  KernelResult<ShapeHandle> sweep_along_path(const PlanarProfile& profile,
                                             const api::skin::SweepCurve& path,
                                             api::skin::SweepOrientation orientation) const override {
    // The word given here begins both kinds of failure text: a refusal reads "sweep: <text>" and a
    // stop names the sweep as the step that crashed.
    auto plan = prepared_plan(
        "sweep", [&] { return api::skin::sweep_plan(profile, path, orientation); });
    if (!plan.has_value()) return base::Err(std::move(plan.error()));
    return loft_sweep(plan.value());
  }

  // Starts from a planar profile and goes through a skin plan, whereas extrude takes a profile
  // that is already a shape, with a vector.
  KernelResult<ShapeHandle> extrude_profile(const PlanarProfile& profile, double start, double end,
                                            double draft_angle) const override {
    // There is no branch on the angle, so a draft angle of 0 takes the same path, and its errors
    // also say "tapered extrude".
    auto plan = prepared_plan("tapered extrude", [&] {
      return api::skin::drafted_extrusion_plan(profile, start, end, draft_angle);
    });
    if (!plan.has_value()) return base::Err(std::move(plan.error()));
    return loft_sweep(plan.value());
  }
  KernelResult<ShapeHandle> shell(const ShapeHandle& body, double thickness,
                                  FaceIds open_faces) const override {
    return shell_operation(body, thickness, open_faces);
  }
  KernelResult<api::ShellOutcome> shell_with_fit(const ShapeHandle& body, double thickness,
                                                 FaceIds open_faces) const override {
    return shell_operation_with_fit(body, thickness, open_faces);
  }
  KernelResult<ShapeHandle> draft(const ShapeHandle& body, FaceIds faces, const Vector3& pull,
                                  const NeutralPlane& neutral, double angle) const override {
    return draft_operation(body, faces, pull, neutral, angle);
  }
  KernelResult<api::SurfaceAnalysis> surface_analysis(
      const ShapeHandle& body, const api::SurfaceAnalysisRequest& request) const override {
    return surface_analysis_operation(body, request);
  }
  // No tessellation is made here; the caller supplies the mesh along with the body.
  KernelResult<std::vector<api::PrincipalCurvatures>> surface_curvature(
      const ShapeHandle& body, const DisplayMesh& mesh) const override {
    return surface_curvature_operation(body, mesh);
  }
  KernelResult<std::vector<api::CurvatureComb>> curvature_combs(const ShapeHandle& body,
                                                                EdgeIds edges,
                                                                std::uint64_t samples) const override {
    return curvature_combs_operation(body, edges, samples);
  }

  // Never null in this kernel. The pointer leads to a member, so it is valid only while this
  // object lives and must not be deleted by the caller.
  const api::DirectEditOperations* direct_edit() const override { return &direct_edit_; }

  KernelResult<std::string> serialize_body(const ShapeHandle& body) const override {
    return serialize_body_operation(body);
  }
  KernelResult<ShapeHandle> deserialize_body(std::string_view text) const override {
    return deserialize_valid_body_operation(text);
  }

 private:
  // Set once by the constructor and read by validity_check alone.
  FaceWireCheck wire_check_;
  AdapterDirectEdit direct_edit_;
};

// Holds the operations object by value, so pointers obtained through operations(), and from there
// through direct_edit(), last only as long as the kernel. A caller must keep the shared pointer to
// the kernel while using them.
class AdapterKernel final : public api::Kernel {
 public:
  explicit AdapterKernel(FaceWireCheck wire_check) : operations_(std::move(wire_check)) {}

  std::string_view name() const override { return api::kKernelName; }
  // The call inside the guard needs its adapter:: qualifier: without it the name would find this
  // member, whose parameters are the same, and the method would call itself.
  KernelResult<ModelImport> import_model_file(std::span<const std::uint8_t> bytes,
                                              double tolerance) const override {
    // Stages guard themselves; the guard here keeps a stop in the unguarded
    // steps (the mesh-only fallback, the instancing) from leaving the kernel.
    return guarded("import_model_file", [&] { return adapter::import_model_file(bytes, tolerance); });
  }
  const api::KernelOperations* operations() const override { return &operations_; }
  // Neither release call passes anything that identifies this kernel, so with several kernels
  // alive, releasing through one acts on the caches the others use as well.
  void release() const override { release_shared_caches(); }
  void release_at_rest() const override { rest_shared_caches(); }

 private:
  AdapterOperations operations_;
};

}  // namespace

// Uses check_face_wires as the wire check. A new kernel is made on each call, so two callers do
// not get the same object.
std::shared_ptr<const api::Kernel> make_kernel() { return make_kernel(check_face_wires); }

// Lets the caller choose the wire check, which is moved through the kernel into its operations
// object. It affects validity checks of bodies that are not mesh-only; the other operations here
// do not receive it.
std::shared_ptr<const api::Kernel> make_kernel(FaceWireCheck wire_check) {
  return std::make_shared<const AdapterKernel>(std::move(wire_check));
}

}  // namespace vantorel::kernel::adapter
