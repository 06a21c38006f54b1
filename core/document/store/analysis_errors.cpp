/*
 * Turns failures into the operation errors that analysis callers receive. One function translates
 * a kernel error's kind to an error code and carries its message and hint across; the others
 * format a fixed text around a model id or a kernel name.
 */
#include "core/document/store/analysis_errors.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

OpError op_error_from_kernel(const kernel::api::KernelError& error) {
  using kernel::api::KernelErrorKind;
  // The starting value also covers a kind the switch does not name, so the code is set on every
  // path.
  ErrorCode code = ErrorCode::kGeometry;
  switch (error.kind) {
    case KernelErrorKind::Crashed: code = ErrorCode::kPanic; break;
    case KernelErrorKind::Cancelled: code = ErrorCode::kCancelled; break;
    case KernelErrorKind::Parse: code = ErrorCode::kParse; break;
    case KernelErrorKind::MeshOnly:
    case KernelErrorKind::Unsupported: code = ErrorCode::kUnsupported; break;
    case KernelErrorKind::Refused:
    case KernelErrorKind::NoSuchEdge:
    case KernelErrorKind::Invalid: code = ErrorCode::kGeometry; break;
  }
  OpError out = OpError::make(code, error.message);
  // The hint is not part of the make call, so without this copy the kernel's advice would be lost.
  out.hint = error.hint;
  return out;
}

OpError no_model_error(const std::string& id) {
  return OpError::make(ErrorCode::kNotFound, "no open model with id '" + id + "'");
}

OpError no_modeling_error(const kernel::api::Kernel& kernel) {
  return OpError::make(ErrorCode::kUnsupported,
                       "kernel '" + std::string(kernel.name()) + "' does not support parametric modeling");
}

}  // namespace vantorel::core::document
