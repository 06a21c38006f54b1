/*
 * Checks the merge through its public operation, with small cubes as input. The first test
 * compares the result shell by shell and face by face with the inputs, the second counts and
 * measures the pieces of merged bodies, and the last two cover the empty list and the refusals
 * with their exact errors. Inputs are read again after merging to show that they did not change.
 */
#include "kernel/adapter/modeling/merge_bodies.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/queries/body_extent.hpp"

namespace vantorel::kernel::adapter {
namespace {

using testing::cube_shell;
using testing::cube_with_void;
using testing::orientations;
using testing::solid_of;
using topology::Attribute;
using topology::SolidAttributes;

// The reference points into the body held by the result, so the result must outlive it; the tests
// therefore keep it in a named variable.
const topology::Solid& solid_in(const KernelResult<ShapeHandle>& body) {
  EXPECT_TRUE(body.has_value()) << body.error();
  return *solid_from_shape(body.value()).value();
}

// Gives a solid a known next id and known attribute tables, so that the values expected after
// merging can be written down as constants.
topology::Solid numbered(topology::Solid solid, std::uint64_t next, SolidAttributes attributes) {
  solid.set_id_allocator(next);
  solid.set_attributes(std::move(attributes));
  return solid;
}

// Every input shell becomes one shell of the result, in input order, with
// faces that share the inputs' surfaces and keep their ids and sides; the
// result hands out ids past every input's and holds all attribute entries.
TEST(MergeBodies, KeepsShellsIdsAndAttributes) {
  SolidAttributes first;
  first.faces.attrs["colour"].values = {{5, std::string("red")}};
  SolidAttributes second;
  // Id 5 clashes with the first table and id 6 is new, so one attribute name covers both the kept
  // and the added value. The edge table exists in this body alone.
  second.faces.attrs["colour"].values = {{5, std::string("blue")}, {6, std::string("green")}};
  second.edges.attrs["weight"].values = {{1, 2.5}};

  topology::Shell lone = cube_shell({20, 0, 0}, 2);
  // A recognisable id on one face lets the test check a literal value later, besides comparing
  // with the input.
  lone.faces[0].set_stable_id(7);
  const ShapeHandle a = make_solid_handle(numbered(solid_of({lone}), 40, first));
  const ShapeHandle b = make_solid_handle(numbered(cube_with_void(), 90, second));
  const ShapeHandle c = make_solid_handle(solid_of({cube_shell({0, 20, 0}, 1)}));
  const std::vector<ShapeHandle> inputs{a, b, c};

  const KernelResult<ShapeHandle> merged = merge_bodies_operation(inputs);
  const topology::Solid& solid = solid_in(merged);
  // These pointers refer to shells inside the bodies of a, b and c, whose handles live to the end
  // of the test.
  std::vector<const topology::Shell*> expected;
  for (const ShapeHandle& input : inputs)
    for (const topology::Shell& shell : solid_from_shape(input).value()->boundaries())
      expected.push_back(&shell);
  // This has to stop the test on a mismatch, because the loop below indexes both lists with the
  // same number.
  ASSERT_EQ(solid.boundaries().size(), expected.size());
  for (std::size_t s = 0; s < expected.size(); ++s) {
    const auto& got = solid.boundaries()[s].faces;
    ASSERT_EQ(got.size(), expected[s]->faces.size());
    for (std::size_t f = 0; f < got.size(); ++f) {
      EXPECT_TRUE(got[f].surface_handle().same_as(expected[s]->faces[f].surface_handle()));
      EXPECT_EQ(got[f].stable_id(), expected[s]->faces[f].stable_id());
      EXPECT_EQ(got[f].orientation(), expected[s]->faces[f].orientation());
    }
  }
  EXPECT_EQ(solid.boundaries()[0].faces[0].stable_id(), 7u);
  // Shell 0 comes from the lone cube, shell 1 is the outer boundary of the second body and shell 2
  // its void, whose six faces all carry the orientation false.
  EXPECT_EQ(orientations(solid)[2], std::vector<bool>(6, false));  // the void stays inward
  // The largest of 40, 90 and the third body's own value, which therefore must not exceed 90.
  EXPECT_EQ(solid.id_allocator(), 90u);

  SolidAttributes both;
  both.faces.attrs["colour"].values = {{5, std::string("red")}, {6, std::string("green")}};
  both.edges.attrs["weight"].values = {{1, 2.5}};
  EXPECT_EQ(solid.attributes(), both);

  // The inputs are untouched.
  EXPECT_EQ(solid_from_shape(a).value()->boundaries().size(), 1u);
  // `first` was passed by value when the body was built, so it still holds the original table to
  // compare with.
  EXPECT_EQ(solid_from_shape(a).value()->attributes(), first);
  EXPECT_EQ(solid_from_shape(b).value()->id_allocator(), 90u);
}

// The merged body counts as the pieces it was made of: two disjoint boxes
// are two pieces, and a void stays with its own piece.
TEST(MergeBodies, PiecesOfTheMergedBody) {
  // Edges of 2 and 3 give volumes of 8 and 27, so the pieces can be told apart by volume.
  const ShapeHandle small = make_solid_handle(solid_of({cube_shell({20, 0, 0}, 2)}));
  const ShapeHandle large = make_solid_handle(solid_of({cube_shell({0, 0, 0}, 3)}));
  const std::vector<ShapeHandle> boxes{small, large};
  const KernelResult<ShapeHandle> two = merge_bodies_operation(boxes);
  ASSERT_TRUE(two.has_value()) << two.error();
  const auto pieces = piece_count_operation(two.value());
  ASSERT_TRUE(pieces.has_value()) << pieces.error();
  ASSERT_EQ(pieces.value().size(), 2u);
  // The larger piece is expected first although it was given second: the pieces do not follow the
  // input order.
  EXPECT_NEAR(pieces.value()[0].volume, 27, 1e-9);
  EXPECT_NEAR(pieces.value()[1].volume, 8, 1e-9);
  EXPECT_EQ(pieces.value()[0].face_count, 6u);

  const std::vector<ShapeHandle> with_void{small, make_solid_handle(cube_with_void())};
  const auto hollow = piece_count_operation(merge_bodies_operation(with_void).value());
  ASSERT_TRUE(hollow.has_value()) << hollow.error();
  ASSERT_EQ(hollow.value().size(), 2u);
  // The void's 64 is taken off the 1000 of the outer cube, and its six faces count with the outer
  // six, which makes 12. Had the void become a piece of its own, the count above would be 3.
  EXPECT_NEAR(hollow.value()[0].volume, 1000 - 64, 1e-9);
  EXPECT_EQ(hollow.value()[0].face_count, 12u);
}

TEST(MergeBodies, EmptyListGivesABodyWithoutFaces) {
  const KernelResult<ShapeHandle> merged = merge_bodies_operation({});
  EXPECT_TRUE(solid_in(merged).boundaries().empty());
}

// Every refusal names its cause, whatever precedes or follows it.
TEST(MergeBodies, Refusals) {
  // Kept in a variable because two bodies are built from it: the copies share surfaces and edges,
  // which is what makes their faces count as the same.
  const topology::Shell shell = cube_shell({0, 0, 0}, 1);
  const ShapeHandle box = make_solid_handle(solid_of({shell}));
  const ShapeHandle other = make_solid_handle(solid_of({cube_shell({5, 0, 0}, 1)}));
  // A second body over copies of the same faces.
  const ShapeHandle copy = make_solid_handle(solid_of({cube_shell({9, 0, 0}, 1), shell}));
  auto mesh = std::make_shared<meshing::MeshOnlyBody>();
  mesh->reason = "open mesh";
  const ShapeHandle mesh_only = make_mesh_only_handle(mesh);
  const ShapeHandle face = make_face_handle(shell.faces[0]);
  const ShapeHandle foreign = ShapeHandle::make<int>(3);

  // The offending body stands at the front in one case and after admitted bodies in the others, so
  // the checks are tried at several positions.
  const struct {
    std::vector<ShapeHandle> bodies;
    KernelError error;
  } cases[] = {
      {{box, other, box},
       KernelError::invalid("body 2 is the same body as body 0: a body can be merged only once")},
      {{other, box, copy},
       KernelError::invalid(
           "face 6 of body 2 is face 0 of body 1: a face can be merged only once")},
      {{box, other, mesh_only}, solid_from_shape(mesh_only).error()},
      {{face, box},
       KernelError{std::string(kFaceNotSolidMessage), std::nullopt, KernelErrorKind::Unsupported}},
      {{box, foreign},
       KernelError{std::string(kForeignShapeMessage), std::nullopt, KernelErrorKind::Unsupported}},
  };
  for (const auto& c : cases) {
    const KernelResult<ShapeHandle> merged = merge_bodies_operation(c.bodies);
    // Reading the error needs a result without a value, so the test stops here if the merge
    // succeeded.
    ASSERT_FALSE(merged.has_value());
    EXPECT_EQ(merged.error(), c.error);
  }
  // The mesh-only case takes its expected error from solid_from_shape itself, so the kind is
  // pinned separately here.
  EXPECT_EQ(solid_from_shape(mesh_only).error().kind, KernelErrorKind::MeshOnly);
  EXPECT_EQ(solid_from_shape(box).value()->boundaries().size(), 1u);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
