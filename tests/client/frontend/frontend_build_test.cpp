/*
 * Checks that build_frontend_mode turns a disc image and a member archive into a complete
 * FrontendMode, or stops with the text of the step that failed. The tests assemble both inputs
 * from synthetic parts through build_disc; the failure cases replace or remove one part and
 * compare the whole error. The other tests look at what the built mode holds: which font tables
 * are shared and which are owned, and whether its screens still step and draw after the image file
 * has been overwritten.
 */
#include "client/frontend/frontend_build.hpp"

#include "data/disc/disc_source.hpp"
#include "data/disc/release_data.hpp"
#include "desktop/font_text.hpp"
#include "data/core/sha256.hpp"
#include "support/archive_fixture.hpp"
#include "support/frontend_disc.hpp"
#include "support/iso_builder.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/screen_scenes.hpp"
#include "support/sound_disc.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::client {
namespace frontend_build_test {

using Members = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

/// The disc's programs, each replaceable for one case.
struct DiscFiles {
    // The defaults together make a disc that builds, so a case needs to change only the file it is
    // about.
    std::vector<std::uint8_t> main = support::default_sound_disc_files().main_executable;
    // Left empty, QUIL_01.ELF is not written to the image at all.
    std::optional<std::vector<std::uint8_t>> second = support::synthetic_quil_01();
    std::vector<std::uint8_t> gcmnf = support::synthetic_gcmnf();
};

/// The image and the archive written to files of their own, as the shell hands them over.
struct BuiltDisc {
    // Names the file that disc.source was opened over; the build takes the path and the source
    // side by side.
    std::filesystem::path image_path;
    FrontendDisc disc;
};

BuiltDisc build_disc(const std::string& name, const DiscFiles& files, const Members& members) {
    support::IsoBuilder iso;
    iso.label("LATHRIM").file("QUIL_00.ELF", files.main).file("DATA/GCMNF.PRG", files.gcmnf);
    if (files.second) iso.file("QUIL_01.ELF", *files.second);
    BuiltDisc built;
    // This call also fills image_path with the place where the image was written.
    auto source = support::source_over_bytes("frontend-build-" + name, iso.build().bytes, &built.image_path);
    built.disc = FrontendDisc{.source = std::move(source),
                              .admission = std::nullopt,
                              .archive = support::archive_of_members("frontend-build-archive-" + name, [&] {
                                  // The caller's list is const, so the suffix goes onto a copy.
                                  // The tests and the error texts use the bare names, such as
                                  // xwindow for the archive's xwindow.cmp.
                                  Members named = members;
                                  for (auto& m : named) m.first += ".cmp";
                                  return named;
                              }())};
    return built;
}

// Only the address and the first screen are set; the rest of the launch keeps its defaults.
FrontendLaunch launch(bool start_at_login = true) {
    return FrontendLaunch{.connection = {.address = *protocol::SocketAddress::parse("127.0.0.1:24801")},
                          .start_at_login = start_at_login};
}

// The bytes are moved into the matching member, so a name must occur only once in the set. A name
// that matches nothing leaves the set whole.
Members replaced(const std::string& member, std::vector<std::uint8_t> bytes) {
    Members members = support::frontend_archive_members();
    for (auto& m : members)
        if (m.first == member) m.second = std::move(bytes);
    return members;
}

// Leaves out the named member altogether, for the errors that report something not found, where
// replaced keeps the name and changes what is behind it.
Members without(const std::string& member) {
    Members members = support::frontend_archive_members();
    std::erase_if(members, [&](const auto& m) { return m.first == member; });
    return members;
}

TEST(FrontendBuild, BuildsEveryScreenAndStartsOnTheLoginForm) {
    // Both ways of starting must build the same resources; only the first screen differs.
    for (const bool at_login : {true, false}) {
        const BuiltDisc built = build_disc("whole", {}, support::frontend_archive_members());
        auto mode = build_frontend_mode(built.image_path, built.disc, launch(at_login));
        ASSERT_TRUE(mode.has_value()) << mode.error();
        // The first star opens the result and the second the pointer it holds, so the reference is
        // good only while mode lives.
        FrontendMode& m = **mode;
        EXPECT_EQ(m.screen, at_login ? FrontendScreen::Login : FrontendScreen::Title);
        EXPECT_EQ(m.disc_image_path, built.image_path);
        EXPECT_TRUE(m.resources.selector && m.resources.title && m.resources.desktop && m.resources.top_page &&
                    m.resources.account_skins && m.resources.message_panel && m.resources.fonts);
        EXPECT_EQ(m.pending.kind, PENDING_NONE);
        // launch() names none of these settings, so this pins the values a mode has when nothing
        // was asked for.
        EXPECT_EQ(m.settings.draw_distance, 24000.0f);
        EXPECT_EQ(m.settings.shadow_distance, 2000.0f);
        EXPECT_EQ(m.settings.visibility_options, 0x04040000u);
        EXPECT_FALSE(m.session || m.identity || m.notice.text);
        // Every holder shares the selector's glyph sheets; the front end's own set has the small menu font.
        const SelectorScene& selector = *m.resources.selector;
        // The pointers are compared, not the contents: a second copy with equal bytes would fail
        // here.
        EXPECT_EQ(m.resources.fonts->sheets.get(), selector.fonts.sheets.get());
        EXPECT_EQ(m.resources.account_skins->font.sheets.get(), selector.fonts.sheets.get());
        // The small font is the exception to the sharing. The front end has a table of its own,
        // which the account skins use as well, and the selector keeps another.
        EXPECT_NE(m.resources.fonts->small_font.get(), selector.fonts.small_font.get());
        EXPECT_EQ(m.resources.account_skins->font.small_font.get(), m.resources.fonts->small_font.get());
    }
}

TEST(FrontendBuild, EachStepsFailureEndsTheBuildWithItsText) {
    DiscFiles other_gcmnf;
    // One flipped bit keeps the size and changes the digest, which the expected text then computes
    // from these same bytes.
    other_gcmnf.gcmnf[100] ^= 1;
    DiscFiles no_second;
    no_second.second.reset();
    DiscFiles other_second;
    other_second.second->back() ^= 1;
    DiscFiles other_main;
    // A well-formed stand-alone program, but not the one expected, so the error reports its size
    // and fingerprint.
    other_main.main = support::synthetic_executable();
    support::TopPageSceneSpec no_panel;
    // The scene keeps its animations, so the selector's lookups for camera and background still
    // succeed and the later identity check is what refuses it.
    no_panel.panel_object = false;

    const auto scene_without = [](const char* animation) {
        // The top page's container with one animation renamed away.
        std::vector<std::uint8_t> bytes = support::top_page_member();
        // Only the last letter is overwritten, so ANM_xdtcame0 becomes ANM_xdtcameZ. The length
        // stays the same and nothing else in the container moves.
        const std::string name(animation);
        const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
        EXPECT_NE(at, bytes.end());
        *(at + static_cast<std::ptrdiff_t>(name.size()) - 1) = 'Z';
        return bytes;
    };
    // Each case spoils one input and leaves the others whole, so the text identifies the step that
    // read it. Where two steps would miss the same input, the one that runs first decides the
    // text, so changing the build order can change these expectations.
    const struct {
        const char* name;
        DiscFiles files;
        Members members;
        std::string error;
    } cases[] = {
        {"the overlay's digest", other_gcmnf, support::frontend_archive_members(),
         "format: Lathrim disc: unrecognized DATA/GCMNF.PRG SHA-256 " + data::sha256_hex(other_gcmnf.gcmnf)},
        {"no second executable", no_second, support::frontend_archive_members(), "QUIL_01.ELF: not found: QUIL_01.ELF"},
        {"another second executable", other_second, support::frontend_archive_members(),
         "QUIL_01.ELF: original Lathrim selector identity mismatch"},
        {"no selector palette", {}, replaced("xasc00", support::top_page_member()), "xasc00::CLT_xasc00 is missing"},
        {"no selector camera", {}, replaced("xdttopen0", scene_without("ANM_xdtcame0")),
         "xdttopen0: missing ANM_xdtcame0"},
        {"no selector background", {}, replaced("xdttopen0", scene_without("ANM_xdtbak0a")),
         "xdttopen0: missing ANM_xdtbak0a"},
        {"no window sheet", {}, without("xwindow"), "xwindow::TEX_xwindo00 is missing"},
        {"another main program", other_main, support::frontend_archive_members(),
         "QUIL_00.ELF fingerprint changed: 8308 bytes, FNV-1a 0xac5de2be2fa077af; expected 5247092 bytes, "
         "0x0666baf8cbd0740e"},
        {"no title", {}, without("titleo"), "Lathrim titleo: not found: titleo"},
        // The creation screens load before the title, so the name entry's sheets are missed first.
        {"no keyboard sheet", {}, without("xskeybo0"), "xskeybo0::TEX_xskeybo0 is missing"},
        {"no portrait placeholder", {}, without("xwin_f00"), "xwin_f00::TEX_xwin_f00 is missing"},
        {"no desktop", {}, without("xddesk01"), "not found: xddesk01"},
        {"a creation scene other than the release's", {}, replaced("xdttopen0", support::top_page_member(no_panel)),
         "xdttopen0: original Lathrim creation asset identity mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltDisc built = build_disc("fail", c.files, c.members);
        auto mode = build_frontend_mode(built.image_path, built.disc, launch());
        ASSERT_FALSE(mode.has_value());
        // The whole text is compared, prefix included, so rewording an error in any of these
        // loaders shows up here.
        EXPECT_EQ(mode.error(), c.error);
    }

    // An image that is not a disc: its path and the reader's text.
    std::filesystem::path path;
    auto source = support::source_over_bytes("frontend-build-not-a-disc", support::pattern_bytes(40000, 3), &path);
    // The archive can be null because the image is refused before anything is read from it.
    auto mode = build_frontend_mode(path, FrontendDisc{.source = source, .archive = nullptr}, launch());
    ASSERT_FALSE(mode.has_value());
    EXPECT_TRUE(mode.error().starts_with(path.string() + ": ")) << mode.error();
}

TEST(FrontendBuild, ACopyOfTheFontSetSharesItsTablesAndOwnsItsPalette) {
    const BuiltDisc built = build_disc("fonts", {}, support::frontend_archive_members());
    auto mode = build_frontend_mode(built.image_path, built.disc, launch());
    ASSERT_TRUE(mode.has_value()) << mode.error();
    const SelectorScene& selector = *(*mode)->resources.selector;
    // Copying the bundle copies its pointers, so the sheets, the small font and the extra sheet
    // stay the same objects, while the palette is held by value.
    desktop::FontBundle copy = shared_font_bundle(selector);
    EXPECT_EQ(copy.sheets.get(), selector.fonts.sheets.get());
    EXPECT_EQ(copy.small_font.get(), selector.fonts.small_font.get());
    EXPECT_EQ(copy.extra_sheet.get(), selector.fonts.extra_sheet.get());
    // Changing one byte of the copy is enough to show that the selector's palette is separate
    // storage.
    copy.palette[3] ^= 0xFF;
    EXPECT_NE(copy.palette, selector.fonts.palette);
    // The installation must point the copy at a new table. Writing through the shared pointer
    // would change the selector's font as well.
    ASSERT_TRUE(desktop::install_online_small_font(copy, std::vector<std::uint8_t>(desktop::SMALL_FONT_BYTES, 7)));
    EXPECT_NE(copy.small_font.get(), selector.fonts.small_font.get());
    // This would read 7 if the new glyphs had gone into the shared table.
    EXPECT_EQ((*selector.fonts.small_font)[0], 0x0B);
    EXPECT_EQ(copy.sheets.get(), selector.fonts.sheets.get());
}

TEST(FrontendBuild, NoScreenReadsTheDiscOnceBuilt) {
    const BuiltDisc built = build_disc("swap", {}, support::frontend_archive_members());
    auto mode = build_frontend_mode(built.image_path, built.disc, launch(false));
    ASSERT_TRUE(mode.has_value()) << mode.error();
    FrontendMode& m = **mode;
    // Another image in its place: any read of it from now on would fail.
    support::write_file(built.image_path.string(), support::pattern_bytes(40000, 5));
    // A day ahead, so that no players-online query falls due while the screens are stepped.
    m.next_query_time = m.services.now() + std::chrono::hours(24);
    m.desktop_service = true;
    for (const FrontendScreen screen : {FrontendScreen::Title, FrontendScreen::Login, FrontendScreen::Desktop,
                                        FrontendScreen::WorldTopPage, FrontendScreen::CharacterSelect}) {
        // Each screen is entered by setting it directly, with no login or menu input before it,
        // and only the character selection is marked as authenticated.
        m.screen = screen;
        m.authenticated = screen == FrontendScreen::CharacterSelect;
        for (int i = 0; i < 40; ++i) {
            // The single confirm press at step 10 makes each screen's answer to input run without
            // the disc too, not just its idle drawing.
            const draw::DrawList list = m.step(input::PadFrame{.pressed = i == 10 ? CIRCLE_CONFIRM_MASK : 0u});
            // Only the last step has to draw something. The message names the screen the round
            // began on, as the press may have led to another.
            if (i == 39) EXPECT_FALSE(list.cmds.empty()) << frontend_screen_name(screen);
        }
    }
}

}  // namespace frontend_build_test
}  // namespace ostwend::client
