#pragma once

// The sound engine: everything the client's sound holds while it plays (the sound processor, the synthesizer
// driver, the three sequence slots, the music controller, the voice stream and the three streams the program
// carries), built once from the common effects bank, and its clock, which renders one 48 kHz stereo frame per
// call and runs an engine tick every 200.016 frames.

#include "audio/audio_output.hpp"
#include "audio/embedded_streams.hpp"
#include "audio/external_stream.hpp"
#include "audio/hsyn.hpp"
#include "audio/music_controller.hpp"
#include "audio/sequencer.hpp"
#include "audio/spu.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::data::sound {
struct SoundBank;
struct SoundTables;
}  // namespace ostwend::data::sound

namespace ostwend::audio {

/// Where the effect bank's samples start in sound RAM.
inline constexpr std::uint32_t EFFECT_SAMPLE_BASE = 0x5010;
/// Where the music bank's samples start, past the effect bank's body.
inline constexpr std::uint32_t MUSIC_SAMPLE_GAP = 0x5020;
/// One output frame and one tick period in sixths of a microsecond.
inline constexpr std::uint32_t ENGINE_FRAME_TIME = 125;
inline constexpr std::uint32_t ENGINE_TICK_TIME = 25'002;
/// Port 0's input is reserved this large at construction, so ticks do not allocate for ordinary traffic.
inline constexpr std::size_t EFFECT_PORT_INPUT_RESERVE = 16 * 1024;
/// The most bytes queued for port 0 between two ticks; past it the older commands' bytes are dropped.
inline constexpr std::size_t PENDING_MESSAGE_LIMIT = EFFECT_PORT_INPUT_RESERVE;

inline HomebrewMusicPlayer stopped_homebrew_music() {
    HomebrewMusicPlayer player;
    player.state = StreamPlayerState::Stopped;
    return player;
}
inline AmbientNoise stopped_ambient_noise() {
    AmbientNoise noise;
    noise.state = StreamPlayerState::Stopped;
    return noise;
}

struct SoundEngine {
    HomebrewMusicPlayer homebrew_music = stopped_homebrew_music();
    AmbientNoise ambient_noise = stopped_ambient_noise();
    Spu spu;
    Hsyn hsyn;
    std::array<SequenceSlot, 3> slots{};
    std::vector<std::uint8_t> pending_messages;  // bytes for port 0, handed over at the next tick
    bool pending_messages_dropped = false;        // warned of since the last tick took the queue
    std::optional<ExternalStream> external_stream;
    std::optional<PingPlayer> ping;
    MusicController music_controller;
    std::shared_ptr<const data::sound::SoundTables> sound_tables;
    std::shared_ptr<const data::sound::SoundBank> music_bank;  // installed by the last successful load
    SequencerControl sequencer_control;
    std::uint32_t tick_accumulator = 0;  // below ENGINE_TICK_TIME after every frame
    std::uint32_t music_sample_base = MUSIC_SAMPLE_GAP;
};

/// Copies bytes into sound RAM at address, clipped at its end; the count copied.
std::size_t copy_to_sound_ram(Spu& spu, std::uint32_t address, std::span<const std::uint8_t> bytes);

/// The engine with the effect bank's samples in sound RAM and the bank on port 0; every stream stopped.
std::unique_ptr<SoundEngine> build_sound_engine(data::sound::SoundBank effect_bank,
                                                std::shared_ptr<const data::sound::SoundTables> sound_tables);

/// One stereo frame: the tick when due, the voice stream into the external input, the mixer and the streams.
RenderedFrame render_audio_frame(SoundEngine& engine) noexcept;

/// out.size() / 2 interleaved stereo frames; an odd last sample is left alone.
void render_audio_frames(SoundEngine& engine, std::span<std::int16_t> out) noexcept;

/// The engine as the output stream renders it.
class SoundEngineRenderer final : public FrameRenderer {
public:
    explicit SoundEngineRenderer(std::unique_ptr<SoundEngine> engine) : engine_(std::move(engine)) {}
    RenderedFrame render_audio_frame() noexcept override { return audio::render_audio_frame(*engine_); }
    void render_audio_frames(std::span<RenderedFrame> frames) noexcept override;
    SoundEngine& engine() { return *engine_; }

private:
    std::unique_ptr<SoundEngine> engine_;
};

/// The shared engine: the output stream's renderer and the engine inside it, reached only under its mutex.
struct SharedSoundEngine {
    std::shared_ptr<SharedFrameRenderer> renderer;
    SoundEngine* engine = nullptr;  // owned by renderer

    /// Runs fn with the engine under the mutex and returns its result.
    template <class Fn>
    decltype(auto) with_engine(Fn&& fn) const {
        return renderer->with_renderer([&](FrameRenderer&) -> decltype(auto) { return std::forward<Fn>(fn)(*engine); });
    }
};

SharedSoundEngine share_sound_engine(std::unique_ptr<SoundEngine> engine);

}  // namespace ostwend::audio
