/*
 * Checks display records against the real kernel and against a wrapper that replaces chosen
 * answers and counts calls. Plain solids pin down the exact figures, while the wrapper forces
 * single failures to show which warning wins and which fallback fills the gap. Further tests cover
 * reuse by object identity, the closed-outward flag in the encoded mesh, and the order of results
 * built in parallel. The solids come from one shared kernel, which the wrapper also forwards to.
 */
#include "core/operation/display_body.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/forwarding_operations.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace vantorel::core::operation {
namespace {

namespace api = kernel::api;

// One kernel is built on first use and lives until the program ends, so the returned reference and
// the wrappers holding it stay valid.
const api::KernelOperations& real() {
  static const auto kernel = kernel::adapter::make_kernel();
  return *kernel->operations();
}

// Each call makes a new solid object, which the reuse test relies on. The sides 2, 3 and 4 differ,
// so swapped axes would show, and the volume is 24.
api::ShapeHandle box() { return real().box({0, 0, 0}, {2, 3, 4}).value(); }

// The real kernel with some answers replaced, counting the calls it gets.
struct Scripted : api::ForwardingOperations {
  Scripted() : api::ForwardingOperations(real()) {}
  // Atomic because mass and tessellation may be called from worker threads during one build, and
  // mutable because the overrides are const.
  mutable std::atomic<int> calls{0};
  // An unset field forwards to the real kernel, so a test sets just the answers it wants to
  // change.
  std::optional<std::string> mesh_only;
  std::optional<api::KernelResult<api::DisplayMesh>> mesh;
  std::optional<api::ValidityReport> validity;
  std::optional<api::BoundingBox> bbox;
  bool mass_fails = false;

  std::optional<std::string> mesh_only_reason(const api::ShapeHandle& b) const override {
    ++calls;
    return mesh_only ? mesh_only : inner_.mesh_only_reason(b);
  }
  api::KernelResult<api::DisplayMesh> tessellation(const api::ShapeHandle& b, double t) const override {
    ++calls;
    return mesh ? *mesh : inner_.tessellation(b, t);
  }
  api::KernelResult<api::ValidityReport> validity_check(const api::ShapeHandle& b) const override {
    ++calls;
    // Replaces the verdict alone; the solid underneath remains a valid box, so mesh, mass and
    // bounds still come out right.
    if (validity) return *validity;
    return inner_.validity_check(b);
  }
  api::KernelResult<api::BoundingBox> bounding_box(const api::ShapeHandle& b) const override {
    ++calls;
    if (bbox) return *bbox;
    return inner_.bounding_box(b);
  }
  api::KernelResult<api::BoundingBox> enclosing_box(const api::ShapeHandle& b) const override {
    ++calls;
    if (bbox) return *bbox;
    return inner_.enclosing_box(b);
  }
  api::KernelResult<api::MassProperties> mass_properties(const api::ShapeHandle& b) const override {
    ++calls;
    if (mass_fails) return base::Err(api::KernelError::invalid("no mass"));
    return inner_.mass_properties(b);
  }
};

// A good mesh for tests to damage in one place, made with the same tolerance the build uses.
api::DisplayMesh mesh_of_box() { return real().tessellation(box(), 0.05).value(); }

TEST(DisplayBody, AnExactBox) {
  const DisplayBody b = build_display_body({real(), {}}, {"b0", "Body 1", box()});
  EXPECT_EQ(b.id, "b0");
  EXPECT_EQ(b.name, "Body 1");
  EXPECT_TRUE(b.exact);
  EXPECT_EQ(b.warning, std::nullopt);
  ASSERT_TRUE(b.volume.has_value());
  // The tight tolerance fits a volume taken from the kernel's exact mass properties, not one
  // summed from the mesh.
  EXPECT_NEAR(*b.volume, 24.0, 1e-9);
  EXPECT_EQ(b.face_count, 6u);
  EXPECT_EQ(b.edge_count, 12u);
  // Two triangles for each of the six flat faces.
  EXPECT_EQ(b.triangle_count, 12u);
  EXPECT_EQ(b.bbox_min, (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(b.bbox_max, (std::array<double, 3>{2, 3, 4}));
  const auto decoded = api::decode_kdm_buffer(*b.mesh);
  ASSERT_TRUE(decoded.has_value());
}

// A body's shown box holds it: a ball's extremes lie inside its face,
// where the size box of its vertices and edge samples (99.25 × 98.22 ×
// 98.88 for this ball) never looks.
TEST(DisplayBody, ABallShowsTheBoxThatHoldsIt) {
  // The allowed error scales with the radius, so the small ball is held to the same relative
  // accuracy as the large one.
  for (const double r : {50.0, 10.0, 0.5}) {
    const api::ShapeHandle ball = real().sphere({1, -2, 3}, r).value();
    const DisplayBody b = build_display_body({real(), {}}, {"b0", "Ball", ball});
    for (std::size_t k = 0; k < 3; ++k) {
      const double centre = std::array<double, 3>{1, -2, 3}[k];
      EXPECT_NEAR(b.bbox_min[k], centre - r, 1e-9 * r) << r << " " << k;
      EXPECT_NEAR(b.bbox_max[k], centre + r, 1e-9 * r) << r << " " << k;
    }
  }
}

TEST(DisplayBody, ReuseByIdentityMakesNoKernelCall) {
  const api::ShapeHandle solid = box();
  const DisplayBody first = build_display_body({real(), {}}, {"b0", "Body 1", solid});
  // Placed first in the reuse list to show that an empty table is passed over and the search goes
  // on to the next.
  const DisplayBodyIndex empty;
  const DisplayBodyIndex second = index_display_bodies(std::span(&first, 1));
  Scripted kernel;
  const DisplayBody again = build_display_body({kernel, {&empty, &second}}, {"b7", "Body 8", solid});
  // The mesh-only question and the box count as calls too, so 0 proves that the lookup returned
  // before any measurement.
  EXPECT_EQ(kernel.calls.load(), 0);
  EXPECT_EQ(again.id, "b7");
  EXPECT_EQ(again.name, "Body 8");
  EXPECT_EQ(again.mesh, first.mesh);  // the same buffer, shared
  EXPECT_EQ(again.volume, first.volume);
  // An equal solid that is another object is measured anew.
  build_display_body({kernel, {&second}}, {"b1", "Body 2", box()});
  EXPECT_GT(kernel.calls.load(), 0);
}

// Each block uses a fresh wrapper, so no replaced answer leaks into the next case.
TEST(DisplayBody, WarningsAndFallbacks) {
  {  // A mesh-only body with a good mesh: the mesh-only text wins over a note.
    Scripted kernel;
    kernel.mesh_only = "open shell";
    api::ValidityReport valid;
    valid.valid = true;
    valid.warnings = "a note";
    kernel.validity = valid;
    const DisplayBody b = build_display_body({kernel, {}}, {"b0", "B", box()});
    EXPECT_FALSE(b.exact);
    EXPECT_EQ(b.warning, "mesh-only body, it could not be converted to an exact solid (open shell); it can be viewed, "
                         "measured and exported but not edited");
    // Being mesh-only costs the exact flag but not the volume, which needs just a valid verdict
    // and at least one triangle.
    EXPECT_TRUE(b.volume.has_value());
  }
  {  // Tessellation failing after a mesh-only reason: empty mesh, kernel box.
    Scripted kernel;
    kernel.mesh_only = "open shell";
    kernel.mesh = api::KernelResult<api::DisplayMesh>(base::Err(api::KernelError::invalid("no faces to mesh")));
    const DisplayBody b = build_display_body({kernel, {}}, {"b0", "B", box()});
    EXPECT_EQ(b.warning, "tessellation failed: no faces to mesh");
    EXPECT_EQ(b.face_count + b.edge_count + b.triangle_count, 0u);
    EXPECT_FALSE(b.exact);
    // Mass still succeeds here; the volume is missing because the empty mesh has no triangle.
    EXPECT_FALSE(b.volume.has_value());
    EXPECT_EQ(b.bbox_max, (std::array<double, 3>{2, 3, 4}));
  }
  {  // Invalid without a problem text.
    Scripted kernel;
    // A default report is not valid and carries no message, which leads to the stock text.
    kernel.validity = api::ValidityReport{};
    const DisplayBody b = build_display_body({kernel, {}}, {"b0", "B", box()});
    EXPECT_EQ(b.warning, "invalid solid");
    EXPECT_FALSE(b.volume.has_value());
  }
  {  // A reversed kernel box gives way to the mesh's; a failing mass gives the mesh's volume.
    Scripted kernel;
    api::BoundingBox reversed;
    // With max.x 4 below min.x 5 the kernel's box is refused, and the corners must come from the
    // mesh points.
    reversed.min = {5, 0, 0};
    reversed.max = {4, 1, 1};
    kernel.bbox = reversed;
    kernel.mass_fails = true;
    const DisplayBody b = build_display_body({kernel, {}}, {"b0", "B", box()});
    EXPECT_NEAR(b.bbox_min[0], 0.0, 1e-6);
    EXPECT_NEAR(b.bbox_max[2], 4.0, 1e-6);
    ASSERT_TRUE(b.volume.has_value());
    // Looser than the exact case, as this volume is computed from the mesh's float coordinates.
    EXPECT_NEAR(*b.volume, 24.0, 1e-3);
  }
  {  // Two non-finite vertices repaired, one triangle collapsed.
    api::DisplayMesh m = mesh_of_box();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Taken from the first triangle, so the damaged vertex is certain to be in use and at least
    // one triangle must disappear.
    const std::uint32_t v = m.indices[0];
    m.positions[3 * v] = nan;
    // A vertex no triangle uses.
    m.positions.insert(m.positions.end(), {nan, 0, 0});
    // Keeps one normal per position after the extra vertex.
    m.normals.insert(m.normals.end(), {0, 0, 1});
    std::size_t users = 0;
    // A triangle of this mesh names a vertex at most once, so counting matching indices counts the
    // triangles that are lost.
    for (std::uint32_t i : m.indices) users += i == v;
    Scripted kernel;
    kernel.mesh = api::KernelResult<api::DisplayMesh>(m);
    const DisplayBody b = build_display_body({kernel, {}}, {"b0", "B", box()});
    EXPECT_EQ(b.warning, "2 vertices and 0 edge points with non-finite (NaN/infinite) coordinates were dropped from the "
                         "display mesh (" + std::to_string(users) +
                             " triangles not drawn); bounds and volume ignore them");
  }
  {  // A mesh the check rejects.
    api::DisplayMesh m = mesh_of_box();
    // The box has 12 triangles and so 36 indices; one more makes 37, which cannot be split into
    // threes.
    m.indices.push_back(0);
    Scripted kernel;
    kernel.mesh = api::KernelResult<api::DisplayMesh>(m);
    const DisplayBody b = build_display_body({kernel, {}}, {"b0", "B", box()});
    EXPECT_EQ(b.warning, "render mesh invalid: index count not a multiple of 3");
    EXPECT_EQ(b.triangle_count, 0u);
    // The verdict is valid and the mass is known, yet a rejected mesh still leaves the body
    // without a volume.
    EXPECT_FALSE(b.volume.has_value());
  }
}

// Only a body the kernel found whole, closed and turned outward has its
// mesh marked so; every doubt leaves the mark off.
TEST(DisplayBody, OnlyAWholeValidExactBodyIsMarkedClosedOutward) {
  api::ValidityReport valid;
  valid.valid = true;
  // Valid but with findings: the findings become the warning, and a warning of any kind keeps the
  // mark off.
  api::ValidityReport noted = valid;
  noted.warnings = "face 0: boundary wire 0 crosses itself";
  api::DisplayMesh nan_vertex = mesh_of_box();
  nan_vertex.positions[3 * nan_vertex.indices[0]] = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(Scripted&)> set;
    api::ShapeHandle solid;
    bool marked;
  };
  // The two unmodified solids must be marked; each later case spoils one condition. The empty mesh
  // has no triangles, which is enough to withhold the mark.
  const std::vector<Case> cases = {
      {"an exact valid box", [](Scripted&) {}, box(), true},
      {"an exact valid ball", [](Scripted&) {}, real().sphere({1, 2, 3}, 7).value(), true},
      {"a valid box with findings", [&](Scripted& k) { k.validity = noted; }, box(), false},
      {"an invalid body (an open shell)", [](Scripted& k) { k.validity = api::ValidityReport::failure("shell 0 is open"); }, box(), false},
      {"a mesh-only body", [](Scripted& k) { k.mesh_only = "open shell"; }, box(), false},
      {"a mesh with a vertex dropped", [&](Scripted& k) { k.mesh = api::KernelResult<api::DisplayMesh>(nan_vertex); }, box(), false},
      {"no mesh", [](Scripted& k) { k.mesh = api::KernelResult<api::DisplayMesh>(api::DisplayMesh{}); }, box(), false},
  };
  for (const Case& c : cases) {
    Scripted kernel;
    c.set(kernel);
    const DisplayBody b = build_display_body({kernel, {}}, {"b0", "B", c.solid});
    // Stops before the flags are read from a missing or too short buffer, such as the empty one
    // left by a failed encoding.
    ASSERT_TRUE(b.mesh && b.mesh->size() >= api::kKdmHeaderBytes) << c.what;
    // Compares the whole flag word, so a stray extra flag fails as well.
    EXPECT_EQ(api::kdm_flags(*b.mesh), c.marked ? api::kKdmClosedOutward : 0u) << c.what;
    // The mark is the header's alone: the mesh itself is as it was.
    EXPECT_TRUE(api::decode_kdm_buffer(*b.mesh).has_value()) << c.what;
  }
}

TEST(DisplayBody, ManyBodiesInOrder) {
  std::vector<BodyToShow> bodies;
  // Widths run from 1 to 6, so each volume equals 1 + i and a record in the wrong place shows by
  // its figure as well as its id.
  for (int i = 0; i < 6; ++i)
    bodies.push_back({"b" + std::to_string(i), "Body", real().box({0, 0, 0}, {1.0 + i, 1, 1}).value()});
  const auto records = build_display_bodies({real(), {}}, bodies);
  // Must stop the test on a wrong size, because the loop below indexes the records unchecked.
  ASSERT_EQ(records.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(records[i].id, "b" + std::to_string(i));
    EXPECT_NEAR(*records[i].volume, 1.0 + i, 1e-9);
  }
}

}  // namespace
}  // namespace vantorel::core::operation
