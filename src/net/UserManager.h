#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "match/Singleton.h"
#include "net/User.h"
#include "net/UserGameData.h"
#include "schema/AlignedBytes.h"

namespace net {

// Holds the player's account and brings the client from the main menu into a match over the
// router connection: fetches the user record once per run after the router accepts the join,
// renames the user, asks for a new match and hands the answer's connect token and server time
// to the game-server channel. Main thread only.
class UserManager final : public Game::Singleton<UserManager> {
 public:
  static constexpr const char* kUserIdKey = "user_id";
  static constexpr const char* kDisplayNameKey = "display_name";

  // Receives a new match's connect token (a secret: never log or store it) and the server's
  // clock in seconds. The token span is valid only during the call.
  using ChannelHandOver =
      std::function<void(std::span<const std::uint8_t> connectToken, std::uint64_t serverTime)>;

  // The router acknowledged the join: asks for the user record unless one arrived already in
  // this run, in which case the user is known at once ("ui-gl").
  void OnRouterAck();
  void SendUserGet();
  // Every "u" envelope from the router; malformed answers are dropped (counted).
  void OnMessage(std::string_view endpoint, std::span<const std::uint8_t> payload);
  // Renames at once locally and asks the router to do the same; nothing is stored.
  void UpdateUserName(const std::string& name);
  // Asks for a new match: a seat in any public room, the room with `roomCode` (six
  // characters, sent as given), or, with `privateRoom`, a new room only its code leads to.
  void StartNewGame(const std::string& roomCode = "", bool privateRoom = false);
  // What the menu shows for a new-game answer's refusal ("No room with that code", ...).
  static std::string_view RefusalText(std::uint8_t refusal);
  bool IsUserGetDone() const { return m_UserGetDone; }
  // For a router of the local network (another player's machine, or our own LAN server): the
  // account is asked for again at its next acknowledgement, under the current name, and that
  // router's account ID is kept in memory only. The stored "user_id" (the account of the usual
  // router) is neither sent to it nor replaced by its answer.
  void UseSessionAccount();
  bool UsesSessionAccount() const { return m_SessionAccount; }
  // Back to the usual router's stored account, asked for again at the next acknowledgement.
  void UseStoredAccount();
  // The account ID the router join claims: the session's, else the stored "user_id".
  std::string RouterJoinId() const;
  void SaveGameInfo(std::uint8_t playerNumber, std::string roomID);
  const UserGameData& GetGameInfo() const { return m_GameData; }

  // Where new-game answers go (the game-server channel); empty drops them.
  static void SetChannelHandOver(ChannelHandOver handOver);
  // The hand-over in place (so an observer can wrap it).
  static ChannelHandOver GetChannelHandOver();

  std::optional<User> CurrentUser;

 private:
  void OnUserGetResponse(std::span<const std::uint8_t> payload);
  void OnNewGameResponse(std::span<const std::uint8_t> payload);

  bool m_UserGetDone = false;
  bool m_SessionAccount = false;
  std::string m_SessionId;
  UserGameData m_GameData;
  // Answers travel in a byte vector that the router need not align; misaligned ones are
  // copied here before they are read.
  skarvel::schema::AlignedBytes m_Aligned;
};

}  // namespace net
