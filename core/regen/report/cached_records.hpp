#pragma once
// The geometry cache's records of bodies, threads and holes: what a part file
// keeps of the last regeneration beside its body texts, so that a part opens
// with its bodies, threads and holes without regenerating.
//
// Written as compact objects with every key in declaration order (none and
// non-finite numbers as null); read from objects (keys in any order, unknown
// keys skipped, a key twice and the first missing required key refused) or
// from arrays of the values in declaration order.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/mapping.hpp"

namespace vantorel::core::regen {

using Coords3 = std::array<double, 3>;

struct CachedBody {
  std::string id;
  std::string name;
  std::optional<std::array<Coords3, 2>> bbox;  // minimum corner, maximum corner
  base::json::Usize face_count;               // "faceCount"
  base::json::Usize edge_count;               // "edgeCount"
  base::json::Usize triangle_count;           // "triangleCount"
  std::optional<double> volume;
  std::optional<std::string> warning;
  // As a display body's fit; written only when set, so that caches without
  // a fitted face read as before.
  std::optional<double> fit = std::nullopt;

  bool operator==(const CachedBody&) const = default;
};

struct CachedThread {
  std::string feature;
  std::string body;
  bool internal = false;
  std::string standard;
  std::string designation;
  std::string thread_class;  // "class"
  double major = 0.0;
  double minor = 0.0;
  double pitch = 0.0;
  Coords3 origin{};
  Coords3 axis{};
  double length = 0.0;
  bool modeled = false;
  bool left_hand = false;  // "leftHand"
  bool through = false;
  double wall = 0.0;

  bool operator==(const CachedThread&) const = default;
};

struct CachedHole {
  std::string feature;
  std::string body;
  std::string kind;
  std::optional<std::string> standard;
  std::optional<std::string> size;
  std::optional<std::string> fit;
  Coords3 origin{};
  Coords3 axis{};
  double diameter = 0.0;
  std::optional<double> depth;
  bool through = false;
  std::optional<double> drill_point;                 // "drillPoint"
  std::optional<std::array<double, 2>> counterbore;  // diameter, depth
  std::optional<std::array<double, 2>> countersink;  // diameter, angle
  std::optional<std::array<double, 3>> counterdrill; // diameter, depth, angle
  std::optional<std::string> thread;
  std::vector<std::string> callout;
  bool wizard = false;

  bool operator==(const CachedHole&) const = default;
};

// The box of a body as the cache keeps it: none unless all six coordinates
// are finite and the minimum x is not above the maximum x.
std::optional<std::array<Coords3, 2>> cached_bbox(const Coords3& min, const Coords3& max);
// A volume as the cache keeps it: none unless present and finite.
std::optional<double> cached_volume(std::optional<double> volume);

}  // namespace vantorel::core::regen

namespace vantorel::base::json {

template <>
struct Mapping<core::regen::CachedBody> : RecordMapping<core::regen::CachedBody> {
  static const Record<core::regen::CachedBody>& record();
};
template <>
struct Mapping<core::regen::CachedThread> : RecordMapping<core::regen::CachedThread> {
  static const Record<core::regen::CachedThread>& record();
};
template <>
struct Mapping<core::regen::CachedHole> : RecordMapping<core::regen::CachedHole> {
  static const Record<core::regen::CachedHole>& record();
};

}  // namespace vantorel::base::json
