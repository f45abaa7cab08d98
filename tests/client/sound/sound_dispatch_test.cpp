#include "client/sound/sound_dispatch.hpp"

#include "support/log_capture.hpp"
#include "support/recording_sound.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

SoundRequest request(std::int32_t kind, std::uint32_t a = 0, std::int64_t b = 0) {
    SoundRequest r;
    r.kind = kind;
    r.a = a;
    r.b = b;
    return r;
}

TEST(SoundDispatch, EachKindBecomesItsOperation) {
    // Kinds 0, 1 and 3 share these fields. Kind 0 plays without a position and ignores a, b and
    // the emitter values; kinds 1 and 3 pass them on after the kind itself, as in 1:7:8:11:12.
    SoundRequest effect = request(0, 7, 8);
    effect.effect = 42;
    effect.effect_params[0] = 9;
    effect.flag1 = 1;
    effect.flag2 = 2;
    effect.emitter_data[0] = 11;
    effect.emitter_extra[0] = 12;
    SoundRequest located = effect;
    located.kind = 1;
    SoundRequest located3 = effect;
    located3.kind = 3;
    // Widths differ by kind. Kind 9 puts b above the 32 bits of a: 0x1234 and 0x89ABCDEF give
    // 123489abcdef. Kind 17 keeps the low 32 bits of b, so 0x700000001 becomes variant 1. Kind 12
    // mutes for 3 but not for 2, so being non-zero is not enough.
    const struct {
        SoundRequest request;
        std::string call;
    } cases[] = {
        {effect, "play_effect 42 - p9 1 2"},
        {located, "play_effect 42 from 1:7:8:11:12 p9 1 2"},
        {request(2, 0xFFFFFFFFu), "play_system_effect -1"},
        {located3, "play_effect 42 from 3:7:8:11:12 p9 1 2"},
        {request(4), "stop_music"},
        {request(5, 0, -3), "play_music -3"},
        {request(6), "fade_out_all_music"},
        {request(7, 5, -1), "queue_food_voice 5 -1"},
        {request(8), "queue_stream_kind2"},
        {request(9, 0x89ABCDEFu, 0x1234), "play_music_packed 123489abcdef"},
        {request(10, 0xFFFFFFFEu, 1), "apply_music_event -2 1"},
        {request(11), "mark_music_playing"},
        {request(12, 3), "set_voice_stream_mute true"},
        {request(12, 2), "set_voice_stream_mute false"},
        {request(13, 2), "set_sequence_slot 2 true"},
        {request(14), "play_homebrew_music"},
        {request(15), "play_boss_door_ping"},
        {request(16, 1), "set_sequence_slot 1 false"},
        {request(17, 0x3F800000u, 0x700000001), "set_music_variant 1 3f800000"},
        {request(18), "stop_all_streams"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        support::RecordingSound sound;
        dispatch_sound_requests(sound, std::span{&c.request, 1});
        EXPECT_EQ(sound.calls, std::vector<std::string>{c.call});
    }
}

TEST(SoundDispatch, MinusOneEndsTheListAndFailedStreamsAreLogged) {
    support::LogCapture log("ostwend_client::sound");
    support::RecordingSound sound;
    sound.stream_result = std::unexpected(std::string("inflate failed"));
    // Kind 19 makes no call and the list goes on. The -1 ends it, so the stop_music request behind
    // it is never made. Each failed load is logged and does not hold up the next request.
    const std::vector<SoundRequest> requests{request(14), request(19), request(15), request(-1), request(4)};
    dispatch_sound_requests(sound, requests);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"play_homebrew_music", "play_boss_door_ping"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"error Cairnhold music could not be loaded error=inflate failed",
                                                     "error Boss doorway Ping could not be loaded error=inflate failed"}));
}

}  // namespace
}  // namespace ostwend::client
