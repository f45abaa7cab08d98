// Input: 20 bytes of pad state, then the bytes of a QUIL_01.ELF. The host is built from the executable and
// the reader stepped with the state, its field count and its flags as given, and once with the tables' bytes
// as sticks, so that any angle table and sector bounds are run.

#include "input/pad_host.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::input;
    if (size < 20) return 0;
    PadState state;
    state.buttons = std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8;
    state.left_x = data[2];
    state.left_y = data[3];
    state.right_x = data[4];
    state.right_y = data[5];
    state.pressure_flag = data[6] & 1;
    state.analog_flag = data[7] & 1;
    std::copy_n(data + 8, 12, state.pressures.begin());
    const std::vector<std::uint8_t> quil_01(data + 20, data + size);
    auto host = new_pad_host(quil_01);
    if (!host) return 0;
    for (std::uint32_t step = 0; step < 20; ++step) {
        (void)step_pad_reader(*host, state, 1 + (step & 1));
        state.left_x = host->direction_angles[step];
        state.left_y = host->stick_constants[step];
    }
    return 0;
}
