#include "shell/update/progress.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vantorel::shell::update {
namespace {

// The chunk numbers (from 1) after which an event is sent.
std::vector<int> events(std::optional<std::uint64_t> total, const std::vector<std::uint64_t>& chunks) {
  ProgressThrottle t(total);
  std::vector<int> sent;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (t.on_chunk(chunks[i])) sent.push_back(static_cast<int>(i + 1));
  }
  return sent;
}

TEST(ProgressThrottle, EventsComeOncePerStepAndAtExactCompletion) {
  // 1,000,000 bytes in 64 KiB chunks: the step is 10,000, so every chunk.
  std::vector<std::uint64_t> sized(15, 65'536);
  sized.push_back(1'000'000 - 15 * 65'536);
  EXPECT_EQ(events(1'000'000, sized).size(), 16u);

  // No size, 100,000-byte chunks: after the 3rd, 6th and 9th; not at the end.
  EXPECT_EQ(events(std::nullopt, std::vector<std::uint64_t>(10, 100'000)), (std::vector<int>{3, 6, 9}));
  // 50 bytes announced: the step is one byte.
  EXPECT_EQ(events(50, {1, 1, 48}), (std::vector<int>{1, 2, 3}));
  // Small chunks of a large total: only when the step is reached, and at the exact end.
  EXPECT_EQ(events(1000, {5, 5, 985, 5}), (std::vector<int>{2, 3, 4}));
  // An overshoot passes the step but not the completion rule.
  EXPECT_EQ(events(1000, {995, 1}), (std::vector<int>{1}));
  EXPECT_EQ(events(1000, {995, 4, 2}), (std::vector<int>{1}));
  EXPECT_EQ(events(1000, {995, 4, 1}), (std::vector<int>{1, 3}));
}

TEST(ProgressThrottle, ThePayloadSpellsAnUnknownTotalAsNull) {
  EXPECT_EQ(progress_json(1000000, 1000000), R"({"downloaded":1000000,"total":1000000})");
  EXPECT_EQ(progress_json(3, std::nullopt), R"({"downloaded":3,"total":null})");
}

}  // namespace
}  // namespace vantorel::shell::update
