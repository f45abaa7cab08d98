// The admission and area-state responses (kinds 133, 136, 137, 138, 140) over arbitrary bodies; the first byte
// picks the kind. Whatever decodes is written back byte for byte by the account test server's encoder.
#include "protocol/admission/response.hpp"
#include "support/account_server_messages.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::protocol;
    if (size == 0) return 0;
    static constexpr std::array<std::uint8_t, 5> kinds{133, 136, 137, 138, 140};
    std::vector<std::uint8_t> message;
    for (const char c : ACCOUNT_MAGIC) message.push_back(static_cast<std::uint8_t>(c));
    message.insert(message.end(), {0x00, 0xA0, kinds[data[0] % kinds.size()],
                                   static_cast<std::uint8_t>(ACCOUNT_RELEASE.size())});
    for (const char c : ACCOUNT_RELEASE) message.push_back(static_cast<std::uint8_t>(c));
    message.insert(message.end(), data + 1, data + size);
    const auto response = decode_account_response(message);
    if (!response) return 0;
    (void)describe_account_response(*response);
    const auto again = ostwend::support::encode_area_response_message(*response);
    if (!again || !std::ranges::equal(*again, message)) std::abort();
    return 0;
}
