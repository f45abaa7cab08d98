/*
 * Builds a ChatText from wire bytes that pass the padding rule, and shows one as a string view
 * that ends before the padding.
 */
#include "protocol/chat.hpp"

#include "data/core/invariant.hpp"
#include "protocol/padded_text.hpp"

#include <algorithm>

namespace ostwend::protocol {

std::optional<ChatText> chat_text_from_wire(std::span<const std::uint8_t, CHAT_TEXT_BYTES> wire) {
    if (!padded_text_valid(wire)) return std::nullopt;
    ChatText text;
    std::ranges::copy(wire, text.bytes_.begin());
    return text;
}

std::string_view chat_text_as_str(const ChatText& text) {
    const auto bytes = text.bytes();
    // The view returned below points into text, so it must not outlive it.
    if (!padded_text_valid(bytes)) data::invariant_failure("chat text holds bytes outside its rule");
    return {reinterpret_cast<const char*>(bytes.data()), padded_text_length(bytes)};
}

}  // namespace ostwend::protocol
