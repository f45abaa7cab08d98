#pragma once

// What the account test server reads and writes: the town and field state reports decoded in full from the
// client's messages, and whole response messages for the admission and area-state kinds.

#include "protocol/admission/response.hpp"
#include "protocol/admission/state_report.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace ostwend::support {

using StateReport = std::variant<protocol::requests::TownStateReport, protocol::requests::FieldStateReport>;

/// A whole request message of kind 9 or 11, every field read back; none for another kind, a broken header or
/// body, or bytes left over.
std::optional<StateReport> decode_state_report_message(std::span<const std::uint8_t> message);

/// The response's header (magic, version, kind, release) and body, for kinds 133, 136, 137, 138 and 140; none
/// for the others.
std::optional<std::vector<std::uint8_t>> encode_area_response_message(const protocol::AccountResponse& response);

/// The identity reply bytes of a retained character (identity kind 131), its fields as they are.
std::vector<std::uint8_t> encode_retained_identity_reply(std::uint64_t account_id, const protocol::Nonce& nonce,
                                                         const protocol::identity::RetainedCharacter& character);
std::vector<std::uint8_t> encode_retained_field_body(const protocol::responses::RetainedField& field);

/// The pages of one town snapshot: count players split 32 to a page, first and last flags set, the session
/// snapshot, outcome and holdings of the sample state on each; at least one page.
std::vector<protocol::responses::TownState> town_snapshot_pages(std::uint32_t seed, std::size_t count,
                                                                std::uint32_t snapshot_tick, std::uint32_t echo_value);

}  // namespace ostwend::support
