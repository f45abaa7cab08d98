#include "fieldui/account/login_screen.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"

namespace ostwend::fieldui {
namespace {

// One line a primitive: its texture (disc member and object, or generated id), the blend, the corners and the
// texel corners, the colour.
std::string prim_line(const draw::Cmd& cmd) {
    const auto& p = std::get<draw::Prim>(cmd);
    std::string texture = "-";
    if (p.state.texture) {
        if (const auto* d = std::get_if<draw::DiscTexture>(&*p.state.texture)) texture = fmt::format("{}:{}", d->member, d->texture);
        else if (const auto* g = std::get_if<draw::GeneratedTexture>(&*p.state.texture)) texture = fmt::format("run{}", g->id);
    }
    std::string line = fmt::format("{} b{}{}{}{}", texture, p.state.blend.a, p.state.blend.b, p.state.blend.c, p.state.blend.d);
    for (const draw::Vertex& v : p.vertices) line += fmt::format(" ({:g},{:g} {:g},{:g})", v.x, v.y, v.u, v.v);
    const auto& c = p.vertices[0].rgba;
    line += fmt::format(" #{:02x}{:02x}{:02x}{:02x}", c[0], c[1], c[2], c[3]);
    return line;
}

std::vector<std::string> dump(const draw::DrawList& list) {
    std::vector<std::string> out;
    for (const draw::Cmd& c : list.cmds) out.push_back(prim_line(c));
    return out;
}

const AccountSkins& golden_skins() {
    static const AccountSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_golden", support::window_skin_members());
        return *load_account_skins(*archive, support::synthetic_font_bundle());
    }();
    return skins;
}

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

TEST(AccountGoldens, OkCancelPrimitives) {
    AccountSkins skins = golden_skins();
    draw_ok_cancel_dialog(skins, 0);
    expect_golden(dump(draw_ok_cancel_dialog(skins, 1)), OK_CANCEL_GOLDEN);
}

}  // namespace
}  // namespace ostwend::fieldui
