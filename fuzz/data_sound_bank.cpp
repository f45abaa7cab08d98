// The sound-bank readers on arbitrary bytes; the first byte picks the reader: the four HD record readers, the HD
// header parser, the archive census scan and the SQ container check.

#include "data/sound/hd_bank_header.hpp"
#include "data/sound/hd_bank_records.hpp"
#include "data/sound/sound_archive.hpp"
#include "data/sound/sq_container.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const ostwend::data::Bytes slice{data + 1, size - 1};
    using namespace ostwend::data::sound;
    switch (data[0] % 7) {
    case 0: (void)read_hd_program(slice); break;
    case 1: (void)read_hd_sample_set(slice); break;
    case 2: (void)read_hd_sample(slice); break;
    case 3: (void)read_hd_vag_info(slice); break;
    case 4: (void)parse_hd_bank_header(slice); break;
    case 5: {
        // Every bank the scan finds goes through the header parser, as a bank load would.
        const auto banks = scan_bank_census(slice);
        if (!banks) break;
        for (const BankExtent& bank : *banks) {
            const auto ranges = check_bank_extents(bank, slice.size());
            if (ranges) (void)parse_hd_bank_header(slice.subspan(ranges->hd.first, ranges->hd.second - ranges->hd.first));
        }
        break;
    }
    default: (void)validate_sequence_container(std::vector<std::uint8_t>(slice.begin(), slice.end())); break;
    }
    return 0;
}
