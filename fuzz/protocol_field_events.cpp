// Field event batches read from arbitrary bytes. A batch that is read holds at most 64 events, each of which must
// pass its own rules, and the reader stays inside the input.
#include "protocol/admission/field_events.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::protocol;
    BodyReader reader(std::span<const std::uint8_t>(data, size), 0);
    const auto events = decode_field_events(reader);
    if (reader.position() > size) std::abort();
    if (!events) return 0;
    if (events->size() > FIELD_EVENT_BATCH_LIMIT) std::abort();
    for (const FieldEvent& event : *events)
        if (!is_valid_field_event(event)) std::abort();
    return 0;
}
