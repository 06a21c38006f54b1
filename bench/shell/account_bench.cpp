// The access-token fast path: every account request asks AuthState for a
// token, and while the one it holds stays valid the answer is a copy taken
// under the state lock, with no request. Measured from 1 and 8 threads on
// one signed-in state (calls per second in items_per_second), so that the
// cost of the shared lock under contention shows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "shell/account/auth_state.hpp"
#include "shell/account/testing/account_fixture.hpp"

namespace vantorel::shell::account {
namespace {

std::shared_ptr<AuthState> signed_in_state() {
  static const std::shared_ptr<AuthState> state = [] {
    AccountHost host;
    host.log = [](std::string_view) {};
    auto auth = std::make_shared<AuthState>(AuthConfig{"http://127.0.0.1:9", "anon"},
                                            std::make_shared<testing::MemoryStore>(), testing::quick_client(), host);
    const auto now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    auth->store_session(AuthTokens{"bench-access-token-of-a-typical-length-0123456789abcdefghijklmnopqrstuvwxyz",
                                   "bench-refresh", AuthUser{"u1", {}, {}, {}}, now + 3600});
    return auth;
  }();
  return state;
}

void BM_AccessTokenFastPath(benchmark::State& st) {
  const auto auth = signed_in_state();
  for (auto _ : st) {
    auto token = auth->access_token();
    if (!token || !token.value()) {
      st.SkipWithError("the fast path asked the service");
      break;
    }
    benchmark::DoNotOptimize(token);
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_AccessTokenFastPath)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
}  // namespace vantorel::shell::account

BENCHMARK_MAIN();
