/*
 * Keeps the state behind the console in a ConsoleModel: the input line with its cursor, the
 * history, the output lines and the completions. Editing functions change the input;
 * console_submit trims and clears it, adds it to the history, saves that and returns the line for
 * the caller to run. Replies come back through push_console_lines. Typed text is filtered to
 * printable ASCII, so one byte is one character and the cursor is a byte index, which must stay
 * within the input's length.
 */
#include "client/console/console_model.hpp"

#include "client/settings/file_replace.hpp"
#include "data/core/small_file.hpp"
#include "data/core/utf8.hpp"

#include <algorithm>
#include <fstream>

namespace ostwend::client {

namespace {

bool console_printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

bool console_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view console_trim(std::string_view text) {
    while (!text.empty() && console_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && console_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Needs history_file to be set, since it is dereferenced unchecked; console_submit tests it first.
// The whole history is written each time, by way of a neighbour named with ".tmp" added, so the
// replacement stays in the same folder.
std::expected<void, std::string> write_console_history(const ConsoleModel& model) {
    std::string text;
    for (const std::string& entry : model.history) {
        text += entry;
        text += '\n';
    }
    std::filesystem::path temp = *model.history_file;
    temp += ".tmp";
    if (auto replaced = replace_file(temp, *model.history_file, text, ReplaceMode::Overwrite); !replaced)
        return std::unexpected("History could not be saved: " + replaced.error().error.message());
    return {};
}

}  // namespace

std::optional<GlyphCells> font_glyph_cells(const GameFont& font, std::uint8_t byte) {
    return desktop::glyph_bitmap(font, byte);
}

// `n` limits the characters produced, not the bytes read. A multi-byte character becomes a single
// '?', as does a control character or an invalid byte: C3 A9 21 gives "?!".
std::string sanitize_console_line(std::string_view text, std::size_t n) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size() && out.size() < n) {
        const auto c = data::utf8_char_at(text, i);
        const std::size_t length = c ? c->length : 1;
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        out += length == 1 && console_printable(byte) ? static_cast<char>(byte) : '?';
        i += length;
    }
    return out;
}

std::string filter_console_text(std::string_view text, std::size_t limit) {
    // Every byte of a non-ASCII character is at least 0x80, so dropping by byte drops whole characters.
    std::string out;
    for (const char c : text) {
        if (out.size() >= limit) break;
        if (console_printable(static_cast<unsigned char>(c))) out += c;
    }
    return out;
}

// A final line feed adds no empty line: "a\r\nb\n" gives "a" and "b", "\n" gives one empty line,
// and empty text gives none. A carriage return is removed only in front of a line feed.
std::vector<std::string_view> split_console_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

void push_console_lines(ConsoleModel& model, std::string_view text) {
    for (const std::string_view line : split_console_lines(text)) {
        model.output.push_back(sanitize_console_line(line, CONSOLE_LINE_CHARS));
        while (model.output.size() > CONSOLE_OUTPUT_LINES) model.output.pop_front();
    }
    // New output returns the view to scroll position 0, even if it was scrolled away.
    model.scroll = 0;
}

void console_queue_text(ConsoleModel& model, std::string_view text) {
    push_console_lines(model, text);
    ++model.generation;
}

void console_insert_text(ConsoleModel& model, std::string_view text) {
    std::string t = filter_console_text(text, CONSOLE_INPUT_CHARS);
    // Cuts the text to the room left: with 3 places free, 5 characters become the first 3. The
    // inner min keeps the unsigned subtraction from wrapping if the input is already over the
    // limit.
    t.resize(std::min(t.size(), CONSOLE_INPUT_CHARS - std::min(model.input.size(), CONSOLE_INPUT_CHARS)));
    model.input.insert(model.cursor, t);
    model.cursor += t.size();
    // An edited line is no longer the recalled entry, so the next step to older entries stashes it
    // and starts from the newest.
    model.browsing.reset();
}

void console_delete(ConsoleModel& model, bool backward, bool word) {
    model.browsing.reset();
    if (!backward) {
        if (model.cursor < model.input.size()) model.input.erase(model.cursor, 1);
        return;
    }
    if (model.cursor == 0) return;
    std::size_t start = model.cursor - 1;
    if (word) {
        // Skips spaces left of the cursor, then the word before them. With the cursor at the end
        // of "give item  " start goes from 11 to 9, then to 5, leaving "give ". Forward deletion
        // ignores `word`.
        start = model.cursor;
        while (start > 0 && model.input[start - 1] == ' ') --start;
        while (start > 0 && model.input[start - 1] != ' ') --start;
    }
    model.input.erase(start, model.cursor - start);
    model.cursor = start;
}

// With history "a", "b" and input "x", stepping older shows "b", "a" and stays at "a"; stepping
// newer shows "b" and then the stashed "x". Stepping newer while not browsing just moves the
// cursor to the end.
void console_history_step(ConsoleModel& model, bool older) {
    if (model.history.empty()) return;
    if (older) {
        if (model.browsing) {
            if (*model.browsing > 0) --*model.browsing;
        } else {
            model.stash = model.input;
            model.browsing = model.history.size() - 1;
        }
        model.input = model.history[*model.browsing];
    } else if (model.browsing) {
        const std::uint64_t next = *model.browsing + 1;
        if (next < model.history.size()) {
            model.browsing = next;
            model.input = model.history[next];
        } else {
            model.input = model.stash;
            model.browsing.reset();
        }
    }
    model.cursor = model.input.size();
}

std::optional<ConsoleSubmission> console_submit(ConsoleModel& model) {
    std::string line(console_trim(model.input));
    model.input.clear();
    model.cursor = 0;
    // Cleared before the history changes, because `browsing` is an index into it and dropping the
    // oldest entry would shift what it refers to.
    model.browsing.reset();
    model.stash.clear();
    if (line.empty()) return std::nullopt;
    push_console_history(model, line);
    ConsoleSubmission submission{.line = std::move(line), .history_error = std::nullopt};
    if (model.history_file) {
        // A failed save travels with the submission, so the line can still be run.
        if (auto written = write_console_history(model); !written) submission.history_error = written.error();
    }
    return submission;
}

void push_console_history(ConsoleModel& model, std::string line) {
    // Only a repeat of the newest entry is dropped: "a", "a", "b", "a" is kept as "a", "b", "a".
    if (line.empty() || (!model.history.empty() && model.history.back() == line)) return;
    model.history.push_back(std::move(line));
    if (model.history.size() > CONSOLE_HISTORY_ENTRIES) model.history.pop_front();
}

std::optional<std::string> completion_word(std::string_view line) {
    const auto pair = line.find("  ");
    if (pair == std::string_view::npos) return std::nullopt;
    std::string_view head = line.substr(0, pair);
    while (!head.empty() && console_blank(head.front())) head.remove_prefix(1);
    std::size_t end = 0;
    while (end < head.size() && !console_blank(head[end])) ++end;
    const std::string_view word = head.substr(0, end);
    if (word.empty() || word.size() > CONSOLE_INPUT_CHARS) return std::nullopt;
    // Filtered input cannot contain such bytes, so a word with them could never be matched by
    // typing.
    if (std::any_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    return std::string(word);
}

void set_console_completions(ConsoleModel& model, std::string_view help_text) {
    model.completions.clear();
    for (const std::string_view line : split_console_lines(help_text))
        if (auto word = completion_word(line)) model.completions.insert(std::move(*word));
}

std::vector<std::string> console_complete(ConsoleModel& model) {
    // Completes the command word alone: the cursor must be at the end of a non-empty input without
    // a space.
    if (model.cursor == 0 || model.cursor != model.input.size() || model.input.find(' ') != std::string::npos)
        return {};
    std::vector<std::string> candidates;
    // The completions are sorted, so those sharing the prefix stand together from lower_bound on.
    for (auto it = model.completions.lower_bound(model.input);
         it != model.completions.end() && it->starts_with(model.input); ++it)
        candidates.push_back(*it);
    if (candidates.empty()) return {};
    std::size_t n = model.input.size();
    const std::string& first = candidates.front();
    // Extends the input to the longest common prefix: "ren" with "render_scale" and "render_stats"
    // becomes "render_s". The size test comes first and covers `first` as well, so `first[n]`
    // stays in range.
    while (std::all_of(candidates.begin(), candidates.end(),
                       [&](const std::string& c) { return c.size() > n && c[n] == first[n]; }))
        ++n;
    model.input = first.substr(0, n);
    if (candidates.size() == 1 && model.input.size() <= CONSOLE_INPUT_CHARS - 1) model.input += ' ';
    model.cursor = model.input.size();
    return candidates;
}

void load_console_history(ConsoleModel& model, const std::filesystem::path& path) {
    // Set before the read, so a missing or unreadable file still becomes the target of the next
    // save; the history in memory is then left as it was.
    model.history_file = path;
    // Read without blocking and only the head: the player may have put anything at this path.
    const auto bytes = data::read_small_file_head(path, CONSOLE_HISTORY_READ_BYTES);
    if (!bytes) return;
    model.history.clear();
    // Going through push_console_history applies the same rules as typing: empty lines and
    // adjacent repeats vanish, and the entry limit holds.
    for (const std::string_view line : split_console_lines(*bytes))
        push_console_history(model, filter_console_text(line, CONSOLE_INPUT_CHARS));
    model.browsing.reset();
}

}  // namespace ostwend::client
