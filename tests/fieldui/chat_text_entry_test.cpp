/*
 * Runs text input through insert, erase and submit and checks where it ends up: the chat line, a
 * shortcut message or the card description. The chat line is tested with a table of scripts, each
 * played on a new FieldUi, comparing the line, channel, notices and outgoing request afterwards.
 * Results leave through the single request slot. The chat line and the card overwrite whatever the
 * slot holds, while a shortcut message waits until it is empty. The other tests cover that slot
 * rule, stepping through Tell candidates and the byte limits of each entry.
 */
#include "fieldui/chat/text_entry.hpp"

#include "fieldui/chat/chat_channels.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/shortcuts.hpp"
#include "fieldui/state/field_ui.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

// Fills the whole player id with one value so that addresses can be told apart by id; the member
// code is the same for all. Dereferencing the parse result relies on the literal being well
// formed.
MemberAddress entry_address(std::string name, std::uint8_t id) {
    MemberAddress a;
    a.name = std::move(name);
    a.player_id.fill(id);
    a.member_code = *protocol::parse_member_code("0000-0000-0");
    return a;
}

// One operation of a script: typed text, 'e' erase or 's' submit.
struct EntryOp {
    char kind;
    std::string text;
};
EntryOp typed(std::string t) { return {'t', std::move(t)}; }
const EntryOp ERASE{'e', {}};
const EntryOp SUBMIT{'s', {}};

// Keeps the log's order and skips other kinds, so sent or received chat cannot disturb the
// comparison of notices.
std::vector<std::string> system_lines(const ChatLog& log) {
    std::vector<std::string> out;
    for (const ChatLine& line : log.lines)
        if (line.kind == ChatLineKind::System) out.push_back(line.text);
    return out;
}

FieldUi entry_ui(bool direct) {
    FieldUi ui;
    ui.chat_log.layout.direct_input = direct;
    // Kay stands before Kayla Moss on purpose: "ka" matches both and picks Kay first, while "kayl"
    // leaves only Kayla Moss.
    ui.member_addresses = {entry_address("Kay", 1), entry_address("Kayla Moss", 2), entry_address("Bo", 3)};
    // An empty string is an open line with nothing typed; a line without a value would be closed.
    ui.chat.line = std::string();
    return ui;
}

TEST(TextEntry, ChatLineScripts) {
    constexpr auto AREA = ChatChannel::Area;
    constexpr auto PARTY = ChatChannel::Party;
    constexpr auto TELL = ChatChannel::Tell;
    // Exactly the 40 bytes a chat line can hold, so one more typed byte has to be dropped.
    const std::string full(40, 'x');
    struct Case {
        const char* name;
        bool direct;
        std::vector<EntryOp> ops;
        std::optional<std::string> line;  // none: closed
        ChatChannel channel;
        // The text expected in cancelled_line after the line closes; when unset it is not checked.
        std::optional<std::string> kept;
        std::vector<std::string> system;
        std::optional<std::string> sent;  // the text of request 9
        std::optional<std::string> recipient = std::nullopt;
    };
    // In the line, kept and sent columns {} means no value, while "" means an empty text, so
    // swapping them changes what a row expects. Erasing walks back through a Tell: from "/t k"
    // four erases give an empty name, "/t", "/" and "", yet the Tell stays pending until another
    // command replaces it. The split literal before "c" stops the compiler from reading that
    // letter as part of the hex escape.
    const Case cases[] = {
        {"/p and a word in one event", false, {typed("/p hello")}, "hello", PARTY, {}, {}, {}},
        {"a confirmed /a switches like typed", false, {typed("/w"), SUBMIT, typed("/a"), SUBMIT}, "", AREA, {}, {}, {}},
        {"upper case is no command", false, {typed("/A"), SUBMIT}, "/A", AREA, {},
         {"Unknown chat command. Use /a, /p, /t or /w."}, {}},
        {"two letters are no command", false, {typed("/ab "), SUBMIT}, "/ab ", AREA, {},
         {"Unknown chat command. Use /a, /p, /t or /w."}, {}},
        {"a leading space is chat text", false, {typed(" /a"), SUBMIT}, {}, AREA, " /a", {}, " /a"},
        {"/s has its own line", false, {typed("/say hi"), SUBMIT}, "/say hi", AREA, {},
         {"Area chat uses /a. Other commands: /p, /t, /w."}, {}},
        {"/t without direct input drops the name", false, {typed("/t Kay hi")}, "", AREA, {},
         {"Tell requires Direct Input in Chat options."}, {}},
        {"its notice goes out at confirm", false, {typed("/t Kay"), SUBMIT}, "", AREA, {},
         {"Tell requires Direct Input in Chat options.", "Tell requires Direct Input in Chat options."}, {}},
        {"the 41st byte is dropped", false, {typed(full + "y")}, full, AREA, {}, {}, {}},
        {"a space into a full line is dropped", false, {typed("/p" + std::string(38, 'x') + " ")},
         "/p" + std::string(38, 'x'), AREA, {}, {}, {}},
        {"control and non-ASCII bytes are dropped", false, {typed("a\tb\xc3\xa9\x7f" "c")}, "abc", AREA, {}, {}, {}},
        {"a blank line closes and sends nothing", false, {typed("/p"), typed(" "), typed("   "), SUBMIT}, {}, PARTY,
         "   ", {}, {}},
        {"a line is sent on its channel", false, {typed("/p hi there"), SUBMIT}, {}, PARTY, "hi there", {},
         "hi there"},
        {"erasing takes the last byte", false, {typed("abc"), ERASE, ERASE}, "a", AREA, {}, {}, {}},
        {"a Tell by name and space", true, {typed("/t kayl hi")}, "hi", TELL, {}, {}, {}, "Kayla Moss"},
        {"a Tell confirmed on the first candidate", true, {typed("/t ka"), SUBMIT, typed("yo"), SUBMIT}, {}, TELL,
         "yo", {}, "yo", "Kay"},
        {"a name with no match stays", true, {typed("/t zed"), SUBMIT}, "", AREA, {}, {"No matching member address."},
         {}},
        {"an empty name", true, {typed("/t "), SUBMIT}, "", AREA, {}, {"Type a Tell recipient's name first."}, {}},
        {"text while /t is unfinished", true, {typed("/t ka/x"), SUBMIT}, "/x", AREA, {},
         {"Unknown chat command. Use /a, /p, /t or /w."}, {}},
        {"plain text while /t is unfinished", true, {typed("/t ka"), ERASE, ERASE, ERASE, typed("x"), SUBMIT}, "/tx",
         AREA, {}, {"Unknown chat command. Use /a, /p, /t or /w."}, {}},
        {"erasing the empty name returns to /t", true, {typed("/t k"), ERASE, ERASE}, "/t", AREA, {}, {}, {}},
        {"then a space restarts the entry", true, {typed("/t k"), ERASE, ERASE, typed(" bo ")}, "", TELL, {}, {}, {},
         "Bo"},
        {"finish /t before plain text", true, {typed("/t k"), ERASE, ERASE, ERASE, ERASE, typed("x"), SUBMIT}, "x",
         AREA, {}, {"Finish /t or switch with /a, /p or /w."}, {}},
        {"/p ends a pending /t", true, {typed("/t k"), ERASE, ERASE, ERASE, ERASE, typed("/p ok"), SUBMIT}, {},
         PARTY, "ok", {}, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = entry_ui(c.direct);
        for (const EntryOp& op : c.ops) {
            // The whole string goes in as one input event, so a command and the text behind it
            // must be handled within a single call.
            if (op.kind == 't') insert_text_input(ui, op.text);
            else if (op.kind == 'e') erase_text_input(ui);
            else EXPECT_TRUE(submit_text_input(ui));
        }
        // Comparing the optionals tells a closed line from an open, empty one.
        EXPECT_EQ(ui.chat.line, c.line);
        EXPECT_EQ(ui.chat_log.channel.channel, c.channel);
        if (c.kept) EXPECT_EQ(ui.chat.cancelled_line, c.kept);
        // A notice can still be waiting when the script ends. Posting it here puts it in the log
        // behind those already there, so one comparison covers both.
        if (ui.chat_log.pending_notice) post_system_message(ui.chat_log, std::string(*ui.chat_log.pending_notice));
        EXPECT_EQ(system_lines(ui.chat_log), c.system);
        if (c.sent) {
            ASSERT_EQ(ui.request.kind, 9);
            EXPECT_EQ(protocol::chat_text_as_str(ui.request.chat), *c.sent);
            EXPECT_EQ(ui.request.chat_target.channel, static_cast<std::uint8_t>(c.channel));
            EXPECT_EQ(ui.chat_log.last_sent, ui.chat_log.channel);
        } else {
            // Without an expected text the slot must still be empty, which proves that switching
            // channel, failing or closing a blank line sends nothing.
            EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
        }
        if (c.recipient) {
            EXPECT_EQ(ui.chat_log.tell_recipient_name, *c.recipient);
            // The request must carry the id of the chosen member, not just show the right name in
            // the log.
            if (c.sent) EXPECT_EQ(ui.request.chat_target.tell, ui.chat_log.channel.player_id);
        }
    }
}

TEST(TextEntry, ChatLineOverwritesTheSlotAndCandidatesStep) {
    FieldUi ui = entry_ui(true);
    // The slot is already taken by another request, and sending a chat line replaces it with 9.
    ui.request.kind = 8;
    insert_text_input(ui, "hey");
    EXPECT_TRUE(submit_text_input(ui));
    EXPECT_EQ(ui.request.kind, 9);

    // The next-candidate key steps round the candidates while a name is typed; with none it still consumes.
    ui.chat.line = std::string();
    insert_text_input(ui, "/t ka");
    ASSERT_EQ(find_tell_candidates(ui.chat_log, ui.member_addresses).size(), 2u);
    EXPECT_TRUE(next_tell_candidate(ui));
    EXPECT_EQ(ui.chat_log.candidate_index, 1u);
    EXPECT_TRUE(next_tell_candidate(ui));
    EXPECT_EQ(ui.chat_log.candidate_index, 0u);
    // Third step: the index went 0, 1, 0 and is now 1 again, so the space that follows picks Kayla
    // Moss instead of the first match.
    EXPECT_TRUE(next_tell_candidate(ui));
    insert_text_input(ui, " ");
    EXPECT_EQ(ui.chat_log.tell_recipient_name, "Kayla Moss");
    EXPECT_FALSE(next_tell_candidate(ui));  // no name being typed

    // No address matches "zz". The key still reports itself handled, so it does not fall through
    // to something else, and the index stays 0.
    insert_text_input(ui, "/t zz");
    EXPECT_TRUE(next_tell_candidate(ui));
    EXPECT_EQ(ui.chat_log.candidate_index, 0u);
    // Cancelling drops the typed name as well as the line, leaving submit with nothing to act on.
    EXPECT_TRUE(cancel_chat_entry(ui));
    EXPECT_FALSE(ui.chat_log.tell_query);
    EXPECT_FALSE(submit_text_input(ui));  // nothing active

    // A space that finds the line full still runs the command test.
    ui.chat.line = "/w" + std::string(38, ' ');
    // "/w" and 38 spaces fill all 40 bytes, so this space is not stored. The command is still
    // recognised: the channel becomes World and the line is emptied.
    insert_text_input(ui, " ");
    EXPECT_EQ(ui.chat_log.channel.channel, ChatChannel::World);
    EXPECT_EQ(ui.chat.line, "");
}

TEST(TextEntry, ShortcutMessageAndCardDescription) {
    FieldUi ui;
    // The editor has to be at its message step, with the shortcuts page open, for typed text to
    // land in it.
    ui.shortcut_editor = ShortcutEditor{.step = SHORTCUT_STEP_MESSAGE, .slot = 6};
    ui.personal_page = PAGE_SHORTCUTS;
    insert_text_input(ui, "Heal\tme please, now quickly!");  // the 20th byte ends the event
    // The tab is dropped and does not count, so the "q" is the 20th byte and the rest of the event
    // is lost.
    EXPECT_EQ(ui.shortcut_editor->text, "Healme please, now q");
    erase_text_input(ui);
    EXPECT_EQ(ui.shortcut_editor->text, "Healme please, now ");
    ui.request.kind = 8;  // the slot is taken: nothing goes, the entry stays
    // Handled but not sent: submit returns true so the key is consumed, while the waiting request
    // and the editor's step stay untouched. The same submit works once the slot is empty.
    EXPECT_TRUE(submit_text_input(ui));
    EXPECT_EQ(ui.request.kind, 8);
    EXPECT_EQ(ui.shortcut_editor->step, SHORTCUT_STEP_MESSAGE);
    ui.request.kind = UI_REQUEST_EMPTY;
    EXPECT_TRUE(submit_text_input(ui));
    ASSERT_EQ(ui.request.kind, 7);
    EXPECT_EQ(ui.request.value, 6);
    EXPECT_TRUE(ui.windows.shortcut_change_waiting);
    // Sending leaves the message step and marks the change as waiting, but the text is kept in the
    // editor.
    EXPECT_EQ(ui.shortcut_editor->step, 0);
    EXPECT_EQ(ui.shortcut_editor->text, "Healme please, now ");
    // A leading 1 and then the 19 remaining characters; the array's other bytes are zero, so
    // leftovers behind the text would fail the comparison.
    std::array<std::uint8_t, SHORTCUT_ENTRY_BYTES> want{1, 'H', 'e', 'a', 'l', 'm', 'e', ' ', 'p', 'l', 'e',
                                                        'a', 's', 'e', ',', ' ', 'n', 'o', 'w', ' '};
    EXPECT_EQ(shortcut_entry_bytes(shortcut_entry_from_slot(ui.request.shortcut)), want);

    FieldUi card;
    card.windows.social_list.kind = SocialListKind::EditCard;
    card.card_edit = std::string(58, 'a');
    card.chat.caret_blink = 3;
    // The description holds 60 bytes. With 58 in place "b" and "c" fit and "d" is dropped.
    insert_text_input(card, "bcd");
    EXPECT_EQ(card.card_edit, std::string(58, 'a') + "bc");
    // Typing sets the caret's counter back to 60 from wherever it stood, here 3.
    EXPECT_EQ(card.chat.caret_blink, 60);
    card.request.kind = 8;
    EXPECT_TRUE(submit_text_input(card));
    // Unlike the shortcut message, the card does not wait for the slot: request 8 is replaced by
    // 10.
    EXPECT_EQ(card.request.kind, 10);
    // The edited text becomes the card's text on submit, and the edit view closes with it.
    EXPECT_EQ(card.card_text, card.card_edit);
    EXPECT_EQ(card.windows.social_list.kind, SocialListKind::None);
    EXPECT_EQ(card.events.back().value, SOUND_CURSOR);
}

}  // namespace
}  // namespace ostwend::fieldui
