#pragma once
// One sketch as a flat DXF R12 file on the layers SKETCH and CONSTRUCTION:
// lines, arcs, circles and points as themselves, every other curve (splines,
// ellipses, conics, slot outlines, text glyphs) as a sampled POLYLINE.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/part/sketch/entities.hpp"
#include "core/part/sketch/sketch.hpp"
#include "core/sketch/curves/curve2d.hpp"
#include "core/sketch/regions/sketch_regions.hpp"
#include "core/sketch/solver/builder.hpp"

namespace vantorel::core::exchange {

// Rounded to 1e-6 (halves away from zero), then the shortest plain digits;
// zero of either sign is "0".
std::string format_sketch_dxf_number(double value);

// The whole file; entities whose curves cannot be built are left out.
std::string write_sketch_dxf(const std::vector<part::SketchEntity>& entities);

// One POLYLINE with its VERTEX records and SEQEND; nothing for fewer than
// two points.
void write_sketch_dxf_polyline(std::string& out, std::string_view layer, const std::vector<sketch::Point2>& points,
                               bool closed);

// Closed profile paths as sketch entities p1, p2, …: circles, lines, arcs
// running counter-clockwise, and cubic control splines.
std::vector<part::SketchEntity> profile_paths_to_entities(const std::vector<sketch::RegionLoop>& paths);

// The DXF text of one sketch record: its entities as solved (as stored when
// the sketch does not solve), then its profiles' paths. Refusals: "sketch
// '<id>': <profile error>" and "the sketch has no geometry to export".
base::Result<std::string, std::string> sketch_dxf_text(const part::Sketch& sketch, std::string_view sketch_id,
                                                       const sketch::DimensionValueFn& values);

}  // namespace vantorel::core::exchange
