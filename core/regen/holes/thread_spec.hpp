#pragma once
// One parsed thread size: the table row it names, its normalised
// designation ("M8x1.25", "1/4-20 UNC"), and its diameter and pitch in
// millimetres.
#include <string>

namespace vantorel::core::regen {

enum class ThreadSeries { kCoarse, kFine, kUnc, kUnf };

struct ThreadSpec {
  bool unified = false;     // a Unified inch size, else ISO metric
  std::string size;         // the row's name: "M8", "#10", "1/4"
  std::string designation;  // "M8x1.25", "M6x1.0", "1/4-20 UNC"
  double major_diameter = 0.0;  // mm
  double pitch = 0.0;           // mm
  double threads_per_inch = 0.0;  // inch sizes only
  ThreadSeries series = ThreadSeries::kCoarse;

  friend bool operator==(const ThreadSpec&, const ThreadSpec&) = default;
};

}  // namespace vantorel::core::regen
