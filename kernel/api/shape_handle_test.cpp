/*
 * Checks that a handle opens only as the exact type it was made with, that copies share one
 * object, and that a moved-from handle opens as nothing. Each test builds its own handles, so none
 * depends on another.
 */
#include "kernel/api/shape_handle.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

namespace vantorel::kernel::api {
namespace {

struct Body {
  int faces = 0;
};

// Same layout and the same unqualified name in another namespace: a handle
// must tell them apart by identity, not by shape.
namespace elsewhere {
struct Body {
  int faces = 0;
};
}  // namespace elsewhere

TEST(ShapeHandle, OpensOnlyAsTheTypeItWasMadeWith) {
  const ShapeHandle mine = ShapeHandle::make<Body>(Body{6});
  const ShapeHandle theirs = ShapeHandle::make<elsewhere::Body>(elsewhere::Body{6});
  EXPECT_EQ(mine.type(), typeid(Body));
  ASSERT_NE(mine.get_if<Body>(), nullptr);
  EXPECT_EQ(mine.get_if<Body>()->faces, 6);
  EXPECT_EQ(mine.get_if<elsewhere::Body>(), nullptr);
  EXPECT_EQ(theirs.get_if<Body>(), nullptr);
  EXPECT_FALSE(theirs.holds<Body>());
  EXPECT_EQ(ShapeHandle::make<std::string>("box").get_if<Body>(), nullptr);
}

TEST(ShapeHandle, CopiesShareOneShapeThatOutlivesTheMaker) {
  auto shared = std::make_shared<const Body>(Body{12});
  const Body* address = shared.get();
  const ShapeHandle a = ShapeHandle::from_shared(std::move(shared));
  const ShapeHandle b = a;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_TRUE(a.same_shape(b));
  EXPECT_EQ(b.get_if<Body>(), address);
  // Equal contents are not enough: a second make allocates its own object.
  EXPECT_FALSE(a.same_shape(ShapeHandle::make<Body>(Body{12})));
}

TEST(ShapeHandle, MovedFromHandleOpensAsNothing) {
  ShapeHandle a = ShapeHandle::make<Body>(Body{1});
  const ShapeHandle b = std::move(a);
  EXPECT_NE(b.get_if<Body>(), nullptr);
  // The move empties the shared pointer but leaves the type pointer in place, so the null test in
  // holds is what makes this null.
  EXPECT_EQ(a.get_if<Body>(), nullptr);  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace vantorel::kernel::api
