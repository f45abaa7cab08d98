#pragma once

// Reassembly of KVTN frames from a byte stream that arrives in arbitrary pieces.

#include "protocol/codec/town_frame.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::protocol {

class TownStream {
public:
    void append(std::span<const std::uint8_t> bytes);
    /// The next whole frame, none while more bytes are needed, or the failure. A length prefix outside the
    /// frame limits fails as soon as its four bytes are here. After a failure the stream is unusable.
    std::expected<std::optional<TownFrame>, TownCodecError> next();
    std::size_t buffered() const { return buffer_.size() - start_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
};

}  // namespace ostwend::protocol
