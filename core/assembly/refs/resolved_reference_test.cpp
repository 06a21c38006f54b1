/*
 * Checks how mate references are resolved and worded without loading any body. Each test starts
 * from a bare reference, sets the key under study and passes a callback in place of body
 * resolution, which either must not run or counts its calls. Results are compared as whole values
 * and errors as exact texts.
 */
#include "core/assembly/refs/resolved_reference.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/assembly/solver/testing/solver_test_support.hpp"

namespace vantorel::core::assembly::refs {
namespace {

namespace st = solver::testing;

// The scope holds w = 40, so w/2 evaluates to 20.
part::ParameterScope width_40() {
  part::Parameter w;
  w.name = "w";
  w.value = 40;
  return part::resolve_parameters({w});
}

// Used where a body must not be asked for: a call marks the test as failed, then returns an error
// because the signature needs a result.
ResolvedOrError never_on_body(const MateRef&) {
  ADD_FAILURE() << "no body needed";
  return base::Err(std::string("unexpected"));
}

// The reference names a component but has no geometry key, so it is refused until a test adds one.
MateRef on(const char* component) {
  MateRef r;
  r.component = component;
  return r;
}

TEST(ResolvedReferenceTest, DatumsAndPointsNeedNoBody) {
  MateRef xz = on("c1");
  // The XZ plane checks the sign as well as the direction, since its normal is minus Y.
  xz.plane = part::BasePlane::kXZ;
  EXPECT_EQ(parse_mate_point(xz, {}, never_on_body).value(), (ResolvedRef{st::plane({}, {0, -1, 0}), "datum"}));

  MateRef z = on("c1");
  z.axis = part::AxisName::kZ;
  EXPECT_EQ(parse_mate_point(z, {}, never_on_body).value(), (ResolvedRef{st::axis({}, {0, 0, 1}), "datum"}));

  MateRef origin = on("c1");
  origin.point = RefPoint{std::string("origin")};
  EXPECT_EQ(parse_mate_point(origin, {}, never_on_body).value(), (ResolvedRef{st::point({}), "point"}));

  MateRef half = on("c1");
  // Expressions and plain numbers can stand side by side in one point; here x becomes 20.
  half.point = RefPoint{part::ExprPoint3{"w/2", 0, 0}};
  EXPECT_EQ(parse_mate_point(half, width_40(), never_on_body).value(), (ResolvedRef{st::point({20, 0, 0}), "point"}));
}

TEST(ResolvedReferenceTest, RefusesKeyCountsAndBadPoints) {
  MateRef none = on("c1");
  EXPECT_EQ(parse_mate_point(none, {}, never_on_body).error(),
            "the reference needs one of face, edge, vertex, point, axis, plane");
  MateRef two = on("c1");
  // Presence counts, not content: an empty face selector is still a key, so together with the
  // point it makes two.
  two.face = part::FaceSelector{};
  two.point = RefPoint{std::string("origin")};
  EXPECT_EQ(parse_mate_point(two, {}, never_on_body).error(),
            "give only one of face, edge, vertex, point, axis, plane in a reference");
  MateRef capital = on("c1");
  capital.point = RefPoint{std::string("Origin")};
  EXPECT_EQ(parse_mate_point(capital, {}, never_on_body).error(), "point must be [x, y, z] or \"origin\" (got \"Origin\")");
  MateRef unknown = on("c1");
  // The message starts with "point:" and does not say which of the three coordinates failed.
  unknown.point = RefPoint{part::ExprPoint3{0, "q", 0}};
  EXPECT_EQ(parse_mate_point(unknown, width_40(), never_on_body).error(),
            "point: in expression \"q\": unknown name 'q'");
}

TEST(ResolvedReferenceTest, FaceEdgeAndVertexKeysGoToTheBodyResolver) {
  MateRef vertex = on("c1");
  vertex.vertex = part::ExprPoint3{1, 2, 3};
  int calls = 0;
  // The return type is spelled out so that the returned ResolvedRef converts to the Result the
  // callback must give.
  const auto resolved = parse_mate_point(vertex, {}, [&calls](const MateRef& r) -> ResolvedOrError {
    ++calls;
    EXPECT_TRUE(r.vertex.has_value());
    return ResolvedRef{st::point({1, 2, 3}), "vertex"};
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(resolved->label, "vertex");
}

TEST(ResolvedReferenceTest, DescribesReferencesInReportWords) {
  struct Case {
    MateGeometry geometry;
    const char* label;
    const char* word;
  };
  // A label can be joined to the kind, kept, or replaced by the kind's word, as "other" on an axis
  // is.
  const Case cases[] = {
      {st::plane({}, {0, 0, 1}), "datum", "datum plane"},
      {st::axis({}, {0, 0, 1}), "datum", "datum axis"},
      {st::plane({}, {0, 0, 1}), "plane", "plane"},
      {st::axis({}, {0, 0, 1}, 2.0), "cylinder", "cylinder"},
      {st::axis({}, {0, 0, 1}), "line", "line"},
      {st::axis({}, {0, 0, 1}), "other", "axis"},
      {st::point({}, 1.0), "sphere", "sphere"},
      {st::point({}), "vertex", "vertex"},
      {st::point({}), "point", "point"},
      {st::circle({}, {0, 0, 1}, 3), "arc", "arc"},
      {st::circle({}, {0, 0, 1}, 3), "circle", "circle"},
  };
  std::vector<ResolvedRef> all;
  // The starting word shows that describe_references appends. It shifts the rest by one, so
  // words[4] belongs to cases[3], the cylinder.
  std::vector<std::string> words = {"first"};
  for (const Case& c : cases) {
    EXPECT_EQ(describe_reference(c.geometry, c.label), c.word);
    // The labels are string literals, so the string_view kept in each ResolvedRef stays valid.
    all.push_back({c.geometry, c.label});
  }
  describe_references(all, words);
  ASSERT_EQ(words.size(), 1 + std::size(cases));
  EXPECT_EQ(words[0], "first");
  EXPECT_EQ(words[4], "cylinder");
}

}  // namespace
}  // namespace vantorel::core::assembly::refs
