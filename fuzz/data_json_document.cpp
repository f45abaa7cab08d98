// Every embedded JSON document reader over arbitrary text.
#include "data/archive/archive_index.hpp"
#include "data/archive/catalog_document.hpp"
#include "data/archive/homebrew_lighting.hpp"
#include "data/archive/lathrim_catalog.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Hands the same text to three readers in turn, whatever the earlier ones return.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The view carries the length because the input has no terminating zero and may hold zero
    // bytes inside.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ostwend::data::decode_verified_index(text);
    (void)ostwend::data::decode_homebrew_lighting(text);
    (void)ostwend::data::build_catalog(text);
    return 0;
}
