// Account responses over arbitrary bytes.
#include "protocol/admission/response.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

// Decodes the whole input as one response and describes it if that succeeds; a refused input
// simply ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::protocol;
    const auto response = decode_account_response(std::span(data, size));
    if (response) (void)describe_account_response(*response);
    return 0;
}
