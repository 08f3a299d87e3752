#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/AsyncOperation.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/anim/TweenRunner.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "match/EventData.h"

namespace ui {

// The "MainMenu" scene's controller: waits for the account, shows and renames the player, and
// starts a match: Play asks the router for a new game and loads "Game" in the background with
// activation held back; the join is sent when the game server acknowledges the connection
// ("n-usa"), and LevelLoader switches scenes once both the load and the server allow. The room
// code panel asks the router for the room with the six-character code typed (upper case, as
// shown) and sends the join with that code; "Create private room" asks for a new private room.
// A refused request ("g-rjf": no room with that code, full, begun) shows its text on the main
// panel, which the menu returns to.
//
// Panels and widgets are scene-set; the named children it looks up are "loader/loader_2"
// under the loading panel (the progress bar, scaled along x), "BackButton" under the loading
// panel (shown while a room-code join waits), "JoinRefusal" under the main panel (the text of
// the last refusal), "name" under the name panel, "Text (TMP)_1"
// under the name-change panel and "Button" under the name input. Enter in the name input
// saves like the button does.
class MainMenuUI final : public engine::Component {
 public:
  enum class View : int { Main = 0, Join = 1 };

  static constexpr int kNameLimit = 12;
  static constexpr int kRoomCodeLength = 6;
  static constexpr float kMusicVolume = 0.3f;
  // Where the community chat server invites players.
  static constexpr std::string_view kCommunityInvite = "https://skarvel.game/community";

  // What the menu asks of subsystems that live elsewhere; unset ones do nothing.
  struct Services {
    // Sends the join-match request over the game-server channel; empty code: any room.
    std::function<void(const std::string& roomCode)> joinMatch;
    // Drops a game-server connection that nobody waits for any more (the room-code join was
    // cancelled before the server answered).
    std::function<void()> abandonMatch;
    // Opens a popup by kind name ("Settings", "RateUs").
    std::function<void(std::string_view popup)> openPopup;
    // Starts the menu music looping at `volume` unless it still plays; stops it.
    std::function<void(float volume)> playMusic;
    std::function<void()> stopMusic;
  };
  static Services& services();

  engine::Handle<engine::GameObject> m_MainView, m_JoinView, m_LoadingView, m_NameView,
      m_NameChangeView;
  engine::Handle<engine::InputField> m_NamechangeField;
  std::array<engine::Handle<engine::InputField>, kRoomCodeLength> m_InputFields;
  engine::Handle<engine::Text> m_Version;
  int m_ActiveFieldIndex = 0;

  MainMenuUI() = default;
  MainMenuUI(const MainMenuUI&) = delete;
  MainMenuUI& operator=(const MainMenuUI&) = delete;

  // Letters and digits only, at least one; the rule of the name input's save button.
  static bool IsValidName(std::string_view name);

  void OnClickPlay();
  void OnClickPlayWithFriends();
  void OnClickCreatePrivateRoom();
  void OnClickEdit();
  void OnClickBack();
  void OnClickSave();
  void ShowSettingPopup();
  void OnClickRateUsButton();
  void OnDiscordButton();
  void ShowMainView();

  void OnNameChanged(const std::string& text);
  void OnRoomCodeChanged(const std::string& text);
  void FocusInput(int index);
  // Backspace in an empty room-code input: back to the previous input, cleared.
  void OnRoomCodeBackspace(int index);

  void OnRoomJoinFailure(const Game::EventData* data);
  void OnGameLoaded(const Game::EventData* data);
  void OnUDPConnectionAcked(const Game::EventData* data);

  View CurrentView() const { return _currentView; }
  bool IsJoiningByCode() const { return _codeJoinPending; }
  bool IsLoadingGame() const { return _loadingGame; }
  // The code of the room-code join on its way ("" for Play and a private room).
  const std::string& PendingRoomCode() const { return _roomCode; }
  const std::shared_ptr<engine::AsyncOperation>& PendingLoad() const { return _load; }

  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  engine::GameObject* Bar() const;
  engine::GameObject* SaveButton() const;
  engine::GameObject* InvalidNameMessage() const;
  engine::GameObject* LoadingBack() const;
  void ClearRoomCode();
  // Play, a room code or a private room: the router request and the held load of "Game".
  bool StartMatch(const std::string& roomCode, bool privateRoom);
  void ShowRefusal(const std::string& text);
  void ShowPanel(engine::Handle<engine::GameObject>& panel, bool show);
  void TweenBar(float to, float seconds, std::function<void()> done);
  void OnBarTweenDone();
  void ShowLoadedName();

  View _currentView = View::Main;
  bool _loadingGame = false;
  bool _codeJoinPending = false;  // the loading panel is up for a room-code join
  std::string _roomCode;          // sent with the join of a room-code join
  std::shared_ptr<engine::AsyncOperation> _load;
  engine::TweenHandle _barTween;
};

}  // namespace ui
