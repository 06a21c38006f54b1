/*
 * A test writes a feature as JSON text; the fixture parses it, evaluates it in its context and,
 * through apply, merges the resulting tools into the context's bodies. The context is given the
 * counting wrapper, so each kernel call made through it is tallied by name before it reaches the
 * one real kernel that all fixtures share. Sketches have to be added before the feature that names
 * them, and bodies pile up from one apply to the next within a fixture.
 */
#pragma once
#include <tuple>
// Test fixtures of the feature evaluators: the real kernel behind a wrapper
// that counts the calls the evaluators make (and can refuse booleans), a
// regeneration context over a small document, and sketches made from plain
// entities the way sketch features leave them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "core/regen/context/regen_context.hpp"
#include "core/regen/features/combine.hpp"
#include "core/regen/features/solid_feature.hpp"
#include "core/sketch/regions/profile_nesting.hpp"
#include "core/sketch/regions/sketch_regions.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::core::regen::testing {

namespace api = kernel::api;

// Forwards every operation to the real kernel, counting calls by name.
class CountingKernel : public api::KernelOperations {
 public:
  // Keeps only a reference, so the inner kernel must outlive the wrapper. The fixture passes the
  // operations of a kernel held in a static.
  explicit CountingKernel(const api::KernelOperations& inner) : inner_(inner) {}

  // Mutable because the operations are const overrides and still have to count. The keys are the
  // operation names as the interface spells them, save for the second revolve form, which shares
  // the key "revolve".
  mutable std::map<std::string, int> calls;
  // Booleans whose tool is one of these fail with this error.
  std::vector<api::ShapeHandle> refused_tools;
  // Can be replaced by a test that needs another error; every refused boolean returns a copy of
  // it.
  api::KernelError refusal = api::KernelError::invalid("boolean refused for the test");

  // Looks the name up with find, since operator[] would add a zero entry for each name merely
  // asked about. A misspelt name also gives 0, so a test that expects no calls has to spell the
  // operation exactly.
  int count(const std::string& name) const {
    auto it = calls.find(name);
    return it == calls.end() ? 0 : it->second;
  }

  // Counted as a revolve: tests count turns, whichever form.
  api::KernelResult<api::ShapeHandle> revolve_whole_flat_sides(const api::ShapeHandle& b,
                                                               const api::Point3& p,
                                                               const api::Vector3& d,
                                                               double a) const override {
    // Written out by hand because VT_FORWARD would count under the method's own name and split the
    // turns over two keys.
    ++calls["revolve"];
    return inner_.revolve_whole_flat_sides(b, p, d, a);
  }

// Expands to two statements, so it belongs inside a function's braces and not after a bare if,
// which would guard the increment alone. The name serves both as the counter's key and as the
// method called, which keeps the two from drifting apart. The count goes up before the call, so
// operations that fail are counted too.
#define VT_FORWARD(name, ...)  \
  ++calls[#name];              \
  return inner_.name(__VA_ARGS__);

  api::KernelResult<api::ShapeHandle> sketch_profile(const api::PlanarProfile& p) const override {
    VT_FORWARD(sketch_profile, p)
  }
  api::KernelResult<api::ShapeHandle> extrude(const api::ShapeHandle& b,
                                              const api::Vector3& v) const override {
    VT_FORWARD(extrude, b, v)
  }
  api::KernelResult<api::ShapeHandle> revolve(const api::ShapeHandle& b, const api::Point3& p,
                                              const api::Vector3& d, double a) const override {
    VT_FORWARD(revolve, b, p, d, a)
  }
  api::KernelResult<api::ShapeHandle> box(const api::Point3& a, const api::Point3& b) const override {
    VT_FORWARD(box, a, b)
  }
  api::KernelResult<api::ShapeHandle> cylinder(const api::Point3& b, const api::Vector3& a, double r,
                                               double h) const override {
    VT_FORWARD(cylinder, b, a, r, h)
  }
  api::KernelResult<api::ShapeHandle> sphere(const api::Point3& c, double r) const override {
    VT_FORWARD(sphere, c, r)
  }
  api::KernelResult<api::ShapeHandle> boolean(const api::ShapeHandle& a, const api::ShapeHandle& b,
                                              api::BooleanKind k) const override {
    // Only the second operand, the tool, is compared; a listed shape passed as the first operand
    // is not refused.
    for (const auto& refused : refused_tools)
      if (refused.same_shape(b)) {
        // The return below never reaches VT_FORWARD, so the refused call is counted here. A test
        // thus sees the same number of booleans whether they were refused or not.
        ++calls["boolean"];
        return base::Err(refusal);
      }
    VT_FORWARD(boolean, a, b, k)
  }
  api::KernelResult<api::ShapeHandle> transform(const api::ShapeHandle& b,
                                                const api::Matrix4& m) const override {
    VT_FORWARD(transform, b, m)
  }
  api::KernelResult<api::ShapeHandle> fillet(const api::ShapeHandle& b, api::EdgeIds e, double s,
                                             api::EdgeBlend k) const override {
    VT_FORWARD(fillet, b, e, s, k)
  }
  api::KernelResult<api::CurvatureContinuousFillet> curvature_continuous_fillet(
      const api::ShapeHandle& b, api::EdgeIds e, double r) const override {
    VT_FORWARD(curvature_continuous_fillet, b, e, r)
  }
  api::KernelResult<std::vector<api::ListedEdge>> edge_listing(
      const api::ShapeHandle& b) const override {
    VT_FORWARD(edge_listing, b)
  }
  api::KernelResult<std::vector<api::ListedFace>> face_listing(
      const api::ShapeHandle& b) const override {
    VT_FORWARD(face_listing, b)
  }
  std::optional<std::string> mesh_only_reason(const api::ShapeHandle& b) const override {
    VT_FORWARD(mesh_only_reason, b)
  }
  api::KernelResult<api::DisplayMesh> tessellation(const api::ShapeHandle& b,
                                                   double t) const override {
    VT_FORWARD(tessellation, b, t)
  }
  api::KernelResult<api::MassProperties> mass_properties(const api::ShapeHandle& b) const override {
    VT_FORWARD(mass_properties, b)
  }
  api::KernelResult<api::ValidityReport> validity_check(const api::ShapeHandle& b) const override {
    VT_FORWARD(validity_check, b)
  }
  api::KernelResult<std::vector<api::PieceInfo>> piece_count(
      const api::ShapeHandle& b) const override {
    VT_FORWARD(piece_count, b)
  }
  api::KernelResult<api::BoundingBox> bounding_box(const api::ShapeHandle& b) const override {
    VT_FORWARD(bounding_box, b)
  }
  api::KernelResult<api::BoundingBox> enclosing_box(const api::ShapeHandle& b) const override {
    VT_FORWARD(enclosing_box, b)
  }
  api::KernelResult<std::string> step_export(api::ShapeList b, std::string_view n) const override {
    VT_FORWARD(step_export, b, n)
  }
  api::KernelResult<std::vector<std::uint8_t>> stl_export(api::ShapeList b,
                                                          std::string_view n) const override {
    VT_FORWARD(stl_export, b, n)
  }
  api::KernelResult<api::Measurement> measurement(const api::ShapeHandle& b) const override {
    VT_FORWARD(measurement, b)
  }
  api::KernelResult<api::ShapeHandle> loft_sweep(const api::skin::SkinPlan& p) const override {
    VT_FORWARD(loft_sweep, p)
  }
  api::KernelResult<api::ShapeHandle> loft_sections(const std::vector<api::PlanarProfile>& s,
                                                    bool r) const override {
    VT_FORWARD(loft_sections, s, r)
  }
  api::KernelResult<api::ShapeHandle> loft(const std::vector<api::PlanarProfile>& s, bool r,
                                           double sw, std::uint8_t st, double ew, std::uint8_t et,
                                           api::ShapeList b) const override {
    VT_FORWARD(loft, s, r, sw, st, ew, et, b)
  }
  api::KernelResult<std::optional<api::ShapeHandle>> glue(const api::ShapeHandle& a,
                                                          const api::ShapeHandle& b) const override {
    VT_FORWARD(glue, a, b)
  }
  api::KernelResult<api::BodyGroups> batch(api::ShapeList b) const override { VT_FORWARD(batch, b) }
  api::KernelResult<api::ShapeHandle> merge_bodies(api::ShapeList b) const override {
    VT_FORWARD(merge_bodies, b)
  }
  api::KernelResult<api::ShapeHandle> boundary(const std::vector<api::PlanarProfile>& s,
                                               const std::vector<api::skin::Loop>& g, double sw,
                                               std::uint8_t st, double ew, std::uint8_t et,
                                               const std::optional<api::ShapeHandle>& t) const override {
    // Stored before the forward, so the values are there even when the kernel fails. Each call
    // overwrites the last. The types widen from std::uint8_t to int, which lets a failed
    // comparison print them as numbers instead of characters.
    boundary_ends = {sw, st, ew, et};
    VT_FORWARD(boundary, s, g, sw, st, ew, et, t)
  }
  // The end conditions of the last boundary call: start weight and type, end
  // weight and type.
  mutable std::tuple<double, int, double, int> boundary_ends{};
  api::KernelResult<api::ShapeHandle> sweep_along_path(const api::PlanarProfile& p,
                                                       const api::skin::SweepCurve& c,
                                                       api::skin::SweepOrientation o) const override {
    VT_FORWARD(sweep_along_path, p, c, o)
  }
  api::KernelResult<api::ShapeHandle> extrude_profile(const api::PlanarProfile& p, double s,
                                                      double e, double d) const override {
    VT_FORWARD(extrude_profile, p, s, e, d)
  }
  api::KernelResult<api::ShapeHandle> shell(const api::ShapeHandle& b, double t,
                                            api::FaceIds f) const override {
    VT_FORWARD(shell, b, t, f)
  }
  api::KernelResult<api::ShellOutcome> shell_with_fit(const api::ShapeHandle& b, double t,
                                                      api::FaceIds f) const override {
    VT_FORWARD(shell_with_fit, b, t, f)
  }
  api::KernelResult<api::ShapeHandle> draft(const api::ShapeHandle& b, api::FaceIds f,
                                            const api::Vector3& p, const api::NeutralPlane& n,
                                            double a) const override {
    VT_FORWARD(draft, b, f, p, n, a)
  }
  api::KernelResult<api::SurfaceAnalysis> surface_analysis(
      const api::ShapeHandle& b, const api::SurfaceAnalysisRequest& r) const override {
    VT_FORWARD(surface_analysis, b, r)
  }
  api::KernelResult<std::vector<api::PrincipalCurvatures>> surface_curvature(
      const api::ShapeHandle& b, const api::DisplayMesh& m) const override {
    VT_FORWARD(surface_curvature, b, m)
  }
  api::KernelResult<std::vector<api::CurvatureComb>> curvature_combs(
      const api::ShapeHandle& b, api::EdgeIds e, std::uint64_t s) const override {
    VT_FORWARD(curvature_combs, b, e, s)
  }
  // Counts only the fetching of the interface. The pointer comes from the inner kernel, so edits
  // made through it bypass this wrapper and its counters.
  const api::DirectEditOperations* direct_edit() const override { VT_FORWARD(direct_edit) }
  api::KernelResult<std::string> serialize_body(const api::ShapeHandle& b) const override {
    VT_FORWARD(serialize_body, b)
  }
  api::KernelResult<api::ShapeHandle> deserialize_body(std::string_view t) const override {
    VT_FORWARD(deserialize_body, t)
  }
#undef VT_FORWARD

 private:
  const api::KernelOperations& inner_;
};

inline const api::Kernel& real_kernel() {
  // Built on the first call and kept until the program ends, so the tests of one program share a
  // single kernel and the references handed out stay valid.
  static const std::shared_ptr<const api::Kernel> kernel = kernel::adapter::make_kernel();
  return *kernel;
}

inline part::SketchEntity line(std::string id, double x0, double y0, double x1, double y1) {
  return part::LineEntity{std::move(id), {x0, y0}, {x1, y1}, false, std::nullopt};
}
inline part::SketchEntity circle(std::string id, double cx, double cy, double r) {
  return part::CircleEntity{std::move(id), {cx, cy}, r, false, std::nullopt};
}
// A closed rectangle of four lines, counter-clockwise.
inline std::vector<part::SketchEntity> rectangle(const std::string& id, double x0, double y0,
                                                 double x1, double y1) {
  // Every line ends on the very values the next one starts with, so the loop closes without
  // rounding. The order is counter-clockwise only while x1 > x0 and y1 > y0. The id is a prefix:
  // rectangle "b" from (3, 3) to (4, 4) has lines "ba" to "bd" and passes (4, 3), (4, 4) and (3,
  // 4) before it returns to (3, 3).
  return {line(id + "a", x0, y0, x1, y0), line(id + "b", x1, y0, x1, y1),
          line(id + "c", x1, y1, x0, y1), line(id + "d", x0, y1, x0, y0)};
}

// The solved sketch that a sketch of these entities on `frame` gives.
inline SolvedSketch solved_sketch(const std::vector<part::SketchEntity>& entities,
                                  const SketchFrame& frame = {}) {
  // Nothing is solved here: the entities are taken to be in their final positions already and are
  // copied over as they stand.
  SolvedSketch out;
  out.frame = frame;
  out.entities = entities;
  auto regions = sketch::build_sketch_regions(entities, false);
  // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can only be used in a function
  // that returns void.
  EXPECT_TRUE(regions.has_value()) << regions.error();
  // The regions give loops, and nesting turns these into the profiles that section_from_sketch
  // reads. Two separate rectangles come out as two regions, which a sweep refuses.
  auto nested = sketch::nest_sketch_loops(regions.value().loops);
  EXPECT_TRUE(nested.has_value()) << nested.error();
  out.profiles = nested.value();
  return out;
}

// Builds an entry for the list that RegenFixture's constructor takes, so that feature expressions
// can refer to it by name.
inline part::Parameter parameter(std::string name, part::Expr value) {
  part::Parameter p;
  p.name = std::move(name);
  p.value = std::move(value);
  return p;
}

// The id and kind are moved in; fields not set here keep their defaults.
inline part::Feature feature(std::string id, part::FeatureKind kind, bool suppressed = false) {
  part::Feature f;
  f.id = std::move(id);
  f.suppressed = suppressed;
  f.kind = std::move(kind);
  return f;
}

// A feature body from its JSON text ({"type": "extrude", ...}).
inline part::FeatureKind kind_from(std::string_view text) {
  auto value = base::json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  // A second check after parsing, since text can be valid JSON and still describe no feature.
  auto read = part::read_feature(value.value());
  EXPECT_TRUE(read.has_value()) << (read ? std::string() : read.error());
  // Only the kind is kept. Whatever else was read with the feature, such as an id, is dropped.
  return std::move(read).value().kind;
}

// The real kernel behind a counting wrapper, a document, its parameters and
// one regeneration context over them.
struct RegenFixture {
  // Without parameters the scope knows no names of the test's own, which is how the sweep tests
  // get "unknown name" errors.
  explicit RegenFixture(std::vector<part::Parameter> parameters = {})
      : kernel(*real_kernel().operations()) {
    document.parameters = std::move(parameters);
    // Resolved once, from the list given to the constructor. Changing document.parameters later
    // does not bring the scope up to date.
    scope = part::resolve_parameters(document.parameters);
    // The context gets the member kernel, the counting one, so the evaluators' calls show up in
    // its counters.
    context = std::make_unique<RegenContext>(kernel, document, scope);
  }

  // Solved sketch `id` placed in the feature list (before the feature being
  // evaluated, which is the next one appended).
  void add_sketch(const std::string& id, const std::vector<part::SketchEntity>& entities,
                  const SketchFrame& frame = {}) {
    // The listed feature is an empty sketch that only holds the place and the id; the geometry is
    // in solved_sketches.
    document.features.push_back(feature(id, part::FeatureKind(part::DeepBox<part::Sketch>())));
    // Adding an id a second time replaces its solved sketch but still appends another feature to
    // the document.
    context->solved_sketches[id] = std::make_shared<const SolvedSketch>(solved_sketch(entities, frame));
    // One past the last feature, the position the evaluated feature would take: with two sketches
    // added it is 2.
    context->feature_index = document.features.size();
  }

  // The tool solids of a feature given as JSON text.
  base::Result<std::vector<ToolSolid>, std::string> evaluate(
      std::string_view text, const Placement& placement = kIdentityPlacement) {
    // Kept in a member and not in a local, so the record stays alive after the return, until the
    // next evaluate replaces it.
    kind_ = kind_from(text);
    // No feature id is passed, so the evaluator sees the default empty one.
    return evaluate_solid_feature(*context, kind_, placement);
  }
  // Evaluates the feature and merges its tools into the bodies; the first
  // error, or empty.
  std::string apply(std::string_view text, const Placement& placement = kIdentityPlacement) {
    // Evaluation finishes before the first merge, so a feature refused here leaves the bodies as
    // they were. Tests check this by finding the list of bodies still empty.
    auto tools = evaluate(text, placement);
    if (!tools) return tools.error();
    for (auto& tool : tools.value()) {
      auto merged = combine_feature_result(*context, tool.solid, tool.operation, tool.target);
      // Stops at the first tool that fails to merge. Tools merged before it are not taken back
      // out.
      if (!merged) return merged.error();
    }
    return "";
  }
  kernel::api::BoundingBox bounds(std::size_t index) const {
    // Runs through the counting kernel, so each use raises the count of bounding_box. An index
    // with no body throws from at.
    return kernel.bounding_box(context->bodies.at(index).body).value();
  }

  // The kernel's volume of a body, measured on its mesh.
  double volume(const ShapeHandle& body) const {
    // This is counted as well, under mass_properties. As the mesh only approximates curved faces,
    // tests compare round bodies with a relative tolerance, such as 2e-3 for a straight cylinder.
    auto mass = kernel.mass_properties(body);
    EXPECT_TRUE(mass.has_value()) << mass.error();
    // A failed measurement yields NaN, which no EXPECT_NEAR accepts, so a missing volume cannot
    // pass for a right one.
    return mass ? mass.value().volume : std::nan("");
  }
  double body_volume(std::size_t index) const { return volume(context->bodies.at(index).body); }

  part::FeatureKind kind_;
  CountingKernel kernel;
  part::PartDocument document;
  part::ParameterScope scope;
  // Declared last, so it is destroyed first, ahead of the kernel, document and scope it was built
  // from.
  std::unique_ptr<RegenContext> context;
};

}  // namespace vantorel::core::regen::testing
