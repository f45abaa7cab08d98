// Decoding the records inside the town and field state answers: a batch of 64 field events and a session snapshot
// grown to the message body limit. The goal is at least 200 MB/s of record bytes on one core.

#include "protocol/admission/field_events.hpp"
#include "protocol/admission/session_snapshot.hpp"

#include "support/account_records.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace ostwend::protocol;

void BM_DecodeFieldEventBatch(benchmark::State& state) {
    const auto batch = ostwend::support::random_field_event_batch(17, FIELD_EVENT_BATCH_LIMIT);
    for (auto _ : state) {
        BodyReader reader(batch, 0);
        auto events = decode_field_events(reader);
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch.size()));
    state.counters["batch_bytes"] = static_cast<double>(batch.size());
}
BENCHMARK(BM_DecodeFieldEventBatch);

// A valid snapshot with address book entries added until one more would pass the body limit.
std::vector<std::uint8_t> bench_records_full_snapshot() {
    SessionSnapshot s = ostwend::support::random_session_snapshot(5);
    s.addresses.clear();
    std::vector<std::uint8_t> bytes = ostwend::support::encode_session_snapshot_record(s);
    for (std::uint32_t seed = 0; s.addresses.size() < SNAPSHOT_ADDRESS_LIMIT; ++seed) {
        s.addresses.push_back({ostwend::support::random_member_card(seed), 1, true});
        auto grown = ostwend::support::encode_session_snapshot_record(s);
        if (grown.size() > ACCOUNT_BODY_LIMIT) break;
        bytes = std::move(grown);
    }
    return bytes;
}

void BM_DecodeSessionSnapshot(benchmark::State& state) {
    const auto bytes = bench_records_full_snapshot();
    {
        BodyReader check(bytes, 0);
        if (!decode_session_snapshot(check)) state.SkipWithError("the snapshot fixture does not decode");
    }
    for (auto _ : state) {
        BodyReader reader(bytes, 0);
        auto snapshot = decode_session_snapshot(reader);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["snapshot_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodeSessionSnapshot);

}  // namespace
