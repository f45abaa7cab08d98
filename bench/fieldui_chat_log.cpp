// The chat log and the notification log at their limits: one more chat line into a full log, the rows of 400
// lines counted again (every count wraps each line), and the notification page of 200 entries laid out against a
// catalogue of the release's size.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/notices/notification_log.hpp"
#include "support/catalog_builder.hpp"

namespace ostwend::fieldui {
namespace {

// 200 chat and 200 System lines of a mixed length, as a busy evening leaves the log.
ChatLog full_chat_log() {
    ChatLog log;
    for (int i = 0; i < 200; ++i) {
        append_chat_line(log, ChatLineKind::Chat, ChatTarget{.channel = static_cast<ChatChannel>(i % 4)},
                         "Wanderer" + std::to_string(i % 7),
                         std::string(20 + (i * 37) % 110, 'a') + " the quick brown fox jumps", false);
        append_chat_line(log, ChatLineKind::System, {}, {}, "You acquired " + std::to_string(i) + " x Potion.", i % 3 == 0);
    }
    return log;
}

void BM_AppendChatLineAtTheLimit(benchmark::State& state) {
    ChatLog log = full_chat_log();
    const std::string text = "Anyone up for the tower tonight? Meet at the gate.";
    for (auto _ : state) {
        append_chat_line(log, ChatLineKind::Chat, ChatTarget{}, "Wren", text, false);
        benchmark::DoNotOptimize(log.lines.back());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendChatLineAtTheLimit);

// The same with the clocks held still: what the log itself costs without reading the local time.
class StillClock final : public ChatClock {
public:
    std::optional<ChatTimeOfDay> local_time_of_day() const override { return ChatTimeOfDay{12, 0, 0}; }
    double monotonic_seconds() const override { return 1.0; }
};

void BM_AppendChatLineAtTheLimitStillClock(benchmark::State& state) {
    static const StillClock clock;
    ChatLog log = full_chat_log();
    log.clock = &clock;
    const std::string text = "Anyone up for the tower tonight? Meet at the gate.";
    for (auto _ : state) {
        append_chat_line(log, ChatLineKind::Chat, ChatTarget{}, "Wren", text, false);
        benchmark::DoNotOptimize(log.lines.back());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendChatLineAtTheLimitStillClock);

void BM_CountVisibleChatRows(benchmark::State& state) {
    const ChatLog log = full_chat_log();
    for (auto _ : state) benchmark::DoNotOptimize(count_visible_chat_rows(log));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(log.lines.size()));
}
BENCHMARK(BM_CountVisibleChatRows);

const data::Catalog& release_size_catalog() {
    static const data::Catalog catalog = [] {
        std::vector<std::string> rows;
        for (std::uint16_t id = 0; id < 700; ++id) {
            rows.push_back(support::equipment_row(static_cast<std::uint8_t>(id % 10), id).text());
        }
        for (std::uint16_t id = 0; id < 600; ++id) {
            rows.push_back(support::item_row(static_cast<std::uint8_t>(10 + id % 5), id).text());
        }
        auto built = data::build_catalog(support::catalog_document(rows).text());
        if (!built) std::abort();
        return std::move(*built);
    }();
    return catalog;
}

void BM_LayoutNotificationLog(benchmark::State& state) {
    const data::Catalog& catalog = release_size_catalog();
    const ItemIconIndex icons = build_item_icon_index(catalog);
    NotificationLog log;
    for (int i = 0; i < 200; ++i) {
        const auto& name = i % 2 == 0 ? catalog.items[static_cast<std::size_t>(i * 3)].english_name
                                      : catalog.equipment[static_cast<std::size_t>(i * 3)].english_name;
        if (i % 9 == 0) push_keyword_notice(log, "Ember", 2);
        else push_notice(log, name, static_cast<std::uint32_t>(1 + i % 4));
    }
    for (auto _ : state) benchmark::DoNotOptimize(layout_notification_log(log, icons));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(log.entries.size()));
}
BENCHMARK(BM_LayoutNotificationLog);

}  // namespace
}  // namespace ostwend::fieldui
