// encode_native_text over 1 MiB of UTF-8: Japanese text (three-byte characters, two-byte output) and mostly-ASCII
// text. The goal is above 100 MB/s of UTF-8 input.

#include "data/tables/native_text.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string repeated_text(std::string_view piece, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += piece;
    return out;
}

void encode_bench(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto native = ostwend::data::encode_native_text(text);
        benchmark::DoNotOptimize(native);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_EncodeJapanese(benchmark::State& state) {
    static const std::string text = repeated_text("\u9023\u643A\u30B9\u30AD\u30EB\u304C\u767A\u52D5\u3057\u305F\uFF01\uFF71", 1 << 20);
    encode_bench(state, text);
}
BENCHMARK(BM_EncodeJapanese);

void BM_EncodeMostlyAscii(benchmark::State& state) {
    static const std::string text = repeated_text("Member Address \u2605 Lv 42 \u00D7 3, ", 1 << 20);
    encode_bench(state, text);
}
BENCHMARK(BM_EncodeMostlyAscii);

}  // namespace
