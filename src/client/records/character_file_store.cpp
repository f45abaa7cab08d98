/*
 * Tracks which character's revision is on disk and decides when the next write may happen, and
 * gives the per-character files one way of reading bytes and reporting errors. Before a write the
 * caller asks save_due; afterwards it reports success or failure to the same store, which shapes
 * the next answer. A read resets the store first, then takes a capped head of the file and checks
 * those bytes.
 */
#include "client/records/character_file_store.hpp"

#include "data/core/small_file.hpp"
#include "data/core/utf8.hpp"

namespace ostwend::client {

MonotonicInstant store_now(const CharacterFileStore& store) {
    return store.clock ? store.clock() : std::chrono::steady_clock::now();
}

bool save_due(const CharacterFileStore& store, const fieldui::CharacterIdentity& identity, std::uint64_t revision) {
    // The identity is compared too, because two characters can stand at the same revision number.
    if (store.saved && store.identity == identity && store.revision == revision) return false;
    if (!store.retry_deadline) return true;
    // The deadline itself counts as ended: a failure at 10 s holds writes back until a reading of
    // 15 s, which is due.
    return store_now(store) >= *store.retry_deadline;
}

void note_character_file_written(CharacterFileStore& store, const fieldui::CharacterIdentity& identity,
                                 std::uint64_t revision) {
    store.saved = true;
    store.identity = identity;
    store.revision = revision;
    store.retry_deadline.reset();
}

void note_character_file_failed(CharacterFileStore& store) {
    // The saved identity and revision stay as they were, so the revision that failed still counts
    // as unsaved once the pause ends.
    store.retry_deadline = store_now(store) + CHARACTER_FILE_RETRY_PAUSE;
}

void reset_store_for_read(CharacterFileStore& store, const fieldui::CharacterIdentity& identity) {
    // This also ends a pause left by an earlier failed write.
    note_character_file_written(store, identity, 0);
}

CharacterFileError character_io_error(std::string message) {
    return {.kind = CharacterFileErrorKind::Io, .message = std::move(message)};
}

CharacterFileError character_data_error(std::string message) {
    return {.kind = CharacterFileErrorKind::InvalidData, .message = std::move(message)};
}

std::expected<std::optional<std::string>, CharacterFileError> read_character_file_head(const std::filesystem::path& path,
                                                                                      std::uint64_t limit) {
    auto bytes = data::read_small_file_head(path, limit);
    if (!bytes) {
        // A missing file is a success holding an empty optional, so callers can tell it from a
        // failed read.
        if (bytes.error().kind == data::AssetErrorKind::NotFound) return std::optional<std::string>{};
        return std::unexpected(character_io_error(bytes.error().message));
    }
    return std::optional<std::string>(std::move(*bytes));
}

std::expected<void, CharacterFileError> check_character_file_bytes(std::string_view bytes, std::uint64_t max_bytes,
                                                                   std::string_view too_large) {
    // A long file whose cut falls inside a multi-byte character is therefore reported as invalid
    // UTF-8, not as too large.
    if (!data::is_valid_utf8(bytes)) return std::unexpected(character_data_error("stream did not contain valid UTF-8"));
    if (bytes.size() > max_bytes) return std::unexpected(character_data_error(std::string(too_large)));
    return {};
}

}  // namespace ostwend::client
