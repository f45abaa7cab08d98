// The sequencer playing and seeking arbitrary event bytes inside a valid SQ container, on all three slots.

#include "audio/hsyn.hpp"
#include "audio/sequencer.hpp"
#include "audio/sound_command.hpp"
#include "audio/spu.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The container around the events: version chunk, sequence header and one MIDI block of 480 ticks a quarter.
std::vector<std::uint8_t> sequence_container(const std::uint8_t* events, std::size_t count) {
    const auto n = static_cast<std::uint32_t>(74 + count);
    std::vector<std::uint8_t> out;
    const auto text = [&out](const char* t) { out.insert(out.end(), t, t + 8); };
    text("IECSsreV");
    put_u32(out, 16);
    put_u32(out, 0x00010000);
    text("IECSuqeS");
    for (const std::uint32_t w : {32u, n, 0xFFFFFFFFu, 48u, 0xFFFFFFFFu, 0xFFFFFFFFu}) put_u32(out, w);
    text("IECSidiM");
    for (const std::uint32_t w : {n - 48, 0u, 20u, 6u}) put_u32(out, w);
    out.push_back(480 & 0xFF);
    out.push_back(480 >> 8);
    out.insert(out.end(), events, events + count);
    return out;
}

}  // namespace

// The first byte counts the operation bytes that follow (at most 31); the rest are the events. An operation's
// low two bits choose engine ticks, a seek, a start command or a switch. The operations play at most 56 engine
// ticks and eight more end the input: a tiny tempo over a loop reaches the per-tick event cap on every tick, so
// more ticks only repeat that path (at about 500 ticks one such input took 15 s under the sanitizers).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::audio;
    if (size < 1) return 0;
    const std::size_t ops = std::min<std::size_t>(data[0] & 31, size - 1);
    const std::uint8_t* events = data + 1 + ops;
    const std::size_t event_count = size - 1 - ops;
    const std::vector<std::uint8_t> sequence = sequence_container(events, event_count);

    auto spu = std::make_unique<Spu>();
    auto slots = std::make_unique<std::array<SequenceSlot, 3>>();
    Hsyn hsyn = new_hsyn();
    EngineContext context{*slots, hsyn, *spu};
    SequencerControl control;
    for (std::size_t s = 0; s < 3; ++s) install_sequence((*slots)[s], sequence, s);
    SoundCommand start;
    start.kind = SoundCommandKind::StartSlot;
    apply_sequencer_command(control, start, context);
    int ticks_left = 56;
    const auto tick = [&] {
        if (ticks_left > 0) {
            --ticks_left;
            sound_engine_tick(control, context);
        }
    };
    for (std::size_t i = 0; i < ops; ++i) {
        const std::uint8_t op = data[1 + i];
        const std::uint8_t arg = op >> 2;
        switch (op & 3) {
        case 0:
            for (int t = 0; t <= (arg & 15); ++t) tick();
            break;
        case 1:
            run_engine_op(context, EngineOp{ENGINE_SEEK_SLOT, 0, 0, std::uint32_t{arg} * 37u, std::uint64_t{arg % 3u}});
            break;
        case 2: {
            SoundCommand c;
            c.kind = (arg & 1) != 0 ? SoundCommandKind::StartSlot : SoundCommandKind::StopSlot;
            c.target = arg % 3u;
            apply_sequencer_command(control, c, context);
            break;
        }
        default: {
            SoundCommand mode;
            mode.kind = SoundCommandKind::SetVariantWord;
            mode.word = arg % 4u;
            apply_sequencer_command(control, mode, context);
            SoundCommand flip;
            flip.kind = SoundCommandKind::SwitchVariant;
            apply_sequencer_command(control, flip, context);
            break;
        }
        }
    }
    for (int t = 0; t < 8; ++t) sound_engine_tick(control, context);
    return 0;
}
