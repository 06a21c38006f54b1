/*
 * Runs the surface and bound lookups on a small STEP text loaded afresh for each test. The surface
 * tests pass faces by number through a helper that also captures standard error, then compare the
 * returned surface and the accumulated report. The bounds test compares the elements for one face
 * position by position.
 */
#include "kernel/io/load/face_surface_conversion.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/surface_conversion.hpp"
#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::io::convert {
namespace {

namespace e = entities;

// Faces 1 and 9 give the same plane, by reference and in place. #99 and #98 are defined nowhere,
// #8 has major radius 0, and face 10 has minor radius -1. Face 12 mixes four bounds: a real one, a
// point, a reference of another kind that reuses the number 13, and one written in place.
constexpr std::string_view kFaces =
    "#1=ADVANCED_FACE('',(),#2,.T.);#2=PLANE('',#3);"
    "#3=AXIS2_PLACEMENT_3D('',#4,$,$);#4=CARTESIAN_POINT('',(1.,2.,3.));"
    "#5=ADVANCED_FACE('',(),#99,.T.);#6=ADVANCED_FACE('',(),#98,.T.);"
    "#7=ADVANCED_FACE('',(),#8,.T.);#8=TOROIDAL_SURFACE('',#3,0.,1.);"
    "#9=ADVANCED_FACE('',(),ELEMENTARY_SURFACE(PLANE(('',#3))),.T.);"
    "#10=ADVANCED_FACE('',(),ELEMENTARY_SURFACE(TOROIDAL_SURFACE(('',#3,2.,-1.))),.T.);"
    "#11=ADVANCED_FACE('',(),@2,.T.);"
    "#12=FACE_SURFACE('',(#13,#14,@13,FACE_BOUND(('',#15,.F.))),#2,.T.);"
    "#13=FACE_OUTER_BOUND('',#15,.T.);#15=EDGE_LOOP('',());#14=CARTESIAN_POINT('',());";

// The returned face refers into the model, so it is valid only while this object lives; an id
// without a face throws from at().
struct Faces {
  load::LoadedStepModel model = load::testing::load_data(kFaces);
  const e::FaceSurfaceHolder& face(std::uint64_t id) const {
    return model.table<e::FaceSurfaceHolder>().at(id);
  }
};

// Adds to the caller's report, so successive calls with one report accumulate their issues.
std::optional<geometry::step_geometry::Surface> surface_of(const Faces& f, std::uint64_t face,
                                                           load::ConversionReport& report,
                                                           std::string* err = nullptr) {
  ::testing::internal::CaptureStderr();
  auto surface = convert_step_surface(f.model, f.face(face).face_geometry, report);
  const std::string text = ::testing::internal::GetCapturedStderr();
  if (err) *err = text;
  return surface;
}

TEST(FaceSurfaceConversion, ResolvedSurfacesConvertWhetherNamedOrWrittenInPlace) {
  const Faces f;
  load::ConversionReport report;
  std::string err;
  const auto named = surface_of(f, 1, report, &err);
  const auto in_place = surface_of(f, 9, report);
  ASSERT_TRUE(named && in_place);
  EXPECT_EQ(*named, *in_place);
  EXPECT_TRUE(report.issues.empty());
  EXPECT_EQ(err, "");
  // The scale acts during conversion, so face 1 has to be converted again inside the scope: the
  // plane's origin (1, 2, 3) becomes (25.4, 50.8, 76.2).
  ConversionScaleScope scope(25.4);
  EXPECT_EQ(surface_of(f, 1, report)->evaluate(0, 0), core::Point3(25.4, 50.8, 3 * 25.4));
}

TEST(FaceSurfaceConversion, FailuresGoToTheReportAndNeverToStandardError) {
  const Faces f;
  load::ConversionReport report;
  std::string err;
  EXPECT_FALSE(surface_of(f, 5, report, &err));
  EXPECT_EQ(err, "");
  EXPECT_FALSE(surface_of(f, 6, report));
  const std::string torus =
      "TOROIDAL_SURFACE refused: non-positive major_radius 0 with minor_radius 1 -- ISO 10303-42 "
      "declares major_radius a positive_length_measure. Negating it names the SAME surface as "
      "(-0, 1) under a (u + pi, pi - v) reparameterisation that no placement can absorb, and "
      "that surface is the degenerate self-intersecting (spindle/lemon) torus, which the kernel "
      "cannot represent.";
  EXPECT_FALSE(surface_of(f, 7, report, &err));
  EXPECT_EQ(err, "");
  EXPECT_FALSE(surface_of(f, 10, report));

  using load::EntityKind;
  using load::IssueReason;
  // Issues with the same key share one entry that keeps the first id and text and counts the rest.
  // Faces 5 and 6 therefore leave #99 with count 2, and faces 7 and 10 leave #8 with the text for
  // major radius 0.
  const std::map<std::pair<EntityKind, IssueReason>, load::ConversionIssue> want{
      {{EntityKind::Face, IssueReason::SurfaceUnresolved}, {99, "Lookup failed for #99", 2}},
      {{EntityKind::Face, IssueReason::SurfaceNotConverted}, {8, torus, 2}},
  };
  EXPECT_EQ(report.issues, want);

  // Failures of a surface written in place carry no id; so do references of
  // another kind, which are refused as values rather than ending the import.
  load::ConversionReport fresh;
  // Needs the fresh report: in the earlier one face 10 came after face 7, so its own text and
  // missing id were hidden behind those of #8.
  EXPECT_FALSE(surface_of(f, 10, fresh));
  EXPECT_FALSE(surface_of(f, 11, fresh, &err));
  EXPECT_EQ(err, "");
  const std::map<std::pair<EntityKind, IssueReason>, load::ConversionIssue> want_fresh{
      {{EntityKind::Face, IssueReason::SurfaceUnresolved},
       {std::nullopt, "not implemented: ENTITY is only supported now", 1}},
      {{EntityKind::Face, IssueReason::SurfaceNotConverted},
       {std::nullopt,
        "TOROIDAL_SURFACE refused: non-positive minor_radius -1 (major_radius 2); ISO 10303-42 "
        "declares it a positive_length_measure.",
        1}},
  };
  EXPECT_EQ(fresh.issues, want_fresh);
}

TEST(FaceSurfaceConversion, BoundsResolveOneForOneInOrder) {
  const Faces f;
  const auto bounds = resolve_entity_refs(f.face(12).bounds, f.model);
  ASSERT_EQ(bounds.size(), 4u);
  EXPECT_EQ(bounds[0], (ResolvedFaceBound{1, 13, f.model.table<e::FaceBoundHolder>().at(13)}));
  // #14 exists but is a point, so the lookup among face bounds misses while the id survives.
  EXPECT_EQ(bounds[1], (ResolvedFaceBound{1, 14, std::nullopt}));
  // The number 13 does name a bound, yet the reference kind is checked before the lookup, so
  // neither id nor record is filled in.
  EXPECT_EQ(bounds[2], (ResolvedFaceBound{0, std::nullopt, std::nullopt}));
  EXPECT_EQ(bounds[3].origin, 0);
  ASSERT_TRUE(bounds[3].record);
  // The .F. of the record written in place must come through unchanged.
  EXPECT_FALSE(bounds[3].record->orientation);
  EXPECT_EQ(bounds[3].record->bound.as_ref()->number, 15u);
  EXPECT_TRUE(resolve_entity_refs({}, f.model).empty());
}

}  // namespace
}  // namespace vantorel::kernel::io::convert
