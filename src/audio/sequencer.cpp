#include "audio/sequencer.hpp"

#include "audio/hsyn.hpp"
#include "audio/sound_command.hpp"
#include "audio/voice_controls.hpp"
#include "data/sound/sq_container.hpp"

#include <bit>
#include <cstring>
#include <optional>

namespace ostwend::audio {
namespace {

constexpr std::uint8_t SEQ_NRPN_PARAM_MSB = 0;
constexpr std::uint8_t SEQ_NRPN_DATA_MSB = 1;
constexpr std::uint8_t SEQ_NRPN_PARAM_LSB = 2;
constexpr std::uint8_t SEQ_NRPN_DATA_LSB = 3;

std::uint32_t sequence_tick_length(std::uint32_t tempo) { return static_cast<std::uint32_t>(tempo * 128u) / 480u; }

bool slot_playing(const SequenceSlot& slot) { return (slot.flags & SLOT_PLAYING) != 0; }

// Reads the slot's data at its cursor; a read past the end gives -1 rather than an error value, because the
// audio thread must not allocate on malformed data. A plain int, which stays in a register where an optional
// byte would go through memory.
int sequence_byte(SequenceSlot& slot) {
    if (slot.cursor >= slot.data.size()) return -1;
    return slot.data[slot.cursor++];
}

// A variable-length number: seven bits a byte, most significant first, kept in 32 bits however long it runs.
std::optional<std::uint32_t> sequence_varlen(SequenceSlot& slot) {
    std::uint32_t value = 0;
    for (;;) {
        const int b = sequence_byte(slot);
        if (b < 0) return std::nullopt;
        value = value << 7 | (static_cast<std::uint32_t>(b) & 0x7Fu);
        if ((b & 0x80) == 0) return value;
    }
}

// A channel message of one or two data bytes to each buffer of the routing mask that has room for it. The bytes
// are stored one by one: a copy call per message of two or three bytes costs more than the message.
void emit_slot_message(SequenceSlot& slot, std::uint16_t routing_mask, std::uint8_t status, std::uint8_t d1,
                       std::uint8_t d2, std::size_t length) {
    for (std::size_t k = 0; k < 3; ++k) {
        if ((routing_mask >> k & 1u) == 0) continue;
        SlotBuffer& buffer = slot.buffers[k];
        if (buffer.size + length > SLOT_BUFFER_BYTES) continue;  // dropped for this buffer only
        std::uint8_t* out = buffer.bytes.data() + buffer.size;
        out[0] = status;
        out[1] = d1;
        if (length == 3) out[2] = d2;
        buffer.size = static_cast<std::uint16_t>(buffer.size + length);
    }
}

void emit_channel_message(SequenceSlot& slot, unsigned channel, std::uint8_t status, std::uint8_t d1) {
    emit_slot_message(slot, slot.channels[channel].routing_mask, status, d1, 0, 2);
}

void emit_channel_message(SequenceSlot& slot, unsigned channel, std::uint8_t status, std::uint8_t d1,
                          std::uint8_t d2) {
    emit_slot_message(slot, slot.channels[channel].routing_mask, status, d1, d2, 3);
}

// Sustain off then all notes off on every channel that had events since the last release.
void release_touched_channels(SequenceSlot& slot) {
    for (unsigned c = 0; c < 16; ++c) {
        if ((slot.touched >> c & 1u) == 0) continue;
        const auto status = static_cast<std::uint8_t>(0xB0 | c);
        emit_channel_message(slot, c, status, 64, 0);
        emit_channel_message(slot, c, status, 123, 0);
    }
    slot.touched = 0;
}

void clear_nrpn(SequenceSlot& slot) { slot.nrpn.fill(NRPN_UNSET); }

void clear_channel_state(SequenceChannel& ch) {
    ch.program = {};
    ch.bank = {};
    ch.modulation = {};
    ch.controllers.fill({});
    ch.pitch_bend = {};
    ch.volume = 127;
}

bool rewind_sequence(SequenceSlot& slot) {
    slot.current_tick = 0;
    slot.next_event_tick = 0;
    slot.tick_accumulator = 0;
    slot.cursor = data::sound::SEQUENCE_EVENT_OFFSET;
    slot.running_status = 0;
    clear_nrpn(slot);
    for (SequenceChannel& ch : slot.channels) clear_channel_state(ch);  // routing masks stay
    slot.tick_length = sequence_tick_length(slot.tempo);
    const auto delta = sequence_varlen(slot);
    if (!delta) return false;
    slot.next_event_tick = *delta;
    return true;
}

// The loop logic that runs after each of the four NRPN controllers.
void evaluate_nrpn(SequenceSlot& slot, bool output) {
    const std::uint8_t param_msb = slot.nrpn[SEQ_NRPN_PARAM_MSB];
    const std::uint8_t param_lsb = slot.nrpn[SEQ_NRPN_PARAM_LSB];
    const std::uint8_t data_msb = slot.nrpn[SEQ_NRPN_DATA_MSB];
    const std::uint8_t data_lsb = slot.nrpn[SEQ_NRPN_DATA_LSB];
    const bool msb_set = data_msb != NRPN_UNSET;
    const bool both_set = msb_set && data_lsb != NRPN_UNSET;
    switch (param_msb) {
    case 0: {  // loop start
        if (!msb_set) return;
        LoopPoint* point = nullptr;
        for (LoopPoint& p : slot.loops)
            if (p.present && p.loop_id == data_msb) {
                point = &p;
                break;
            }
        if (!point)
            for (LoopPoint& p : slot.loops)
                if (!p.present) {
                    point = &p;
                    break;
                }
        if (point) {
            point->cursor = slot.cursor;
            point->tick = slot.next_event_tick;
            point->running_status = slot.running_status;
            point->present = true;
            point->loop_id = data_msb;
            point->counting = false;
        }
        clear_nrpn(slot);
        return;
    }
    case 1: {  // loop end: data LSB repeats, 0 for ever
        if (!both_set) return;
        if (!output) {
            clear_nrpn(slot);
            return;
        }
        LoopPoint* point = nullptr;
        for (LoopPoint& p : slot.loops)
            if (p.present && p.loop_id == data_msb) {
                point = &p;
                break;
            }
        if (point) {
            if (!point->counting) {
                point->counting = true;
                point->remaining = data_lsb;
            }
            if (data_lsb == 0 || point->remaining != 0) {
                slot.cursor = point->cursor;
                slot.current_tick = point->tick;
                slot.next_event_tick = point->tick;
                slot.running_status = point->running_status;
                if (data_lsb != 0) --point->remaining;
            } else {
                point->counting = false;
            }
        }
        clear_nrpn(slot);
        return;
    }
    case 16:
        if ((param_lsb == 0 && msb_set) || (param_lsb == 1 && both_set)) clear_nrpn(slot);
        return;
    case 17:
        if (msb_set) clear_nrpn(slot);
        return;
    case 18:
        if (both_set) clear_nrpn(slot);
        return;
    case 127:
        if (param_lsb == 127) clear_nrpn(slot);
        return;
    default: return;
    }
}

void sequence_controller(SequenceSlot& slot, SequenceChannel& ch, std::uint8_t controller, std::uint8_t value,
                         bool output) {
    switch (controller) {
    case 0: ch.bank = {1, value}; return;
    case 1: ch.modulation = {1, value}; return;
    case 7:
        ch.volume = value;
        [[fallthrough]];
    case 2:
    case 5:
    case 10:
    case 11:
    case 64:
    case 65: {
        const auto* at = std::find(SAVED_CONTROLLERS.begin(), SAVED_CONTROLLERS.end(), controller);
        ch.controllers[static_cast<std::size_t>(at - SAVED_CONTROLLERS.begin())] = {1, value};
        return;
    }
    case 32: ch.routing_mask = static_cast<std::uint16_t>(1u << (value & 15)); return;
    case 99:
        slot.nrpn[SEQ_NRPN_PARAM_MSB] = value;
        slot.nrpn[SEQ_NRPN_DATA_MSB] = slot.nrpn[SEQ_NRPN_DATA_LSB] = NRPN_UNSET;
        break;
    case 98:
        slot.nrpn[SEQ_NRPN_PARAM_LSB] = value;
        slot.nrpn[SEQ_NRPN_DATA_MSB] = slot.nrpn[SEQ_NRPN_DATA_LSB] = NRPN_UNSET;
        break;
    case 6: slot.nrpn[SEQ_NRPN_DATA_MSB] = value; break;
    case 38: slot.nrpn[SEQ_NRPN_DATA_LSB] = value; break;
    default: return;
    }
    evaluate_nrpn(slot, output);
}

enum class ChannelEventResult : std::uint8_t { Delta, NoDelta, Malformed };

ChannelEventResult sequence_channel_event(SequenceSlot& slot, std::uint8_t status, std::uint8_t d1, bool output) {
    slot.running_status = status;
    const unsigned kind = status >> 4;
    const bool two_bytes = kind == 0x9 || kind == 0xA || kind == 0xB || kind == 0xE;
    std::uint8_t d2 = 0;
    if (two_bytes) {
        const int b = sequence_byte(slot);
        if (b < 0) return ChannelEventResult::Malformed;
        d2 = static_cast<std::uint8_t>(b);
    }
    const unsigned c = status & 0x0F;
    SequenceChannel& ch = slot.channels[c];
    const auto v1 = static_cast<std::uint8_t>(d1 & 0x7F);
    const auto v2 = static_cast<std::uint8_t>(d2 & 0x7F);
    switch (kind) {
    case 0xC: ch.program = {1, v1}; break;
    case 0xE: ch.pitch_bend = {1, static_cast<std::uint16_t>(d1 | d2 << 8)}; break;
    case 0xB: sequence_controller(slot, ch, d1, v2, output); break;
    default: break;
    }
    slot.touched = static_cast<std::uint16_t>(slot.touched | 1u << c);
    if (output) {
        if (two_bytes) emit_channel_message(slot, c, status, v1, v2);
        else emit_channel_message(slot, c, status, v1);
    }
    const bool high_bit = (d1 & 0x80) != 0 || (two_bytes && (d2 & 0x80) != 0);
    return high_bit ? ChannelEventResult::NoDelta : ChannelEventResult::Delta;
}

// Skips count bytes of the data; false when they run past its end.
bool skip_sequence_bytes(SequenceSlot& slot, std::uint64_t count) {
    if (count > slot.data.size() - slot.cursor) return false;
    slot.cursor += count;
    return true;
}

// A system event whose first data byte has been read; false stops the slot.
bool sequence_system_event(SequenceSlot& slot, std::uint8_t status, std::uint8_t d1, bool output) {
    switch (status) {
    case 0xF0: {
        // The count's first byte is the one already read.
        --slot.cursor;
        const auto count = sequence_varlen(slot);
        if (!count) return false;
        const std::uint64_t start = slot.cursor;
        if (!skip_sequence_bytes(slot, *count)) return false;
        if (output && slot.slot_mask == 1 && slot.buffers[0].size + 1 + std::uint64_t{*count} <= SLOT_BUFFER_BYTES) {
            SlotBuffer& buffer = slot.buffers[0];
            buffer.bytes[buffer.size] = 0xF0;
            std::copy(slot.data.begin() + static_cast<std::ptrdiff_t>(start),
                      slot.data.begin() + static_cast<std::ptrdiff_t>(start + *count),
                      buffer.bytes.begin() + buffer.size + 1);
            buffer.size = static_cast<std::uint16_t>(buffer.size + 1 + *count);
        }
        return true;
    }
    case 0xF7: {
        --slot.cursor;
        const auto count = sequence_varlen(slot);
        return count && skip_sequence_bytes(slot, *count);
    }
    case 0xFF: {
        const auto length = sequence_varlen(slot);
        if (!length) return false;
        if (d1 == 0x51) {
            if (*length != 3 || !skip_sequence_bytes(slot, 3)) return false;
            const std::uint8_t* t = slot.data.data() + slot.cursor - 3;
            slot.tempo = std::uint32_t{t[0]} << 16 | std::uint32_t{t[1]} << 8 | t[2];
            slot.tick_length = sequence_tick_length(slot.tempo);
            return true;
        }
        if (d1 == 0x2F) {
            slot.flags |= SLOT_ENDED;
            return false;
        }
        return skip_sequence_bytes(slot, *length);
    }
    default: return false;
    }
}

// The reference form of process_sequence_events: every byte read through the slot.
bool process_sequence_events_stepwise(SequenceSlot& slot, bool output, std::uint32_t& events) {
    for (;;) {
        if (slot.current_tick < slot.next_event_tick) return true;
        const int first = sequence_byte(slot);
        if (first < 0) return false;
        auto status = static_cast<std::uint8_t>(first);
        std::uint8_t d1 = 0;
        if (status >= 0x80) {
            const int b = sequence_byte(slot);
            if (b < 0) return false;
            d1 = static_cast<std::uint8_t>(b);
        } else {
            if (slot.running_status == 0) return false;
            d1 = status;
            status = slot.running_status;
        }
        bool delta_follows = true;
        if (status < 0xF0) {
            const ChannelEventResult r = sequence_channel_event(slot, status, d1, output);
            if (r == ChannelEventResult::Malformed) return false;
            delta_follows = r == ChannelEventResult::Delta;
        } else if (!sequence_system_event(slot, status, d1, output)) {
            return false;
        }
        if (delta_follows) {
            const auto delta = sequence_varlen(slot);
            if (!delta) return false;
            slot.next_event_tick += *delta;
        }
        // Every event counts, also one without a delta, so a loop of such events cannot run for ever.
        if (++events >= MAX_EVENTS_PER_ENGINE_TICK) return false;
    }
}

// What a first byte starts in the usual-event loop, in an entry's low byte: a channel message of one data byte
// that keeps no state (note off, channel pressure), one of two (note on, key pressure), a program, a pitch bend, a
// controller, a meta event, a data byte under running status, or something the full step reads. The two kinds
// without state also have a bit of their own (8 and 9), which a test finds without a jump through a table; a
// channel message's entry has its channel's bit at 16 + c, so that one load gives the class and the touched bit.
constexpr std::uint8_t USUAL_FULL_STEP = 0;
constexpr std::uint8_t USUAL_SHORT = 1;
constexpr std::uint8_t USUAL_NOTE = 2;
constexpr std::uint8_t USUAL_PROGRAM = 3;
constexpr std::uint8_t USUAL_BEND = 4;
constexpr std::uint8_t USUAL_CONTROLLER = 5;
constexpr std::uint8_t USUAL_META = 6;
constexpr std::uint8_t USUAL_RUNNING = 7;
constexpr std::uint32_t USUAL_SHORT_BIT = 1u << 8;
constexpr std::uint32_t USUAL_NOTE_BIT = 1u << 9;
constexpr std::array<std::uint32_t, 256> USUAL_CLASSES = [] {
    std::array<std::uint32_t, 256> classes{};
    for (unsigned s = 0; s < 256; ++s) {
        const std::uint32_t channel = 1u << (16 + (s & 0x0F));
        switch (s >> 4) {
        case 0x8:
        case 0xD: classes[s] = USUAL_SHORT | USUAL_SHORT_BIT | channel; break;
        case 0x9:
        case 0xA: classes[s] = USUAL_NOTE | USUAL_NOTE_BIT | channel; break;
        case 0xB: classes[s] = USUAL_CONTROLLER | channel; break;
        case 0xC: classes[s] = USUAL_PROGRAM | channel; break;
        case 0xE: classes[s] = USUAL_BEND | channel; break;
        case 0xF: classes[s] = s == 0xFF ? USUAL_META : USUAL_FULL_STEP; break;
        default: classes[s] = USUAL_RUNNING; break;
        }
    }
    return classes;
}();

// A kept value set present, as one store.
inline void keep_value(SavedValue& kept, std::uint32_t value) {
    static_assert(sizeof(SavedValue) == 4);
    if constexpr (std::endian::native == std::endian::little) {
        kept = std::bit_cast<SavedValue>(1u | value << 16);
    } else {
        kept = {1, static_cast<std::uint16_t>(value)};
    }
}

// What a controller number keeps: a place in SAVED_CONTROLLERS, the bank, the modulation, nothing, or work the
// full event step does (the routing and the four loop controllers).
constexpr std::uint8_t CONTROLLER_BANK = 0xF0;
constexpr std::uint8_t CONTROLLER_MODULATION = 0xF1;
constexpr std::uint8_t CONTROLLER_NOTHING = 0xF2;
constexpr std::uint8_t CONTROLLER_FULL_STEP = 0xFF;
constexpr std::array<std::uint8_t, 128> CONTROLLER_PLACES = [] {
    std::array<std::uint8_t, 128> places{};
    places.fill(CONTROLLER_NOTHING);
    for (std::size_t i = 0; i < SAVED_CONTROLLERS.size(); ++i) places[SAVED_CONTROLLERS[i]] = static_cast<std::uint8_t>(i);
    places[0] = CONTROLLER_BANK;
    places[1] = CONTROLLER_MODULATION;
    for (const std::uint8_t c : {6, 32, 38, 98, 99}) places[c] = CONTROLLER_FULL_STEP;
    return places;
}();

// Where a run of usual events stopped: at another kind of event, at a later tick, or at the event cap.
enum class UsualStop : std::uint8_t { Other, Waiting, Capped };

// Whether the usual-event loop took an event with a zero delta (Now) or another (Later), left it to the full
// step, or found a data byte in place of a status.
enum class EventTaken : std::uint8_t { No, Now, Later, Running };

// The read position, ticks and the rest that a run of events moves, as its caller keeps them.
struct EventRun {
    std::uint64_t cursor;
    std::uint32_t next;
    std::uint32_t count;
    unsigned touched;
    std::uint8_t running;
};

// The usual events, each read as one word (the first byte lowest), while every channel goes to the one buffer
// given (Output) or to none (not Output, or a seek): a channel message (but the routing and loop controllers)
// with or without its status byte, data bytes under 0x80 and a one-byte delta, or a meta event with a one-byte
// length and delta that is skipped. Each class has a path of its own whose read position moves by a constant, so
// that the next event's read waits on a predicted branch rather than on this event's bytes. Capped: the event
// cap may fall inside the run, so every event checks it. Out of line, with only its own few values live, so
// that none of them goes through memory.
template <bool Output, bool Capped>
__attribute__((noinline)) UsualStop run_usual_events(SequenceSlot& slot, EventRun& run, SlotBuffer* buffer) {
    const std::uint64_t size = slot.data.size();
    if (size < 4 || run.cursor > size - 4) return UsualStop::Other;
    // The read position and the buffer's fill as pointers, the touched channels as class entries or'ed together
    // and the running status as the last channel event's word, each made what the run gives on the way out:
    // fewer values to make an event and to hold in registers.
    const std::uint8_t* const data = slot.data.data();
    const std::uint8_t* const last = data + (size - 4);
    const std::uint8_t* at = data + run.cursor;
    const std::uint32_t now = slot.current_tick;
    std::uint32_t next = run.next;
    std::uint32_t count = run.count;
    std::uint32_t touched = 0;
    std::uint32_t running = run.running;
    SequenceChannel* const channels = slot.channels.data();
    std::uint8_t* const out = Output ? buffer->bytes.data() : nullptr;
    std::uint8_t* fill = Output ? out + buffer->size : nullptr;
    // One event whose first bytes are in w and whose class entry is `entry`; No leaves it to the full step.
    // Skipped: its status byte was left out (running status) and w was made as if it stood first.
    const auto event = [&]<unsigned skipped>(std::uint32_t w, std::uint32_t entry) __attribute__((always_inline)) {
        // A message of `length` bytes (the word's low bytes) into the buffer if it has room, the status taken as
        // running status, the delta added (unless known to be zero) and the read position moved past the event.
        const auto take = [&]<unsigned length, bool zero_delta>() __attribute__((always_inline)) {
            running = w;
            touched |= entry;
            if constexpr (Output) {
                if (fill <= out + (SLOT_BUFFER_BYTES - length)) [[likely]] {  // else dropped for this buffer only
                    const auto pair = static_cast<std::uint16_t>(w);
                    if constexpr (std::endian::native == std::endian::little) {
                        std::memcpy(fill, &pair, 2);
                    } else {
                        fill[0] = static_cast<std::uint8_t>(w);
                        fill[1] = static_cast<std::uint8_t>(w >> 8);
                    }
                    // The third byte and the delta read again from the data: a load each where a shift of the
                    // word would take a copy and a shift.
                    if constexpr (length == 3) fill[2] = at[2 - skipped];
                    fill += length;
                }
            }
            if constexpr (!zero_delta) next += at[length - skipped];
            at += length + 1 - skipped;
            return zero_delta ? EventTaken::Now : EventTaken::Later;
        };
        // The top bits of the data bytes and the delta: a set one ends the message early or makes a longer delta.
        // A delta of zero (most events) leaves the tick where it was, so that the time need not be compared.
        constexpr std::uint32_t HIGH_TWO = 0x80808000u, HIGH_ONE = 0x808000u;
        constexpr std::uint32_t DELTA_TWO = 0x7F000000u, DELTA_ONE = 0x7F0000u;
        const auto take_any = [&]<unsigned length>() __attribute__((always_inline)) {
            return (w & (length == 3 ? DELTA_TWO : DELTA_ONE)) == 0 ? take.template operator()<length, true>()
                                                                    : take.template operator()<length, false>();
        };
        const auto kind = static_cast<std::uint8_t>(entry);
        if ((entry & USUAL_NOTE_BIT) != 0) [[likely]] {
            if ((w & (HIGH_TWO | DELTA_TWO)) == 0) [[likely]] return take.template operator()<3, true>();
            return (w & HIGH_TWO) == 0 ? take.template operator()<3, false>() : EventTaken::No;
        } else if ((entry & USUAL_SHORT_BIT) != 0) [[likely]] {
            if ((w & (HIGH_ONE | DELTA_ONE)) == 0) [[likely]] return take.template operator()<2, true>();
            return (w & HIGH_ONE) == 0 ? take.template operator()<2, false>() : EventTaken::No;
        } else if (kind == USUAL_CONTROLLER) {
            if ((w & HIGH_TWO) != 0) return EventTaken::No;
            const unsigned controller = w >> 8 & 0xFFu;
            const std::uint8_t place = CONTROLLER_PLACES[controller];
            if (place == CONTROLLER_FULL_STEP) return EventTaken::No;
            SequenceChannel& ch = channels[w & 0x0F];
            const unsigned value = w >> 16 & 0xFFu;
            if (place < SAVED_CONTROLLERS.size()) {
                keep_value(ch.controllers[place], value);
                if (controller == 7) ch.volume = static_cast<std::uint8_t>(value);
            } else if (place == CONTROLLER_BANK) {
                keep_value(ch.bank, value);
            } else if (place == CONTROLLER_MODULATION) {
                keep_value(ch.modulation, value);
            }
            return take_any.template operator()<3>();
        } else if (kind == USUAL_BEND) {
            if ((w & HIGH_TWO) != 0) return EventTaken::No;
            keep_value(channels[w & 0x0F].pitch_bend, w >> 8 & 0xFFFFu);
            return take_any.template operator()<3>();
        } else if (kind == USUAL_PROGRAM) {
            if ((w & HIGH_ONE) != 0) return EventTaken::No;
            keep_value(channels[w & 0x0F].program, w >> 8 & 0xFFu);
            return take_any.template operator()<2>();
        } else if (skipped == 0 && kind == USUAL_META) {
            // A meta event other than the tempo and the end of the track: skipped.
            const unsigned type = w >> 8 & 0xFFu;
            const unsigned length = w >> 16 & 0xFFu;
            if (type == 0x51 || type == 0x2F || length >= 0x80 || length >= static_cast<std::uint64_t>(last - at) + 1)
                return EventTaken::No;
            const unsigned delta = at[3 + length];
            if (delta >= 0x80) return EventTaken::No;
            next += delta;
            at += 4 + length;
            return EventTaken::Later;
        } else if (skipped == 0 && kind == USUAL_RUNNING) {
            return EventTaken::Running;
        }
        return EventTaken::No;
    };
    UsualStop stop = UsualStop::Other;
    if (now < next) stop = UsualStop::Waiting;
    else for (;;) {
        if (at > last) break;
        std::uint32_t w;
        std::memcpy(&w, at, 4);
        if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
        EventTaken taken = event.template operator()<0>(w, USUAL_CLASSES[w & 0xFFu]);
        if (taken == EventTaken::Running) [[unlikely]] {
            // A data byte first: the event is read as if the running status stood before it (none yet, whose
            // class is this one again, is the full step's).
            const unsigned status = running & 0xFFu;
            taken = event.template operator()<1>(w << 8 | status, USUAL_CLASSES[status]);
        }
        if (taken == EventTaken::No) break;
        ++count;
        if (Capped && count >= MAX_EVENTS_PER_ENGINE_TICK) {
            stop = UsualStop::Capped;
            break;
        }
        if (taken == EventTaken::Later && now < next) {
            stop = UsualStop::Waiting;
            break;
        }
    }
    run = {static_cast<std::uint64_t>(at - data), next, count, run.touched | touched >> 16,
           static_cast<std::uint8_t>(running)};
    if constexpr (Output) buffer->size = static_cast<std::uint16_t>(fill - out);
    return stop;
}

// The one buffer every channel goes to, or null with `single` false when they differ or go to more than one.
SlotBuffer* single_route(SequenceSlot& slot, bool& single) {
    // Most often every channel has the same mask: a compare a channel.
    const std::uint16_t first = slot.channels[0].routing_mask;
    const auto differs = [first](const SequenceChannel& ch) { return ch.routing_mask != first; };
    if (std::none_of(slot.channels.begin() + 1, slot.channels.end(), differs)) {
        const unsigned mask = first & 7u;
        single = (mask & (mask - 1)) == 0;
        return single && mask != 0 ? &slot.buffers[std::countr_zero(mask)] : nullptr;
    }
    unsigned any = 0, all = 7;
    for (const SequenceChannel& ch : slot.channels) {
        any |= ch.routing_mask & 7u;
        all &= ch.routing_mask & 7u;
    }
    single = any == all && (any & (any - 1)) == 0;
    return single && any != 0 ? &slot.buffers[std::countr_zero(any)] : nullptr;
}

// Runs the events due at the current tick; true when it stopped at an event in the future, false when the slot
// must stop (end of data or track, malformed data, or the event cap). events counts across the calls of one
// engine tick: a tiny tempo makes hundreds of thousands of calls in one. The read position, ticks, running
// status and touched channels stay in locals across the run (a byte stored to an output buffer could alias any
// of the slot's fields, so through the slot each would be reloaded after every message); they are written back
// around the NRPN controllers and system events, which read and move them, and on every way out. While every
// channel goes to one buffer, runs of the usual events go through run_usual_events first.
template <bool Output>
bool run_sequence_events(SequenceSlot& slot, std::uint32_t& events) {
    constexpr bool output = Output;
    const std::uint8_t* const data = slot.data.data();
    const std::uint64_t size = slot.data.size();
    std::uint64_t cursor = slot.cursor;
    std::uint32_t now = slot.current_tick;
    std::uint32_t next = slot.next_event_tick;
    std::uint8_t running = slot.running_status;
    std::uint16_t touched = slot.touched;
    std::uint32_t count = events;
    const auto store = [&] {
        slot.cursor = cursor;
        slot.next_event_tick = next;
        slot.running_status = running;
        slot.touched = touched;
    };
    const auto load = [&] {
        cursor = slot.cursor;
        now = slot.current_tick;
        next = slot.next_event_tick;
        running = slot.running_status;
        touched = slot.touched;
    };
    if (now < next) return true;  // nothing due
    bool waiting = false;
    bool single = true;
    SlotBuffer* route = Output ? single_route(slot, single) : nullptr;
    for (;;) {
        if (single) {
            EventRun run{cursor, next, count, touched, running};
            // With no buffer to write to, a run writes nothing, as a seek's. Every usual event takes two bytes or
            // more, so a run that cannot reach the cap need not count toward it.
            const bool capped = cursor > size || count + (size - cursor) / 2 + 1 >= MAX_EVENTS_PER_ENGINE_TICK;
            const UsualStop stop = Output && route ? (capped ? run_usual_events<true, true>(slot, run, route)
                                                            : run_usual_events<true, false>(slot, run, route))
                                                   : (capped ? run_usual_events<false, true>(slot, run, nullptr)
                                                             : run_usual_events<false, false>(slot, run, nullptr));
            cursor = run.cursor;
            next = run.next;
            count = run.count;
            touched = static_cast<std::uint16_t>(run.touched);
            running = run.running;
            if (stop == UsualStop::Waiting) {
                waiting = true;
                break;
            }
            if (stop == UsualStop::Capped) break;
        }
        if (now < next) {
            waiting = true;
            break;
        }
        if (cursor >= size) break;
        std::uint8_t status = data[cursor++];
        std::uint8_t d1 = 0;
        if (status >= 0x80) {
            if (cursor >= size) break;
            d1 = data[cursor++];
        } else {
            if (running == 0) break;
            d1 = status;
            status = running;
        }
        bool delta_follows = true;
        if (status < 0xF0) {
            running = status;
            const unsigned kind = status >> 4;
            const bool two_bytes = (0x4E00u >> kind & 1u) != 0;  // kinds 9, A, B and E
            std::uint8_t d2 = 0;
            if (two_bytes) {
                if (cursor >= size) break;
                d2 = data[cursor++];
            }
            const unsigned c = status & 0x0F;
            SequenceChannel& ch = slot.channels[c];
            const auto v1 = static_cast<std::uint8_t>(d1 & 0x7F);
            const auto v2 = static_cast<std::uint8_t>(d2 & 0x7F);
            if ((0x5800u >> kind & 1u) == 0) {
                // notes, key and channel pressure keep no state
            } else if (kind == 0xC) {
                ch.program = {1, v1};
            } else if (kind == 0xE) {
                ch.pitch_bend = {1, static_cast<std::uint16_t>(d1 | d2 << 8)};
            } else if (kind == 0xB) {
                if (d1 == 6 || d1 == 38 || d1 == 98 || d1 == 99) {
                    store();
                    sequence_controller(slot, ch, d1, v2, output);
                    load();
                } else {
                    sequence_controller(slot, ch, d1, v2, output);
                    if (Output && d1 == 32) route = single_route(slot, single);
                }
            }
            touched = static_cast<std::uint16_t>(touched | 1u << c);
            if constexpr (Output) emit_slot_message(slot, ch.routing_mask, status, v1, v2, two_bytes ? 3 : 2);
            delta_follows = ((d1 | d2) & 0x80) == 0;
        } else {
            store();
            const bool go_on = sequence_system_event(slot, status, d1, output);
            load();
            if (!go_on) break;
        }
        if (delta_follows && cursor < size && data[cursor] < 0x80) {
            next += data[cursor++];  // the usual one-byte delta
        } else if (delta_follows) {
            std::uint32_t delta = 0;
            int b = 0x80;
            while ((b & 0x80) != 0 && cursor < size) {
                b = data[cursor++];
                delta = delta << 7 | (static_cast<std::uint32_t>(b) & 0x7Fu);
            }
            if ((b & 0x80) != 0) break;
            next += delta;
        }
        if (++count >= MAX_EVENTS_PER_ENGINE_TICK) break;
    }
    store();
    events = count;
    return waiting;
}

bool process_sequence_events(SequenceSlot& slot, bool output, std::uint32_t& events) {
    if (slot.current_tick < slot.next_event_tick) return true;  // nothing due, the most frequent call
    return output ? run_sequence_events<true>(slot, events) : run_sequence_events<false>(slot, events);
}

bool set_slot_playing(SequenceSlot& slot, bool on) {
    if (!on) {
        if (slot_playing(slot)) {
            release_touched_channels(slot);
            slot.flags &= ~SLOT_PLAYING;
        }
        return true;
    }
    if ((slot.flags & SLOT_LOADED) == 0 || (slot.flags & SLOT_ENDED) != 0 || !slot.ready) return false;
    for (unsigned c = 0; c < 16; ++c) {
        SequenceChannel& ch = slot.channels[c];
        const auto mark = [&slot, c] { slot.touched = static_cast<std::uint16_t>(slot.touched | 1u << c); };
        const auto control = static_cast<std::uint8_t>(0xB0 | c);
        const auto value = [](const SavedValue& v) { return static_cast<std::uint8_t>(v.value); };
        if (ch.bank.present) {
            emit_channel_message(slot, c, control, 0, value(ch.bank));
            mark();
        }
        if (ch.program.present) {
            emit_channel_message(slot, c, static_cast<std::uint8_t>(0xC0 | c), value(ch.program));
            mark();
        }
        if (ch.modulation.present) {
            emit_channel_message(slot, c, control, 1, value(ch.modulation));
            mark();
        }
        for (std::size_t i = 0; i < SAVED_CONTROLLERS.size(); ++i) {
            if (!ch.controllers[i].present) continue;
            if (SAVED_CONTROLLERS[i] == 7) ch.volume = value(ch.controllers[i]);
            emit_channel_message(slot, c, control, SAVED_CONTROLLERS[i], value(ch.controllers[i]));
            mark();
        }
        const auto low = static_cast<std::uint8_t>(ch.pitch_bend.value & 0xFF);
        const auto high = static_cast<std::uint8_t>(ch.pitch_bend.value >> 8);
        if (ch.pitch_bend.present && (low & 0x80) == 0 && (high & 0x80) == 0) {
            emit_channel_message(slot, c, static_cast<std::uint8_t>(0xE0 | c), low, high);
            mark();
        }
    }
    slot.flags |= SLOT_PLAYING;
    return true;
}

void stop_playing_slot(SequenceSlot& slot) {
    slot.flags &= ~SLOT_PLAYING;
    release_touched_channels(slot);
    slot.tick_accumulator = 0;
}

// One engine tick of a playing slot: its due events, then each sequence tick the accumulated time holds.
// Stepwise: through the reference event form, each idle stretch's length by a division.
template <bool Stepwise>
void play_slot_tick(SequenceSlot& slot) {
    if (!slot_playing(slot)) return;
    const auto run = [&slot](std::uint32_t& events) {
        return Stepwise ? process_sequence_events_stepwise(slot, true, events) : process_sequence_events(slot, true, events);
    };
    std::uint32_t events = 0;
    if (!run(events)) {
        stop_playing_slot(slot);
        return;
    }
    slot.tick_accumulator += ENGINE_TICK_UNITS;
    for (;;) {
        if (slot.tick_length == 0) {
            stop_playing_slot(slot);
            return;
        }
        if (slot.tick_length > slot.tick_accumulator) return;
        // Ticks before the next event do nothing but count; take them in one step (a tiny tempo makes many).
        if (slot.current_tick < slot.next_event_tick && slot.next_event_tick - slot.current_tick > 1) {
            const std::uint32_t gap = slot.next_event_tick - slot.current_tick - 1;
            std::uint32_t idle = 0;
            if (Stepwise) {
                idle = std::min(slot.tick_accumulator / slot.tick_length, gap);
            } else {
                // The whole gap fits in the time held, the usual case, without a division.
                idle = std::uint64_t{gap} * slot.tick_length <= slot.tick_accumulator ? gap
                                                                                       : slot.tick_accumulator / slot.tick_length;
            }
            slot.current_tick += idle;
            slot.tick_accumulator -= idle * slot.tick_length;
            if (slot.tick_length > slot.tick_accumulator) return;
        }
        ++slot.current_tick;
        if (!run(events)) {
            stop_playing_slot(slot);
            return;
        }
        slot.tick_accumulator -= slot.tick_length;
    }
}

bool reset_slot(SequenceSlot& slot) {
    if (slot_playing(slot)) set_slot_playing(slot, false);
    slot.flags &= ~(SLOT_PLAYING | SLOT_ENDED);
    slot.ready = false;
    if ((slot.flags & SLOT_LOADED) == 0) return false;
    slot.loops.fill({});
    slot.tempo = DEFAULT_TEMPO;
    slot.ready = rewind_sequence(slot);
    return slot.ready;
}

bool seek_slot(SequenceSlot& slot, std::uint32_t tick) {
    if (!slot.ready) return false;
    if (tick < slot.current_tick && !rewind_sequence(slot)) return false;
    while (slot.current_tick < tick) {
        if ((slot.flags & SLOT_ENDED) != 0) return false;
        if (slot.next_event_tick >= tick) {
            slot.current_tick = tick;
            break;
        }
        slot.current_tick = slot.next_event_tick;
        // A seek takes no loop jumps, so it ends with the data; only each tick's events are capped.
        std::uint32_t events = 0;
        if (!process_sequence_events(slot, false, events)) break;
    }
    return slot.current_tick == tick;
}

bool slot_op(EngineContext& context, std::uint8_t kind, std::size_t slot, bool flag = false, std::uint32_t tick = 0) {
    return run_engine_op(context, EngineOp{kind, static_cast<std::uint8_t>(flag), 0, tick, slot});
}

bool start_slot_at(SequencerControl& control, EngineContext& context, std::size_t slot, std::uint32_t tick) {
    slot_op(context, ENGINE_SEEK_SLOT, slot, false, tick);
    if (!slot_op(context, ENGINE_START_STOP_SLOT, slot, true)) return false;
    control.active[slot] = 1;
    return true;
}

void switch_slots(SequencerControl& control, EngineContext& context) {
    const unsigned p = (control.playing[0] != 0 ? 1u : 0u) + (control.playing[1] != 0 ? 2u : 0u);
    const bool keeps_position = control.mode <= 1;
    std::size_t target = 0;
    std::uint32_t tick = 0;
    if (p == 1 && (keeps_position || control.mode == 2)) {
        target = 1;
        tick = keeps_position ? context.slots[0].current_tick : 0;
    } else if (p == 2 && keeps_position) {
        target = 0;
        tick = context.slots[1].current_tick;
    } else if (p == 0 && control.mode == 2) {
        target = 1;
    } else {
        return;
    }
    start_slot_at(control, context, target, tick);
}

}  // namespace

namespace sequencer_detail {

bool run_due_events(SequenceSlot& slot, bool output, std::uint32_t& events) {
    return process_sequence_events(slot, output, events);
}

bool run_due_events_stepwise(SequenceSlot& slot, bool output, std::uint32_t& events) {
    return process_sequence_events_stepwise(slot, output, events);
}

void play_tick(SequenceSlot& slot) { play_slot_tick<false>(slot); }

void play_tick_stepwise(SequenceSlot& slot) { play_slot_tick<true>(slot); }

}  // namespace sequencer_detail

bool install_sequence(SequenceSlot& slot, std::span<const std::uint8_t> sequence, std::size_t slot_index) {
    for (SlotBuffer& b : slot.buffers) b.size = 0;
    slot.channels.fill({});
    slot.loops.fill({});
    slot.data.clear();
    slot.cursor = 0;
    slot.current_tick = slot.next_event_tick = slot.tick_accumulator = slot.tick_length = 0;
    slot.tempo = 0;
    slot.flags = 0;
    clear_nrpn(slot);
    slot.touched = 0;
    slot.slot_mask = 1;
    slot.ready = false;
    slot.running_status = 0;
    if (slot_index > 2) return false;
    auto validated = data::sound::validate_sequence_container({sequence.begin(), sequence.end()});
    if (!validated) return false;
    slot.data = std::move(*validated);
    const auto mask = static_cast<std::uint16_t>(1u << slot_index);
    for (SequenceChannel& ch : slot.channels) ch.routing_mask = mask;
    slot.slot_mask = mask;
    slot.flags = SLOT_LOADED;
    slot.tempo = DEFAULT_TEMPO;
    slot.ready = rewind_sequence(slot);
    return true;
}

bool run_engine_op(EngineContext& context, const EngineOp& op) {
    if (op.kind <= ENGINE_START_STOP_SLOT && op.index > 2) return false;
    if (op.kind >= ENGINE_RELEASE_PORT && op.kind <= ENGINE_SET_PORT_LEVEL && op.index > 3) return false;
    const auto port = static_cast<unsigned>(op.index);
    switch (op.kind) {
    case ENGINE_RESET_SLOT: return reset_slot(context.slots[op.index]);
    case ENGINE_SEEK_SLOT: return seek_slot(context.slots[op.index], op.tick);
    case ENGINE_START_STOP_SLOT: return set_slot_playing(context.slots[op.index], op.flag != 0);
    case ENGINE_RELEASE_PORT: all_notes_off(context.hsyn, port); return true;
    case ENGINE_SILENCE_PORT: all_sound_off(context.hsyn, port, context.target); return true;
    case ENGINE_SET_PORT_LEVEL: context.hsyn.ports[port].level = op.value; return true;
    case ENGINE_PLAY_SLOTS:
        for (SequenceSlot& slot : context.slots) {
            play_slot_tick<false>(slot);
            for (std::size_t k = 0; k < 3; ++k) {
                SlotBuffer& buffer = slot.buffers[k];
                if (buffer.size == 0) continue;
                std::vector<std::uint8_t>& input = context.hsyn.ports[k + 1].input;
                input.insert(input.end(), buffer.bytes.begin(), buffer.bytes.begin() + buffer.size);
                buffer.size = 0;
            }
        }
        return true;
    case ENGINE_ADMIT: synth_tick(context.hsyn, context.target); return true;
    default: return false;
    }
}

void sound_engine_tick(SequencerControl& control, EngineContext& context) {
    for (std::size_t s = 0; s < 3; ++s) control.playing[s] = slot_playing(context.slots[s]) ? 1 : 0;
    for (std::size_t s = 0; s < 2; ++s) {
        // Slot 0 rewinds for any non-zero flag, slot 1 only for exactly 1; slot 2 never does.
        const bool started = s == 0 ? control.active[0] != 0 : control.active[1] == 1;
        if (slot_playing(context.slots[s]) || !started) continue;
        slot_op(context, ENGINE_RESET_SLOT, s);
        if (slot_op(context, ENGINE_SEEK_SLOT, s, false, 0)) control.active[s] = 0;
    }
    run_engine_op(context, EngineOp{.kind = ENGINE_PLAY_SLOTS});
    run_engine_op(context, EngineOp{.kind = ENGINE_ADMIT});
}

void apply_sequencer_command(SequencerControl& control, const SoundCommand& command, EngineContext& context) {
    switch (command.kind) {
    case SoundCommandKind::StartSlot:
        if (command.target <= 2) start_slot_at(control, context, command.target, 0);
        return;
    case SoundCommandKind::StopSlot:
        if (command.target <= 2 && slot_op(context, ENGINE_START_STOP_SLOT, command.target, false))
            control.active[command.target] = 0;
        return;
    case SoundCommandKind::SwitchVariant: switch_slots(control, context); return;
    case SoundCommandKind::SetVariantWord: control.mode = command.word; return;
    case SoundCommandKind::StopAll:
        for (std::uint64_t port = 0; port < 4; ++port) {
            run_engine_op(context, EngineOp{ENGINE_RELEASE_PORT, 0, 0, 0, port});
            run_engine_op(context, EngineOp{ENGINE_SILENCE_PORT, 0, 0, 0, port});
            run_engine_op(context, EngineOp{ENGINE_SET_PORT_LEVEL, 0, 0, 0, port});
        }
        for (std::size_t s = 0; s < 3; ++s) {
            const bool started = s == 0 ? control.active[0] != 0 : control.active[s] == 1;
            if (started && slot_op(context, ENGINE_START_STOP_SLOT, s, false)) control.active[s] = 0;
        }
        return;
    default: return;
    }
}

}  // namespace ostwend::audio
