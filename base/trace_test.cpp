#include "base/trace.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::base {
namespace {

// Points standard error at a temporary file for the life of the object.
class CapturedStderr {
 public:
  CapturedStderr() {
    path_ = ::testing::TempDir() + "vantorel_trace_XXXXXX";
    const int fd = ::mkstemp(path_.data());
    EXPECT_GE(fd, 0);
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~CapturedStderr() {
    restore();
    std::remove(path_.c_str());
  }
  std::string text() {
    restore();
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

TEST(Trace, WritesTheLineAndALineBreak) {
  CapturedStderr captured;
  trace_line("PHASE split 1.5ms");
  trace_line("");
  EXPECT_EQ(captured.text(), "PHASE split 1.5ms\n\n");
}

// Long lines from many threads: a writer that splits a line, or writes the
// break separately, shows up as a line that is not one of the originals.
TEST(Trace, LinesOfConcurrentThreadsNeverInterleave) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 200;
  std::vector<std::string> lines;
  for (int t = 0; t < kThreads; ++t) {
    lines.push_back("thread " + std::to_string(t) + " " +
                    std::string(5000, static_cast<char>('a' + t)));
  }

  CapturedStderr captured;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLinesEach; ++i) trace_line(lines[t]);
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::map<std::string, int> seen;
  std::istringstream in(captured.text());
  for (std::string line; std::getline(in, line);) ++seen[line];
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads));
  for (const std::string& line : lines) EXPECT_EQ(seen[line], kLinesEach);
}

}  // namespace
}  // namespace vantorel::base
