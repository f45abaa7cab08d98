/*
 * Builds the engine and renders its output. For each frame the clock advances and may run a tick,
 * the voice stream supplies one sample to the sound processor's external input, the processor
 * mixes, and the program's own streams are added on top. The bulk path keeps that order while
 * mixing whole stretches between ticks, so a change to the single-frame path must be mirrored
 * there. All of it works on one SoundEngine, which other threads reach only through with_engine.
 */
#include "audio/sound_engine.hpp"

#include "audio/saturate.hpp"
#include "audio/voice_controls.hpp"
#include "data/sound/sound_bank.hpp"
#include "data/sound/sound_tables.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace ostwend::audio {

namespace {

// Capping before the cast keeps a huge unsigned level from turning negative.
std::int32_t engine_level(std::uint32_t level) { return static_cast<std::int32_t>(std::min<std::uint32_t>(level, 256)); }

// Clips after each stream rather than once at the end, so the order of adding matters: 32,000 plus
// 2,000 clips to 32,767, and a following -1,000 gives 31,767.
void engine_add(RenderedFrame& frame, std::pair<std::int32_t, std::int32_t> contribution) {
    frame.first = saturate16(std::int64_t{frame.first} + contribution.first);
    frame.second = saturate16(std::int64_t{frame.second} + contribution.second);
}

void engine_tick(SoundEngine& engine) noexcept {
    // Queued bytes must reach port 0 before sound_engine_tick runs, or they would wait a whole
    // further tick. clear() keeps the queue's capacity, so ordinary refills do not allocate.
    std::vector<std::uint8_t>& input = engine.hsyn.ports[0].input;
    if (!engine.pending_messages.empty()) {
        try {
            input.insert(input.end(), engine.pending_messages.begin(), engine.pending_messages.end());
        } catch (const std::bad_alloc&) {
            // No room for this tick's effect messages: they are dropped rather than stopping the audio thread.
        }
        engine.pending_messages.clear();
        engine.pending_messages_dropped = false;
    }
    EngineContext context{engine.slots, engine.hsyn, engine.spu};
    sound_engine_tick(engine.sequencer_control, context);
}

}  // namespace

std::size_t copy_to_sound_ram(Spu& spu, std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (address >= spu.ram.size()) return 0;
    // Compares against the room left instead of adding address and size, which could wrap. The
    // test for 0 keeps an empty span's possibly null pointer away from memcpy.
    const std::size_t count = std::min<std::size_t>(bytes.size(), spu.ram.size() - address);
    if (count != 0) std::memcpy(spu.ram.data() + address, bytes.data(), count);
    return count;
}

std::unique_ptr<SoundEngine> build_sound_engine(data::sound::SoundBank effect_bank,
                                                std::shared_ptr<const data::sound::SoundTables> sound_tables) {
    auto engine = std::make_unique<SoundEngine>();
    engine->hsyn = new_hsyn();
    engine->spu = new_spu();
    for (HsynPort& port : engine->hsyn.ports) port.input.reserve(EFFECT_PORT_INPUT_RESERVE);
    engine->hsyn.message_scratch.reserve(EFFECT_PORT_INPUT_RESERVE);
    engine->pending_messages.reserve(EFFECT_PORT_INPUT_RESERVE);
    // Copies the samples while effect_bank still owns them; it is moved into the shared bank
    // further down.
    copy_to_sound_ram(engine->spu, EFFECT_SAMPLE_BASE, effect_bank.body);
    if (sound_tables) {
        // The music samples follow the effect bank's body; a base past sound RAM copies nothing.
        const std::uint64_t base = std::uint64_t{MUSIC_SAMPLE_GAP} + sound_tables->common_effects.body_size;
        engine->music_sample_base = static_cast<std::uint32_t>(std::min<std::uint64_t>(base, SPU_RAM_BYTES));
    }
    engine->sound_tables = std::move(sound_tables);
    auto bank = std::make_shared<const data::sound::SoundBank>(std::move(effect_bank));
    // The aliasing pointer refers to the header alone but shares ownership of the whole bank, so
    // the bank lives as long as the port uses it.
    attach_port_bank(engine->hsyn, 0, std::shared_ptr<const data::sound::HdBank>(bank, &bank->hd),
                     EFFECT_SAMPLE_BASE);
    HsynPort& port = engine->hsyn.ports[0];
    port.priority_offset = 64;
    port.voice_limit = 16;
    port.level = 256;
    return engine;
}

namespace {

// Moves the clock by one frame, running the tick when it is due.
void advance_clock(SoundEngine& engine) noexcept {
    // The remainder is carried over, which holds the average at 200.016 frames. From 0, 200 frames
    // reach 25,000; the 201st makes 25,125, ticks and leaves 123, so the next tick comes after 200
    // frames.
    if (engine.tick_accumulator + ENGINE_FRAME_TIME < ENGINE_TICK_TIME) {
        engine.tick_accumulator += ENGINE_FRAME_TIME;
    } else {
        engine.tick_accumulator = engine.tick_accumulator + ENGINE_FRAME_TIME - ENGINE_TICK_TIME;
        engine_tick(engine);
    }
}

// The frames after the next one that pass before the clock's next tick.
std::size_t frames_before_tick(const SoundEngine& engine) {
    // Relies on the accumulator staying below ENGINE_TICK_TIME; otherwise the unsigned subtraction
    // would wrap. At 123 it gives 24,878 / 125 = 199, and the 200th frame ticks.
    return (ENGINE_TICK_TIME - 1 - engine.tick_accumulator) / ENGINE_FRAME_TIME;
}

// This frame's voice-stream sample into the external input; an ended stream is dropped and its input closed.
std::int16_t external_input(SoundEngine& engine) noexcept {
    std::int16_t input = 0;
    if (engine.external_stream) {
        // Each call consumes one sample, so it must run exactly once per output frame.
        if (const auto sample = next_external_sample(*engine.external_stream)) {
            input = *sample;
        } else {
            engine.external_stream.reset();
            engine.spu.input_volume = {0, 0};
        }
    }
    return input;
}

// The streams added to one mixed frame.
RenderedFrame add_streams(SoundEngine& engine, RenderedFrame frame) noexcept {
    const MusicController& levels = engine.music_controller;
    const std::int32_t master = engine_level(levels.master_level);
    const bool mono = engine.hsyn.mono;
    HomebrewMusicPlayer& music = engine.homebrew_music;
    if (music.state != StreamPlayerState::Stopped) {
        engine_add(frame, mix_homebrew_music(music, master, engine_level(levels.bgm_level), mono));
        // Checked after mixing, so the last frame of the fade is still heard. Swapping with an
        // empty vector releases the samples' memory, which clear() would keep.
        if (music.state == StreamPlayerState::Fading && music.fade_left == 0) {
            music.state = StreamPlayerState::Stopped;
            std::vector<std::int16_t>().swap(music.samples);
        }
    }
    AmbientNoise& noise = engine.ambient_noise;
    if (noise.state != StreamPlayerState::Stopped) {
        engine_add(frame, mix_ambient_noise(noise, master, engine_level(levels.se_level), mono));
        if (noise.state == StreamPlayerState::Fading && noise.fade_left == 0) noise.state = StreamPlayerState::Stopped;
    }
    // mix_ping adds to the frame itself, and its false result ends the ping.
    if (engine.ping && !mix_ping(frame, *engine.ping, master, engine_level(levels.se_level), mono))
        engine.ping.reset();
    return frame;
}

}  // namespace

RenderedFrame render_audio_frame(SoundEngine& engine) noexcept {
    // The tick comes first, so what it changes is already heard in this frame. The one voice
    // sample then feeds both input channels.
    advance_clock(engine);
    const std::int16_t input = external_input(engine);
    return add_streams(engine, spu_mix_frame(engine.spu, input, input));
}

void render_audio_frames(SoundEngine& engine, std::span<std::int16_t> out) noexcept {
    // Between two ticks nothing but the mixer touches the sound processor, so each stretch is mixed in one run.
    constexpr std::size_t RUN_FRAMES = 256;
    std::array<std::int16_t, 2 * RUN_FRAMES> input;
    const std::size_t frames = out.size() / 2;
    std::size_t f = 0;
    while (f < frames) {
        advance_clock(engine);
        // The run ends before the next tick, and counts the frame whose clock step was just taken.
        // For 512 frames from an accumulator of 0 the runs are 200, 200 and 112. It is at least 1,
        // so the loop always moves on.
        const std::size_t n = std::min({frames - f, RUN_FRAMES, 1 + frames_before_tick(engine)});
        // Read after advance_clock, because a tick may have changed the volume.
        const std::array<std::uint16_t, 2> input_volume = engine.spu.input_volume;
        for (std::size_t i = 0; i < n; ++i) {
            // Frame 0 took its step above. The run length guarantees that none of these steps
            // ticks, so the processor's state stays fixed until the run is mixed.
            if (i != 0) advance_clock(engine);
            input[2 * i] = input[2 * i + 1] = external_input(engine);
        }
        // A voice stream that ends in this run closes the input, but from that frame on its input is silent,
        // so the whole run mixes at the volume it started with.
        const std::array<std::uint16_t, 2> closed_volume = engine.spu.input_volume;
        engine.spu.input_volume = input_volume;
        const std::span<std::int16_t> run = out.subspan(2 * f, 2 * n);
        spu_mix_frames(engine.spu, std::span<const std::int16_t>(input).first(2 * n), run);
        // Puts back the closed volume if the stream ended in this run; otherwise this is the same
        // value.
        engine.spu.input_volume = closed_volume;
        for (std::size_t i = 0; i < n; ++i) {
            const RenderedFrame frame = add_streams(engine, {run[2 * i], run[2 * i + 1]});
            run[2 * i] = frame.first;
            run[2 * i + 1] = frame.second;
        }
        f += n;
    }
}

void SoundEngineRenderer::render_audio_frames(std::span<RenderedFrame> frames) noexcept {
    std::array<std::int16_t, 512> samples;
    for (std::size_t f = 0; f < frames.size(); f += samples.size() / 2) {
        // Works in blocks of 256 frames through a stack buffer, without allocating: 600 frames go
        // as 256, 256 and 88.
        const std::size_t n = std::min(samples.size() / 2, frames.size() - f);
        audio::render_audio_frames(*engine_, std::span(samples).first(2 * n));
        for (std::size_t i = 0; i < n; ++i) frames[f + i] = {samples[2 * i], samples[2 * i + 1]};
    }
}

SharedSoundEngine share_sound_engine(std::unique_ptr<SoundEngine> engine) {
    // Taken before the move; handing over the unique_ptr does not relocate the engine, so the
    // pointer stays valid while the renderer lives.
    SoundEngine* view = engine.get();
    auto renderer = std::make_shared<SharedFrameRenderer>(std::make_unique<SoundEngineRenderer>(std::move(engine)));
    return {std::move(renderer), view};
}

}  // namespace ostwend::audio
