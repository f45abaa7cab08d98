#pragma once

// Draw accounting of the effect generators: a stream kept beside the value it started from, so that a test
// hands the stream to the code under test as it is and then asks how many draws that code made.

#include "data/effect/random_streams.hpp"

#include <cstdint>
#include <optional>

namespace ostwend::support {

/// The draws between two states of a stream, when the later one is reached within the limit.
std::optional<std::uint64_t> lcg_draws_between(const data::LcgStream& from, const data::LcgStream& to,
                                               std::uint64_t limit = 100000);
std::optional<std::uint64_t> mt19937_draws_between(const data::Mt19937& from, const data::Mt19937& to,
                                                   std::uint64_t limit = 10000);

template <class Stream>
struct CountedStream {
    Stream stream{};
    Stream start = stream;

    explicit CountedStream(const Stream& s) : stream(s), start(s) {}
    /// The draws since the start or the last mark; none when the stream is not ahead of it by a whole count.
    std::optional<std::uint64_t> draws() const {
        if constexpr (requires { stream.state; }) return lcg_draws_between(start, stream);
        else return mt19937_draws_between(start, stream);
    }
    void mark() { start = stream; }
};

using CountedLcg = CountedStream<data::LcgStream>;
using CountedMt19937 = CountedStream<data::Mt19937>;

}  // namespace ostwend::support
