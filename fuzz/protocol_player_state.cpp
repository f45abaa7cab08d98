// Player state records and blocks read from arbitrary bytes; the first byte picks the reader. A record that is
// read must encode again to the bytes it came from.
#include "protocol/admission/player_state.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::protocol;
    if (size == 0) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    BodyReader reader(bytes, 0);
    if (data[0] % 2 == 1) {
        (void)read_player_state_block(reader);
        return 0;
    }
    const auto record = read_player_state(reader);
    if (!record) return 0;
    std::vector<std::uint8_t> again;
    if (!encode_player_state(*record, again)) std::abort();
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.begin() + reader.position())) std::abort();
    if (again.size() != reader.position()) std::abort();
    return 0;
}
