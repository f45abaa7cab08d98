/*
 * Turns one request on a channel into a flat list of voice actions and leaves carrying them out to
 * the caller. The request kind first decides which of the three lists are walked; then each entry
 * there adds at most one action, in list order and entry order. An ACTION_END entry closes the
 * result, so a reader can stop at that code or use the count.
 */
#include "audio/voice_lifecycle.hpp"

namespace ostwend::audio {

VoiceActionList select_voice_actions(const VoiceRequest& request, const ChannelVoiceView& view) {
    VoiceActionList out;
    const auto push = [&out](std::uint8_t voice, std::uint8_t action, bool flag) {
        out.actions[out.count++] = {voice, action, flag};
    };
    for (std::size_t list = 0; list < 3; ++list) {
        // An unknown kind visits no list, so its result is the end entry alone.
        const bool visited = request.kind == REQUEST_NOTE_OFF          ? list == 0
                             : request.kind == REQUEST_SUSTAIN_RELEASE ? list == 1
                             : request.kind == REQUEST_RELEASE_ALL     ? list <= 1
                                                                       : request.kind <= REQUEST_LINKED_CHANNEL;
        if (!visited) continue;
        for (std::size_t i = 0; i < view.counts[list]; ++i) {
            const VoiceEntry& e = view.lists[list][i];
            const bool releasable = (e.flags & 0x8u) == 0;
            switch (request.kind) {
            case REQUEST_NOTE_OFF:
                if ((request.note != 255 && e.note != request.note) ||
                    (request.note_id != 255 && e.note_id != request.note_id))
                    break;
                if (request.sustain_down) push(e.voice, ACTION_HOLD, true);
                else push(e.voice, releasable ? ACTION_RELEASE : ACTION_FREE, releasable);
                break;
            case REQUEST_SUSTAIN_RELEASE:
                push(e.voice, releasable ? ACTION_RELEASE : ACTION_FREE, releasable);
                break;
            case REQUEST_RELEASE_ALL:
                push(e.voice, releasable ? ACTION_RELEASE : ACTION_FREE, false);
                break;
            case REQUEST_SILENCE_ALL:
                push(e.voice, ACTION_KEY_OFF_AND_FREE, true);
                break;
            case REQUEST_LINKED_CHANNEL:
                if (!e.linked || e.linked_channel != request.channel) break;
                // A voice in list 2 is already released, so it is freed without another key-off,
                // while the flag still follows the pending bit.
                push(e.voice, releasable && list < 2 ? ACTION_KEY_OFF_AND_FREE : ACTION_FREE, releasable);
                break;
            default: break;
            }
        }
    }
    // With at most 48 entries in a list, no more than 144 actions are pushed, which leaves the
    // last slot for this entry.
    out.actions[out.count] = {0, ACTION_END, false};
    return out;
}

}  // namespace ostwend::audio
