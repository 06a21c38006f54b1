/*
 * Runs check_mate_fields over a table of mates and compares the complete sentence, so both the
 * wording and the order of the rules are pinned down. The helpers produce a mate that is valid for
 * the plain types, and each case changes just what its rule needs. The document is shared and read
 * only, while every case builds a fresh mate, so no case can influence another.
 */
#include "core/assembly/solver/mate_fields.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vantorel::core::assembly::solver {
namespace {

// Three components, so that a, b and c can each sit on their own. The id "c9" used in the table is
// deliberately not among them.
AssemblyDocument three_components() {
  AssemblyDocument document;
  for (const char* id : {"c1", "c2", "c3"}) {
    Component c;
    c.id = id;
    // The checks compare ids and do not read the source, so the path need not lead to a file.
    c.source = ComponentSource::of_path("part.vtpt");
    document.components.push_back(std::move(c));
  }
  return document;
}

// Exactly one selector is set, which satisfies the rule on entity kinds. Cases about that rule add
// an axis or reset the plane.
MateRef ref(const char* component) {
  MateRef r;
  r.component = component;
  r.plane = part::BasePlane::kXY;
  return r;
}

// Complete as it stands for types such as coincident or parallel. Other types need a change to
// pass: fixed must lose b, symmetric needs c, width needs c and d, and distance needs a value or a
// range.
Mate mate_of(MateType type) {
  Mate m;
  m.id = "m1";
  m.type = type;
  m.a = ref("c1");
  m.b = ref("c2");
  return m;
}

struct Case {
  const char* name;
  // A function rather than a stored mate, so that a case can alter its copy inline next to the
  // expected sentence.
  std::function<Mate()> mate;
  const char* error;  // nullptr: passes
};

// A case must pass the rules that come before the one it targets. "fixed with d" drops b first,
// since b would otherwise be refused before d is looked at, and "width without d" supplies c for
// the same reason.
TEST(MateFieldsTest, FirstFailingRuleGivesItsSentence) {
  // The range cases follow the early branch for limits: "angle range with ratio" has a bound, is a
  // measured type and has no value, so the ratio check inside that branch produces the sentence.
  // "gear with ratio and value" passes because the gear branch returns as soon as a ratio is
  // present.
  const std::vector<Case> cases = {
      {"coincident", [] { return mate_of(MateType::kCoincident); }, nullptr},
      {"unknown a", [] { Mate m = mate_of(MateType::kCoincident); m.a.component = "c9"; return m; },
       "mate 'm1': no component with id 'c9'"},
      {"unknown b", [] { Mate m = mate_of(MateType::kCoincident); m.b->component = "c9"; return m; },
       "mate 'm1': no component with id 'c9'"},
      {"missing b", [] { Mate m = mate_of(MateType::kParallel); m.b.reset(); return m; },
       "mate 'm1': a parallel mate needs 'b'"},
      {"same component", [] { Mate m = mate_of(MateType::kTangent); m.b = ref("c1"); return m; },
       "mate 'm1': 'a' and 'b' are on the same component 'c1'"},
      {"c on a plain mate", [] { Mate m = mate_of(MateType::kCoincident); m.c = ref("c3"); return m; },
       "mate 'm1': 'c' does not apply to a coincident mate"},
      {"fixed with b", [] { return mate_of(MateType::kFixed); }, "mate 'm1': 'b' does not apply to a fixed mate"},
      {"fixed with d", [] { Mate m = mate_of(MateType::kFixed); m.b.reset(); m.d = ref("c2"); return m; },
       "mate 'm1': 'd' does not apply to a fixed mate"},
      {"fixed alone, no selector", [] { Mate m = mate_of(MateType::kFixed); m.b.reset(); m.a.plane.reset(); return m; },
       nullptr},
      {"symmetric without c", [] { return mate_of(MateType::kSymmetric); },
       "mate 'm1': a symmetric mate needs 'c' (the symmetry plane)"},
      {"symmetric a, b on one component, c on another",
       [] { Mate m = mate_of(MateType::kSymmetric); m.b = ref("c1"); m.c = ref("c2"); return m; }, nullptr},
      {"symmetric with d",
       [] { Mate m = mate_of(MateType::kSymmetric); m.c = ref("c3"); m.d = ref("c3"); return m; },
       "mate 'm1': 'd' does not apply to a symmetric mate"},
      {"width without b", [] { Mate m = mate_of(MateType::kWidth); m.b.reset(); return m; },
       "mate 'm1': a width mate needs 'b'"},
      {"width without d", [] { Mate m = mate_of(MateType::kWidth); m.c = ref("c3"); return m; },
       "mate 'm1': a width mate needs 'd' (the tab faces; a and b are the slot faces)"},
      {"width on one component",
       [] {
         // Four references are present and name an existing component, so the presence checks pass
         // and the demand for two different components is what fails.
         Mate m = mate_of(MateType::kWidth);
         m.b = ref("c1");
         m.c = ref("c1");
         m.d = ref("c1");
         return m;
       },
       "mate 'm1': all references are on component 'c1'; a mate relates two components"},
      {"two selectors",
       [] { Mate m = mate_of(MateType::kCoincident); m.a.axis = part::AxisName::kZ; return m; },
       "mate 'm1': 'a' needs exactly one of face, edge, vertex, point, axis, plane (got 2)"},
      {"no selector on b", [] { Mate m = mate_of(MateType::kConcentric); m.b->plane.reset(); return m; },
       "mate 'm1': 'b' needs exactly one of face, edge, vertex, point, axis, plane (got 0)"},
      {"lock takes any selectors",
       [] { Mate m = mate_of(MateType::kLock); m.a.axis = part::AxisName::kZ; m.b->plane.reset(); return m; },
       nullptr},
      {"distance without value", [] { return mate_of(MateType::kDistance); },
       "mate 'm1': a distance mate needs 'value' (mm, or min/max for a limit)"},
      {"angle without value", [] { return mate_of(MateType::kAngle); },
       "mate 'm1': a angle mate needs 'value' (degrees, or min/max for a limit)"},
      {"rack without value", [] { return mate_of(MateType::kRackPinion); },
       "mate 'm1': a rack_pinion mate needs 'value' (mm of rack travel per pinion revolution)"},
      {"distance with ratio", [] { Mate m = mate_of(MateType::kDistance); m.value = 5; m.ratio = 2; return m; },
       "mate 'm1': 'ratio' does not apply to a distance mate"},
      {"gear without ratio", [] { return mate_of(MateType::kGear); },
       "mate 'm1': a gear mate needs 'ratio' (B turns ratio × A, e.g. teeth of A / teeth of B)"},
      {"gear with ratio and value", [] { Mate m = mate_of(MateType::kGear); m.ratio = "z1/z2"; m.value = 3; return m; },
       nullptr},
      {"coincident with value", [] { Mate m = mate_of(MateType::kCoincident); m.value = 4; return m; }, nullptr},
      {"cam with ratio", [] { Mate m = mate_of(MateType::kCam); m.ratio = 1; return m; },
       "mate 'm1': 'ratio' does not apply to a cam mate"},
      {"distance with min only", [] { Mate m = mate_of(MateType::kDistance); m.min = 2; return m; }, nullptr},
      {"distance with value and max",
       [] { Mate m = mate_of(MateType::kDistance); m.value = 5; m.max = 9; return m; },
       "mate 'm1': give either 'value' or a range ('min' / 'max'), not both"},
      {"angle range with ratio", [] { Mate m = mate_of(MateType::kAngle); m.max = 9; m.ratio = 1; return m; },
       "mate 'm1': 'ratio' does not apply to a angle mate"},
      {"parallel with min", [] { Mate m = mate_of(MateType::kParallel); m.min = 1; return m; },
       "mate 'm1': 'min' / 'max' (limit mates) apply to distance and angle mates only"},
  };
  const AssemblyDocument document = three_components();
  for (const Case& c : cases) {
    // The mate is a temporary that is gone after this statement. The result owns its message as a
    // string, so it can still be read below.
    const FieldCheck got = check_mate_fields(document, c.mate());
    if (c.error == nullptr) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on a successful result.
      EXPECT_TRUE(got.has_value()) << c.name << ": " << got.error();
    } else {
      // ASSERT leaves the test here, because the next line reads an error that would not exist. A
      // wrong sentence merely fails its EXPECT, and the remaining cases still run.
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace vantorel::core::assembly::solver
