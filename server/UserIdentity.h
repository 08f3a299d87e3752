// Who a game-server connection belongs to, as the router vouches for it inside the connect
// token's user data: the account ID, the display name and the room the router picked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "netcode/Constants.h"

namespace server {

struct UserIdentity {
  static constexpr std::size_t kMaxIdBytes = 64;
  static constexpr std::size_t kRoomCodeLength = 6;
  // The symbols of a room code: upper-case letters and digits without the look-alikes I, O, 0
  // and 1. 32 of them, so each random byte's low five bits pick one without bias.
  static constexpr std::string_view kRoomCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

  std::string id;
  std::string name;
  std::string roomCode;

  // Layout: one length byte then the bytes, for id, name and room code in turn; the rest zero.
  netcode::UserData Encode() const;
  // Refuses user data whose fields are out of bounds or not valid names and codes.
  static std::optional<UserIdentity> Decode(const netcode::UserData& data);

  // 1..12 ASCII letters or digits.
  static bool ValidName(std::string_view name);
  // kRoomCodeLength symbols of kRoomCodeAlphabet.
  static bool ValidRoomCode(std::string_view code);
  // 1..kMaxIdBytes ASCII letters, digits or '-'.
  static bool ValidId(std::string_view id);
};

}  // namespace server
