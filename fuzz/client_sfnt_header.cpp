// Checks arbitrary bytes as the options overlay's font.
#include "client/options/font_file.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)ostwend::client::check_sfnt_header(std::span<const std::uint8_t>(data, size));
    return 0;
}
