// The HD bank record readers on arbitrary slices; the first byte picks the reader.

#include "data/sound/hd_bank_records.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const ostwend::data::Bytes slice{data + 1, size - 1};
    using namespace ostwend::data::sound;
    switch (data[0] % 4) {
    case 0: (void)read_hd_program(slice); break;
    case 1: (void)read_hd_sample_set(slice); break;
    case 2: (void)read_hd_sample(slice); break;
    default: (void)read_hd_vag_info(slice); break;
    }
    return 0;
}
