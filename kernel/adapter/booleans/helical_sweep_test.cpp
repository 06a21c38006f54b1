// Booleans of the block (0,0,0)–(10,10,10) and a rectangle swept along a
// helix about z whose side x = 0 runs through the axis: that side turns
// into a ruled surface holding the block's edge x = y = 0, and every
// quarter turn a ruling of it lies in the block's face x = 0 or y = 0,
// where the side touches the face. Volumes are checked against sections of
// the sweep's own sides: each side's section at a height is a straight
// segment (its surface is of degree one across the profile), so a section
// is a quadrilateral, clipped to the block exactly.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/modeling/loft.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/queries/flux_volume.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/api/skin/sweep_path.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"

namespace vantorel::kernel::adapter {
namespace {

using Point2 = std::array<double, 2>;

// The rectangle x −depth…0, y y0…y1 at z 0 swept along a helix of radius 2
// about z.
struct HelixSweep {
  double depth, y0, y1, pitch, turns;
};

// The rectangle x x0…x1, y y0…y1 at z 0 swept along a helix of radius 2
// about z.
KernelResult<ShapeHandle> rectangle_sweep(double x0, double x1, double y0, double y1, double pitch, double turns) {
  api::skin::PlanarProfile profile;
  api::skin::PathLoop path;
  path.start = {x0, y0};
  path.segments = {api::skin::LineTo{{x1, y0}}, api::skin::LineTo{{x1, y1}}, api::skin::LineTo{{x0, y1}},
                   api::skin::LineTo{{x0, y0}}};
  profile.outer = path;
  api::skin::SweepHelix helix;
  helix.radius = 2;
  helix.pitch = pitch;
  helix.turns = turns;
  auto plan = api::skin::sweep_plan(profile, helix, api::skin::SweepOrientation::Frenet);
  if (!plan) return base::Err(KernelError::invalid(plan.error()));
  return loft_sweep_operation(*plan);
}

KernelResult<ShapeHandle> sweep_of(const HelixSweep& c) {
  return rectangle_sweep(-c.depth, 0, c.y0, c.y1, c.pitch, c.turns);
}

// The sweep's volume from z0 to z1, whole or within the block's square.
class SweepSections {
 public:
  explicit SweepSections(const ShapeHandle& sweep) {
    for (const topology::Face& f : solid_from_shape(sweep).value()->boundaries()[0].faces)
      if (!std::holds_alternative<geometry::Plane>(f.surface().kind)) sides_.push_back(f.surface());
  }

  double volume(double z0, double z1, bool in_block) const {
    const auto area = [&](double z) { return section_area(z, in_block); };
    double total = 0;
    // Pieces of a quarter millimetre: the sides' knots lie a station
    // (1/24 of a turn) apart, and the clipped area bends where a corner
    // crosses the square's sides.
    const int n = static_cast<int>(std::round((z1 - z0) / 0.25));
    for (int i = 0; i < n; ++i) {
      const double a = z0 + (z1 - z0) * i / n, b = z0 + (z1 - z0) * (i + 1) / n;
      total += adaptive(area, a, b, rule(area, a, b), 0);
    }
    return total;
  }

 private:
  template <class F>
  static double rule(const F& f, double a, double b) {
    static constexpr double x[] = {0.9739065285171717, 0.8650633666889845, 0.6794095682990244, 0.4333953941292472,
                                   0.1488743389816312};
    static constexpr double w[] = {0.0666713443086881, 0.1494513491505806, 0.2190863625159820, 0.2692667193099963,
                                   0.2955242247147529};
    const double m = 0.5 * (a + b), h = 0.5 * (b - a);
    double sum = 0;
    for (int i = 0; i < 5; ++i) sum += w[i] * (f(m - h * x[i]) + f(m + h * x[i]));
    return sum * h;
  }

  template <class F>
  static double adaptive(const F& f, double a, double b, double whole, int depth) {
    const double m = 0.5 * (a + b), left = rule(f, a, m), right = rule(f, m, b);
    if (depth > 40 || std::abs(left + right - whole) < 1e-14) return left + right;
    return adaptive(f, a, m, left, depth + 1) + adaptive(f, m, b, right, depth + 1);
  }

  // The section's corners: the front end of each side's segment at z, in
  // the profile's order.
  std::vector<Point2> section(double z) const {
    std::vector<Point2> corners;
    for (const geometry::Surface& s : sides_) {
      const double za = s.evaluate(0, 0).z, zb = s.evaluate(0, 1).z;
      if (z < std::min(za, zb) || z >= std::max(za, zb)) continue;
      double lo = 0, hi = 1;
      for (int i = 0; i < 200 && hi - lo > 1e-17; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((s.evaluate(0, mid).z < z) == (za < zb) ? lo : hi) = mid;
      }
      double v = 0.5 * (lo + hi);
      for (int i = 0; i < 3; ++i) v -= (s.evaluate(0, v).z - z) / s.v_derivative(0, v).z;
      const core::Point3 p = s.evaluate(0, v);
      corners.push_back({p.x, p.y});
    }
    return corners;
  }

  // The polygon's part on the side of the line x[axis] = c that `above`
  // names.
  static std::vector<Point2> clip(const std::vector<Point2>& polygon, int axis, double c, bool above) {
    std::vector<Point2> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Point2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
      const double da = above ? a[axis] - c : c - a[axis], db = above ? b[axis] - c : c - b[axis];
      if (da >= 0) out.push_back(a);
      if ((da >= 0) != (db >= 0)) {
        const double t = da / (da - db);
        out.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
      }
    }
    return out;
  }

  double section_area(double z, bool in_block) const {
    std::vector<Point2> p = section(z);
    if (in_block) p = clip(clip(clip(clip(p, 0, 0, true), 0, 10, false), 1, 0, true), 1, 10, false);
    double twice = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const Point2 a = p[i], b = p[(i + 1) % p.size()];
      twice += a[0] * b[1] - a[1] * b[0];
    }
    return 0.5 * std::abs(twice);
  }

  std::vector<geometry::Surface> sides_;
};

// The volumes the block's booleans with the sweep have, from its sections.
struct SectionedVolumes {
  double whole, overlap;

  SectionedVolumes(const ShapeHandle& sweep, const HelixSweep& c) {
    const SweepSections sections(sweep);
    whole = sections.volume(0, c.pitch * c.turns, false);
    overlap = sections.volume(0, 10, true);
  }
  double of(api::BooleanKind kind) const {
    return kind == api::BooleanKind::Union       ? 1000 + whole - overlap
           : kind == api::BooleanKind::Intersect ? overlap
                                                 : 1000 - overlap;
  }
};

// The body is one shell that its surfaces measure as its sections give it.
void expect_sectioned(const ShapeHandle& body, double exact) {
  const topology::Solid& solid = *solid_from_shape(body).value();
  ASSERT_EQ(solid.boundaries().size(), 1u);
  const std::optional<FluxMass> flux = shell_flux_mass(solid.boundaries()[0], core::Point3(0, 0, 0));
  ASSERT_TRUE(flux) << "the surface measure does not take the body";
  EXPECT_NEAR(flux->volume, exact, 1e-9 * exact);
}

constexpr api::BooleanKind kKinds[] = {api::BooleanKind::Union, api::BooleanKind::Intersect,
                                       api::BooleanKind::Cut};

// Profiles short of the block's far sides, so that the turned rectangle's
// far side keeps clear of the block's other upright edges. The crossings
// that reach the block's top corner, which lies on the side, along the
// block's edge and along its top face stop a mesh node short of it; the
// side's face, whose loops lack that vertex, took such an end as one of
// its own beside the block faces' corner, and the narrower profile's
// union, intersection and cut were refused. On the decision meshes the
// bodies now come out as their sections give them; the reference meshes
// still meet the side's tangencies with the block's faces elsewhere along
// the edge and are not held here.
TEST(HelicalSweep, ASideThroughTheAxisAlongTheBlocksEdgeGivesTheSectionedVolumes) {
  const struct {
    const char* name;
    HelixSweep sweep;
  } sweeps[] = {
      {"9 x 7.5, pitch 12, 3 turns", {9, -2.5, 5, 12, 3}},
#if !defined(__SANITIZE_ADDRESS__)
      {"9 x 9.875, pitch 12, 5 turns", {9, -3.875, 6, 12, 5}},
      {"8 x 9.875, pitch 14, 3 turns", {8, -3.875, 6, 14, 3}},
#endif
  };
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  for (const auto& c : sweeps) {
    SCOPED_TRACE(c.name);
    const KernelResult<ShapeHandle> sweep = sweep_of(c.sweep);
    ASSERT_TRUE(sweep) << sweep.error().message;
    const SectionedVolumes volumes(*sweep, c.sweep);
    for (const api::BooleanKind kind : kKinds) {
      SCOPED_TRACE(std::string(api::boolean_label(kind)));
      const double exact = volumes.of(kind);
      const KernelResult<ShapeHandle> r = boolean_operation(*block, *sweep, kind);
      ASSERT_TRUE(r) << r.error().message;
      expect_sectioned(*r, exact);
      const KernelResult<MassProperties> mass = mass_properties_operation(*r);
      ASSERT_TRUE(mass) << mass.error().message;
      EXPECT_NEAR(mass->volume, exact, 1e-9 * exact);
    }
  }
}

struct NamedSweep {
  const char* name;
  HelixSweep sweep;
};

// Each of the block's booleans with each sweep, on the decision meshes and
// on the reference ones: refused, or the body its sections give; with
// `alike`, refused on both meshes or built on both.
void expect_refused_or_sectioned(std::span<const NamedSweep> sweeps, bool alike) {
  struct Restore {
    ~Restore() { solid::set_reference_decision_meshes(false); }
  } restore;
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  for (const NamedSweep& c : sweeps) {
    SCOPED_TRACE(c.name);
    const KernelResult<ShapeHandle> sweep = sweep_of(c.sweep);
    ASSERT_TRUE(sweep) << sweep.error().message;
    const SectionedVolumes volumes(*sweep, c.sweep);
    for (const api::BooleanKind kind : kKinds) {
      SCOPED_TRACE(std::string(api::boolean_label(kind)));
      const double exact = volumes.of(kind);
      std::optional<bool> built;
      for (const bool reference : {false, true}) {
        SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
        solid::set_reference_decision_meshes(reference);
        const KernelResult<ShapeHandle> r = boolean_operation(*block, *sweep, kind);
        if (alike && built) {
          EXPECT_EQ(r.has_value(), *built) << (r ? std::string("built") : r.error().message);
        }
        built = r.has_value();
        if (r) expect_sectioned(*r, exact);
      }
    }
  }
}

// Profiles as deep as the block: the turned rectangle's far side, a ruled
// spline through the side's stations, touches the block's other upright
// edges where its ruling lies in a block face (at (10, 0, 6) and (0, 10, 9)
// for a pitch of 12). Between two stations it crosses such an edge twice,
// 0.04 mm apart, and bulges 8e-4 mm past it in between, far below the
// boolean's tolerance: the exact body has a sliver of the block's face
// there, which the boolean cannot build, and the bodies it gave took the
// edge for the side's own, an edge 8e-4 off its face, measured by their
// meshes only (up to 2e-6 off). Each boolean now is refused, alike on both
// meshes, or right to its sections.
TEST(HelicalSweep, AFarSideTouchingTheBlocksOtherEdgesIsRefusedOrExactOnBothMeshes) {
  const NamedSweep sweeps[] = {
      {"10 x 9.875, pitch 12, 5 turns", {10, -3.875, 6, 12, 5}},
#if !defined(__SANITIZE_ADDRESS__)
      {"10 x 9.875, pitch 14, 3 turns", {10, -3.875, 6, 14, 3}},
#endif
  };
  expect_refused_or_sectioned(sweeps, true);
}

// The same contact where the meshes' crossing with the block's face runs
// through it as a curve of its own, not along the edge: merged at the
// rung's tolerance with the edge it passes, it left a sliver face of no
// area, a shell of its own beside the body, or an edge off the side's
// face. Such bodies close only as meshes, which measured them 2e-7 to 2e-5
// of their volumes off (the 10 x 7.5 sweep's intersection at a pitch of 12
// on both meshes, the same sweep's intersection and cut at 14 and the 10 x
// 8 sweep's union and cut at 12 on the decision meshes), and the coarse
// last attempt merged the crossings alike. Each is now refused, on the
// mesh that built it so, or right to its sections.
TEST(HelicalSweep, AFarSideCrossingThroughTheEdgeContactIsRefusedOrExactOnEitherMesh) {
  const NamedSweep sweeps[] = {
      {"10 x 7.5, pitch 12, 3 turns", {10, -2.5, 5, 12, 3}},
#if !defined(__SANITIZE_ADDRESS__)
      {"10 x 7.5, pitch 14, 3 turns", {10, -2.5, 5, 14, 3}},
      {"10 x 8, pitch 12, 3 turns", {10, -3, 5, 12, 3}},
#endif
  };
  expect_refused_or_sectioned(sweeps, false);
}

// A rectangle x 0…width, y −19.875…−10 swept five turns about the block's
// edge x = y = 0: its inner corner runs at the distance of the block's
// sides, reaches the block's other upright edge at a station (z = 3 for a
// pitch of 12) and dips into the block just past it, where the side's
// crossing with the block's face bends tightly beside a node on the
// station's ruling. The union was refused or measured by its meshes
// (1883.19435 where its sections give 1883.19329); it now comes out as its
// sections give it, another width and pitch alike.
// Each sweep is a long union under the sanitizers: the sweeps run as tests
// of their own so that they can run side by side.
struct StationSweep {
  double width, pitch;
};

void PrintTo(const StationSweep& c, std::ostream* os) {
  *os << "width " << c.width << ", pitch " << c.pitch;
}

class HelicalSweepAtAStation : public ::testing::TestWithParam<StationSweep> {};

TEST_P(HelicalSweepAtAStation,
       ARectangleReachingTheBlocksOtherEdgeAtAStationUnitesAsItsSectionsGive) {
  const StationSweep c = GetParam();
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  SCOPED_TRACE("width " + std::to_string(c.width) + ", pitch " + std::to_string(c.pitch));
  const KernelResult<ShapeHandle> sweep = rectangle_sweep(0, c.width, -19.875, -10, c.pitch, 5);
  ASSERT_TRUE(sweep) << sweep.error().message;
  const SweepSections sections(*sweep);
  const double exact = 1000 + sections.volume(0, 5 * c.pitch, false) - sections.volume(0, 10, true);
  const KernelResult<ShapeHandle> r = boolean_operation(*block, *sweep, api::BooleanKind::Union);
  ASSERT_TRUE(r) << r.error().message;
  expect_sectioned(*r, exact);
  const std::optional<double> measured = surface_measured_volume(*solid_from_shape(*r).value());
  ASSERT_TRUE(measured) << "measured by its meshes";
  EXPECT_NEAR(*measured, exact, 1e-9 * exact);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, HelicalSweepAtAStation,
                         ::testing::Values(StationSweep{1.5, 12}, StationSweep{1.25, 12},
                                           StationSweep{1.25, 13}));

// The 10 x 7.5 sweep's union at a pitch of 12: on the decision meshes the
// far side's crossing with the block's face x = 10 runs through the node
// where the side's ruling at z = 6 lies in the face, on a station, and two
// edges turn there from the ruling onto the branch that bends across the
// station (16° off the ruling below it, 62° above). The surface measure
// took one side's branch for both and the union was refused; it now
// measures as the reference meshes' union (whose edges pass the node the
// other way round) and as its sections give it.
TEST(HelicalSweep, AFarSideTurningAtANodeOnAStationUnitesAlikeOnBothMeshes) {
  struct Restore {
    ~Restore() { solid::set_reference_decision_meshes(false); }
  } restore;
  const HelixSweep c{10, -2.5, 5, 12, 3};
  const KernelResult<ShapeHandle> block = box_operation({0, 0, 0}, {10, 10, 10});
  ASSERT_TRUE(block) << block.error().message;
  const KernelResult<ShapeHandle> sweep = sweep_of(c);
  ASSERT_TRUE(sweep) << sweep.error().message;
  const double exact = SectionedVolumes(*sweep, c).of(api::BooleanKind::Union);
  double volumes[2] = {0, 0};
  for (const bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
    solid::set_reference_decision_meshes(reference);
    const KernelResult<ShapeHandle> r = boolean_operation(*block, *sweep, api::BooleanKind::Union);
    ASSERT_TRUE(r) << r.error().message;
    expect_sectioned(*r, exact);
    const std::optional<double> measured = surface_measured_volume(*solid_from_shape(*r).value());
    ASSERT_TRUE(measured) << "measured by its meshes";
    volumes[reference ? 1 : 0] = *measured;
  }
  EXPECT_NEAR(volumes[0], volumes[1], 1e-10 * exact);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
