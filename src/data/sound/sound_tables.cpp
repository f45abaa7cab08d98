/*
 * Reads the sound tables out of two executables and an overlay at fixed console addresses, and
 * keeps one shared copy for the process. Each file must match its expected identity before it is
 * loaded as a program image, because the addresses hold only for that revision. The builder then
 * fills the music tables, system effects and cues, and compares selected values with the revision
 * and with second copies elsewhere. Word readers hold on to a failed read, so several reads are
 * followed by a single error check. Only a complete set of tables is published.
 */
#include "data/sound/sound_tables.hpp"

#include "data/disc/disc_revision.hpp"
#include "data/disc/exe.hpp"
#include "data/disc/program_words.hpp"

#include <mutex>
#include <string>

namespace ostwend::data::sound {
namespace {

// Console addresses of the supported revision's tables.
constexpr std::uint32_t GROUP_DESCRIPTOR_POINTERS = 0x39EEE0;
constexpr std::uint32_t GROUP_SEQUENCE_POINTERS = 0x3A0DE0;
constexpr std::uint32_t GROUP_FLAG_POINTERS = 0x39EF10;
// Groups 0 to 11 are reached through the three pointer arrays above; tables 12 to 17 have direct
// addresses.
constexpr std::size_t GROUP_COUNT = 12;
constexpr std::uint32_t TABLE12_ROWS = 0x39EF40, TABLE12_SEQUENCES = 0x3A0FC0, TABLE12_FLAGS = 0x39F060;
constexpr std::uint32_t TABLE13_ROWS = 0x39F070, TABLE13_SEQUENCES = 0x3A0E10;
constexpr std::uint32_t TABLE14_ROWS = 0x4A1A90, TABLE14_SEQUENCES = 0x4A37B0;
constexpr std::uint32_t TABLE15_ROWS = 0x4A1AB0, TABLE15_SEQUENCES = 0x4A37E0;
constexpr std::uint32_t TABLE16_ROWS = 0x4A1B40, TABLE16_SEQUENCES = 0x4A38C0;
constexpr std::uint32_t TABLE17_ROWS = 0x39F3E0, TABLE17_SEQUENCES = 0x3A14F0, TABLE17_FLAGS = 0x39F660;
// Rows 0 to 15 of table 17 are filled in by the builder and not read from the program, so the one
// row that is read lands at index 16.
constexpr std::size_t TABLE17_PLACEHOLDERS = 16;
constexpr std::uint32_t SYSTEM_EFFECTS = 0x4A2080;
constexpr std::uint32_t MUSIC_CUES = 0x908904;
constexpr std::uint32_t COMMON_EFFECTS = 0x4A0F60;
constexpr std::uint32_t DEFAULT_DESKTOP_TRACK = 0x64246C;
// Six 32-bit words: the offset, the header size, three SQ sizes and the body size.
constexpr std::size_t DESCRIPTOR_ROW_BYTES = 24;
// Three parts of 12 bytes each, one for each SQ slot of the descriptor row with the same index.
constexpr std::size_t SEQUENCE_ROW_BYTES = 36;
constexpr std::size_t SYSTEM_EFFECT_BYTES = 8;
constexpr std::size_t CUE_ROW_BYTES = 24;

// Names a run of bytes that the offline executable and one other program must hold identically.
// The builder compares the two and refuses the tables if they differ.
struct CueCopy {
    std::uint32_t offline_address;  // in QUIL_01.ELF
    std::uint32_t other_address;    // in the overlay, or in QUIL_00.ELF
    std::size_t bytes;
    bool in_overlay;
};
// The file-selection cue's row, and descriptor and sequence row 3 of table 15, each kept twice.
constexpr CueCopy CUE_COPIES[] = {
    {0x4560F4, MUSIC_CUES + CUE_ROW_BYTES * FILE_SELECTION_CUE, 12, true},
    {0x39F1F8, TABLE15_ROWS + DESCRIPTOR_ROW_BYTES * 3, 24, false},
    {0x3A120C, TABLE15_SEQUENCES + SEQUENCE_ROW_BYTES * 3, 36, false},
};

std::unexpected<AssetError> tables_error(const char* message) { return std::unexpected(AssetError::format(message)); }

// 32-bit sums of addresses wrap as the console's would; the reads then fail on the unmapped address.
std::uint32_t at(std::uint32_t base, std::size_t offset) { return base + static_cast<std::uint32_t>(offset); }

// The three pointer arrays run in parallel, with four bytes for each group. Group 2 takes its
// pointers from 0x39EEE8, 0x3A0DE8 and 0x39EF18.
std::expected<MusicBankTable, AssetError> read_table_by_pointers(const ProgramImage& image, std::size_t group) {
    ProgramWords words{image};
    const std::uint32_t rows = words.u32(at(GROUP_DESCRIPTOR_POINTERS, 4 * group));
    const std::uint32_t sequences = words.u32(at(GROUP_SEQUENCE_POINTERS, 4 * group));
    const std::uint32_t flags = words.u32(at(GROUP_FLAG_POINTERS, 4 * group));
    // Checked before the pointers are used, so no table is read through a pointer that could not
    // be fetched.
    if (words.error()) return std::unexpected(*words.error());
    // Groups 0 to 10 have eight rows, group 11 has one.
    return read_music_bank_table(image, rows, sequences, true, flags, group < 11 ? 8 : 1);
}

std::expected<std::vector<SystemEffectEntry>, AssetError> read_system_effects(const ProgramImage& image) {
    auto bytes = read_program_bytes(image, SYSTEM_EFFECTS, SYSTEM_EFFECT_COUNT * SYSTEM_EFFECT_BYTES);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    std::vector<SystemEffectEntry> out(SYSTEM_EFFECT_COUNT);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* e = bytes->data() + SYSTEM_EFFECT_BYTES * i;
        // The casts restore signs: a volume byte of 0xF0 becomes -16. The range factor is stored
        // low byte first, so 0x34, 0x12 gives 0x1234 and 0xFF, 0xFF gives -1.
        out[i] = SystemEffectEntry{.program = e[0],
                                   .spare1 = e[1],
                                   .channel = e[2],
                                   .note = e[3],
                                   .base_volume = static_cast<std::int8_t>(e[4]),
                                   .spare5 = e[5],
                                   .range_factor = static_cast<std::int16_t>(e[6] | (e[7] << 8))};
    }
    return out;
}

}  // namespace

// Reads n rows into three vectors of equal length, so one index selects a descriptor, its sequence
// parameters and its flag. Without flags the `flags` address is not touched and each row gets 0.
std::expected<MusicBankTable, AssetError> read_music_bank_table(const ProgramImage& image, std::uint32_t rows,
                                                                std::uint32_t sequence_rows, bool has_flags,
                                                                std::uint32_t flags, std::size_t n) {
    ProgramWords words{image};
    MusicBankTable table;
    // Stops after the first row with a failed read. That row is still appended, but the check
    // after the loop returns the error and drops the whole table.
    for (std::size_t i = 0; i < n && !words.error(); ++i) {
        const std::uint32_t row = at(rows, DESCRIPTOR_ROW_BYTES * i);
        // Read as signed so that a stored 0xFFFFFFFF arrives as -1, which read_bank_descriptor
        // later treats as no value.
        const auto word = [&](std::size_t k) { return static_cast<std::int32_t>(words.u32(at(row, 4 * k))); };
        table.descriptors.push_back(BankDescriptor{word(0), word(1), {word(2), word(3), word(4)}, word(5)});
        SequenceParams params;
        for (std::size_t k = 0; k < 3; ++k) {
            // Row 1, part 2 lies at 36 + 24 = 60 bytes from the start. Two words and a halfword
            // are taken from each part, so the last two of its 12 bytes are not read.
            const std::uint32_t part = at(sequence_rows, SEQUENCE_ROW_BYTES * i + 12 * k);
            params.parts[k] = SequencePart{words.u32(part), words.u32(at(part, 4)), words.u16(at(part, 8))};
        }
        table.sequence_params.push_back(params);
        table.flags.push_back(has_flags ? words.u8(at(flags, i)) : std::uint8_t{0});
    }
    if (words.error()) return std::unexpected(*words.error());
    return table;
}

// The order of the steps decides which error a caller sees when several inputs are wrong: the main
// executable comes first, then the offline one, then the overlay. The first failure ends the build
// and no partial tables are returned.
std::expected<SoundTables, AssetError> build_sound_tables(const std::vector<std::uint8_t>& main_executable,
                                                          const std::vector<std::uint8_t>& offline_executable,
                                                          const std::vector<std::uint8_t>& matching_overlay,
                                                          const DiscRevision& revision) {
    SoundTables tables;
    if (!file_matches(main_executable, revision.main_executable))
        return tables_error("QUIL_00.ELF does not match the authenticated Lathrim executable");
    auto main = load_program_image(main_executable);
    if (!main) return std::unexpected(std::move(main.error()));

    ProgramWords main_words{*main};
    tables.common_effects = CommonEffectsDescriptor{main_words.u32(COMMON_EFFECTS), main_words.u32(COMMON_EFFECTS + 4),
                                                    main_words.u32(COMMON_EFFECTS + 8)};
    if (main_words.error()) return std::unexpected(*main_words.error());
    const CommonEffectsDescriptor& c = tables.common_effects;
    // A second guard after the file identity: the values found at the fixed address must equal
    // those recorded for the revision.
    if (std::array{c.offset, c.hd_size, c.body_size} != revision.common_effects)
        return tables_error("Lathrim common sound bank guard changed");

    auto effects = read_system_effects(*main);
    if (!effects) return std::unexpected(std::move(effects.error()));
    std::copy(effects->begin(), effects->end(), tables.system_effects.begin());

    if (!file_matches(offline_executable, revision.offline_executable))
        return tables_error("QUIL_01.ELF does not match the authenticated Lathrim executable");
    auto offline = load_program_image(offline_executable);
    if (!offline) return std::unexpected(std::move(offline.error()));
    // Fills tables 0 to 11 from the offline executable, which also supplies 12, 13 and 17. Tables
    // 14 to 16 come from the main executable further down.
    for (std::size_t g = 0; g < GROUP_COUNT; ++g) {
        auto table = read_table_by_pointers(*offline, g);
        if (!table) return std::unexpected(std::move(table.error()));
        tables.music_tables[g] = std::move(*table);
    }
    // Has no flags, so the flag address of 0 is a filler that is not read.
    auto table13 = read_music_bank_table(*offline, TABLE13_ROWS, TABLE13_SEQUENCES, false, 0, 12);
    if (!table13) return std::unexpected(std::move(table13.error()));
    tables.music_tables[13] = std::move(*table13);
    auto table12 = read_music_bank_table(*offline, TABLE12_ROWS, TABLE12_SEQUENCES, true, TABLE12_FLAGS, 12);
    if (!table12) return std::unexpected(std::move(table12.error()));
    tables.music_tables[12] = std::move(*table12);
    auto last17 = read_music_bank_table(*offline, TABLE17_ROWS, TABLE17_SEQUENCES, true, TABLE17_FLAGS, 1);
    if (!last17) return std::unexpected(std::move(last17.error()));
    MusicBankTable& table17 = tables.music_tables[17];
    // An offset of -1 makes load_music_bank refuse these rows as a negative extent. All three
    // vectors get the same number of placeholders, so the row appended below has index 16 in each
    // of them.
    table17.descriptors.assign(TABLE17_PLACEHOLDERS, BankDescriptor{-1, 0, {0, 0, 0}, 0});
    table17.sequence_params.assign(TABLE17_PLACEHOLDERS, SequenceParams{});
    table17.flags.assign(TABLE17_PLACEHOLDERS, 0xFF);
    // Index 0 is valid because a successful read with n = 1 returns exactly one row.
    table17.descriptors.push_back(last17->descriptors[0]);
    table17.sequence_params.push_back(last17->sequence_params[0]);
    table17.flags.push_back(last17->flags[0]);

    if (!file_matches(matching_overlay, revision.matching_overlay))
        return tables_error("MATCHING.PRG does not match the authenticated Lathrim overlay");
    // Goes back to the reader of the main executable, which has been checked since its last use,
    // so an error found here belongs to this read.
    const std::uint32_t track = main_words.u32(DEFAULT_DESKTOP_TRACK);
    if (main_words.error()) return std::unexpected(*main_words.error());
    if (track != revision.default_desktop_track) return tables_error("Lathrim default desktop track changed");
    auto overlay = load_program_overlay(matching_overlay);
    if (!overlay) return std::unexpected(std::move(overlay.error()));
    ProgramWords cue_words{overlay->image};
    for (std::size_t i = 0; i < MUSIC_CUE_COUNT; ++i) {
        const std::uint32_t row = at(MUSIC_CUES, CUE_ROW_BYTES * i);
        // The words at offsets 12 and 20 of the 24-byte row are passed over; the fourth field
        // comes from offset 16.
        tables.music_cues[i] = MusicCue{cue_words.u32(row), cue_words.u32(row + 4), cue_words.u32(row + 8),
                                        cue_words.u32(row + 16)};
    }
    if (cue_words.error()) return std::unexpected(*cue_words.error());

    auto table14 = read_music_bank_table(*main, TABLE14_ROWS, TABLE14_SEQUENCES, false, 0, 1);
    if (!table14) return std::unexpected(std::move(table14.error()));
    tables.music_tables[14] = std::move(*table14);
    auto table15 = read_music_bank_table(*main, TABLE15_ROWS, TABLE15_SEQUENCES, false, 0, 6);
    if (!table15) return std::unexpected(std::move(table15.error()));
    tables.music_tables[15] = std::move(*table15);
    auto table16 = read_music_bank_table(*main, TABLE16_ROWS, TABLE16_SEQUENCES, false, 0, 1);
    if (!table16) return std::unexpected(std::move(table16.error()));
    tables.music_tables[16] = std::move(*table16);

    const MusicCue& cue = tables.music_cues[FILE_SELECTION_CUE];
    // Compares all four fields with the revision. The copy check below covers only the first 12
    // bytes of the row, that is kind, group and entry, so the parameter is verified here alone.
    bool cue_holds = std::array{cue.kind, cue.group, cue.entry, cue.parameter} == revision.file_selection_cue;
    for (const CueCopy& copy : CUE_COPIES) {
        // Both readers are new for each copy, and their errors are examined before the result
        // counts. An unreadable address is therefore reported as its own error and not as a
        // changed cue.
        ProgramWords offline_bytes{*offline};
        ProgramWords other_bytes{copy.in_overlay ? overlay->image : *main};
        const auto kept = offline_bytes.bytes(copy.offline_address, copy.bytes);
        const auto other = other_bytes.bytes(copy.other_address, copy.bytes);
        if (offline_bytes.error()) return std::unexpected(*offline_bytes.error());
        if (other_bytes.error()) return std::unexpected(*other_bytes.error());
        // A mismatch does not end the loop, so a read failure in a later copy still takes
        // precedence over the message below.
        cue_holds = cue_holds && kept == other;
    }
    if (!cue_holds) return tables_error("Lathrim file-selection music cue changed");
    return tables;
}

namespace {

// The one record of the process, published once; the first stored record wins.
class SoundTablesRecord {
public:
    // Returns null until a record has been published. The caller gets its own shared reference,
    // which stays valid after the lock is released.
    std::shared_ptr<const SoundTables> get() const {
        std::lock_guard lock(mutex_);
        return record_;
    }
    // Returns the stored record, which may not be the one passed in; callers must go on with the
    // result so that all share the same tables.
    std::shared_ptr<const SoundTables> publish(std::shared_ptr<const SoundTables> record) {
        std::lock_guard lock(mutex_);
        if (!record_) record_ = std::move(record);
        return record_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const SoundTables> record_;  // guarded by mutex_
};

SoundTablesRecord& process_sound_tables() {
    // A local static is constructed on first use, and the language makes that construction safe
    // when several threads arrive together.
    static SoundTablesRecord record;
    return record;
}

}  // namespace

std::expected<std::shared_ptr<const SoundTables>, AssetError> read_sound_tables(
    const std::vector<std::uint8_t>& main_executable, const std::vector<std::uint8_t>& offline_executable,
    const std::vector<std::uint8_t>& matching_overlay, const DiscRevision& revision) {
    SoundTablesRecord& record = process_sound_tables();
    // Once a record is stored it is returned without looking at the arguments, so the files are
    // checked and parsed only until the first success.
    if (auto stored = record.get()) return stored;
    // Runs outside the lock. Two threads may both build, but publish then gives both the record
    // that was stored first. A failure stores nothing, so a later call tries again.
    auto built = build_sound_tables(main_executable, offline_executable, matching_overlay, revision);
    if (!built) return std::unexpected(std::move(built.error()));
    return record.publish(std::make_shared<const SoundTables>(std::move(*built)));
}

}  // namespace ostwend::data::sound
