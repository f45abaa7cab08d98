/*
 * Compares the primitives of two account screens with recorded text. dump turns a draw list into
 * one string per command, in drawing order, and expect_golden sets the result against lines
 * included from the golden files. Both tests start from skins loaded once from synthetic members
 * and fonts.
 */
#include "fieldui/account/login_screen.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/layer_dump.hpp"
#include "support/window_skins.hpp"

namespace ostwend::fieldui {
namespace {

std::vector<std::string> dump(const draw::DrawList& list) {
    std::vector<std::string> out;
    for (const draw::Cmd& c : list.cmds) out.push_back(support::dump_cmd(c));
    return out;
}

const AccountSkins& golden_skins() {
    static const AccountSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_golden", support::window_skin_members());
        return *load_account_skins(*archive, support::synthetic_font_bundle());
    }();
    return skins;
}

// The included lines must be quoted strings ending in a comma, the form expect_golden prints.
const std::vector<std::string> LOGIN_GOLDEN = {
#include "fieldui/goldens/login_screen.inc"
};
const std::vector<std::string> OK_CANCEL_GOLDEN = {
#include "fieldui/goldens/ok_cancel.inc"
};

// Printed in the form of the golden files when they differ, so that an intended change can be taken over.
void expect_golden(const std::vector<std::string>& actual, const std::vector<std::string>& golden) {
    if (actual == golden) return;
    std::string text;
    for (const std::string& line : actual) text += fmt::format("\"{}\",\n", line);
    ADD_FAILURE() << "primitives differ from the golden; now:\n" << text;
}

TEST(AccountGoldens, LoginScreenPrimitives) {
    LoginForm form;
    form.username = "wanderer";
    push_password_ascii(form.password, "pw");
    form.players_online = 7;
    form.status = "Bad \x01 byte";
    expect_golden(dump(draw_login_screen(golden_skins(), form, 0, 96, false, true)), LOGIN_GOLDEN);
}

// Drawing changes the cursor kept in the skins, so a copy is used and the shared set stays as
// loaded. The golden is the second frame, after the selection has gone from row 0 to row 1.
TEST(AccountGoldens, OkCancelPrimitives) {
    AccountSkins skins = golden_skins();
    draw_ok_cancel_dialog(skins, 0);
    expect_golden(dump(draw_ok_cancel_dialog(skins, 1)), OK_CANCEL_GOLDEN);
}

}  // namespace
}  // namespace ostwend::fieldui
