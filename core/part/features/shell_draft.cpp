/*
 * Supplies the JSON records for the shell and draft bodies, each listing its keys in writing order
 * and refusing any key outside that list.
 */
#include "core/part/features/shell_draft.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::Draft;
using core::part::kWhenSet;
using core::part::Shell;

const Record<Shell>& Mapping<Shell>::record() {
  // The text says `openFaces` where the member is `open_faces`; the string alone decides what is
  // read and written.
  static const auto r = Record<Shell>("Shell")
                            .field("thickness", &Shell::thickness)
                            .field("openFaces", &Shell::open_faces, kWhenSet)
                            .field("target", &Shell::target, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<Draft>& Mapping<Draft>::record() {
  // `faces` stands before `angle`, so it is the one reported when both are missing.
  static const auto r = Record<Draft>("Draft")
                            .field("faces", &Draft::faces)
                            .field("angle", &Draft::angle)
                            .field("pull", &Draft::pull, kWhenSet)
                            .field("neutral", &Draft::neutral, kWhenSet)
                            .field("target", &Draft::target, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
