#pragma once

// The account server's side of a whole play session, for runs of the real program: the login, the character
// list and its changes, the selection, the area server's admission, the root town, the town's and the field's
// state answers and a generated field, answered by request kind over any number of connections. The player
// arrives at the first town's item shop with one item in its bag; a sale or purchase the town reports is done;
// a second client's character walks to and fro in front of the shop. Once the player
// has walked in the town and stands, a town answer allows a warp into the synthetic disc's surface field; a
// field report asking to go back to its area server gets the Gate Out allowed. Once the player has walked in the
// field and stands, a treasure chest is listed in front of it; a report asking to open it gets the chest's item
// into the bag. Soon after the arrival in the field an enemy stands ahead of the player, aside of its walk,
// strikes at it, casts a spell at it and leaves before the player walks. Every field answer closes the field's
// simulation frames up to its tick, so the events it carries play. Once the chest has opened, the player walks on
// and stands, and a field answer moves it into a room of the field's first dungeon; when it has walked there and
// stands, an answer brings it back to the surface where it left. Faults, and the town's commerce for a run of its
// own, are switched on by the test.

#include "support/account_server.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostwend::support {

struct RoadCharacter {
    std::string name;
    std::array<std::uint8_t, 4> appearance{};  // class, model, variant, colour
    std::uint16_t number = 1;
};

struct RoadFaults {
    /// Drop the line at the n-th town report answer (0: never).
    int drop_at_town_report = 0;
    /// Drop the line at the n-th field report answer (0: never).
    int drop_at_field_report = 0;
    /// Answer the area server's switch with this error code in place of a ticket.
    std::optional<std::uint8_t> refuse_area_server;
};

/// The town's commerce for a run of its own: the character's money goes with every town answer (in the player's
/// own character record), a purchase costs the catalogue's price, and once a purchase is done a partner the
/// server plays (the second client's character) asks to trade, offers its GP and follows the client's answers
/// to the end; the money the trade brings comes with the next answers.
struct RoadCommerce {
    std::optional<std::uint64_t> money;  // none: the town answers carry no character record
    bool trade = false;
    bool at_magic_shop = false;  // the admission puts the player at the magic shop, not the item shop
};

/// The identity the server gives the character of a slot: sixteen bytes of 0x40 + slot.
std::array<std::uint8_t, 16> road_identity(std::size_t slot);
/// The identity the second client's session gives the character of a slot: sixteen bytes of 0x50 + slot.
std::array<std::uint8_t, 16> road_member_identity(std::size_t slot);

/// The field enemy's part of the script: whether it casts its spell (a run without the cast shows what only the
/// spell draws).
struct RoadEnemyScript {
    bool casts = true;
};

/// The party's part of the script: the second client's character is in the player's party, the player leading it,
/// in the snapshot of every town and field answer; the first answer that carries the party gives its join's result
/// (party joined, loot rule Round Robin). In the field it is there too, walking to and fro ahead of the player and
/// aside of its walk.
struct RoadPartyScript {
    bool with_other_player = false;
    /// The member is a second client's character: a session of its own (its own account, whose client creates
    /// its character, and player id 53) is served on an endpoint of its own, and the town answers of both hand
    /// the member over: the first session lists it where the second client's latest report put it, and its card
    /// is the party's member. Unless it follows the player (below), it stays in the town (no warp).
    bool member_client = false;
    /// With `member_client`: the second client's character follows the player into the field and back. Its session
    /// allows it the warp as the player's does and answers its field reports with its own character alone; the
    /// first session's field answers list it where its latest field report put it, its town answers no longer list
    /// it once it has gone. Some reports after the player has come back to the town, the member's next field answer
    /// gives it the Gate Out back to its area server (the party follows its leader), and once it reports from the
    /// root town the first session's town answers list it there again. The two sessions keep step: once both
    /// report, neither answers a report while it is more than one report ahead of the other (for at most a second).
    bool member_to_field = false;
};

/// The dungeon room's part of the script: every room admission and snapshot carries the start room's one door
/// (the start room opens only on its right), shut. With `door_opens` the player arrives facing the door, a few
/// hundred units from it; once it stands against the shut door, a newer room snapshot asks the door to open (a
/// countdown of the door clip's frames, so that the client plays the opening and then holds it open), and some
/// reports later the next one gives the door's state when open, which opens its collision. The player leaves the
/// room once it has walked through the door and stands.
struct RoadRoomScript {
    bool door_opens = false;
    /// With `door_opens`: the player who has walked through the open door and stands is moved into the room behind
    /// it (room 1, the next scene visit) where it stands, that room's door to the start room open and its other
    /// door shut; once it has walked there and stands, it is brought back to the surface.
    bool next_room = false;
};

/// What the server saw, by request kind and, for character operations, identity kind ("3.1", "3.2", ...).
struct RoadLog {
    std::vector<std::string> requests;
    std::vector<std::string> characters;  // the names saved, in order
    int town_reports = 0;
    // Where the town reports put the player on each visit: the first and the latest position (x, y, z), and the
    // farthest it went from the first (on the ground).
    struct TownWalk {
        std::array<float, 3> first{};
        std::array<float, 3> last{};
        float farthest = 0.0f;
    };
    std::vector<TownWalk> town_walks;
    int field_reports = 0;
    int connections_dropped = 0;
    // The field leg: the warp allowed to the walked player, the transfer the town then asked for, the field
    // reports' first and latest positions, the Gate Out the field asked for (or, the member's, the one its session
    // gave it to follow the player back), and the root-town entries.
    std::optional<std::array<std::uint32_t, 3>> warp_words;
    std::optional<std::array<std::uint32_t, 3>> field_words;
    std::optional<std::array<float, 3>> first_field_position;
    std::optional<std::array<float, 3>> last_field_position;
    std::optional<std::uint16_t> gate_out_server;
    int town_entries = 0;
    // The shops' purchases and sales the town reports carried: "form category.item shop kind xquantity", and
    // " sold" for a sale.
    std::vector<std::string> shop_requests;
    // The trade the partner offered: the client's answers by form ("accept 1", ...) and the phase each moved it
    // to; and the money the server last sent.
    std::vector<std::string> trade_answers;
    std::optional<std::uint64_t> money;
    // The field's chest: where it was listed, the field reports that asked to open it ("open id") and what the
    // answers gave ("gave category.item"), in order; and the bag the server last sent.
    std::optional<std::array<float, 3>> chest_position;
    std::vector<std::string> pickups;
    std::vector<std::string> bag;
    // The field's enemy: "listed id" when the answers first list it, "attacked id" when it strikes, "cast skill at
    // player" when it casts, "left id" when they no longer list it.
    std::vector<std::string> enemy;
    // The dungeon room: "entered index.floor.room" when an answer moves the player in, "walked n" with how far
    // it walked there and "left to the surface" when an answer moves it back.
    std::vector<std::string> room;
    // The room's door with `RoadRoomScript::door_opens`: "held at y" with the farthest the player's reports went
    // towards it while the door was shut, "opening" and "open" when the snapshots asked it to open and gave it
    // open, and "passed to y" when the player stood beyond it; with `RoadRoomScript::next_room`, "next room at x y"
    // where the first report from the room behind the door put the player.
    std::vector<std::string> door;
    // The party the answers carried, leader first ("id name"), and where the field answers put the second client's
    // character: the first and the latest position, and how many field answers listed it.
    std::vector<std::string> party;
    std::vector<int> party_joins;  // the town reports whose answers gave the join's result
    std::optional<std::array<float, 3>> first_other_field_position;
    std::optional<std::array<float, 3>> last_other_field_position;
    int other_field_answers = 0;
    // With a second client's member: the places the town answers listed it at, in order, repeats dropped; and the
    // places the field answers listed it at; and the places the town answers listed it at once it had come back from
    // the field.
    std::vector<std::array<float, 3>> relayed_member;
    std::vector<std::array<float, 3>> relayed_field_member;
    std::vector<std::array<float, 3>> relayed_returned_member;
};

class RoadAccountServer {
public:
    /// Serves up to `connections` connections one after another, each answering for a long session.
    RoadAccountServer(std::vector<RoadCharacter> characters, RoadFaults faults = {}, int connections = 8,
                      RoadCommerce commerce = {}, RoadEnemyScript enemy = {}, RoadPartyScript party = {},
                      RoadRoomScript room = {});
    ~RoadAccountServer();
    RoadAccountServer(const RoadAccountServer&) = delete;
    RoadAccountServer& operator=(const RoadAccountServer&) = delete;

    bool ready() const { return server_ && server_->ready(); }
    std::string address_text() const { return server_->address_text(); }
    /// The second client's endpoint and what its session saw (with `RoadPartyScript::member_client`).
    std::string member_address_text() const { return member_server_ ? member_server_->address_text() : ""; }
    RoadLog log() const;
    RoadLog member_log() const;
    void set_faults(const RoadFaults& faults);
    /// Stops serving new connections once the current one ends (the destructor waits for it).
    void finish() { server_->finish(); }

    struct State;

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<State> member_state_;
    std::unique_ptr<AccountTestServer> server_;
    std::unique_ptr<AccountTestServer> member_server_;
};

}  // namespace ostwend::support
