#pragma once

// The one entry point for typed text, erasing and confirming in the field UI's three edit fields (the chat line,
// the shortcut message and the Card description), with the chat commands /a, /p, /t and /w and the refusals
// they explain in the chat log.

#include "fieldui/chat/chat_types.hpp"

#include <span>
#include <string>
#include <string_view>

namespace ostwend::fieldui {

struct FieldUi;
struct MemberAddress;

inline constexpr std::size_t CHAT_LINE_LIMIT = 40;
inline constexpr std::size_t TELL_NAME_LIMIT = 16;
inline constexpr std::size_t SHORTCUT_MESSAGE_LIMIT = 20;
inline constexpr std::size_t CARD_DESCRIPTION_LIMIT = 60;

/// Direct input as text entry means it: the option or the experimental window.
bool chat_direct_input(const ChatLogLayout& layout);

/// Whether the shortcut message is being typed, the Card description edited, or any edit field is active.
bool shortcut_message_active(const FieldUi& ui);
bool card_description_editing(const FieldUi& ui);
bool text_entry_active(const FieldUi& ui);

/// Adds the printable ASCII bytes of one text event to the first active edit field; the rest are dropped.
void insert_text_input(FieldUi& ui, std::string_view text);
/// Removes the last character of the active edit field (the chat line's recipient entry first).
void erase_text_input(FieldUi& ui);
/// Confirms the active edit field and returns true; false when none is active.
bool submit_text_input(FieldUi& ui);

/// The modes' cancel: closes the chat line, keeps its text as the kept line and ends a recipient entry; false
/// when no line was open.
bool cancel_chat_entry(FieldUi& ui);
/// The next-Tell-candidate key: while the chat line is open in direct input with a recipient name being typed,
/// steps the candidate index round the candidates (not with none) and returns true; else false.
bool next_tell_candidate(FieldUi& ui);

/// The chat line's share of `insert_text_input`.
void type_chat_input(ChatLog& log, std::string& line, std::string_view text, bool direct_input,
                     std::span<const MemberAddress> addresses);
/// The chat line's share of `erase_text_input`.
void erase_chat_input(ChatLog& log, std::string& line);
/// True when the line, trimmed of trailing white space, is /a, /p, /w or /t and has been carried out.
bool parse_chat_command(ChatLog& log, std::string& line, bool direct_input);
/// True when a recipient entry was active, whether or not the name found a recipient.
bool resolve_tell_recipient(ChatLog& log, std::span<const MemberAddress> addresses);

}  // namespace ostwend::fieldui
