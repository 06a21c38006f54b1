/*
 * Checks which mate types are offered for pairs of references, how the references are described
 * and which are refused. The fixture registers one assembly with a box, two cylinders and a
 * component that cannot load, and the tests only read it. References are written as JSON text, so
 * they pass through the same reader as those in a document.
 */
#include "core/document/assemblies/mate_options.hpp"

#include <gtest/gtest.h>

#include "core/assembly/records/mate_ref.hpp"
#include "core/document/assemblies/testing/assemblies_test_support.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;
using assembly::MateType;
using operation::ErrorCode;

// The extra text goes inside the component object after its source, so it must begin with a comma
// when it is not empty.
std::string embedded_cylinder(const std::string& id, const std::string& extra = "") {
  return R"({"id":")" + id +
         R"(","source":{"part":{"schema":"vantorel.part/1","name":"pin","units":"mm","features":[)" +
         R"({"id":"f1","type":"cylinder","radius":3,"height":10}]}})" + extra + "}";
}

// Reading only needs well-formed text. A reference that names a component and nothing else passes
// here and is refused later, when it is resolved.
assembly::MateRef ref(const char* text) {
  return base::json::from_text<assembly::MateRef>(text).value();
}

// Only the x offsets differ between the cylinders, 20 for c2 and 40 for c3, so their axes are
// parallel and a coordinate shows which component it came from.
struct MateOptionsTest : ::testing::Test {
  std::shared_ptr<ModelStore> store = assembly_store();
  std::string id;
  void SetUp() override {
    id = new_assembly(*store, std::nullopt,
                      assembly_value(embedded_box("c1", 10) + "," +
                                     embedded_cylinder("c2", R"(,"transform":{"position":[20,0,0]})") + "," +
                                     embedded_cylinder("c3", R"(,"transform":{"position":[40,0,0]})") + "," +
                                     R"({"id":"gone","source":{"path":"/nonexistent/g.vtpt"}})"))
             .value()
             .model_id;
  }
};

TEST_F(MateOptionsTest, TypesByPairOfKinds) {
  using enum MateType;
  struct Case {
    const char* a;
    const char* b;
    std::vector<MateType> types;
  };
  // Two cylinder faces get gear but not coincident. Replacing one with the box's bare Z axis also
  // removes tangent. The last pair lies on one component, so its list is empty although both
  // references resolve.
  const Case cases[] = {
      {R"({"component":"c1","plane":"XY"})", R"({"component":"c2","plane":"XZ"})",
       {kCoincident, kDistance, kParallel, kPerpendicular, kAngle}},
      {R"({"component":"c2","face":{"surface":"cylinder"}})", R"({"component":"c3","face":{"surface":"cylinder"}})",
       {kConcentric, kTangent, kDistance, kParallel, kPerpendicular, kAngle, kGear}},
      {R"({"component":"c2","face":{"surface":"cylinder"}})", R"({"component":"c1","axis":"Z"})",
       {kConcentric, kDistance, kParallel, kPerpendicular, kAngle, kGear}},
      {R"({"component":"c1","point":[1,2,3]})", R"({"component":"c2","plane":"XY"})", {kCoincident, kDistance}},
      {R"({"component":"c2","plane":"XY"})", R"({"component":"c2","axis":"X"})", {}},
  };
  for (const Case& c : cases) {
    auto options = mate_options(*store, id, ref(c.a), ref(c.b));
    ASSERT_TRUE(options) << options.error().message;
    // The vectors are compared element by element, so the order of the types is checked too.
    EXPECT_EQ(options.value().types, c.types) << c.a << " " << c.b;
  }
}

TEST_F(MateOptionsTest, DescriptionsAreInAssemblyCoordinates) {
  auto options = mate_options(*store, id, ref(R"({"component":"c2","face":{"surface":"cylinder"}})"),
                              ref(R"({"component":"c3","point":[1,2,3]})"));
  ASSERT_TRUE(options) << options.error().message;
  const MateRefGeometry& axis = options.value().a;
  EXPECT_EQ(axis.kind, "axis");
  EXPECT_EQ(axis.surface, "cylinder");
  ASSERT_TRUE(axis.radius);
  EXPECT_NEAR(*axis.radius, 3.0, 1e-6);
  // The cylinder is centred on its own origin, so its axis passes through x = 20 once c2 is
  // placed. The position along the axis is not checked.
  EXPECT_NEAR(axis.origin[0], 20.0, 1e-6);
  const MateRefGeometry& point = options.value().b;
  EXPECT_EQ(point.kind, "point");
  // c3 sits at x = 40, so the point's x becomes 40 + 1 = 41 while y and z stay as written.
  EXPECT_EQ(point.origin, (std::array<double, 3>{41, 2, 3}));
  EXPECT_FALSE(point.direction);
  EXPECT_FALSE(point.radius);
}

TEST_F(MateOptionsTest, Refusals) {
  struct Case {
    const char* a;
    const char* b;
    const char* message;
  };
  // The unknown id is given as b, behind a valid a, so the second reference is shown to be checked
  // as well. The component that failed to load has a message of its own, and a resolver error
  // starts with the component id.
  const Case cases[] = {
      {R"({"component":"c1","plane":"XY"})", R"({"component":"c9","plane":"XY"})", "no component 'c9'"},
      {R"({"component":"gone","plane":"XY"})", R"({"component":"c1","plane":"XY"})", "component 'gone' is not loaded"},
      {R"({"component":"c1"})", R"({"component":"c2","plane":"XY"})",
       "c1: the reference needs one of face, edge, vertex, point, axis, plane"},
  };
  for (const Case& c : cases) {
    auto options = mate_options(*store, id, ref(c.a), ref(c.b));
    ASSERT_FALSE(options);
    EXPECT_EQ(options.error().code, ErrorCode::kBadRequest);
    EXPECT_EQ(options.error().message, c.message);
  }
}

}  // namespace
}  // namespace vantorel::core::document
