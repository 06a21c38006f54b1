#pragma once
// How often a download reports progress: about once per percent of an
// announced size (at least every byte), once per 256 KiB without one, and
// once more when the announced size is reached exactly.
#include <cstdint>
#include <optional>
#include <string>

namespace vantorel::shell::update {

inline constexpr std::uint64_t kUnsizedProgressStep = 262'144;

class ProgressThrottle {
 public:
  explicit ProgressThrottle(std::optional<std::uint64_t> total) : total_(total) {}
  // Counts a received chunk; true when a progress event is due now.
  bool on_chunk(std::uint64_t length);
  std::uint64_t received() const { return received_; }
  std::optional<std::uint64_t> total() const { return total_; }

 private:
  std::optional<std::uint64_t> total_;
  std::uint64_t received_ = 0;
  std::uint64_t at_last_event_ = 0;
};

// The progress payload {"downloaded":n,"total":n|null}.
std::string progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total);

}  // namespace vantorel::shell::update
