/*
 * Replaces the stored character list with a received one if the screen state and sequence number
 * permit it.
 */
#include "client/town/character_list_check.hpp"

#include <utility>

namespace ostwend::client {

bool accept_character_list(CharacterListRecord& stored, CharacterListRecord received) {
    const bool allowed = stored.screen_state == CHARACTER_LIST_SHOWN ||
                         (stored.screen_state == CHARACTER_LIST_WAITING && stored.allow_replacement != 0);
    // Equal numbers pass: with 5 stored, 5 and 6 are taken and 4 is refused.
    if (!allowed || received.sequence < stored.sequence) return false;  // the received buffers go with it
    stored.sequence = received.sequence;
    stored.buffers = std::move(received.buffers);
    stored.count = received.count;
    stored.sub_state = 3;
    stored.screen_state = CHARACTER_LIST_SHOWN;
    return true;
}

}  // namespace ostwend::client
