#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "match/InputBlock.h"
#include "match/MatchFeature.h"
#include "match/MatchSceneLink.h"
#include "match/PlayerController.h"
#include "match/ServerMessages.h"
#include "match/WorldStateSink.h"

namespace skarvel::sim {
class MovementWorld;
}

namespace Game {

class BannerUI;
class GameStartEndUI;
class VentSystem;
class WorldServices;
struct GamePlayer;

// Controller of the match scene: owns the figures, drives them every physics step, applies the
// match events of the bus to the scene, turns the action buttons' requests into server requests
// and opens meetings on the server's broadcasts. One per scene, reached as World::i().
//
// The figures are the children of the world's own object from child 1 on ("Player" + n, each
// with a PlayerController); their count bounds the player numbers the world accepts, so a number
// from an event never indexes past them.
//
// Links itself with the snapshot buffer (as its WorldStateSink) while it lives. Its entry in the
// scene's feature list (WorldFeature) attaches it to the match state as the consumer of the
// meeting calls, reports and sabotage broadcasts and runs its per-frame work; the match state's
// entry (MatchStateFeature) makes it the match state's MatchSceneLink.
class World final : public engine::Component, public MatchSceneLink, public WorldStateSink {
 public:
  static World* i() { return s_Instance.Get(); }

  World();
  ~World() override;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Scene references, set when the scene is built (before the first frame). Not owned; all but
  // the services may be left out.
  struct SceneRefs {
    WorldServices* services = nullptr;
    skarvel::sim::MovementWorld* movement = nullptr;
    PlayerController::Joystick* joystick = nullptr;
    PlayerController::InputSender* sender = nullptr;
    VentSystem* ventSystem = nullptr;
    GameStartEndUI* startEndUI = nullptr;
    BannerUI* bannerUI = nullptr;
    engine::GameObject* emergencyButton = nullptr;
    engine::GameObject* lobbyBlockers = nullptr;
    engine::GameObject* colliders = nullptr;  // wall groups; child 0 of each is its ghost version
    engine::GameObject* characterLight = nullptr;
    engine::GameObject* characterSensor = nullptr;
    // What a body is made from (kept inactive): its first child carries the sprite tinted with
    // the victim's colour, and it has the trigger the local player's sensor touches.
    engine::GameObject* deadBodyTemplate = nullptr;
    std::vector<engine::GameObject*> cameraBlinks;
  };
  void SetSceneRefs(SceneRefs refs);

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnDestroy() override;
  // Once a frame, in the feature list's update order (WorldFeature): ends the kill presentation
  // when its time is up and shows the end screen it held back.
  void AdvanceFrame(float deltaTime);
  // The match messages the world consumes, registered with the match state's router.
  void RegisterMessages(MessageRouter& messages);

  PlayerController* GetPlayerController(int number) const;
  const std::vector<PlayerController*>& GetPlayerControllers() const { return _players; }
  PlayerController* CurrentPlayer() const { return CurrentPlayer_; }
  // Numbers of the other present players, in the order they came.
  const std::vector<int>& OtherPlayers() const { return _otherPlayers; }
  // Present players, the local one included when the roster holds it.
  int NumPlayers() const { return _numPlayers; }
  std::size_t DeadBodyCount() const;
  // Colour index a dead body is tinted with (the victim's), or -1 for an unknown object.
  int DeadBodyColor(const engine::GameObject* body) const;

  // Requests of the action buttons.
  void KillPlayer(std::uint8_t playerNumber);
  void ReportDeadBody(std::uint8_t playerNumber);
  void EnterVent(std::uint8_t ventNumber);
  void ExitVent(std::uint8_t ventNumber);
  void NavigateToVent(int number);
  void RemoveAllDeadbodies();
  void ResetWorld();
  // A line on the HUD's notice line (the connection's state while it comes back).
  void ShowConnectionNotice(const std::string& text, float seconds);
  // Back in the running match after a drop: the dead become ghosts without a kill's
  // presentation, and the bodies lie where the server says.
  void RestoreFromServer(const UDPPackets::MatchRejoinState& state);
  void SetWaitKillAnimeFalse() { m_WaitTillKillAnime = false; }
  bool WaitingForKillPresentation() const { return m_WaitTillKillAnime; }
  // The end screen waits for a running kill presentation.
  bool EndScreenPending() const { return endScreenPending_; }

  bool UIBusyFlag = false;

  // MatchSceneLink.
  // Server broadcasts the world consumes (registered with the match state's router while it
  // lives; the callers' numbers have been checked against the room's range).
  void OnEmergencyMeetingBroadcast(const UDPPackets::EmergencyMeetingInfo& info);
  void OnReportBodyBroadcast(const UDPPackets::ReportBodyInfo& info);
  void OnSabotageBroadcast(const UDPPackets::Sabotage& message);
  void OnSabotageFinishBroadcast(const UDPPackets::SabotageFinish& message);
  void OnSabotageTaskEndBroadcast(const UDPPackets::SabotageTaskEndAck& message);
  bool UIBusy() const override { return UIBusyFlag; }
  bool IsLocalPlayerDead() const override;

  // The camera blink lights, on while anyone watches the cameras.
  void EnableCameraLights(bool enable);
  // Holds or gives back one reason the local figure may not walk (InputBlock.h).
  void BlockLocalInput(InputBlock reason, bool held);
  // The reasons held now; the local figure walks only while none is.
  const InputBlocks& LocalInputBlocks() const { return inputBlocks_; }

  // WorldStateSink. Remote figures take their new positions at once; for the local figure only
  // the entry with the newest confirmation is kept, and the figure reconciles against it at the
  // start of the next physics step: one replay per step, however many states or entries came.
  void OnWorldState(std::uint16_t sequenceID, const UDPPackets::WorldState& state) override;

  // Bus handlers.
  void OnGameStart(const EventData* data);
  void OnGameEnd(const EventData* data);
  void OnPlayerJoin(const EventData* data);
  void OnPlayerDisconnect(const EventData* data);
  void OnPlayerKilled(const EventData* data);
  void OnPlayerEjected(const EventData* data);
  void OnEnterVentAck(const EventData* data);
  void OnNavigateToVentAck(const EventData* data);
  void OnExitVentAck(const EventData* data);
  void OnPlayerCustomize(const EventData* data);
  void OnGameStartEndUIClosed(const EventData* data);
  void OnChatUIClosed(const EventData* data);

 private:
  void ActivatePlayer(int playerNumber);
  // Marks the figure present and shows it; the local figure becomes the current player, any
  // other joins the list of others.
  void AddPresent(PlayerController& figure, const GamePlayer& entry);
  bool IsLocal(int number) const;
  // The player's slot is taken: joined (or in the roster at start) and not left since.
  bool IsPresent(int number) const;
  void MakeAllGhostsVisible();
  // A body of `victim` at (x, y), tinted with its colour.
  void LayBody(const PlayerController& victim, int number, float x, float y);
  void DisableWalls();
  void ShowActivatedAvatars();
  WorldServices& Services() const;

  SceneRefs refs_;
  std::vector<PlayerController*> _players;
  // Present players other than the local one; never longer than `_players`.
  std::vector<int> _otherPlayers;
  // Presence by figure, kept apart from `Activated`, which also follows visibility (the living
  // do not see ghosts; ghosts see them again): counting presence by it would let one player be
  // counted in or out twice.
  std::vector<bool> present_;
  int _numPlayers = 0;
  PlayerController* CurrentPlayer_ = nullptr;
  std::vector<engine::Handle<engine::GameObject>> m_DeadBodies;
  bool m_WaitTillKillAnime = false;
  bool endScreenPending_ = false;
  float killPresentationLeft_ = 0.0f;
  std::unordered_map<const engine::GameObject*, int> deadBodyColors_;
  std::uint16_t stepSequence_ = 0;
  std::optional<PlayerController::ServerState> pendingLocalState_;
  InputBlocks inputBlocks_;

  static inline engine::Handle<World> s_Instance;
};

// The world controller's entry in the scene's feature list: attaches the world's consumers to
// the match state's router and runs the world's per-frame work at its place in the update order.
// The physics steps of the figures stay the world's own (FixedUpdate). Does nothing once the
// world is gone.
class WorldFeature final : public MatchFeature {
 public:
  explicit WorldFeature(World& world) : world_(&world) {}
  void Attach(MessageRouter& messages) override;
  void Detach(MessageRouter& messages) override;
  void Update(float deltaTime) override;

 private:
  engine::Handle<World> world_;
};

}  // namespace Game
