/*
 * Exchanges the account's messages with the router: requests are built as FlatBuffers and sent on
 * "u", and answers come back through OnMessage. The router's acknowledgement leads to the user
 * record, which fills CurrentUser and announces the user as ready; a new-game request leads to an
 * answer whose connect token goes to the registered hand-over. Answers are verified before a field
 * is read, and a dropped one leaves the account unchanged. A session flag decides whether the
 * account ID lives in memory or in the stored preferences.
 */
#include "net/UserManager.h"

#include "engine/Prefs.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "net/DropLog.h"
#include "net/Network.h"
#include "net/PlatformManager.h"
#include "schema/Packets_generated.h"

namespace net {
namespace {

// A function-local static is built on first use, so registering a hand-over does not depend on the
// order of static initialisation, nor on a UserManager instance existing.
UserManager::ChannelHandOver& HandOver() {
  static UserManager::ChannelHandOver handOver;
  return handOver;
}

std::string Text(const flatbuffers::String* s) { return s == nullptr ? std::string() : s->str(); }

void DispatchUserReady() {
  if (Game::EventManager* events = Game::EventManager::i()) {
    events->Dispatch(Game::EventNames::UserReady);
  }
}

}  // namespace

void UserManager::OnRouterAck() {
  // UseSessionAccount and UseStoredAccount clear this flag, so after a change of router the next
  // acknowledgement fetches the record again.
  if (m_UserGetDone) {
    DispatchUserReady();
  } else {
    SendUserGet();
  }
}

void UserManager::SendUserGet() {
  PlatformManager* platform = PlatformManager::Make();
  flatbuffers::FlatBufferBuilder fbb(256);
  // The strings are created before the table builder starts, because FlatBuffers cannot build a
  // string while a table is open. A session account sends the name held in memory, so a rename
  // made in this run reaches that router too; otherwise the stored display name goes out.
  const auto name = fbb.CreateString(m_SessionAccount && CurrentUser
                                         ? CurrentUser->Name
                                         : engine::Prefs::Shared().GetString(kDisplayNameKey));
  const auto version = fbb.CreateString(platform->GetBuildVersion());
  const auto device = fbb.CreateString(platform->GetDeviceID());
  Packets::UserGetBuilder builder(fbb);
  builder.add_Name(name);
  builder.add_OS(platform->GetPlatform());
  builder.add_BuildVersion(version);
  builder.add_DeviceID(device);
  fbb.Finish(builder.Finish());
  Network::Send("u", "UG", {fbb.GetBufferPointer(), fbb.GetSize()});
}

void UserManager::OnMessage(std::string_view endpoint, std::span<const std::uint8_t> payload) {
  if (endpoint == "UG") {
    OnUserGetResponse(payload);
  } else if (endpoint == "NG") {
    OnNewGameResponse(payload);
  }
}

void UserManager::OnUserGetResponse(std::span<const std::uint8_t> payload) {
  const auto* answer = m_Aligned.Verify<Packets::UserGetResponse>(payload);
  if (answer == nullptr) {
    DropLog::Drop("user record answer failed verification");
    return;
  }
  // An answer without an account ID would wipe the stored "user_id" and with it the account.
  if (answer->ID() == nullptr || answer->ID()->size() == 0) {
    DropLog::Drop("user record answer without an account ID");
    return;
  }
  m_UserGetDone = true;
  // The fields are copied out because `answer` points into the payload or the alignment buffer,
  // neither of which keeps its contents for later. A missing name or game code becomes an empty
  // string.
  CurrentUser = User{Text(answer->ID()), Text(answer->Name()), Text(answer->GameCode())};
  if (m_SessionAccount) {
    m_SessionId = CurrentUser->ID;
  } else if (engine::Prefs::Shared().GetString(kUserIdKey) != CurrentUser->ID) {
    engine::Prefs::Shared().SetString(kUserIdKey, CurrentUser->ID);
  }
  DispatchUserReady();
}

void UserManager::OnNewGameResponse(std::span<const std::uint8_t> payload) {
  const auto* answer = m_Aligned.Verify<Packets::NewGameResponse>(payload);
  if (answer == nullptr) {
    DropLog::Drop("new-game answer failed verification");
    return;
  }
  // Tested before the token, so that a refusal carrying no token reaches the menu instead of being
  // dropped as malformed.
  if (answer->Refusal() != Packets::NewGameRefusal::None) {
    // The room the request named cannot take us: the menu shows why and goes back.
    if (Game::EventManager* events = Game::EventManager::i()) {
      events->Dispatch(Game::EventNames::RoomJoinFailed,
                       std::string(RefusalText(static_cast<std::uint8_t>(answer->Refusal()))));
    }
    return;
  }
  const auto* token = answer->ConnectToken();
  if (token == nullptr || token->size() == 0) {
    DropLog::Drop("new-game answer without a connect token");
    return;
  }
  // Calling an empty std::function throws, so an unregistered receiver is tested for first.
  if (!HandOver()) {
    DropLog::Drop("new-game answer with no game-server channel to take it");
    return;
  }
  HandOver()({token->data(), token->size()}, answer->ServerTime());
}

void UserManager::UseSessionAccount() {
  m_SessionAccount = true;
  // Until the new router answers, RouterJoinId returns an empty string, so no earlier ID is
  // claimed there. CurrentUser stays, because SendUserGet takes the name from it.
  m_SessionId.clear();
  m_UserGetDone = false;
}

void UserManager::UseStoredAccount() {
  m_SessionAccount = false;
  m_SessionId.clear();
  m_UserGetDone = false;
}

std::string UserManager::RouterJoinId() const {
  return m_SessionAccount ? m_SessionId : engine::Prefs::Shared().GetString(kUserIdKey);
}

void UserManager::UpdateUserName(const std::string& name) {
  if (CurrentUser) CurrentUser->Name = name;
  flatbuffers::FlatBufferBuilder fbb(64 + name.size());
  const auto nameOffset = fbb.CreateString(name);
  fbb.Finish(Packets::CreateUpdateProfile(fbb, nameOffset));
  Network::Send("u", "UP", {fbb.GetBufferPointer(), fbb.GetSize()});
}

void UserManager::StartNewGame(const std::string& roomCode, bool privateRoom) {
  flatbuffers::FlatBufferBuilder fbb(64);
  // An empty code leaves the room field out. The private flag counts only without a code: an empty
  // code with true asks for a new private room, while a given code with true sends false and just
  // names the room.
  fbb.Finish(Packets::CreateNewGameDirect(fbb, roomCode.empty() ? nullptr : roomCode.c_str(),
                                          privateRoom && roomCode.empty()));
  Network::Send("u", "NG", {fbb.GetBufferPointer(), fbb.GetSize()});
}

std::string_view UserManager::RefusalText(std::uint8_t refusal) {
  switch (static_cast<Packets::NewGameRefusal>(refusal)) {
    case Packets::NewGameRefusal::NoSuchRoom:
      return "No room with that code";
    case Packets::NewGameRefusal::RoomFull:
      return "That room is full";
    case Packets::NewGameRefusal::MatchStarted:
      return "That match has started";
    // Refusal values that this switch does not list also end here, so the menu has a text for each
    // of them.
    default:
      return "That room cannot be joined";
  }
}

void UserManager::SaveGameInfo(std::uint8_t playerNumber, std::string roomID) {
  m_GameData = UserGameData{playerNumber, std::move(roomID)};
}

void UserManager::SetChannelHandOver(ChannelHandOver handOver) { HandOver() = std::move(handOver); }

UserManager::ChannelHandOver UserManager::GetChannelHandOver() { return HandOver(); }

}  // namespace net
