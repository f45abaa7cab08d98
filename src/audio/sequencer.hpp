#pragma once

// The game's music sequencer: three slots that play SQ event streams in time, keep each channel's state across
// stop and restart, and deliver their messages to ports 1 to 3; the engine operations and the per-tick step.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::audio {

struct Hsyn;
class RegisterAccess;
struct SoundCommand;

inline constexpr std::size_t SLOT_BUFFER_BYTES = 1024;
inline constexpr std::uint32_t DEFAULT_TEMPO = 500'000;
/// One engine tick in a slot's accumulator units (microseconds x 128).
inline constexpr std::uint32_t ENGINE_TICK_UNITS = 533'376;
/// Events one engine tick may process in a slot, so neither a loop of zero length nor a tiny tempo over a
/// short loop can hold the audio thread; a slot that reaches it stops.
inline constexpr std::uint32_t MAX_EVENTS_PER_ENGINE_TICK = 100'000;

inline constexpr std::uint32_t SLOT_LOADED = 1u << 0;
inline constexpr std::uint32_t SLOT_PLAYING = 1u << 1;
inline constexpr std::uint32_t SLOT_ENDED = 1u << 2;

/// An output buffer of fixed capacity, so playing never allocates.
struct SlotBuffer {
    std::array<std::uint8_t, SLOT_BUFFER_BYTES> bytes{};
    std::uint16_t size = 0;
    std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
    friend bool operator==(const SlotBuffer& a, const SlotBuffer& b) {
        return a.size == b.size && std::equal(a.bytes.begin(), a.bytes.begin() + a.size, b.bytes.begin());
    }
};

struct SavedValue {
    std::uint16_t present = 0;
    std::uint16_t value = 0;
    friend bool operator==(const SavedValue&, const SavedValue&) = default;
};

/// The controllers a channel keeps besides bank and modulation, in the order a restart re-sends them.
inline constexpr std::array<std::uint8_t, 7> SAVED_CONTROLLERS = {2, 5, 7, 10, 11, 64, 65};

struct SequenceChannel {
    SavedValue program;
    SavedValue bank;        // controller 0
    SavedValue modulation;  // controller 1
    std::array<SavedValue, 7> controllers{};  // SAVED_CONTROLLERS
    SavedValue pitch_bend;  // first data byte | second << 8
    std::uint16_t routing_mask = 1;  // bit k: output buffer k
    std::uint8_t volume = 127;
    friend bool operator==(const SequenceChannel&, const SequenceChannel&) = default;
};

struct LoopPoint {
    std::uint64_t cursor = 0;  // just after the loop-start event
    std::uint32_t tick = 0;
    std::uint8_t running_status = 0;
    bool present = false;
    std::uint8_t loop_id = 0;
    bool counting = false;
    std::uint8_t remaining = 0;
    std::uint8_t saved_flags = 0;
    friend bool operator==(const LoopPoint&, const LoopPoint&) = default;
};

inline constexpr std::uint8_t NRPN_UNSET = 0xFF;

struct SequenceSlot {
    std::vector<std::uint8_t> data;  // a validated SQ file; events from byte 74
    std::array<SlotBuffer, 3> buffers{};  // buffer k goes to port k + 1
    std::array<SequenceChannel, 16> channels{};
    std::array<LoopPoint, 8> loops{};
    std::uint64_t cursor = 0;
    std::uint32_t current_tick = 0;
    std::uint32_t tempo = 0;  // microseconds per quarter note
    std::uint32_t flags = 0;  // SLOT_LOADED, SLOT_PLAYING, SLOT_ENDED
    std::uint32_t next_event_tick = 0;
    std::uint32_t tick_accumulator = 0;
    std::uint32_t tick_length = 0;  // floor(tempo x 128 / 480)
    // Parameter number MSB (99), data entry MSB (6), parameter number LSB (98), data entry LSB (38).
    std::array<std::uint8_t, 4> nrpn{NRPN_UNSET, NRPN_UNSET, NRPN_UNSET, NRPN_UNSET};
    std::uint16_t touched = 0;  // channels with events or re-sent state since the last release
    std::uint16_t slot_mask = 1;
    bool ready = false;
    std::uint8_t running_status = 0;
    friend bool operator==(const SequenceSlot&, const SequenceSlot&) = default;
};

struct SequencerControl {
    std::uint32_t mode = 0;  // 0, 1: a switch keeps the position; 2: it starts from tick 0
    std::array<std::uint8_t, 3> active{};   // the slot was started by a command
    std::array<std::uint8_t, 3> playing{};  // the slots' playing bits as of the last engine tick
    friend bool operator==(const SequencerControl&, const SequencerControl&) = default;
};

enum EngineOpKind : std::uint8_t {
    ENGINE_RESET_SLOT = 0,
    ENGINE_SEEK_SLOT = 1,
    ENGINE_START_STOP_SLOT = 2,
    ENGINE_RELEASE_PORT = 3,
    ENGINE_SILENCE_PORT = 4,
    ENGINE_SET_PORT_LEVEL = 5,
    ENGINE_PLAY_SLOTS = 6,
    ENGINE_ADMIT = 7,
};

struct EngineOp {
    std::uint8_t kind = ENGINE_RESET_SLOT;
    std::uint8_t flag = 0;
    std::uint16_t value = 0;
    std::uint32_t tick = 0;
    std::uint64_t index = 0;  // slot 0..2 or port 0..3
};

/// What the engine operations work on: the slots, the synthesizer driver and the processor it programs.
struct EngineContext {
    std::array<SequenceSlot, 3>& slots;
    Hsyn& hsyn;
    RegisterAccess& target;
};

/// Replaces the slot's contents with the sequence; true when it validated and the slot is loaded.
bool install_sequence(SequenceSlot& slot, std::span<const std::uint8_t> sequence, std::size_t slot_index);

/// Runs one engine operation; the result of the reset, seek and start-or-stop kinds (true for the others).
bool run_engine_op(EngineContext& context, const EngineOp& op);

/// One engine tick: publishes the playing bits, rewinds ended slots started by command, plays and admits.
void sound_engine_tick(SequencerControl& control, EngineContext& context);

/// The sequencer commands StartSlot, StopSlot, SwitchVariant, SetVariantWord and StopAll; others are ignored.
void apply_sequencer_command(SequencerControl& control, const SoundCommand& command, EngineContext& context);

namespace sequencer_detail {

/// Runs the events due at the slot's current tick (output: messages go to the buffers and loop ends jump);
/// true when it stopped at a later event, false when the slot must stop. events counts toward the tick's cap.
bool run_due_events(SequenceSlot& slot, bool output, std::uint32_t& events);

/// The same, reading every byte through the slot: the reference the engine's form is held to.
bool run_due_events_stepwise(SequenceSlot& slot, bool output, std::uint32_t& events);

/// One engine tick of the slot: its due events and the sequence ticks the tick's time holds, stopping the slot
/// where the events say so.
void play_tick(SequenceSlot& slot);

/// The same through run_due_events_stepwise and a division for every idle stretch: the reference form.
void play_tick_stepwise(SequenceSlot& slot);

}  // namespace sequencer_detail

}  // namespace ostwend::audio
