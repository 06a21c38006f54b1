/*
 * Rethrows the stored fault so that the catch clauses can sort it by type. The pointer must not be
 * null, as std::rethrow_exception requires.
 */
#include "base/panic_message.hpp"

namespace vantorel::base {

std::string panic_message(const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& text) {
    return text;
  } catch (std::string_view text) {
    return std::string(text);
  } catch (const char* text) {
    return text;
  } catch (...) {
    return std::string(kUnknownPanicText);
  }
}

}  // namespace vantorel::base
