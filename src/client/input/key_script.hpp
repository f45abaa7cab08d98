#pragma once

// Keys typed into the running mode at given frames of a headless run. They come from a file, not the command
// line, because the text typed may be a password; no error text or log line repeats a line of it.

#include "client/input/input_routing.hpp"
#include "protocol/admission/message.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::client {

class ClientMode;

/// One scripted key: a named key, or (no key) the text of one text event.
struct ScriptedKey {
    std::uint32_t frame = 0;
    std::optional<RoutedKey> key;
    protocol::SecretBytes text;
};

/// The entries by frame; entries of one frame keep their file order.
using KeyScript = std::vector<ScriptedKey>;

/// Reads the lines "FRAME enter", "FRAME tab", "FRAME backspace", "FRAME escape" and "FRAME text TEXT" (TEXT is
/// the rest of the line, spaces included); blank lines and lines starting with "#" are skipped, a CR before the
/// LF is cut. Errors name the path and the line number: "{}: line {}: want FRAME KEY or FRAME text TEXT",
/// "{}: line {}: bad frame", "{}: line {}: the text holds a control character".
std::expected<KeyScript, std::string> parse_key_script(std::string_view text, std::string_view path_text);
/// The file's script; "{}: {}" (the path, the system's error) when it cannot be read.
std::expected<KeyScript, std::string> load_key_script(const std::filesystem::path& path);

/// Hands the entries of this frame to the mode as the window's keys would be, from the cursor on; the cursor
/// ends past them.
void type_scripted_keys(ClientMode& mode, const KeyScript& script, std::size_t& cursor, std::uint32_t frame);

}  // namespace ostwend::client
