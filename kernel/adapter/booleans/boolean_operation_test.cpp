#include "kernel/adapter/booleans/boolean_operation.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/body_text.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/step_export.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/boolean_operation_impl.hpp"
#include "kernel/adapter/booleans/curved_predecision.hpp"
#include "kernel/adapter/booleans/disjoint_operands.hpp"
#include "kernel/adapter/booleans/face_forms.hpp"
#include "kernel/adapter/booleans/face_planes.hpp"
#include "kernel/adapter/booleans/normalized_boolean.hpp"
#include "kernel/adapter/import/step_import.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/body_transform.hpp"
#include "kernel/adapter/modeling/loft.hpp"
#include "kernel/adapter/modeling/merge_bodies.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/sphere.hpp"
#include "kernel/adapter/queries/body_extent.hpp"
#include "kernel/adapter/queries/flux_volume.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/adapter/queries/testing/turned_body_test_support.hpp"
#include "kernel/geometry/domain_projection.hpp"
#include "kernel/geometry/identity_hash.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"
#include "kernel/topology/boolean_trace.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
using core::Point3;
using topology::Shell;
using topology::Solid;

constexpr double kPi = std::numbers::pi;

ShapeHandle body(std::vector<topology::Face> faces) {
  return make_solid_handle(Solid::new_unchecked({Shell{std::move(faces)}}));
}
ShapeHandle box(Point3 lo, Point3 hi) { return body(solid::testing::box(lo, hi)); }

struct RealCase {
  const char* name;
  ShapeHandle a, b;
  BooleanKind kind;
  double volume;
};

// Every result: closed shells, a valid outward solid, the exact volume
// within the meshing's reach.
TEST(BooleanOperation, RealBooleansGiveClosedValidOutwardBodiesOfTheExpectedVolume) {
  const RealCase cases[] = {
      {"block minus through cylinder", box({0, 0, 0}, {10, 10, 10}),
       body(solid::testing::cylinder(5, 5, 2, -1, 12)), BooleanKind::Cut, 1000.0 - 40.0 * kPi},
      {"overlapping boxes united", box({0, 0, 0}, {2, 2, 2}), box({1, 1, 1}, {3, 3, 3}),
       BooleanKind::Union, 15.0},
      {"ball in the first octant", body(solid::testing::sphere({0, 0, 0}, 5)),
       box({0, 0, 0}, {10, 10, 10}), BooleanKind::Intersect, 125.0 * kPi / 6.0},
      {"boxes face to face", box({0, 0, 0}, {2, 2, 2}), box({2, 0, 0}, {4, 2, 2}),
       BooleanKind::Union, 16.0},
      {"pocket flush with the top", box({0, 0, 0}, {10, 10, 10}), box({2, 2, 5}, {4, 4, 10}),
       BooleanKind::Cut, 980.0},
  };
  for (const RealCase& c : cases) {
    const KernelResult<ShapeHandle> r = boolean_operation(c.a, c.b, c.kind);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    const Solid& s = *solid_from_shape(*r).value();
    ASSERT_FALSE(s.boundaries().empty()) << c.name;
    for (const Shell& shell : s.boundaries()) EXPECT_FALSE(topology::check_solid_shell(shell.faces)) << c.name;
    const ValidityReport report = validity_check(s, {});
    EXPECT_TRUE(report.valid) << c.name << ": " << report.message.value_or("");
    EXPECT_GT(solid_signed_volume(s.boundaries(), 1e-2), 0.0) << c.name;
    const KernelResult<MassProperties> mass = mass_properties_operation(*r);
    ASSERT_TRUE(mass) << c.name;
    EXPECT_NEAR(mass->volume, c.volume, 2e-4 * c.volume) << c.name;
  }
}

// A ring turned from a square in the block's bottom face touches the bottom
// along the square and passes through the block for half its turn: the
// block minus the ring is the same body whichever corner the square's loop
// starts from (the start decides the order of the ring's faces), on both
// kinds of decision meshes. The intersection is 3.15603872 by another
// kernel's measure.
TEST(BooleanOperation, ARingTouchingTheBlockAlongItsProfileCutsFromEveryLoopStart) {
  struct Restore {
    ~Restore() { solid::set_reference_decision_meshes(false); }
  } restore;
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const api::skin::Point2 corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const ShapeHandle block = box({0, 0, 0}, {10, 10, 10});
  for (const bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
    solid::set_reference_decision_meshes(reference);
    for (int start = 0; start < 4; ++start) {
      SCOPED_TRACE(start);
      api::skin::PathLoop loop;
      loop.start = corners[start];
      for (int i = 1; i <= 4; ++i) loop.segments.push_back(api::skin::LineTo{corners[(start + i) % 4]});
      api::PlanarProfile profile;
      profile.outer = loop;
      const auto face = ops.sketch_profile(profile);
      ASSERT_TRUE(face) << face.error().message;
      const auto ring = ops.revolve(*face, {1, -9.875, 0}, {-9.5, -9.875, 0}, 360);
      ASSERT_TRUE(ring) << ring.error().message;
      const KernelResult<ShapeHandle> cut = boolean_operation(block, *ring, BooleanKind::Cut);
      ASSERT_TRUE(cut) << cut.error().message;
      const ValidityReport report = validity_check(*solid_from_shape(*cut).value(), {});
      EXPECT_TRUE(report.valid) << report.message.value_or("");
      const KernelResult<ShapeHandle> common = boolean_operation(block, *ring, BooleanKind::Intersect);
      ASSERT_TRUE(common) << common.error().message;
      const KernelResult<MassProperties> kept = mass_properties_operation(*cut);
      const KernelResult<MassProperties> shared = mass_properties_operation(*common);
      ASSERT_TRUE(kept && shared);
      EXPECT_NEAR(shared->volume, 3.15603872, 1e-6);
      EXPECT_NEAR(kept->volume, 1000.0 - 3.15603872, 1e-6);
    }
  }
}

// A cut or an intersection that leaves a thin slab of a block answers the
// slab: its volume lies below a thousandth of the larger operand, which
// alone made every rung's result implausible (the cut then reported the
// shell error of the one rung that failed outright).
TEST(BooleanOperation, ThinSlabsLeftByACutOrAnIntersectionAreAnswered) {
  for (const double w : {0.01, 0.001, 1e-4}) {
    const ShapeHandle block = box({0, 0, 0}, {10, 10, 10});
    const struct {
      const char* how;
      ShapeHandle tool;
      BooleanKind kind;
    } cases[] = {
        {"cut", box({w, -1, -1}, {11, 11, 11}), BooleanKind::Cut},
        {"intersection", box({-1, -1, -1}, {w, 11, 11}), BooleanKind::Intersect},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.how) + " leaving " + std::to_string(w));
      const KernelResult<ShapeHandle> r = boolean_operation(block, c.tool, c.kind);
      ASSERT_TRUE(r) << r.error().message;
      const Solid& s = *solid_from_shape(*r).value();
      const ValidityReport report = validity_check(s, {});
      EXPECT_TRUE(report.valid) << report.message.value_or("");
      const KernelResult<MassProperties> mass = mass_properties_operation(*r);
      ASSERT_TRUE(mass) << mass.error().message;
      EXPECT_NEAR(mass->volume, 100.0 * w, 1e-9 * 100.0 * w);
      EXPECT_NEAR(mass->area, 200.0 + 40.0 * w, 1e-9 * 200.0);
      EXPECT_NEAR(mass->bbox.max.x, w, 1e-12);
    }
  }
}

// A rod a few micrometres thick through a plate at a slant: the sewing of
// the coarse first rung merged the two arcs of each end disc into one edge
// run both ways, and the union came back as the plain plate with the two
// discs as shells of their own, one face and no volume each, judged valid;
// the cut came back as the plain plate around the rod's whole side, its
// ends pinched shut, as a void poking out of the plate, judged valid too.
// Sound is a refusal, an answer judged invalid, or one valid piece of the
// plate's and the rod's volume (the plate's less the hole's for the cut);
// no answer may hold a shell that encloses nothing. At 20° to the plate the
// union came back as the plate alone, valid, the rod's ends outside it
// dropped.
TEST(BooleanOperation, SlantedHairlineRodsThroughAPlateLeaveNoShellWithoutVolume) {
  const struct {
    Point3 lo, hi;  // the plate
    double length;  // of the rod, centred on the plate's centre
  } plates[] = {{{0, 0, 0}, {100, 100, 10}, 40}, {{-50, -50, 0}, {50, 50, 5}, 30}};
  for (const auto& p : plates)
    for (const double r : {0.001, 0.002, 0.005})
      for (const double degrees : {20.0, 25.0, 30.0, 45.0, 60.0, 70.0})
        for (const BooleanKind kind : {BooleanKind::Union, BooleanKind::Cut}) {
          const double a = degrees * kPi / 180.0;
          const core::Vector3 axis(std::cos(a), 0, std::sin(a));
          const double thickness = p.hi.z - p.lo.z;
          SCOPED_TRACE(std::string(api::boolean_label(kind)) + " r " + std::to_string(r) + " at " +
                       std::to_string(degrees) + " through a plate " + std::to_string(thickness));
          const KernelResult<ShapeHandle> rod =
              cylinder_operation(core::midpoint(p.lo, p.hi) - axis * (p.length / 2), axis, r, p.length);
          ASSERT_TRUE(rod) << rod.error().message;
          const KernelResult<ShapeHandle> res = boolean_operation(box(p.lo, p.hi), *rod, kind);
          if (!res) continue;  // a refusal is sound
          const Solid& s = *solid_from_shape(*res).value();
          for (std::size_t i = 0; i < s.boundaries().size(); ++i) {
            const std::optional<double> v = shell_flux_volume(s.boundaries()[i]);
            if (!v) continue;
            EXPECT_GT(std::abs(*v), 0.01 * kPi * r * r * thickness)
                << "shell " << i << " of " << s.boundaries().size();
          }
          if (!validity_check(s, {}).valid) continue;
          EXPECT_EQ(s.boundaries().size(), 1u);
          const double plate = (p.hi.x - p.lo.x) * (p.hi.y - p.lo.y) * thickness;
          const double inside = kPi * r * r * thickness / std::sin(a);
          const double outside = kPi * r * r * p.length - inside;
          const KernelResult<MassProperties> mass = mass_properties_operation(*res);
          ASSERT_TRUE(mass) << mass.error().message;
          if (kind == BooleanKind::Union) EXPECT_NEAR(mass->volume, plate + outside, 0.01 * outside);
          else EXPECT_NEAR(mass->volume, plate - inside, 0.01 * inside);
        }
}

// Rods of r 0.0015 to 0.002 at 40 to 60 degrees through a plate 10 or 5
// thick, or from its middle out through its top, cut from it, united with it and
// intersected with it. The cut came back as the plate around the rod's
// whole side kept as a second shell facing inward, its volume read
// negative where an enclosed shell's must be negative only as a void of
// the first; the body was answered, and judged invalid afterwards. Sound is
// one valid piece of the exact volume (the rod's piece in the slab is
// pi r^2 times its length along the axis between the slab's faces, the
// section at either face being a whole ellipse) or the boolean's refusal.
TEST(BooleanOperation, HairlineRodsAtASlantCutUniteAndIntersectToOneValidPieceOrARefusal) {
  const struct {
    Point3 lo, hi;
  } plates[] = {{{0, 0, 0}, {100, 100, 10}}, {{-50, -50, 0}, {50, 50, 5}}};
  for (const auto& [lo, hi] : plates)
    for (const bool through : {true, false})
      for (const double r : {0.0015, 0.0017, 0.0018, 0.0019, 0.002})
        for (const double degrees : {40.0, 45.0, 50.0, 60.0})
          for (const BooleanKind kind :
               {BooleanKind::Cut, BooleanKind::Union, BooleanKind::Intersect}) {
            const double plate = (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
            const Point3 middle = core::midpoint(lo, hi);
            const double a = degrees * kPi / 180.0;
            const core::Vector3 axis(std::cos(a), 0, std::sin(a));
            // Through: centred on the plate's middle, reaching z 19-20 above it;
            // blind: from the middle out through the top only.
            const double length = through ? 2.0 * (14.5 / std::sin(a)) : 15.0 / std::sin(a);
            const Point3 start = through ? middle - axis * (length / 2) : middle;
            const double depth = through ? hi.z - lo.z : hi.z - middle.z;
            SCOPED_TRACE(std::string(api::boolean_label(kind)) + " r " + std::to_string(r) +
                         " at " + std::to_string(degrees) + (through ? " through" : " blind") +
                         " a plate " + std::to_string(hi.z - lo.z));
            const KernelResult<ShapeHandle> rod = cylinder_operation(start, axis, r, length);
            ASSERT_TRUE(rod) << rod.error().message;
            const double inside = kPi * r * r * depth / std::sin(a);
            const double outside = kPi * r * r * length - inside;
            const double exact = kind == BooleanKind::Cut     ? plate - inside
                                 : kind == BooleanKind::Union ? plate + outside
                                                              : inside;
            const KernelResult<ShapeHandle> res = boolean_operation(box(lo, hi), *rod, kind);
            if (!res) {
              EXPECT_EQ(
                  res.error().message.rfind("boolean " + std::string(api::boolean_label(kind)), 0),
                  0u)
                  << res.error().message;
              continue;
            }
            const Solid& s = *solid_from_shape(*res).value();
            const ValidityReport report = validity_check(s, {});
            EXPECT_TRUE(report.valid) << report.message.value_or("");
            EXPECT_EQ(s.boundaries().size(), 1u);
            const KernelResult<MassProperties> mass = mass_properties_operation(*res);
            ASSERT_TRUE(mass) << mass.error().message;
            // Within 1e-9 of the plate, and far closer than the rod's piece:
            // a plate that kept no hole is off by all of it.
            EXPECT_NEAR(mass->volume, exact, std::fmin(1e-9 * plate, 0.01 * inside))
                << "rod's piece " << inside;
          }
}

// A smooth (or ruled) loft from the rectangle x in [x1, x0], y in [y0, y1]
// at z = 0 to a circle of radius r centred at (cx, cy) five millimetres
// above.
KernelResult<ShapeHandle> rectangle_to_circle_loft(double x0, double x1, double cx, double cy = 6,
                                                   double r = 5, bool ruled = false, double y0 = -10,
                                                   double y1 = -8) {
  api::skin::PlanarProfile rectangle;
  api::skin::PathLoop path;
  path.start = {x0, y0};  // the corner a side starts from decides the quarter of the circle it runs to
  for (const api::skin::Point2 corner : {api::skin::Point2{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}})
    path.segments.push_back(api::skin::LineTo{corner});
  rectangle.outer = path;
  api::skin::PlanarProfile circle;
  circle.outer = api::skin::CircleLoop{{cx, cy}, r};
  circle.plane.origin = {0, 0, 5};
  return loft_operation({rectangle, circle}, ruled, 1, kLoftConditionNone, 1, kLoftConditionNone, {});
}

// Smooth lofts from a rectangle to a circle, intersected with a block: on
// the coarser decision meshes the crossing with the block's side y = 0 ran
// past the edge of the loft's side face onto its surface's continuation
// (the first), or, leaving along a sliver nearly square to the curve near
// its end, was carried back along the curve inside the face (the second),
// and the results measured 48.9635 and 36.5329 where the reference meshes,
// and the integrals over the lofts' own sides, give 48.98105 and 36.52852.
TEST(BooleanOperation, LoftsCutByABlockSideMeasureAlikeOnDecisionAndReferenceMeshes) {
  struct Restore {
    ~Restore() { solid::set_reference_decision_meshes(false); }
  } restore;
  const struct {
    double x0, x1;  // the rectangle's sides along x; it spans y from -10 to -8
    double exact;
  } cases[] = {{0, -9.875, 48.98105}, {-4.375, -14.25, 36.52852}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x0);
    const KernelResult<ShapeHandle> loft = rectangle_to_circle_loft(c.x0, c.x1, 0);
    ASSERT_TRUE(loft) << loft.error().message;
    const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
    ASSERT_TRUE(block) << block.error().message;
    double volumes[2] = {0, 0};
    for (const bool reference : {false, true}) {
      SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
      solid::set_reference_decision_meshes(reference);
      const KernelResult<ShapeHandle> r = boolean_operation(*block, *loft, BooleanKind::Intersect);
      ASSERT_TRUE(r) << r.error().message;
      const ValidityReport report = validity_check(*solid_from_shape(*r).value(), {});
      EXPECT_TRUE(report.valid) << report.message.value_or("");
      const KernelResult<MassProperties> mass = mass_properties_operation(*r);
      ASSERT_TRUE(mass) << mass.error().message;
      EXPECT_NEAR(mass->volume, c.exact, 2e-6 * c.exact);
      volumes[reference ? 1 : 0] = mass->volume;
    }
    EXPECT_NEAR(volumes[0], volumes[1], 1e-6 * c.exact);
  }
}

// The volumes of the loft intersected with the block (or less the block)
// on the decision meshes, then on the reference ones, each body's every
// shell expected to be taken by the surface measure.
std::array<double, 2> volumes_measured_by_surfaces(const ShapeHandle& loft, const ShapeHandle& block,
                                                   BooleanKind kind) {
  std::array<double, 2> volumes{std::nan(""), std::nan("")};
  for (const bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
    solid::set_reference_decision_meshes(reference);
    const KernelResult<ShapeHandle> r =
        kind == BooleanKind::Cut ? boolean_operation(loft, block, kind) : boolean_operation(block, loft, kind);
    const KernelResult<MassProperties> mass =
        r ? mass_properties_operation(*r) : KernelResult<MassProperties>(base::Err(r.error()));
    solid::set_reference_decision_meshes(false);
    if (!mass) {
      ADD_FAILURE() << mass.error().message;
      continue;
    }
    for (const Shell& shell : solid_from_shape(*r).value()->boundaries())
      EXPECT_TRUE(shell_flux_mass(shell, Point3(0, 0, 0)));
    volumes[reference ? 1 : 0] = mass->volume;
  }
  return volumes;
}

// Ruled lofts from the rectangle x −10…0, y −10…−8 to circles about
// (2, 6) and nearby, intersected with the block (0,0,0)–(10,10,10) or cut
// by it, on the decision meshes: near its end the crossing with the
// block's side y = 0 folds back along itself for a few micrometres, and
// the surface measure's quartics through the fold missed the loft side's
// own loop by 4.5e-6 of its area; the measure refused the body, which fell
// back to the meshes: the first measured 95.3866652 where its surfaces,
// and the reference meshes' body, give 95.3869857. Every such body is now
// measured by its surfaces, as its reference meshes' body is, and the two
// agree within the crossing curves' own tolerance.
TEST(BooleanOperation, RuledLoftsCrossingABlockAreMeasuredByTheirSurfaces) {
  struct Restore {
    ~Restore() { solid::set_reference_decision_meshes(false); }
  } restore;
  const struct {
    double cx, cy, r;
  } circles[] = {{2, 6, 6}, {1.5, 6, 6}, {1, 5, 6}, {2, 6, 5}, {3, 6, 5.5}, {2, 5, 6.5}};
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  for (const auto& c : circles)
    for (const BooleanKind kind : {BooleanKind::Intersect, BooleanKind::Cut}) {
      SCOPED_TRACE(std::string(api::boolean_label(kind)) + " circle (" + std::to_string(c.cx) + ", " +
                   std::to_string(c.cy) + ") r " + std::to_string(c.r));
      const KernelResult<ShapeHandle> loft = rectangle_to_circle_loft(0, -10, c.cx, c.cy, c.r, true);
      ASSERT_TRUE(loft) << loft.error().message;
      const std::array<double, 2> volumes = volumes_measured_by_surfaces(*loft, *block, kind);
      EXPECT_NEAR(volumes[0], volumes[1], 2e-8 * volumes[1]);
    }
  solid::set_reference_decision_meshes(false);
}

// Lofts from rectangles 2 to 2.5 wide at x −9.875…0 to circles of radius 5
// to 6.5 that reach over the block's side x = 0, intersected with the
// block (0,0,0)–(10,10,10) or cut by it; each crosses the block's side
// y = 0 near the loft's side edge on x = 0. On the decision meshes:
// - about (2, 6) r 6 (the first rows) that crossing is 0.7 mm long and
//   bounds a face of 0.19 mm² on the loft's side; cut in twelve pieces for
//   the surface measure, it missed the face's own loop by 2.4e-7 of its
//   area, and the body fell back to its meshes: 97.2005095 where its
//   surfaces give 97.2009155;
// - about (−4.25, 6) r 5 (the last rows) the crossing's leader folds back
//   near its end; the points left beside the fold lay micrometres apart
//   beside others 0.04 mm apart, the quartics through them missed the
//   loft side's loop by 1.7 % of its area, and the body fell back to its
//   meshes: 3.3774398 where its surfaces give 3.3774379.
// Every shell is now taken by the surface measure on both meshes. The two
// bodies' crossings differ within the crossing search's tolerance (their
// points lie up to 1e-6 off the surfaces), which leaves their volumes up
// to about 8e-9 apart: the two answers can agree no closer than the bodies
// do.
TEST(BooleanOperation, LoftsCrossingABlockBesideTheirSideEdgeAreMeasuredByTheirSurfaces) {
  struct Restore {
    ~Restore() { solid::set_reference_decision_meshes(false); }
  } restore;
  const struct {
    double y0, y1, cx, cy, r;
    double intersected;  // the intersection's volume, where it is recorded
  } lofts[] = {{-9.5, -7.5, 2, 6, 6, 97.2009155},   {-9.5, -7.5, 2, 6, 5.5, 0},    {-10, -7.5, 2, 6, 6, 0},
               {-9.5, -7.5, 2.5, 6, 6, 0},          {-9.5, -7.5, 2, 5.5, 6.5, 0},  {-9, -7, 1.5, 6, 6, 0},
               {-9.5, -7.5, -4.25, 6, 5, 3.3774379}, {-9.5, -7.5, -4, 6, 5, 0},     {-9.5, -7.5, -4.5, 6, 5, 0},
               {-9.5, -7.5, -4.25, 5.5, 5.25, 0},   {-10, -7.5, -4.25, 6, 5, 0}};
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  for (const auto& l : lofts)
    for (const BooleanKind kind : {BooleanKind::Intersect, BooleanKind::Cut}) {
      SCOPED_TRACE(std::string(api::boolean_label(kind)) + " y " + std::to_string(l.y0) + " circle (" +
                   std::to_string(l.cx) + ", " + std::to_string(l.cy) + ") r " + std::to_string(l.r));
      const KernelResult<ShapeHandle> loft =
          rectangle_to_circle_loft(0, -9.875, l.cx, l.cy, l.r, false, l.y0, l.y1);
      ASSERT_TRUE(loft) << loft.error().message;
      const std::array<double, 2> volumes = volumes_measured_by_surfaces(*loft, *block, kind);
      if (kind == BooleanKind::Intersect && l.intersected > 0) {
        for (const double v : volumes) EXPECT_NEAR(v, l.intersected, 1e-8 * l.intersected);
      }
      EXPECT_NEAR(volumes[0], volumes[1], 1.5e-8 * volumes[1]);
    }
}

// Tips of smooth lofts from a rectangle 2 wide at x −9.875…0 (or −10…−0.5)
// to circles that reach 0.05 to 0.5 mm past the block's side y = 0,
// intersected with the block (0,0,0)–(10,10,10): bodies 0.0006 to
// 0.19 mm³, each bounded by the block's side, the loft's top and one or
// two of its sides. In the first (0.035 mm³, 0.08 mm from its lowest
// corner to the top) the vertex where the loft's top circle meets the
// block's side at x = 0.286 was placed 7.6e-7 along the circle from the
// crossing (within the boolean's tolerance of both), the circle was cut
// at its foot and the loft side's crossing ended at the vertex, so the
// loops of the three faces there missed each other by 2e-7, and the body
// measured 2.3e-9 low on the decision meshes and 1.1e-6 high on the
// reference ones (the thinnest, 0.05 mm past the side, 1.6e-3 low on
// both). The exact volumes come from slicing each loft's own sides in z
// against the block's side (Green's theorem along each section's arcs
// beyond y = 0, Gauss–Legendre across z with the square-root start of the
// tip taken out, converged to 1e-15). Every vertex where the circle meets
// the block's side now lies on both to rounding, every edge ends at its
// vertices, and both meshes measure each body to its exact volume.
TEST(BooleanOperation, ThinLoftTipsBeyondABlockSideMeasureTheirExactVolumes) {
  struct Restore {
    ~Restore() { solid::set_reference_decision_meshes(false); }
  } restore;
  const struct {
    double x0, x1, cx, cy, r;  // the rectangle spans y from −10 to −8
    double exact;
  } tips[] = {{0, -9.875, 2, -5.75, 6, 0.035004575008385},   {0, -9.875, 2, -5.9, 6, 0.00360742357586726},
              {0, -9.875, 2, -5.95, 6, 0.00064158115692956}, {0, -9.875, 3, -5.5, 6, 0.191826296309542},
              {0, -9.875, 2, -5.25, 5.5, 0.0335253793823542}, {-0.5, -10, 2, -5.75, 6, 0.034993907567362},
              {0, -9.875, 2.5, -5.6, 6, 0.111225588253523}};
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  for (const auto& t : tips) {
    SCOPED_TRACE("rectangle x " + std::to_string(t.x1) + " … " + std::to_string(t.x0) + ", circle (" +
                 std::to_string(t.cx) + ", " + std::to_string(t.cy) + ") r " + std::to_string(t.r));
    const KernelResult<ShapeHandle> loft = rectangle_to_circle_loft(t.x0, t.x1, t.cx, t.cy, t.r);
    ASSERT_TRUE(loft) << loft.error().message;
    for (const bool reference : {false, true}) {
      SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
      solid::set_reference_decision_meshes(reference);
      const KernelResult<ShapeHandle> r = boolean_operation(*block, *loft, BooleanKind::Intersect);
      solid::set_reference_decision_meshes(false);
      ASSERT_TRUE(r) << r.error().message;
      const Solid& s = *solid_from_shape(*r).value();
      for (const Shell& shell : s.boundaries()) {
        EXPECT_TRUE(shell_flux_mass(shell, Point3(0, 0, 0)));
        // Every edge's curve runs from its first vertex to its second.
        for (const topology::Face& face : shell.faces)
          face.for_each_walked_edge([&](const topology::Edge& edge) {
            const geometry::Curve c = edge.curve();
            const auto& [first, second] = edge.vertices();
            EXPECT_LE(core::distance(c.start_point(), first.point()), 1e-13) << first.point().x;
            EXPECT_LE(core::distance(c.end_point(), second.point()), 1e-13) << second.point().x;
          });
      }
      const KernelResult<MassProperties> mass = mass_properties_operation(*r);
      ASSERT_TRUE(mass) << mass.error().message;
      EXPECT_NEAR(mass->volume, t.exact, 1e-9 * t.exact);
    }
  }
}

// The first of those lofts with its circle 2 mm aside, cut by the block and cut from
// it, on the decision meshes: near a vertex on the loft's side edge their
// crossing with the block's side y = 0 ran across a sliver, and the planes
// across its segments met the curve up to 3.7 mm back along it, so that the
// crossing ran back along itself and forth again. The intersection measured
// 73.7995 and the loft minus the block 163.9826; the exact volumes, from
// slicing the loft's own surfaces, are 73.80125 and 163.91949.
TEST(BooleanOperation, ALoftWhoseCrossingRunsAcrossASliverMeasuresItsExactVolumes) {
  const KernelResult<ShapeHandle> loft = rectangle_to_circle_loft(0, -9.875, 2);
  ASSERT_TRUE(loft) << loft.error().message;
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  const struct {
    const char* name;
    const ShapeHandle& a;
    const ShapeHandle& b;
    BooleanKind kind;
    double exact;
  } cases[] = {
      {"block and loft intersected", *block, *loft, BooleanKind::Intersect, 73.80125},
      {"loft minus block", *loft, *block, BooleanKind::Cut, 163.91949},
  };
  for (const auto& c : cases) {
    const KernelResult<ShapeHandle> r = boolean_operation(c.a, c.b, c.kind);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    const ValidityReport report = validity_check(*solid_from_shape(*r).value(), {});
    EXPECT_TRUE(report.valid) << c.name << ": " << report.message.value_or("");
    const KernelResult<MassProperties> mass = mass_properties_operation(*r);
    ASSERT_TRUE(mass) << c.name << ": " << mass.error().message;
    EXPECT_NEAR(mass->volume, c.exact, 2e-6 * c.exact) << c.name;
  }
}

// Operands whose boxes lie apart are answered without the ladder: a union
// keeps every piece as its own shell, a cut leaves the body; touching or
// overlapping operands and intersections still take the full boolean. Each
// piece's box is measured once in the whole run, however many unions follow:
// a union does not measure the body built so far again.
TEST(BooleanOperation, OperandsApartSkipTheFullBooleanAndKeepEveryPiece) {
  const struct {
    const char* name;
    std::vector<ShapeHandle> pieces;  // united (or cut) one after another
    BooleanKind kind;
    std::uint64_t skipped;
    std::size_t shells;
    double volume;
  } cases[] = {
      {"six boxes 2 apart united",
       {box({0, 0, 0}, {1, 1, 1}), box({3, 0, 0}, {4, 1, 1}), box({6, 0, 0}, {7, 1, 1}), box({9, 0, 0}, {10, 1, 1}),
        box({0, 3, 0}, {1, 4, 1}), box({3, 3, 3}, {4, 4, 4})},
       BooleanKind::Union, 5, 6, 6.0},
      {"a tool beside the body", {box({0, 0, 0}, {2, 2, 2}), box({3, 0, 0}, {4, 1, 1})}, BooleanKind::Cut, 1, 1, 8.0},
      {"boxes face to face", {box({0, 0, 0}, {2, 2, 2}), box({2, 0, 0}, {4, 2, 2})}, BooleanKind::Union, 0, 1, 16.0},
      {"a box overlapping two apart",
       {box({0, 0, 0}, {1, 1, 1}), box({3, 0, 0}, {4, 1, 1}), box({0.5, 0, 0}, {3.5, 1, 1})},
       BooleanKind::Union, 1, 1, 4.0},
  };
  for (const auto& c : cases) {
    const std::uint64_t before = disjoint_boolean_count();
    const std::uint64_t measured = disjoint_boxes_measured();
    ShapeHandle so_far = c.pieces[0];
    for (std::size_t k = 1; k < c.pieces.size(); ++k) {
      const KernelResult<ShapeHandle> r = boolean_operation(so_far, c.pieces[k], c.kind);
      ASSERT_TRUE(r) << c.name << " " << k << ": " << r.error().message;
      so_far = *r;
    }
    EXPECT_EQ(disjoint_boolean_count() - before, c.skipped) << c.name;
    EXPECT_EQ(disjoint_boxes_measured() - measured, c.pieces.size()) << c.name;
    const Solid& s = *solid_from_shape(so_far).value();
    EXPECT_EQ(s.boundaries().size(), c.shells) << c.name;
    const ValidityReport report = validity_check(s, {});
    EXPECT_TRUE(report.valid) << c.name << ": " << report.message.value_or("");
    EXPECT_NEAR(mass_properties_operation(so_far)->volume, c.volume, 1e-6 * c.volume) << c.name;
  }
  const std::uint64_t before = disjoint_boolean_count();
  EXPECT_FALSE(boolean_operation(box({0, 0, 0}, {1, 1, 1}), box({2, 0, 0}, {3, 1, 1}), BooleanKind::Intersect));
  EXPECT_EQ(disjoint_boolean_count(), before);
}

// Unions of pieces apart share the body's shells rather than copy them.
// Every body of such a row (the latest, one before it, an earlier body
// grown again after a later one, a body cut by a tool beside it, a piece
// with a void) must still be the solid merge_solids makes of its parts: the
// same body text, and the same box and pieces as that solid held whole. A
// later box that bridges two pieces still takes the full boolean.
TEST(BooleanOperation, UnionsOfPiecesApartAnswerAsTheMergedSolidDoes) {
  // Sizes that differ, so that the pieces sort by volume with ties in order.
  const double sizes[] = {1, 2, 1, 3, 1};
  std::vector<ShapeHandle> parts;
  for (std::size_t k = 0; k < std::size(sizes); ++k) {
    const double x = 5.0 * static_cast<double>(k), d = sizes[k];
    parts.push_back(box({x, 0, 0}, {x + d, d, d}));
  }
  const ShapeHandle beside = box({0, 6, 0}, {2, 8, 2});
  const ShapeHandle hollow = make_solid_handle(
      testing::solid_of({testing::cube_shell({0, 20, 0}, 10), testing::inside_out(testing::cube_shell({3, 23, 3}, 4))}));

  const auto expect_merged = [](const ShapeHandle& got, const std::vector<ShapeHandle>& of, const std::string& what) {
    const KernelResult<api::BoundingBox> box = bounding_box_operation(got);
    const KernelResult<std::vector<api::PieceInfo>> pieces = piece_count_operation(got);
    std::vector<const Solid*> solids;
    for (const ShapeHandle& part : of) solids.push_back(solid_from_shape(part).value());
    const ShapeHandle merged = make_solid_handle(merge_solids(solids));
    ASSERT_TRUE(box && pieces) << what;
    EXPECT_EQ(*box, bounding_box_operation(merged).value()) << what;
    EXPECT_EQ(*pieces, piece_count_operation(merged).value()) << what;
    EXPECT_EQ(serialize_body_operation(got).value(), serialize_body_operation(merged).value()) << what;
  };
  const auto unite = [](const ShapeHandle& a, const ShapeHandle& b) {
    return boolean_operation(a, b, BooleanKind::Union).value();
  };

  std::vector<ShapeHandle> bodies{parts[0]};
  for (std::size_t k = 1; k < parts.size(); ++k) bodies.push_back(unite(bodies.back(), parts[k]));
  // The body of three pieces grown again after the row went on to five.
  const ShapeHandle branch = unite(bodies[2], beside);
  const ShapeHandle branch_cut = boolean_operation(branch, box({30, 0, 0}, {31, 1, 1}), BooleanKind::Cut).value();
  const ShapeHandle with_hollow = unite(bodies.back(), hollow);
  for (std::size_t k = 1; k < bodies.size(); ++k)
    expect_merged(bodies[k], {parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(k + 1)},
                  "pieces 0 to " + std::to_string(k));
  expect_merged(branch, {parts[0], parts[1], parts[2], beside}, "three pieces and one beside them");
  expect_merged(branch_cut, {parts[0], parts[1], parts[2], beside}, "that body cut beside it");
  expect_merged(with_hollow, {parts[0], parts[1], parts[2], parts[3], parts[4], hollow}, "five pieces and a hollow one");
  EXPECT_FALSE(branch_cut.same_shape(branch));

  // A bar across pieces 1 and 2 merges them into one shell: 2·2·2 + 1 + 1
  // and the bar's 3 × 0.5 × 0.5 outside them (x from 7 to 10).
  const ShapeHandle bridged = unite(bodies.back(), box({6, 0.25, 0.25}, {10.5, 0.75, 0.75}));
  const Solid& s = *solid_from_shape(bridged).value();
  EXPECT_EQ(s.boundaries().size(), 4u);
  EXPECT_TRUE(validity_check(s, {}).valid);
  EXPECT_NEAR(mass_properties_operation(bridged)->volume, 1 + 8 + 1 + 27 + 1 + 3 * 0.25, 1e-6 * 40);
  EXPECT_EQ(piece_count_operation(bridged).value().size(), 4u);
}

// ---- results recorded from earlier builds

ShapeHandle made(KernelResult<ShapeHandle> r) {
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? *r : box({0, 0, 0}, {1, 1, 1});
}
ShapeHandle primitive_box(Point3 lo, Point3 hi) { return made(box_operation(lo, hi)); }
ShapeHandle primitive_cylinder(Point3 base, core::Vector3 axis, double r, double h) {
  return made(cylinder_operation(base, axis, r, h));
}

// What a result must keep while the work behind it changes: its face, edge
// and vertex counts, the count of faces of each surface kind, the rung that
// produced it (rungs tried + skipped) and its volume, which may move only in
// its last bits.
struct ResultShape {
  std::string counts;  // "<faces> <edges> <vertices> <kind>:<n>,…"
  double volume = 0.0;
  std::uint64_t rung = 0;
  std::optional<double> exact;  // the closed-form volume, where there is one
};

std::optional<ResultShape> result_shape(const ShapeHandle& r) {
  const Solid* s = solid_from_shape(r).value_or(nullptr);
  if (!s) return std::nullopt;
  const adapter::testing::ShapeCounts c = adapter::testing::shape_counts(*s);
  std::string counts = std::to_string(c.faces) + " " + std::to_string(c.edges) + " " +
                       std::to_string(c.vertices) + " ";
  for (const auto& [kind, n] : c.kinds) counts += kind + ":" + std::to_string(n) + (kind == c.kinds.rbegin()->first ? "" : ",");
  const KernelResult<MassProperties> mass = mass_properties_operation(r);
  return ResultShape{std::move(counts), mass ? mass->volume : -1.0, 0, std::nullopt};
}

// Watches every boolean_operation while it lives, so that a rung is read
// from the call that made the result: the ladder's own summary stays from
// an earlier call when a call walks none (operands apart, or settled by
// their shared curved faces).
class LadderWatch {
 public:
  LadderWatch() {
    set_boolean_observer([this](const BooleanCall& call) {
      ladder_ = call.ladder;
      ++calls_;
    });
  }
  ~LadderWatch() { set_boolean_observer({}); }
  LadderWatch(const LadderWatch&) = delete;
  LadderWatch& operator=(const LadderWatch&) = delete;

  // Rungs tried and skipped by the last call watched; 0 when it walked no
  // ladder.
  std::uint64_t last_rung() const { return ladder_ ? ladder_->tried + ladder_->skipped : 0; }
  std::uint64_t calls() const { return calls_; }

 private:
  std::optional<LadderSummary> ladder_;
  std::uint64_t calls_ = 0;
};

std::string shape_line(const ResultShape& shape) {
  char volume[64];
  std::snprintf(volume, sizeof volume, "%a", shape.volume);
  return shape.counts + " " + volume + " " + std::to_string(shape.rung);
}

// name|<faces> <edges> <vertices> <kinds> <volume as hex float> <rung> [<closed-form volume>]
std::map<std::string, ResultShape> recorded_results() {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) +
                   "/kernel/adapter/booleans/testdata/boolean_results.txt");
  std::map<std::string, ResultShape> out;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t bar = line.find('|');
    if (line.empty() || line[0] == '#' || bar == std::string::npos) continue;
    std::istringstream fields(line.substr(bar + 1));
    std::string f, e, v, kinds, volume;
    ResultShape shape;
    std::string exact;
    fields >> f >> e >> v >> kinds >> volume >> shape.rung >> exact;
    shape.counts = f + " " + e + " " + v + " " + kinds;
    shape.volume = std::strtod(volume.c_str(), nullptr);
    if (!exact.empty()) shape.exact = std::strtod(exact.c_str(), nullptr);
    out[line.substr(0, bar)] = shape;
  }
  return out;
}

// A result that is a body: valid, every shell closed.
void expect_valid_closed(const KernelResult<ShapeHandle>& r, const std::string& name) {
  ASSERT_TRUE(r) << name << ": " << r.error().message;
  const Solid& s = *solid_from_shape(*r).value();
  for (const Shell& shell : s.boundaries()) EXPECT_FALSE(topology::check_solid_shell(shell.faces)) << name;
  const ValidityReport report = validity_check(s, {});
  EXPECT_TRUE(report.valid) << name << ": " << report.message.value_or("");
}

// A result checked against its record: valid, every shell closed, the same
// counts, kinds and rung, the volume within 1e-9 of the recorded one or
// nearer the closed form than it.
void expect_recorded(const std::map<std::string, ResultShape>& recorded, const std::string& name,
                     const KernelResult<ShapeHandle>& r, const LadderWatch& watch) {
  expect_valid_closed(r, name);
  std::optional<ResultShape> got = result_shape(*r);
  ASSERT_TRUE(got) << name;
  ASSERT_GT(watch.calls(), 0u) << name;
  got->rung = watch.last_rung();
  const auto it = recorded.find(name);
  ASSERT_TRUE(it != recorded.end()) << name << "|" << shape_line(*got);
  EXPECT_EQ(got->counts, it->second.counts) << name << "|" << shape_line(*got);
  EXPECT_EQ(got->rung, it->second.rung) << name << "|" << shape_line(*got);
  // Within 1e-9 of the record, or nearer the closed form than the record.
  const double moved = std::abs(got->volume - it->second.volume);
  const bool nearer = it->second.exact && std::abs(got->volume - *it->second.exact) <=
                                              std::abs(it->second.volume - *it->second.exact);
  EXPECT_TRUE(moved <= 1e-9 * std::abs(it->second.volume) || nearer) << name << "|" << shape_line(*got);
}

// Blocks placed against each other overlap by a thin slab with side faces
// in common planes: on one side, on two that meet along an edge line, or on
// three or four. Every answer is the exact one, whichever axis the slab
// lies across; the strips the side faces share were once missed (their
// edges run side by side and never cross), which broke the shell or lost
// the slab. A slab of 1e-5, below the finest tolerance the boolean tries
// (2e-6 of the operands' size, 5e-5 here), is refused, never answered with
// the slab merged away.
TEST(BooleanOperation, ThinOverlapsOfBlocksWithCoplanarSidesGiveExactVolumes) {
  struct Sides {
    const char* what;
    double y0, z0, y1, z1;  // the second block's extent across the slab
  };
  const Sides sides[] = {
      {"y0", 0, -1, 11, 11},       {"y0 y10", 0, -1, 10, 11},  {"y0 z0", 0, 0, 11, 11},
      {"y0 y10 z0", 0, 0, 10, 12}, {"all four", 0, 0, 10, 10}, {"y0 z0 z10", 0, 0, 12, 10},
  };
  // (x, y, z) of the slab's frame in model axes: the slab across x, y or z.
  const auto placed = [](int axis, double x, double y, double z) {
    if (axis == 0) return Point3(x, y, z);
    if (axis == 1) return Point3(z, x, y);
    return Point3(y, z, x);
  };
  const ShapeHandle a = primitive_box({0, 0, 0}, {10, 10, 10});
  for (const double d : {0.05, 1e-3, 1e-5})
    for (const Sides& s : sides)
      for (int axis = 0; axis < 3; ++axis) {
        const ShapeHandle b =
            primitive_box(placed(axis, 10 - d, s.y0, s.z0), placed(axis, 20 - d, s.y1, s.z1));
        const double both =
            d * (std::min(s.y1, 10.0) - std::max(s.y0, 0.0)) * (std::min(s.z1, 10.0) - std::max(s.z0, 0.0));
        const double vb = 10 * (s.y1 - s.y0) * (s.z1 - s.z0);
        const struct {
          BooleanKind kind;
          double volume;
        } answers[] = {{BooleanKind::Intersect, both}, {BooleanKind::Cut, 1000 - both},
                       {BooleanKind::Union, 1000 + vb - both}};
        for (const auto& answer : answers) {
          const std::string row = "d " + std::to_string(d) + " " + s.what + " axis " + std::to_string(axis) +
                                  " " + std::string(api::boolean_label(answer.kind));
          const KernelResult<ShapeHandle> r = boolean_operation(a, b, answer.kind);
          if (d < 1e-4) {
            if (r) {
              ADD_FAILURE() << row << " answered " << mass_properties_operation(*r)->volume;
              continue;
            }
            const std::string failed = "boolean " + std::string(api::boolean_label(answer.kind)) + " failed: ";
            EXPECT_EQ(r.error().message.rfind(failed, 0), 0u) << row << ": " << r.error().message;
            continue;
          }
          ASSERT_TRUE(r) << row << ": " << r.error().message;
          const Solid& solid = *solid_from_shape(*r).value();
          const ValidityReport report = validity_check(solid, {});
          EXPECT_TRUE(report.valid) << row << ": " << report.message.value_or("");
          const KernelResult<MassProperties> mass = mass_properties_operation(*r);
          ASSERT_TRUE(mass) << row << ": " << mass.error().message;
          EXPECT_NEAR(mass->volume, answer.volume, 1e-9 * answer.volume) << row;
        }
      }
}

TEST(BooleanOperation, ResultsKeepTheRecordedCountsKindsRungsAndVolumes) {
  const std::map<std::string, ResultShape> recorded = recorded_results();
  const ShapeHandle z_cylinder = primitive_cylinder({0, 0, -5}, {0, 0, 1}, 2.0, 10.0);
  const ShapeHandle x_cylinder = primitive_cylinder({-5, 0, 0}, {1, 0, 0}, 1.5, 10.0);
  struct Case {
    const char* name;
    ShapeHandle a, b;
    BooleanKind kind;
  };
  const Case cases[] = {
      {"overlapping boxes united", primitive_box({0, 0, 0}, {2, 2, 2}),
       primitive_box({1, 1, 1}, {3, 3, 3}), BooleanKind::Union},
      {"pocket flush with the top", primitive_box({0, 0, 0}, {10, 10, 10}),
       primitive_box({2, 2, 5}, {4, 4, 10}), BooleanKind::Cut},
      {"box minus through cylinder", primitive_box({0, 0, 0}, {10, 10, 10}),
       primitive_cylinder({5, 5, -1}, {0, 0, 1}, 2.0, 12.0), BooleanKind::Cut},
      {"crossing cylinders united", z_cylinder, x_cylinder, BooleanKind::Union},
      {"crossing cylinders intersected", z_cylinder, x_cylinder, BooleanKind::Intersect},
      {"ball minus concentric ball", made(sphere_operation({0, 0, 0}, 5.0)),
       made(sphere_operation({0, 0, 0}, 2.0)), BooleanKind::Cut},
      {"ball in the first octant", body(solid::testing::sphere({0, 0, 0}, 5)),
       box({0, 0, 0}, {10, 10, 10}), BooleanKind::Intersect},
  };
  const LadderWatch watch;
  for (const Case& c : cases) expect_recorded(recorded, c.name, boolean_operation(c.a, c.b, c.kind), watch);
}

// The intersection on the decision meshes, then on the reference ones:
// both on the first rung, valid, with the same counts and volumes within
// 1e-8.
void expect_first_rung_alike_on_both_meshes(const ShapeHandle& block, const ShapeHandle& loft) {
  struct Restore {
    ~Restore() { solid::set_reference_decision_meshes(false); }
  } restore;
  std::optional<ResultShape> shapes[2];
  for (const bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
    solid::set_reference_decision_meshes(reference);
    const LadderWatch watch;
    const KernelResult<ShapeHandle> r = boolean_operation(block, loft, BooleanKind::Intersect);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(watch.last_rung(), 1u);
    EXPECT_TRUE(validity_check(*solid_from_shape(*r).value(), {}).valid);
    shapes[reference ? 1 : 0] = result_shape(*r);
    ASSERT_TRUE(shapes[reference ? 1 : 0]);
  }
  EXPECT_EQ(shapes[0]->counts, shapes[1]->counts);
  EXPECT_NEAR(shapes[0]->volume, shapes[1]->volume, 1e-8 * shapes[1]->volume);
}

// A smooth loft from a rectangle at z 0 to a circle at z 5.
struct SmoothLoft {
  double x0, x1, y0, y1;  // the rectangle, from its first corner (x0, y0)
  double cx, cy, r;       // the circle
};

// Each loft intersected with the block (0,0,0)–(10,10,10), as
// expect_first_rung_alike_on_both_meshes.
void expect_lofts_alike_on_both_meshes(std::span<const SmoothLoft> lofts) {
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  for (const SmoothLoft& l : lofts) {
    SCOPED_TRACE("rectangle from (" + std::to_string(l.x0) + ", " + std::to_string(l.y0) + ") to (" +
                 std::to_string(l.x1) + ", " + std::to_string(l.y1) + "), circle (" + std::to_string(l.cx) + ", " +
                 std::to_string(l.cy) + ") r " + std::to_string(l.r));
    const KernelResult<ShapeHandle> loft =
        rectangle_to_circle_loft(l.x0, l.x1, l.cx, l.cy, l.r, false, l.y0, l.y1);
    ASSERT_TRUE(loft) << loft.error().message;
    expect_first_rung_alike_on_both_meshes(*block, *loft);
  }
}

// Lofts from the rectangle x −14.25…−4.375, y −10…−8 to small circles
// about (0, 6) whose sides reach just over the block's corner edge x = y = 0,
// intersected with the block (0,0,0)–(10,10,10). On the decision meshes the
// loft side's grid folds beside its edge, so that the crossing with the
// block's side y = 0 runs back over many short steps before one long step
// on; its side was read at the leader's middle, inside the fold, the block
// side's small piece and the rest swapped, and four rungs failed with an
// open shell before the fifth answered. Both meshes now answer alike on the
// first rung.
TEST(BooleanOperation, LoftsWhoseCrossingFoldsOnTheDecisionMeshesTakeTheFirstRung) {
  const struct {
    double x0, cx, r;
  } lofts[] = {{-4.375, 0, 2.625}, {-4.375, 0, 2.5}, {-4.375, 0, 2.75}, {-4.5, 0, 2.625}, {-4.375, 0.125, 2.625}};
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  for (const auto& l : lofts) {
    SCOPED_TRACE("x0 " + std::to_string(l.x0) + " circle (" + std::to_string(l.cx) + ", 6) r " +
                 std::to_string(l.r));
    const KernelResult<ShapeHandle> loft = rectangle_to_circle_loft(l.x0, l.x0 - 9.875, l.cx, 6, l.r);
    ASSERT_TRUE(loft) << loft.error().message;
    expect_first_rung_alike_on_both_meshes(*block, *loft);
  }
}

// Lofts from a 2 mm wide rectangle to a circle at z 5 that touches (or
// nearly touches) the sides of the block (0,0,0)–(10,10,10), intersected
// with it. The crossing of a loft side with the block's side y = 0 runs up
// towards the circle and ends on the loft side's edge. On the decision
// meshes its last mesh points lie over the side's continuation past that
// edge, and so do their feet on the crossing; the plane across the mesh's
// course met the curve far back (or far out) instead, the leader ran back
// and forth in one long last segment, the side was read on it, and the
// block side's pieces swapped: rungs 1–3 (1–6) ended with an open shell.
TEST(BooleanOperation, LoftsWhoseCrossingEndsOnAnEdgeTakeTheFirstRungOnBothMeshes) {
  const SmoothLoft lofts[] = {
      {-3.875, -13.75, -10, -8, 5, 5, 5}, {-4.375, -14.375, -10, -8, 5, 5, 5},
      {-4, -13.875, -10, -8, 5, 5, 5}, {-5, -14.875, -10, -8, 5, 5, 5},
      {-3.875, -13.75, -10, -8, 5, 5, 5.125}, {-3.875, -13.75, -10, -8, 5, 4.875, 5},
      {-3.875, -13.75, -10, -8, 5.125, 5, 5}, {-14.25, -4.375, -10, -12.75, 5, 5, 5},
      {-4.375, -14.25, -12.75, -10, 5, 5, 5}, {-14.5, -4.375, -10, -12.75, 5, 5, 5},
      {-14.25, -4.375, -10, -12.75, 5, 5, 4.875}};
  expect_lofts_alike_on_both_meshes(lofts);
}

// Lofts from a rectangle beside the block (0,0,0)–(10,10,10) to a circle
// at z 5 about (6, 12) that runs out of it across its sides x = 10 and
// y = 10, intersected with it. The crossing of a loft side with the
// block's side x = 10 ends on that side's edge; on the decision meshes
// the side's grid folds beside the edge, its crossing ran on past the end
// over the side's continuation and came back to the end point in one
// step, the longest, on which the crossing's side was read: the loft
// side's piece outside the block was kept, and six rungs ended with an
// open shell before the seventh answered.
TEST(BooleanOperation, LoftsWhoseCrossingRunsPastItsEndTakeTheFirstRungOnBothMeshes) {
  const SmoothLoft lofts[] = {
      {0, -9.875, -10, -8, 6, 12, 5.25}, {-9.875, 0, -8, -10, 6, 12, 5.25},
      {0, -9.875, -10, -8, 6, 12, 5.125}, {0, -9.875, -10, -8, 6, 12, 5.375},
      {0, -9.875, -10, -8, 6, 12, 5.5}, {0, -9.875, -10, -8, 5.875, 12, 5.25},
      {0, -9.875, -10, -8, 6.25, 12, 5.25}, {0, -9.875, -10, -8, 6, 11.75, 5.25},
      {0, -9.875, -10, -8, 6, 12.25, 5.25}, {0.125, -9.75, -10, -8, 6, 12, 5.25},
      {0, -9.875, -10, -7.5, 6, 12, 5.25}};
  expect_lofts_alike_on_both_meshes(lofts);
}

// The volume of a loft's intersection with the quadrant x ≥ x_lo, y ≥ y_lo,
// from its own side surfaces sliced at heights z ∈ [0, h]: each slice's
// area inside the quadrant is ∮ (x − x_lo) dy over the part of the section
// in it (the quadrant's sides add nothing: along x = x_lo the integrand is
// zero, along y = y_lo dy is), the section followed on each side surface
// at the v where S(u, v) reaches the slice's height, cut where it leaves the
// quadrant, and Gauss–Legendre on the pieces; the heights by adaptive
// Gauss–Legendre, which takes the kinks where the section first meets a
// quadrant side. Independent of the boolean's curves and meshes.
class LoftSlices {
 public:
  LoftSlices(const ShapeHandle& loft, double height) : height_(height) {
    for (const topology::Face& f : solid_from_shape(loft).value()->boundaries()[0].faces)
      if (!std::holds_alternative<geometry::Plane>(f.surface().kind)) sides_.push_back(f.surface());
  }

  // With `below`, the quadrant x ≤ x_lo, y ≥ y_lo instead (the same
  // integrand: along x = x_lo it is zero).
  double volume_in_quadrant(double x_lo, double y_lo, bool below = false) const {
    const auto area = [&](double z) { return area_in_quadrant(z, x_lo, y_lo, below); };
    return adaptive(area, 0, height_, rule(area, 0, height_), 1e-10 * height_, 0);
  }

 private:
  static constexpr int kNodes = 12;

  // Gauss–Legendre nodes and weights on [−1, 1].
  static const std::array<std::array<double, 2>, kNodes>& nodes() {
    static const std::array<std::array<double, 2>, kNodes> table = [] {
      std::array<std::array<double, 2>, kNodes> out{};
      for (int i = 0; i < kNodes; ++i) {
        double x = std::cos(kPi * (i + 0.75) / (kNodes + 0.5)), dp = 1;
        for (int it = 0; it < 100; ++it) {
          double p0 = 1, p1 = x;
          for (int k = 2; k <= kNodes; ++k) {
            const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
            p0 = p1;
            p1 = p2;
          }
          dp = kNodes * (x * p1 - p0) / (x * x - 1);
          const double step = p1 / dp;
          x -= step;
          if (std::abs(step) < 1e-16) break;
        }
        out[i] = {x, 2 / ((1 - x * x) * dp * dp)};
      }
      return out;
    }();
    return table;
  }

  template <class F>
  static double rule(const F& f, double a, double b) {
    double sum = 0;
    for (const auto& [x, w] : nodes()) sum += w * f(0.5 * (a + b) + 0.5 * (b - a) * x);
    return sum * 0.5 * (b - a);
  }

  template <class F>
  static double adaptive(const F& f, double a, double b, double whole, double tol, int depth) {
    const double m = 0.5 * (a + b);
    const double left = rule(f, a, m), right = rule(f, m, b);
    if (depth > 30 || std::abs(left + right - whole) <= tol) return left + right;
    return adaptive(f, a, m, left, tol / 1.5, depth + 1) + adaptive(f, m, b, right, tol / 1.5, depth + 1);
  }

  // The section point at u on side s and dy/du along the section.
  struct SectionPoint {
    Point3 p;
    double dy;
  };
  SectionPoint section_point(const geometry::Surface& s, double u, double z, double v0, double v1) const {
    double v = v0 + (v1 - v0) * z / height_;
    for (int i = 0; i < 60; ++i) {
      const double step = (s.evaluate(u, v).z - z) / s.v_derivative(u, v).z;
      v -= step;
      if (std::abs(step) < 1e-15) break;
    }
    const core::Vector3 su = s.u_derivative(u, v), sv = s.v_derivative(u, v);
    return {s.evaluate(u, v), su.y - sv.y * su.z / sv.z};
  }

  double area_in_quadrant(double z, double x_lo, double y_lo, bool below) const {
    double total = 0;
    for (const geometry::Surface& s : sides_) {
      const auto range = s.parameter_range();
      const double u0 = range.first.first.value, u1 = range.first.second.value;
      const double v0 = range.second.first.value, v1 = range.second.second.value;
      const auto inside = [&](double u) {
        const Point3 p = section_point(s, u, z, v0, v1).p;
        return std::min(below ? x_lo - p.x : p.x - x_lo, p.y - y_lo);
      };
      constexpr int kPieces = 400;
      std::vector<double> cuts{u0};
      for (int i = 1; i <= kPieces; ++i) {
        const double a = u0 + (u1 - u0) * (i - 1) / kPieces, b = u0 + (u1 - u0) * i / kPieces;
        const bool a_in = inside(a) >= 0;
        if (a_in != (inside(b) >= 0)) {
          double lo = a, hi = b;
          for (int k = 0; k < 200 && hi - lo > 1e-16; ++k) {
            const double mid = 0.5 * (lo + hi);
            ((inside(mid) >= 0) == a_in ? lo : hi) = mid;
          }
          cuts.push_back(0.5 * (lo + hi));
        }
        cuts.push_back(b);
      }
      // The scan's pieces only find where the section leaves the quadrant;
      // each stretch inside it is integrated in kStretchPieces.
      constexpr int kStretchPieces = 32;
      const auto integrand = [&](double u) {
        const SectionPoint q = section_point(s, u, z, v0, v1);
        return (q.p.x - x_lo) * q.dy;
      };
      bool open = false;
      double a = u0;
      for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const bool in = inside(0.5 * (cuts[i] + cuts[i + 1])) >= 0;
        if (in && !open) {
          open = true;
          a = cuts[i];
        }
        if (!open || (in && i + 2 < cuts.size())) continue;
        const double b = in ? cuts[i + 1] : cuts[i];
        for (int k = 0; k < kStretchPieces; ++k)
          total += rule(integrand, a + (b - a) * k / kStretchPieces, a + (b - a) * (k + 1) / kStretchPieces);
        open = false;
      }
    }
    return total;
  }

  double height_;
  std::vector<geometry::Surface> sides_;
};

namespace {

// A loft between a four-sided section and a circle.
struct QuadLoft {
  using Corners = std::array<api::skin::Point2, 4>;
  const char* name;
  Corners corners;  // counter-clockwise, from the corner the path starts at
  api::skin::Point2 centre;
  double r;
};

// A four-sided profile at height z, counter-clockwise from its first corner.
api::skin::PlanarProfile quad_profile(const std::array<api::skin::Point2, 4>& corners, double z) {
  api::skin::PlanarProfile profile;
  api::skin::PathLoop path;
  path.start = corners[0];
  for (std::size_t i = 1; i <= 4; ++i) path.segments.push_back(api::skin::LineTo{corners[i % 4]});
  profile.outer = path;
  profile.plane.origin = {0, 0, z};
  return profile;
}

// The boolean on the decision meshes and on the reference ones: each a
// valid body whose shells enclose a volume, measured within 1e-9 of
// `exact`, and both with the same counts.
// `tolerance` defaults to 1e-9 of the volume; thin bodies checked against
// slices pass their slices' own reach.
void expect_exact_on_both_meshes(const ShapeHandle& block, const ShapeHandle& loft, BooleanKind kind,
                                 double exact, std::optional<double> tolerance = std::nullopt) {
  struct Restore {
    ~Restore() { solid::set_reference_decision_meshes(false); }
  } restore;
  std::optional<ResultShape> shapes[2];
  for (const bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
    solid::set_reference_decision_meshes(reference);
    const KernelResult<ShapeHandle> r = boolean_operation(block, loft, kind);
    ASSERT_TRUE(r) << r.error().message;
    const Solid& s = *solid_from_shape(*r).value();
    const ValidityReport report = validity_check(s, {});
    EXPECT_TRUE(report.valid) << report.message.value_or("");
    for (const Shell& shell : s.boundaries()) EXPECT_TRUE(shell_flux_mass(shell, Point3(0, 0, 0)));
    shapes[reference ? 1 : 0] = result_shape(*r);
    ASSERT_TRUE(shapes[reference ? 1 : 0]);
    EXPECT_NEAR(shapes[reference ? 1 : 0]->volume, exact, tolerance.value_or(1e-9 * exact));
  }
  EXPECT_EQ(shapes[0]->counts, shapes[1]->counts);
}

// Each loft between its circle and its quadrilateral (the one at z 0, the
// other at z 5), combined with the block (0,0,0)–(10,10,10) by each of
// `kinds`: the same body on both meshes, measuring what the loft's own sides
// give. The union and the cut take the loft's part in the block for its
// part in x >= 0, y >= 0: for lofts whose x and y stay below 10.
void expect_loft_booleans_exact(std::span<const QuadLoft> lofts, bool quad_on_top,
                                std::span<const BooleanKind> kinds) {
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  for (const QuadLoft& l : lofts) {
    SCOPED_TRACE(l.name);
    api::skin::PlanarProfile circle;
    circle.outer = api::skin::CircleLoop{l.centre, l.r};
    circle.plane.origin = {0, 0, quad_on_top ? 0.0 : 5.0};
    const api::skin::PlanarProfile quad = quad_profile(l.corners, quad_on_top ? 5 : 0);
    const KernelResult<ShapeHandle> loft =
        loft_operation(quad_on_top ? std::vector{circle, quad} : std::vector{quad, circle}, false, 1,
                       kLoftConditionNone, 1, kLoftConditionNone, {});
    ASSERT_TRUE(loft) << loft.error().message;
    const LoftSlices slices(*loft, 5);
    const double inside = slices.volume_in_quadrant(0, 0);
    for (const BooleanKind kind : kinds) {
      SCOPED_TRACE(kind == BooleanKind::Intersect ? "intersection" : kind == BooleanKind::Union ? "union" : "cut");
      const double exact = kind == BooleanKind::Intersect ? inside
                           : kind == BooleanKind::Union   ? 1000 + slices.volume_in_quadrant(-100, -100) - inside
                                                          : 1000 - inside;
      expect_exact_on_both_meshes(*block, *loft, kind, exact);
    }
  }
}

void expect_loft_intersections_exact(std::span<const QuadLoft> lofts, bool quad_on_top) {
  const BooleanKind intersection[] = {BooleanKind::Intersect};
  expect_loft_booleans_exact(lofts, quad_on_top, intersection);
}

// Ruled lofts from a circle at z 0 to a rectangle at z 5 whose side lies in
// the block's side y = 0.
const QuadLoft kSectionSideLofts[] = {
    {"5 x 5 at x 1.5, circle (2, 2) r 2.5", {{{6.5, 0}, {6.5, 5}, {1.5, 5}, {1.5, 0}}}, {2, 2}, 2.5},
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizers make each row's slices and booleans long: they take
    // the first row alone.
    {"at x 1.375", {{{6.375, 0}, {6.375, 5}, {1.375, 5}, {1.375, 0}}}, {2, 2}, 2.5},
    {"r 2.4", {{{6.375, 0}, {6.375, 5}, {1.375, 5}, {1.375, 0}}}, {2, 2}, 2.4},
    {"6 x 5 at x 0.625, circle (3, 2)", {{{6.625, 0}, {6.625, 5}, {0.625, 5}, {0.625, 0}}}, {3, 2}, 2.5},
    {"5.5 x 5 at x 1.25", {{{6.75, 0}, {6.75, 5}, {1.25, 5}, {1.25, 0}}}, {2, 2}, 2.5},
    {"5 x 4.5", {{{6.375, 0}, {6.375, 4.5}, {1.375, 4.5}, {1.375, 0}}}, {2, 2}, 2.5},
    {"circle (2.25, 2)", {{{6.375, 0}, {6.375, 5}, {1.375, 5}, {1.375, 0}}}, {2.25, 2}, 2.5},
    {"circle (1.75, 2.25)", {{{6.375, 0}, {6.375, 5}, {1.375, 5}, {1.375, 0}}}, {1.75, 2.25}, 2.5},
    {"4 x 6 at x 2, circle (2.5, 2.25) r 2.6", {{{6, 0}, {6, 6}, {2, 6}, {2, 0}}}, {2.5, 2.25}, 2.6},
#endif
};

}  // namespace

// Ruled lofts from a circle at z 0 to a rectangle at z 5 whose side lies in
// the block's side y = 0, intersected with the block (0,0,0)–(10,10,10).
// The loft side from that rectangle side is outside the block between the
// two rulings from the circle's crossings of y = 0, which meet the top edge
// inside it; that edge is an edge of the loft alone. The meshes' crossings
// came up a ruling, met the edge at a mesh node short of the ruling's end
// and ran along it, and the node was neither cut where the ruling leaves
// the edge nor moved there in the crossing that ends at it: the pieces of
// the edge overlapped, the faces either side were bounded along the edge
// and back, and the bodies were refused or came out valid and wrong
// (108.387749587 where the loft's sides give 108.387741253, 120.609545663
// for 120.609589009). Each is now cut where its ruling leaves the edge.
TEST(BooleanOperation, RuledLoftsWithASectionSideInTheBlocksSideAreCutWhereTheirRulingsLeaveIt) {
  expect_loft_intersections_exact(kSectionSideLofts, true);
}

// The same lofts united with the block and cut from it. The rectangle's
// side lies in the block's side y = 0 and the rulings' ends cut it in three:
// the crossing of the loft side below it with the block's side came in
// those three pieces, the crossing of the loft's top with it came whole,
// and both went into the block's side, the whole one over the pieces. The
// intersection's piece of the block's side, between the rulings, is bounded
// by the middle piece alone; the union's and the cut's piece ran out along
// the outer pieces and back along the whole side. Their sews failed on
// every rung but the coarsest, whose crossing ran on from a ruling's end
// to the rectangle's corner and cut a sliver off the block's side: valid and
// off (r 2.4: union 8.2e-6 and cut 9.7e-6 short; 6 x 5 at x 0.625: union
// 6.0e-4 over), or refused on every rung. A crossing that earlier ones along
// one edge hold in pieces together is now a duplicate, as one that a single
// earlier crossing holds was.
TEST(BooleanOperation, RuledLoftsWithASectionSideInTheBlocksSideUniteAndCutExactly) {
  const BooleanKind kinds[] = {BooleanKind::Union, BooleanKind::Cut};
  expect_loft_booleans_exact(kSectionSideLofts, true, kinds);
#if !defined(__SANITIZE_ADDRESS__)
  const QuadLoft more[] = {
      {"5 x 5 at x 1.75", {{{6.75, 0}, {6.75, 5}, {1.75, 5}, {1.75, 0}}}, {2, 2}, 2.5},
      {"at x 1.625, r 2.4", {{{6.625, 0}, {6.625, 5}, {1.625, 5}, {1.625, 0}}}, {2, 2}, 2.4},
      {"circle (2.5, 1.875)", {{{6.375, 0}, {6.375, 5}, {1.375, 5}, {1.375, 0}}}, {2.5, 1.875}, 2.5},
      {"at x 1.5, circle (2, 1.75) r 2.3", {{{6.5, 0}, {6.5, 5}, {1.5, 5}, {1.5, 0}}}, {2, 1.75}, 2.3},
  };
  expect_loft_booleans_exact(more, true, kinds);
#endif
}

// Lofts from a square whose side lies in one of the block's sides (y = 0,
// or x = 0 in the last rows) to a circle five millimetres above that
// reaches out past that side, intersected with the block (0,0,0)–(10,10,10).
// The loft's side from the square's side in the block's face leaves that
// face along a ruling that starts inside the square's side, where the two
// surfaces touch. The meshes' crossing ran along the square's side and left
// it at a mesh node or cut across to the side's end: on the decision meshes
// the curve from the square's corner along its side and up the ruling
// bounded the block's face along the side and back (19 edges), on the
// reference ones another such curve left the small face beside the ruling
// with a loop the surface measure refused, and the body was measured by its
// meshes, 6.3e-7 low (165.553582 where its surfaces give 165.553686). Both
// now cut the side where the ruling starts and give the same body, measured
// by its surfaces.
TEST(BooleanOperation, LoftsWithASideInTheBlocksSideLeaveItWhereTheirSurfacesTouch) {
  const QuadLoft lofts[] = {
      {"5 x 5 at x 0.5, circle (0, 4) r 5", {{{5.5, 0}, {5.5, 5}, {0.5, 5}, {0.5, 0}}}, {0, 4}, 5},
#if !defined(__SANITIZE_ADDRESS__)
      // The sanitizers make each row's slices and booleans minutes long:
      // they take the first row alone.
      {"4 x 4 at x 0.5", {{{4.5, 0}, {4.5, 4}, {0.5, 4}, {0.5, 0}}}, {0, 4}, 5},
      {"6 x 6 at x 1, r 5.5", {{{7, 0}, {7, 6}, {1, 6}, {1, 0}}}, {0, 4}, 5.5},
      {"moved to x 2", {{{7, 0}, {7, 5}, {2, 5}, {2, 0}}}, {0, 4}, 5},
      {"r 4.5", {{{5.5, 0}, {5.5, 5}, {0.5, 5}, {0.5, 0}}}, {0, 4}, 4.5},
      {"side in x = 0", {{{0, 0.5}, {5, 0.5}, {5, 5.5}, {0, 5.5}}}, {4, 0}, 5},
      // Sides that run past the block's corner: the meshes' crossing ran
      // from that corner along the side to the square's corner and back.
      {"2 x 12 past the corner, side in x = 0", {{{2, -9.875}, {2, 2.125}, {0, 2.125}, {0, -9.875}}}, {1, -2.75}, 5},
      {"the same from its corner in the block", {{{0, 2.125}, {0, -9.875}, {2, -9.875}, {2, 2.125}}}, {1, -2.75}, 5},
      {"12 x 2 past the corner", {{{-9.875, 2}, {-9.875, 0}, {2.125, 0}, {2.125, 2}}}, {-2.75, 1}, 5},
      {"12 x 2 from its corner in the block", {{{2.125, 0}, {2.125, 2}, {-9.875, 2}, {-9.875, 0}}}, {-2.75, 1}, 5},
      {"3 x 10 past the corner, side in x = 0", {{{3, -7.5}, {3, 2.5}, {0, 2.5}, {0, -7.5}}}, {1.5, -2}, 4.8},
      {"3 x 10 from its corner in the block", {{{0, 2.5}, {0, -7.5}, {3, -7.5}, {3, 2.5}}}, {1.5, -2}, 4.8},
      {"10 x 3 past the corner, r 4.6", {{{2.5, 0}, {2.5, 3}, {-7.5, 3}, {-7.5, 0}}}, {-2, 1.5}, 4.6},
#endif
  };
  expect_loft_intersections_exact(lofts, false);
}

// Lofts from a circle at z 0 that reaches out of the block (0,0,0)–(10,10,10)
// across its sides x = 10 and y = 0 to a rectangle at z 5 whose side lies
// in the block's side x = 10, united with the block. The loft side from
// that rectangle side crosses the block's side along a ruling that meets
// the rectangle's side short of its corner; the meshes' crossing ran on to
// the corner and back along the side, the curve was cut at the corner, and
// the body came out 5.3e-5 mm³ short (1004.848904, where the loft's own
// sides give 1004.848957). Both meshes now cut the side where the ruling
// meets it.
TEST(BooleanOperation, LoftsWithASectionSideInsideTheBlocksSideMeetItWhereTheirSurfacesTouch) {
  const QuadLoft lofts[] = {
      {"5 x 6 from (10, 2), circle (8.5, 1) r 2", {{{10, 2}, {10, 8}, {5, 8}, {5, 2}}}, {8.5, 1}, 2},
#if !defined(__SANITIZE_ADDRESS__)
      {"from (5, 8)", {{{5, 8}, {5, 2}, {10, 2}, {10, 8}}}, {8.5, 1}, 2},
      {"r 2.2", {{{10, 2}, {10, 8}, {5, 8}, {5, 2}}}, {8.5, 1}, 2.2},
      {"circle (8.25, 1.25) r 2.25", {{{10, 2}, {10, 8}, {5, 8}, {5, 2}}}, {8.25, 1.25}, 2.25},
#endif
  };
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  for (const auto& l : lofts) {
    SCOPED_TRACE(l.name);
    api::skin::PlanarProfile circle;
    circle.outer = api::skin::CircleLoop{l.centre, l.r};
    const KernelResult<ShapeHandle> loft = loft_operation({circle, quad_profile(l.corners, 5)}, false, 1,
                                                          kLoftConditionNone, 1, kLoftConditionNone, {});
    ASSERT_TRUE(loft) << loft.error().message;
    // The block and the loft's part outside it: all of the loft less its
    // part in x <= 10, y >= 0 (the block holds the loft's x >= 0, y <= 10).
    const LoftSlices slices(*loft, 5);
    expect_exact_on_both_meshes(
        *block, *loft, BooleanKind::Union,
        1000 + slices.volume_in_quadrant(-100, -100) - slices.volume_in_quadrant(10, 0, true));
  }
}

// Ruled lofts from a circle at z 0 that reaches out of the block
// (0,0,0)–(10,10,10) across its side x = 10 to a rectangle at z 5 beyond the
// block's corner x = 0, y = 0, with the block. A loft side between the
// circle and a rectangle side crosses the block's face x = 0 in a curve
// bending like a circle of radius 16 that is not one: a circle fitted
// through three of its points passed the edge tolerance (1.27e-5 off the
// side where 1.28e-5 was allowed) and became the edge, the surface measure
// then held every face to its edges' vector area, a small side piece
// missed it, and the union was measured by its meshes, 1.1e-4 mm³ low
// (1193.0910321, where the loft's sides give 1193.0911420); from the
// rectangle's other corner it came out 1e-5 low. Such a crossing now keeps
// its own curve, and every body is measured by its surfaces.
struct CircleToRectangle {
  const char* name;
  api::skin::Point2 centre;
  double r;
  double x_far, y_near, y_far;  // the rectangle x x_far … −10, y y_far … y_near
  bool from_near;               // its path starts at (−10, y_near), else at (x_far, y_near)
};

void PrintTo(const CircleToRectangle& l, std::ostream* os) { *os << l.name; }

std::vector<CircleToRectangle> circle_to_rectangle_lofts() {
  return {
    {"circle (8.5, 5.5) r 2 to y -9.875 .. 0", {8.5, 5.5}, 2, -19.375, 0, -9.875, false},
        {"circle (8.5, 5) r 2.125 to y -9.875 .. -1", {8.5, 5}, 2.125, -19.375, -1, -9.875, false},
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizers make each row's slices and booleans long: they take
        // the first two rows alone.
        {"circle (8.25, 5.5) r 2", {8.25, 5.5}, 2, -19.375, 0, -9.875, false},
        {"circle (8.5, 6) r 2.25", {8.5, 6}, 2.25, -19.375, 0, -9.875, false},
        {"to x -18 .. -10", {8.5, 5.5}, 2, -18, 0, -9.875, false},
        {"from its corner (-10, 0)", {8.5, 5.5}, 2, -19.375, 0, -9.875, true},
        {"to y -8.5 .. -0.5", {8.5, 5.5}, 2, -19.375, -0.5, -8.5, false},
#endif
  };
}

// Each loft's slices and booleans are long under the sanitizers: the lofts
// run as tests of their own so that they can run side by side.
class RuledLoftCrossings : public ::testing::TestWithParam<CircleToRectangle> {};

TEST_P(RuledLoftCrossings, RuledLoftSidesCrossingABlocksFaceInNearCirclesKeepTheirCrossings) {
  const CircleToRectangle& l = GetParam();
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  SCOPED_TRACE(l.name);
  api::skin::PlanarProfile circle;
  circle.outer = api::skin::CircleLoop{l.centre, l.r};
  const QuadLoft::Corners corners =
      l.from_near ? QuadLoft::Corners{{{-10, l.y_near},
                                       {l.x_far, l.y_near},
                                       {l.x_far, l.y_far},
                                       {-10, l.y_far}}}
                  : QuadLoft::Corners{
                        {{l.x_far, l.y_near}, {l.x_far, l.y_far}, {-10, l.y_far}, {-10, l.y_near}}};
  const KernelResult<ShapeHandle> loft = loft_operation(
      {circle, quad_profile(corners, 5)}, true, 1, kLoftConditionNone, 1, kLoftConditionNone, {});
  ASSERT_TRUE(loft) << loft.error().message;
  // The block holds the loft's part in 0 <= x <= 10, y >= 0.
  const LoftSlices slices(*loft, 5);
  const double whole = slices.volume_in_quadrant(-100, -100);
  const double inside = slices.volume_in_quadrant(0, 0) - slices.volume_in_quadrant(10, 0);
  const struct {
    BooleanKind kind;
    double exact;
  } answers[] = {{BooleanKind::Union, 1000 + whole - inside},
                 {BooleanKind::Intersect, inside},
                 {BooleanKind::Cut, 1000 - inside}};
  for (const auto& a : answers) {
    SCOPED_TRACE(api::boolean_label(a.kind));
    expect_exact_on_both_meshes(*block, *loft, a.kind, a.exact);
  }
}

INSTANTIATE_TEST_SUITE_P(Lofts, RuledLoftCrossings,
                         ::testing::ValuesIn(circle_to_rectangle_lofts()));

// Ruled lofts between two circles of one radius, from z 0 to z 5, whose
// bottom circle has a vertex (where the side's quarter faces meet) a
// micrometre or two inside the block's face x = 0, with the block
// (0,0,0)–(10,10,10). The circle crosses the block's bottom edge that far
// from its vertex; the boolean takes the two for one vertex, at the
// circle's, while the piece of the block's edge it cut there still ends at
// the crossing. The bottom face's loop then misses itself by the gap, the
// surface measure refused the body, and its meshes read it low: the
// intersection from (1e-6, 1) r 2 to (9.875, 5) measured 56.8370316 on the
// decision meshes and 56.8370315 on the reference ones, where the loft's
// own sides give 56.8370325; the other rows and the unions came 1e-9 to
// 3.5e-8 low. Every body is now measured by its surfaces.
TEST(BooleanOperation, RuledLoftsWithACircleVertexBesideABlocksFaceMeasureTheirSurfaces) {
  const struct {
    api::skin::Point2 from, to;  // the circles' centres, at z 0 and z 5
    double r;
  } lofts[] = {
      {{1e-6, 1}, {9.875, 5}, 2},
#if !defined(__SANITIZE_ADDRESS__)
      // Under the sanitizers the slices take long: the first row alone.
      {{2e-6, 1}, {9.875, 5}, 2},
      {{1e-6, 1.5}, {9, 4}, 2.5},
#endif
  };
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  for (const auto& l : lofts) {
    SCOPED_TRACE("from (" + std::to_string(l.from.x) + ", " + std::to_string(l.from.y) + ") r " +
                 std::to_string(l.r));
    api::skin::PlanarProfile bottom, top;
    bottom.outer = api::skin::CircleLoop{l.from, l.r};
    top.outer = api::skin::CircleLoop{l.to, l.r};
    top.plane.origin = {0, 0, 5};
    const KernelResult<ShapeHandle> loft =
        loft_operation({bottom, top}, true, 1, kLoftConditionNone, 1, kLoftConditionNone, {});
    ASSERT_TRUE(loft) << loft.error().message;
    // The block holds the loft's part in 0 <= x <= 10, y >= 0.
    const LoftSlices slices(*loft, 5);
    const double inside = slices.volume_in_quadrant(0, 0) - slices.volume_in_quadrant(10, 0);
    expect_exact_on_both_meshes(*block, *loft, BooleanKind::Intersect, inside);
    expect_exact_on_both_meshes(*block, *loft, BooleanKind::Union,
                                1000 + slices.volume_in_quadrant(-100, -100) - inside);
  }
}

// Lofts from a rectangle whose side lies along an edge of the block
// (0,0,0)–(10,10,10) (x = 0 or y = 0 on its bottom, or x = 0 on the top of
// the block (0,0,−5)–(10,10,5), the circle then below it) to a circle five
// millimetres away, whose arc runs a little out of the block: the loft
// side from that rectangle side leaves the block's face at a few degrees
// along it (the angle given), and crosses it again along the ruling where
// its arc meets the face. On the decision meshes that straight side was one
// piece of the side's loop, and the triangulation fanned the grid's nodes
// beside it from one of its ends: the crossing ran through that end and
// ended on the wrong ruling's foot. The intersection measured 0.2433009
// where the loft's own sides give 0.2433651 (4.3°), an intersection at 1.4°
// came out invalid, unions lost an edge. Such a side's decision mesh is
// now made as its reference mesh is: each body is the same on both meshes
// and measures what the loft's sides give within 1e-9 of the block's
// volume (the slices' own reach on these thin bodies is about 3e-7 mm³).
// On the block's top at 1.4° both meshes' crossing met the edge between
// the two rulings' feet and ran along it past one of them only, and both
// ends of that run were cut at that one foot: the body lost the edge
// between the feet (0.0430443 where the sides give 0.0430916, cuts alike).
// From the outer corner at 1.4° the side's loop ends the straight edge a
// rounding (4e-32) off its grid line, and the decision mesh fanned again.
TEST(BooleanOperation, LoftSidesLeavingABlocksFaceAtAFewDegreesAreCutWhereTheirRulingsCrossIt) {
  struct EdgeLoft {
    const char* name;
    std::array<api::skin::Point2, 4> corners;  // counter-clockwise, from the corner the path starts at
    api::skin::Point2 centre;
    double r;
    bool top;  // the rectangle at z 5 on the block's top, the circle at z 0
  };
  using P = api::skin::Point2;
  const std::array<P, 4> in_x0{{{0, 1.5}, {0, 5.375}, {-9.875, 5.375}, {-9.875, 1.5}}};
  // Used only by the rows the sanitizers leave out.
  [[maybe_unused]] const std::array<P, 4> in_x0_from_outside{{{-9.875, 1.5}, {0, 1.5}, {0, 5.375}, {-9.875, 5.375}}};
  [[maybe_unused]] const std::array<P, 4> in_y0{{{1.5, 0}, {1.5, -9.875}, {5.375, -9.875}, {5.375, 0}}};
  const EdgeLoft lofts[] = {
      {"side in x = 0, 4.3°", in_x0, {-5.625, -4}, 6, false},
      {"on the top, side in x = 0, 1.4°", in_x0, {-5.875, -4}, 6, true},
#if !defined(__SANITIZE_ADDRESS__)
      // The sanitizers make each row's booleans and slices long: they take
      // the first two rows alone.
      {"side in x = 0, 1.4°", in_x0, {-5.875, -4}, 6, false},
      {"side in x = 0 from its outer corner, 1.4°", in_x0_from_outside, {-5.875, -4}, 6, false},
      {"on the top, side in x = 0, 2.9°", in_x0, {-5.75, -4}, 6, true},
      {"on the top from its outer corner, 1.4°", in_x0_from_outside, {-5.875, -4}, 6, true},
      {"on the top from its outer corner, 2.9°", in_x0_from_outside, {-5.75, -4}, 6, true},
      {"on the top, side in y = 0, 1.4°", in_y0, {-4, -5.875}, 6, true},
      {"side in x = 0, 2.9°", in_x0, {-5.75, -4}, 6, false},
      {"side in x = 0, 8.5°", in_x0, {-5.25, -4}, 6, false},
      {"side in x = 0 from its outer corner, 4.3°", in_x0_from_outside, {-5.625, -4}, 6, false},
      {"side in x = 0 from its outer corner, 2.9°", in_x0_from_outside, {-5.75, -4}, 6, false},
      {"8 x 3, circle r 4.75", {{{0, 2}, {0, 5}, {-8, 5}, {-8, 2}}}, {-4.5, -3}, 4.75, false},
      {"side in y = 0, 4.3°", in_y0, {-4, -5.625}, 6, false},
      {"side in y = 0 from its outer corner, 4.3°", {{{5.375, 0}, {1.5, 0}, {1.5, -9.875}, {5.375, -9.875}}},
       {-4, -5.625}, 6, false},
      {"on the top, side in x = 0, 4.3°", in_x0, {-5.625, -4}, 6, true},
      {"on the top from its outer corner, 4.3°", in_x0_from_outside, {-5.625, -4}, 6, true},
#endif
  };
  for (const EdgeLoft& l : lofts) {
    SCOPED_TRACE(l.name);
    api::skin::PlanarProfile circle;
    circle.outer = api::skin::CircleLoop{l.centre, l.r};
    circle.plane.origin = {0, 0, l.top ? 0.0 : 5.0};
    const api::skin::PlanarProfile rectangle = quad_profile(l.corners, l.top ? 5 : 0);
    const KernelResult<ShapeHandle> loft =
        loft_operation(l.top ? std::vector{circle, rectangle} : std::vector{rectangle, circle}, false, 1,
                       kLoftConditionNone, 1, kLoftConditionNone, {});
    ASSERT_TRUE(loft) << loft.error().message;
    const KernelResult<ShapeHandle> block =
        l.top ? box_operation({0, 0, -5}, {10, 10, 5}) : box_operation({0, 0, 0}, {10, 10, 10});
    ASSERT_TRUE(block) << block.error().message;
    // The block holds the loft's part in x ≥ 0, y ≥ 0.
    const LoftSlices slices(*loft, 5);
    const double inside = slices.volume_in_quadrant(0, 0), whole = slices.volume_in_quadrant(-100, -100);
    const struct {
      BooleanKind kind;
      double exact;
    } answers[] = {{BooleanKind::Intersect, inside},
                   {BooleanKind::Union, 1000 + whole - inside},
                   {BooleanKind::Cut, 1000 - inside}};
    for (const auto& a : answers) {
      SCOPED_TRACE(api::boolean_label(a.kind));
      expect_exact_on_both_meshes(*block, *loft, a.kind, a.exact, 1e-6);
    }
  }
}

// Two overlapping upright cylinders, their sides on revolved lines or on
// rational surfaces, in the frame of a model in inches drawn in millimetres
// and in the unit one: each answer has the faces, edges and vertices of the
// solid it is, whichever the sides are. Scaled by 25.4, the rational sides'
// decision meshes share row heights at which the sides' straight crossings
// came apart into pieces, and every piece became an edge of its own.
TEST(BooleanOperation, OverlappingCylindersWithRationalSidesKeepTheirEdges) {
  const double r1 = 1.0, r2 = 0.6, d = std::sqrt(0.65);
  // The lens both circles cover, over the heights both cylinders share.
  const double lens = r1 * r1 * std::acos((d * d + r1 * r1 - r2 * r2) / (2 * d * r1)) +
                      r2 * r2 * std::acos((d * d + r2 * r2 - r1 * r1) / (2 * d * r2)) -
                      0.5 * std::sqrt((r1 + r2 - d) * (d + r1 - r2) * (d - r1 + r2) * (d + r1 + r2));
  const double both = 1.5 * lens, va = 2.0 * kPi, vb = 0.72 * kPi;
  for (const double scale : {1.0, 25.4})
    for (const bool rational : {false, true}) {
      const std::string name = std::string(rational ? "rational" : "revolved") + " sides at scale " +
                               std::to_string(scale);
      const ShapeHandle a = body(solid::testing::cylinder(0, 0, scale, 0, 2 * scale, rational));
      const ShapeHandle b =
          body(solid::testing::cylinder(0.8 * scale, 0.1 * scale, 0.6 * scale, 0.5 * scale, 2 * scale, rational));
      const std::string side = rational ? "nurbs:4," : "";
      const std::string ends = rational ? "" : ",revolution:4";
      const struct {
        BooleanKind kind;
        std::string counts;
        double volume;
      } answers[] = {
          {BooleanKind::Union, "8 18 12 " + side + "plane:4" + ends, va + vb - both},
          {BooleanKind::Intersect, "6 12 8 " + side + "plane:2" + ends, both},
          {BooleanKind::Cut, "7 15 10 " + side + "plane:3" + ends, va - both},
      };
      for (const auto& answer : answers) {
        const KernelResult<ShapeHandle> r = boolean_operation(a, b, answer.kind);
        expect_valid_closed(r, name);
        if (!r) continue;
        const std::optional<ResultShape> got = result_shape(*r);
        ASSERT_TRUE(got) << name;
        EXPECT_EQ(got->counts, answer.counts) << name;
        const double volume = answer.volume * scale * scale * scale;
        EXPECT_NEAR(got->volume, volume, 1e-4 * volume) << name;
      }
    }
}

ShapeHandle plate_hole(int k) {
  return primitive_cylinder({10.0 + 20.0 * (k % 5), 12.5 + 25.0 * (k / 5), -1.0}, {0, 0, 1}, 2.0, 7.0);
}

// A 100 × 100 × 5 plate drilled by 20 holes of radius 2, cut after cut.
TEST(BooleanOperation, ADrilledPlateKeepsTheRecordedShape) {
  const LadderWatch watch;
  ShapeHandle plate = primitive_box({0, 0, 0}, {100, 100, 5});
  for (int k = 0; k < 20; ++k) {
    const KernelResult<ShapeHandle> r = boolean_operation(plate, plate_hole(k), BooleanKind::Cut);
    ASSERT_TRUE(r) << "hole " << k << ": " << r.error().message;
    plate = *r;
  }
  expect_recorded(recorded_results(), "plate minus 20 holes", plate, watch);
}

// ---- one thread and many

// The pool spreads a boolean's work over its threads and merges every
// answer in a fixed order, so the body is the same text, bit for bit, on
// one thread and on many. Each run starts with an empty face-mesh cache, so
// neither reads meshes the other made. Every crossing here has a closed
// form: a crossing divided by search is divided serially or over the pool
// as a timed probe of its first point decides, and the two divisions may
// differ in the last bits, so a slow run (a sanitizer's) could tell them
// apart by time alone.
// A ball drilled, bored or pinned by a tool whose crossing with the ball
// lies inside one lune of the ball (small bores, away from its seams): the
// lune is walked from a pole, where the sphere has no area element, and was
// taken for a sliver and dropped, so no shell closed.
TEST(BooleanOperation, ABallTakesBoresAndPinsOfEverySize) {
  const auto ball_volume = [](double r) { return 4.0 / 3.0 * kPi * r * r * r; };
  const auto bored = [](double ball, double bore) {
    return 4.0 / 3.0 * kPi * std::pow(ball * ball - bore * bore, 1.5);
  };
  // The cap of the ball of radius 50 above the bore of radius 3's mouth.
  const double mouth = std::sqrt(2500.0 - 9.0);
  const double cap = kPi * (50.0 - mouth) * (50.0 - mouth) * (100.0 + mouth) / 3.0;
  struct Case {
    std::string name;
    ShapeHandle ball, tool;
    BooleanKind kind;
    double volume;
    // Relative. The measure of a sphere face is extrapolated from two of
    // its meshes, which is exact on the ball's own grid but leaves a few
    // 1e-7 where a hole sits in the face beside a crossed seam.
    double tolerance = 1e-9;
  };
  std::vector<Case> cases;
  for (const double big : {10.0, 20.0, 30.0, 40.0, 100.0})
    for (const double small : {1.0, 2.0, 3.0, 5.0})
      cases.push_back({"ball " + std::to_string(big) + " bored " + std::to_string(small),
                       made(sphere_operation({0, 0, 0}, big)),
                       primitive_cylinder({0, 0, -2 * big}, {0, 0, 1}, small, 4 * big),
                       BooleanKind::Cut, bored(big, small)});
  // A ball turned from a half disc has its poles as vertices on the axis; a
  // thin bore's crossings lie nearer a pole than the next sample of the
  // profile on a big ball.
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  for (const double big : {100.0, 150.0, 200.0, 500.0})
    for (const double small : {1.0, 1.25})
      cases.push_back({"turned ball " + std::to_string(big) + " bored " + std::to_string(small),
                       testing::turned_about_z(
                           ops, testing::path_loop({0, -big}, {api::skin::ArcTo{{big, 0}, {0, big}},
                                                               api::skin::LineTo{{0, -big}}})),
                       primitive_cylinder({0, 0, -2 * big}, {0, 0, 1}, small, 4 * big),
                       BooleanKind::Cut, bored(big, small)});
  const ShapeHandle ball = made(sphere_operation({0, 0, 0}, 50.0));
  const core::Vector3 diagonal = core::normalize(core::Vector3(1, 1, 1));
  const Case more[] = {
      {"bore along x", ball, primitive_cylinder({-100, 0, 0}, {1, 0, 0}, 3, 200), BooleanKind::Cut,
       bored(50, 3)},
      {"bore along the diagonal", ball,
       primitive_cylinder(Point3(0, 0, 0) - 100.0 * diagonal, diagonal, 3, 200), BooleanKind::Cut,
       bored(50, 3)},
      {"bore off the centre at (20, 5)", ball, primitive_cylinder({20, 5, -100}, {0, 0, 1}, 3, 200),
       BooleanKind::Cut, 521025.94382576061},
      {"bore off the centre at (-7, 11)", ball,
       primitive_cylinder({-7, 11, -100}, {0, 0, 1}, 2, 200), BooleanKind::Cut, 522386.15617762179,
       1e-6},
      {"blind bore from the top to the centre", ball,
       primitive_cylinder({0, 0, 0}, {0, 0, 1}, 3, 100), BooleanKind::Cut,
       ball_volume(50) - 9 * kPi * mouth - cap},
      {"square bar 6 x 6 through", ball, primitive_box({-3, -3, -100}, {3, 3, 100}),
       BooleanKind::Cut, 520003.09923431721},
      {"square bar 3 x 3 through", ball, primitive_box({-1.5, -1.5, -100}, {1.5, 1.5, 100}),
       BooleanKind::Cut, 522699.04565502701},
      {"pin from the centre to z 80", ball, primitive_cylinder({0, 0, 0}, {0, 0, 1}, 3, 80),
       BooleanKind::Union, ball_volume(50) + 9 * kPi * (80 - mouth) - cap},
      {"ball and bore one rounding apart",
       made(sphere_operation({0, 0, 0}, std::nextafter(50.0, 100.0))),
       primitive_cylinder({0, 0, -100}, {0, 0, 1}, std::nextafter(3.0, 0.0), 200), BooleanKind::Cut,
       bored(std::nextafter(50.0, 100.0), std::nextafter(3.0, 0.0))},
  };
  cases.insert(cases.end(), std::begin(more), std::end(more));
  for (const Case& c : cases) {
    const KernelResult<ShapeHandle> r = boolean_operation(c.ball, c.tool, c.kind);
    expect_valid_closed(r, c.name);
    if (!r) continue;
    EXPECT_NEAR(mass_properties_operation(*r)->volume, c.volume, c.tolerance * c.volume) << c.name;
  }
}

TEST(BooleanOperation, ResultsAreTheSameBitForBitOnOneThreadAndOnMany) {
  const ShapeHandle z_cylinder = primitive_cylinder({0, 0, -5}, {0, 0, 1}, 2.0, 10.0);
  const ShapeHandle x_cylinder = primitive_cylinder({-5, 0, 0}, {1, 0, 0}, 1.5, 10.0);
  std::vector<ShapeHandle> holes;
  for (int k = 0; k < 20; ++k) holes.push_back(plate_hole(k));
  const ShapeHandle plate = primitive_box({0, 0, 0}, {100, 100, 5});
  const ShapeHandle twenty = made(merge_bodies_operation(holes));
  struct Case {
    const char* name;
    ShapeHandle a;
    std::vector<ShapeHandle> tools;  // one cut or union after another
    BooleanKind kind;
  };
  const Case cases[] = {
      {"box minus through cylinder", primitive_box({0, 0, 0}, {10, 10, 10}),
       {primitive_cylinder({5, 5, -1}, {0, 0, 1}, 2.0, 12.0)}, BooleanKind::Cut},
      {"crossing cylinders united", z_cylinder, {x_cylinder}, BooleanKind::Union},
      {"plate minus a body of 20 cylinders", plate, {twenty}, BooleanKind::Cut},
      {"plate minus 4 holes one after another", plate, {holes[0], holes[1], holes[6], holes[7]},
       BooleanKind::Cut},
  };
  const auto run = [](const Case& c, int threads) {
    meshing::clear_face_mesh_cache();
    std::string text;
    tbb::task_arena(threads).execute([&] {
      ShapeHandle so_far = c.a;
      for (const ShapeHandle& tool : c.tools) {
        const KernelResult<ShapeHandle> r = boolean_operation(so_far, tool, c.kind);
        if (!r) {
          text = "refused: " + r.error().message;
          return;
        }
        so_far = *r;
      }
      const KernelResult<std::string> t = serialize_body_operation(so_far);
      text = t ? *t : "no text: " + t.error().message;
    });
    return text;
  };
  const int many = std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
  for (const Case& c : cases) {
    const std::string one = run(c, 1);
    EXPECT_EQ(one.rfind("refused", 0), std::string::npos) << c.name << ": " << one;
    EXPECT_TRUE(one == run(c, many)) << c.name;
  }
}

// ---- cut after cut

// A face's whole value: the identity streams of its surface and of every
// edge curve, every vertex point's bits and the orientations.
std::vector<std::byte> face_value(const topology::Face& face) {
  geometry::IdentityBytes bytes;
  geometry::write_identity(face.surface(), bytes);
  const auto put = [&](double x) { bytes.write_bytes(std::as_bytes(std::span(&x, 1))); };
  put(face.orientation() ? 1.0 : 0.0);
  for (const topology::Wire& wire : face.boundaries())
    for (const topology::Edge& edge : wire) {
      geometry::write_identity(edge.curve(), bytes);
      put(edge.orientation() ? 1.0 : 0.0);
      for (const topology::Vertex& v : {edge.front(), edge.back()}) {
        put(v.point().x);
        put(v.point().y);
        put(v.point().z);
      }
    }
  return bytes.bytes();
}

const Solid& solid_of(const ShapeHandle& h) { return *solid_from_shape(h).value(); }

// Whether every vertex of the face lies farther than `clear` from the
// vertical line through (x, y) in x or in y.
bool away_from(const topology::Face& face, double x, double y, double clear) {
  double lo_x = 1e300, hi_x = -1e300, lo_y = 1e300, hi_y = -1e300;
  for (const topology::Wire& wire : face.boundaries())
    for (const topology::Edge& edge : wire)
      for (const topology::Vertex& v : {edge.front(), edge.back()}) {
        lo_x = std::min(lo_x, v.point().x), hi_x = std::max(hi_x, v.point().x);
        lo_y = std::min(lo_y, v.point().y), hi_y = std::max(hi_y, v.point().y);
      }
  return lo_x > x + clear || hi_x < x - clear || lo_y > y + clear || hi_y < y - clear;
}

// The plate drilled hole after hole equals the plate cut once by all 20
// tools as one body, and every face a cut does not reach (the four sides,
// the walls of the holes before) comes out of it with the very values it
// went in with: the normalisation's round trip changes no bit.
TEST(BooleanOperation, HoleAfterHoleEqualsOneCutAndLeavesUntouchedFacesBitForBit) {
  const ShapeHandle blank = primitive_box({0, 0, 0}, {100, 100, 5});
  ShapeHandle plate = blank;
  std::vector<ShapeHandle> tools;
  for (int k = 0; k < 20; ++k) {
    tools.push_back(plate_hole(k));
    const KernelResult<ShapeHandle> r = boolean_operation(plate, tools.back(), BooleanKind::Cut);
    ASSERT_TRUE(r) << "hole " << k << ": " << r.error().message;
    std::set<std::vector<std::byte>> after;
    for (const Shell& shell : solid_of(*r).boundaries())
      for (const topology::Face& face : shell.faces) after.insert(face_value(face));
    std::size_t untouched = 0;
    for (const Shell& shell : solid_of(plate).boundaries())
      for (const topology::Face& face : shell.faces) {
        if (!away_from(face, 10.0 + 20.0 * (k % 5), 12.5 + 25.0 * (k / 5), 5.0)) continue;
        ++untouched;
        EXPECT_TRUE(after.contains(face_value(face))) << "hole " << k;
      }
    EXPECT_EQ(untouched, 4u + 4u * static_cast<std::size_t>(k)) << "hole " << k;
    plate = *r;
  }
  const KernelResult<ShapeHandle> all_tools = merge_bodies_operation(tools);
  ASSERT_TRUE(all_tools) << all_tools.error().message;
  const KernelResult<ShapeHandle> once = boolean_operation(blank, *all_tools, BooleanKind::Cut);
  ASSERT_TRUE(once) << once.error().message;
  const std::optional<ResultShape> sequential = result_shape(plate), single = result_shape(*once);
  ASSERT_TRUE(sequential && single);
  EXPECT_EQ(sequential->counts, single->counts);
  EXPECT_NEAR(sequential->volume, single->volume, 1e-9 * single->volume);
  EXPECT_TRUE(validity_check(solid_of(plate), {}).valid);
}

// A plate cut again meets the faces the cut before left untouched as that
// cut met them: the face-mesh cache answers them, for the boolean and for
// its volume check. The same cut repeated meshes nothing; a plate whose
// coordinates moved by an ulp, or measured at another tolerance, is meshed
// afresh.
TEST(BooleanOperation, ACutAgainReusesTheFaceMeshesOfTheCutBeforeAndNothingElse) {
  const auto cut = [](const ShapeHandle& plate, int hole) {
    const KernelResult<ShapeHandle> r = boolean_operation(plate, plate_hole(hole), BooleanKind::Cut);
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : plate;
  };
  const ShapeHandle twice = cut(cut(primitive_box({0, 0, 0}, {100, 100, 5}), 0), 1);
  std::size_t untouched = 0;
  for (const topology::Face& face : solid_of(twice).boundaries().front().faces)
    untouched += away_from(face, 50.0, 12.5, 5.0) ? 1 : 0;
  EXPECT_EQ(untouched, 12u);  // the four sides and the walls of two holes
  const auto meshed_by = [](const auto& work) {
    const std::uint64_t before = meshing::face_mesh_cache_counts().meshed;
    work();
    return meshing::face_mesh_cache_counts().meshed - before;
  };
  const std::uint64_t warm = meshed_by([&] { cut(twice, 2); });
  EXPECT_EQ(meshed_by([&] { cut(twice, 2); }), 0u);
  meshing::clear_face_mesh_cache();
  const std::uint64_t cold = meshed_by([&] { cut(twice, 2); });
  // At least the four sides, met unchanged since the blank; a wall is met
  // unchanged once the cut that made it has settled its seams.
  EXPECT_GE(cold, warm + 4) << "cold " << cold << ", warm " << warm;

  // Every coordinate × (1 + 2^-52): the nonzero ones move by an ulp or two.
  const std::size_t plate_faces = solid_of(twice).boundaries().front().faces.size();
  const Solid nudged = transform_solid(solid_of(twice), core::Matrix4::from_scale(1.0 + 0x1p-52));
  EXPECT_GE(meshed_by([&] { cut(make_solid_handle(nudged), 2); }), plate_faces);
  const std::span<const Shell> shells = solid_of(twice).boundaries();
  // A volume is summed over a plane face's loops: only the curved faces are
  // meshed at the other tolerance.
  std::size_t curved_faces = 0;
  for (const topology::Face& face : shells.front().faces)
    curved_faces += face.surface_handle().read([](const geometry::Surface& s) {
      return std::holds_alternative<geometry::Plane>(s.kind) ? 0 : 1;
    });
  EXPECT_GE(curved_faces, 2u);
  EXPECT_EQ(meshed_by([&] { solids_mesh_volume(shells, 0.5); }), curved_faces);
  EXPECT_EQ(meshed_by([&] { solids_mesh_volume(shells, 0.5); }), 0u);
}

// The ladder measures a plate's result with the exact seams the body handed
// out has: every face of the drilled plate is one its volume check met with
// the same values, so the next cut finds their meshes remembered (a check on
// the unfinished result met the new hole's seams as intersection curves).
TEST(BooleanOperation, TheVolumeCheckMeasuresTheFacesOfTheBodyHandedOut) {
  const KernelResult<ShapeHandle> once =
      boolean_operation(primitive_box({0, 0, 0}, {100, 100, 5}), plate_hole(0), BooleanKind::Cut);
  ASSERT_TRUE(once) << once.error().message;
  std::set<std::vector<std::byte>> measured;
  std::mutex measured_mutex;  // the ladder measures its operands and result side by side
  const LadderWorkFactory recording = [&](const BooleanOperator& op, const LadderOperands& operands) {
    LadderWork work = pipeline_ladder_work(op, operands);
    work.volume = [&measured, &measured_mutex, inner = work.volume](std::span<const Shell> shells,
                                                                     double chord, bool normalized) {
      {
        const std::lock_guard<std::mutex> lock(measured_mutex);
        for (const Shell& shell : shells)
          for (const topology::Face& face : shell.faces) measured.insert(face_value(face));
      }
      return inner(shells, chord, normalized);
    };
    return work;
  };
  const KernelResult<ShapeHandle> twice =
      boolean_operation_with(*once, plate_hole(1), BooleanKind::Cut, recording);
  ASSERT_TRUE(twice) << twice.error().message;
  std::size_t crossings = 0;
  for (const topology::Face& face : solid_of(*twice).boundaries().front().faces) {
    EXPECT_TRUE(measured.contains(face_value(face)));
    for (const topology::Wire& wire : face.boundaries())
      for (const topology::Edge& edge : wire)
        crossings += std::holds_alternative<geometry::IntersectionCurve>(edge.curve().kind) ? 1 : 0;
  }
  EXPECT_EQ(crossings, 0u);  // the seams are arcs, and were measured so
}

TEST(BooleanOperation, RefusalsNameTheCauseWithAdvice) {
  const struct {
    const char* name;
    ShapeHandle a, b;
    BooleanKind kind;
    const char* message_start;
    std::string_view hint;
  } cases[] = {
      {"a box face tangent to a cylinder", box({-3, -1, 2}, {2, 1, 5}),
       body(solid::testing::cylinder(0, 0, 2, 0, 3)), BooleanKind::Cut,
       "boolean cut failed: face 5 of the first body (planar) is tangent to face 2 of the second body "
       "(cylinder, radius 2.0000) along the line from (2.0000, 0.0000, ",
       "move the bodies apart or let them overlap (e.g. by 0.01 mm) so the faces cross instead of "
       "touching"},
      {"identical cylinders cut", body(solid::testing::cylinder(0, 0, 1, 0, 2)),
       body(solid::testing::cylinder(0, 0, 1, 0, 2)), BooleanKind::Cut,
       "boolean cut: the result is empty (the tool covers the whole body)", ""},
      {"boxes apart intersected", box({0, 0, 0}, {1, 1, 1}), box({2, 0, 0}, {3, 1, 1}),
       BooleanKind::Intersect, "boolean intersect: the result is empty (the bodies do not overlap)", ""},
      {"boxes face to face intersected", box({0, 0, 0}, {1, 1, 1}), box({1, 0, 0}, {2, 1, 1}),
       BooleanKind::Intersect, "boolean intersect: the result is empty (the bodies do not overlap)", ""},
  };
  for (const auto& c : cases) {
    const KernelResult<ShapeHandle> r = boolean_operation(c.a, c.b, c.kind);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message.rfind(c.message_start, 0), 0u) << c.name << ": " << r.error().message;
    EXPECT_EQ(r.error().hint.value_or(""), c.hint) << c.name << ": " << r.error().message;
    EXPECT_EQ(r.error().kind, KernelErrorKind::Invalid) << c.name;
  }
}

TEST(BooleanOperation, OperandsThatAreNoSolidComeBackRefusedBeforeAnything) {
  const ShapeHandle face = make_face_handle(solid::testing::box({0, 0, 0}, {1, 1, 1})[0]);
  const ShapeHandle cube = box({0, 0, 0}, {1, 1, 1});
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  for (const auto& [a, b] : {std::pair{face, cube}, std::pair{cube, face}}) {
    const KernelResult<ShapeHandle> r = boolean_operation(a, b, BooleanKind::Cut);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kFaceNotSolidMessage);
  }
}

// A ladder whose work stops or raises the token inside, through the whole
// operation frame.
LadderWorkFactory scripted(std::function<void()> inside) {
  return [inside](const BooleanOperator& op, const LadderOperands& operands) {
    LadderWork work = pipeline_ladder_work(op, operands);
    work.attempt = [inside, real = work.attempt](bool normalized, double tol) {
      inside();
      return real(normalized, tol);
    };
    return work;
  };
}

TEST(BooleanOperation, CancellationAndStopsInsideTheLadder) {
  const ShapeHandle a = box({0, 0, 0}, {2, 2, 2}), b = box({1, 1, 1}, {3, 3, 3});
  {
    // Raised while a rung runs, after it has produced a valid body.
    const CancelToken token = CancelToken::make();
    const CancelScope scope(token);
    const KernelResult<ShapeHandle> r =
        boolean_operation_with(a, b, BooleanKind::Union, scripted([token] { token.cancel(); }));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), cancelled_error());
  }
  {
    // A stop in every attempt: the coarse fallback still answers.
    const KernelResult<ShapeHandle> r = boolean_operation_with(
        a, b, BooleanKind::Intersect, scripted([] { throw base::KernelPanic("inside"); }));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_NEAR(mass_properties_operation(*r)->volume, 1.0, 1e-6);
  }
}

// A ladder whose every rung answers both operands as two shells, unmerged
// and running inside each other: no rung's body is handed out, for a union
// nor for a cut (whose volume is made to read plausible), and the coarse
// last attempt on the real operands answers the real body.
TEST(BooleanOperation, RungsWhoseShellsRunInsideEachOtherAreNotHandedOut) {
  const ShapeHandle a = box({0, 0, 0}, {2, 2, 2}), b = box({1, 1, 1}, {3, 3, 3});
  const LadderWorkFactory unmerged = [](const BooleanOperator& op, const LadderOperands& operands) {
    LadderWork work = pipeline_ladder_work(op, operands);
    work.attempt = [&operands](bool normalized, double) -> BooleanAttemptResult {
      const Solid& x = normalized ? operands.norm_a : operands.a;
      const Solid& y = normalized ? operands.norm_b : operands.b;
      return {BooleanSolid::ok(Solid::new_unchecked({x.boundaries()[0], y.boundaries()[0]})), {}};
    };
    return work;
  };
  const LadderWorkFactory unmerged_plausible_cut = [&](const BooleanOperator& op, const LadderOperands& operands) {
    LadderWork work = unmerged(op, operands);
    work.volume = [](std::span<const Shell>, double, bool) { return 8.0; };
    return work;
  };
  const struct {
    BooleanKind kind;
    const LadderWorkFactory& work;
    double volume;
  } cases[] = {{BooleanKind::Union, unmerged, 15.0}, {BooleanKind::Cut, unmerged_plausible_cut, 7.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(api::boolean_label(c.kind));
    const KernelResult<ShapeHandle> r = boolean_operation_with(a, b, c.kind, c.work);
    ASSERT_TRUE(r) << r.error().message;
    const Solid& s = *solid_from_shape(*r).value();
    EXPECT_EQ(s.boundaries().size(), 1u);
    const ValidityReport report = validity_check(s, {});
    EXPECT_TRUE(report.valid) << report.message.value_or("");
    EXPECT_NEAR(mass_properties_operation(*r)->volume, c.volume, 1e-9);
  }
}

// Bodies that share part of their shape: a rod cut across its middle by a
// coaxial tool of its own radius, pieces that touch at a corner or along
// part of an edge, cylinders tangent along a line. Each comes back as a
// valid body of two pieces with their summed volume, in any placement. The
// rod was once the whole rod with the tool as a void against its wall, the
// volume right and the body wrong, then refused; the validity check took a
// touching piece for a void of the other when its probe point was a corner
// lying on the other piece.
TEST(BooleanOperation, BodiesSharingPartOfTheirShapeGiveAValidBody) {
  const auto moved = [](const ShapeHandle& x, const core::Matrix4& m) { return made(transform_operation(x, m)); };
  const core::Vector3 far(1000, -2000, 500);
  const core::Matrix4 at_far = core::Matrix4::from_translation(far);
  const core::Matrix4 none = core::Matrix4::identity();
  // The unit cube turned so that its corner at the origin points down, and
  // turned 45 degrees about its edge along x.
  const core::Vector3 d = core::normalize(core::Vector3(1, 1, 1));
  const core::Matrix4 on_corner =
      core::Matrix4::from_axis_angle(core::normalize(core::cross(d, core::Vector3(0, 0, 1))), std::acos(d.z));
  const core::Matrix4 on_edge = core::Matrix4::from_axis_angle({1, 0, 0}, kPi / 4);
  const auto cube = [&](const core::Matrix4& turn, const core::Matrix4& place) {
    return moved(primitive_box({0, 0, 0}, {1, 1, 1}), core::Matrix4::mul(place, turn));
  };
  const auto plate = [&](const core::Matrix4& place) { return moved(primitive_box({-2, -2, -1}, {2, 2, 0}), place); };
  // A rod of radius r and length h along z, cut by the tool of its radius
  // over its middle 60 %.
  const auto rod_cut = [](double r, double h) {
    return std::pair{primitive_cylinder({0, 0, 0}, {0, 0, 1}, r, h),
                     primitive_cylinder({0, 0, 0.2 * h}, {0, 0, 1}, r, 0.6 * h)};
  };
  const auto rod_left = [](double r, double h) { return 0.4 * kPi * r * r * h; };
  struct Case {
    std::string name;
    std::pair<ShapeHandle, ShapeHandle> operands;
    BooleanKind kind;
    std::optional<std::string> refusal;  // else a body of two pieces of this volume
    double volume = 0.0;
    // A plane cut across a cylinder measures to a few millionths.
    double precision = 1e-6;
  };
  const Case cases[] = {
      {"rod r 5 h 10 cut across its middle", rod_cut(5, 10), BooleanKind::Cut, std::nullopt,
       rod_left(5, 10), 1e-5},
      {"rod r 4 h 10 cut across its middle", rod_cut(4, 10), BooleanKind::Cut, std::nullopt,
       rod_left(4, 10), 1e-5},
      {"rod r 10 h 20 cut across its middle", rod_cut(10, 20), BooleanKind::Cut, std::nullopt,
       rod_left(10, 20), 1e-5},
      {"rod r 5 h 12 cut across its middle", rod_cut(5, 12), BooleanKind::Cut, std::nullopt,
       rod_left(5, 12), 1e-5},
      {"rod r 5 h 30 cut across its middle", rod_cut(5, 30), BooleanKind::Cut, std::nullopt,
       rod_left(5, 30), 1e-5},
      {"cubes along an edge, raised 0.1",
       {primitive_box({0, 0, 0}, {1, 1, 1}), primitive_box({1, 1, 0.1}, {2, 2, 1.1})}, BooleanKind::Union,
       std::nullopt, 2.0},
      {"cubes along an edge, raised 0.5",
       {primitive_box({0, 0, 0}, {1, 1, 1}), primitive_box({1, 1, 0.5}, {2, 2, 1.5})}, BooleanKind::Union,
       std::nullopt, 2.0},
      {"cube on a corner on a plate", {plate(none), cube(on_corner, none)}, BooleanKind::Union, std::nullopt, 17.0},
      {"cube on a corner on a plate, far out", {plate(at_far), cube(on_corner, at_far)}, BooleanKind::Union,
       std::nullopt, 17.0},
      {"tilted cube on an edge on a plate", {plate(none), cube(on_edge, none)}, BooleanKind::Union, std::nullopt,
       17.0},
      {"tangent parallel cylinders, far out",
       {primitive_cylinder(Point3(0, 0, 0) + far, {0, 0, 1}, 1, 2),
        primitive_cylinder(Point3(-2, 0, 0) + far, {0, 0, 1}, 1, 1)},
       BooleanKind::Union, std::nullopt, 3 * kPi},
  };
  for (const Case& c : cases) {
    const KernelResult<ShapeHandle> r = boolean_operation(c.operands.first, c.operands.second, c.kind);
    if (c.refusal) {
      ASSERT_FALSE(r) << c.name << ": answered " << mass_properties_operation(*r)->volume;
      EXPECT_EQ(r.error().message, *c.refusal) << c.name;
      EXPECT_EQ(r.error().hint, std::string(kCurvedOverlapHint)) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    const Solid& s = *solid_from_shape(*r).value();
    const ValidityReport report = validity_check(s, {});
    EXPECT_TRUE(report.valid) << c.name << ": " << report.message.value_or("");
    EXPECT_EQ(s.boundaries().size(), 2u) << c.name;
    EXPECT_NEAR(mass_properties_operation(*r)->volume, c.volume, c.precision * c.volume) << c.name;
    EXPECT_EQ(piece_count_operation(*r).value().size(), 2u) << c.name;
    const KernelResult<std::string> step = export_step(std::vector<ShapeHandle>{*r}, "pieces");
    ASSERT_TRUE(step) << c.name << ": " << step.error().message;
    std::size_t solids = 0;
    for (std::size_t at = step->find("MANIFOLD_SOLID_BREP"); at != std::string::npos;
         at = step->find("MANIFOLD_SOLID_BREP", at + 1))
      ++solids;
    EXPECT_EQ(solids, 2u) << c.name;
  }
}

// Coaxial cylinders of one radius, the commonest coincidence in mechanical
// parts: a pin shortened or cut through by a tool of its own radius, a pin
// standing on a plate shortened, two equal rods on one axis united or
// intersected, along any axis, far out and moved by the body transform. Each answer is the exact body:
// valid, of the closed-form volume, every curved face on the rods' own
// cylinder (none on a neighbouring one) and as many plane faces square to
// the axis as its pieces have caps. Refused with the kernel's sentence:
// a bore deepened by a tool of its radius (the tool runs both inside the
// bore and through the block), and a pin with a thin collar the tool cuts
// off its core (the collar ends inside the gap the answer would need).
TEST(BooleanOperation, CoaxialCylindersOfOneRadiusGiveTheExactBody) {
  const auto on = [](core::Vector3 axis, Point3 base) {
    return [axis = core::normalize(axis), base](double r, double from, double to) {
      return primitive_cylinder(base + from * axis, axis, r, to - from);
    };
  };
  const auto z = on({0, 0, 1}, {0, 0, 0});
  const auto x = on({1, 0, 0}, {0, 0, 0});
  const auto far = on({0, 0, 1}, {1000, -2000, 500});
  const auto tilted = on({1, 1, 2}, {3, -1, 2});
  const auto rod = [](double r, double length) { return kPi * r * r * length; };
  // Turned 30 degrees about x and moved far out by the body transform.
  const core::Matrix4 placed = core::Matrix4::mul(core::Matrix4::from_translation({1000, -2000, 500}),
                                                  core::Matrix4::from_axis_angle({1, 0, 0}, kPi / 6));
  const auto moved = [&](const ShapeHandle& body) { return made(transform_operation(body, placed)); };
  const ShapeHandle pin_on_plate =
      made(boolean_operation(primitive_box({-10, -10, -2}, {10, 10, 0}), z(5, -1, 14), BooleanKind::Union));
  struct Case {
    const char* name;
    ShapeHandle a, b;
    BooleanKind kind;
    double volume;
    std::size_t pieces;
    std::size_t caps;  // plane faces square to the axis
  };
  const Case cases[] = {
      {"pin shortened at its end", z(5, 0, 14), z(5, 6, 14), BooleanKind::Cut, rod(5, 6), 1, 2},
      {"pin cut across its middle", z(5, 0, 20), z(5, 6, 14), BooleanKind::Cut, rod(5, 12), 2, 4},
      {"tool longer than the pin", z(5, 0, 14), z(5, 6, 30), BooleanKind::Cut, rod(5, 6), 1, 2},
      {"tool from below the pin", z(5, 0, 14), z(5, -5, 6), BooleanKind::Cut, rod(5, 8), 1, 2},
      {"pin on a plate shortened", pin_on_plate, z(5, 6, 14), BooleanKind::Cut, 800 + rod(5, 6), 1, 3},
      {"equal rods overlapping, united", z(5, 0, 10), z(5, 6, 20), BooleanKind::Union, rod(5, 20), 1, 2},
      {"equal rods overlapping, intersected", z(5, 0, 10), z(5, 6, 20), BooleanKind::Intersect, rod(5, 4), 1, 2},
      {"pin along x shortened", x(5, 0, 14), x(5, 6, 14), BooleanKind::Cut, rod(5, 6), 1, 2},
      {"pin far out shortened", far(5, 0, 14), far(5, 6, 14), BooleanKind::Cut, rod(5, 6), 1, 2},
      {"pin r 4 cut across its middle", z(4, 0, 20), z(4, 6, 14), BooleanKind::Cut, rod(4, 12), 2, 4},
      {"pin r 10 shortened", z(10, 0, 30), z(10, 12, 30), BooleanKind::Cut, rod(10, 12), 1, 2},
      {"tilted pin shortened", tilted(5, 0, 14), tilted(5, 6, 14), BooleanKind::Cut, rod(5, 6), 1, 2},
      {"pin shortened, both moved", moved(z(5, 0, 14)), moved(z(5, 6, 14)), BooleanKind::Cut, rod(5, 6), 1, 2},
      {"tilted rods united", tilted(3, 0, 10), tilted(3, 4, 12), BooleanKind::Union, rod(3, 12), 1, 2},
  };
  for (const Case& c : cases) {
    const KernelResult<ShapeHandle> r = boolean_operation(c.a, c.b, c.kind);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    const Solid& s = *solid_from_shape(*r).value();
    const ValidityReport report = validity_check(s, {});
    EXPECT_TRUE(report.valid) << c.name << ": " << report.message.value_or("");
    // A plane cut across a cylinder measures to a few millionths.
    EXPECT_NEAR(mass_properties_operation(*r)->volume, c.volume, 1e-5 * c.volume) << c.name;
    EXPECT_EQ(s.boundaries().size(), c.pieces) << c.name;
    // The tool's wall: its faces after the first cap.
    const AnalyticForm wall = analytic_face_form(solid_from_shape(c.b).value()->boundaries()[0].faces[1], 1.0).value();
    std::size_t caps = 0;
    for (const Shell& shell : s.boundaries())
      for (const topology::Face& face : shell.faces) {
        if (const std::optional<AnalyticForm> form = analytic_face_form(face, 1.0)) {
          EXPECT_TRUE(same_curved_surface(*form, wall, 1e-7)) << c.name << ": radius " << form->radius;
          continue;
        }
        const std::vector<FacePlane> planes = face_planes(std::vector<Shell>{Shell{{face}}});
        ASSERT_TRUE(planes[0].plane) << c.name;
        if (std::abs(std::abs(core::dot(planes[0].normal, wall.axis)) - 1.0) <= 1e-12) ++caps;
      }
    EXPECT_EQ(caps, c.caps) << c.name;
  }

  // The bore runs 5 deep from the top of a block 10 high; the tool of its
  // radius reaches from the bore down to 2 above the floor. The collar,
  // 0.06 thick and 0.5 high, sits on a pin the tool bores out over z 6..14:
  // too little volume for the volume check to miss.
  const ShapeHandle bored = made(boolean_operation(primitive_box({-10, -10, 0}, {10, 10, 10}), z(5, 5, 15),
                                                   BooleanKind::Cut));
  const ShapeHandle collared = made(boolean_operation(z(5, 0, 14), z(5.06, 8, 8.5), BooleanKind::Union));
  const struct {
    const char* name;
    ShapeHandle a, b;
  } refused[] = {{"bore deepened", bored, z(5, 2, 8)}, {"collar cut off its pin", collared, z(5, 6, 14)}};
  for (const auto& c : refused) {
    const KernelResult<ShapeHandle> r = boolean_operation(c.a, c.b, BooleanKind::Cut);
    ASSERT_FALSE(r) << c.name << ": answered " << mass_properties_operation(*r)->volume;
    EXPECT_EQ(r.error().message,
              "boolean cut failed: the bodies share part of a curved face (the same sphere, cylinder, cone or "
              "torus) and only partly overlap there; the kernel cannot split coincident curved faces yet")
        << c.name;
    EXPECT_EQ(r.error().hint, std::string(kCurvedOverlapHint)) << c.name;
  }
}

// A ring about z, its profile's vertices sweeping seams around it (an
// imported torus is split at its seams into four faces, each a half turn of
// half the tube), cut by a box whose side runs through a seam, 1e-6 off it,
// or elsewhere. The kept part above the plane z = h of a tube of radius r
// about the circle of radius R is 2πR times the circle's segment above h
// (the segment's centroid lies at R); a plane through the axis halves it.
// The cut keeps what lies above (or beyond) the box; the intersection the
// rest. A side parallel to the axis just beside a meridian seam (the ring
// turned about z first, to put its seam there) must still divide the faces
// along it: the strip between the two is as much as 1e-6 of the ring.
// The part of a ring R, r about z beyond the plane y = h through its
// axis's side (|h| < R - r): a circle of radius rho about the axis keeps
// the angle pi - 2 asin(h / rho) of its turn. Over the tube's section, with
// G(rho) = rho^2 / 2 asin(h / rho) + h / 2 sqrt(rho^2 - h^2) the integral
// of rho asin(h / rho), and the section's chord at height r cos t running
// from R - r sin t to R + r sin t, the lost part is a smooth periodic
// integral over t, which the trapezoid rule takes to rounding.
double ring_part_beyond(double R, double r, double h) {
  const auto G = [h](double rho) {
    return rho * rho / 2 * std::asin(h / rho) + h / 2 * std::sqrt(rho * rho - h * h);
  };
  const int n = 512;
  double lost = 0;
  for (int i = 0; i < n; ++i) {
    const double s = r * std::sin(2 * kPi * i / n);
    lost += (G(R + s) - G(R - s)) * s;
  }
  return kPi * kPi * R * r * r - lost * 2 * kPi / n;
}

TEST(BooleanOperation, ARevolvedRingIsCutThroughItsSeamsToItsExactVolume) {
  using testing::path_loop;
  using testing::turned_about_z;
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const auto on_circle = [](double R, double r, double angle) {
    return api::skin::Point2{R + r * std::cos(angle), r * std::sin(angle)};
  };
  // n arcs around the circle from `start` (radians), each through its middle.
  const auto arcs = [&](double R, double r, double start, int n) {
    std::vector<api::skin::LoopSegment2> segments;
    for (int i = 0; i < n; ++i)
      segments.push_back(api::skin::ArcTo{on_circle(R, r, start + 2 * kPi * (i + 0.5) / n),
                                          on_circle(R, r, start + 2 * kPi * (i + 1) / n)});
    return turned_about_z(ops, path_loop(on_circle(R, r, start), std::move(segments)));
  };
  const auto circle = [&](double R, double r) {
    return turned_about_z(ops, api::skin::CircleLoop{{R, 0}, r});
  };
  // A slot drawn upright: the walls x = R ± r from z = −2 to 2, closed by
  // half circles about (R, ±2); turned, two cylinders and two half tori
  // meeting smoothly at z = ±2.
  const auto slot = [&](double R, double r) {
    return turned_about_z(
        ops, path_loop({R - r, -2},
                       {api::skin::ArcTo{{R, -2 - r}, {R + r, -2}}, api::skin::LineTo{{R + r, 2}},
                        api::skin::ArcTo{{R, 2 + r}, {R - r, 2}}, api::skin::LineTo{{R - r, -2}}}));
  };
  // R 10, r 2, as one closed face.
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/kernel/adapter/import/testdata/torus.step",
                   std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  const KernelResult<api::StepImportResult> imported = import_step_file(bytes, {});
  ASSERT_TRUE(imported && imported->bodies.size() == 1);
  const ShapeHandle torus = imported->bodies[0].shape;

  const auto above = [](double R, double r, double h) {
    return 2 * kPi * R * (r * r * std::acos(h / r) - h * std::sqrt(r * r - h * h));
  };
  const auto whole = [](double R, double r) { return 2 * kPi * kPi * R * r * r; };
  const auto beyond = ring_part_beyond;
  const double slot_whole = 2 * kPi * 10 * (kPi * 9 + 6 * 4);
  struct Case {
    const char* name;
    ShapeHandle ring;
    int axis;     // the coordinate the box stops at
    double h;     // where it stops
    double kept;  // the part beyond h, which the cut keeps
    double whole;
    // Of the whole: a plane along seams only cuts exact edges; one that also
    // crosses a face is measured on its intersection curve, to a few 1e-9.
    double within = 1e-9;
    bool moved = false;  // both turned 30 degrees about x and moved far out
    double seam = 0;     // the ring alone turned about z first (radians)
  };
  const Case cases[] = {
      {"circle R 10 r 3 halved through its seams", circle(10, 3), 2, 0, whole(10, 3) / 2,
       whole(10, 3)},
      {"the same 1e-6 above", circle(10, 3), 2, 1e-6, above(10, 3, 1e-6), whole(10, 3)},
      {"the same 1e-6 below", circle(10, 3), 2, -1e-6, above(10, 3, -1e-6), whole(10, 3)},
      {"the same turned and moved far out", circle(10, 3), 2, 0, whole(10, 3) / 2, whole(10, 3),
       1e-9, true},
      {"circle R 20 r 5 halved", circle(20, 5), 2, 0, whole(20, 5) / 2, whole(20, 5)},
      {"circle R 5 r 1 halved", circle(5, 1), 2, 0, whole(5, 1) / 2, whole(5, 1)},
      {"circle R 10 r 5 halved", circle(10, 5), 2, 0, whole(10, 5) / 2, whole(10, 5)},
      {"circle R 50 r 4 halved", circle(50, 4), 2, 0, whole(50, 4) / 2, whole(50, 4)},
      {"circle R 10 r 3 halved through the axis", circle(10, 3), 0, 0, whole(10, 3) / 2,
       whole(10, 3)},
      {"two arcs from 0 degrees halved", arcs(10, 3, 0, 2), 2, 0, whole(10, 3) / 2, whole(10, 3)},
      {"two arcs from 90 degrees halved", arcs(10, 3, kPi / 2, 2), 2, 0, whole(10, 3) / 2,
       whole(10, 3)},
      {"two arcs halved through the axis at their start", arcs(10, 3, 0, 2), 1, 0, whole(10, 3) / 2,
       whole(10, 3)},
      {"two arcs halved through the axis a quarter on", arcs(10, 3, kPi / 6, 2), 0, 0,
       whole(10, 3) / 2, whole(10, 3)},
      {"two arcs from 30 degrees cut at the outer seam", arcs(10, 3, kPi / 6, 2), 2, 1.5,
       above(10, 3, 1.5), whole(10, 3), 4e-9},
      {"two arcs from 30 degrees cut at the inner seam", arcs(10, 3, kPi / 6, 2), 2, -1.5,
       above(10, 3, -1.5), whole(10, 3), 4e-9},
      {"four arcs from 60 degrees cut at the top seam", arcs(10, 3, kPi / 3, 4), 2,
       3 * std::sin(kPi / 3), above(10, 3, 3 * std::sin(kPi / 3)), whole(10, 3), 4e-9},
      {"a slot cut where its walls meet its top", slot(10, 3), 2, 2, 2 * kPi * 10 * kPi * 9 / 2,
       slot_whole},
      {"a slot cut where its walls meet its foot", slot(10, 3), 2, -2,
       slot_whole - 2 * kPi * 10 * kPi * 9 / 2, slot_whole},
      {"an imported torus halved through its equator", torus, 2, 0, whole(10, 2) / 2, whole(10, 2)},
      {"the same 1e-6 above", torus, 2, 1e-6, above(10, 2, 1e-6), whole(10, 2)},
      {"an imported torus halved through its seam about the tube", torus, 1, 0, whole(10, 2) / 2,
       whole(10, 2)},
      {"y = 0 through its meridian seam", circle(10, 3), 1, 0, whole(10, 3) / 2, whole(10, 3)},
      {"y = 1e-4 beside its meridian seam", circle(10, 3), 1, 1e-4, beyond(10, 3, 1e-4),
       whole(10, 3)},
      {"y = -1e-4 beside it", circle(10, 3), 1, -1e-4, beyond(10, 3, -1e-4), whole(10, 3)},
      {"y = 1e-3 beside it", circle(10, 3), 1, 1e-3, beyond(10, 3, 1e-3), whole(10, 3)},
      {"x = 1e-6 beside the seam turned 90 degrees", circle(10, 3), 0, 1e-6, beyond(10, 3, 1e-6),
       whole(10, 3), 1e-9, false, kPi / 2},
      {"x = 1e-4 beside it", circle(10, 3), 0, 1e-4, beyond(10, 3, 1e-4), whole(10, 3), 1e-9, false,
       kPi / 2},
      {"x = 1e-3 beside the seam turned -90 degrees", circle(10, 3), 0, 1e-3, beyond(10, 3, 1e-3),
       whole(10, 3), 1e-9, false, -kPi / 2},
      {"y = 1e-4 beside the seam turned 180 degrees", circle(10, 3), 1, 1e-4, beyond(10, 3, 1e-4),
       whole(10, 3), 1e-9, false, kPi},
      {"y = 1e-3 beside the seam, moved far out", circle(10, 3), 1, 1e-3, beyond(10, 3, 1e-3),
       whole(10, 3), 1e-9, true},
      {"circle R 20 r 5, y = 1e-3 beside its seam", circle(20, 5), 1, 1e-3, beyond(20, 5, 1e-3),
       whole(20, 5)},
      {"two arcs from 90 degrees, y = 1e-4 beside their seam", arcs(10, 3, kPi / 2, 2), 1, 1e-4,
       beyond(10, 3, 1e-4), whole(10, 3)},
      {"an imported torus, y = 1e-3 beside its seam", torus, 1, 1e-3, beyond(10, 2, 1e-3),
       whole(10, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const core::Matrix4 placed =
        c.moved ? core::Matrix4::mul(core::Matrix4::from_translation({1000, -2000, 500}),
                                     core::Matrix4::from_axis_angle({1, 0, 0}, kPi / 6))
                : core::Matrix4::identity();
    const ShapeHandle ring = made(transform_operation(
        made(transform_operation(c.ring, core::Matrix4::from_axis_angle({0, 0, 1}, c.seam))), placed));
    EXPECT_NEAR(mass_properties_operation(ring)->volume, c.whole, 1e-9 * c.whole);
    const double reach = 60;
    Point3 top{reach, reach, reach};
    (c.axis == 0 ? top.x : c.axis == 1 ? top.y : top.z) = c.h;
    const ShapeHandle below =
        made(transform_operation(primitive_box({-reach, -reach, -reach}, top), placed));
    for (const BooleanKind kind : {BooleanKind::Cut, BooleanKind::Intersect}) {
      const KernelResult<ShapeHandle> r = boolean_operation(ring, below, kind);
      if (!r) {
        ADD_FAILURE() << (kind == BooleanKind::Cut ? "cut: " : "intersection: ")
                      << r.error().message;
        continue;
      }
      const ValidityReport report = validity_check(*solid_from_shape(*r).value(), {});
      EXPECT_TRUE(report.valid) << report.message.value_or("");
      const double expected = kind == BooleanKind::Cut ? c.kept : c.whole - c.kept;
      EXPECT_NEAR(mass_properties_operation(*r)->volume, expected, c.within * c.whole)
          << (kind == BooleanKind::Cut ? "cut" : "intersection");
    }
  }
}

// A ring R, r read from a STEP file: one torus face bounded by its outer
// parallel and one meridian circle, as another system writes a ring.
std::optional<ShapeHandle> imported_ring(double R, double r) {
  const auto real = [](double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", x);
    return std::string(text);
  };
  const std::string outer = real(R + r);
  const std::string step =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ring'),'2;1');\n"
      "FILE_NAME('ring','2026-01-01T00:00:00',(''),(''),'','','');\n"
      "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
      "#1=APPLICATION_CONTEXT('automotive design');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
      "#3=PRODUCT('ring','ring','',(#2));\n#4=PRODUCT_DEFINITION_FORMATION('','',#3);\n"
      "#5=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');\n"
      "#6=PRODUCT_DEFINITION('design','',#4,#5);\n#7=PRODUCT_DEFINITION_SHAPE('','',#6);\n"
      "#8=SHAPE_DEFINITION_REPRESENTATION(#7,#9);\n"
      "#9=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#20,#10),#11);\n"
      "#10=AXIS2_PLACEMENT_3D('',#30,#31,#32);\n"
      "#11=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#15))"
      "GLOBAL_UNIT_ASSIGNED_CONTEXT((#12,#13,#14))REPRESENTATION_CONTEXT('',''));\n"
      "#12=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
      "#13=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
      "#14=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());\n"
      "#15=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-06),#12,'distance_accuracy_value','');\n"
      "#30=CARTESIAN_POINT('',(0.,0.,0.));\n#31=DIRECTION('',(0.,0.,1.));\n"
      "#32=DIRECTION('',(1.,0.,0.));\n#20=MANIFOLD_SOLID_BREP('ring',#21);\n"
      "#21=CLOSED_SHELL('',(#40));\n#33=CARTESIAN_POINT('',(" + outer + ",0.,0.));\n"
      "#34=VERTEX_POINT('',#33);\n#35=CARTESIAN_POINT('',(" + real(R) + ",0.,0.));\n"
      "#36=DIRECTION('',(0.,-1.,0.));\n#37=AXIS2_PLACEMENT_3D('',#35,#36,#32);\n"
      "#50=CIRCLE('',#10," + outer + ");\n#51=CIRCLE('',#37," + real(r) + ");\n"
      "#52=EDGE_CURVE('',#34,#34,#50,.T.);\n#53=EDGE_CURVE('',#34,#34,#51,.T.);\n"
      "#54=TOROIDAL_SURFACE('',#10," + real(R) + "," + real(r) + ");\n"
      "#40=ADVANCED_FACE('',(#41),#54,.T.);\n#41=FACE_OUTER_BOUND('',#42,.T.);\n"
      "#42=EDGE_LOOP('',(#43,#44,#45,#46));\n#43=ORIENTED_EDGE('',*,*,#52,.T.);\n"
      "#44=ORIENTED_EDGE('',*,*,#53,.T.);\n#45=ORIENTED_EDGE('',*,*,#52,.F.);\n"
      "#46=ORIENTED_EDGE('',*,*,#53,.F.);\nENDSEC;\nEND-ISO-10303-21;\n";
  const std::vector<std::uint8_t> bytes(step.begin(), step.end());
  const KernelResult<api::StepImportResult> imported = import_step_file(bytes, {});
  if (!imported || imported->bodies.size() != 1) return std::nullopt;
  return imported->bodies[0].shape;
}

// A ring cut by a plane parallel to its axis just beside it (x or y = h,
// the ring turned about its axis first to put its seams elsewhere): the
// crossings are near-circles, circles to 1e-12 at h = 1e-5 and 1e-4 of the
// ring's size off them at h = 0.1. The part beyond the plane against the
// closed integral (ring_part_beyond) for rings read from a file, built, and
// built then written and read back; the intersection against the rest.
TEST(BooleanOperation, ARingCutBesideItsAxisKeepsItsExactVolume) {
  using testing::turned_about_z;
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const auto built = [&](double R, double r) { return turned_about_z(ops, api::skin::CircleLoop{{R, 0}, r}); };
  const std::optional<ShapeHandle> read10 = imported_ring(10, 3), read20 = imported_ring(20, 5);
  ASSERT_TRUE(read10 && read20);
  const ShapeHandle made10 = built(10, 3), made20 = built(20, 5);
  // The built rings through our own export: rational patches meeting along
  // meridians at every quarter turn, the planes x, y = h beside two of them.
  const auto exported = [](const ShapeHandle& ring) -> std::optional<ShapeHandle> {
    const KernelResult<std::string> step = export_step(std::vector<ShapeHandle>{ring}, "ring");
    if (!step) return std::nullopt;
    const std::vector<std::uint8_t> bytes(step->begin(), step->end());
    const KernelResult<api::StepImportResult> imported = import_step_file(bytes, {});
    if (!imported || imported->bodies.size() != 1) return std::nullopt;
    return imported->bodies[0].shape;
  };
  const std::optional<ShapeHandle> back10 = exported(made10), back20 = exported(made20);
  ASSERT_TRUE(back10 && back20);
  struct Case {
    const char* name;
    ShapeHandle ring;
    double R, r;
    int axis;  // the coordinate the box stops at
    double h;
    double seam;  // the ring turned about z first (radians)
  };
  const Case cases[] = {
      {"read, x = 1e-5", *read10, 10, 3, 0, 1e-5, 0},
      {"read, x = 1e-4", *read10, 10, 3, 0, 1e-4, 0},
      {"read, x = 1e-3", *read10, 10, 3, 0, 1e-3, 0},
      {"read, x = 1e-2", *read10, 10, 3, 0, 1e-2, 0},
      {"read, x = 0.1", *read10, 10, 3, 0, 0.1, 0},
      {"read, y = 1e-5", *read10, 10, 3, 1, 1e-5, 0},
      {"read, y = 1e-3", *read10, 10, 3, 1, 1e-3, 0},
      {"read, y = 0.1", *read10, 10, 3, 1, 0.1, 0},
      {"read, seam turned 90 degrees, x = 1e-4", *read10, 10, 3, 0, 1e-4, kPi / 2},
      {"read, seam turned 90 degrees, y = 1e-2", *read10, 10, 3, 1, 1e-2, kPi / 2},
      {"read, seam turned 0.3, x = 1e-3", *read10, 10, 3, 0, 1e-3, 0.3},
      {"read, seam turned 0.3, y = 0.1", *read10, 10, 3, 1, 0.1, 0.3},
      {"read R 20 r 5, x = 1e-5", *read20, 20, 5, 0, 1e-5, 0},
      {"read R 20 r 5, y = 1e-3", *read20, 20, 5, 1, 1e-3, 0},
      {"read R 20 r 5, seam turned 90 degrees, x = 0.1", *read20, 20, 5, 0, 0.1, kPi / 2},
      {"read R 20 r 5, seam turned 0.3, y = 1e-2", *read20, 20, 5, 1, 1e-2, 0.3},
      {"built, x = 1e-2", made10, 10, 3, 0, 1e-2, 0},
      {"built, seam turned 0.3, y = 1e-3", made10, 10, 3, 1, 1e-3, 0.3},
      {"built R 20 r 5, x = 1e-2", made20, 20, 5, 0, 1e-2, 0},
      {"exported and read, x = 1e-4", *back10, 10, 3, 0, 1e-4, 0},
      {"exported and read, x = 1e-3", *back10, 10, 3, 0, 1e-3, 0},
      {"exported and read, y = 1e-4", *back10, 10, 3, 1, 1e-4, 0},
      {"exported and read, y = 1e-3, seam turned 90 degrees", *back10, 10, 3, 1, 1e-3, kPi / 2},
      {"exported and read, x = 0.1", *back10, 10, 3, 0, 0.1, 0},
      {"exported and read R 20 r 5, y = 1e-3", *back20, 20, 5, 1, 1e-3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double whole = 2 * kPi * kPi * c.R * c.r * c.r;
    const ShapeHandle ring = made(transform_operation(c.ring, core::Matrix4::from_axis_angle({0, 0, 1}, c.seam)));
    const double reach = 60;
    Point3 top{reach, reach, reach};
    (c.axis == 0 ? top.x : top.y) = c.h;
    const ShapeHandle below = primitive_box({-reach, -reach, -reach}, top);
    const double kept = ring_part_beyond(c.R, c.r, c.h);
    for (const BooleanKind kind : {BooleanKind::Cut, BooleanKind::Intersect}) {
      const KernelResult<ShapeHandle> r = boolean_operation(ring, below, kind);
      if (!r) {
        ADD_FAILURE() << (kind == BooleanKind::Cut ? "cut: " : "intersection: ") << r.error().message;
        continue;
      }
      const ValidityReport report = validity_check(*solid_from_shape(*r).value(), {});
      EXPECT_TRUE(report.valid) << report.message.value_or("");
      EXPECT_NEAR(mass_properties_operation(*r)->volume, kind == BooleanKind::Cut ? kept : whole - kept,
                  1e-9 * whole)
          << (kind == BooleanKind::Cut ? "cut" : "intersection");
    }
  }
}

int traced_boolean() {
  setenv("VANTOREL_LADDER_TRACE", "", 1);
  const ShapeHandle a = box({0, 0, 0}, {2, 2, 2}), b = box({1, 1, 1}, {3, 3, 3});
  const ShapeHandle shaft = body(solid::testing::cylinder(0, 0, 1, 0, 2));
  ::testing::internal::CaptureStderr();
  const bool ok = boolean_operation(a, b, BooleanKind::Union).has_value();
  const bool refused = !boolean_operation(shaft, shaft, BooleanKind::Cut).has_value();
  const std::string text = ::testing::internal::GetCapturedStderr();
  std::size_t totals = 0;
  for (std::size_t at = text.find("ADAPTER boolean "); at != std::string::npos;
       at = text.find("ADAPTER boolean ", at + 1))
    ++totals;
  const std::size_t at = text.find("ADAPTER boolean union total ");
  const std::size_t end = text.find('\n', at);
  const bool good = ok && refused && totals == 1 && at != std::string::npos &&
                    end != std::string::npos && text.compare(end - 1, 1, "s") == 0 &&
                    text[end - 5] == '.';
  if (!good) std::fprintf(stderr, "%s", text.c_str());
  return good ? 0 : 1;
}

TEST(BooleanOperationTrace, OneTotalLineForASuccessAndNoneForARefusal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(traced_boolean()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantorel::kernel::adapter
