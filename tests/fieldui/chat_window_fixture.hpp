#pragma once

// A field UI whose chat window draws on a fake clock, for the window's and the pointer's tests.

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/chat/chat_window.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/chat_clock.hpp"
#include "support/font_bundle.hpp"
#include "support/sprite_runs.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::fieldui {

inline const WindowSkins& window_test_skins() {
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_chat_window_skins", support::window_skin_members());
        auto made = load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }();
    return skins;
}

// A field UI whose chat runs on the fake clock, with the local identity set and the layout installed.
struct WindowUi {
    support::FakeChatClock clock;
    FieldUi ui;
    explicit WindowUi(ChatLogLayout layout) {
        ui.chat_log.clock = &clock;
        ui.local_identity = std::array<std::uint8_t, 16>{};
        ui.party_roster = std::vector<RosterMember>{};
        ui.windows.roster_received = true;
        apply_chat_view_options(ui, layout);
        ui.chat_log.page_rows = ui.chat_log.layout.visible_lines;
    }
    /// The frame's primitives, a text run's sprites one a primitive.
    std::vector<draw::Prim> draw() {
        desktop::Layers layers;
        draw_chat_log(ui, window_test_skins(), layers, std::nullopt);
        return support::single_sprite_prims(desktop::finish_layers(std::move(layers)));
    }
};

inline ChatLogLayout window_layout(bool experimental, float opacity, float scale) {
    ChatLogLayout layout;
    layout.experimental_window = experimental;
    layout.direct_input = true;
    layout.always_show_input = true;
    layout.opacity = opacity;
    layout.scale = scale;
    layout.font = 1;
    layout.font_size = 8;
    layout.visible_lines = 4;
    layout.position = ChatPosition::Custom;
    layout.x = 20.0f;
    layout.y = 120.0f;
    return layout;
}

}  // namespace ostwend::fieldui
