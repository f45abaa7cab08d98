// Text entry: one 40-byte text event holding a command typed into the chat line, confirming a line, and the
// Tell completion over a book of 99 addresses. The goals on one core: under 1 microsecond per event, under 15
// per candidate search.

#include <benchmark/benchmark.h>

#include "fieldui/chat/chat_channels.hpp"
#include "fieldui/chat/text_entry.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/personal_menu.hpp"

#include <string>

namespace ostwend::fieldui {
namespace {

void BM_InsertTextInput(benchmark::State& state) {
    const std::string event = "/p meet me at the gate in five minutes!!";  // 40 bytes
    FieldUi ui;
    for (auto _ : state) {
        ui.chat.line = std::string();
        ui.chat_log.channel.channel = ChatChannel::Area;
        insert_text_input(ui, event);
        benchmark::DoNotOptimize(ui.chat.line);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * event.size()));
}
BENCHMARK(BM_InsertTextInput);

void BM_SubmitTextInput(benchmark::State& state) {
    FieldUi ui;
    const std::string text = "meet me at the gate in five minutes!!";
    for (auto _ : state) {
        ui.chat.line = text;
        ui.request = UiRequest{};
        benchmark::DoNotOptimize(submit_text_input(ui));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SubmitTextInput);

void BM_FindTellCandidates(benchmark::State& state) {
    const std::vector<MemberAddress> book = support::carded_book(99);
    ChatLog log;
    log.tell_query = std::string(state.range(0) == 0 ? "mem" : "member1");  // all 99 sorted, or 11
    for (auto _ : state) benchmark::DoNotOptimize(find_tell_candidates(log, book));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * book.size()));
}
BENCHMARK(BM_FindTellCandidates)->Arg(0)->Arg(1);

}  // namespace
}  // namespace ostwend::fieldui
