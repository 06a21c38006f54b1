/*
 * Builds small STEP data sections as strings, loads them with load_data and checks what
 * layout_step_assembly makes of the model: shell scales, placement paths and transforms. The
 * shared builders take unit, relationship or item text as arguments, so a case changes one
 * relation while the rest of the instance graph stays the same. Expected transforms are in
 * millimetres, since the layout scales its file-unit matrices per representation. Other tests fill
 * a layout record by hand to check its lookups, or call the frame functions directly, inside and
 * outside a conversion scale scope. Instances refer to one another by number, so text added to a
 * builder must use numbers the builder leaves free.
 */
#include "kernel/io/load/step_layout.hpp"

#include <gtest/gtest.h>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/load/step_resolution.hpp"
#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::io::load {
namespace {

using core::Matrix4;
using testing::load_data;

Matrix4 translation(double x, double y, double z) { return Matrix4::from_translation({x, y, z}); }
// A quarter turn about z, then a move by (x, 0, 0).
Matrix4 quarter_turn_then(double x) {
  // The arguments are columns: local x goes to world y, and local y to minus world x. This is the
  // frame expected of placement #60, whose axis (0,0,2) and reference (0,3,0) become z = (0,0,1)
  // and x = (0,1,0), so that y = z × x = (-1,0,0).
  return Matrix4::from_cols({0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {x, 0, 0, 1});
}

// An assembly #20 holding part #21 twice (occurrences #50 and #51). The
// part's shell #10 lies in solid #11 of representation #12, origin #13; the
// assembly's representation #32 holds the target placements #60 (a quarter
// turn about z at (10, 0, 0), axis and reference not of unit length) and #61
// (at (0, 0, 5)). `relation_1` and `relation_2` are the two relationships
// with transformation, `unit` the length unit of the shared context #2.
std::string two_occurrence_file(const std::string& relation_1, const std::string& relation_2,
                                const std::string& unit) {
  // The unit text stands between "#1=" and a semicolon, so it may carry further instances as long
  // as it leaves the last one unterminated. Numbers #3 and #4 are left free for that. The string
  // ends after a complete instance, which lets a case append its own, such as #66 or #67. Product
  // references #90 and #91 name nothing, and the layout does not need them.
  return "#1=" + unit +
         ";#2=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#1))"
         "REPRESENTATION_CONTEXT('',''));"
         "#10=CLOSED_SHELL('',());#11=MANIFOLD_SOLID_BREP('',#10);"
         "#12=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#11,#13),#2);"
         "#13=AXIS2_PLACEMENT_3D('',#14,$,$);#14=CARTESIAN_POINT('',(0.,0.,0.));"
         "#20=PRODUCT_DEFINITION('t','',#90,#91);#21=PRODUCT_DEFINITION('p','',#90,#91);"
         "#30=PRODUCT_DEFINITION_SHAPE('','',#20);#31=PRODUCT_DEFINITION_SHAPE('','',#21);"
         "#32=SHAPE_REPRESENTATION('',(#60,#61),#2);"
         "#40=SHAPE_DEFINITION_REPRESENTATION(#30,#32);"
         "#41=SHAPE_DEFINITION_REPRESENTATION(#31,#12);"
         "#50=NEXT_ASSEMBLY_USAGE_OCCURRENCE('1','','',#20,#21,$);"
         "#51=NEXT_ASSEMBLY_USAGE_OCCURRENCE('2','','',#20,#21,$);"
         "#52=PRODUCT_DEFINITION_SHAPE('','',#50);#53=PRODUCT_DEFINITION_SHAPE('','',#51);"
         "#54=" + relation_1 + ";#55=" + relation_2 +
         ";#58=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#54,#52);"
         "#59=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#55,#53);"
         "#56=ITEM_DEFINED_TRANSFORMATION('','',#13,#60);"
         "#57=ITEM_DEFINED_TRANSFORMATION('','',#13,#61);"
         "#60=AXIS2_PLACEMENT_3D('',#62,#63,#64);#62=CARTESIAN_POINT('',(10.,0.,0.));"
         "#63=DIRECTION('',(0.,0.,2.));#64=DIRECTION('',(0.,3.,0.));"
         "#61=AXIS2_PLACEMENT_3D('',#65,$,$);#65=CARTESIAN_POINT('',(0.,0.,5.));";
}

// The transformation text goes in verbatim, so a case can pass a reference (#56), a value
// reference (@56) or a whole entity written in place. The order of the two representations
// matters: the items of the transformation are read in the same order.
std::string relation(const std::string& rep_1, const std::string& rep_2,
                     const std::string& transformation) {
  return "(REPRESENTATION_RELATIONSHIP('',''," + rep_1 + "," + rep_2 +
         ")REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" + transformation +
         ")SHAPE_REPRESENTATION_RELATIONSHIP())";
}

// Exactly 1 mm per unit, so a representation with this unit leaves no entry in the scales map and
// scale_of falls back to 1.
constexpr const char* kMillimetre = "(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.))";
// The unset prefix makes this the plain metre, 1000 mm per unit.
constexpr const char* kMetre = "(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.))";
// Three instances in one string: the inch as #1, its measure #3 and the millimetre #4 on which the
// measure rests. The last has no semicolon because two_occurrence_file adds it.
const std::string kInch =
    "(CONVERSION_BASED_UNIT('INCH',#3)LENGTH_UNIT()NAMED_UNIT(*));"
    "#3=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#4);#4=" + std::string(kMillimetre);

// One input file with the expected scale of shell #10 and its expected transforms under
// occurrences #50 and #51, in that order.
struct LayoutCase {
  const char* name;
  std::string file;
  double scale;
  // The translation is already multiplied by the scale; the rotation part is not. In the inch case
  // the file's 10 becomes 254 and its 5 becomes 127.
  Matrix4 first;
  Matrix4 second;
};

// Origin #13 is the identity frame, so an occurrence's transform equals its target placement, #60
// or #61, with the location scaled. An occurrence whose transformation cannot be resolved is still
// placed, at the identity, and does not disturb the other one.
TEST(StepLayout, AComponentUsedTwiceIsPlacedOncePerOccurrence) {
  const LayoutCase cases[] = {
      {"millimetre", two_occurrence_file(relation("#12", "#32", "#56"),
                                         relation("#12", "#32", "#57"), kMillimetre),
       1.0, quarter_turn_then(10), translation(0, 0, 5)},
      // The component's representation written second: the items too.
      {"reversed", two_occurrence_file(relation("#32", "#12", "#66"),
                                       relation("#12", "#32", "#57"), kMillimetre) +
                       "#66=ITEM_DEFINED_TRANSFORMATION('','',#60,#13);",
       1.0, quarter_turn_then(10), translation(0, 0, 5)},
      // The transformation written in place.
      {"inline", two_occurrence_file(
                     relation("#12", "#32", "ITEM_DEFINED_TRANSFORMATION(('','',#13,#60))"),
                     relation("#12", "#32", "#57"), kMillimetre),
       1.0, quarter_turn_then(10), translation(0, 0, 5)},
      {"metre", two_occurrence_file(relation("#12", "#32", "#56"),
                                    relation("#12", "#32", "#57"), kMetre),
       1000.0, quarter_turn_then(10000), translation(0, 0, 5000)},
      {"inch", two_occurrence_file(relation("#12", "#32", "#56"),
                                   relation("#12", "#32", "#57"), kInch),
       25.4, quarter_turn_then(254), translation(0, 0, 127)},
      // No transformation to be had: the occurrence stays at its parent's origin.
      {"value reference", two_occurrence_file(relation("#12", "#32", "@56"),
                                              relation("#12", "#32", "#99"), kMillimetre),
       1.0, Matrix4::identity(), Matrix4::identity()},
      {"two-dimensional item", two_occurrence_file(relation("#12", "#32", "#67"),
                                                   relation("#12", "#32", "#57"), kMillimetre) +
                                   "#67=ITEM_DEFINED_TRANSFORMATION('','',#13,#68);"
                                   "#68=AXIS2_PLACEMENT_2D('',#14,$);",
       1.0, Matrix4::identity(), translation(0, 0, 5)},
  };
  for (const LayoutCase& c : cases) {
    // The loaded model is a temporary that dies at the end of this statement, so the layout must
    // own all that the checks below read from it.
    const StepAssemblyLayout layout = layout_step_assembly(load_data(c.file));
    EXPECT_EQ(layout.scale_of(10), c.scale) << c.name;
    const std::vector<WorldPlacement> placed = layout.placements_of(10);
    // An assertion and not an expectation, because the lines below index both elements and a
    // shorter list would be read past its end.
    ASSERT_EQ(placed.size(), 2u) << c.name;
    // A path holds the ids of the occurrences passed through. The part sits directly in the
    // assembly, so it has one entry, and the list follows ascending occurrence ids.
    EXPECT_EQ(placed[0].path, (std::vector<std::uint64_t>{50})) << c.name;
    EXPECT_EQ(placed[1].path, (std::vector<std::uint64_t>{51})) << c.name;
    for (int k = 0; k < 2; ++k) {
      const auto got = placed[k].transform.to_column_major();
      const auto want = (k == 0 ? c.first : c.second).to_column_major();
      for (std::size_t i = 0; i < 16; ++i) {
        // Compared with a tolerance because scaling by 25.4 and bringing the axes to unit length
        // may round.
        EXPECT_NEAR(got[i], want[i], 1e-12) << c.name << " placement " << k << " entry " << i;
      }
    }
    // Holds even for the value reference case, where the scale is 1 and both transforms are the
    // identity: two placements already differ from one.
    EXPECT_TRUE(layout.is_transformed(10)) << c.name;
    EXPECT_FALSE(layout.placements_cut) << c.name;
  }
}

// Part representation #12 (shell #10 in solid #11) instanced in
// representation #32 by mapped items: `items` lists #32's items.
std::string mapped_file(const std::string& items, const std::string& extra) {
  // Origin #13 lies at (1,0,0) and not at zero, so that a transform which forgot to invert it
  // would show. Mapped items #71 and #72 are in the file whatever `items` says, but they count as
  // instances only when #32 lists them. `extra` must consist of complete instances.
  return "#1=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));"
         "#2=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#1))"
         "REPRESENTATION_CONTEXT('',''));"
         "#10=CLOSED_SHELL('',());#11=MANIFOLD_SOLID_BREP('',#10);"
         "#12=SHAPE_REPRESENTATION('',(#11,#13),#2);"
         "#13=AXIS2_PLACEMENT_3D('',#14,$,$);#14=CARTESIAN_POINT('',(1.,0.,0.));"
         "#32=SHAPE_REPRESENTATION('',(" + items + "),#2);"
         "#70=REPRESENTATION_MAP(#13,#12);"
         "#71=MAPPED_ITEM('',#70,#61);#72=MAPPED_ITEM('',#70,#62);"
         "#61=AXIS2_PLACEMENT_3D('',#63,$,$);#63=CARTESIAN_POINT('',(0.,0.,5.));"
         "#62=AXIS2_PLACEMENT_3D('',#64,$,$);#64=CARTESIAN_POINT('',(0.,7.,0.));" +
         extra;
}

// There are no product definitions here, so the placements come from the mapped items between
// representation classes alone.
TEST(StepLayout, MappedItemsPlaceTheMappedRepresentation) {
  {
    const StepAssemblyLayout layout = layout_step_assembly(load_data(mapped_file("#71,#72", "")));
    const auto placed = layout.placements_of(10);
    ASSERT_EQ(placed.size(), 2u);
    // Paths record assembly occurrences; a mapped item contributes a transform but no path entry.
    EXPECT_TRUE(placed[0].path.empty());
    // Target (0,0,5) times the inverse of origin (1,0,0) gives (-1,0,5). Exact equality works
    // because these small whole numbers are represented without rounding.
    EXPECT_EQ(placed[0].transform, translation(-1, 0, 5));  // target · origin⁻¹
    EXPECT_EQ(placed[1].transform, translation(-1, 7, 0));
  }
  {
    // A plain relationship puts both representations into one class: the
    // mapped items then add nothing and the shell stays where it is.
    const StepAssemblyLayout layout = layout_step_assembly(
        load_data(mapped_file("#71,#72", "#80=SHAPE_REPRESENTATION_RELATIONSHIP('','',#32,#12);")));
    EXPECT_FALSE(layout.is_transformed(10));
    EXPECT_EQ(layout.placements_of(10), std::vector<WorldPlacement>{WorldPlacement{}});
  }
  {
    // An origin that is two-dimensional or missing adds no instance.
    const StepAssemblyLayout layout = layout_step_assembly(load_data(
        mapped_file("#73,#74", "#73=MAPPED_ITEM('',#75,#61);#75=REPRESENTATION_MAP(#76,#12);"
                               "#76=AXIS2_PLACEMENT_2D('',#14,$);"
                               "#74=MAPPED_ITEM('',#77,#61);#77=REPRESENTATION_MAP(#99,#12);")));
    // With both items of #32 skipped, nothing instances #12, so its shell falls back to one
    // placement at the identity instead of vanishing.
    EXPECT_FALSE(layout.is_transformed(10));
  }
}

// The product definition owns #10 while the shell lies in #30, so the occurrences reach the shell
// only if both links of the chain are followed. The links name the larger id first, which checks
// that the class root does not depend on the order of writing.
TEST(StepLayout, RepresentationChainsFormOneClassNamedByTheSmallestId) {
  // Shell #5 in representation #30, chained to #20 and #10; only #10 has a
  // product definition, which two occurrences place.
  const StepAssemblyLayout layout = layout_step_assembly(load_data(
      "#5=OPEN_SHELL('',());#30=SHAPE_REPRESENTATION('',(#5),#2);"
      "#20=SHAPE_REPRESENTATION('',(),#2);#10=SHAPE_REPRESENTATION('',(),#2);"
      "#31=SHAPE_REPRESENTATION_RELATIONSHIP('','',#30,#20);"
      "#32=SHAPE_REPRESENTATION_RELATIONSHIP('','',#20,#10);"
      "#40=PRODUCT_DEFINITION('p','',#90,#91);#41=PRODUCT_DEFINITION('a','',#90,#91);"
      "#42=PRODUCT_DEFINITION_SHAPE('','',#40);#43=SHAPE_DEFINITION_REPRESENTATION(#42,#10);"
      "#50=NEXT_ASSEMBLY_USAGE_OCCURRENCE('1','','',#41,#40,$);"
      "#51=NEXT_ASSEMBLY_USAGE_OCCURRENCE('2','','',#41,#40,$);"));
  const auto placed = layout.placements_of(5);
  ASSERT_EQ(placed.size(), 2u);
  // The occurrences have neither a context-dependent relationship nor a mapped item, so each
  // contributes its path entry and the identity.
  EXPECT_EQ(placed[0], (WorldPlacement{{50}, Matrix4::identity()}));
  EXPECT_EQ(placed[1], (WorldPlacement{{51}, Matrix4::identity()}));
  EXPECT_FALSE(layout.scales.contains(5));  // the context has no unit
}

TEST(StepLayout, APartWithoutAssemblyIsPlacedOnceAtTheIdentity) {
  const StepAssemblyLayout layout = layout_step_assembly(load_data(
      "#1=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));"
      "#2=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#1))"
      "REPRESENTATION_CONTEXT('',''));"
      "#10=CLOSED_SHELL('',());#11=MANIFOLD_SOLID_BREP('',#10);"
      "#12=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#11),#2);"
      "#21=PRODUCT_DEFINITION('p','',#90,#91);#31=PRODUCT_DEFINITION_SHAPE('','',#21);"
      "#41=SHAPE_DEFINITION_REPRESENTATION(#31,#12);#15=OPEN_SHELL('',());"));
  // The maps themselves are checked because the lookups cannot tell an absent entry from a stored
  // default: placements_of would return the same single identity placement for both.
  EXPECT_TRUE(layout.placements.empty());
  EXPECT_TRUE(layout.scales.empty());
  EXPECT_FALSE(layout.is_transformed(10));
  EXPECT_FALSE(layout.is_transformed(15));  // in no representation at all
  EXPECT_EQ(layout.placements_of(15), std::vector<WorldPlacement>{WorldPlacement{}});
}

// The record is filled by hand, which allows entries the layout itself would not store, such as a
// scale of exactly 1.
TEST(StepLayout, LookupsOnTheLayoutRecord) {
  StepAssemblyLayout layout;
  layout.scales[1] = 25.4;
  // NaN compares unequal to 1, so the shell counts as transformed and an unusable scale is not
  // mistaken for none.
  layout.scales[2] = std::nan("");
  layout.scales[3] = 1.0;
  auto list = [](std::vector<WorldPlacement> v) {
    return std::make_shared<const std::vector<WorldPlacement>>(std::move(v));
  };
  layout.placements[4] = list({WorldPlacement{}, WorldPlacement{}});
  // Together with the next entry this brackets the tolerance of the identity test: a move of 1e-9
  // counts as a transform, one of 1e-13 does not. Both have a non-empty path, which shows that the
  // path alone does not make a shell transformed.
  layout.placements[5] = list({WorldPlacement{{7}, translation(1e-9, 0, 0)}});
  layout.placements[6] = list({WorldPlacement{{7}, translation(1e-13, 0, 0)}});
  // A stored empty list differs from no entry: this shell has no placement at all, while the
  // absent id 9 has one at the identity.
  layout.placements[8] = list({});
  const std::pair<std::uint64_t, bool> cases[] = {{1, true},  {2, true},  {3, false}, {4, true},
                                                  {5, true},  {6, false}, {8, true},  {9, false}};
  for (const auto& [id, transformed] : cases) EXPECT_EQ(layout.is_transformed(id), transformed) << id;
  EXPECT_EQ(layout.placements_of(9), std::vector<WorldPlacement>{WorldPlacement{}});
  EXPECT_EQ(layout.placements_of(5).at(0).path, std::vector<std::uint64_t>{7});
}

TEST(StepLayout, FramesOfAxisPlacements) {
  const LoadedStepModel m = load_data(
      "#1=CARTESIAN_POINT('',(1.,2.));#2=DIRECTION('',(1.,0.,0.));#3=DIRECTION('',(0.,0.,1.));"
      "#4=DIRECTION('',(0.,0.,0.));#5=DIRECTION('',(3.,0.,0.));"
      "#10=AXIS2_PLACEMENT_3D('',#1,$,$);#11=AXIS2_PLACEMENT_3D('',#1,#2,$);"
      "#12=AXIS2_PLACEMENT_3D('',#1,#3,#3);#13=AXIS2_PLACEMENT_3D('',#1,#3,#4);"
      "#14=AXIS2_PLACEMENT_3D('',#1,#4,#5);#15=AXIS2_PLACEMENT_2D('',#1,$);");
  // Point #1 has two coordinates; the missing third is read as 0.
  const Matrix4 unit = translation(1, 2, 0);
  // The axis (1,0,0) is the third column. With the default reference y as first column, the second
  // is z × x = (1,0,0) × (0,1,0) = (0,0,1).
  const Matrix4 along_x = Matrix4::from_cols({0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {1, 2, 0, 1});
  const std::pair<std::uint64_t, std::optional<Matrix4>> cases[] = {
      {10, unit},          // no axis, no reference
      {11, along_x},       // axis x: the default reference is y
      {12, unit},          // reference parallel to the axis
      {13, unit},          // zero reference
      {14, unit},          // zero axis: the default axis, reference x scaled to unit
      {15, std::nullopt},  // not three-dimensional
      {99, std::nullopt},  // missing
  };
  for (const auto& [id, expected] : cases) EXPECT_EQ(placement_matrix(m, id), expected) << id;
  // Opened after the loop because the cases above expect unscaled locations. Inside it the
  // location (1,2,0) becomes (10,20,0) while the axes keep unit length.
  const convert::ConversionScaleScope in_a_conversion(10.0);
  EXPECT_EQ(placement_matrix(m, 10), translation(10, 20, 0));
}

TEST(StepLayout, TransformationMatricesNeedTwoSpatialPlacements) {
  const LoadedStepModel m = load_data(
      "#1=CARTESIAN_POINT('',(1.,2.,3.));#10=AXIS2_PLACEMENT_3D('',#1,$,$);"
      "#11=AXIS2_PLACEMENT_2D('',#1,$);");
  const auto three = lookup_entity<entities::Axis2PlacementHolder>(m, 10).value();
  const auto two = lookup_entity<entities::Axis2PlacementHolder>(m, 11).value();
  {
    // The inner block ends the scope, so the scale of 2 does not reach the checks after it.
    const convert::ConversionScaleScope in_a_conversion(2.0);
    const auto both = transformation_placement_matrices(three, three);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->first, translation(2, 4, 6));
  }
  // The two-dimensional placement is tried in both positions, so that neither argument can go
  // unchecked; the sentence is the same for both.
  EXPECT_EQ(transformation_placement_matrices(three, two).error(),
            "This is not a 3D axis placement.");
  EXPECT_EQ(transformation_placement_matrices(two, three).error(),
            "This is not a 3D axis placement.");
}

// Part #40 (shell #5 in its representation #6) inside assembly #41, which
// is inside #40 again: the cycle ends where it closes.
TEST(StepLayout, ACycleInTheProductStructureEndsWhereItCloses) {
  // Read outermost first, #51 puts #41 into #40 and #50 puts #40 into #41, which holds the shell.
  // One more step outwards would meet #40 again, so the expansion stops there. Occurrence #52
  // names its parent by a value reference and is skipped; otherwise it would add a second way from
  // #40 to #41.
  const StepAssemblyLayout layout = layout_step_assembly(load_data(
      "#5=OPEN_SHELL('',());#6=SHAPE_REPRESENTATION('',(#5),#2);"
      "#40=PRODUCT_DEFINITION('p','',#90,#91);#41=PRODUCT_DEFINITION('a','',#90,#91);"
      "#42=PRODUCT_DEFINITION_SHAPE('','',#40);#43=SHAPE_DEFINITION_REPRESENTATION(#42,#6);"
      "#50=NEXT_ASSEMBLY_USAGE_OCCURRENCE('1','','',#41,#40,$);"
      "#51=NEXT_ASSEMBLY_USAGE_OCCURRENCE('2','','',#40,#41,$);"
      "#52=NEXT_ASSEMBLY_USAGE_OCCURRENCE('3','','',@41,#40,$);"));
  const auto placed = layout.placements_of(5);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].path, (std::vector<std::uint64_t>{51, 50}));
}

// A part 500 times in a sub-assembly that is 500 times in the top: the
// shell's list stops at 100,000, outer occurrences varying fastest.
TEST(StepLayout, AShellHasAtMostOneHundredThousandPlacements) {
  // Occurrences from 1000 on put part #40 into sub-assembly #41, those from 2000 on put #41 into
  // top #44. That makes 500 × 500 = 250,000 combinations, well past the limit.
  std::string body =
      "#5=OPEN_SHELL('',());#6=SHAPE_REPRESENTATION('',(#5),#2);"
      "#40=PRODUCT_DEFINITION('p','',#90,#91);#41=PRODUCT_DEFINITION('s','',#90,#91);"
      "#44=PRODUCT_DEFINITION('t','',#90,#91);"
      "#42=PRODUCT_DEFINITION_SHAPE('','',#40);#43=SHAPE_DEFINITION_REPRESENTATION(#42,#6);";
  for (int k = 0; k < 500; ++k) {
    body += "#" + std::to_string(1000 + k) + "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('','','',#41,#40,$);";
    body += "#" + std::to_string(2000 + k) + "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('','','',#44,#41,$);";
  }
  const StepAssemblyLayout layout = layout_step_assembly(load_data(body));
  const auto placed = layout.placements_of(5);
  ASSERT_EQ(placed.size(), kMaxPlacementsPerList);
  EXPECT_EQ(placed[0].path, (std::vector<std::uint64_t>{2000, 1000}));
  EXPECT_EQ(placed[1].path, (std::vector<std::uint64_t>{2001, 1000}));
  // Entry k has outer occurrence 2000 + k mod 500 and inner occurrence 1000 + k / 500. The last
  // one kept is k = 99,999, which gives 2499 and 1199.
  EXPECT_EQ(placed.back().path, (std::vector<std::uint64_t>{2499, 1199}));
}

// Part #21 (representation #12) in assembly #20 (representation #32, which
// instances #12 by mapped item #71 at (0, 0, 5)). The occurrence's context
// relationship is a plain one: it joins no classes, and the occurrence
// takes the mapped item's transform.
TEST(StepLayout, AnOccurrenceTakesTheMappedItemBetweenItsRepresentations) {
  // Relationship #54 is of the same plain kind that merges two representations in the mapped item
  // test above. Here #58 ties it to the occurrence, so #12 and #32 must stay separate classes;
  // merged, the mapped item would lie within one class and give no transform.
  const StepAssemblyLayout layout = layout_step_assembly(load_data(
      "#10=CLOSED_SHELL('',());#11=MANIFOLD_SOLID_BREP('',#10);"
      "#12=SHAPE_REPRESENTATION('',(#11,#13),#2);"
      "#13=AXIS2_PLACEMENT_3D('',#14,$,$);#14=CARTESIAN_POINT('',(0.,0.,0.));"
      "#32=SHAPE_REPRESENTATION('',(#71),#2);"
      "#70=REPRESENTATION_MAP(#13,#12);#71=MAPPED_ITEM('',#70,#61);"
      "#61=AXIS2_PLACEMENT_3D('',#63,$,$);#63=CARTESIAN_POINT('',(0.,0.,5.));"
      "#20=PRODUCT_DEFINITION('t','',#90,#91);#21=PRODUCT_DEFINITION('p','',#90,#91);"
      "#30=PRODUCT_DEFINITION_SHAPE('','',#20);#31=PRODUCT_DEFINITION_SHAPE('','',#21);"
      "#40=SHAPE_DEFINITION_REPRESENTATION(#30,#32);#41=SHAPE_DEFINITION_REPRESENTATION(#31,#12);"
      "#50=NEXT_ASSEMBLY_USAGE_OCCURRENCE('1','','',#20,#21,$);"
      "#52=PRODUCT_DEFINITION_SHAPE('','',#50);"
      "#54=SHAPE_REPRESENTATION_RELATIONSHIP('','',#12,#32);"
      "#58=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#54,#52);"));
  // The single entry also shows that the mapped item is used up by the occurrence: it does not
  // instance #12 a second time with an empty path.
  EXPECT_EQ(layout.placements_of(10),
            (std::vector<WorldPlacement>{{{50}, translation(0, 0, 5)}}));
}

TEST(StepLayout, ShellsTakeThePlaneAngleUnitOfTheirRepresentation) {
  const StepAssemblyLayout layout = layout_step_assembly(load_data(
      "#1=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));"
      "#3=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));"
      "#4=PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.0174532925199433),#3);"
      "#5=(CONVERSION_BASED_UNIT('DEGREE',#4)NAMED_UNIT(*)PLANE_ANGLE_UNIT());"
      "#2=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#1,#5))"
      "REPRESENTATION_CONTEXT('',''));"
      "#6=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#3))"
      "REPRESENTATION_CONTEXT('',''));"
      "#10=CLOSED_SHELL('',());#11=MANIFOLD_SOLID_BREP('',#10);"
      "#12=SHAPE_REPRESENTATION('',(#11),#2);"
      "#20=OPEN_SHELL('',());#21=SHELL_BASED_SURFACE_MODEL('',(#20));"
      "#22=SHAPE_REPRESENTATION('',(#21),#6);#30=OPEN_SHELL('',());"));
  // Comparing the whole map also proves that shell #30, which lies in no representation, has no
  // entry. Shell #20 is stored with 1.0 because a named radian is kept, unlike a length scale of
  // 1.
  EXPECT_EQ(layout.plane_angle_scales,
            (std::map<std::uint64_t, double>{{10, 0.0174532925199433}, {20, 1.0}}));
  // Context #2 is in millimetres and context #6 names no length unit, so neither leaves a scale.
  EXPECT_TRUE(layout.scales.empty());
}

}  // namespace
}  // namespace vantorel::kernel::io::load
