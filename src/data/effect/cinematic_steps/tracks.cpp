#include "data/effect/cinematic_steps/tracks.hpp"

#include "data/native/native_narrow.hpp"

namespace ostwend::data {

namespace {

void tracks_push(Kind0Tick& out, std::uint8_t kind, std::uint8_t value) {
    out.events[out.count++] = Kind0Event{kind, value};
}

// A mark (kind 0) is followed by its running number (kind 2) without advancing it.
void tracks_mark(Kind0Tick& out, Kind0Schedule& schedule, std::uint8_t mark) {
    tracks_push(out, 0, mark);
    tracks_push(out, 2, schedule.running);
}

void tracks_advance(Kind0Tick& out, Kind0Schedule& schedule) {
    tracks_push(out, 1, schedule.running);
    ++schedule.running;
}

}  // namespace

NativeFloat scale_random(NativeFloat range, std::int32_t r) {
    return native_narrow_toward_zero(static_cast<double>(r) * native_widen_flushed(range) * 0x1p-31);
}

Kind0Tick kind0_tick(Kind0Schedule& schedule, Kind0Source source, const NativeVec4& position) {
    Kind0Tick out;
    if (source == Kind0Source::Final) {
        schedule.position = position;
        schedule.finished = 1;
        return out;
    }
    if (source == Kind0Source::Moving) schedule.position = position;
    const std::uint16_t t = ++schedule.tick;
    const bool tier3 = schedule.tier == 3;
    if (tier3) {
        if (t == 20 || t == 25 || t == 30) tracks_mark(out, schedule, static_cast<std::uint8_t>((t - 20) / 5));
        if (t == 30 || t == 35 || t == 40) tracks_advance(out, schedule);
    } else {
        if (t == 35) tracks_mark(out, schedule, 3);
        if (t == 30 || t == 35 || t == 40 || (t == 45 && schedule.tier == 4)) tracks_advance(out, schedule);
    }
    schedule.finished = t > (tier3 ? 80 : 90) ? 1 : 0;
    out.secondary = source == Kind0Source::Moving && schedule.finished == 0 && t >= (tier3 ? 40 : 50) && t % 5 == 0;
    return out;
}

}  // namespace ostwend::data
