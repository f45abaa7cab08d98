// The chat window at its busiest: 200 lines under 20 visible rows with time stamps, the input row and the Tell
// popup open, in the Roboto Mono atlas; and the first build of both embedded fonts' atlases.

#include <benchmark/benchmark.h>

#include <string>

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/chat/chat_text.hpp"
#include "fieldui/chat/chat_window.hpp"
#include "fieldui/state/field_ui.hpp"

namespace ostwend::fieldui {
namespace {

// The draw benchmark fills one FieldUi before timing, then on each iteration moves a hand-driven
// clock forward, draws the chat log into layers and finishes those layers into a draw list. The
// clock gives a fixed 21:05:09 as the time of day, so time stamps do not depend on when the run
// happens, while its monotonic seconds are a public field the loop changes. The font benchmark
// shares none of this state and builds two atlases from their font files.
class BenchChatClock final : public ChatClock {
public:
    std::optional<ChatTimeOfDay> local_time_of_day() const override { return ChatTimeOfDay{21, 5, 9}; }
    double monotonic_seconds() const override { return seconds; }
    double seconds = 10.0;
};

void BM_DrawChatLogBusiest(benchmark::State& state) {
    BenchChatClock clock;
    FieldUi ui;
    // The log keeps the clock's address, so the clock is declared before ui and outlives it.
    ui.chat_log.clock = &clock;
    ui.local_identity = std::array<std::uint8_t, 16>{};
    ui.windows.roster_received = true;
    ui.party_roster = std::vector<RosterMember>{};
    ChatLogLayout layout;
    layout.font = 2;
    layout.visible_lines = 20;
    layout.timestamps = true;
    layout.direct_input = true;
    layout.font_size = 10;
    apply_chat_view_options(ui, layout);
    // Text length runs from 36 to 95 characters: for i = 1 it is 10 + 37 = 47 letters plus the 26
    // of the fixed ending, 73 in all.
    for (int i = 0; i < 200; ++i)
        append_chat_line(ui.chat_log, ChatLineKind::Chat, ChatTarget{.channel = static_cast<ChatChannel>(i % 3)},
                         "Wanderer" + std::to_string(i % 7),
                         std::string(10 + (i * 37) % 60, 'a') + " the quick brown fox jumps", false);
    for (int i = 0; i < 12; ++i) {
        MemberAddress address;
        address.name = "Rowan " + std::to_string(i);
        address.player_id.fill(static_cast<std::uint8_t>(i));
        ui.member_addresses.push_back(std::move(address));
    }
    ui.chat.line = std::string("/t ro");
    ui.chat.entry_fade = 128;
    ui.chat.caret_blink = 45;
    // The line is assigned directly above, so the query is set by hand to agree with its "ro".
    ui.chat_log.tell_query = "ro";
    const WindowSkins skins;
    desktop::Layers layers;
    draw::DrawList list;
    for (auto _ : state) {
        // One iteration stands for one frame at 60 a second.
        clock.seconds += 1.0 / 60.0;
        draw_chat_log(ui, skins, layers, std::nullopt);
        desktop::finish_layers_into(layers, list);
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawChatLogBusiest)->Unit(benchmark::kMicrosecond);

void BM_BuildBothChatFonts(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_chat_font(chat_font_file(1)));
        benchmark::DoNotOptimize(build_chat_font(chat_font_file(2)));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_BuildBothChatFonts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostwend::fieldui
