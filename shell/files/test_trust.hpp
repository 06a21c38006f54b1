#pragma once
// The certificate authorities that HTTPS peers are checked against. The
// program always uses the system's store. Tests that serve HTTPS on this
// machine name their own authority here: nothing anywhere turns the check
// of certificates or host names off, so a test authority is the only way a
// test certificate passes.
#include <optional>
#include <string>

namespace vantorel::shell::files {

// For tests only (the program never calls it): check HTTPS peers against the
// PEM authorities in `file` instead of the system's store; an empty path
// gives the system's store back.
void set_test_trusted_authorities(std::string file);

// The file set above, if any.
std::optional<std::string> test_trusted_authorities();

}  // namespace vantorel::shell::files
