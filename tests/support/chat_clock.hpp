#pragma once

// A chat clock the test sets by hand: the wall clock's time of day and the monotonic seconds.

#include "fieldui/chat/chat_types.hpp"

#include <optional>

namespace ostwend::support {

class FakeChatClock final : public fieldui::ChatClock {
public:
    std::optional<fieldui::ChatTimeOfDay> local_time_of_day() const override { return time; }
    double monotonic_seconds() const override { return seconds; }
    std::optional<fieldui::ChatTimeOfDay> time = fieldui::ChatTimeOfDay{13, 4, 5};
    double seconds = 100.0;
};

}  // namespace ostwend::support
