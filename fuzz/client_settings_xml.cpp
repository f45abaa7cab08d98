// Reads arbitrary bytes as a settings document: the record reader, the tokenizer and the checks.
#include "client/settings/settings.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = ostwend::client::validate_settings(text);
    if (settings) (void)ostwend::client::serialize_settings(*settings);
    return 0;
}
