// decode_account_response over a mix of valid and corrupted messages of every response kind, and
// encode_account_request for every request kind. The goal is at least 200 MB/s of message bytes decoded on one
// core, with no allocation but the response's own (the counters report allocations per message).

#include "protocol/admission/request.hpp"
#include "protocol/admission/response.hpp"

#include "allocation_counter.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend::protocol;
using MessageBytes = std::vector<std::uint8_t>;

// Builds account response messages byte by byte, damages copies of them and times the decoder over
// the lot; a further benchmark times the encoder over a fixed list of requests. BenchWire appends
// to its buffer and returns itself, so a message reads as one chain of fields, and bench_message
// puts the common header in front of a body. Both decoding benchmarks take their input from
// bench_response_mix and build it before they first read the allocation counter, so the fixtures
// stay out of the per-message figure.
struct BenchWire {
    MessageBytes b;
    BenchWire& u8(std::uint8_t v) { b.push_back(v); return *this; }
    // Writes the high byte first: 300 is 0x012C and goes out as 0x01, 0x2C. u32 and u64 split
    // their value the same way, so the wider numbers are big-endian too.
    BenchWire& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v)); }
    BenchWire& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v)); }
    BenchWire& u64(std::uint64_t v) { return u32(static_cast<std::uint32_t>(v >> 32)).u32(static_cast<std::uint32_t>(v)); }
    BenchWire& fill(std::size_t n, std::uint8_t v) { b.insert(b.end(), n, v); return *this; }
    BenchWire& chars(std::string_view s) { for (char c : s) u8(static_cast<std::uint8_t>(c)); return *this; }
    // The length goes ahead of the characters in 16 bits, so a text must stay below 65,536 bytes
    // or the prefix no longer matches what follows.
    BenchWire& text(std::string_view s) { return u16(static_cast<std::uint16_t>(s.size())).chars(s); }
    BenchWire& raw(const MessageBytes& m) { b.insert(b.end(), m.begin(), m.end()); return *this; }
};

// The header is 17 bytes: four of magic, two fixed ones, the kind at index 6, the number 9 and
// nine characters of text. The tests on m[6] and on a size of 18 further down rest on this layout.
MessageBytes bench_message(std::uint8_t kind, const MessageBytes& body) {
    return BenchWire{}.chars("KVA2").u8(0).u8(0xA0).u8(kind).u8(9).chars("v0.1.423a").raw(body).b;
}

// One list entry of 46 bytes. The 3 ahead of "Ann" matches its length and takes one byte, where
// text() would write two, so another name may need another number.
MessageBytes bench_entry() {
    return BenchWire{}.u8(1).fill(16, 0x11).chars("1234-5678-C").u64(77).u8(3).chars("Ann").u16(300)
        .u8(1).u8(9).u8(2).u8(5).b;
}

std::vector<MessageBytes> bench_response_mix() {
    BenchWire list_reply;
    // The leading number counts the bytes after itself: 31 up to the end of the 16-byte fill, 8
    // for the u64, 3 for the single bytes around the entry and 46 for the entry, which makes 88. A
    // field added to the chain has to be added to this sum.
    list_reply.u32(31 + 8 + 3 + static_cast<std::uint32_t>(bench_entry().size())).chars("KVI2").u16(5).u8(129)
        .u64(1).fill(16, 0xA0).u64(500).u8(1).raw(bench_entry()).u8(0).u8(0);
    const MessageBytes session = BenchWire{}.fill(16, 1).u64(2).fill(32, 3).u64(4).u64(500).b;
    BenchWire ranking;
    ranking.u16(3).text("Weekly board of the bravest");
    // The 100 has to match the number of rows the loop writes. A row takes 2 + 2 + 18 = 22 bytes,
    // so the rows come to 2,200.
    ranking.u8(0).u8(100);
    for (int i = 0; i < 100; ++i) ranking.u16(static_cast<std::uint16_t>(i)).text("Ranked player name");
    std::vector<MessageBytes> mix = {
        bench_message(129, BenchWire{}.raw(session).u8(1).b),
        bench_message(130, BenchWire{}.u16(static_cast<std::uint16_t>(list_reply.b.size())).raw(list_reply.b).b),
        bench_message(131, BenchWire{}.u8(6).fill(42, 1).b),
        bench_message(132, BenchWire{}.fill(58, 1).b),
        bench_message(133, BenchWire{}.fill(40, 1).b),
        bench_message(134, {}),
        bench_message(135, BenchWire{}.raw(session).u16(static_cast<std::uint16_t>(list_reply.b.size()))
                               .raw(list_reply.b).u64(1).fill(32, 0).u16(2).u64(3).b),
        bench_message(136, {}),
        bench_message(137, {}),
        bench_message(138, {}),
        bench_message(139, BenchWire{}.u8(1).text("Sunken cave").u8(1).u16(90).b),
        bench_message(140, {}),
        bench_message(141, BenchWire{}.chars("ABCDEFGHJKLMN234").b),
        bench_message(142, {}),
        bench_message(143, BenchWire{}.chars("ZZZZ2222YYYY9999").b),
        bench_message(144, ranking.b),
        bench_message(145, BenchWire{}.fill(16, 3).text("Top").u8(1).u8(9).u8(2).u8(5).u16(5).u8(2).chars("hi")
                               .fill(58, 0).u8(1).b),
        bench_message(146, {}),
        bench_message(147, BenchWire{}.u32(2).b),
        bench_message(255, BenchWire{}.u8(1).u32(30).b),
    };
    // Corrupted copies: a flipped magic, a cut body, a bad trailing byte.
    const std::size_t valid = mix.size();
    // The bound is the size taken before the loop, because each pass adds to the same vector. The
    // 20 valid messages give 20 damaged ones, and the wrong magic below makes 41.
    for (std::size_t i = 0; i < valid; ++i) {
        MessageBytes cut = mix[i];
        // A message with an empty body is just the 17-byte header and gets an extra 0xFF; the
        // others lose their last byte, so kind 132 goes from 75 bytes to 74.
        if (cut.size() > 18) cut.resize(cut.size() - 1);
        else cut.push_back(0xFF);
        mix.push_back(std::move(cut));
    }
    MessageBytes magic = mix[0];
    magic[0] = 'X';
    mix.push_back(std::move(magic));
    return mix;
}

void BM_DecodeAccountResponse(benchmark::State& state) {
    const auto mix = bench_response_mix();
    std::size_t bytes = 0;
    for (const auto& m : mix) bytes += m.size();
    std::size_t before = allocation_count();
    for (auto _ : state) {
        for (const auto& m : mix) {
            auto response = decode_account_response(m);
            // Without this the compiler could drop a decode whose result nothing reads.
            benchmark::DoNotOptimize(response);
        }
    }
    // Read straight after the loop, so that storage for the counters set below is not counted as
    // decoding.
    const std::size_t allocations = allocation_count() - before;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["allocations_per_message"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * mix.size());
}
BENCHMARK(BM_DecodeAccountResponse);

// The same mix without the list-bearing kinds: every allocation left is a response's own text or list.
void BM_DecodeFixedResponses(benchmark::State& state) {
    std::vector<MessageBytes> fixed;
    // The damage leaves the kind byte alone, so a kept kind brings its damaged copy along, and 129
    // also the one with the wrong magic: nine kinds give 19 messages.
    for (auto& m : bench_response_mix())
        if (m[6] == 129 || m[6] == 132 || m[6] == 134 || m[6] == 142 || m[6] == 146 || m[6] == 147 || m[6] == 255 ||
            m[6] == 141 || m[6] == 143)
            fixed.push_back(std::move(m));
    std::size_t bytes = 0;
    for (const auto& m : fixed) bytes += m.size();
    const std::size_t before = allocation_count();
    for (auto _ : state)
        for (const auto& m : fixed) {
            auto response = decode_account_response(m);
            benchmark::DoNotOptimize(response);
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["allocations_per_message"] = static_cast<double>(allocation_count() - before) /
                                                static_cast<double>(state.iterations() * fixed.size());
}
BENCHMARK(BM_DecodeFixedResponses);

void BM_EncodeAccountRequest(benchmark::State& state) {
    Nonce nonce{};
    nonce.fill(7);
    const std::vector<AccountRequest> requests = {
        requests::Login{"player one", SecretBytes(std::string_view("correct horse"))},
        requests::OpaqueCredential{},
        requests::CharacterOperation{{.account_id = 1, .nonce = nonce,
                                      .body = identity::SaveCharacter{.name = "Mira"}}},
        requests::EmptyFour{},
        requests::AreaServerSwitch{.account_id = 1, .nonce = nonce, .area_server = 2},
        requests::AreaServerEntry{.area_server = 2},
        requests::EmptySeven{},
        requests::NamedValue{.user_name = "name"},
        requests::FieldTransfer{.area_server = 2, .location = {1, 2, 3}},
        requests::PreviousSessionQuery{},
        requests::PreviousSessionChoice{1},
        requests::CreateAccount{"new", SecretBytes(std::string_view("secret"))},
        requests::SetPassword{SecretBytes(std::string(64, 'p'))},
        requests::RankingBoardQuery{3},
        requests::RankedPlayerQuery{},
        requests::ReplaceSession{"again", SecretBytes(std::string_view("pw"))},
        requests::ServerStatusQuery{},
    };
    std::size_t bytes = 0;
    for (auto _ : state)
        for (const auto& r : requests) {
            auto message = encode_account_request(r);
            // The sum grows inside the timed loop, so it already covers all iterations and is not
            // multiplied by their number below. A request added to the list has to be one that
            // encodes, as the result is read without a check.
            bytes += message->size();
            benchmark::DoNotOptimize(message);
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_EncodeAccountRequest);

}  // namespace
