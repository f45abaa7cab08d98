#pragma once

// A character's saved notification log coming back into the field UI: taken only for the character whose
// identity the field UI holds, its keyword entries tagged with their area server.

#include "fieldui/notices/notification_log.hpp"

#include <span>

namespace ostwend::data {
struct WordRow;
}

namespace ostwend::fieldui {

struct AreaWordTable;
struct FieldUi;

/// Tags every untagged entry whose text ends in " keyword" with the one area server whose part A, B or C words
/// hold the text before that suffix; a word that no server or several servers hold stays untagged. Any tag
/// counts one change of the log.
void resolve_keyword_notices(NotificationLog& log, const AreaWordTable& table, std::span<const data::WordRow> words);

/// Takes the loaded log in place of the field UI's when both carry the same identity or neither carries one
/// (its keyword entries tagged while the word tables are loaded), else drops it; either way the notification
/// menu closes on its first page.
void install_notification_log(FieldUi& ui, NotificationLog loaded);

}  // namespace ostwend::fieldui
