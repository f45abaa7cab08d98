// Identity replies over arbitrary bytes.
#include "protocol/identity/message.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

// The whole input is one reply; the result is dropped, since only the decoding is exercised.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)ostwend::protocol::decode_identity_reply(std::span(data, size));
    return 0;
}
