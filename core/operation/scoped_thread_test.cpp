/*
 * Exercises thread start, naming, stack size, crash delivery and refusal on real threads, then the
 * worker budget without starting any. Bodies write to the test's locals by reference, so a started
 * thread is joined before those locals are read.
 */
#include "core/operation/scoped_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::operation {
namespace {

TEST(ScopedThreadTest, OsNameIsTheFirstFifteenBytesAndTheFullNameIsKept) {
  std::string os_name, full_name;
  std::size_t stack = 0;
  auto t = ScopedThread::start(
      [&] {
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        os_name = buf;
        full_name = std::string(current_thread_name());
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
      },
      "vtpt-background-regen");
  ASSERT_TRUE(t);
  // The join comes before the checks below because it is what makes the thread's writes visible
  // here.
  EXPECT_EQ(t->join(), nullptr);
  // "vtpt-" is 5 bytes and "background" 10, which fills the 15 exactly; "-regen" survives only in
  // the full name.
  EXPECT_EQ(os_name, "vtpt-background");
  EXPECT_EQ(full_name, "vtpt-background-regen");
  EXPECT_EQ(stack, kWorkerStackBytes);
}

TEST(ScopedThreadTest, CrashOfTheBodyReachesTheJoiner) {
  auto t = ScopedThread::start([] { throw std::runtime_error("kernel stop"); });
  ASSERT_TRUE(t);
  const std::exception_ptr crash = t->join();
  ASSERT_TRUE(crash);
  try {
    std::rethrow_exception(crash);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "kernel stop");
  }
  // A payload that is no std::exception travels the same way.
  auto c = ScopedThread::start([] { throw kernel::Cancelled{}; });
  EXPECT_THROW(std::rethrow_exception(c->join()), kernel::Cancelled);
}

TEST(ScopedThreadTest, ARefusedThreadIsAnsweredWithNone) {
  // A stack larger than the address space: the system refuses the thread.
  bool ran = false;
  // 2^50 bytes is 1 PiB. The body must not run, not even partly, when no handle is returned.
  auto t = ScopedThread::start([&] { ran = true; }, "", std::size_t{1} << 50);
  EXPECT_FALSE(t);
  EXPECT_FALSE(ran);
}

TEST(ScopedThreadTest, WorkerGrantsNeverExceedTheBudget) {
  const unsigned limit = scoped_worker_limit();
  EXPECT_EQ(limit, kWorkersPerProcessor * processor_count());
  {
    const WorkerGrant most(limit - 1);
    EXPECT_EQ(most.count(), limit - 1);
    // One place is left after the first grant, so asking for 5 yields 1, and the next request
    // yields 0 instead of waiting.
    const WorkerGrant rest(5);
    EXPECT_EQ(rest.count(), 1u);
    const WorkerGrant none(3);
    EXPECT_EQ(none.count(), 0u);
    EXPECT_EQ(live_scoped_workers(), limit);
  }
  // The grants gave back their shares at the end of the block. Zero also requires that nothing
  // else in the process holds a grant at this moment.
  EXPECT_EQ(live_scoped_workers(), 0u);
}

}  // namespace
}  // namespace vantorel::core::operation
