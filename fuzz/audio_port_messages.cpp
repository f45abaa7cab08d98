// Synthesizer port messages (from sequences on the disc) on arbitrary bytes, ticking a sound processor.

#include "audio/hsyn.hpp"
#include "audio/spu.hpp"
#include "audio/voice_controls.hpp"
#include "data/sound/hd_bank.hpp"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <memory>

namespace {

// Feeds the synthesizer the input as a run of short port messages and mixes some sound after each,
// so that notes started by one message are still sounding when the next arrives. All four ports
// share one small bank whose fields sit at or past their usual limits. The bank is built once and
// stays constant, while the synthesizer and the sound processor are new for each input, so no run
// depends on an earlier one.
std::shared_ptr<const ostwend::data::sound::HdBank> small_bank() {
    using namespace ostwend::data::sound;
    auto bank = std::make_shared<HdBank>();
    for (std::uint8_t i = 0; i < 3; ++i) {
        HdProgram p;
        p.split_count = 2;  // one split more than listed: the count never reads past the list
        p.split_size = 20;
        p.volume = 127;
        p.lfo[0] = {.wave = static_cast<std::uint8_t>(i + 4), .cycle = static_cast<std::int16_t>(i)};
        p.lfo[1] = {.wave = 5, .cycle = 1};
        p.splits.push_back({.sample_set = static_cast<std::int16_t>(i), .key_high = 0xFF,
                            .bend_range_low = 0x7FFF, .bend_range_high = -0x8000, .volume = 127});
        bank->programs.emplace_back(p);
        bank->sample_sets.emplace_back(HdSampleSet{.velocity_curve = static_cast<std::uint8_t>(10 + i),
                                                   .velocity_low = 0, .velocity_high = 255,
                                                   .samples = {0, static_cast<std::int16_t>(i), -1}});
        // Only one vag info is pushed below, so vag_index 0 names an entry that exists while 2 and
        // 4 lie past the list. base_note keeps eight bits: 200 * 2 = 400 is stored as 144.
        bank->samples.emplace_back(HdSample{.vag_index = static_cast<std::int16_t>(i * 2), .velocity_high = 0xFF,
                                            .base_note = static_cast<std::uint8_t>(200 * i), .group = i,
                                            .priority = 0xFF, .volume = 127, .adsr1 = -1, .adsr2 = -1,
                                            .key_follow_attack = 0x80, .lfo_attributes = 0x77,
                                            .spu_attributes = static_cast<std::uint8_t>(0x0F | i << 4)});
    }
    bank->vag_infos.emplace_back(HdVagInfo{.offset = 0xFFFFFFF0, .sample_rate = 0xFFFF});
    return bank;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::audio;
    static const auto bank = small_bank();
    auto spu = std::make_unique<Spu>();
    Hsyn hsyn = new_hsyn();
    for (unsigned port = 0; port < 4; ++port) attach_port_bank(hsyn, port, bank, 0x1FFFF0);
    std::size_t at = 0;
    while (at < size) {
        // The first byte of a chunk sets its length and port and is also part of the message. Byte
        // 70 gives 70 % 64 + 1 = 7 bytes for port 2. The length is at least 1, so the loop moves
        // on, and is cut to the bytes left.
        const std::size_t n = std::min<std::size_t>(size - at, data[at] % 64 + 1);
        hsyn.ports[data[at] % 4].input.assign(data + at, data + at + n);
        at += n;
        synth_tick(hsyn, *spu);
        for (int f = 0; f < 50; ++f) spu_mix_frame(*spu, 0, 0);
    }
    return 0;
}
