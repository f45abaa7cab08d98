/*
 * Turns a step's list of sound requests into calls on the SoundApi, and into debug lines for the
 * log. Both walks go through the list in order and end at a kind of -1, so the log covers the same
 * stretch that is dispatched. The request's general fields a and b change meaning with the kind,
 * so the switch in sound_request_text and the one in dispatch_sound_requests have to decode them
 * alike. A new kind needs a case in each.
 */
#include "client/sound/sound_dispatch.hpp"

#include "platform/logging.hpp"

#include <fmt/format.h>

namespace ostwend::client {

namespace {

SoundEmitter emitter_of(const SoundRequest& r) {
    return {.kind = r.kind, .a = r.a, .b = r.b, .data = r.emitter_data, .extra = r.emitter_extra};
}

// The logger is built on first use and shared by the logging and dispatch functions.
const platform::Logger& sound_log() {
    static const platform::Logger log("ostwend_client::sound");
    return log;
}

}  // namespace

std::string sound_request_text(const SoundRequest& r) {
    switch (r.kind) {
    case 0:
    case 1:
    case 3: return fmt::format("effect {}", r.effect);
    case 2: return fmt::format("system effect {}", static_cast<std::int32_t>(r.a));
    case 4: return "music stop";
    case 5: return fmt::format("music {}", r.b);
    case 6: return "music fade out";
    case 7: return fmt::format("food voice {} {}", r.a, r.b);
    case 8: return "stream 2";
    // b supplies the upper 32 bits and a the lower: b = 1 with a = 3 prints 4294967299. The
    // dispatch builds its selector in the same way.
    case 9: return fmt::format("music packed {}", static_cast<std::uint64_t>(r.b) << 32 | r.a);
    case 10: return fmt::format("music event {} {}", static_cast<std::int32_t>(r.a), r.b);
    case 11: return "music playing";
    case 12: return fmt::format("voice mute {}", r.a & 1u);
    case 13:
    case 16: return fmt::format("sequence slot {} {}", r.a, r.kind == 13 ? "on" : "off");
    case 14: return "homebrew music";
    case 15: return "boss door ping";
    case 17: return fmt::format("music variant {}", r.b);
    case 18: return "streams stop";
    default: return fmt::format("kind {}", r.kind);
    }
}

void log_sound_requests(std::span<const SoundRequest> requests, bool played, std::uint64_t step) {
    const auto& log = sound_log();
    // Checked first so that no text is formatted when debug logging is off.
    if (!log.enabled(platform::LogLevel::Debug)) return;
    for (const SoundRequest& r : requests) {
        if (r.kind == -1) return;
        log.debug("sound {} {} at step {}", sound_request_text(r), played ? "played" : "dropped", step);
    }
}

void dispatch_sound_requests(SoundApi& sound, std::span<const SoundRequest> requests) {
    const auto& log = sound_log();
    for (const SoundRequest& r : requests) {
        switch (r.kind) {
        case -1:
            return;
        case 0:
            // Kind 0 passes no emitter, so the effect is played without a listener; kinds 1 and 3
            // below hand theirs over.
            sound.play_effect(r.effect, std::nullopt, r.effect_params, r.flag1, r.flag2);
            break;
        case 1:
        case 3:
            sound.play_effect(r.effect, emitter_of(r), r.effect_params, r.flag1, r.flag2);
            break;
        case 2:
            // a is unsigned storage for a signed number: 0xFFFFFFFF becomes -1.
            sound.play_system_effect(static_cast<std::int32_t>(r.a));
            break;
        case 4:
            sound.stop_music();
            break;
        case 5:
            sound.play_music(r.b);
            break;
        case 6:
            sound.fade_out_all_music();
            break;
        case 7:
            sound.queue_food_voice(r.a, r.b);
            break;
        case 8:
            sound.queue_stream_kind2();
            break;
        case 9:
            sound.play_music_packed(static_cast<std::uint64_t>(r.b) << 32 | r.a);
            break;
        case 10:
            sound.apply_music_event(static_cast<std::int32_t>(r.a), r.b);
            break;
        case 11:
            sound.mark_music_playing();
            break;
        case 12:
            // Only the lowest bit counts, so 2 means off and 3 means on.
            sound.set_voice_stream_mute((r.a & 1u) != 0);
            break;
        case 13:
        case 16:
            // Two kinds share the call: 13 switches the slot on, 16 switches it off.
            sound.set_sequence_slot(r.a, r.kind == 13);
            break;
        case 14:
            // A failed load is logged and the remaining requests still run.
            if (auto played = sound.play_homebrew_music(); !played)
                log.error("Cairnhold music could not be loaded error={}", played.error());
            break;
        case 15:
            if (auto played = sound.play_boss_door_ping(); !played)
                log.error("Boss doorway Ping could not be loaded error={}", played.error());
            break;
        case 17:
            // Here b is the variant and a holds the parameter's float bits, so a must not be
            // converted as a number.
            sound.set_music_variant(static_cast<std::uint32_t>(r.b), data::NativeFloat{r.a});
            break;
        case 18:
            sound.stop_all_streams();
            break;
        default:
            break;  // a kind the game does not make; nothing to play
        }
    }
}

}  // namespace ostwend::client
