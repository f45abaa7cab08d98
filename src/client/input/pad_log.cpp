/*
 * Keeps pad samples and console lines in a bounded history, writes them to a text file and turns
 * such a file back into entries for replay. Recording goes to memory first and then to the file if
 * one is open, so opening a file later can still write out the held history before live lines
 * follow it. Reading cuts the text into lines, sorts each with parse_pad_log and hands frames and
 * console lines to a sink, which fills a vector or a ReplayQueue. Both the history and the queue
 * hold texts apart from their fixed-size records, matched only by order, so the two sides must be
 * added and removed in step.
 */
#include "client/input/pad_log.hpp"

#include "client/shell/version.hpp"
#include "data/core/small_file.hpp"
#include "data/core/utf8.hpp"

#include <fmt/core.h>

#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <new>
#include <system_error>

namespace ostwend::client {

namespace {

constexpr std::size_t PAD_LOG_CONSOLE_MAX = 120;
// Kept and live frame lines both contain this mark, which is how one parser reads both. The
// writers spell it out in their own strings, as they do the console mark, so a change here must be
// made there too.
constexpr std::string_view PAD_LOG_BYTES_MARK = "| bytes ";
constexpr std::string_view PAD_LOG_CONSOLE_MARK = "console ";

// Call it straight after the failing call, since later library calls may overwrite errno.
std::string pad_log_errno_text() { return std::generic_category().message(errno); }

std::string pad_log_path_error(const std::filesystem::path& path, std::string_view error) {
    return fmt::format("{}: {}", path.string(), error);
}

/// Writes the whole text; false on a short write.
bool pad_log_put(std::FILE* file, std::string_view text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

/// Puts a whole line into the open file's buffer, flushing first when it would not fit in what is left of it (a
/// full buffer would be written out with the line cut in two, and a run killed then would leave it so), and after
/// it when `flush` says so: the file ends at a line end after every write.
bool pad_log_put_line(std::FILE* file, std::string_view line, bool flush) {
    // With 8150 bytes pending and a 100-byte line, 8250 exceeds the 8192 of the buffer, so the
    // pending whole lines go out first. With nothing pending there is nothing to flush, however
    // long the line is.
    const std::size_t pending = __fpending(file);
    if (pending > 0 && pending + line.size() > PAD_LOG_BUFFER_BYTES && std::fflush(file) != 0) return false;
    if (!pad_log_put(file, line)) return false;
    return !flush || std::fflush(file) == 0;
}

/// Appends "{frame} kept | bytes {} {} {} {} buttons {:04x} |\n" without a format string to parse: a full
/// history writes a million of these lines when its file opens.
void append_kept_frame_line(std::string& line, std::uint64_t frame, const std::array<std::uint8_t, 4>& bytes,
                            std::uint32_t buttons) {
    // Each number is given the room of its most digits, so the bound of the text shows.
    char text[96];
    // The longest text is 20 digits, a 14-character mark, four times 4 characters for the bytes, 8
    // for the buttons mark, 8 hex digits and a 3-character tail: 69 of the 96.
    char* at = text;
    at = std::to_chars(at, at + 20, frame).ptr;
    constexpr std::string_view mark = " kept | bytes ";
    at = std::copy(mark.begin(), mark.end(), at);
    for (const std::uint8_t byte : bytes) {
        at = std::to_chars(at, at + 3, unsigned{byte}).ptr;
        *at++ = ' ';
    }
    constexpr std::string_view buttons_mark = "buttons ";
    at = std::copy(buttons_mark.begin(), buttons_mark.end(), at);
    char hex[8];
    const char* const hex_end = std::to_chars(hex, hex + sizeof hex, buttons, 16).ptr;
    // Pads to at least four digits as {:04x} does: 0x40 is written as 0040, while 0x12345 keeps
    // its five digits.
    for (auto digits = hex_end - hex; digits < 4; ++digits) *at++ = '0';
    at = std::copy(static_cast<const char*>(hex), hex_end, at);
    constexpr std::string_view tail = " |\n";
    at = std::copy(tail.begin(), tail.end(), at);
    line.append(text, at);
}

/// Bytes of an existing file read to find its first line: more than any banner.
constexpr std::uint64_t PAD_LOG_BANNER_BYTES = 4096;

/// True when the existing file at path may be replaced: empty, or opening with the program's banner. Only the
/// file's head is read, without blocking, whatever the file is.
std::expected<void, std::string> pad_log_may_replace(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) return {};
    // Directories, devices and pipes are refused here, before anything tries to read them.
    if (status.type() != std::filesystem::file_type::regular)
        return std::unexpected(pad_log_path_error(path, "not a regular file"));
    auto head = data::read_small_file_head(path, PAD_LOG_BANNER_BYTES);
    if (!head) {
        // The file may have gone since the status call; then there is nothing to protect.
        if (head.error().kind == data::AssetErrorKind::NotFound) return {};
        return std::unexpected(pad_log_path_error(path, head.error().text()));
    }
    if (head->empty()) return {};
    // Without a line feed in the head, find gives npos and substr takes all that was read.
    const std::string_view first = std::string_view(*head).substr(0, head->find('\n'));
    const std::string banner_start = fmt::format("{} ", PRODUCT_NAME);
    // The header given to open_pad_log must match this form in its first line, or the next open of
    // the same path refuses the file.
    if (first.starts_with(banner_start) && first.find(" (build ") != std::string_view::npos) return {};
    return std::unexpected(pad_log_path_error(path, "not a pad log, so it is not replaced"));
}

/// A decimal byte with an optional leading "+".
std::optional<std::uint8_t> pad_log_byte(std::string_view word) {
    if (word.starts_with('+')) word.remove_prefix(1);
    // One plus sign is already gone, so "+5" gives 5 while "++5" and "+-5" are refused.
    if (word.empty() || word.front() == '+' || word.front() == '-') return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, 10);
    // The whole word must be digits, so "12a" fails on the end check; 256 parses as unsigned and
    // fails on the range check instead of wrapping to 0.
    if (ec != std::errc{} || end != word.data() + word.size() || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

/// A hexadecimal 32-bit word with an optional leading "+", no prefix.
std::optional<std::uint32_t> pad_log_word(std::string_view word) {
    if (word.starts_with('+')) word.remove_prefix(1);
    if (word.empty() || word.front() == '+' || word.front() == '-') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    // Nine significant digits overflow 32 bits and set ec, and "0x40" fails because parsing stops
    // at the x.
    if (ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

}  // namespace

// fclose writes out what is still buffered, so the buffer handed to setvbuf must still exist when
// this runs.
void PadLog::FileCloser::operator()(std::FILE* f) const { std::fclose(f); }

// Reserving the full cap up front means that append never has to move the records to a larger
// block.
PadLog::PadLog() { ring_.reserve(PAD_HISTORY_CAP); }
// Members are destroyed in reverse order, which would free buffer_ before file_ is closed, so the
// file is closed here first.
PadLog::~PadLog() { close_pad_log(*this); }
PadLog::PadLog(PadLog&&) noexcept = default;
// Members are assigned in declaration order, so file_ closes its old file before buffer_ releases
// the old buffer. Keep file_ declared ahead of buffer_.
PadLog& PadLog::operator=(PadLog&&) noexcept = default;

// Adds at the tail until the cap is reached, then overwrites the oldest entry. In a full ring with
// head_ at 0, the new record goes into slot 0 and head_ becomes 1, which makes slot 1 the oldest.
// The text is used only for a console record.
void PadLog::append(const Record& r, std::string_view text) {
    ++appended_;
    if (count_ < PAD_HISTORY_CAP) {
        if (ring_.size() < PAD_HISTORY_CAP) {
            ring_.push_back(r);
        } else {
            ring_[(head_ + count_) % PAD_HISTORY_CAP] = r;
        }
        ++count_;
    } else {
        // The oldest record's text is at the front of consoles_. It must go before the record is
        // overwritten, or every later console record would be paired with the wrong text.
        if (ring_[head_].console) consoles_.pop_front();
        ring_[head_] = r;
        head_ = (head_ + 1) % PAD_HISTORY_CAP;
        ++dropped_;
    }
    if (r.console) consoles_.emplace_back(text);
}

std::vector<PadLogEntry> PadLog::entries() const {
    std::vector<PadLogEntry> out;
    out.reserve(count_);
    // Counts console records only, so the nth of them takes the nth text.
    std::size_t console = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const Record& r = ring_[(head_ + i) % PAD_HISTORY_CAP];
        if (r.console) {
            out.emplace_back(PadLogConsoleLine{consoles_[console++]});
        } else {
            out.emplace_back(PadSample{r.buttons, r.bytes});
        }
    }
    return out;
}

// The beginning goes to "{path}.tmp", reaches stable storage and is renamed over the path, so that a run killed
// meanwhile leaves the old file or the whole new beginning; the renamed file stays open for the run's lines.
std::expected<std::uint64_t, std::string> open_pad_log(PadLog& log, const std::filesystem::path& path,
                                                       std::string_view header) {
    // A bare file name has no parent, and so no directory to create.
    if (const auto parent = path.parent_path(); !parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) return std::unexpected(pad_log_path_error(path, ec.message()));
    }
    if (auto replace = pad_log_may_replace(path); !replace) return std::unexpected(replace.error());
    // The temporary file sits beside the target, so the rename stays within one directory.
    const std::filesystem::path temp = path.string() + ".tmp";
    std::unique_ptr<std::FILE, PadLog::FileCloser> file(std::fopen(temp.c_str(), "wb"));
    if (file == nullptr) return std::unexpected(pad_log_path_error(path, pad_log_errno_text()));
    auto buffer = std::make_unique<char[]>(PAD_LOG_BUFFER_BYTES);
    // setvbuf has to come before the first write to the stream.
    std::setvbuf(file.get(), buffer.get(), _IOFBF, PAD_LOG_BUFFER_BYTES);

    bool ok = pad_log_put(file.get(), header) && pad_log_put(file.get(), "\n");
    // This line has neither the console mark nor the bytes mark, so parse_pad_log takes it as
    // holding no frame.
    if (ok && log.dropped_ > 0)
        ok = pad_log_put(file.get(), fmt::format("{} earlier entries were dropped from the pad history\n",
                                                 log.dropped_));
    // Numbers the kept frames from 0 and skips console lines, so these are not the step numbers
    // that live lines carry.
    std::uint64_t frames = 0;
    std::size_t console = 0;
    std::string line;
    for (std::size_t i = 0; ok && i < log.count_; ++i) {
        const PadLog::Record& r = log.ring_[(log.head_ + i) % PAD_HISTORY_CAP];
        line.clear();
        if (r.console) {
            fmt::format_to(std::back_inserter(line), "console {}\n", log.consoles_[console++]);
        } else {
            append_kept_frame_line(line, frames++, r.bytes, r.buttons);
        }
        // Plain puts are enough here: a line cut in the temporary file does no harm, because the
        // file gets its real name only once it is complete.
        ok = pad_log_put(file.get(), line);
    }
    // fflush hands the C buffer to the system and fsync then sends that to storage; in the other
    // order fsync would miss the buffered end.
    ok = ok && std::fflush(file.get()) == 0 && ::fsync(::fileno(file.get())) == 0;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        // The message is built before the cleanup below, which could change errno.
        const std::string error = pad_log_path_error(path, pad_log_errno_text());
        // Closed by hand because the local buffer is declared after the file and would otherwise
        // be freed first.
        file.reset();
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return std::unexpected(error);
    }

    // The earlier log is closed only now that the new file is in place, so each failure above
    // leaves it open and still recording.
    close_pad_log(log);
    log.file_ = std::move(file);
    log.buffer_ = std::move(buffer);
    log.path_ = path;
    log.failure_reported_ = false;
    return frames;
}

std::optional<std::filesystem::path> close_pad_log(PadLog& log) {
    if (log.file_ == nullptr) return std::nullopt;
    auto path = std::move(log.path_);
    // Moving from an optional leaves it engaged, so without the reset path() would still report a
    // path for a closed log.
    log.path_.reset();
    std::fflush(log.file_.get());
    log.file_.reset();  // closes the file before its buffer goes
    log.buffer_.reset();
    return path;
}

std::expected<void, std::string> record_pad_log_console_line(PadLog& log, std::string_view text) {
    // Recorded before the file is looked at, so the entry is kept with no file open and also when
    // the write fails.
    log.append({.console = true}, text);
    if (log.file_ == nullptr) return {};
    log.line_.clear();
    fmt::format_to(std::back_inserter(log.line_), "console {}\n", text);
    if (!pad_log_put_line(log.file_.get(), log.line_, true)) {
        // path_ is set whenever file_ is, so the dereference holds.
        const std::string error = pad_log_path_error(*log.path_, pad_log_errno_text());
        // Clears the stream's error flag. The file stays open, so the next entry is written to it
        // again.
        std::clearerr(log.file_.get());
        return std::unexpected(error);
    }
    return {};
}

std::expected<void, std::string> record_pad_log_frame(PadLog& log, const PadSample& sample,
                                                      const PadLogFrameValues& v) {
    log.append({.buttons = sample.buttons, .bytes = sample.bytes}, {});
    if (log.file_ == nullptr) return {};
    log.line_.clear();
    // The part from "| bytes" to the buttons word has the same shape as in a kept line and is all
    // that replay reads; the other values are for people.
    fmt::format_to(std::back_inserter(log.line_),
                   "{} {} | bytes {} {} {} {} buttons {:04x} | l {:.3f} {} r {:.3f} {} direct {:04x} | {}\n", v.step,
                   v.input_text, sample.bytes[0], sample.bytes[1], sample.bytes[2], sample.bytes[3], sample.buttons,
                   v.left_value, v.left_byte, v.right_value, v.right_byte, v.direct, v.status);
    // append has already counted this entry, so the flush falls on entries 60, 120 and so on.
    // Console lines count too, and the count runs on from before the file was opened.
    if (!pad_log_put_line(log.file_.get(), log.line_, log.appended_ % PAD_LOG_FLUSH_ENTRIES == 0)) {
        const std::string error = pad_log_path_error(*log.path_, pad_log_errno_text());
        std::clearerr(log.file_.get());
        return std::unexpected(error);
    }
    return {};
}

// Only the buttons and sticks are taken; pressures and other parts of the state do not reach the
// log.
PadSample pad_sample(const input::PadState& pad) {
    return {pad.buttons, {pad.left_x, pad.left_y, pad.right_x, pad.right_y}};
}

// The console mark is tested first, so a console text that contains "| bytes " is still a console
// line. A line without the bytes mark, such as the note on dropped entries, is no error, but once
// the mark is found anything malformed after it is.
PadLogLine parse_pad_log(std::string_view line) {
    if (line.starts_with(PAD_LOG_CONSOLE_MARK))
        return PadLogConsoleLine{std::string(line.substr(PAD_LOG_CONSOLE_MARK.size()))};
    const auto mark = line.find(PAD_LOG_BYTES_MARK);
    if (mark == std::string_view::npos) return PadLogNoFrame{};
    std::string_view rest = line.substr(mark + PAD_LOG_BYTES_MARK.size());
    // In "7 kept | bytes 128 128 0 255 buttons 0040 |" the six words are the four bytes, "buttons"
    // and "0040", which gives the button word 0x40. Whatever follows the sixth word is ignored.
    std::array<std::string_view, 6> words{};
    std::size_t n = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; };
    while (n < words.size()) {
        while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) break;
        std::size_t end = 0;
        while (end < rest.size() && !blank(rest[end])) ++end;
        words[n++] = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    // A frame line cut short has fewer than six words and ends here.
    if (n < words.size() || words[4] != "buttons") return PadLogUnreadable{};
    PadSample sample;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto byte = pad_log_byte(words[i]);
        if (!byte) return PadLogUnreadable{};
        sample.bytes[i] = *byte;
    }
    const auto buttons = pad_log_word(words[5]);
    if (!buttons) return PadLogUnreadable{};
    sample.buttons = *buttons;
    return sample;
}

namespace {

/// The line loop of a pad log's text, fed in pieces as it is read. Lines end at line feeds (a carriage return
/// before one goes with it); a line feed never occurs inside a UTF-8 sequence, so each line is checked alone,
/// and lines after the first unreadable one are still checked, so that a file that is not UTF-8 says so.
template <class Sink>
class PadReplayLines {
public:
    // Only a view of source is kept, so the caller's string must outlive this object.
    PadReplayLines(std::string_view source, Sink sink) : source_(source), sink_(std::move(sink)) {}

    // Pieces may end anywhere: "ab\ncd" followed by "e\n" gives the lines "ab" and "cde". A line
    // that lies within one piece is passed on without a copy; only a cut one goes through
    // pending_.
    void feed(std::string_view piece) {
        while (!piece.empty()) {
            const auto end = piece.find('\n');
            if (end == std::string_view::npos) {
                pending_.append(piece);
                return;
            }
            if (pending_.empty()) {
                line(piece.substr(0, end), true);
            } else {
                pending_.append(piece.substr(0, end));
                line(pending_, true);
                pending_.clear();
            }
            piece.remove_prefix(end + 1);
        }
    }

    // Handles a last line that has no line feed, then reports. Bad UTF-8 wins over an unreadable
    // line, even one found earlier. The message is moved out, so call this once.
    std::expected<void, std::string> finish() {
        if (!pending_.empty()) line(pending_, false);
        pending_.clear();
        if (!utf8_) return std::unexpected(fmt::format("{}: stream did not contain valid UTF-8", source_));
        if (unreadable_) return std::unexpected(std::move(*unreadable_));
        return {};
    }

private:
    // Entries reach the sink as they are parsed, before later lines are checked, so a caller must
    // discard what it collected when finish reports an error.
    void line(std::string_view text, bool ended) {
        if (!utf8_) return;
        if (!data::is_valid_utf8(text)) {
            utf8_ = false;
            return;
        }
        // Past this point nothing more reaches the sink after an unreadable line; the UTF-8 check
        // above still runs.
        if (unreadable_) return;
        // A carriage return is dropped only when a line feed followed it; at the end of the text
        // it stays part of the line.
        if (ended && text.ends_with('\r')) text.remove_suffix(1);
        PadLogLine parsed = parse_pad_log(text);
        if (auto* console = std::get_if<PadLogConsoleLine>(&parsed)) {
            sink_(std::move(*console));
        } else if (const auto* sample = std::get_if<PadSample>(&parsed)) {
            sink_(*sample);
        } else if (std::holds_alternative<PadLogUnreadable>(parsed)) {
            unreadable_ = fmt::format("{}: a pad line I cannot read: {}", source_, text);
        }
    }

    std::string_view source_;
    Sink sink_;
    std::string pending_;  // the start of a line cut by the end of a piece
    bool utf8_ = true;
    std::optional<std::string> unreadable_;
};

/// Streams the pad log at path through the line loop; "{path}: {error}" when it cannot be read.
template <class Sink>
std::expected<void, std::string> stream_pad_replay(const std::filesystem::path& path, Sink sink) {
    const std::string source = path.string();
    // The path text needs a named string because the line loop holds just a view of it.
    PadReplayLines<Sink> lines(source, std::move(sink));
    auto read = data::stream_small_file(path, PAD_REPLAY_MAX_BYTES, [&](std::string_view piece) {
        lines.feed(piece);
        return true;
    });
    // A read error is returned ahead of anything the line loop found.
    if (!read) return std::unexpected(pad_log_path_error(path, read.error().text()));
    return lines.finish();
}

}  // namespace

std::expected<std::vector<PadLogEntry>, std::string> parse_pad_replay(std::string_view text, std::string_view source) {
    std::vector<PadLogEntry> out;
    PadReplayLines lines(source, [&](PadLogEntry entry) { out.push_back(std::move(entry)); });
    lines.feed(text);
    if (auto done = lines.finish(); !done) return std::unexpected(std::move(done.error()));
    return out;
}

std::expected<std::vector<PadLogEntry>, std::string> read_pad_replay(const std::filesystem::path& path) {
    std::vector<PadLogEntry> out;
    auto done = stream_pad_replay(path, [&](PadLogEntry entry) { out.push_back(std::move(entry)); });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

std::string filter_console_line(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (out.size() == PAD_LOG_CONSOLE_MAX) break;
        // Bytes from 0x80 up fail this test whether char is signed or not. Dropped characters do
        // not count towards the limit, so a text with 5 tabs and 120 letters keeps all the
        // letters.
        if (c >= 0x20 && c <= 0x7E) out.push_back(c);
    }
    return out;
}

std::expected<ReplayQueue, std::string> load_pad_log(const std::filesystem::path& path) {
    ReplayQueue queue;
    try {
        auto done = stream_pad_replay(path, [&](PadLogEntry entry) {
            if (const auto* console = std::get_if<PadLogConsoleLine>(&entry)) {
                // The file may have been edited by hand, so its console texts pass the filter
                // here; read_pad_replay returns them unfiltered.
                queue.push_back(ReplayConsole{filter_console_line(console->text)});
            } else {
                queue.push_frame(std::get<PadSample>(entry));
            }
        });
        if (!done) return std::unexpected(std::move(done.error()));
    } catch (const std::bad_alloc&) {
        // Gives back the entries held so far before the message is built, since that needs memory
        // too.
        queue = {};
        return std::unexpected(pad_log_path_error(path, "not enough memory to hold the pad log"));
    }
    return queue;
}

std::uint64_t count_replay_frames(const ReplayQueue& queue) { return queue.pad_entries(); }

ReplayQueue::ReplayQueue(std::initializer_list<ReplayEntry> entries) {
    for (const ReplayEntry& entry : entries) push_back(entry);
}

void ReplayQueue::push_frame(const PadSample& sample) {
    slots_.push_back({.word = sample.buttons, .bytes = sample.bytes, .kind = Kind::Frame});
    ++pad_entries_;
}

void ReplayQueue::push_back(const ReplayEntry& entry) {
    if (const auto* pad = std::get_if<ReplayPad>(&entry)) {
        if (!pad->pad) {
            // Compares the state with one that has only these buttons and sticks set and defaults
            // elsewhere. If they are equal, a slot holds it without loss; otherwise the whole
            // state goes to pads_ and the slot just marks its place.
            slots_.push_back({.kind = Kind::NoPad});
        } else if (const input::PadState& p = *pad->pad; p == input::PadState{.buttons = p.buttons,
                                                                               .left_x = p.left_x,
                                                                               .left_y = p.left_y,
                                                                               .right_x = p.right_x,
                                                                               .right_y = p.right_y}) {
            slots_.push_back({.word = p.buttons, .bytes = {p.left_x, p.left_y, p.right_x, p.right_y}, .kind = Kind::Frame});
        } else {
            pads_.push_back(p);
            slots_.push_back({.kind = Kind::FullPad});
        }
        // Counts a ReplayPad without a pad as well; ReplayLive and console entries are not
        // counted.
        ++pad_entries_;
    } else if (const auto* console = std::get_if<ReplayConsole>(&entry)) {
        // The length must fit the slot's 32-bit word, and the text is cut to that same length so
        // that the stored lengths always add up to the size of texts_.
        const std::size_t length = std::min<std::size_t>(console->line.size(), UINT32_MAX);
        texts_.insert(texts_.end(), console->line.begin(), console->line.begin() + static_cast<std::ptrdiff_t>(length));
        slots_.push_back({.word = static_cast<std::uint32_t>(length), .kind = Kind::Console});
    } else {
        slots_.push_back({.kind = Kind::Live});
    }
}

// Rebuilds the entry from its slot. Side data is always at the front of its own queue, because
// entries leave in the order they came.
ReplayEntry ReplayQueue::front() const {
    const Slot& slot = slots_.front();
    switch (slot.kind) {
        case Kind::Frame:
            return ReplayPad{input::PadState{.buttons = slot.word,
                                             .left_x = slot.bytes[0],
                                             .left_y = slot.bytes[1],
                                             .right_x = slot.bytes[2],
                                             .right_y = slot.bytes[3]}};
        case Kind::FullPad: return ReplayPad{pads_.front()};
        case Kind::NoPad: return ReplayPad{};
        case Kind::Console:
            return ReplayConsole{std::string(texts_.begin(), texts_.begin() + static_cast<std::ptrdiff_t>(slot.word))};
        case Kind::Live: break;
    }
    return ReplayLive{};
}

void ReplayQueue::pop_front() {
    const Slot& slot = slots_.front();
    // slot refers to an element of slots_, so the side queues and the count are settled before
    // that element is popped.
    if (slot.kind == Kind::FullPad) pads_.pop_front();
    if (slot.kind == Kind::Console) texts_.erase(texts_.begin(), texts_.begin() + static_cast<std::ptrdiff_t>(slot.word));
    if (slot.kind == Kind::Frame || slot.kind == Kind::FullPad || slot.kind == Kind::NoPad) --pad_entries_;
    slots_.pop_front();
}

bool operator==(const ReplayQueue& a, const ReplayQueue& b) {
    if (a.size() != b.size()) return false;
    // Works on copies because the walk pops entries. Equal sizes are checked first, so y cannot
    // run out before x.
    ReplayQueue x = a;
    ReplayQueue y = b;
    for (; !x.empty(); x.pop_front(), y.pop_front())
        if (x.front() != y.front()) return false;
    return true;
}

}  // namespace ostwend::client
