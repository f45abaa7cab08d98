#pragma once
// The text a test compares for an expected result: "ok" or the error's own text.
#include <string>

namespace ostwend::support {

std::string error_text(const auto& result) { return result.has_value() ? std::string("ok") : result.error().text(); }

}  // namespace ostwend::support
