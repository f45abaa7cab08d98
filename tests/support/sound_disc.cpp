/*
 * Builds a complete synthetic disc in memory: sound banks are packed into an archive, tables
 * pointing at them are written into program images, and the finished files go into an ISO. The
 * sound values written to a program are also recorded in SoundDiscFiles, so that a reader's
 * results can be compared with them. Banks are placed first because the tables take offsets and
 * sizes from files.banks, and program files are made only after the writers have filled their
 * memory. The default files and image are built once and shared by const reference. The patch
 * functions map a console address back to a file offset, to change finished program files.
 */
#include "support/sound_disc.hpp"

#include "support/elf_builder.hpp"
#include "support/offline_tables_disc.hpp"
#include "support/program_memory.hpp"
#include "support/town_routes.hpp"
#include "support/ui_disc.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ostwend::support {
namespace {

using data::sound::BankDescriptor;
using data::sound::MusicBankTable;
using data::sound::SequenceParams;

constexpr std::size_t SOUND_DISC_COMMON_BANK = 40;
constexpr std::uint32_t SOUND_DISC_DESKTOP_TRACK = 17;

// Hands out the music banks (every bank but the common one) to table entries in a fixed stride.
class MusicEntries {
public:
    // Filtering goes by ordinal, which build_sound_disc_files sets to the bank's position. At
    // least one other bank must remain, because write takes its index modulo the number kept.
    MusicEntries(const std::vector<data::sound::BankExtent>& banks, std::size_t common) {
        for (const auto& b : banks)
            if (b.ordinal != common) music_.push_back(b);
    }

    // Writes n entries of a table at its rows and adds them to the model.
    void write(ProgramMemory& memory, MusicBankTable& table, std::uint32_t rows, std::uint32_t sequences,
               std::optional<std::uint32_t> flags, std::size_t n) {
        // The row index i restarts with each call while counter_ runs on, so successive tables
        // continue through the banks instead of repeating the first ones.
        for (std::size_t i = 0; i < n; ++i, ++counter_) {
            // With the default 78 music banks a stride of 7 shares no factor with the count, so
            // every bank is used once before one repeats: 0, 7, 14 and so on up to 77, then 6.
            const auto& bank = music_[(counter_ * 7) % music_.size()];
            const BankDescriptor d{static_cast<std::int32_t>(bank.offset), static_cast<std::int32_t>(bank.hd_size),
                                   {static_cast<std::int32_t>(bank.sq_sizes[0]), static_cast<std::int32_t>(bank.sq_sizes[1]),
                                    static_cast<std::int32_t>(bank.sq_sizes[2])},
                                   static_cast<std::int32_t>(bank.body_size)};
            // A descriptor row is six 32-bit words, hence the 24-byte step; the words array below
            // fixes their order.
            const auto row = static_cast<std::uint32_t>(rows + 24 * i);
            const std::int32_t words[] = {d.offset, d.hd_size, d.sq_sizes[0], d.sq_sizes[1], d.sq_sizes[2], d.body_size};
            for (std::size_t k = 0; k < 6; ++k) memory.put_u32(static_cast<std::uint32_t>(row + 4 * k), static_cast<std::uint32_t>(words[k]));
            SequenceParams params;
            // Each entry has three 12-byte parts, 36 bytes together. Ten bytes of a part are
            // written: two words and a half-word, leaving the last two untouched.
            for (std::uint32_t k = 0; k < 3; ++k) {
                const auto part = static_cast<std::uint32_t>(sequences + 36 * i + 12 * k);
                // Values depend on both the part and the entry, so a reader that mixes up either
                // gets a mismatch. For counter_ 5 and k 2 they are slot 1, port 3 and level
                // 0x2005.
                params.parts[k] = {static_cast<std::uint32_t>((k + counter_) % 3), k + 1,
                                   static_cast<std::uint16_t>(0x1000 * k + counter_)};
                memory.put_u32(part, params.parts[k].part_slot);
                memory.put_u32(part + 4, params.parts[k].part_port);
                memory.put_u16(part + 8, params.parts[k].part_level);
            }
            // Runs from 1 to 4 and is never 0, which keeps it apart from the 0 that the model
            // records for a table without flags.
            const auto flag = static_cast<std::uint8_t>(counter_ % 4 + 1);
            if (flags) {
                const std::uint8_t b[] = {flag};
                memory.put(static_cast<std::uint32_t>(*flags + i), b);
            }
            table.descriptors.push_back(d);
            table.sequence_params.push_back(params);
            table.flags.push_back(flags ? flag : std::uint8_t{0});
        }
    }

private:
    std::vector<data::sound::BankExtent> music_;
    std::size_t counter_ = 0;
};

// Fills the three program memories with the sound tables and records the same values in files. The
// main and matching programs are turned into files here; offline is left open because the caller
// still adds other tables to it. Needs files.banks to be complete.
void write_sound_programs(SoundDiscFiles& files, ProgramMemory& offline, std::size_t common_bank) {
    ProgramMemory main;
    main.segment(UI_DISC_MAIN_TEXT_ADDRESS, UI_DISC_MAIN_TEXT_SIZE, 100);  // holds the UI code and records too
    main.segment(0x642000, 0x1000, 101);
    offline.segment(0x39E000, 0x6000, 102);
    offline.segment(0x456000, 0x1000, 103);
    ProgramMemory matching;
    matching.segment(SOUND_DISC_MATCHING_OVERLAY_ADDRESS, 0x1000, 104);

    const auto& common = files.banks[common_bank];
    files.tables.common_effects = {static_cast<std::uint32_t>(common.offset), static_cast<std::uint32_t>(common.hd_size),
                                   static_cast<std::uint32_t>(common.body_size)};
    main.put_u32(0x4A0F60, files.tables.common_effects.offset);
    main.put_u32(0x4A0F64, files.tables.common_effects.hd_size);
    main.put_u32(0x4A0F68, files.tables.common_effects.body_size);
    main.put_u32(0x64246C, SOUND_DISC_DESKTOP_TRACK);

    for (std::size_t i = 0; i < data::sound::SYSTEM_EFFECT_COUNT; ++i) {
        auto& e = files.tables.system_effects[i];
        // Every fifth effect has the top bit of its program set: effect 4 gets 0x84, effect 5
        // plain 5. The range factor starts at -9000 and crosses zero at effect 90, so both signs
        // occur once the table is that long.
        e = {.program = static_cast<std::uint8_t>(i % 5 == 4 ? 0x80 | (i % 128) : i % 128),
             .spare1 = static_cast<std::uint8_t>(i ^ 0x55),
             .channel = static_cast<std::uint8_t>(i % 16),
             .note = static_cast<std::uint8_t>(24 + i % 96),
             .base_volume = static_cast<std::int8_t>(i * 3),
             .spare5 = 0xA5,
             .range_factor = static_cast<std::int16_t>(static_cast<int>(i) * 100 - 9000)};
        // The record is spelled out byte by byte, with the 16-bit range factor low byte first, so
        // the stored layout does not depend on how the compiler lays out the struct.
        const std::uint8_t b[] = {e.program, e.spare1, e.channel, e.note, static_cast<std::uint8_t>(e.base_volume), e.spare5,
                                  static_cast<std::uint8_t>(e.range_factor), static_cast<std::uint8_t>(e.range_factor >> 8)};
        main.put(static_cast<std::uint32_t>(0x4A2080 + 8 * i), b);
    }

    // One object serves all the tables below, so the order of the write calls decides which banks
    // each table gets.
    MusicEntries entries{files.banks, common_bank};
    auto& tables = files.tables.music_tables;
    // Twelve groups are reached through three pointer arrays (rows, sequences, flags). Each group
    // has room for eight entries, so group 1 has its rows at 0x3A20C0; group 11 fills only one.
    for (std::uint32_t g = 0; g < 12; ++g) {
        const std::uint32_t rows = 0x3A2000 + g * 8 * 24, sequences = 0x3A2A00 + g * 8 * 36, flags = 0x3A1800 + g * 8;
        offline.put_u32(0x39EEE0 + 4 * g, rows);
        offline.put_u32(0x3A0DE0 + 4 * g, sequences);
        offline.put_u32(0x39EF10 + 4 * g, flags);
        entries.write(offline, tables[g], rows, sequences, flags, g < 11 ? 8 : 1);
    }
    entries.write(offline, tables[13], 0x39F070, 0x3A0E10, std::nullopt, 12);
    entries.write(offline, tables[12], 0x39EF40, 0x3A0FC0, 0x39F060, 12);
    // The first 16 entries exist only in the model, as empty descriptors with offset -1. They must
    // be assigned before the write below, which appends, so that the one stored row becomes entry
    // 16.
    tables[17].descriptors.assign(16, BankDescriptor{-1, 0, {0, 0, 0}, 0});
    tables[17].sequence_params.assign(16, SequenceParams{});
    tables[17].flags.assign(16, 0xFF);
    entries.write(offline, tables[17], 0x39F3E0, 0x3A14F0, 0x39F660, 1);
    entries.write(main, tables[14], 0x4A1A90, 0x4A37B0, std::nullopt, 1);
    entries.write(main, tables[15], 0x4A1AB0, 0x4A37E0, std::nullopt, 6);
    entries.write(main, tables[16], 0x4A1B40, 0x4A38C0, std::nullopt, 1);

    for (std::uint32_t i = 0; i < data::sound::MUSIC_CUE_COUNT; ++i) {
        auto& cue = files.tables.music_cues[i];
        // Cue 36, for example, becomes kind 4, group 0, entry 4, parameter 1036. In its 24-byte
        // row the parameter sits at byte 16, not directly after the entry at byte 8.
        cue = {i % 8, i % 12, i % 8, 1000 + i};
        const std::uint32_t row = 0x908904 + 24 * i;
        matching.put_u32(row, cue.kind);
        matching.put_u32(row + 4, cue.group);
        matching.put_u32(row + 8, cue.entry);
        matching.put_u32(row + 16, cue.parameter);
    }
    // The file-selection cue's other copies.
    offline.put(0x4560F4, matching.get(0x908904 + 24 * 36, 12));
    // Entry 3 of table 15, its descriptor here and its sequence parameters below. Both are read
    // back from main, so these lines have to follow the write of that table.
    offline.put(0x39F1F8, main.get(0x4A1AB0 + 24 * 3, 24));
    offline.put(0x3A120C, main.get(0x4A37E0 + 36 * 3, 36));

    // The guards come from the model just filled, so they agree with the words in the programs.
    const auto& cue = files.tables.music_cues[data::sound::FILE_SELECTION_CUE];
    files.guards = {{files.tables.common_effects.offset, files.tables.common_effects.hd_size,
                     files.tables.common_effects.body_size},
                    SOUND_DISC_DESKTOP_TRACK,
                    {cue.kind, cue.group, cue.entry, cue.parameter}};
    write_ui_main_program(main);
    files.main_executable = main.elf();
    files.matching_overlay = matching.mwo3(2, 0x800, "matching.prg");
}

// Appends a patterned clip for each voice and writes its offset and size to the overlay as an
// 8-byte row. Entries 5 and 11 have no clip: offset -1, stored as 0xFFFFFFFF, and size 0.
void write_food_voices(SoundDiscFiles& files, ProgramMemory& overlay) {
    for (std::uint32_t k = 0; k < data::FOOD_VOICE_COUNT; ++k) {
        auto& entry = files.food_table[k];
        if (k == 5 || k == 11) {
            entry = {-1, 0};
        } else {
            // Rounds the start of each clip up to a multiple of 2,048. Clip 0 has 1,000 bytes at
            // offset 0, so clip 1 starts at 2,048 and, with 1,700 bytes, pushes clip 2 to 4,096.
            files.food_voices.resize((files.food_voices.size() + 2047) / 2048 * 2048, 0);
            entry = {static_cast<std::int32_t>(files.food_voices.size()), 1000 + 700 * k};
            const auto clip = pattern_bytes(entry.size, 200 + k);
            files.food_voices.insert(files.food_voices.end(), clip.begin(), clip.end());
        }
        overlay.put_u32(0x633580 + 8 * k, static_cast<std::uint32_t>(entry.offset));
        overlay.put_u32(0x633584 + 8 * k, entry.size);
    }
}

}  // namespace

std::filesystem::path synthetic_quil_01_path() { return OSTWEND_SYNTHETIC_QUIL_01; }

SoundDiscSpec default_sound_disc_spec() {
    SoundDiscSpec spec;
    spec.common_bank = SOUND_DISC_COMMON_BANK;
    for (std::uint32_t i = 0; i < data::sound::SOUND_BANK_COUNT; ++i) {
        std::vector<std::size_t> events;
        // Bank 4, for example, has 4 % 3 + 1 = 2 sequences, of 53 and 58 events. The common bank
        // keeps an empty list.
        if (i != SOUND_DISC_COMMON_BANK)
            for (std::uint32_t k = 0; k <= i % 3; ++k) events.push_back(1 + (i * 13 + k * 5) % 97);
        // Body sizes vary and are mostly not multiples of 16 (bank 8 has 328 bytes), and each bank
        // has its own seed, so a wrong offset or size shows in the bytes.
        spec.banks.push_back(small_bank(events, 256 + 64 * (i % 7) + i, 1000 + i));
    }
    return spec;
}

const SoundDiscFiles& default_sound_disc_files() {
    static const SoundDiscFiles files = build_sound_disc_files(default_sound_disc_spec());
    return files;
}

SoundDiscFiles build_sound_disc_files() { return default_sound_disc_files(); }

// Runs the steps in the order their data needs: archive, sound tables, food voices, the other game
// tables, then the program files.
SoundDiscFiles build_sound_disc_files(const SoundDiscSpec& spec) {
    SoundDiscFiles files;
    for (const SyntheticBank& bank : spec.banks) {
        const PlacedBank placed = append_bank(files.sound_archive, bank);
        // The ordinal is the list's size before the push, which equals the bank's index in the
        // spec; MusicEntries and common_bank rely on that.
        files.banks.push_back({files.banks.size(), placed.offset, placed.hd_size, placed.sq_sizes, placed.body_size});
    }
    files.sound_archive.resize((files.sound_archive.size() + 2047) / 2048 * 2048, 0);
    ProgramMemory offline;
    ProgramMemory overlay;
    overlay.segment(SOUND_DISC_OFFLINE_OVERLAY_ADDRESS, OFFLINE_TABLES_OVERLAY_END - SOUND_DISC_OFFLINE_OVERLAY_ADDRESS, 105);
    write_sound_programs(files, offline, spec.common_bank);
    write_food_voices(files, overlay);
    files.offline_tables = write_offline_tables(offline, overlay);
    write_ui_offline_overlay(overlay);
    write_town_routes(overlay, default_town_routes());
    // The linked controller and selector font tables join the game tables, so that one QUIL_01.ELF serves every
    // reader of the disc.
    offline.load_elf_segments(read_file(synthetic_quil_01_path().string()));
    // Both files are made last, so that they hold what all the writers above put into the two
    // memories.
    files.offline_executable = offline.elf();
    files.offline_overlay = overlay.mwo3(1, 0xFAFC0, "gcmnf.prg");
    return files;
}

BuiltIso sound_disc_iso(const SoundDiscFiles& files) {
    // The boot file names the main executable by its disc path, with the version suffix ";1".
    const std::string cnf = "BOOT2 = cdrom0:\\QUIL_00.ELF;1\r\nVER = 1.00\r\n";
    return IsoBuilder{}
        .label("LATHRIM_SOUND")
        .file("SYSTEM.CNF", {cnf.begin(), cnf.end()})
        .file("QUIL_00.ELF", files.main_executable)
        .file("QUIL_01.ELF", files.offline_executable)
        .file("DATA/GCMNF.PRG", files.offline_overlay)
        .file("DATA/MATCHING.PRG", files.matching_overlay)
        .file("DATA/SNDDATA.BIN", files.sound_archive)
        .file("VOICE/FOOD.BIN", files.food_voices)
        .build();
}

const BuiltIso& default_sound_disc_iso() {
    static const BuiltIso iso = sound_disc_iso(default_sound_disc_files());
    return iso;
}

void write_sound_disc_iso(const std::string& path, const SoundDiscFiles& files) {
    // Compares addresses, not contents. A copy made for changes therefore has its own image built,
    // even if it is still equal to the default files.
    if (&files == &default_sound_disc_files()) {
        write_file(path, default_sound_disc_iso().bytes);
    } else {
        write_file(path, sound_disc_iso(files).bytes);
    }
}

namespace {

// Where a builder-made program file stores count bytes at a console address.
std::size_t program_file_offset(const std::vector<std::uint8_t>& file, std::uint32_t address, std::size_t count) {
    // Reads a little-endian word from any byte position, without alignment demands.
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 | std::uint32_t{file[at + 2]} << 16 |
               std::uint32_t{file[at + 3]} << 24;
    };
    std::optional<std::size_t> offset;
    if (std::memcmp(file.data(), "MWo3", 4) == 0) {
        // Byte 0 of an MWo3 file corresponds to the address in its word at 8. An address below
        // that wraps to a huge offset, which the bounds check at the end rejects.
        offset = address - u32(8);
    } else {
        // In a 32-bit ELF file the program header table's offset is at byte 28 and the number of
        // headers at byte 44; each header takes 32 bytes.
        const std::uint32_t table = u32(28);
        const std::size_t count_headers = file[44] | file[45] << 8;
        for (std::size_t i = 0; i < count_headers && !offset; ++i) {
            const std::size_t ph = table + 32 * i;
            // Takes the first loadable segment (type 1) whose stored bytes cover the address. The
            // limit is the size in the file, not in memory, since zero-filled memory past it has
            // no bytes to patch. The first comparison keeps the subtraction from wrapping.
            if (u32(ph) == 1 && address >= u32(ph + 8) && address - u32(ph + 8) < u32(ph + 16))
                offset = u32(ph + 4) + (address - u32(ph + 8));
        }
    }
    if (!offset || *offset + count > file.size()) throw std::logic_error("the program file stores no such address");
    return *offset;
}

}  // namespace

// The offset is found before anything is written, so an address that is not stored throws and
// leaves the file as it was. The length of the file never changes.
void patch_program(std::vector<std::uint8_t>& file, std::uint32_t address, std::span<const std::uint8_t> bytes) {
    const std::size_t offset = program_file_offset(file, address, bytes.size());
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::vector<std::uint8_t> program_file_bytes(const std::vector<std::uint8_t>& file, std::uint32_t address,
                                             std::size_t count) {
    const auto from = file.begin() + static_cast<std::ptrdiff_t>(program_file_offset(file, address, count));
    return {from, from + static_cast<std::ptrdiff_t>(count)};
}

void patch_program_u32(std::vector<std::uint8_t>& file, std::uint32_t address, std::uint32_t value) {
    // Low byte first: 0x12345678 is stored as 78 56 34 12.
    const std::uint8_t b[] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                              static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    patch_program(file, address, b);
}

}  // namespace ostwend::support
