#pragma once
// JSON form of a solid's index-table record (topology::CompressedSolid):
//   {"boundaries":[shell...],"id_allocator":{"next":n},"attributes":{...}}
//   shell  {"vertices":[point...],"edges":[{"vertices":[a,b],"curve":C}...],
//           "faces":[{"boundaries":[[{"index":i,"orientation":o}...]...],
//                     "orientation":o,"surface":S}...],
//           "vertex_stable_ids":[...],"edge_stable_ids":[...],
//           "face_stable_ids":[...]}
// Absent optional members are left out when writing; reading takes each
// record as an object or as the array of its members, with missing or null
// optional members absent. Indices and ids are plain unsigned integers
// (1.0 is refused). Index ranges and wire closure are checked by the
// conversion to topology, not here.
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "base/result.hpp"
#include "kernel/topology/solid_compress.hpp"

namespace vantorel::kernel::adapter::bodies {

// Appends the record's compact text; on a number that is not finite (or a
// T-mesh that cannot be flattened) the sentence naming the element, and the
// writer's text is then unusable.
std::optional<std::string> write_record(base::json::Writer& w, const topology::CompressedSolid& record);
// The record alone as text (what the shell memo keys by).
base::Result<std::string, std::string> record_text(const topology::CompressedSolid& record);

// Reads a record from the JSON reader's current value.
void read_record(base::json::Deserializer& d, topology::CompressedSolid& out);
base::Result<topology::CompressedSolid, base::json::Error> record_from_text(std::string_view text);

}  // namespace vantorel::kernel::adapter::bodies

namespace vantorel::base::json {

// Through read_record and write_record (the latter stops with a panic on an
// unwritable record; body texts use write_record directly).
template <>
struct Mapping<kernel::topology::CompressedSolid> {
  static void read(Deserializer& d, kernel::topology::CompressedSolid& out) {
    kernel::adapter::bodies::read_record(d, out);
  }
  static void write(Writer& w, const kernel::topology::CompressedSolid& record);
};

}  // namespace vantorel::base::json
