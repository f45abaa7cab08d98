/*
 * Puts together synthetic disc images from generated executables, the shared sound fixture's files
 * and patterned bytes, and keeps each image once built. The disc getter looks in its cache first
 * and calls the builder for a variant it has not seen.
 */
#include "support/lathrim_fixture.hpp"

#include "support/elf_builder.hpp"
#include "support/sound_disc.hpp"
#include "support/synthetic_archive.hpp"

#include <map>
#include <mutex>
#include <string>

namespace ostwend::support {

std::vector<std::uint8_t> synthetic_gcmnf() { return default_sound_disc_files().offline_overlay; }

std::vector<std::uint8_t> synthetic_executable() {
    return ElfBuilder{}
        .entry(SYNTHETIC_TEXT_ADDRESS)
        .segment(ElfSegment{.vaddr = SYNTHETIC_TEXT_ADDRESS, .bytes = pattern_bytes(8192, 21), .memsz = 16384})
        .segment(ElfSegment{.vaddr = SYNTHETIC_OVERLAY_ADDRESS, .memsz = SYNTHETIC_OVERLAY_WINDOW})
        .build();
}

std::vector<std::uint8_t> synthetic_quil_01() { return default_sound_disc_files().offline_executable; }

namespace {

// A variant other than 1 takes the second form. The number also seeds NOTE.TXT, so its bytes
// differ between variants.
BuiltIso build_synthetic_lathrim_disc(int variant) {
    const std::string cnf = "BOOT2 = cdrom0:\\QUIL_00.ELF;1\r\nVER = 1.00\r\n";
    IsoBuilder iso;
    iso.label(variant == 1 ? "LATHRIM" : "LATHRIM_B")
        .file("SYSTEM.CNF", {cnf.begin(), cnf.end()})
        .file("QUIL_00.ELF", variant == 1 ? default_sound_disc_files().main_executable : synthetic_executable())
        .file("DATA/GCMNF.PRG", synthetic_gcmnf())
        .file("DATA/NOTE.TXT", pattern_bytes(3000, 31 + static_cast<std::uint32_t>(variant)));
    // The second variant's QUIL_01.ELF lacks the controller tables, so that its launch stops there.
    if (variant == 1)
        iso.file("QUIL_01.ELF", synthetic_quil_01()).file("DATA/DATA.BIN", synthetic_archive("DATA/DATA.BIN"));
    else
        iso.file("QUIL_01.ELF", synthetic_executable());
    return iso.build();
}

}  // namespace

const BuiltIso& synthetic_lathrim_disc(int variant) {
    // A builder may ask for another of them.
    static std::recursive_mutex mutex;
    static std::map<int, BuiltIso> built;
    const std::lock_guard lock(mutex);
    auto found = built.find(variant);
    // The build runs with the lock held. Map entries do not move, so returned references survive
    // later insertions.
    if (found == built.end()) found = built.emplace(variant, build_synthetic_lathrim_disc(variant)).first;
    return found->second;
}

}  // namespace ostwend::support
