#pragma once

#include <string>
#include <string_view>

namespace ostwend::support {

/// A settings document holding the ten required keys with valid values, then `extra` (more key
/// elements), under the root `root`. A required key named in `omit` is left out.
std::string minimal_settings_xml(std::string_view extra = "", std::string_view omit = "",
                                 std::string_view root = "settings");

/// Writes `text` to `path`, creating its folders.
void write_text_file(const std::string& path, std::string_view text);

/// The whole content of a file ("" when it cannot be read).
std::string read_text_file(const std::string& path);

}  // namespace ostwend::support
