#pragma once
// The single edits of a long session, as an assistant makes them one at a
// time, shared by the benchmarks that measure such a session (included by
// bench/ programs only).
#include <string>
#include <vector>

namespace vantorel::bench {

// The part operations of box k, one edit each: a sketch of a 5 × 5
// rectangle (or, `round`, of a circle of radius 3) 10 mm further along x
// than the box before, its extrude, two changes of the extrude's distance,
// then a new parameter (even k) or the delete of the previous box's extrude
// (odd k).
inline std::vector<std::string> session_box_edits(int k, bool round = false) {
  const std::string n = std::to_string(k);
  const std::string profile = round ? R"({"kind":"circle","radius":3,"center":[)"
                                    : R"({"kind":"rect","width":5,"height":5,"center":[)";
  return {
      R"({"op":"add_feature","feature":{"id":"s)" + n + R"(","type":"sketch","plane":{"base":"XY"},"profiles":[)" +
          profile + std::to_string(10 * k) + R"(,0]}]}})",
      R"({"op":"add_feature","feature":{"id":"e)" + n + R"(","type":"extrude","sketch":"s)" + n + R"(","distance":5}})",
      R"({"op":"update_feature","id":"e)" + n + R"(","patch":{"distance":6}})",
      R"({"op":"update_feature","id":"e)" + n + R"(","patch":{"distance":7}})",
      k % 2 == 0 ? R"({"op":"set_parameter","name":"p)" + n + R"(","value":)" + n + "}"
                 : R"({"op":"delete_feature","id":"e)" + std::to_string(k - 1) + R"("})",
  };
}

}  // namespace vantorel::bench
