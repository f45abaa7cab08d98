#pragma once

// A writer of SQ event streams: delta times as variable-length numbers, channel messages, tempo and
// end-of-track meta events, and the NRPN controller pairs that mark loop starts and ends.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ostwend::support {

class SequenceEvents {
public:
    /// A delta time as a variable-length number.
    SequenceEvents& delta(std::uint32_t ticks) {
        std::uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = static_cast<std::uint8_t>(ticks & 0x7F);
            ticks >>= 7;
        } while (ticks != 0);
        while (n-- > 0) bytes_.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
        return *this;
    }
    /// Raw bytes: a message (status and data bytes) or anything else.
    SequenceEvents& raw(std::initializer_list<std::uint8_t> b) {
        bytes_.insert(bytes_.end(), b);
        return *this;
    }
    /// A message followed by its delta time.
    SequenceEvents& event(std::initializer_list<std::uint8_t> message, std::uint32_t then) {
        return raw(message).delta(then);
    }
    SequenceEvents& tempo(std::uint32_t microseconds, std::uint32_t then) {
        return event({0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microseconds >> 16),
                      static_cast<std::uint8_t>(microseconds >> 8), static_cast<std::uint8_t>(microseconds)},
                     then);
    }
    SequenceEvents& end_of_track() { return raw({0xFF, 0x2F, 0x00}).delta(0); }
    /// Controller 99 = 0 then controller 6 = id on the channel, each with a zero delta except the last.
    SequenceEvents& loop_start(std::uint8_t channel, std::uint8_t id, std::uint32_t then) {
        const auto status = static_cast<std::uint8_t>(0xB0 | channel);
        return event({status, 99, 0}, 0).event({status, 6, id}, then);
    }
    /// Controller 99 = 1, controller 6 = id, controller 38 = count (0 loops for ever).
    SequenceEvents& loop_end(std::uint8_t channel, std::uint8_t id, std::uint8_t count, std::uint32_t then) {
        const auto status = static_cast<std::uint8_t>(0xB0 | channel);
        return event({status, 99, 1}, 0).event({status, 6, id}, 0).event({status, 38, count}, then);
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace ostwend::support
