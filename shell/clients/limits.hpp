#pragma once
// The bounds on what the AI-client code reads from other programs.
#include <chrono>
#include <cstddef>

namespace vantorel::shell::clients {

// A client configuration is a settings file of a few kilobytes; 16 MiB is far
// above any real one and keeps a hostile file from filling memory.
inline constexpr std::size_t kMaxConfigFileBytes = std::size_t{16} << 20;
// The most parts of one TOML key or header; real ones have a handful.
// toml++ builds one table per part recursively and bounds only the nesting
// of values (256), so longer keys are refused before it reads them.
inline constexpr std::size_t kMaxTomlKeyParts = 128;
// What is kept of each output stream of a client program; the rest is
// drained and dropped, so a chatty program neither stalls nor fills memory.
inline constexpr std::size_t kMaxCliStreamBytes = std::size_t{1} << 20;
// How long one client program may run, from its start.
inline constexpr std::chrono::milliseconds kCliTimeLimit{10'000};
// How often a running client program is checked for having ended.
inline constexpr std::chrono::milliseconds kCliPollInterval{50};
// The most characters of a program's output quoted in a refusal.
inline constexpr std::size_t kCliDetailChars = 600;

}  // namespace vantorel::shell::clients
