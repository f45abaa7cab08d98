/*
 * Answers the cinematic programs' requests for random words from one of two sources, and turns an
 * object's command tail into a queued command. Native requests advance the generator; the others
 * spend an entry of a map held by reference, so its holder sees what was taken. A miss does not
 * stop the step: it yields 0 and leaves a fault until take_fault collects it.
 */
#include "client/effects/cinematic/world_callbacks.hpp"

#include <cstring>
#include <utility>

namespace ostwend::client {

std::uint32_t SpawnValueSource::next_cinematic_random(std::uint64_t owner, bool native) {
    if (native) return data::mt19937_next_u32(generator_);
    const auto it = transported_.find(owner);
    if (it == transported_.end() || !it->second.present) {
        // If owner 5 misses and then owner 9, the fault stays 5 and 9 is not recorded.
        if (!fault_) fault_ = owner;
        return 0;
    }
    it->second.present = false;
    return it->second.value;
}

void SpawnValueSource::next_cinematic_randoms(std::uint64_t owner, bool native, std::span<std::uint32_t> out) {
    if (native) data::mt19937_fill(generator_, out);
    else data::CinematicRandomSource::next_cinematic_randoms(owner, native, out);
}

std::optional<std::uint64_t> SpawnValueSource::take_fault() { return std::exchange(fault_, std::nullopt); }

std::uint32_t next_spawn_value(SpawnValueSource& source, std::uint64_t owner, bool native) {
    return source.next_cinematic_random(owner, native);
}

void emit_object_command(ObjectCommandEmitter& emitter, const ObjectCommandTail& tail) {
    const std::uint8_t selector = tail.block[0];
    data::CombatEffectCommand command;
    if (selector == 0) {
        command.fields = data::command::Impact0{emitter.parameter, emitter.element, emitter.point, tail.block[1],
                                                tail.block[2]};
    } else if (selector == 2) {
        std::int32_t hold = 0;
        // Copied bytewise because the block is a byte array with no alignment promised for a
        // 32-bit read; the word is taken in host byte order.
        std::memcpy(&hold, tail.block.data() + 4, sizeof hold);
        command.fields = data::command::Tint0{hold};
    } else {
        command.fields = data::command::Idle0{selector};
    }
    emitter.commands.push_back(std::move(command));
}

}  // namespace ostwend::client
