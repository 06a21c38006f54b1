/*
 * Decides after each download chunk whether a progress event is due, and spells the event's JSON
 * payload.
 */
#include "shell/update/progress.hpp"

#include <algorithm>
#include <string>

namespace vantorel::shell::update {

bool ProgressThrottle::on_chunk(std::uint64_t length) {
  received_ += length;
  const std::uint64_t step = total_ ? std::max<std::uint64_t>(*total_ / 100, 1) : kUnsizedProgressStep;
  const bool due = received_ - at_last_event_ >= step || (total_ && received_ == *total_);
  // Counting restarts from here, so one chunk spanning several steps gives a single event: with
  // step 10,000, 65,536 bytes give one.
  if (due) at_last_event_ = received_;
  return due;
}

std::string progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  return R"({"downloaded":)" + std::to_string(downloaded) + R"(,"total":)" +
         (total ? std::to_string(*total) : std::string("null")) + "}";
}

}  // namespace vantorel::shell::update
