#pragma once

// Tell recipients and chat channels: which member addresses a typed recipient name offers, in which order, and
// the operations that set the chat input's destination and the text in front of it.

#include "fieldui/chat/chat_types.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ostwend::fieldui {

struct MemberAddress;

/// The addresses whose name words the Tell query's words each begin (ASCII case folded; every address without
/// a query): exact names first, then by lowered name and member code text, ties in list order.
std::vector<const MemberAddress*> find_tell_candidates(const ChatLog& log, std::span<const MemberAddress> addresses);

/// Makes the address with this id the Tell recipient; an id not in the list changes nothing.
void select_tell_recipient(ChatLog& log, const std::array<std::uint8_t, 16>& player_id,
                           std::span<const MemberAddress> addresses);

/// The destination of a chat panel button: the channel list closes and the Tell query ends.
void set_chat_channel(ChatLog& log, const ChatTarget& target);

/// "To: " and the query while a recipient is typed; the Tell recipient's name and ": " on the Tell channel (its
/// first word, at most 8 bytes, with condensed names); else empty.
std::string chat_input_prefix(const ChatLog& log, bool condense_names);

}  // namespace ostwend::fieldui
