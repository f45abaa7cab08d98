/*
 * Cuts whole frames out of appended bytes: append grows one buffer, and next decodes at start_ and
 * moves start_ past each frame, so consumed bytes stay until a later append drops them.
 */
#include "protocol/codec/town_stream.hpp"

namespace ostwend::protocol {

void TownStream::append(std::span<const std::uint8_t> bytes) {
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ >= 4096) {
        // Erasing shifts the unread tail, so it waits until at least 4096 consumed bytes have
        // built up.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::expected<std::optional<TownFrame>, TownCodecError> TownStream::next() {
    const std::span<const std::uint8_t> pending = std::span(buffer_).subspan(start_);
    if (pending.size() < 4) return std::nullopt;
    const std::uint32_t length = town_frame_length(pending);
    if (length < TOWN_FRAME_MIN || length > TOWN_FRAME_MAX) {
        return std::unexpected(TownCodecError{TownCodecError::Kind::Message, "invalid frame length"});
    }
    if (pending.size() - 4 < length) return std::nullopt;
    auto frame = decode_town_frame(pending.subspan(4, length));
    // Moves on even when the body failed to decode.
    start_ += 4 + length;
    if (!frame) return std::unexpected(frame.error());
    return std::optional<TownFrame>(std::move(*frame));
}

}  // namespace ostwend::protocol
