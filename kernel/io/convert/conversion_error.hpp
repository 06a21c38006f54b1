#pragma once
// The one error of the STEP geometry conversions: the landed
// StepConversionError, whose `message` is the text shown to the user and
// whose `geometry_error` is set when the refusal is a GeometryError (the
// message is then that error's own text). A conversion that calls another
// passes the inner error up as it came, never wrapped in a second text.
#include <string>
#include <utility>

#include "kernel/geometry/geometry_error.hpp"
#include "kernel/io/imported/step_conversion.hpp"

namespace vantorel::kernel::io::convert {

using ConversionError = StepConversionError;
template <class T>
using ConversionResult = base::Result<T, ConversionError>;

inline ConversionError message_error(std::string text) {
  return ConversionError{std::move(text), std::nullopt};
}
inline ConversionError geometry_error(const geometry::GeometryError& error) {
  return ConversionError{geometry::to_string(error), error};
}
// What the import report and standard error show.
inline const std::string& display_text(const ConversionError& error) { return error.message; }

// A GeometryResult as a ConversionResult (the value moved, the error carried).
template <class T>
ConversionResult<T> from_geometry(geometry::GeometryResult<T>&& result) {
  if (!result.has_value()) return base::Err(geometry_error(result.error()));
  return std::move(result).value();
}

}  // namespace vantorel::kernel::io::convert
