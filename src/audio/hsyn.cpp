/*
 * Keeps the 48 voice numbers in fixed-size lists and advances their lifecycle once per tick.
 * Voices 0 to 23 belong to core 0 and the rest to core 1, with separate free, pending and sounding
 * lists for each core. synth_tick handles the port messages, writes the key-offs, starts the
 * pending voices that are quiet enough, writes the key-ons and refreshes the sounding voices.
 * Freeing and rerouting find a voice's channel lists through its slot's port and channel, so these
 * must not change while the voice is routed.
 */
#include "audio/hsyn.hpp"

#include "audio/spu.hpp"
#include "audio/voice_controls.hpp"
#include "audio/voice_playback.hpp"
#include "platform/logging.hpp"


namespace ostwend::audio {

// A full list ignores the new entry. The entries shift from the back, since source and target
// overlap.
void VoiceList::push_front(std::uint8_t v) {
    if (count_ == items_.size()) return;
    std::copy_backward(items_.begin(), items_.begin() + count_, items_.begin() + count_ + 1);
    items_[0] = v;
    ++count_;
}

void VoiceList::push_back(std::uint8_t v) {
    if (count_ < items_.size()) items_[count_++] = v;
}

// Drops the first match and closes the gap, so the others keep their order; an absent voice
// changes nothing.
bool VoiceList::remove(std::uint8_t v) {
    for (std::size_t i = 0; i < count_; ++i) {
        if (items_[i] != v) continue;
        std::copy(items_.begin() + i + 1, items_.begin() + count_, items_.begin() + i);
        --count_;
        return true;
    }
    return false;
}

bool VoiceList::contains(std::uint8_t v) const {
    return std::find(items_.begin(), items_.begin() + count_, v) != items_.begin() + count_;
}

Hsyn new_hsyn() {
    Hsyn h;
    // Allocation takes from the back, so the first voices handed out are 23, 22, ... and 47, 46, ...
    for (std::uint8_t v = 0; v < 24; ++v) {
        h.free_voices[0].push_back(v);
        h.free_voices[1].push_back(static_cast<std::uint8_t>(24 + v));
    }
    h.ports[0].priority_offset = 64;
    h.ports[0].voice_limit = 16;
    h.message_scratch.reserve(4096);
    return h;
}

void free_voice(Hsyn& hsyn, unsigned voice, bool to_free_list) {
    VoiceSlot& s = hsyn.slots[voice];
    const bool was_routed = s.routed;
    s.routed = false;
    HsynPort& owner = hsyn.ports[s.owner_port & 3];
    // The count is unsigned, so the test keeps it from wrapping below zero.
    if (owner.voice_count > 0) --owner.voice_count;
    const auto v = static_cast<std::uint8_t>(voice);
    if (was_routed)
        for (VoiceList& list : hsyn.ports[s.port & 3].channel_voices[s.channel & 15]) list.remove(v);
    // The voice leaves every core list before it may be added again below, so freeing it twice
    // leaves no duplicate entry.
    for (unsigned core = 0; core < 2; ++core) {
        hsyn.free_voices[core].remove(v);
        hsyn.pending_voices[core].remove(v);
        hsyn.sounding_voices[core].remove(v);
    }
    s.flags = 0;
    s.free_mark = 255;
    s.note_id = 255;
    // As allocation takes from the back, a voice freed to the front is reused after those already
    // waiting.
    if (to_free_list) hsyn.free_voices[voice / 24].push_front(v);
}

void route_voice(Hsyn& hsyn, unsigned voice, unsigned list) {
    VoiceSlot& s = hsyn.slots[voice];
    if (!s.routed) return;  // only routed voices have a channel to move within
    auto& lists = hsyn.ports[s.port & 3].channel_voices[s.channel & 15];
    const auto v = static_cast<std::uint8_t>(voice);
    for (VoiceList& l : lists) l.remove(v);
    // A list number above 2 is treated as 2.
    lists[list < 3 ? list : 2].push_front(v);
}

// The key-off bit is set here but written by synth_tick; for a voice stopped during the start
// pass, that is the next tick.
void stop_broken_voice(Hsyn& hsyn, unsigned voice) {
    hsyn.key_off_mask[voice / 24] |= 1u << (voice % 24);
    free_voice(hsyn, voice, true);
}

void report_synth_faults(Hsyn& hsyn) {
    if (hsyn.short_modulation_period_met && !hsyn.short_modulation_period_reported) {
        hsyn.short_modulation_period_reported = true;
        platform::Logger("ostwend_audio::hsyn").warn("{}", SHORT_MODULATION_PERIOD_TEXT);
    }
}

void synth_tick(Hsyn& hsyn, RegisterAccess& target) {
    for (unsigned port = 0; port < 4; ++port) {
        hsyn.message_scratch.clear();
        std::swap(hsyn.message_scratch, hsyn.ports[port].input);  // the buffers rotate, so ticks do not allocate
        run_port_messages(hsyn, port, hsyn.message_scratch, target);
    }

    for (unsigned core = 0; core < 2; ++core) {
        if (hsyn.key_off_mask[core] == 0) continue;
        target.write_switch(static_cast<std::uint16_t>(0x1600 | core), hsyn.key_off_mask[core]);
        hsyn.key_off_mask[core] = 0;
    }

    for (unsigned core = 0; core < 2; ++core) {
        // Works on a copy, because the loop refills the live list with the voices that must wait.
        // Going from the back takes the oldest first, and push_front then restores their order.
        VoiceList pending = hsyn.pending_voices[core];
        hsyn.pending_voices[core].clear();
        for (std::size_t i = pending.size(); i-- > 0;) {
            const std::uint8_t v = pending[i];
            // A stolen voice may still be releasing its previous sound; it starts once it has faded.
            if (target.read_param(voice_register(0x05, v)) < 1000) {
                if (!hsyn.slots[v].params) {
                    stop_broken_voice(hsyn, v);
                    continue;
                }
                start_voice(hsyn, v, target);
                hsyn.sounding_voices[core].push_front(v);
            } else {
                hsyn.pending_voices[core].push_front(v);
            }
        }
        if (hsyn.key_on_mask[core] != 0) {
            target.write_switch(static_cast<std::uint16_t>(0x1500 | core), hsyn.key_on_mask[core]);
            hsyn.key_on_mask[core] = 0;
        }
    }

    for (unsigned core = 0; core < 2; ++core) {
        const std::uint32_t end_flags = target.read_switch(static_cast<std::uint16_t>(0x1700 | core));
        // The copy keeps the loop steady should a refresh change the live list.
        const VoiceList sounding = hsyn.sounding_voices[core];
        for (std::size_t i = sounding.size(); i-- > 0;) refresh_voice(hsyn, sounding[i], end_flags, target);
    }
    hsyn.reclaim_armed = true;
}

}  // namespace ostwend::audio
