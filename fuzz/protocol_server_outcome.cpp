// Server outcomes read from arbitrary bytes; a decoded outcome has a kind its wire tag can give.
#include "protocol/admission/server_outcome.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::protocol;
    BodyReader reader(std::span<const std::uint8_t>(data, size), 0);
    const auto outcome = decode_server_outcome(reader);
    if (!outcome) return 0;
    if (outcome->kind == 22 || outcome->route >= 5) std::abort();
    if (outcome->kind != server_outcome_kind(data[0]) && data[0] != 12) std::abort();
    return 0;
}
