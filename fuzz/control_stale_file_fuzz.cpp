// The reader of a control.json found at start under mutated files. Checks:
//   * a verdict other than "leave" comes only from a UTF-8 JSON object whose
//     "pid" is a non-negative integer, "gone" exactly for pid 0 and pids
//     beyond pid_t;
//   * the same bytes read twice give the same verdict (no hidden state).
#include <climits>
#include <span>
#include <string_view>

#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "fuzz/harness.hpp"
#include "shell/control/server/endpoint.hpp"

namespace {

namespace control = vantorel::shell::control;
namespace json = vantorel::base::json;
using vantorel::fuzz::fail;

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  const control::StaleFile stale = control::read_stale_control_file(text);
  const control::StaleFile again = control::read_stale_control_file(text);
  if (stale.verdict != again.verdict || stale.pid != again.pid) fail("two reads disagree", input);
  if (stale.verdict == control::StaleVerdict::kLeave) return;
  if (!vantorel::base::is_valid_utf8(text)) fail("judged a file that is not UTF-8", input);
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) fail("judged a file that is no JSON object", input);
  const json::Value* pid = parsed->find("pid");
  if (pid == nullptr || !pid->is_number() || !pid->as_number().is_u64() || pid->as_number().u64() != stale.pid) {
    fail("judged a pid that is not the file's non-negative integer", input);
  }
  const bool gone = stale.pid == 0 || stale.pid > static_cast<std::uint64_t>(INT_MAX);
  if (gone != (stale.verdict == control::StaleVerdict::kGone)) fail("gone and asked mixed up", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(control_stale_file) { return vantorel::fuzz::run(argc, argv, "control_stale_file", one); }
