/*
 * Steps a three-slot menu from pad masks and returns at most one report per call. step_slot_menu
 * first settles the states that ignore input, then cancel, then confirm and last the directions,
 * so only one of these acts in a step. Deleting takes the longest path: a choice, a question, a
 * second question with a deadline, a wait for the preview and then the report. The held direction
 * and repeat count carry over between calls, and cues pile up in the menu.
 */
#include "fieldui/account/slot_menu.hpp"

#include <algorithm>

namespace ostwend::fieldui {
namespace {

// Auto-repeat over a pair of directions; returns the direction that moves this frame, or 0.
std::uint32_t slot_repeat(SlotMenu& menu, std::uint32_t held, std::uint32_t pressed, std::uint32_t first,
                          std::uint32_t second) {
    // The first direction wins when both are held.
    const std::uint32_t direction = (held & first) != 0 ? first : (held & second) != 0 ? second : 0;
    if (direction == 0) {
        menu.held_direction = 0;
        menu.repeat_count = 0;
        return 0;
    }
    bool move = false;
    if (direction != menu.held_direction || (pressed & direction) != 0) {
        menu.held_direction = direction;
        menu.repeat_count = 0;
        move = true;
    } else {
        // A held direction moves at once, then at counts 20, 25, 30 and so on. The cap keeps the
        // 8-bit count from wrapping to 0; at 255 the test below stays true, as 235 % 5 is 0, so
        // from there it moves on each call.
        if (menu.repeat_count < 255) ++menu.repeat_count;
        move = menu.repeat_count >= 20 && (menu.repeat_count - 20) % 5 == 0;
    }
    if (!move) return 0;
    menu.cues.push_back(CUE_MOVE);
    return direction;
}

// Keeps the slot, cues and repeat state, unlike reset_slot_menu. The answer goes back to No, so
// the next question does not open on Yes.
void slot_reset_to_choosing(SlotMenu& menu) {
    menu.deadline.reset();
    menu.state = SlotState::Choosing;
    menu.answer = true;
    menu.option = false;
}

bool slot_question(SlotState s) {
    return s == SlotState::CreateQuestion || s == SlotState::StartOrDelete || s == SlotState::StartQuestion ||
           s == SlotState::DeleteQuestion || s == SlotState::DeleteCountdown || s == SlotState::LeaveQuestion;
}

}  // namespace

bool repeat_up_down(SlotMenu& menu, std::uint32_t held, std::uint32_t pressed) {
    return slot_repeat(menu, held, pressed, PAD_UP, PAD_DOWN) != 0;
}

void reset_slot_menu(SlotMenu& menu) {
    menu.text.clear();
    menu.cues.clear();
    menu.deadline.reset();
    menu.held_direction = 0;
    menu.state = SlotState::Choosing;
    menu.slot = 1;
    menu.answer = true;
    menu.option = false;
    menu.repeat_count = 0;
}

std::uint32_t countdown_seconds(const SlotMenu& menu, SlotClock::time_point now) {
    if (!menu.deadline || *menu.deadline <= now) return 0;
    // Rounding up means 0.1 seconds left still shows 1. The result reaches 0 exactly when
    // step_slot_menu begins to accept Yes, since both compare now with the same deadline.
    const auto left = std::chrono::ceil<std::chrono::seconds>(*menu.deadline - now).count();
    return static_cast<std::uint32_t>(std::min<std::int64_t>(left, 10));
}

SlotStep step_slot_menu(SlotMenu& menu, std::uint32_t held, std::uint32_t pressed, bool slot_occupied,
                        bool preview_ready, SlotClock::time_point now) {
    SlotStep out{.report = SlotReport::None, .slot = menu.slot};
    const SlotState s = menu.state;
    if (s == SlotState::DeleteAccepted) {
        // The accepted deletion waits here, deaf to input, until the preview is ready. Moving on
        // in the same step makes the report go out once.
        if (preview_ready) {
            menu.state = SlotState::DeleteRequested;
            out.report = SlotReport::Delete;
        }
        return out;
    }
    // Input cannot leave these two states; reset_slot_menu can.
    if (s == SlotState::StartChosen || s == SlotState::DeleteRequested) return out;

    bool confirm = (pressed & PAD_CONFIRM) != 0;
    // Only Yes is held back before the deadline; No and cancel work at any time. The dropped press
    // falls through, so a direction in the same step can still change the answer.
    if (s == SlotState::DeleteCountdown && !menu.answer && menu.deadline && now < *menu.deadline) confirm = false;
    if ((pressed & PAD_CANCEL) != 0) {
        if (s == SlotState::Choosing) {
            menu.cues.push_back(CUE_CANCEL);
            menu.answer = true;
            menu.state = SlotState::LeaveQuestion;
        } else {
            slot_reset_to_choosing(menu);
        }
        return out;
    }
    if (confirm) {
        // Leaves out just one case: Yes in CreateQuestion or DeleteQuestion pushes no cue here.
        const bool cue = s == SlotState::Choosing || s == SlotState::StartOrDelete || s == SlotState::StartQuestion ||
                         s == SlotState::DeleteCountdown || s == SlotState::LeaveQuestion || menu.answer;
        if (cue) menu.cues.push_back(CUE_CONFIRM);
        // Read before the switch because slot_reset_to_choosing sets answer back to No, and some
        // cases call it before they test yes.
        const bool yes = !menu.answer;
        switch (s) {
            case SlotState::Choosing:
                if (slot_occupied) {
                    menu.option = false;
                    menu.state = SlotState::StartOrDelete;
                } else {
                    menu.answer = true;
                    menu.state = SlotState::CreateQuestion;
                }
                break;
            case SlotState::CreateQuestion:
                slot_reset_to_choosing(menu);
                if (yes) out.report = SlotReport::Create;
                break;
            case SlotState::StartOrDelete:
                menu.answer = true;
                menu.state = menu.option ? SlotState::DeleteQuestion : SlotState::StartQuestion;
                break;
            case SlotState::StartQuestion:
                if (yes) {
                    menu.state = SlotState::StartChosen;
                    out.report = SlotReport::Start;
                } else {
                    slot_reset_to_choosing(menu);
                }
                break;
            case SlotState::DeleteQuestion:
                if (yes) {
                    // Back to No, so Yes has to be chosen a second time as well as waited for.
                    menu.answer = true;
                    menu.deadline = now + DELETE_COUNTDOWN;
                    menu.state = SlotState::DeleteCountdown;
                } else {
                    slot_reset_to_choosing(menu);
                }
                break;
            case SlotState::DeleteCountdown:
                if (yes) menu.state = SlotState::DeleteAccepted;
                else slot_reset_to_choosing(menu);
                break;
            case SlotState::LeaveQuestion:
                slot_reset_to_choosing(menu);
                if (yes) out.report = SlotReport::Leave;
                break;
            default: break;
        }
        return out;
    }
    if (s == SlotState::Choosing) {
        const std::uint32_t d = slot_repeat(menu, held, pressed, PAD_LEFT, PAD_RIGHT);
        // Adding 2 steps left without going negative: 1 becomes 0 and 0 becomes 2, whereas (0 - 1)
        // % 3 is -1 in C++.
        if (d == PAD_LEFT) menu.slot = static_cast<std::uint8_t>((menu.slot + 2) % 3);
        if (d == PAD_RIGHT) menu.slot = static_cast<std::uint8_t>((menu.slot + 1) % 3);
        out.slot = menu.slot;
    } else if (slot_question(s)) {
        // With two choices, up and down both simply flip the current one.
        if (repeat_up_down(menu, held, pressed)) {
            if (s == SlotState::StartOrDelete) menu.option = !menu.option;
            else menu.answer = !menu.answer;
        }
    }
    return out;
}

}  // namespace ostwend::fieldui
