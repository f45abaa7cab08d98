#pragma once

// Field presentation seams that do nothing and log nothing, for runs that step the actors without effects.

#include "client/field/enemy_presentation.hpp"
#include "client/field/remote_players.hpp"

namespace ostwend::support {

class QuietEnemyEffects final : public client::EnemyPresentationEffects {
public:
    void reset_trails_and_breath(client::FieldEnemy&) override {}
    void pose_trails(client::FieldEnemy&, const data::NativeMat4&, bool) override {}
    void update_breath(client::FieldEnemy&, const data::NativeMat4&) override {}
    void emit_dust(const client::FieldEnemy&, const client::EnemyClipEvent&, std::uint32_t,
                   const data::NativeMat4&) override {}
    void spawn_hit_particle(const data::NativeVec4&) override {}
    void start_hit_effects(const client::FieldEnemy&, std::uint32_t, float) override {}
};

class QuietRemoteDust final : public client::RemoteRunningDust {
public:
    void running_dust(client::FieldRemotePlayer&, std::uint32_t, std::uint32_t, const std::array<float, 3>&, float,
                      std::uint32_t) override {}
};

}  // namespace ostwend::support
