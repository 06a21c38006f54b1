#pragma once
// Checks on a written block of STEP instances (included by tests only).
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <set>
#include <string>

namespace vantorel::kernel::io::step_testing {

// Every instance #a … #a + count − 1 defined exactly once, nothing else
// defined, and every reference inside the block naming one of them.
inline void expect_block(const std::string& text, std::uint64_t first, std::uint64_t count) {
  std::multiset<std::uint64_t> defined;
  const std::regex definition(R"((^|\n)#(\d+) = )");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), definition);
       it != std::sregex_iterator(); ++it) {
    defined.insert(std::stoull((*it)[2]));
  }
  std::multiset<std::uint64_t> expected;
  for (std::uint64_t i = 0; i < count; ++i) expected.insert(first + i);
  EXPECT_EQ(defined, expected) << text;
  const std::regex reference(R"(#(\d+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), reference);
       it != std::sregex_iterator(); ++it) {
    const std::uint64_t id = std::stoull((*it)[1]);
    EXPECT_TRUE(id >= first && id < first + count) << "#" << id << " in\n" << text;
  }
}

}  // namespace vantorel::kernel::io::step_testing
