#pragma once
// Limits and tolerances of the exchange formats. Lengths are in the unit of
// the data they apply to (drawing units in the DXF reader, millimetres after
// conversion).
#include <cstddef>
#include <cstdint>

namespace vantorel::core::exchange {

// ---- DXF reader limits: a drawing of more entities than this after block
// expansion is refused; the step counter (entity reads plus INSERT copies)
// bounds the work that nested and arrayed blocks can cause.
inline constexpr std::size_t kMaxDxfEntities = 200000;
inline constexpr std::uint64_t kMaxDxfSteps = 2000000;
// Block references nest at most this deep; one INSERT array makes at most
// this many copies.
inline constexpr std::uint64_t kMaxInsertDepth = 16;
inline constexpr std::int64_t kMaxInsertCopies = 10000;
// Work and size budgets of block expansion: a floor far above what 200000
// ordinary entities need, plus a multiple of the file's own work and size.
inline constexpr std::uint64_t kDxfWorkBytesPerUnit = 16;
inline constexpr std::uint64_t kDxfWorkFloor = 20000000;
inline constexpr std::uint64_t kDxfWorkPerFileUnit = 8;
inline constexpr std::uint64_t kDxfShapeBytesFloor = std::uint64_t{128} << 20;
inline constexpr std::uint64_t kDxfShapeBytesPerFileByte = 8;
// Budget of the sketch an import makes, in the JSON values and member names
// its part writes (an open part holds some 300 bytes for each, and its
// import several times that at its peak): a floor of some 80000 lines
// however small the file, plus one value per byte of the file. A drawing's
// own entities write at most about a quarter of a value per byte (a line of
// 57 bytes writes 13, a twelve-point spline of 600 some 130), so only
// blocks repeated far beyond the file's own content reach it.
inline constexpr std::uint64_t kDxfSketchValuesFloor = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kDxfSketchValuesPerFileByte = 1;

// ---- Drawing writers
// A PDF arc is drawn as one Bézier segment per started quarter turn; an arc
// of more turns than this (a sheet draws at most one) is left out, so that a
// wild sweep cannot ask for billions of segments.
inline constexpr double kMaxPdfArcSweep = 100.0 * 360.0;

// ---- DXF geometry
// Divisor floor for normalising vectors that may be zero.
inline constexpr double kTinyLength = 1e-300;
// Below 1/64 in both x and y the extrusion is "near the z axis" (the
// arbitrary-axis rule of DXF).
inline constexpr double kArbitraryAxisLimit = 1.0 / 64.0;
// |Nz| / |N| below this: the extrusion is tilted away from the z axis.
inline constexpr double kTiltedExtrusion = 0.999999999;
// Sweeps at most this (radians) are whole turns.
inline constexpr double kEmptySweep = 1e-12;
// Polyline pieces: shorter chords are left out, smaller bulges are straight,
// and a smaller doubled determinant of the arc's three points is collinear.
inline constexpr double kEmptyChord = 1e-12;
inline constexpr double kStraightBulge = 1e-12;
inline constexpr double kCollinearDeterminant = 1e-14;
// A similarity: column lengths and their dot product within this factor.
inline constexpr double kSimilarityTolerance = 1e-9;
// A closed fit spline whose last point is this close to its first drops it.
inline constexpr double kSplineClosure = 1e-9;
// Successive text lines stand this many text heights apart.
inline constexpr double kTextLineSpacing = 1.667;
// Default text height in drawing units when a text states none.
inline constexpr double kDefaultTextHeight = 2.5;

// ---- DXF to sketch (millimetres)
// Default weld tolerance: this fraction of the extent's diagonal, at least
// the floor (a micrometre).
inline constexpr double kWeldToleranceFloor = 0.001;
inline constexpr double kWeldToleranceRelative = 0.00001;
// Weld cells are never smaller than this.
inline constexpr double kMinWeldCell = 1e-12;
// Curves are duplicates when start, end and middle each lie within the weld
// tolerance of another's (points that close weld into one); at least 1e-9 mm.
inline constexpr double kMinDuplicateTolerance = 0.000000001;
// Text angles are kept to 1e-9 degrees.
inline constexpr double kTextAngleResolution = 1e9;
// Weights within this of 1 make a spline non-rational.
inline constexpr double kUnitWeight = 0.000000000001;

}  // namespace vantorel::core::exchange
