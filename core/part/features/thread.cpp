/*
 * Describes to the JSON layer which key stands for which member of Thread, in one record that
 * serves both reading and writing.
 */
#include "core/part/features/thread.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::kWhenSet;
using core::part::Thread;

const Record<Thread>& Mapping<Thread>::record() {
  // Built once, on the first call. The order of the fields is also the order of the written keys
  // and of the names listed in an unknown-field error.
  static const auto r = Record<Thread>("Thread")
                            .field("faces", &Thread::faces)
                            .field("standard", &Thread::standard, kWhenSet)
                            .field("size", &Thread::size, kWhenSet)
                            .field("length", &Thread::length, kWhenSet)
                            .field("offset", &Thread::offset, kWhenSet)
                            .field("reverse", &Thread::reverse, kWhenSet)
                            .field("threadClass", &Thread::thread_class, kWhenSet)
                            .field("modeled", &Thread::modeled, kWhenSet)
                            .field("leftHand", &Thread::left_hand, kWhenSet)
                            .field("target", &Thread::target, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
