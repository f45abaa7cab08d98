#pragma once

// The developer console without its drawing: the input line and cursor, the history and its file, the
// completion words and the output lines with their scroll. Main thread only.

#include "desktop/font_text.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::client {

/// The game font the console draws with.
using GameFont = desktop::FontBundle;

inline constexpr std::size_t CONSOLE_INPUT_CHARS = 120;
inline constexpr std::size_t CONSOLE_HISTORY_ENTRIES = 200;
inline constexpr std::size_t CONSOLE_OUTPUT_LINES = 1000;
inline constexpr std::size_t CONSOLE_LINE_CHARS = 4096;
inline constexpr std::size_t CONSOLE_HISTORY_READ_BYTES = 524288;

struct ConsoleModel {
    std::optional<std::uint64_t> browsing;
    std::string input;
    std::deque<std::string> history;
    std::string stash;
    std::optional<std::filesystem::path> history_file;
    std::uint64_t cursor = 0;
    std::set<std::string> completions;
    std::deque<std::string> output;
    std::uint64_t scroll = 0;
    std::shared_ptr<const GameFont> font;
    std::uint64_t generation = 0;
};

/// A glyph as 16 rows of 8 palette indices; none below 0x20, above 0x7F or for a character the font lacks.
using GlyphCells = std::array<std::array<std::uint8_t, 8>, 16>;
std::optional<GlyphCells> font_glyph_cells(const GameFont& font, std::uint8_t byte);

/// The first n characters of the text (UTF-8), each outside 0x20..0x7E (a bad byte counts as one) as "?".
std::string sanitize_console_line(std::string_view text, std::size_t n);

/// The printable ASCII characters of the text, at most `limit` of them; everything else is dropped.
std::string filter_console_text(std::string_view text, std::size_t limit);

/// Splits at LF (a CR before it goes too); no line for an empty text or after a final LF.
std::vector<std::string_view> split_console_lines(std::string_view text);

/// Appends the text's lines, each sanitised, keeping the newest 1,000; scroll back to 0.
void push_console_lines(ConsoleModel& model, std::string_view text);
/// `push_console_lines` and one more generation.
void console_queue_text(ConsoleModel& model, std::string_view text);

void console_insert_text(ConsoleModel& model, std::string_view text);
void console_delete(ConsoleModel& model, bool backward, bool word);
void console_history_step(ConsoleModel& model, bool older);

struct ConsoleSubmission {
    std::string line;
    std::optional<std::string> history_error;  // "History could not be saved: ..."
};
/// The trimmed input line, or none for a blank one; the input is cleared either way.
std::optional<ConsoleSubmission> console_submit(ConsoleModel& model);

/// The completion words the input begins, extending the input by their common prefix.
std::vector<std::string> console_complete(ConsoleModel& model);

void push_console_history(ConsoleModel& model, std::string line);
void set_console_completions(ConsoleModel& model, std::string_view help_text);
/// The word before the first double space of a help line, or none.
std::optional<std::string> completion_word(std::string_view line);

/// Records the path and loads up to 524,288 bytes of it; a missing or unreadable file leaves the history.
void load_console_history(ConsoleModel& model, const std::filesystem::path& path);

}  // namespace ostwend::client
