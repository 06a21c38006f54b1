/*
 * Runs solve_assembly on one small assembly and checks refusals, reported placements, the JSON
 * text and that the store stays as it was. The fixture registers the assembly before each test, so
 * a test starts from revision 1 with a stored regeneration to compare against. Solves with and
 * without a drag follow each other on the same model, which shows that the first leaves nothing
 * behind for the second.
 */
#include "core/document/assemblies/assembly_solve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/document/assemblies/testing/assemblies_test_support.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;
using assembly::regen::AssemblyDrag;
using operation::ErrorCode;

// The base is fixed, free has no mates and gone cannot be loaded. The unmated box keeps three
// translations and three rotations, which is the dof of 6 expected in the JSON text.
struct Solving : ::testing::Test {
  std::shared_ptr<ModelStore> store = assembly_store();
  std::string id;
  void SetUp() override {
    id = new_assembly(*store, std::nullopt,
                      assembly_value(embedded_box("base", 4, R"(,"fixed":true)") + "," +
                                     embedded_box("free", 4, R"(,"transform":{"position":[10,0,0]})") + "," +
                                     R"({"id":"gone","source":{"path":"/nonexistent/g.vtpt"}})"))
             .value()
             .model_id;
  }
};

TEST_F(Solving, RefusedDragsComeBeforeTheSolve) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    AssemblyDrag drag;
    const char* message;
  };
  // The first case is wrong twice, with an unknown id and a NaN, and expects the message about the
  // points; that fixes the order of the checks.
  const Case cases[] = {
      {{"unknown", {0, 0, nan}, {0, 0, 0}}, "drag points must be finite numbers"},
      {{"free", {0, 0, 0}, {0, std::numeric_limits<double>::infinity(), 0}}, "drag points must be finite numbers"},
      {{"unknown", {0, 0, 0}, {1, 1, 1}}, "no component 'unknown'"},
      {{"base", {0, 0, 0}, {1, 1, 1}}, "component 'base' is fixed and cannot be dragged"},
  };
  for (const Case& c : cases) {
    auto r = solve_assembly(*store, id, c.drag);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, ErrorCode::kBadRequest);
    EXPECT_EQ(r.error().message, c.message);
  }
  EXPECT_EQ(solve_assembly(*store, "m999", std::nullopt).error().code, ErrorCode::kNotFound);
}

TEST_F(Solving, ListsLoadedComponentsAndWhatMoved) {
  // The handle and document are kept from before the solves so that the end of the test can
  // compare the entry with them.
  const auto entry = store->find_assembly(id).value();
  const AssemblyResultHandle stored = entry->result;
  const assembly::AssemblyDocument document = entry->document;

  auto still = solve_assembly(*store, id, std::nullopt);
  ASSERT_TRUE(still) << still.error().message;
  ASSERT_EQ(still.value().transforms.size(), 2u);  // the failed component is left out
  EXPECT_EQ(still.value().transforms[1].component_id, "free");
  // Index 3 is the x translation in a row-major matrix, here the 10 from the document; the check
  // below covers the last row.
  EXPECT_EQ(still.value().transforms[1].matrix[3], 10.0);
  EXPECT_EQ((std::array<double, 4>{still.value().transforms[1].matrix[12], still.value().transforms[1].matrix[13],
                                   still.value().transforms[1].matrix[14], still.value().transforms[1].matrix[15]}),
            (std::array<double, 4>{0, 0, 0, 1}));
  EXPECT_TRUE(still.value().moved.empty());

  // The grab point lies inside the free box, which spans 10 to 14 in x and 0 to 4 in y and z. The
  // target is 28 higher in z.
  auto dragged = solve_assembly(*store, id, AssemblyDrag{"free", {12, 2, 2}, {12, 2, 30}});
  ASSERT_TRUE(dragged) << dragged.error().message;
  EXPECT_EQ(dragged.value().moved, std::vector<std::string>{"free"});
  // Index 11 is the z translation. The bound asks for a clear upward move, not for the full 28.
  EXPECT_GT(dragged.value().transforms[1].matrix[11], 1.0);

  // Members in key order, as every value the interface reads.
  EXPECT_EQ(base::json::to_text(to_json_value(still.value())),
            R"({"moved":[],"solve":{"dof":6,"iterations":0,"maxResidual":0.0,"solved":true,)"
            R"("status":"under_constrained","underConstrained":["free"]},"transforms":[)"
            R"({"componentId":"base","matrix":[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0],)"
            R"("transform":{}},{"componentId":"free","matrix":[1.0,0.0,0.0,10.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,)"
            R"(0.0,0.0,0.0,0.0,1.0],"transform":{"position":[10,0,0]}}]})");

  // Nothing was committed.
  EXPECT_EQ(entry->result, stored);
  EXPECT_EQ(entry->document, document);
  EXPECT_EQ(entry->revision, 1u);
}

}  // namespace
}  // namespace vantorel::core::document
