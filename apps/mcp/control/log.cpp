/*
 * Hands events to one process-wide sink held in an atomic pointer; the release store pairs with
 * the acquire loads, so a thread that sees the sink also sees what was written to it before
 * installation.
 */
#include "apps/mcp/control/log.hpp"

#include <atomic>

namespace vantorel::apps::mcp::control {
namespace {

std::atomic<LogSink*> g_sink{nullptr};

}  // namespace

void install_log_sink(LogSink* sink) { g_sink.store(sink, std::memory_order_release); }

bool log_enabled(Level level, std::string_view target) {
  LogSink* sink = g_sink.load(std::memory_order_acquire);
  return sink != nullptr && sink->enabled(level, target);
}

void log(Level level, std::string_view target, std::string_view message, std::initializer_list<LogField> fields) {
  LogSink* sink = g_sink.load(std::memory_order_acquire);
  if (sink != nullptr && sink->enabled(level, target)) sink->write(level, target, message, fields);
}

}  // namespace vantorel::apps::mcp::control
