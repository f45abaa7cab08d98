/*
 * Reads a member card's text from a message body and hands it out as a string view. Both
 * directions go through card_description_valid.
 */
#include "protocol/social.hpp"

#include "data/core/invariant.hpp"

#include <algorithm>

namespace ostwend::protocol {
namespace {

bool card_description_valid(std::span<const std::uint8_t> bytes, std::size_t length) {
    // Must come first: first() and subspan() below need a length within the span.
    if (length > bytes.size()) return false;
    return std::ranges::all_of(bytes.first(length), [](std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }) &&
           std::ranges::all_of(bytes.subspan(length), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

std::expected<CardDescription, MessageError> read_card_description(BodyReader& reader) {
    auto length = reader.read_u8();
    if (!length) return std::unexpected(length.error());
    auto bytes = reader.read_raw(CARD_DESCRIPTION_BYTES);
    if (!bytes) return std::unexpected(bytes.error());
    if (*length > CARD_DESCRIPTION_BYTES || !card_description_valid(*bytes, *length))
        return std::unexpected(MessageError::InvalidText);
    CardDescription out;
    // The zero padding is copied too, so equal texts compare equal byte for byte.
    std::ranges::copy(*bytes, out.bytes_.begin());
    out.length_ = *length;
    return out;
}

// The view points into description and must not outlive it; a broken rule here is an invariant
// failure, not a read error.
std::string_view card_description_as_str(const CardDescription& description) {
    if (!card_description_valid(description.bytes(), description.length()))
        data::invariant_failure("card description holds bytes outside its rule");
    return {reinterpret_cast<const char*>(description.bytes().data()), description.length()};
}

}  // namespace ostwend::protocol
