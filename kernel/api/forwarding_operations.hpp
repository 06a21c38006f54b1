/*
 * Hands each kernel call to a second KernelOperations object and returns the answer as it came,
 * adding no checks or conversions on the way. A subclass overrides the calls whose answers it
 * wants to change; callers holding a KernelOperations reference reach those overrides by virtual
 * dispatch, and the remaining calls run on to the wrapped object. Control goes one way: the
 * wrapped object gets only the arguments, so when it calls one of its own methods, that call
 * doesn't pass through an override made here.
 */
#pragma once
// Kernel operations that forward every call to another implementation, for
// tests that change the answer of a few calls (a failing tessellation, a
// crashing measurement) and keep the real kernel behind everything else.
#include "kernel/api/kernel.hpp"

namespace vantorel::kernel::api {

// The methods carry `override`, so a changed signature in KernelOperations stops the build here. A
// virtual added there with a body of its own would not: it would answer from that body, past the
// wrapped object, until this class forwards it too. The methods are const, so a subclass that
// counts calls or fails only the second one needs mutable members or state kept outside.
class ForwardingOperations : public KernelOperations {
 public:
  // Keeps a reference and takes no ownership, so `inner` must outlive this object; a temporary
  // passed here would be gone once the statement that builds the wrapper ends.
  explicit ForwardingOperations(const KernelOperations& inner) : inner_(inner) {}

  // Shapes returned by one call come back as arguments to later ones. An override that returns a
  // ShapeHandle of its own making must expect the calls it leaves alone to hand that handle to the
  // wrapped object.
  KernelResult<ShapeHandle> sketch_profile(const PlanarProfile& profile) const override {
    return inner_.sketch_profile(profile);
  }
  KernelResult<ShapeHandle> extrude(const ShapeHandle& body, const Vector3& vector) const override {
    return inner_.extrude(body, vector);
  }
  KernelResult<ShapeHandle> revolve(const ShapeHandle& body, const Point3& axis_point,
                                    const Vector3& axis_direction, double angle) const override {
    return inner_.revolve(body, axis_point, axis_direction, angle);
  }
  // Forwarded apart from revolve: a subclass that overrides only revolve leaves this call with the
  // wrapped object, so a test that wants both to fail has to override both. The same holds for
  // shell and shell_with_fit.
  KernelResult<ShapeHandle> revolve_whole_flat_sides(const ShapeHandle& body,
                                                     const Point3& axis_point,
                                                     const Vector3& axis_direction,
                                                     double angle) const override {
    return inner_.revolve_whole_flat_sides(body, axis_point, axis_direction, angle);
  }
  KernelResult<ShapeHandle> box(const Point3& corner, const Point3& opposite) const override {
    return inner_.box(corner, opposite);
  }
  KernelResult<ShapeHandle> cylinder(const Point3& base, const Vector3& axis, double radius,
                                     double height) const override {
    return inner_.cylinder(base, axis, radius, height);
  }
  KernelResult<ShapeHandle> sphere(const Point3& centre, double radius) const override {
    return inner_.sphere(centre, radius);
  }
  KernelResult<ShapeHandle> boolean(const ShapeHandle& a, const ShapeHandle& b,
                                    BooleanKind kind) const override {
    return inner_.boolean(a, b, kind);
  }
  KernelResult<ShapeHandle> transform(const ShapeHandle& body,
                                      const Matrix4& transform) const override {
    return inner_.transform(body, transform);
  }
  KernelResult<ShapeHandle> fillet(const ShapeHandle& body, EdgeIds edges, double size,
                                   EdgeBlend blend) const override {
    return inner_.fillet(body, edges, size, blend);
  }
  KernelResult<CurvatureContinuousFillet> curvature_continuous_fillet(
      const ShapeHandle& body, EdgeIds edges, double radius) const override {
    return inner_.curvature_continuous_fillet(body, edges, radius);
  }
  KernelResult<std::vector<ListedEdge>> edge_listing(const ShapeHandle& body) const override {
    return inner_.edge_listing(body);
  }
  KernelResult<std::vector<ListedFace>> face_listing(const ShapeHandle& body) const override {
    return inner_.face_listing(body);
  }
  // Unlike its neighbours, this returns a plain optional and no KernelResult, so an override can
  // answer only with a text or with nullopt.
  std::optional<std::string> mesh_only_reason(const ShapeHandle& body) const override {
    return inner_.mesh_only_reason(body);
  }
  KernelResult<DisplayMesh> tessellation(const ShapeHandle& body, double tolerance) const override {
    return inner_.tessellation(body, tolerance);
  }
  KernelResult<MassProperties> mass_properties(const ShapeHandle& body) const override {
    return inner_.mass_properties(body);
  }
  KernelResult<ValidityReport> validity_check(const ShapeHandle& body) const override {
    return inner_.validity_check(body);
  }
  KernelResult<std::vector<PieceInfo>> piece_count(const ShapeHandle& body) const override {
    return inner_.piece_count(body);
  }
  KernelResult<BoundingBox> bounding_box(const ShapeHandle& body) const override {
    return inner_.bounding_box(body);
  }
  KernelResult<BoundingBox> enclosing_box(const ShapeHandle& body) const override {
    return inner_.enclosing_box(body);
  }
  KernelResult<std::string> step_export(ShapeList bodies, std::string_view name) const override {
    return inner_.step_export(bodies, name);
  }
  KernelResult<std::vector<std::uint8_t>> stl_export(ShapeList bodies,
                                                     std::string_view name) const override {
    return inner_.stl_export(bodies, name);
  }
  KernelResult<Measurement> measurement(const ShapeHandle& body) const override {
    return inner_.measurement(body);
  }
  KernelResult<ShapeHandle> loft_sweep(const skin::SkinPlan& plan) const override {
    return inner_.loft_sweep(plan);
  }
  KernelResult<ShapeHandle> loft_sections(const std::vector<PlanarProfile>& sections,
                                          bool ruled) const override {
    return inner_.loft_sections(sections, ruled);
  }
  // Weights and types alternate, and a double and a std::uint8_t convert into each other
  // implicitly, so swapped arguments could compile and a weight of 0.5 would arrive as type 0.
  // Keep the order start weight, start type, end weight, end type; boundary uses the same one.
  KernelResult<ShapeHandle> loft(const std::vector<PlanarProfile>& sections, bool ruled,
                                 double start_weight, std::uint8_t start_type, double end_weight,
                                 std::uint8_t end_type, ShapeList bodies) const override {
    return inner_.loft(sections, ruled, start_weight, start_type, end_weight, end_type, bodies);
  }
  KernelResult<std::optional<ShapeHandle>> glue(const ShapeHandle& a,
                                                const ShapeHandle& b) const override {
    return inner_.glue(a, b);
  }
  KernelResult<BodyGroups> batch(ShapeList bodies) const override { return inner_.batch(bodies); }
  KernelResult<ShapeHandle> merge_bodies(ShapeList bodies) const override {
    return inner_.merge_bodies(bodies);
  }
  KernelResult<ShapeHandle> boundary(const std::vector<PlanarProfile>& sections,
                                     const std::vector<skin::Loop>& guides, double start_weight,
                                     std::uint8_t start_type, double end_weight,
                                     std::uint8_t end_type,
                                     const std::optional<ShapeHandle>& target) const override {
    return inner_.boundary(sections, guides, start_weight, start_type, end_weight, end_type, target);
  }
  KernelResult<ShapeHandle> sweep_along_path(const PlanarProfile& profile,
                                             const skin::SweepCurve& path,
                                             skin::SweepOrientation orientation) const override {
    return inner_.sweep_along_path(profile, path, orientation);
  }
  KernelResult<ShapeHandle> extrude_profile(const PlanarProfile& profile, double start, double end,
                                            double draft_angle) const override {
    return inner_.extrude_profile(profile, start, end, draft_angle);
  }
  KernelResult<ShapeHandle> shell(const ShapeHandle& body, double thickness,
                                  FaceIds open_faces) const override {
    return inner_.shell(body, thickness, open_faces);
  }
  KernelResult<ShellOutcome> shell_with_fit(const ShapeHandle& body, double thickness,
                                            FaceIds open_faces) const override {
    return inner_.shell_with_fit(body, thickness, open_faces);
  }
  KernelResult<ShapeHandle> draft(const ShapeHandle& body, FaceIds faces, const Vector3& pull,
                                  const NeutralPlane& neutral, double angle) const override {
    return inner_.draft(body, faces, pull, neutral, angle);
  }
  KernelResult<SurfaceAnalysis> surface_analysis(
      const ShapeHandle& body, const SurfaceAnalysisRequest& request) const override {
    return inner_.surface_analysis(body, request);
  }
  KernelResult<std::vector<PrincipalCurvatures>> surface_curvature(
      const ShapeHandle& body, const DisplayMesh& mesh) const override {
    return inner_.surface_curvature(body, mesh);
  }
  KernelResult<std::vector<CurvatureComb>> curvature_combs(const ShapeHandle& body, EdgeIds edges,
                                                           std::uint64_t samples) const override {
    return inner_.curvature_combs(body, edges, samples);
  }
  // The pointer is passed on as the wrapped object gives it, null included, so calls made through
  // it go past this class and its overrides. To change a direct edit, a test overrides this method
  // and returns a DirectEditOperations of its own, which must live as long as callers use the
  // pointer.
  const DirectEditOperations* direct_edit() const override { return inner_.direct_edit(); }
  KernelResult<std::string> serialize_body(const ShapeHandle& body) const override {
    return inner_.serialize_body(body);
  }
  KernelResult<ShapeHandle> deserialize_body(std::string_view text) const override {
    return inner_.deserialize_body(text);
  }

 protected:
  // Protected so that an override can change one case and pass the rest on, for instance with
  // inner_.tessellation(body, tolerance); calling its own tessellation there would recurse without
  // end. Being a reference, it can't be pointed at another kernel later.
  const KernelOperations& inner_;
};

}  // namespace vantorel::kernel::api
