// Reading and writing the settings record, the work of every load and save.
#include "client/settings/settings.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace ostwend::client;

// Times the settings text in both directions: validate_settings on a saved record and on the
// default file, and serialize_settings on a record. The record made here sets a handful of fields
// and leaves the others at their defaults. Inputs are built before the loops, so their cost is not
// measured.
Settings full_settings() {
    Settings s;
    s.display_mode = DisplayMode::Borderless;
    s.exposure = 1.25f;
    s.player_status_scale = 0.75f;
    s.notification_routing = NotificationRouting{true, true, false, false, true, true, false};
    s.chat_log_x = 12.5f;
    s.chat_log_y = 300.0f;
    return s;
}

void BM_ValidateSavedSettings(benchmark::State& state) {
    // The declaration and the final newline are added around the serialized record, and they count
    // towards the bytes processed.
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + serialize_settings(full_settings()).value() + "\n";
    for (auto _ : state) benchmark::DoNotOptimize(validate_settings(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateSavedSettings);

void BM_ValidateDefaultFile(benchmark::State& state) {
    const std::string text = default_settings_text();
    for (auto _ : state) benchmark::DoNotOptimize(validate_settings(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateDefaultFile);

void BM_SerializeSettings(benchmark::State& state) {
    const Settings settings = full_settings();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto xml = serialize_settings(settings);
        // Adds up the length of each result, as the size is known only once the text is written.
        bytes += xml->size();
        benchmark::DoNotOptimize(xml);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SerializeSettings);

}  // namespace
