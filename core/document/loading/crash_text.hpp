#pragma once
// The text of a caught crash: what() of a standard exception, a thrown
// text as it is, else "unknown panic".
#include <exception>
#include <string>

namespace vantorel::core::document {

inline constexpr const char* kUnknownPanicText = "unknown panic";

inline std::string crash_text(const std::exception_ptr& crash) {
  try {
    std::rethrow_exception(crash);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return text;
  } catch (...) {
    return kUnknownPanicText;
  }
}

}  // namespace vantorel::core::document
