// One second of the sound engine's clock (48,000 frames rendered 10 ms at a time, as the output buffer takes
// them): 48 voices sounding, reverb on, the three sequence slots playing and the homebrew music, the ambient noise
// and the Ping mixing.

#include "allocation_counter.hpp"
#include "audio/sound_api.hpp"
#include "support/playable_sound_disc.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ostwend::audio;

std::unique_ptr<SoundSystem> busy_sound_system() {
    auto sound = ostwend::support::playable_sound_system(ostwend::support::playable_sound_disc_files(), "bench-audio-engine");
    if (!sound) return nullptr;
    play_music(*sound, 1);
    for (std::int32_t slot = 0; slot < 3; ++slot) set_sequence_slot(*sound, slot, true);
    update_music_controller(*sound);  // the reverb rebuilt after the music's restart
    sound->engine.with_engine([](SoundEngine& e) {
        // Effect notes on port 0 until every voice sounds.
        e.hsyn.ports[0].voice_limit = 48;
        for (std::uint8_t n = 0; n < 48; ++n) {
            const auto ch = static_cast<std::uint8_t>(n % 16);
            const std::uint8_t message[] = {static_cast<std::uint8_t>(0xC0 | ch), 0, static_cast<std::uint8_t>(0x90 | ch),
                                            static_cast<std::uint8_t>(40 + n), 100};
            e.pending_messages.insert(e.pending_messages.end(), std::begin(message), std::end(message));
        }
        std::vector<std::int16_t> music(2 * 48'000);
        for (std::size_t i = 0; i < music.size(); ++i) music[i] = static_cast<std::int16_t>((i * 37) % 20'000 - 10'000);
        e.homebrew_music = {.state = StreamPlayerState::Playing, .samples = music};
        e.ambient_noise = start_ambient_noise();
        e.ping = PingPlayer{.samples = std::vector<std::int16_t>(2 * PING_FRAMES, 3'000), .position = 0};
        return 0;
    });
    return sound;
}

void BM_RenderOneSecond(benchmark::State& state) {
    const auto sound = busy_sound_system();
    if (!sound) {
        state.SkipWithError("no sound system");
        return;
    }
    std::int64_t sum = 0;
    std::size_t voices = 0;
    std::size_t allocations = 0;
    std::vector<std::int16_t> buffer(2 * 480);
    const auto render_one_second = [&](SoundEngine& e) {
        for (int b = 0; b < 100; ++b) {
            render_audio_frames(e, buffer);
            for (std::size_t i = 0; i < buffer.size(); i += 2) sum += buffer[i];
        }
    };
    sound->engine.with_engine([&](SoundEngine& e) {
        render_one_second(e);  // warm
        for (auto _ : state) {
            if (e.ping) e.ping->position = 0;  // keeps the Ping sounding through every measured second
            const std::size_t before = allocation_count();
            render_one_second(e);
            allocations += allocation_count() - before;
        }
        for (const SpuVoice& v : e.spu.voices) voices += v.envelope_phase != EnvelopePhase::Off ? 1 : 0;
        bool playing = true;
        for (const SequenceSlot& slot : e.slots) playing = playing && (slot.flags & SLOT_PLAYING) != 0;
        state.counters["slots_playing"] = playing ? 1 : 0;
        state.counters["reverb_mode"] = e.spu.reverb_mode;
        return 0;
    });
    benchmark::DoNotOptimize(sum);
    state.counters["voices"] = static_cast<double>(voices);
    state.counters["allocations_per_second"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    // Percent of one core per second of audio: the time of an iteration over 10 ms.
    state.counters["core_percent"] = benchmark::Counter(0.01 * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
