/*
 * Checks the account screens at three levels: the form's rules for typed text, submission and
 * status; the loading of skins from a synthetic archive, complete or with one member left out; and
 * the draw lists made from them. The form tests need no archive. The login and dialog drawing
 * tests share one loaded set of skins, copied where drawing moves the cursor, while the message
 * panel is built anew for its test.
 */
#include "fieldui/account/login_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"

namespace ostwend::fieldui {
namespace {

std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

LoginForm filled_form(std::string user, std::string_view password) {
    LoginForm form;
    form.username = std::move(user);
    push_password_ascii(form.password, password);
    return form;
}

// The limit counts characters kept, not characters read: ten spaces ahead of 70 letters still
// leave 66 letters.
TEST(LoginForm, UsernamesKeepOnlyPrintableNonSpaceCharacters) {
    struct Case {
        const char* name;
        std::string source;
        std::size_t limit;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"spaces and tabs skipped", "a b\tc", 66, "abc"},
        {"controls and high bytes skipped", "x\x01y\x7F\xC3\xA9z~", 66, "xyz~"},
        {"a long paste keeps the first 66", std::string(70, 'q'), 66, std::string(66, 'q')},
        {"skipped characters do not count", std::string(10, ' ') + std::string(70, 'w'), 66, std::string(66, 'w')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target;
        push_printable_ascii(target, c.source, c.limit);
        EXPECT_EQ(target, c.kept);
    }
}

// Spaces are allowed here, unlike in usernames. The first push leaves 4 bytes, so of the 300 that
// follow 252 fit before the size stops at 256.
TEST(LoginForm, PasswordsTakeThePrintableRangeUpToTheirBuffer) {
    protocol::SecretString password;
    push_password_ascii(password, "a b\x01\xFF~");
    EXPECT_EQ(text_of(password.bytes()), "a b~");
    push_password_ascii(password, std::string(300, 'z'));
    EXPECT_EQ(password.size(), 256u);
}

TEST(LoginForm, SubmissionRules) {
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        bool busy;
    };
    // A refusal leaves the form as it was, password included, and a busy form gets the same
    // message as one with an empty field.
    const std::vector<Case> refused = {
        {"no username", "", "pw", false},
        {"no password", "me", "", false},
        {"busy with both filled", "me", "pw", true},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        LoginForm form = filled_form(c.user, c.password);
        form.busy = c.busy;
        form.status = "before";
        const auto out = submit_login(form);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error(), "login handle and password are required");
        EXPECT_EQ(text_of(form.password.bytes()), c.password);
        EXPECT_EQ(form.status, "before");
        EXPECT_EQ(form.busy, c.busy);
    }
    LoginForm form = filled_form("player", "s3cret pass");
    // Taken before the submission so that the same memory can be read after it; an empty password
    // alone would not show that the bytes were overwritten.
    const std::uint8_t* buffer = form.password.bytes().data();
    const auto out = submit_login(form);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->username, "player");
    EXPECT_EQ(out->password, protocol::SecretBytes(std::string_view("s3cret pass")));
    EXPECT_TRUE(form.password.empty());
    EXPECT_EQ(buffer[0], 0);  // the form's copy is wiped
    EXPECT_TRUE(form.busy);
    EXPECT_EQ(form.status, "Connecting...");
}

// update_status_text acts only while the form is busy and keeps the password. set_status_text and
// mark_connected end the attempt: they clear busy and wipe the password, so progress text that
// arrives late changes nothing.
TEST(LoginForm, StatusUpdatesWipeThePasswordAndKeep160Characters) {
    LoginForm form = filled_form("me", "pw");
    form.busy = true;
    update_status_text(form, "Checking...");
    EXPECT_EQ(form.status, "Checking...");
    EXPECT_EQ(form.password.size(), 2u);
    set_status_text(form, std::string(200, 'm'));
    EXPECT_EQ(form.status, std::string(160, 'm'));
    EXPECT_FALSE(form.busy);
    EXPECT_TRUE(form.password.empty());
    update_status_text(form, "late progress");
    EXPECT_EQ(form.status, std::string(160, 'm'));
    push_password_ascii(form.password, "again");
    form.busy = true;
    mark_connected(form);
    EXPECT_EQ(form.status, "Connected");
    EXPECT_FALSE(form.busy);
    EXPECT_TRUE(form.password.empty());
}

// Row 0 is the box from y 246 to 274 and row 1 the one from 290 to 318, both from x 192 to 390,
// with the lower bounds inside and the upper ones outside. Row 2 means neither box.
TEST(LoginForm, PointerHitsTheMappedBoxes) {
    // The text scissor's 6/7 undoes the 7/6 of the GS rows, so the boxes land on the frame where they stand on
    // the desktop.
    struct Case {
        float x, y;
        std::uint8_t row;
    };
    const std::vector<Case> cases = {
        {192.0f, 246.0f, 0}, {389.9f, 273.9f, 0}, {390.0f, 250.0f, 2}, {191.9f, 250.0f, 2}, {200.0f, 274.0f, 2},
        {192.0f, 290.0f, 1}, {389.0f, 317.5f, 1}, {390.0f, 300.0f, 2}, {200.0f, 318.0f, 2}, {0.0f, 0.0f, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(login_row_at(c.x, c.y), c.row);
    }
}

TEST(AccountText, ServerTextIsCutToWholeCharactersThenMadePrintable) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain text", 40, "plain text"},
        {"caf\xC3\xA9!", 40, "caf?" "?!"},
        {"tab\there", 40, "tab?here"},
        {"\xE2\x82\xAC" "abc", 2, "???a"},
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(printable_text(c.text, c.max), c.shown);
    }
}

std::shared_ptr<const data::Archive> account_archive(std::string_view omit = {}) {
    return support::scanned_archive(omit.empty() ? "fieldui_account" : "fieldui_account_missing",
                                    support::window_skin_members(omit));
}

// Each case leaves out one member and expects the error to name it, before the empty font bundle
// matters. A complete load still leaves icon_sheet and window_sheet_2 unset.
TEST(AccountSkins, LoadInTheirOrderAndNameTheFirstMissing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"TEX_xskeybo0", "xskeybo0::TEX_xskeybo0"}, {"TEX_xwindo00", "xwindow::TEX_xwindo00"},
        {"TEX_xasc00", "xasc00::TEX_xasc00"}};
    for (const auto& [omit, named] : cases) {
        SCOPED_TRACE(omit);
        const auto made = load_account_skins(*account_archive(omit), {});
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error(), "Lathrim account UI resource " + named + " is missing or invalid");
    }
    const auto made = load_account_skins(*account_archive(), support::synthetic_font_bundle());
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(made->window_sheet && made->ascii_sheet && made->keyboard_sheet);
    EXPECT_FALSE(made->icon_sheet || made->window_sheet_2);
    const auto panel = new_message_panel(*account_archive("TEX_xwindo00"), {}, {});
    ASSERT_FALSE(panel.has_value());
    EXPECT_EQ(panel.error(), "Lathrim disconnect UI resource xwindow::TEX_xwindo00 is missing or invalid");
}

const AccountSkins& account_skins() {
    static const AccountSkins skins = *load_account_skins(*account_archive(), support::synthetic_font_bundle());
    return skins;
}

// The form is filled, so the empty list comes from the alpha and not from a lack of content.
TEST(LoginScreen, AlphaZeroIsAnEmptyList) {
    LoginForm form = filled_form("me", "pw");
    EXPECT_TRUE(draw_login_screen(account_skins(), form, 0, 0, false, false).cmds.empty());
}

TEST(LoginScreen, DrawsTheFocusedCaretOnlyWhileNotBusy) {
    LoginForm form = filled_form(std::string(30, 'u'), "12345678");
    form.status = "caf\xC3\xA9 \x01 status";  // server text with bytes the layout refuses
    const auto count = [&form](std::uint8_t focus) { return draw_login_screen(account_skins(), form, focus, 128, false, false).cmds.size(); };
    // Focus 2 is neither field and gives the base count; the caret then shows as exactly one more
    // command. The lambda holds the form by reference, so the busy flag set later reaches it.
    const std::size_t unfocused = count(2);
    EXPECT_EQ(count(0), unfocused + 1);
    EXPECT_EQ(count(1), unfocused + 1);
    form.busy = true;
    EXPECT_EQ(count(0), unfocused);
}

TEST(LoginScreen, EveryFrameTheSame) {
    LoginForm form = filled_form("player", "pw");
    form.players_online = 42;
    const auto a = draw_login_screen(account_skins(), form, 1, 64, true, false);
    const auto b = draw_login_screen(account_skins(), form, 1, 64, true, false);
    EXPECT_EQ(a, b);
    // Two empty lists would also be equal, so the content is checked as well.
    EXPECT_FALSE(a.cmds.empty());
    EXPECT_FALSE(a.textures.empty());
}

TEST(OkCancelDialog, TheCursorFollowsTheSelectedRow) {
    AccountSkins skins = account_skins();
    const auto first = draw_ok_cancel_dialog(skins, 0);
    EXPECT_FALSE(first.cmds.empty());
    EXPECT_EQ(skins.cursor.last_row, 0);
    draw_ok_cancel_dialog(skins, 1);
    EXPECT_EQ(skins.cursor.last_row, 1);
    // The ghost in use must stand on the new row; its y goes through host_single before it is
    // compared with a float.
    EXPECT_EQ(data::host_single(skins.cursor.ghosts[skins.cursor.current_ghost].y), 283.0f);
}

}  // namespace
}  // namespace ostwend::fieldui

namespace ostwend::fieldui {
namespace {

TEST(AccountMessage, HighlightTurnsTheTextYellow) {
    auto made = new_message_panel(*account_archive(), desktop::default_name_substitution(), support::synthetic_font_bundle());
    ASSERT_TRUE(made.has_value());
    MessagePanel panel = std::move(*made);
    const std::vector<std::uint8_t> line{'H', 'e', 'l', 'l', 'o'};
    desktop::open_message_window(panel.window, {line, std::nullopt, std::nullopt, std::nullopt}, panel.names);
    const auto text_colours = [](const draw::DrawList& list) {
        std::vector<std::array<std::uint8_t, 3>> out;
        // Text is picked out by its generated texture, and the first vertex stands for the colour
        // of the whole primitive. std::get throws on a command that is not a Prim, which fails the
        // test.
        for (const draw::Cmd& c : list.cmds) {
            const auto& p = std::get<draw::Prim>(c);
            if (p.state.texture && std::holds_alternative<draw::GeneratedTexture>(*p.state.texture))
                out.push_back({p.vertices[0].rgba[0], p.vertices[0].rgba[1], p.vertices[0].rgba[2]});
        }
        return out;
    };
    // These frames are thrown away to move the panel on before the two that are compared. Those
    // must hold the same number of text primitives, so that a difference can only be one of
    // colour.
    for (int i = 0; i < 8; ++i) draw_account_message(panel, false);
    const auto plain = text_colours(draw_account_message(panel, false));
    const auto lit = text_colours(draw_account_message(panel, true));
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(plain.size(), lit.size());
    EXPECT_NE(plain, lit);
    // The glyphs turn yellow; their drop shadows stay grey.
    const std::array<std::uint8_t, 3> yellow{128, 128, 0};
    EXPECT_NE(std::find(lit.begin(), lit.end(), yellow), lit.end());
    EXPECT_EQ(std::find(plain.begin(), plain.end(), yellow), plain.end());
}

}  // namespace
}  // namespace ostwend::fieldui
