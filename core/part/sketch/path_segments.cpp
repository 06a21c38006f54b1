/*
 * Gives path segments their JSON form: an arc is a record with two required keys, a segment is a
 * choice of line or arc, and a list goes through the vector mapping.
 */
#include "core/part/sketch/path_segments.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::core::part {

void serialize_path_segments(base::json::Writer& w, const std::vector<PathSegment>& segments) {
  base::json::Mapping<std::vector<PathSegment>>::write(w, segments);
}

}  // namespace vantorel::core::part

namespace vantorel::base::json {

using core::part::ArcSegment;
using core::part::PathSegment;

const Record<ArcSegment>& Mapping<ArcSegment>::record() {
  // Built once on the first call; the returned reference stays valid afterwards.
  static const auto r = Record<ArcSegment>("ArcSegment")
                            .field("through", &ArcSegment::through, core::part::kAlways)
                            .field("to", &ArcSegment::to, core::part::kAlways)
                            .deny_unknown();
  return r;
}

// The kind's name is the key around its value, as in {"arc": {...}}, not a "type" member inside
// it.
const Enum<PathSegment>& Mapping<PathSegment>::description() {
  static const Enum<PathSegment> e("PathSegment", externally_tagged(),
                                   {newtype_variant("line"), newtype_variant("arc")});
  return e;
}

}  // namespace vantorel::base::json
