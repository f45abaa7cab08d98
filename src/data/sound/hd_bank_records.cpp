/*
 * Decodes the record types of a sound bank from byte slices, each starting at its record. Cursor
 * fields are read front to back, so the order of the assignments is the stored layout and must
 * stay as it is. RecordCursor notes a short slice and the readers test ok() after a run of reads,
 * while the wave record is read at fixed offsets. A slice may be longer than its record, and the
 * extra bytes are ignored.
 */
#include "data/sound/hd_bank_records.hpp"

#include <string>

namespace ostwend::data::sound {
namespace {

AssetError bank_error(const char* message) { return AssetError::format(std::string(SOUND_BANK_PREFIX) + message); }

// A front-to-back cursor whose every read fails with the record readers' own text.
class RecordCursor {
public:
    explicit RecordCursor(Bytes slice) : in_(slice) {}

    bool ok() const { return ok_; }
    // A short read returns 0 and leaves the position alone, so a later, narrower read can still
    // succeed: with one byte left, u16() fails but a following u8() does not. ok_ stays false all
    // the same.
    std::uint8_t u8() { return in_.remaining() >= 1 ? *in_.u8() : fail<std::uint8_t>(); }
    std::uint16_t u16() { return in_.remaining() >= 2 ? *in_.u16_le() : fail<std::uint16_t>(); }
    std::uint32_t u32() { return in_.remaining() >= 4 ? *in_.u32_le() : fail<std::uint32_t>(); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }

private:
    template <typename T>
    T fail() {
        ok_ = false;
        return T{};
    }

    ByteReader in_;
    bool ok_ = true;
};

}  // namespace

// Takes 20 bytes. After a failed read the fields can't be relied on, so s is returned only if ok()
// still holds.
std::expected<HdSplit, AssetError> read_hd_split(Bytes slice) {
    RecordCursor c{slice};
    HdSplit s;
    s.sample_set = c.i16();
    s.key_low = c.u8();
    s.key_crossfade = c.u8();
    s.key_high = c.u8();
    s.split_number = c.u8();
    s.bend_range_low = c.i16();
    s.bend_range_high = c.i16();
    s.key_follow_pitch = c.u8();
    s.key_follow_pitch_center = c.u8();
    s.key_follow_amp = c.u8();
    s.key_follow_amp_center = c.u8();
    s.key_follow_pan = c.u8();
    s.key_follow_pan_center = c.u8();
    s.volume = c.u8();
    s.pan = c.u8();
    s.transpose = c.u8();
    s.detune = c.u8();
    if (!c.ok()) return std::unexpected(bank_error("truncated record"));
    return s;
}

std::expected<HdProgram, AssetError> read_hd_program(Bytes slice) {
    RecordCursor c{slice};
    HdProgram p;
    p.split_offset = c.u32();
    p.split_count = c.u8();
    p.split_size = c.u8();
    p.volume = c.u8();
    p.pan = c.u8();
    p.transpose = c.u8();
    p.detune = c.u8();
    p.key_follow_pan = c.u8();
    p.key_follow_pan_center = c.u8();
    p.attributes = c.u8();
    p.reserved = c.u8();
    // The layout groups by field, not by LFO: every wave, then every start phase, and so on.
    // Merging these loops would put bytes in the wrong fields.
    for (auto& l : p.lfo) l.wave = c.u8();
    for (auto& l : p.lfo) l.start_phase = c.u8();
    for (auto& l : p.lfo) l.phase_random = c.u8();
    for (auto& l : p.lfo) l.cycle = c.i16();
    for (auto& l : p.lfo) l.pitch_depth = c.u16();
    for (auto& l : p.lfo) l.midi_pitch_depth = c.u16();
    for (auto& l : p.lfo) l.amp_depth = c.u8();
    for (auto& l : p.lfo) l.midi_amp_depth = c.u8();
    if (!c.ok()) return std::unexpected(bank_error("truncated record"));
    // split_offset counts from the start of the program's slice and must clear the head, or splits
    // would be read from the fields above. The stored size must match because the loop below steps
    // by HD_SPLIT_BYTES.
    if (p.split_offset < HD_PROGRAM_HEAD_BYTES || p.split_size != HD_SPLIT_BYTES)
        return std::unexpected(bank_error("unrecognized program split layout"));
    // Summed in 64 bits so that an offset near 0xFFFFFFFF does not wrap to a small end and pass
    // the test that keeps the subspans in range.
    const std::uint64_t end = std::uint64_t{p.split_offset} + HD_SPLIT_BYTES * std::uint64_t{p.split_count};
    if (end > slice.size()) return std::unexpected(bank_error("split list exceeds its program"));
    p.splits.reserve(p.split_count);
    for (std::size_t i = 0; i < p.split_count; ++i) {
        auto split = read_hd_split(slice.subspan(p.split_offset + i * HD_SPLIT_BYTES, HD_SPLIT_BYTES));
        if (!split) return std::unexpected(std::move(split.error()));
        p.splits.push_back(*split);
    }
    return p;
}

std::expected<HdSampleSet, AssetError> read_hd_sample_set(Bytes slice) {
    RecordCursor c{slice};
    HdSampleSet s;
    s.velocity_curve = c.u8();
    s.velocity_low = c.u8();
    s.velocity_high = c.u8();
    const std::uint8_t count = c.u8();
    if (!c.ok()) return std::unexpected(bank_error("truncated record"));
    s.samples.reserve(count);
    // A list cut short adds zeros, which the second ok() test discards: a count of 3 needs 4 + 6
    // bytes, so a 9-byte slice fails.
    for (std::size_t i = 0; i < count; ++i) s.samples.push_back(c.i16());
    if (!c.ok()) return std::unexpected(bank_error("truncated record"));
    return s;
}

std::expected<HdSample, AssetError> read_hd_sample(Bytes slice) {
    // A sample has a fixed length, so it is tested before reading; the fields below take 42 bytes.
    if (slice.size() < HD_SAMPLE_BYTES) return std::unexpected(bank_error("truncated record"));
    RecordCursor c{slice};
    HdSample s;
    s.vag_index = c.i16();
    s.velocity_low = c.u8();
    s.velocity_crossfade = c.u8();
    s.velocity_high = c.u8();
    s.velocity_follow_pitch = c.u8();
    s.velocity_follow_pitch_center = c.u8();
    s.velocity_follow_pitch_curve = c.u8();
    s.velocity_follow_amp = c.u8();
    s.velocity_follow_amp_center = c.u8();
    s.velocity_follow_amp_curve = c.u8();
    s.base_note = c.u8();
    s.detune = c.u8();
    s.pan = c.u8();
    s.group = c.u8();
    s.priority = c.u8();
    s.volume = c.u8();
    s.reserved = c.u8();
    s.adsr1 = c.i16();
    s.adsr2 = c.i16();
    s.key_follow_attack = c.u8();
    s.key_follow_attack_center = c.u8();
    s.key_follow_decay = c.u8();
    s.key_follow_decay_center = c.u8();
    s.key_follow_sustain = c.u8();
    s.key_follow_sustain_center = c.u8();
    s.key_follow_release = c.u8();
    s.key_follow_release_center = c.u8();
    s.key_follow_sustain_level = c.u8();
    s.key_follow_sustain_level_center = c.u8();
    s.pitch_lfo_delay = c.i16();
    s.pitch_lfo_fade = c.i16();
    s.amp_lfo_delay = c.i16();
    s.amp_lfo_fade = c.i16();
    s.lfo_attributes = c.u8();
    s.spu_attributes = c.u8();
    if (!c.ok()) return std::unexpected(bank_error("truncated record"));
    return s;
}

std::expected<HdVagInfo, AssetError> read_hd_vag_info(Bytes slice) {
    if (slice.size() <= 6) return std::unexpected(bank_error("truncated record"));
    // The flag is judged before the full length, so a 7-byte slice with flag 2 reports the flag,
    // not truncation. The test above makes byte 6 readable.
    if (slice[6] > 1) return std::unexpected(bank_error("unrecognized wave-loop flag"));
    if (slice.size() < HD_VAG_INFO_BYTES) return std::unexpected(bank_error("truncated record"));
    return HdVagInfo{.offset = load_le_u32(slice, 0),
                     .sample_rate = load_le_u16(slice, 4),
                     .looped = slice[6],
                     .reserved = slice[7]};
}

}  // namespace ostwend::data::sound
