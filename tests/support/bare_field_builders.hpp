#pragma once

// Builders of bare bodies (no model, no clips, no collider) that log nothing, for scenes a test builds without a
// place: statues, symbols and other players stand as their records alone.

#include "client/field/field_scene.hpp"

#include <memory>

namespace ostwend::support {

class BareStatues final : public client::StatueEffects {
public:
    std::expected<client::FieldStatue, std::string> load_statue_rows(const client::StatueUpdate& entry) override {
        client::FieldStatue statue;
        statue.update = entry;
        statue.kind = entry.kind;
        return statue;
    }
    void finish_emitter(std::uint64_t) override {}
};

class BareSymbols final : public client::SymbolBuilder {
public:
    std::expected<client::FieldSymbol, std::string> load_symbol_body(const client::SymbolUpdate& entry) override {
        client::FieldSymbol symbol;
        symbol.update = entry;
        return symbol;
    }
};

class BareRemoteBodies final : public client::RemoteBodyBuilder {
public:
    std::expected<client::RemoteBody, client::RemoteBodyError> build_remote_body(
        const client::AdmissionEntry& entry) override {
        client::RemoteBody body;
        body.character_class = entry.appearance[0];
        return body;
    }
};

/// Gives a scene without a place the bare builders.
inline void install_bare_builders(client::FieldScene& scene) {
    scene.statue_effects = std::make_unique<BareStatues>();
    scene.symbol_builder = std::make_unique<BareSymbols>();
    scene.remote_bodies = std::make_unique<BareRemoteBodies>();
}

}  // namespace ostwend::support
