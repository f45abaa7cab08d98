/*
 * Builds the full set of offline tables from a disc, or returns the first error. Loading first
 * checks the disc's files against the given revision, then makes three program images: the
 * executable, the overlay and the two combined. The table readers each take the image they need
 * and fill one OfflineTables through offline_tables_take. Their order matters, because the
 * encounter directory sets the enemy id range and the enemy rows feed the presentations.
 */
#include "data/tables/offline_tables.hpp"

#include "data/core/fnv1a.hpp"
#include "data/disc/disc_revision.hpp"
#include "data/disc/exe.hpp"
#include "data/disc/iso.hpp"
#include "data/disc/lathrim_disc.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::data {
namespace {

// Moves the error's contents out, so the result it came from must not be used for its error
// afterwards.
std::unexpected<AssetError> offline_tables_failure(AssetError& error) { return std::unexpected(std::move(error)); }

// The whole file when it is the revision's own.
std::expected<std::vector<std::uint8_t>, AssetError> read_identified_file(const DiscImage& disc, std::string_view path,
                                                                          const FileIdentity& expected) {
    auto bytes = read_disc_file(disc, path);
    if (!bytes) return bytes;
    // Size and digest must both match, since the readers depend on the layout of one exact file.
    // The digest is kept for the message, where the width of 18 gives "0x" and 16 digits.
    const std::uint64_t digest = fnv1a_64(*bytes);
    if (bytes->size() != expected.size || digest != expected.fnv1a)
        return std::unexpected(AssetError::format(
            fmt::format("unsupported Lathrim {}: {} bytes, FNV-1a {:#018x}; expected {} bytes, {:#018x}", path,
                        bytes->size(), digest, expected.size, expected.fnv1a)));
    return bytes;
}

// Moves a successful value into its field; on failure it leaves the field alone and sets error,
// which the caller's fail() then returns.
template <class T>
bool offline_tables_take(std::expected<T, AssetError>&& read, T& into, std::optional<AssetError>& error) {
    if (!read) {
        error = std::move(read.error());
        return false;
    }
    into = std::move(*read);
    return true;
}

}  // namespace

OfflineTables::OfflineTables(OfflineTables&&) noexcept = default;
OfflineTables& OfflineTables::operator=(OfflineTables&&) noexcept = default;
OfflineTables::~OfflineTables() = default;

std::expected<OfflineTables, AssetError> load_offline_tables(const DiscImage& disc, const DiscRevision& revision,
                                                             const EnemyRecordLocations& record_locations) {
    // Comes before the other reads, so a disc that fails this check is turned away before any
    // table work.
    if (auto verified = read_verified_gcmnf(disc, revision.gcmnf); !verified) return offline_tables_failure(verified.error());
    auto executable = read_identified_file(disc, "QUIL_01.ELF", revision.offline_executable);
    if (!executable) return offline_tables_failure(executable.error());
    auto base = load_program_image(*executable);
    if (!base) return offline_tables_failure(base.error());
    // The file's bytes are dropped before the overlay is read, to keep both from being held at
    // once; nothing below may use them.
    executable->clear();
    executable->shrink_to_fit();
    auto overlay_file = read_identified_file(disc, "DATA/GCMNF.PRG", revision.offline_overlay);
    if (!overlay_file) return offline_tables_failure(overlay_file.error());
    auto overlay = load_program_overlay(std::move(*overlay_file));
    if (!overlay) return offline_tables_failure(overlay.error());
    // The tables are found by program address, so an overlay loaded elsewhere would make the
    // readers take the wrong bytes.
    if (overlay->load_address != OFFLINE_OVERLAY_LOAD_ADDRESS)
        return std::unexpected(AssetError::format(fmt::format("DATA/GCMNF.PRG load address is {:#010x}, expected {:#010x}",
                                                              overlay->load_address, OFFLINE_OVERLAY_LOAD_ADDRESS)));
    auto combined_image = place_overlay(*base, overlay->image);
    if (!combined_image) return offline_tables_failure(combined_image.error());
    const ProgramImage& b = *base;
    const ProgramImage& o = overlay->image;
    const ProgramImage& combined = *combined_image;

    OfflineTables t;
    std::optional<AssetError> error;
    // Dereferences error, so it may be called only after offline_tables_take has returned false.
    const auto fail = [&] { return std::unexpected(std::move(*error)); };
    if (!offline_tables_take(read_word_rows(b), t.words, error)) return fail();
    if (!offline_tables_take(read_offline_word_progression(b), t.offline_word_progression, error)) return fail();
    if (!offline_tables_take(read_dungeon_size_table(b), t.dungeon_size_table, error)) return fail();
    if (!offline_tables_take(read_encounter_directory(o), t.encounter_directory, error)) return fail();
    // Highest enemy id in the encounter directory, which must therefore be read already; it bounds
    // the enemy tables below.
    const std::uint32_t max_id = max_encounter_enemy_id(t.encounter_directory);
    if (!offline_tables_take(read_enemy_levels(o, max_id), t.enemy_levels, error)) return fail();
    if (!offline_tables_take(read_enemy_sound_tables(o), t.enemy_sound_tables, error)) return fail();
    // The bound is inclusive and ids are added in order, so the index in enemy_rows is the enemy
    // id: a max_id of 5 gives six rows.
    for (std::uint32_t id = 0; id <= max_id; ++id) {
        EnemyRow row;
        if (!offline_tables_take(read_enemy_row(o, combined, id), row, error)) return fail();
        t.enemy_rows.push_back(std::move(row));
    }
    if (!offline_tables_take(read_pointer_row_tables(o), t.pointer_row_tables, error)) return fail();
    if (!offline_tables_take(load_area_directories(combined), t.area_directories, error)) return fail();
    // A separate pass, as read_enemy_presentation is given the whole list of rows and not just the
    // row of its own id.
    for (std::uint32_t id = 0; id <= max_id; ++id) {
        EnemyPresentation presentation;
        if (!offline_tables_take(read_enemy_presentation(combined, max_id, t.enemy_rows, id), presentation, error))
            return fail();
        t.enemy_presentations.push_back(std::move(presentation));
    }
    // The flags derive from the presentations' slot names, so they can be set only now; until here
    // the rows carry none worked out from them. Both lists are indexed by enemy id, which pairs
    // entry k with row k.
    for (std::size_t k = 0; k < std::min(t.enemy_presentations.size(), t.enemy_rows.size()); ++k)
        t.enemy_rows[k].presentation_flags = presentation_slot_flags(t.enemy_presentations[k].slot_names);
    if (!offline_tables_take(read_dungeon_room_catalog(combined), t.dungeon_resources, error)) return fail();
    if (!offline_tables_take(read_short_list_table(b), t.short_lists, error)) return fail();
    if (!offline_tables_take(read_boss13_record(combined), t.boss13, error)) return fail();
    if (!offline_tables_take(read_boss_banners(combined), t.boss_banners, error)) return fail();
    // Trails and point records are read at locations supplied by the caller, unlike the tables
    // above.
    if (!offline_tables_take(read_enemy_trails(combined, record_locations.trails), t.enemy_trails, error)) return fail();
    if (!offline_tables_take(read_enemy_point_records(combined, record_locations.points), t.enemy_point_records, error))
        return fail();
    return t;
}

}  // namespace ostwend::data
