/*
 * Prepares values for the geometry cache and ties the members of its body, thread and hole records
 * to their JSON keys. The two filter functions turn boxes and volumes that the cache should not
 * keep into nullopt. The three record functions each build their table on the first call and
 * return the same one from then on, for the JSON mapping to write and read by.
 */
#include "core/regen/report/cached_records.hpp"

#include <cmath>

namespace vantorel::core::regen {

// The finite check has to come first: a comparison with NaN is false, so a NaN in x would pass the
// range test. A box from (0,0,0) to (10,5,2) is kept, one whose x runs from 1 to -1 gives nullopt.
// Equal x values pass, so a flat box is kept.
std::optional<std::array<Coords3, 2>> cached_bbox(const Coords3& min, const Coords3& max) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(min[i]) || !std::isfinite(max[i])) return std::nullopt;
  // Only x is compared: an empty box is marked by its x range.
  if (min[0] > max[0]) return std::nullopt;
  return std::array<Coords3, 2>{min, max};
}

// Only missing, infinite and NaN volumes become nullopt; zero and negative ones pass unchanged.
std::optional<double> cached_volume(std::optional<double> volume) {
  if (!volume || !std::isfinite(*volume)) return std::nullopt;
  return volume;
}

}  // namespace vantorel::core::regen

namespace vantorel::base::json {

using core::regen::CachedBody;
using core::regen::CachedHole;
using core::regen::CachedThread;

// The order of the fields is part of the format: it sets the order of written keys and the meaning
// of positions when a record is read from an array. The last field, fit, carries flags that let it
// be absent on reading and leave it out on writing when unset; the other fields have none.
const Record<CachedBody>& Mapping<CachedBody>::record() {
  static const auto r = Record<CachedBody>("CachedBody")
                            .field("id", &CachedBody::id)
                            .field("name", &CachedBody::name)
                            .field("bbox", &CachedBody::bbox)
                            .field("faceCount", &CachedBody::face_count)
                            .field("edgeCount", &CachedBody::edge_count)
                            .field("triangleCount", &CachedBody::triangle_count)
                            .field("volume", &CachedBody::volume)
                            .field("warning", &CachedBody::warning)
                            .field("fit", &CachedBody::fit, kDefault | kSkipIfNone);
  return r;
}

// The key "class" belongs to the member thread_class, since class is a reserved word in C++. No
// field has flags, so each key is required when an object is read.
const Record<CachedThread>& Mapping<CachedThread>::record() {
  using T = CachedThread;
  static const auto r = Record<T>("CachedThread")
                            .field("feature", &T::feature)
                            .field("body", &T::body)
                            .field("internal", &T::internal)
                            .field("standard", &T::standard)
                            .field("designation", &T::designation)
                            .field("class", &T::thread_class)
                            .field("major", &T::major)
                            .field("minor", &T::minor)
                            .field("pitch", &T::pitch)
                            .field("origin", &T::origin)
                            .field("axis", &T::axis)
                            .field("length", &T::length)
                            .field("modeled", &T::modeled)
                            .field("leftHand", &T::left_hand)
                            .field("through", &T::through)
                            .field("wall", &T::wall);
  return r;
}

// Here fit is an optional text without flags, unlike the number of the same key in CachedBody, so
// an unset one is written as null and its key must be present on reading. The same goes for the
// other optional members, such as depth and counterbore.
const Record<CachedHole>& Mapping<CachedHole>::record() {
  using H = CachedHole;
  static const auto r = Record<H>("CachedHole")
                            .field("feature", &H::feature)
                            .field("body", &H::body)
                            .field("kind", &H::kind)
                            .field("standard", &H::standard)
                            .field("size", &H::size)
                            .field("fit", &H::fit)
                            .field("origin", &H::origin)
                            .field("axis", &H::axis)
                            .field("diameter", &H::diameter)
                            .field("depth", &H::depth)
                            .field("through", &H::through)
                            .field("drillPoint", &H::drill_point)
                            .field("counterbore", &H::counterbore)
                            .field("countersink", &H::countersink)
                            .field("counterdrill", &H::counterdrill)
                            .field("thread", &H::thread)
                            .field("callout", &H::callout)
                            .field("wizard", &H::wizard);
  return r;
}

}  // namespace vantorel::base::json
