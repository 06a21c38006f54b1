/*
 * Exercises the memo with small boxes in place of real shell results, since it never checks that a
 * result belongs to its key. Box height and face ids serve as markers that show which entry
 * answered and whether a hit is a separate copy. Apart from the process-wide one, which is not
 * used here, each test builds its own memo, so entries do not carry over between tests.
 */
#include "kernel/adapter/modeling/shell_memo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "kernel/adapter/modeling/primitives.hpp"

namespace vantorel::kernel::adapter {
namespace {

using topology::Solid;

// A box of the given height whose faces carry ids 10, 11, ...
Solid numbered_box(double height) {
  // The height shows up again as the z of the compressed record's last vertex, which a later test
  // reads to tell two results apart.
  Solid box = build_box_solid({0, 0, 0}, {1, 2, height});
  std::uint64_t id = 10;
  for (topology::Shell& shell : box.boundaries_mut())
    for (topology::Face& face : shell.faces) face.set_stable_id(id++);
  return box;
}

std::vector<std::uint64_t> face_ids(const Solid& solid) {
  std::vector<std::uint64_t> ids;
  for (const topology::Shell& shell : solid.boundaries())
    for (const topology::Face& face : shell.faces) ids.push_back(face.stable_id());
  return ids;
}

// The height changes only the body text, so two keys can differ in the body while thickness and
// faces agree.
ShellMemoKey key_of(double thickness, std::vector<std::uint32_t> faces, double height = 3.0) {
  auto key = shell_memo_key(numbered_box(height), thickness, faces);
  EXPECT_TRUE(key.has_value());
  return std::move(*key);
}

// Goes through lookup, which leaves the memo as it is; recall could remove entries while they are
// being checked.
bool holds(const ShellMemo& memo, const ShellMemoKey& key) {
  return memo.lookup(key.thickness, key.open_faces, key.body_text).has_value();
}

TEST(ShellMemo, ARepeatedRequestGetsAnEqualSolidWithTheSameIds) {
  ShellMemo memo;
  const Solid result = numbered_box(7.0);
  memo.insert(key_of(0.5, {5}), result);

  auto first = memo.recall(key_of(0.5, {5}));
  auto second = memo.recall(key_of(0.5, {5}));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(face_ids(*first), face_ids(result));
  EXPECT_EQ(topology::compress_solid(*first).boundaries.size(), 1u);
  // Each hit is its own copy: renumbering one leaves the next hit alone.
  first->boundaries_mut()[0].faces[0].set_stable_id(999);
  // The first face still has id 10, not 999, so the change stayed in the first copy.
  EXPECT_EQ(face_ids(*memo.recall(key_of(0.5, {5})))[0], 10u);
  EXPECT_EQ(face_ids(*second), face_ids(result));
  EXPECT_EQ(memo.size(), 1u);
}

// Every case differs from a stored key in one respect at most. The two stored keys have an empty
// and a two-face list, so both the skipped and the performed list comparison are reached.
TEST(ShellMemo, KeysCompareThicknessBitsFaceListsInOrderAndTheBodyText) {
  ShellMemo memo;
  memo.insert(key_of(0.0, {}), numbered_box(1.0));
  memo.insert(key_of(0.25, {1, 5}), numbered_box(1.0));
  struct Case {
    const char* what;
    ShellMemoKey key;
    bool hit;
  };
  const Case cases[] = {
      {"same empty list", key_of(0.0, {}), true},
      {"negative zero", key_of(-0.0, {}), false},
      {"empty against one face", key_of(0.0, {0}), false},
      {"same faces in order", key_of(0.25, {1, 5}), true},
      {"same faces swapped", key_of(0.25, {5, 1}), false},
      {"a face more", key_of(0.25, {1, 5, 2}), false},
      {"last bit of thickness", key_of(std::nextafter(0.25, 1.0), {1, 5}), false},
      {"another body", key_of(0.25, {1, 5}, 4.0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(holds(memo, c.key), c.hit) << c.what;
}

TEST(ShellMemo, NoKeyForANumberThatIsNotFinite) {
  const std::vector<std::uint32_t> faces{5};
  EXPECT_FALSE(shell_memo_key(numbered_box(3.0), std::numeric_limits<double>::quiet_NaN(), faces));
  EXPECT_FALSE(shell_memo_key(numbered_box(3.0), std::numeric_limits<double>::infinity(), faces));
  Solid broken = numbered_box(3.0);
  // The vertex is a copy, yet moving it is expected to spoil the body: the point is shared between
  // the copies.
  topology::Vertex corner = broken.boundaries()[0].faces[0].boundaries()[0].begin()->vertices().first;
  corner.set_point({std::numeric_limits<double>::quiet_NaN(), 0, 0});
  EXPECT_FALSE(shell_memo_key(broken, 0.5, faces));
  EXPECT_TRUE(shell_memo_key(numbered_box(3.0), 0.5, faces));
}

// Thicknesses 1 to 4 fill the memo. Storing 5 drops 1 although it was just hit, and 2 to 5 remain.
TEST(ShellMemo, TheFifthKeyPushesOutTheFirstEvenWhenItWasHit) {
  ShellMemo memo;
  for (int k = 0; k < 4; ++k) memo.insert(key_of(1.0 + k, {}), numbered_box(1.0));
  ASSERT_TRUE(memo.recall(key_of(1.0, {})));  // a hit does not refresh
  memo.insert(key_of(5.0, {}), numbered_box(1.0));
  EXPECT_EQ(memo.size(), ShellMemo::kCapacity);
  EXPECT_FALSE(holds(memo, key_of(1.0, {})));
  for (int k = 1; k < 5; ++k) EXPECT_TRUE(holds(memo, key_of(1.0 + k, {}))) << k;
}

TEST(ShellMemo, OfTwoEqualKeysTheOlderAnswers) {
  ShellMemo memo;
  memo.insert(key_of(0.5, {}), numbered_box(7.0));
  memo.insert(key_of(0.5, {}), numbered_box(9.0));
  auto hit = memo.lookup(0.5, {}, key_of(0.5, {}).body_text);
  ASSERT_TRUE(hit);
  // Height 7 belongs to the first insertion; 9 would mean that the newer entry had answered.
  EXPECT_EQ(hit->boundaries[0].vertices.back().z, 7.0);
}

TEST(ShellMemo, AnEntryThatCannotBeRebuiltIsDroppedAndTheNextOneAnswers) {
  ShellMemo memo;
  topology::CompressedSolid bad = topology::compress_solid(numbered_box(7.0));
  // A box has 12 edges, so index 1000 refers to nothing and the rebuild fails.
  bad.boundaries[0].faces[0].boundaries[0][0].index = 1000;  // no such edge
  memo.insert_record(key_of(0.5, {}), std::move(bad));
  memo.insert(key_of(2.0, {}), numbered_box(1.0));

  EXPECT_FALSE(memo.recall(key_of(0.5, {})));
  // The unreadable entry is gone after a single miss, and the unrelated one with thickness 2 is
  // left.
  EXPECT_EQ(memo.size(), 1u);
  EXPECT_TRUE(holds(memo, key_of(2.0, {})));

  // With a good duplicate behind the unreadable one, the good one answers.
  bad = topology::compress_solid(numbered_box(7.0));
  bad.boundaries[0].faces[0].boundaries[0][0].index = 1000;
  memo.insert_record(key_of(0.5, {}), std::move(bad));
  memo.insert(key_of(0.5, {}), numbered_box(9.0));
  auto hit = memo.recall(key_of(0.5, {}));
  ASSERT_TRUE(hit);
  EXPECT_EQ(face_ids(*hit).size(), 6u);
  // Before the recall there were three entries: thickness 2, the unreadable one and its good
  // duplicate. Only the unreadable one is dropped.
  EXPECT_EQ(memo.size(), 2u);
}

// Four threads insert 50 times each, 200 insertions for four places, while recalls run in between.
TEST(ShellMemo, ThreadsShareTheMemoWithoutLosingItsBound) {
  ShellMemo memo;
  const ShellMemoKey shared = key_of(0.5, {1});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&memo, &shared, t] {
      for (int k = 0; k < 50; ++k) {
        ShellMemoKey key = shared;
        // Thread t stores under 0.5 + t, so only thread 0 stores the shared key. Other threads may
        // push it out at any time, which is why the recall's answer inside the loop is ignored.
        key.thickness = 0.5 + t;
        memo.insert(std::move(key), numbered_box(1.0));
        (void)memo.recall(shared);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(memo.size(), ShellMemo::kCapacity);
  // The shared key may have been evicted by the end of the threads, so it is stored once more
  // before a hit is demanded.
  memo.insert(key_of(0.5, {1}), numbered_box(1.0));
  EXPECT_TRUE(memo.recall(shared));
}

}  // namespace
}  // namespace vantorel::kernel::adapter
