/*
 * Turns a text script into entries sorted by frame and plays them into a mode through
 * route_mode_key, bypassing the console, the overlay and the held keys. Loading reads the file,
 * parses it and wipes the buffer; playback then walks the entries with a cursor the caller keeps
 * between frames. Because typed text may be a password, errors carry only the path and line
 * number, and temporary copies are wiped after use.
 */
#include "client/input/key_script.hpp"

#include "client/shell/client_mode.hpp"
#include "client/shell/launch_options.hpp"
#include "data/core/small_file.hpp"

#include <fmt/core.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <utility>

namespace ostwend::client {

namespace {

/// A script is a few lines typed by hand or by a test.
constexpr std::uint64_t KEY_SCRIPT_MAX_BYTES = 1 << 20;

struct KeyScriptName {
    std::string_view name;
    RoutedKey key;
};

constexpr KeyScriptName KEY_SCRIPT_NAMES[] = {
    {"enter", RoutedKey::Enter},
    {"tab", RoutedKey::Tab},
    {"backspace", RoutedKey::Backspace},
    {"escape", RoutedKey::Escape},
};

bool key_script_has_control(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 32 || b == 127;
    });
}

/// One line, its terminator cut; nothing for a line that carries no entry.
std::expected<std::optional<ScriptedKey>, std::string> key_script_line(std::string_view line,
                                                                       std::string_view path_text, std::size_t number) {
    if (line.empty() || line.front() == '#') return std::nullopt;
    const auto want = [&] {
        return std::unexpected(fmt::format("{}: line {}: want FRAME KEY or FRAME text TEXT", path_text, number));
    };
    // Only the first space separates the frame, so "5 text  a" types " a" with its leading space,
    // and "5  enter" fails because the rest begins with a space.
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return want();
    const auto frame = parse_unsigned_option(line.substr(0, space));
    if (!frame) return std::unexpected(fmt::format("{}: line {}: bad frame", path_text, number));
    const std::string_view rest = line.substr(space + 1);
    if (rest.starts_with("text ")) {
        const std::string_view typed = rest.substr(5);
        if (typed.empty()) return want();
        if (key_script_has_control(typed))
            return std::unexpected(fmt::format("{}: line {}: the text holds a control character", path_text, number));
        return ScriptedKey{.frame = *frame, .key = std::nullopt, .text = protocol::SecretBytes(typed)};
    }
    for (const KeyScriptName& n : KEY_SCRIPT_NAMES)
        if (rest == n.name) return ScriptedKey{.frame = *frame, .key = n.key, .text = {}};
    return want();
}

}  // namespace

std::expected<KeyScript, std::string> parse_key_script(std::string_view text, std::string_view path_text) {
    KeyScript out;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const auto lf = text.find('\n');
        // On a last line without LF, lf is npos and substr takes everything that remains.
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        auto entry = key_script_line(line, path_text, number);
        if (!entry) return std::unexpected(std::move(entry.error()));
        // The outer expected holds the error, the inner optional is empty for a blank line or a
        // comment; both still count in the line number.
        if (*entry) out.push_back(std::move(**entry));
    }
    // Playback needs ascending frames; the stable sort keeps, say, a text entry before the "enter"
    // that follows it on the same frame.
    std::stable_sort(out.begin(), out.end(), [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
    return out;
}

std::expected<KeyScript, std::string> load_key_script(const std::filesystem::path& path) {
    auto read = data::read_small_file(path, KEY_SCRIPT_MAX_BYTES);
    if (!read) return std::unexpected(fmt::format("{}: {}", path.string(), read.error().text()));
    auto script = parse_key_script(*read, path.string());
    // Runs before the result is returned, so the file's text is wiped after a failed parse too.
    OPENSSL_cleanse(read->data(), read->size());
    return script;
}

void type_scripted_keys(ClientMode& mode, const KeyScript& script, std::size_t& cursor, std::uint32_t frame) {
    while (cursor < script.size() && script[cursor].frame < frame) ++cursor;
    // Frames must not go backwards between calls. With entries at 10, 10 and 30, frame 10 types
    // two and leaves the cursor at 2; if the next call is for frame 31, the entry at 30 is skipped
    // untyped.
    for (; cursor < script.size() && script[cursor].frame == frame; ++cursor) {
        const ScriptedKey& entry = script[cursor];
        // A text entry has no code, so it matches no named key and takes effect only while the
        // mode accepts text.
        KeyInput key{.code = std::nullopt, .pressed = true, .repeat = false, .text = std::nullopt, .logical = {}};
        if (entry.key) {
            key.code = static_cast<std::uint32_t>(*entry.key);
        } else {
            const auto bytes = entry.text.bytes();
            key.text.emplace(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        (void)route_mode_key(mode, key);
        // OPENSSL_cleanse is used because a plain memset just before destruction could be
        // optimised away.
        if (key.text) OPENSSL_cleanse(key.text->data(), key.text->size());
    }
}

}  // namespace ostwend::client
