#pragma once

// The pad log: every step's pad and every console line handed to the game since power-on, kept in memory,
// written to a text file on request and read back for replay.

#include "input/pad_types.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostwend::client {

/// One step's pad as the log keeps it: the button word and the stick bytes left x, left y, right x, right y.
struct PadSample {
    std::uint32_t buttons = 0;
    std::array<std::uint8_t, 4> bytes{128, 128, 128, 128};
    friend bool operator==(const PadSample&, const PadSample&) = default;
};

/// A console line handed to the game (printable ASCII, no line break).
struct PadLogConsoleLine {
    std::string text;
    friend bool operator==(const PadLogConsoleLine&, const PadLogConsoleLine&) = default;
};

using PadLogEntry = std::variant<PadLogConsoleLine, PadSample>;

/// Entries the history keeps: about 4.9 hours of steps at 59.94 a second. Older ones are dropped.
inline constexpr std::size_t PAD_HISTORY_CAP = std::size_t{1} << 20;
/// Buffer of the open file; pad frames are flushed every 60 entries, console lines at once.
inline constexpr std::size_t PAD_LOG_BUFFER_BYTES = 8192;
inline constexpr std::uint64_t PAD_LOG_FLUSH_ENTRIES = 60;

/// The values of a live frame line besides the sample.
struct PadLogFrameValues {
    std::uint64_t step = 0;          // steps since power-on, this one included
    std::string_view input_text;     // the pad poll's text of the step; may be empty
    float left_value = 0.0f;         // display only: the movement angle
    std::uint8_t left_byte = 0;      // the movement strength
    float right_value = 0.0f;        // the right-stick angle
    std::uint8_t right_byte = 0;     // the right-stick strength
    std::uint32_t direct = 0;        // the game record's held word
    std::string_view status;         // the running mode's status label
};

/// The record of a run and its optional open file. Main thread only.
class PadLog {
public:
    PadLog();
    ~PadLog();
    PadLog(PadLog&&) noexcept;
    PadLog& operator=(PadLog&&) noexcept;

    bool is_open() const { return file_ != nullptr; }
    const std::optional<std::filesystem::path>& path() const { return path_; }
    /// Entries held now (at most PAD_HISTORY_CAP), and how many older ones were dropped.
    std::size_t size() const { return count_; }
    std::uint64_t dropped() const { return dropped_; }
    /// The held entries, oldest first.
    std::vector<PadLogEntry> entries() const;
    /// True the first time it is asked after the file was opened: a failing file is reported once.
    bool first_failure() { return !std::exchange(failure_reported_, true); }

private:
    friend std::expected<std::uint64_t, std::string> open_pad_log(PadLog&, const std::filesystem::path&,
                                                                   std::string_view);
    friend std::optional<std::filesystem::path> close_pad_log(PadLog&);
    friend std::expected<void, std::string> record_pad_log_console_line(PadLog&, std::string_view);
    friend std::expected<void, std::string> record_pad_log_frame(PadLog&, const PadSample&,
                                                                 const PadLogFrameValues&);

    struct Record {
        std::uint32_t buttons = 0;
        std::array<std::uint8_t, 4> bytes{};
        bool console = false;
    };
    struct FileCloser {
        void operator()(std::FILE* f) const;
    };
    void append(const Record& r, std::string_view text);

    std::vector<Record> ring_;  // reserved once; slots are reused after the cap
    std::size_t head_ = 0;      // oldest entry's slot
    std::size_t count_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t appended_ = 0;        // entries since power-on, dropped ones included
    std::deque<std::string> consoles_;  // texts of the held console entries, oldest first
    std::optional<std::filesystem::path> path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::unique_ptr<char[]> buffer_;
    std::string line_;  // the frame line, formatted into kept storage
    bool failure_reported_ = false;
};

/// Opens (or replaces, when it is a pad log already) the file, writes the header, a line on dropped entries,
/// every held entry as a kept line, and flushes. The number of kept pad frames written, or "{path}: {error}";
/// on an error the record is as it was. An earlier open log is closed on success.
std::expected<std::uint64_t, std::string> open_pad_log(PadLog& log, const std::filesystem::path& path,
                                                       std::string_view header);

/// Flushes (errors ignored) and closes the open file; its path, or none when nothing was open.
std::optional<std::filesystem::path> close_pad_log(PadLog& log);

/// Records a console line; while open, writes "console {}" and flushes. A failed write or flush is returned as
/// "{path}: {error}"; the entry stays recorded.
std::expected<void, std::string> record_pad_log_console_line(PadLog& log, std::string_view text);

/// Records a step's sample; while open, writes the live frame line and flushes every 60 entries. A failed write
/// or flush is returned as "{path}: {error}"; the entry stays recorded.
std::expected<void, std::string> record_pad_log_frame(PadLog& log, const PadSample& sample,
                                                      const PadLogFrameValues& values);

/// The sample of a polled pad state.
PadSample pad_sample(const input::PadState& pad);

struct PadLogNoFrame {
    friend bool operator==(const PadLogNoFrame&, const PadLogNoFrame&) = default;
};
struct PadLogUnreadable {
    friend bool operator==(const PadLogUnreadable&, const PadLogUnreadable&) = default;
};
using PadLogLine = std::variant<PadLogConsoleLine, PadSample, PadLogNoFrame, PadLogUnreadable>;

/// One line of a pad log without its line end: a console line, a pad frame, a line that holds no frame, or
/// an unreadable frame.
PadLogLine parse_pad_log(std::string_view line);

/// Largest pad log read back: a day of steps.
inline constexpr std::uint64_t PAD_REPLAY_MAX_BYTES = std::uint64_t{1} << 30;

/// The console lines and pad frames of a pad log's text in order; "{source}: stream did not contain valid UTF-8" or
/// "{source}: a pad line I cannot read: {line}".
std::expected<std::vector<PadLogEntry>, std::string> parse_pad_replay(std::string_view text, std::string_view source);

/// The console lines and pad frames of a pad log in file order; "{path}: {error}" when it cannot be read or is
/// not UTF-8, "{path}: a pad line I cannot read: {line}" at the first unreadable line.
std::expected<std::vector<PadLogEntry>, std::string> read_pad_replay(const std::filesystem::path& path);

/// One entry of the replay queue: a step's pad (none: the live pad), a console line, or the live pad.
struct ReplayPad {
    std::optional<input::PadState> pad;
    friend bool operator==(const ReplayPad&, const ReplayPad&) = default;
};
struct ReplayConsole {
    std::string line;
    friend bool operator==(const ReplayConsole&, const ReplayConsole&) = default;
};
struct ReplayLive {
    friend bool operator==(const ReplayLive&, const ReplayLive&) = default;
};
using ReplayEntry = std::variant<ReplayPad, ReplayConsole, ReplayLive>;

/// The replay queue, first in first out. A replayed step's pad is held in 12 bytes and console texts side by
/// side, so a long pad log costs a fraction of its file.
class ReplayQueue {
public:
    ReplayQueue() = default;
    ReplayQueue(std::initializer_list<ReplayEntry> entries);

    bool empty() const { return slots_.empty(); }
    std::size_t size() const { return slots_.size(); }
    /// The pad-frame entries held (`ReplayPad`, with or without a pad).
    std::uint64_t pad_entries() const { return pad_entries_; }
    /// The oldest entry; the queue must not be empty.
    ReplayEntry front() const;
    void pop_front();
    void push_back(const ReplayEntry& entry);
    /// A pad log's frame: the buttons and sticks of a neutral pad state.
    void push_frame(const PadSample& sample);

    friend bool operator==(const ReplayQueue& a, const ReplayQueue& b);

private:
    enum class Kind : std::uint8_t { Frame, FullPad, NoPad, Console, Live };
    struct Slot {
        std::uint32_t word = 0;  // the buttons of a frame, the length of a console text
        std::array<std::uint8_t, 4> bytes{};
        Kind kind = Kind::Live;
    };
    std::deque<Slot> slots_;
    std::deque<char> texts_;              // the console texts, oldest first
    std::deque<input::PadState> pads_;    // pad states a frame slot cannot hold, oldest first
    std::uint64_t pad_entries_ = 0;
};

/// The replay queue of a pad log, read as a stream: its pad frames as pad states (analog sticks present), its
/// console lines cut to printable ASCII of at most 120 characters; read_pad_replay's errors, and
/// "{path}: not enough memory to hold the pad log" when the queue cannot be held.
std::expected<ReplayQueue, std::string> load_pad_log(const std::filesystem::path& path);

/// The pad-frame entries of the queue.
std::uint64_t count_replay_frames(const ReplayQueue& queue);

/// A console line as typed input keeps it: printable ASCII only, at most 120 characters.
std::string filter_console_line(std::string_view text);

}  // namespace ostwend::client
