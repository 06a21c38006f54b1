#pragma once
// Tolerances of sketch editing, all relative to the editor's scale (the
// diagonal of the sketch's box, at least 1 mm).
namespace vantorel::core::sketch::edit {

// Geometric tolerance: a millionth of the sketch's size.
inline constexpr double kToleranceOfScale = 1e-6;
// End points touch within this many tolerances.
inline constexpr double kTouchingTolerances = 10.0;
// Crossings for cutting and offset joins: 1e-5 of the scale, never below 1e-7 mm.
inline constexpr double kCrossingOfScale = 1e-5;
inline constexpr double kMinCrossingTolerance = 1e-7;
// A sweep within this of ±2π is a whole turn (radians).
inline constexpr double kWholeTurnSlack = 1e-9;
// Degrees to radians, as every angle of an edit is converted.
inline constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace vantorel::core::sketch::edit
