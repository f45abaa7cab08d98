#pragma once

// What the per-character files (the notification feed, the inventory preferences) share: the store that
// remembers what is on disk, the write decision with its retry pause, and their error value.

#include "client/shell/data_root.hpp"
#include "fieldui/state/field_ui_types.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::client {

using MonotonicInstant = std::chrono::steady_clock::time_point;
/// The monotonic clock of the retry pause; an empty one is the steady clock.
using MonotonicClock = std::function<MonotonicInstant()>;

/// How long writes are held back after one failed.
inline constexpr std::chrono::seconds CHARACTER_FILE_RETRY_PAUSE{5};

enum class CharacterFileErrorKind : std::uint8_t {
    Io,           // the file system's failure, its text unchanged
    InvalidData,  // the file's content was refused, or the record could not be written as text
};

struct CharacterFileError {
    CharacterFileErrorKind kind = CharacterFileErrorKind::Io;
    std::string message;

    bool operator==(const CharacterFileError&) const = default;
};

/// One kind of per-character file: its folder, and which character's revision it last read or wrote.
struct CharacterFileStore {
    std::filesystem::path folder;
    DataRoot root;  // its variant names the files
    bool saved = false;
    fieldui::CharacterIdentity identity{};
    std::uint64_t revision = 0;
    std::optional<MonotonicInstant> retry_deadline;
    MonotonicClock clock;
};

/// The store's clock reading now.
MonotonicInstant store_now(const CharacterFileStore& store);

/// True when the file of `identity` at `revision` should be written now: not yet on disk, and no retry pause
/// running (or it has ended).
bool save_due(const CharacterFileStore& store, const fieldui::CharacterIdentity& identity, std::uint64_t revision);

/// After a successful write: saved for `identity` at `revision`, no pause.
void note_character_file_written(CharacterFileStore& store, const fieldui::CharacterIdentity& identity,
                                 std::uint64_t revision);
/// After a failed write: writes pause until 5 seconds from now.
void note_character_file_failed(CharacterFileStore& store);

/// Marks the store saved for `identity` at revision 0, as every read does first.
void reset_store_for_read(CharacterFileStore& store, const fieldui::CharacterIdentity& identity);

/// At most `limit` bytes of the file `path`: none when there is no file, else the I/O error.
std::expected<std::optional<std::string>, CharacterFileError> read_character_file_head(const std::filesystem::path& path,
                                                                                      std::uint64_t limit);

/// The bytes read from a file with a cap of `max_bytes`, checked in this order: UTF-8 ("stream did not contain
/// valid UTF-8", which sees only what was read), then the size (`too_large` once the bytes pass the cap).
std::expected<void, CharacterFileError> check_character_file_bytes(std::string_view bytes, std::uint64_t max_bytes,
                                                                   std::string_view too_large);

CharacterFileError character_io_error(std::string message);
CharacterFileError character_data_error(std::string message);

}  // namespace ostwend::client
