/*
 * Regenerates a box plate with a hole feature on it and checks what comes out: the volume and
 * faces of the body, the hole and thread records, the drawing callouts and the message of the
 * feature. The features are JSON text that `hole` or the test itself puts together, and the
 * expected volumes are worked out from the cylinders and cones taken away. Two recording kernels
 * forward to the real one and keep the cylinders or profiles of the tools, because the volume of a
 * body cannot show how far a tool reaches outside it. Two tests call the tool builders directly,
 * without a regeneration.
 */
#include "core/regen/features/hole_feature.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/number_text.hpp"
#include "core/regen/driver/testing/edit_test_support.hpp"
#include "kernel/api/forwarding_operations.hpp"

namespace vantorel::core::regen {
namespace {

using namespace edit_testing;
constexpr double kPi = std::numbers::pi;

// A 40 x 20 x 10 plate; holes start on its top face unless the plane says otherwise.
const std::string kPlate = R"({"id":"plate","type":"box","size":[40,20,10],"corner":[0,0,0]})";
// 8000 mm³, the volume from which the tests on this plate subtract what a hole takes away.
constexpr double kPlateVolume = 40.0 * 20.0 * 10.0;

// `options` is spliced in right after the points, so it must begin with a comma. The plate comes
// first in the text because the hole needs a body to cut; the hole is therefore the last feature,
// the one whose report and message the tests read.
std::string hole(const std::string& options, const std::string& points = "[[10,10]]",
                 const std::string& plane = R"({"base":"XY","offset":10})") {
  return kPlate + R"(,{"id":"h","type":"hole","plane":)" + plane + R"(,"points":)" + points + options + "}";
}

// The coordinates have been through normalizing and frame arithmetic, so they are compared with a
// tolerance; a failure prints the index of the axis that is off.
void expect_coords(const Coords3& got, const Coords3& want) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

// The short form of the options, only a diameter and `through`, takes the branch of evaluate_hole
// that makes plain cylinders without build_hole_tools; the record shows this as `wizard` false.
TEST(HoleFeature, TwoThroughHolesInAPlate) {
  const RegenResult r = regenerate(hole(R"(,"diameter":6,"through":true)", "[[10,10],[30,10]]"));
  ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
  EXPECT_EQ(last_message(r), "2 holes");
  // Each bore takes π · 9 · 10 = 282.74 mm³, so 7434.51 mm³ stay; the relative tolerance below
  // lets through about 0.15 mm³.
  const double expected = kPlateVolume - 2 * kPi * 9 * 10;
  EXPECT_NEAR(body_volume(r, 0), expected, expected * 2e-5);
  ASSERT_EQ(r.holes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const CachedHole& h = r.holes[i];
    EXPECT_EQ(h.feature, "h");
    EXPECT_EQ(h.body, "b0");
    EXPECT_EQ(h.kind, "simple");
    EXPECT_EQ(h.standard, std::nullopt);
    EXPECT_EQ(h.size, std::nullopt);
    EXPECT_EQ(h.fit, std::nullopt);
    expect_coords(h.origin, {i == 0 ? 10.0 : 30.0, 10, 10});
    // The axis of a record points into the material, against the normal of the plane:
    // drilling_direction turns the +z of the plate's top into −z.
    expect_coords(h.axis, {0, 0, -1});
    EXPECT_EQ(h.diameter, 6.0);
    // A through hole has no depth in its record, although its tool was cut with a finite one.
    EXPECT_EQ(h.depth, std::nullopt);
    EXPECT_TRUE(h.through);
    EXPECT_EQ(h.drill_point, std::nullopt);
    EXPECT_EQ(h.callout, std::vector<std::string>{"Ø6 THRU"});
    EXPECT_FALSE(h.wizard);
  }
  EXPECT_TRUE(r.threads.empty());
}

// Keeps every cylinder the tools are made of.
class CylinderRecorder : public api::ForwardingOperations {
 public:
  // Forwards to the real kernel, so the body is really cut while the calls are noted.
  CylinderRecorder() : ForwardingOperations(real_operations()) {}
  struct Made {
    api::Point3 base;
    api::Vector3 axis;
    double radius, height;
  };
  // Mutable because the kernel's methods are const. The order of the entries is the order in which
  // the tools were made, and the expected spans rely on it.
  mutable std::vector<Made> cylinders;
  api::KernelResult<ShapeHandle> cylinder(const api::Point3& b, const api::Vector3& a, double r,
                                          double h) const override {
    cylinders.push_back({b, a, r, h});
    return ForwardingOperations::cylinder(b, a, r, h);
  }
};

// The expected spans follow from through_span on a plate from z = 0 to 10. From the plane at 12
// the far side is 12 below, so the bore goes 12 + m down and ends at −m; nothing lies above the
// plane, so its top is lifted to 12 + m. From the plane at 6 there are 4 mm of body above, so the
// lift is 0 and the bore stays between −m and 6.
TEST(HoleFeature, ThroughBoreEndsJustBeyondTheBody) {
  constexpr double m = api::kThroughToolMargin;
  struct Case {
    std::string options;
    std::string plane;
    // The z range of each cylinder made, bore first.
    std::vector<std::array<double, 2>> spans;
    // The volume inside the plate only. The margins and the free space above the plate take
    // nothing away.
    double removed;
  };
  const std::string bore = R"(,"diameter":6,"through":true)";
  // Bore before counterbore is the order of build_hole_tools; the plain branch of evaluate_hole
  // makes its counterbore first. Spans are compared by index, so a case that changes branch has to
  // change the order of its spans too.
  const Case cases[] = {
      // On the top face: the bore clears it by the margin, and the bottom.
      {bore, R"({"base":"XY","offset":10})", {{-m, 10 + m}}, kPi * 9 * 10},
      // Above the body: from the margin above the plane to below the body.
      {bore, R"({"base":"XY","offset":12})", {{-m, 12 + m}}, kPi * 9 * 10},
      // Inside the body the cut starts at the plane, as it always has.
      {bore, R"({"base":"XY","offset":6})", {{-m, 6}}, kPi * 9 * 6},
      // A counterbore clears the top face together with the bore.
      {R"(,"size":"M6","through":true,"counterbore":{"diameter":11,"depth":4})", R"({"base":"XY","offset":10})",
       {{-m, 10 + m}, {6, 10 + m}}, kPi * 3.3 * 3.3 * 10 + kPi * (5.5 * 5.5 - 3.3 * 3.3) * 4},
      {R"(,"kind":"simple","diameter":6,"endCondition":"through_all")", R"({"base":"XY","offset":10})",
       {{-m, 10 + m}}, kPi * 9 * 10},
  };
  for (const Case& c : cases) {
    // A new recorder for each case, so that the cylinders of one case are not counted in the next.
    const CylinderRecorder kernel;
    const RegenResult r = regenerate(hole(c.options, "[[10,10]]", c.plane), PartFiles{}, kernel);
    ASSERT_EQ(r.features.size(), 2u);
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << c.options << ": " << last_message(r);
    std::vector<std::array<double, 2>> spans;
    for (const CylinderRecorder::Made& made : kernel.cylinders) {
      // Taking the lower and the higher end makes the span independent of which end the cylinder
      // is built from. The tools here start at the deep end and run up along the normal.
      const double z0 = made.base.z, z1 = made.base.z + made.axis.z * made.height;
      spans.push_back({std::min(z0, z1), std::max(z0, z1)});
    }
    // Stops before the loop below, which would read past the shorter list if the counts differed.
    ASSERT_EQ(spans.size(), c.spans.size()) << c.options << " " << c.plane;
    for (std::size_t i = 0; i < spans.size(); ++i)
      for (std::size_t k = 0; k < 2; ++k) EXPECT_NEAR(spans[i][k], c.spans[i][k], 1e-9) << c.plane << " cylinder " << i;
    const double expected = kPlateVolume - c.removed;
    EXPECT_NEAR(body_volume(r, 0), expected, expected * 2e-5) << c.options << " " << c.plane;
  }
}

// Every hole of a feature is cut, whether thin holes in a large plate (whose
// long bores once left the cut refused after seconds and a gigabyte) or many
// holes at once: the volume and the faces say each went through.
TEST(HoleFeature, EveryHoleOfAFeatureGoesThrough) {
  struct Case {
    double width, depth, thickness, diameter;
    // `count` must be a multiple of `columns`: the number of rows comes from an integer division,
    // and a part-filled row would put the grid off centre.
    int count, columns;
    double pitch;
  };
  const Case cases[] = {
      {202, 202, 5, 1, 1, 1, 2}, {202, 202, 5, 1, 2, 2, 2}, {202, 202, 5, 1, 10, 10, 2},
      {100, 30, 5, 6, 30, 10, 10},
  };
  for (const Case& c : cases) {
    std::string points;
    for (int i = 0; i < c.count; ++i) {
      // Centres the grid on the plate. For 30 holes in 10 columns at a pitch of 10 on the 100 x 30
      // plate, x runs from 50 − 45 = 5 to 95 and y takes the values 5, 15 and 25, so a Ø6 hole
      // keeps 2 mm from the edges.
      const double x = c.width / 2 + ((i % c.columns) - (c.columns - 1) / 2.0) * c.pitch;
      const double y = c.depth / 2 + ((i / c.columns) - (c.count / c.columns - 1) / 2.0) * c.pitch;
      points += (i > 0 ? ",[" : "[") + base::plain_number(x) + "," + base::plain_number(y) + "]";
    }
    const std::string plate = R"({"id":"plate","type":"box","size":[)" + base::plain_number(c.width) + "," +
                              base::plain_number(c.depth) + "," + base::plain_number(c.thickness) +
                              R"(],"corner":[0,0,0]})";
    const RegenResult r = regenerate(plate + R"(,{"id":"h","type":"hole","plane":{"base":"XY","offset":)" +
                                     base::plain_number(c.thickness) + R"(},"points":[)" + points +
                                     R"(],"diameter":)" + base::plain_number(c.diameter) + R"(,"through":true})");
    const std::string label = std::to_string(c.count) + " x Ø" + base::plain_number(c.diameter);
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << label << ": " << last_message(r);
    ASSERT_EQ(r.bodies.size(), 1u);
    const double rr = c.diameter / 2;
    const double expected = c.width * c.depth * c.thickness - c.count * kPi * rr * rr * c.thickness;
    // The tolerance must stay this tight to notice one missing hole. A Ø1 bore through 5 mm takes
    // only 3.93 mm³ from a plate of 204020 mm³; 1e-6 allows 0.2 mm³, whereas the 2e-5 of other
    // tests would allow 4.08 mm³ and hide it.
    EXPECT_NEAR(body_volume(r, 0), expected, expected * 1e-6) << label;
    // The plate's six faces, and each bore's wall in four quarters.
    EXPECT_EQ(r.bodies[0].face_count, 6u + 4u * c.count) << label;
  }
}

// No drill point is given, yet the record holds 118°: options with a `kind` resolve to that angle
// by default. Tests that want a flat bottom pass `drillPoint` 0.
TEST(HoleFeature, BlindHoleWithDrillPoint) {
  const RegenResult r = regenerate(hole(R"(,"kind":"simple","diameter":6,"depth":5)"));
  ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
  // Bore plus the 118° cone below it: height r / tan(59°).
  const double cone = kPi * 9 * (3 / std::tan(59 * kPi / 180)) / 3;
  // The cone is 3 / tan(59°) = 1.80 mm high and holds 16.99 mm³, far more than the 0.08 mm³ of
  // tolerance, so a missing cone would fail. The tip ends 6.80 mm deep, inside the 10 mm plate.
  const double expected = kPlateVolume - kPi * 9 * 5 - cone;
  EXPECT_NEAR(body_volume(r, 0), expected, expected * 1e-5);
  ASSERT_EQ(r.holes.size(), 1u);
  EXPECT_EQ(r.holes[0].depth, 5.0);
  EXPECT_FALSE(r.holes[0].through);
  EXPECT_EQ(r.holes[0].drill_point, 118.0);
  EXPECT_EQ(r.holes[0].callout, std::vector<std::string>{"Ø6 ↧5"});
  EXPECT_TRUE(r.holes[0].wizard);

  // Through the plate the same hole has no cone.
  const RegenResult through = regenerate(hole(R"(,"kind":"simple","diameter":6,"endCondition":"through_all")"));
  // build_hole_tools adds the cone only to a depth-limited hole, so the bore alone is taken away
  // here.
  const double bored = kPlateVolume - kPi * 9 * 10;
  EXPECT_NEAR(body_volume(through, 0), bored, bored * 2e-5);
  EXPECT_EQ(through.holes[0].drill_point, std::nullopt);
}

// A thread without a length of its own shares one line with a through hole. A given thread length
// brings back the line of the bore, Ø5, with the thread on a line below it.
TEST(HoleFeature, TappedHoles) {
  struct Case {
    std::string options;
    std::vector<std::string> callout;
    double depth;  // 0: through
    double thread_length;
  };
  const Case cases[] = {
      // The thread length of a through hole is measured on the wall the cut left.
      {R"(,"kind":"tapped","size":"M6","endCondition":"through_all")", {"M6x1.0 - 6H THRU"}, 0, 10},
      {R"(,"kind":"tapped","size":"M6","depth":8,"threadDepth":6,"drillPoint":0)", {"Ø5 ↧8", "M6x1.0 - 6H ↧6"}, 8, 6},
  };
  for (const Case& c : cases) {
    const RegenResult r = regenerate(hole(c.options));
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << c.options << ": " << last_message(r);
    // The threads here are only records and cut nothing, so just the Ø5 tap drill bore is missing
    // from the plate. The flat bottom of the second case keeps a cone out of the sum.
    const double expected = kPlateVolume - kPi * 2.5 * 2.5 * (c.depth == 0 ? 10 : c.depth);
    EXPECT_NEAR(body_volume(r, 0), expected, expected * 2e-5) << c.options;
    ASSERT_EQ(r.holes.size(), 1u);
    const CachedHole& h = r.holes[0];
    EXPECT_EQ(h.kind, "tapped");
    EXPECT_EQ(h.standard, "iso");
    EXPECT_EQ(h.size, "M6x1.0");
    EXPECT_EQ(h.fit, std::nullopt);
    EXPECT_EQ(h.diameter, 5.0);
    EXPECT_EQ(h.thread, "M6x1.0 - 6H");
    EXPECT_EQ(h.callout, c.callout) << c.options;
    ASSERT_EQ(r.threads.size(), 1u);
    const CachedThread& t = r.threads[0];
    EXPECT_EQ(t.feature, "h");
    EXPECT_EQ(t.body, "b0");
    EXPECT_TRUE(t.internal);
    EXPECT_EQ(t.standard, "iso");
    EXPECT_EQ(t.designation, "M6x1.0");
    EXPECT_EQ(t.thread_class, "6H");
    EXPECT_DOUBLE_EQ(t.major, 6.0);
    // The minor diameter of an ISO metric internal thread is the major diameter less 1.082532
    // times the pitch, 4.917468 for M6 with a pitch of 1.
    EXPECT_DOUBLE_EQ(t.minor, 6.0 - 1.082532);
    EXPECT_DOUBLE_EQ(t.pitch, 1.0);
    expect_coords(t.origin, {10, 10, 10});
    expect_coords(t.axis, {0, 0, -1});
    EXPECT_NEAR(t.length, c.thread_length, 1e-6) << c.options;
    EXPECT_FALSE(t.modeled);
    EXPECT_FALSE(t.left_hand);
    // evaluate_hole sets this mark on a thread without a given length, to have it measured again
    // on the cut wall. False therefore means, for the through hole, that the measuring took place;
    // the blind hole's thread has its own length and never had the mark.
    EXPECT_FALSE(t.through);
    // The radius of the bore that was cut, not half the thread's minor diameter.
    EXPECT_EQ(t.wall, 2.5);
  }
}

// A depth past the 10 mm plate runs through it: reported, called out and
// noted as a through hole, its thread no longer than the material; a drill
// point that alone breaks through is said.
TEST(HoleFeature, DepthPastThePartIsAThroughHole) {
  constexpr std::string_view kThrough = "the hole runs through and is called out THRU";
  struct Case {
    std::string label, options, points;
    std::vector<std::string> callout;
    bool through;
    double bored_radius;           // the bore the body shows, 10 mm deep or `blind`
    double blind;                  // 0: through
    std::optional<double> thread;  // the thread record's length
    std::string message;
  };
  // The limits lie at the edge of point_end's comparison. A depth of 10 in 10 mm of material is
  // not more than 10 + 1e-6, so that hole stays blind and gets no note. For M20 the bore of radius
  // 8.75 stops at 5, but its cone adds 8.75 / tan(59°) = 5.2575, and the tip at 10.2575 is past
  // the material. A 6 mm thread in a bore that runs through keeps its own length, because 6 is
  // less than 10.
  const Case cases[] = {
      {"tapped M6 40 deep",
       R"(,"kind":"tapped","size":"M6","depth":40)",
       "[[10,10]]",
       {"M6x1.0 - 6H THRU"},
       true,
       2.5,
       0,
       10,
       "hole depth 40 mm is more than the part (10 mm of material at points[0]): " +
           std::string(kThrough)},
      {"tapped M6 40 deep, thread 6",
       R"(,"kind":"tapped","size":"M6","depth":40,"threadDepth":6)",
       "[[10,10]]",
       {"Ø5 THRU", "M6x1.0 - 6H ↧6"},
       true,
       2.5,
       0,
       6,
       "hole depth 40 mm is more than the part (10 mm of material at points[0]): " +
           std::string(kThrough)},
      {"plain Ø8 40 deep",
       R"(,"diameter":8,"depth":40)",
       "[[10,10]]",
       {"Ø8 THRU"},
       true,
       4,
       0,
       std::nullopt,
       "hole depth 40 mm is more than the part (10 mm of material at points[0]): " +
           std::string(kThrough)},
      {"two plain Ø8 40 deep",
       R"(,"diameter":8,"depth":40)",
       "[[10,10],[30,10]]",
       {"Ø8 THRU"},
       true,
       4,
       0,
       std::nullopt,
       "2 holes; hole depth 40 mm is more than the part at 2 points (10 mm of material at "
       "points[0]): they run "
       "through and are called out THRU"},
      {"plain Ø8 as deep as the plate",
       R"(,"diameter":8,"depth":10)",
       "[[10,10]]",
       {"Ø8 ↧10"},
       false,
       4,
       10,
       std::nullopt,
       "<none>"},
      {"tapped M20 whose drill point breaks through",
       R"(,"kind":"tapped","size":"M20","depth":5)",
       "[[20,10]]",
       {"Ø17.5 ↧5", "M20x2.5 - 6H ↧2.5"},
       false,
       8.75,
       5,
       2.5,
       "the drill point reaches 10.2575 mm deep, past the part (10 mm of material at points[0]): "
       "its tip breaks "
       "through the far side"},
  };
  for (const Case& c : cases) {
    const RegenResult r = regenerate(hole(c.options, c.points));
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << c.label << ": " << last_message(r);
    EXPECT_EQ(last_message(r), c.message) << c.label;
    ASSERT_FALSE(r.holes.empty()) << c.label;
    for (const CachedHole& h : r.holes) {
      // With two points each hole carries the same callout; only the note is gathered into one for
      // the whole feature, with the material measured at the first point.
      EXPECT_EQ(h.callout, c.callout) << c.label;
      EXPECT_EQ(h.through, c.through) << c.label;
      EXPECT_EQ(h.depth.has_value(), !c.through) << c.label;
      // evaluate_hole leaves the drill point out of the record once the hole runs through, even
      // when a cone tool was built below the plate.
      if (c.through) {
        EXPECT_EQ(h.drill_point, std::nullopt) << c.label;
      }
    }
    // One thread record for each hole of a tapped feature, and none for a plain one.
    ASSERT_EQ(r.threads.size(), c.thread ? r.holes.size() : 0u) << c.label;
    if (c.thread) {
      EXPECT_NEAR(r.threads[0].length, *c.thread, 1e-6) << c.label;
      EXPECT_FALSE(r.threads[0].through)
          << c.label;  // measured on the wall, as a through-all hole's is
    }
    if (c.through) {
      const double bored =
          kPlateVolume - r.holes.size() * kPi * c.bored_radius * c.bored_radius * 10;
      EXPECT_NEAR(body_volume(r, 0), bored, bored * 2e-5) << c.label;
    } else {
      const double bore_only = kPlateVolume - kPi * c.bored_radius * c.bored_radius * c.blind;
      // Only an upper bound, because the M20 cone takes more away and is cut off by the far side,
      // which the formula leaves out. The plain Ø8 hole has no cone and meets the bound exactly,
      // hence the slack.
      EXPECT_LE(body_volume(r, 0), bore_only * (1 + 2e-5)) << c.label;
    }
  }
}

// Both bodies have the same bore, so the difference of their volumes is the groove alone.
TEST(HoleFeature, ModeledThreadInATappedHole) {
  const std::string options = R"(,"kind":"tapped","size":"M6","endCondition":"through_all")";
  const RegenResult cosmetic = regenerate(hole(options));
  const RegenResult modeled = regenerate(hole(options + R"(,"thread":"modeled")"));
  ASSERT_EQ(last_report(modeled).status, FeatureStatus::kOk) << last_message(modeled);
  ASSERT_EQ(modeled.threads.size(), 1u);
  EXPECT_TRUE(modeled.threads[0].modeled);
  EXPECT_EQ(modeled.threads[0].wall, 2.5);
  const double removed = body_volume(cosmetic, 0) - body_volume(modeled, 0);
  // The groove must take something, but no more than the ring between the bore radius 2.5 and the
  // thread's major radius 3 over the 10 mm of the plate, 86.4 mm³. The tool runs one pitch past
  // the far side, where it meets no material.
  EXPECT_GT(removed, 1.0);
  EXPECT_LT(removed, kPi * (9.0 - 6.25) * 10);
}

TEST(HoleFeature, UnmeasurableThroughThreadKeepsItsMark) {
  const NoDirectEditKernel kernel;
  const RegenResult r = regenerate(hole(R"(,"kind":"tapped","size":"M6","endCondition":"through_all")"), PartFiles{},
                                   kernel);
  // With this kernel the record keeps what evaluate_hole wrote: the mark set because no thread
  // length was given, and a length from reach_along_axis.
  ASSERT_EQ(r.threads.size(), 1u);
  EXPECT_TRUE(r.threads[0].through);
  EXPECT_NEAR(r.threads[0].length, 10, 1e-9);  // the reach of the body's box
}

TEST(HoleFeature, Counterbore) {
  const RegenResult r = regenerate(hole(R"(,"size":"M6","through":true,"counterbore":{"diameter":11,"depth":4})"));
  ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
  // The counterbore overlaps the bore, so only its ring counts: 342.12 mm³ for the Ø6.6 bore and
  // 243.28 mm³ for the ring. The Ø6.6, the fit and the kind all come from resolving `size` and
  // `counterbore`, as the options name none of them.
  const double expected = kPlateVolume - kPi * 3.3 * 3.3 * 10 - kPi * (5.5 * 5.5 - 3.3 * 3.3) * 4;
  EXPECT_NEAR(body_volume(r, 0), expected, expected * 2e-5);
  ASSERT_EQ(r.holes.size(), 1u);
  const CachedHole& h = r.holes[0];
  EXPECT_EQ(h.kind, "counterbore");
  EXPECT_EQ(h.size, "M6");
  EXPECT_EQ(h.fit, "normal");
  EXPECT_EQ(h.counterbore, (std::array<double, 2>{11, 4}));
  EXPECT_EQ(h.callout, (std::vector<std::string>{"Ø6.6 THRU", "⌴Ø11 ↧4"}));
}

// The Ø20 rim around (10, 10) just touches three sides of the 20 mm wide plate. A wider rim, or
// another y, would cut past the side and the formula for the full cone would no longer hold.
TEST(HoleFeature, Countersink) {
  const RegenResult r = regenerate(hole(R"(,"kind":"countersink","diameter":10,"depth":8,"drillPoint":0,)"
                                        R"("countersink":{"diameter":20,"angle":90})"));
  ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
  // Bore 8 deep plus the cone from Ø20 at the top to the bore at depth 5.
  const double cone = kPi * 5 / 3 * (10 * 10 + 10 * 5 + 5 * 5) - kPi * 25 * 5;
  // 628.32 mm³ for the bore and 523.60 mm³ for the cone outside it. The tool's cone goes on inside
  // the bore, where nothing is left to take, so that part does not show in the volume.
  const double expected = kPlateVolume - kPi * 25 * 8 - cone;
  EXPECT_NEAR(body_volume(r, 0), expected, expected * 1e-5);
  EXPECT_EQ(r.holes[0].callout, (std::vector<std::string>{"Ø10 ↧8", "⌵Ø20 X 90°"}));
}

// The chord tolerance the window's display meshes ask for.
constexpr double kDisplayChord = 0.05;

// A hole's wall is straight along its axis, so its display mesh needs no
// point off the wall's edges: the triangles join each two neighbouring
// points of one rim to those facing them on the other, as the chord and the
// angle limit divide the rims, with no rows up the wall however deep or
// wide the hole. The window's 96-hole grid took 140k of its 146k triangles
// on such rows. Every wall here (each face the mesh bends on) uses only
// points of the mesh's edge polylines, a triangulation of its loop alone
// (points − 2 triangles), and turns by at most the 12° limit in any
// triangle.
TEST(HoleFeature, HoleWallsAreMeshedFromTheirRimsAlone) {
  struct Case {
    const char* name;
    double width, depth, thickness;
    std::string hole;  // the hole's options and points
  };
  const std::vector<Case> cases{
      {"one Ø4 through 10", 40, 20, 10, R"("points":[[10,10]],"diameter":4,"through":true)"},
      {"one Ø4 through 3", 40, 20, 3, R"("points":[[10,10]],"diameter":4,"through":true)"},
      {"one Ø6 through 40", 40, 20, 40, R"("points":[[10,10]],"diameter":6,"through":true)"},
      {"one Ø20 through 10", 60, 40, 10, R"("points":[[30,20]],"diameter":20,"through":true)"},
      {"a 4 x 3 grid of Ø4 through 10", 60, 40, 10,
       R"("points":[[10,10],[20,10],[30,10],[40,10],[10,20],[20,20],[30,20],[40,20],[10,30],[20,30],[30,30],[40,30]],"diameter":4,"through":true)"},
      {"Ø4 blind 6 in 10", 40, 20, 10,
       R"("points":[[10,10]],"diameter":4,"depth":6,"drillPoint":0)"},
      {"M6 counterbore", 40, 20, 10,
       R"("points":[[10,10]],"size":"M6","through":true,"counterbore":{"diameter":11,"depth":4})"},
  };
  // Turns are compared as cosines, so a value below this limit means a turn of more than 12°.
  const double limit = std::cos(12.0 * kPi / 180.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string t = base::plain_number(c.thickness);
    const RegenResult r =
        regenerate(R"({"id":"plate","type":"box","size":[)" + base::plain_number(c.width) + "," +
                   base::plain_number(c.depth) + "," + t +
                   R"(],"corner":[0,0,0]},{"id":"h","type":"hole","plane":{"base":"XY","offset":)" +
                   t + "}," + c.hole + "}");
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
    const auto mesh = real_operations().tessellation(r.bodies.at(0).solid, kDisplayChord);
    ASSERT_TRUE(mesh) << mesh.error().message;
    const auto& m = mesh.value();
    // The points are looked up by exact float value. A wall point passes only if it has the very
    // coordinates of a point on an edge polyline; one that is merely close counts as off the
    // edges.
    std::set<std::tuple<float, float, float>> on_edges;
    for (std::size_t k = 0; k + 2 < m.edge_points.size(); k += 3)
      on_edges.insert({m.edge_points[k], m.edge_points[k + 1], m.edge_points[k + 2]});
    const auto at = [&](std::uint32_t v) {
      return std::tuple{m.positions[3 * v], m.positions[3 * v + 1], m.positions[3 * v + 2]};
    };
    // Gives the cosine of the angle between the normals at two points, which takes the normals to
    // have unit length.
    const auto turn = [&](std::uint32_t a, std::uint32_t b) {
      double dot = 0;
      for (int k = 0; k < 3; ++k)
        dot += double(m.normals[3 * a + k]) * double(m.normals[3 * b + k]);
      return dot;
    };
    int walls = 0;
    for (std::size_t f = 0; f < m.face_ranges.size(); ++f) {
      const auto [first, count] = m.face_ranges[f];
      // A set, since neighbouring triangles share points and the count below needs each point
      // once.
      std::set<std::uint32_t> used;
      bool bends = false;
      for (std::uint32_t i = first; i < first + count; ++i) {
        used.insert(m.indices[i]);
        // On a flat face the normals agree and the dot product stays at 1. The slack of 1e-6
        // corresponds to about 0.08°, so rounding does not make a flat face count as a wall.
        bends = bends || turn(m.indices[i], m.indices[first]) < 1 - 1e-6;
      }
      if (!bends) continue;
      ++walls;
      SCOPED_TRACE("face " + std::to_string(f));
      // A loop of n points with none inside splits into n − 2 triangles. A quarter wall whose two
      // rims have 8 steps each has 18 points and 16 triangles; one added row of points would break
      // the equality.
      EXPECT_EQ(count / 3, used.size() - 2);
      std::size_t off_edges = 0, over_limit = 0;
      for (const std::uint32_t v : used) off_edges += on_edges.contains(at(v)) ? 0 : 1;
      for (std::uint32_t i = first; i < first + count; i += 3)
        for (int k = 0; k < 3; ++k)
          over_limit += turn(m.indices[i + k], m.indices[i + (k + 1) % 3]) < limit - 1e-6 ? 1 : 0;
      EXPECT_EQ(off_edges, 0u) << "of " << used.size() << " points";
      EXPECT_EQ(over_limit, 0u) << "triangle sides turning beyond 12°";
      // Stops at the first bad wall, so that one fault does not fill the log with the same failure
      // for each hole of the grid.
      if (HasFailure()) return;
    }
    // Without this the test would pass if no face were taken for a wall and the checks above never
    // ran.
    EXPECT_GT(walls, 0);
  }
}

// The plane at 12 is 2 mm above the highest corner of the body's box, so a depth of 10 leaves 10 −
// 2 = 8 mm in the plate. The far side is 12 below the plane, more than that depth, so no note
// about a hole running through joins the message.
TEST(HoleFeature, PlaneAboveTheBodyWarns) {
  const std::string above = R"({"base":"XY","offset":12})";
  EXPECT_EQ(last_message(regenerate(hole(R"(,"diameter":6,"depth":10)", "[[10,10]]", above))),
            "hole plane is 2 mm above the body (free space): the cut starts at the plane and is limited to the "
            "target; blind depth counts from the plane, so 8 mm reach the material");
  EXPECT_EQ(last_message(regenerate(hole(R"(,"diameter":6,"through":true)", "[[10,10]]", above))),
            "hole plane is 2 mm above the body (free space): the cut starts at the plane and is limited to the "
            "target");
}

TEST(HoleFeature, Refusals) {
  struct Case {
    std::string features;
    std::string message;
  };
  // The two face cases follow from the division in evaluate_hole. The normal of max_x is at right
  // angles to the hole axis, so the divisor is 0. The face max_z at 10 lies above the start plane
  // at 5, which gives a depth of −5.
  const Case cases[] = {
      {hole(R"(,"diameter":6,"through":true)", "[]"), "hole needs at least one point"},
      {hole(R"(,"diameter":6,"through":true)", R"([[10,10],["1/0",3]])"), "points[1][0]: in expression \"1/0\": division by zero"},
      {hole(R"(,"diameter":6)"), "hole needs a depth or through: true"},
      {hole(R"(,"kind":"tapped","size":"M6","diameter":3,"thread":"modeled","endCondition":"through_all")"),
       "the hole (Ø3) is too small for M6x1.0: drill it to the tap drill Ø5 (minor Ø4.92)"},
      {hole(R"(,"diameter":6,"endCondition":"up_to_face","upTo":{"plane":"max_x"})"),
       "upTo: the face is parallel to the hole axis"},
      {hole(R"(,"diameter":6,"endCondition":"up_to_face","upTo":{"plane":"max_z"})", "[[10,10]]",
            R"({"base":"XY","offset":5})"),
       "upTo: the face is not below the start plane at points[0]"},
  };
  for (const Case& c : cases) {
    const RegenResult r = regenerate(c.features);
    EXPECT_EQ(last_report(r).status, FeatureStatus::kError) << c.features;
    EXPECT_EQ(last_message(r), c.message) << c.features;
  }
}

TEST(HoleFeature, UpToFace) {
  const RegenResult r = regenerate(hole(R"(,"diameter":6,"endCondition":"up_to_face","upTo":{"plane":"min_z"},"drillPoint":0)"));
  ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
  ASSERT_EQ(r.holes.size(), 1u);
  // The depth is the distance along the axis from the plane at 10 to the face at 0; the sign of
  // the face's normal cancels out in the division. Reaching the far side exactly is not past the
  // material, so the hole keeps its depth and is not called out THRU.
  EXPECT_NEAR(*r.holes[0].depth, 10, 1e-9);
  EXPECT_EQ(r.holes[0].callout, std::vector<std::string>{"Ø6 ↧10"});
}

// Keeps the outer loop of every profile the tools are revolved from.
class ProfileRecorder : public api::ForwardingOperations {
 public:
  ProfileRecorder() : ForwardingOperations(real_operations()) {}
  mutable std::vector<api::skin::PathLoop> loops;
  api::KernelResult<ShapeHandle> sketch_profile(const api::PlanarProfile& p) const override {
    // revolve_hole_profile always gives its outer loop as a PathLoop; std::get would throw for
    // another kind of loop.
    loops.push_back(std::get<api::skin::PathLoop>(p.outer));
    return ForwardingOperations::sketch_profile(p);
  }
};

TEST(HoleFeature, CountersinkConeEndsInsideTheBore) {
  struct Case {
    double depth, end_radius, end_depth;
  };
  // Ø20 × 90° on Ø10 meets the bore at depth 5: the cone goes on halfway to
  // the bottom, but never below half the bore radius.
  const Case cases[] = {{8, 3.5, 6.5}, {20, 2.5, 7.5}};
  for (const Case& c : cases) {
    HoleSpec spec;
    spec.diameter = 10;
    spec.depth = c.depth;
    spec.countersink = HoleCountersink{20, 90};
    ProfileRecorder kernel;
    // The hole is depth-limited, but the spec has no drill point, so the countersink is the only
    // profile that reaches the recorder.
    auto tools = build_hole_tools(kernel, spec, {0, 0, 0}, {0, 0, 1}, c.depth, true);
    ASSERT_TRUE(tools.has_value()) << tools.error();
    EXPECT_EQ(tools.value().size(), 2u);  // bore and cone: no drill point
    ASSERT_EQ(kernel.loops.size(), 1u);
    const auto& loop = kernel.loops[0];
    ASSERT_EQ(loop.segments.size(), 4u);  // three corners after the start, then the closing line
    const auto corner = [&](std::size_t i) { return std::get<api::skin::LineTo>(loop.segments[i]).to; };
    EXPECT_NEAR(corner(0).x, 10, 1e-12);
    EXPECT_NEAR(corner(1).x, c.end_radius, 1e-12);
    EXPECT_NEAR(corner(1).y, -c.end_depth, 1e-12);
  }
}

TEST(HoleFeature, RepeatedProfilePointsAreMerged) {
  ProfileRecorder kernel;
  // A counterdrill without a cylindrical step repeats its rim point.
  auto solid = revolve_hole_profile(kernel, {{{0, 0}, {6, 0}, {6, 0}, {3, -3}, {0, -3}}}, {0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(solid.has_value()) << solid.error();
  ASSERT_EQ(kernel.loops.size(), 1u);
  // Four different points remain: the start, three lines and the closing line back to it. Keeping
  // the repeated point would add a line of zero length and make five.
  EXPECT_EQ(kernel.loops[0].segments.size(), 4u);
}

// The tools of both points are cut together, so this checks that each thread record still gets the
// origin of its own hole and a length measured on its own wall.
TEST(HoleFeature, EveryPointOfATappedHoleGetsItsRecords) {
  const RegenResult r = regenerate(hole(R"(,"kind":"tapped","size":"M6","endCondition":"through_all")", "[[10,10],[30,10]]"));
  ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
  EXPECT_EQ(last_message(r), "2 holes");
  ASSERT_EQ(r.holes.size(), 2u);
  ASSERT_EQ(r.threads.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    expect_coords(r.threads[i].origin, {i == 0 ? 10.0 : 30.0, 10, 10});
    EXPECT_NEAR(r.threads[i].length, 10, 1e-6);
    EXPECT_FALSE(r.threads[i].through);
  }
}

// The drill point stays just inside the plate: 8 + 3.3 / tan(59°) = 9.98 mm. A slightly deeper
// hole would break through the far side and add a note to the message.
TEST(HoleFeature, CounterdrillCallout) {
  const RegenResult r = regenerate(hole(R"(,"kind":"counterdrill","size":"M6","depth":8,)"
                                        R"("counterdrill":{"diameter":10,"depth":2,"angle":90})"));
  ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
  EXPECT_EQ(r.holes[0].callout, (std::vector<std::string>{"Ø6.6 ↧8", "Ø10 ↧2 X 90°"}));
  EXPECT_EQ(r.holes[0].counterdrill, (std::array<double, 3>{10, 2, 90}));
  EXPECT_EQ(r.holes[0].drill_point, 118.0);
}

}  // namespace
}  // namespace vantorel::core::regen
