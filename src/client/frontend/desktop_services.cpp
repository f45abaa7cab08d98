/*
 * Steps the title, desktop, top page and rankings screens and turns what they report into changes
 * on FrontendMode: screen moves, sounds, timed notices and account requests. A step passes the pad
 * to its screen, empties the screen's sound queue, takes its result once and then acts on it.
 * Rankings lie over the top page, and while mode.rankings is set the top page step hands its work
 * to them. A ranking request is sent with a marker, and a reply is accepted only when it matches
 * the marker in mode.pending.
 */
#include "client/frontend/frontend_mode.hpp"
#include "client/frontend/login_draw.hpp"

#include "desktop/anm.hpp"
#include "platform/logging.hpp"
#include "protocol/admission/request.hpp"
#include "protocol/identity/message.hpp"

#include <cstring>
#include <utility>

namespace ostwend::client {

namespace {

const platform::Logger& services_log() {
    static const platform::Logger log("ostwend_client::frontend");
    return log;
}

// The repeat bits are left out here; the rankings step reads them straight from the PadFrame.
desktop::ScreenPad screen_pad_of(const input::PadFrame& pad) {
    return desktop::ScreenPad{.pressed = pad.pressed, .released = pad.released, .held = pad.held};
}

void queue_sound(FrontendMode& mode, std::int32_t kind, std::uint32_t a) {
    SoundRequest request;
    request.kind = kind;
    request.a = a;
    mode.sound_requests.push_back(request);
}

void move_top_page_sounds(FrontendMode& mode, toppage::TopPage& page) {
    for (const std::uint32_t effect : page.sound_requests) queue_system_sound(mode, effect);
    page.sound_requests.clear();
}

/// The top page without menu input: the backdrop the rankings and the notices are drawn over.
draw::DrawList still_top_page(FrontendMode& mode) {
    if (!mode.resources.top_page) return {};
    toppage::TopPage& page = *mode.resources.top_page;
    draw::DrawList list = toppage::step_top_page(page, desktop::ScreenPad{});
    move_top_page_sounds(mode, page);
    // A result left by this step is thrown away, otherwise the next normal top page step would act
    // on it as a menu choice.
    page.result = toppage::TOP_PAGE_NO_RESULT;
    return list;
}

// Declared early because step_top_page_screen calls it. The later unnamed namespace is the same
// one within this source, so the definition matches.
void open_rankings(FrontendMode& mode, const input::PadFrame& pad, draw::DrawList& list);

void choose_character_selection(FrontendMode& mode) {
    // The conditions run left to right, so the list is requested only with a desktop service, on
    // the top page and with an identity. A failed request falls through to the checks below.
    if (mode.desktop_service && mode.screen == FrontendScreen::WorldTopPage && mode.identity &&
        request_character_list(mode))
        return;
    if (mode.screen == FrontendScreen::Login) return;  // the channel was closed: the session has ended
    post_timed_notice(mode, "SESSION REQUIRED");
}

}  // namespace

// A new notice replaces the one on show and restarts the count; notices are not queued.
void post_timed_notice(FrontendMode& mode, std::string_view text) {
    mode.notice = TimedNotice{.text = std::string(text), .steps = TIMED_NOTICE_STEPS};
}

void show_timed_notice(FrontendMode& mode, draw::DrawList& list) {
    if (!mode.notice.text) return;
    // Copied first, because resetting the notice below destroys the original text before it is
    // drawn.
    const std::string text = *mode.notice.text;
    // The text is drawn on the last step too. A count of 3 goes 3 to 2, 2 to 1, then is cleared,
    // giving three drawings in all.
    if (mode.notice.steps < 2) {
        mode.notice = TimedNotice{};
    } else {
        --mode.notice.steps;
    }
    append_draw_list(list, draw_message_lines(mode, {text}));
}

void apply_title_actions(FrontendMode& mode) {
    if (!mode.resources.title) return;
    // All events are taken in one go, so the screen's list is empty again before any action runs.
    const std::vector<std::uint8_t> actions = std::exchange(mode.resources.title->events, {});
    for (const std::uint8_t action : actions) {
        switch (action) {
            case 0: post_timed_notice(mode, "OFFLINE"); break;
            case 1:
                // Only the title screen may open the login, so a second such action in the same
                // batch does nothing.
                if (mode.screen != FrontendScreen::Title) break;
                mode.screen = FrontendScreen::Login;
                mode.focus = 0;
                // A busy form keeps its status text, since that belongs to the work in progress.
                if (!mode.form.busy) set_form_status(mode, "");
                break;
            case 2:
            case 7: post_timed_notice(mode, "ZERE DEZEZU"); break;
            case 3: queue_system_sound(mode, 2); break;
            case 4: queue_system_sound(mode, 4); break;
            case 5: queue_sound(mode, 16, 0); break;
            case 6: queue_sound(mode, 13, 0); break;
            default: break;
        }
    }
}

draw::DrawList step_title_screen(FrontendMode& mode, const input::PadFrame& pad) {
    draw::DrawList list;
    if (mode.resources.title) {
        toppage::TitleScene& title = *mode.resources.title;
        list = toppage::step_title_menu(title, screen_pad_of(pad));
        mode.title_row = title.cursor;
    }
    // Actions are applied before the notice is drawn, so one posted here shows in this step. The
    // returned list is the title's even if the mode has just moved to the login.
    apply_title_actions(mode);
    show_timed_notice(mode, list);
    return list;
}

draw::DrawList step_desktop_screen(FrontendMode& mode, const input::PadFrame& pad) {
    draw::DrawList list;
    if (mode.resources.desktop) {
        desktop::DesktopScreen& desk = *mode.resources.desktop;
        list = desktop::draw_desktop_screen(desk, screen_pad_of(pad));
        // Each desktop sound kind maps to its own request kind, four apart: 0 becomes 2, 1 becomes
        // 6 and 2 becomes 10.
        for (const desktop::DesktopSound& sound : desk.sound_requests)
            queue_sound(mode, 4 * static_cast<std::int32_t>(sound.kind) + 2, sound.value);
        desk.sound_requests.clear();
        const std::uint8_t result = std::exchange(desk.result, desktop::DESKTOP_NO_RESULT);
        // Result 0 opens the top page, given a desktop service. Any other real result only posts a
        // notice, and DESKTOP_NO_RESULT does neither.
        if (result == 0) {
            if (mode.desktop_service && mode.screen == FrontendScreen::Desktop) {
                mode.screen = FrontendScreen::WorldTopPage;
                mode.character_list_step = 2;
                if (mode.resources.top_page) toppage::reset_top_page_menu(*mode.resources.top_page);
            } else {
                post_timed_notice(mode, "SESSION REQUIRED");
            }
        } else if (result != desktop::DESKTOP_NO_RESULT) {
            post_timed_notice(mode, "DESKTOP SERVICE");
        }
    }
    show_timed_notice(mode, list);
    return list;
}

draw::DrawList step_top_page_screen(FrontendMode& mode, const input::PadFrame& pad) {
    // Rankings come before everything else here, so the menu gets no input while they are open.
    if (mode.rankings) return step_rankings_screen(mode, pad);
    draw::DrawList list;
    if (mode.coming_soon) {
        list = still_top_page(mode);
        // Confirm or cancel closes the message. Both paths return before show_timed_notice, so a
        // running notice keeps its count until the message is gone.
        if ((pad.pressed & (mode.confirm_mask | frontend_cancel_mask(mode.confirm_mask))) != 0) {
            mode.coming_soon = false;
            queue_system_sound(mode, 19);
            mode.message_shown.clear();
            return list;
        }
        append_draw_list(list, draw_message_lines(mode, {"Coming Soon!"}));
        return list;
    }
    if (mode.resources.top_page) {
        toppage::TopPage& page = *mode.resources.top_page;
        list = toppage::step_top_page(page, screen_pad_of(pad));
        move_top_page_sounds(mode, page);
        switch (std::exchange(page.result, toppage::TOP_PAGE_NO_RESULT)) {
            case 0: choose_character_selection(mode); break;
            case 1: open_rankings(mode, pad, list); break;
            case 2:
                mode.session.reset();
                mode.identity.reset();
                mode.quit_request = true;
                break;
            // Only the flag is set now; the message itself is drawn from the next step on.
            case 3: mode.coming_soon = true; break;
            default: break;
        }
        // The list now holds the rankings' own drawing, so the top page notice is not added to it.
        if (mode.rankings) return list;
    }
    show_timed_notice(mode, list);
    return list;
}

namespace {

void open_rankings(FrontendMode& mode, const input::PadFrame& pad, draw::DrawList& list) {
    // Starts as an error, so a missing archive takes the same failure path as missing fonts or a
    // failed load. In each case the list is left alone and the caller shows the notice.
    std::expected<fieldui::RankingsScreen, std::string> made = std::unexpected(std::string("no DATA.BIN is open"));
    if (mode.resources.archive && mode.resources.fonts)
        made = fieldui::new_rankings_screen(*mode.resources.archive, *mode.resources.fonts);
    else if (mode.resources.archive)
        made = std::unexpected(std::string("no font set is loaded"));
    if (!made) {
        services_log().error("Lathrim Rankings assets could not be loaded: {}", made.error());
        post_timed_notice(mode, "Rankings could not be loaded.");
        return;
    }
    mode.rankings = std::move(*made);
    if (mode.resources.top_page) {
        toppage::TopPage& page = *mode.resources.top_page;
        desktop::select_animation(page.rankings_backdrop, page.scene, "ANM_xdtbak0a");
        desktop::select_animation(page.rankings_strap_in, page.scene, "ANM_xdtstra0");
        desktop::select_animation(page.rankings_strap_loop, page.scene, "ANM_xdtstra1");
        // The page outlives the rankings screen, so the flag is cleared on each opening to drop
        // what an earlier visit left.
        page.strap_in_done = false;
    }
    mode.message_shown.clear();
    // Replaces the top page drawing at once, so the step that opens the rankings already shows
    // them.
    list = step_rankings_screen(mode, pad);
}

// Builds the marker by which the reply is recognised: the board number for a list, the player key
// for a player.
PendingRequest rankings_marker(const fieldui::RankingRequest& request) {
    PendingRequest marker;
    if (request.kind == fieldui::RankingRequestKind::List) {
        marker.kind = PENDING_RANKINGS_PAGE;
        // The low byte goes first: board 300 is stored as 44 and 1. apply_rankings_page rebuilds
        // it in the same order, so both must change together.
        marker.data[0] = static_cast<std::uint8_t>(request.list_id);
        marker.data[1] = static_cast<std::uint8_t>(request.list_id >> 8);
    } else {
        marker.kind = PENDING_RANKED_PLAYER;
        // The marker's data must be at least as long as the player key, as the copy is sized by
        // the key.
        std::memcpy(marker.data.data(), request.player.data(), request.player.size());
    }
    return marker;
}

}  // namespace

// Call only while mode.rankings is set, as it is dereferenced without a check.
draw::DrawList step_rankings_screen(FrontendMode& mode, const input::PadFrame& pad) {
    fieldui::RankingsScreen& screen = *mode.rankings;
    fieldui::step_rankings(screen, pad.pressed, pad.repeat, mode.confirm_mask);
    for (const std::uint32_t cue : screen.cues) queue_system_sound(mode, cue);
    screen.cues.clear();

    const fieldui::RankingRequest issued = std::exchange(screen.issued, fieldui::RankingRequest{});
    if (issued.kind == fieldui::RankingRequestKind::Close) {
        // This destroys the object that screen refers to, so the branch must return without
        // touching screen again. The page is then drawn without input, and the closing press
        // cannot pick a menu entry.
        mode.rankings.reset();
        mode.message_shown.clear();
        if (mode.resources.top_page) toppage::reset_top_page_menu(*mode.resources.top_page);
        return still_top_page(mode);
    }
    if (issued.kind == fieldui::RankingRequestKind::List || issued.kind == fieldui::RankingRequestKind::Player) {
        protocol::AccountRequest request = protocol::requests::RankingBoardQuery{.board = issued.list_id};
        if (issued.kind == fieldui::RankingRequestKind::Player)
            request = protocol::requests::RankedPlayerQuery{.key = issued.player};
        // No reply will follow a request that was not sent, so a waiting screen is failed here
        // instead of waiting on.
        if (!send_account_request(mode, std::move(request), rankings_marker(issued)) &&
            screen.state == fieldui::RankingsState::Waiting) {
            screen.state = fieldui::RankingsState::Failed;
            screen.failed_player = issued.kind == fieldui::RankingRequestKind::Player;
        }
    }

    draw::DrawList list;
    // Lists are appended from back to front: backdrop, rankings, then the message.
    if (mode.resources.top_page) list = toppage::draw_rankings_backdrop(*mode.resources.top_page);
    append_draw_list(list, fieldui::draw_rankings(screen));
    // Picks the player or list wording. The pending kind covers the wait, and failed_player keeps
    // the choice after a failure.
    const bool player = screen.failed_player || screen.pending.kind == fieldui::RankingRequestKind::Player;
    if (screen.state == fieldui::RankingsState::Waiting) {
        append_draw_list(list, draw_message_lines(mode, {player ? "Retrieving player information..."
                                                                : "Retrieving ranking information..."}));
    } else if (screen.state == fieldui::RankingsState::Failed) {
        append_draw_list(list, draw_message_lines(mode, {player ? "Unable to retrieve player information."
                                                                : "Unable to retrieve ranking information."}));
    } else {
        mode.message_shown.clear();
    }
    return list;
}

bool apply_rankings_page(FrontendMode& mode, const protocol::responses::RankingPage& page) {
    const bool waited = mode.pending.kind == PENDING_RANKINGS_PAGE &&
                        (mode.pending.data[0] | mode.pending.data[1] << 8) == page.board;
    // A page that is not awaited or not accepted returns false and leaves the pending request in
    // place.
    if (!waited || !mode.rankings || !fieldui::accept_rankings_page(*mode.rankings, page)) return false;
    mode.pending = PendingRequest{};
    return true;
}

bool apply_ranked_player(FrontendMode& mode, const protocol::responses::RankedPlayer& player) {
    if (mode.pending.kind != PENDING_RANKED_PLAYER ||
        std::memcmp(mode.pending.data.data(), player.key.data(), player.key.size()) != 0)
        return false;
    // Cleared before the player is opened, so the request is over whether or not the presentation
    // succeeds.
    mode.pending = PendingRequest{};
    if (!mode.rankings || !mode.resources.archive) return false;
    auto opened = fieldui::open_ranked_player(*mode.rankings, *mode.resources.archive, player);
    if (!opened) {
        services_log().error("Lathrim ranked player presentation failed: {}", opened.error());
        fail_rankings_request(mode);
        // The reply was the awaited one and has been used up, so it counts as handled although the
        // screen now shows a failure.
        return true;
    }
    return *opened;
}

// Acts only on a waiting screen, so calling it with no rankings open or after an answer changes
// nothing. The pending kind is recorded to choose the failure text.
void fail_rankings_request(FrontendMode& mode) {
    if (!mode.rankings || mode.rankings->state != fieldui::RankingsState::Waiting) return;
    mode.rankings->state = fieldui::RankingsState::Failed;
    mode.rankings->failed_player = mode.rankings->pending.kind == fieldui::RankingRequestKind::Player;
}

}  // namespace ostwend::client
