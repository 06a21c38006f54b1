/*
 * Keeps the time of the last update check as one JSON number and decides from it whether another
 * is due. Reading turns each failure into nullopt, which check_due counts as due; writing hands
 * its failure back to the caller.
 */
#include "shell/update/update_state.hpp"

#include <system_error>

#include "base/json/json.hpp"
#include "shell/files/state_file.hpp"
#include "shell/files/bounded_read.hpp"
#include "shell/update/limits.hpp"

namespace vantorel::shell::update {

namespace json = base::json;

std::optional<std::uint64_t> read_last_check(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed.value().is_object()) return std::nullopt;
  const json::Value* last = parsed.value().find("lastCheck");
  if (last == nullptr || last->is_null()) return std::nullopt;
  auto seconds = json::from_value<std::uint64_t>(*last);
  if (!seconds) return std::nullopt;
  return seconds.value();
}

std::optional<std::uint64_t> read_last_check_file(const std::filesystem::path& file) {
  const std::optional<std::string> text = shell::files::read_bounded_file(file, kMaxStateFileBytes);
  if (!text) return std::nullopt;
  return read_last_check(*text);
}

std::string state_text(std::uint64_t last_check) { return R"({"lastCheck":)" + std::to_string(last_check) + "}"; }

base::Result<void, std::string> write_state_file(const std::filesystem::path& file, std::uint64_t last_check) {
  std::error_code ignored;
  // The error code is dropped because the write below decides the result and supplies the message.
  std::filesystem::create_directories(file.parent_path(), ignored);
  if (auto failure = shell::files::write_state_file(file, state_text(last_check))) {
    return base::Err("cannot write " + failure->text(file));
  }
  return {};
}

bool check_due(std::optional<std::uint64_t> last_check, std::uint64_t now) {
  // The middle test keeps the unsigned subtraction from wrapping when the clock went back. An age
  // of 86,400 seconds is due, 86,399 is not.
  return !last_check || now < *last_check || now - *last_check >= kCheckInterval;
}

}  // namespace vantorel::shell::update
