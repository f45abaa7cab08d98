// Reads the input as the text of a headless run's key script.

#include "client/input/key_script.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ostwend::client::parse_key_script(text, "fuzz");
    return 0;
}
