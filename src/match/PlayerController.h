#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Log.h"
#include "engine/Math.h"
#include "match/SnapshotManager.h"

namespace flatbuffers {
class FlatBufferBuilder;
}
namespace UDPPackets {
struct PlayerState;
}
namespace skarvel::sim {
class MovementWorld;
}

namespace Game {

// One player's figure in the match scene; every room slot has one.
//
// Local figure: each physics step reads the joystick, moves at once by prediction on the shared
// movement rule (sim::MovementWorld, the rule the server applies), stores the input and the
// position before it in two rings of 1024 by prediction ID, and sends every input the server has
// not confirmed yet. A world state carries the server's count of applied inputs and the position
// after them; when that differs from the prediction by more than 0.001 units, the figure snaps to
// the server's position and replays the unconfirmed inputs. At most kTolerance inputs run ahead
// of the server; beyond that the figure waits (still sending).
//
// Remote figure: glides to each new server position over 1/30 s and stops its walk animation
// after five physics steps without a new position.
//
// The presentation (animator, sprite, name label, sorting) is kept as plain state here, read by
// the renderer; the joystick and the network are narrow interfaces the scene supplies.
class PlayerController final : public engine::Component {
 public:
  static constexpr int kTolerance = 25;
  static constexpr int kClientStateBufferSize = 1024;
  static constexpr float kLerpDuration = 1.0f / 30.0f;
  static constexpr float kVentGlideSeconds = 0.5f;
  // Animator "Speed" values.
  static constexpr float kWalkSpeed = 5.0f;
  static constexpr int kGhostSortingOrder = 10000;
  static constexpr int kGhostLabelSortingOrder = 11000;

  struct ClientState {
    engine::Vector3 Position;
  };

  // The on-screen joystick (local figure only).
  class Joystick {
   public:
    virtual ~Joystick() = default;
    // Each axis -1..1.
    virtual engine::Vector2 Read() const = 0;
    // Recentres the stick as if the finger were lifted.
    virtual void Release() {}
    virtual void SetEnabled(bool) {}
  };

  // Sends one finished `InputState` table unreliably on its endpoint.
  class InputSender {
   public:
    virtual ~InputSender() = default;
    virtual void SendInputState(std::span<const std::uint8_t> message) = 0;
  };

  // The sound service's named sources as the figure uses them (SFX, positioned at the figure).
  class Audio {
   public:
    enum class Clip { Footsteps, Kill, KillSplash };
    virtual ~Audio() = default;
    virtual void Play(std::string_view source, Clip clip, bool loop, float volume,
                      engine::Vector3 at, float maxDistance) = 0;
    virtual void Stop(std::string_view source) = 0;
    virtual bool IsPlaying(std::string_view source) const = 0;
    // Seconds.
    virtual float ClipLength(Clip clip) const = 0;
  };
  static constexpr float kHearingDistance = 15.0f;
  // The kill clip's length when no sound service is linked.
  static constexpr float kDefaultKillSoundSeconds = 1.0f;

  PlayerController();
  ~PlayerController() override;
  PlayerController(const PlayerController&) = delete;
  PlayerController& operator=(const PlayerController&) = delete;

  void Awake() override;
  void Update() override;

  int Number = 0;
  bool Activated = false;

  // Makes this the local figure: takes the joystick, the match's speed (units per second), the
  // shared movement rule (which must outlive this figure) and the sender; shows the figure.
  void SetIsCurrentPlayer(bool value, Joystick* joystick, float movementSpeed,
                          skarvel::sim::MovementWorld* movement, InputSender* sender);
  bool GetIsCurrentPlayer() const { return _isCurrentPlayer; }

  // Input, prediction and sending for one physics step; true when it moved the figure (and so
  // stepped the movement rule). `sendSequence` is the world's step counter, not sent.
  bool ReadAndSendInputState(std::uint16_t sendSequence);
  // One server state of this figure: the first input the server has not applied yet and the
  // position reached before it.
  struct ServerState {
    std::uint32_t PredictionID = 0;
    double X = 0.0;
    double Y = 0.0;
  };
  // Reconciliation against one server state of this figure. A state confirming inputs this
  // figure never predicted, or fewer than an earlier state did (confirmations never go back),
  // or at a position that is not finite, is dropped and counted. A replay covers at most
  // kTolerance inputs, since prediction never runs further ahead of the last confirmation.
  void OnReceiveState(const ServerState& serverState);
  void OnReceiveState(const UDPPackets::PlayerState& serverPlayerState);

  void SetSnapshotA(const SnapshotManager::PlayerSnapshot& snapshot, std::uint16_t sequenceID);
  bool StartLerping(float startTime);
  // One physics step of the remote glide at the game clock's time.
  void PerformUpdate();
  void PerformUpdate(float now);

  void SetData(std::string name, int colorIndex);
  void SetColor(int colorIndex);
  // Shown name and tint only; the stored identity stays.
  void SetClearanceData(std::string name, int colorIndex);
  void SetAsCrew();
  void SetAsImposter();
  bool IsImposter() const { return _isImposter; }
  bool IsAlive() const { return !_dead; }
  void SetDead(bool dead) { _dead = dead; }
  bool IsVenting() const { return _isVenting; }
  engine::GameObject* GetCurrentVent() const { return _currentVent.Get(); }
  const std::string& GetName() const { return _playerName; }
  int GetColorIndex() const { return _colorIndex; }

  void ConvertToGhost();
  void EnterVent(engine::GameObject* vent);
  void NavigateToVent(engine::GameObject* vent);
  void ExitVent(engine::GameObject* vent);
  void SetAudio(Audio* audio) { audio_ = audio; }
  // Footsteps, from the walk animation's events: silent while a meeting screen is open.
  void PlaySound();
  void StopSound();
  // On the victim's figure. The splash follows after the kill clip (the world waits as long).
  void PlayKillSound();
  void PlayKillSplash();
  float KillSoundSeconds() const;

  void EnableInput();
  void DisableInput();
  bool InputDisabled() const { return _inputDisabled; }
  // Back to the spawn point; `hardReset` also revives.
  void Reset(bool hardReset = false);

  // Presentation state.
  float AnimatorSpeed() const { return animatorSpeed_; }
  // The animator state last played by name ("Death", "Imposter_Vent", "Imposter_VentExit").
  const std::string& AnimatorState() const { return animatorState_; }
  float Facing() const { return facing_; }  // sign of the body sprite's x scale
  // The name, marked while the player's connection is away.
  const std::string& LabelText() const { return away_ ? awayLabel_ : labelText_; }
  // The server holds the seat of a player whose connection dropped; its figure stands still.
  void SetAway(bool away);
  bool Away() const { return away_; }
  bool LabelVisible() const { return labelVisible_; }
  bool LabelRed() const { return _isImposter; }
  engine::Color BodyTint() const { return bodyTint_; }
  bool OnGhostLayer() const { return ghost_; }
  int SortingOrder() const { return sortingOrder_; }
  int LabelSortingOrder() const { return labelSortingOrder_; }
  bool IsLerping() const { return _isLerping; }
  engine::Vector2 SpawnPosition() const { return _spawnPosition; }

  std::uint32_t ClientPredictionID() const { return _clientPredictionID; }
  std::uint32_t LastReceivedClientPredictionID = 0;
  // Reconciliations that moved the figure, and server states dropped as unusable.
  std::uint64_t Corrections() const { return corrections_; }
  std::uint64_t DroppedStates() const { return droppedStates_; }

 private:
  void DoMove(ClientState& clientState, engine::Vector2 input);
  void SendInputs();
  void StopWalking();
  void SetPosition2D(engine::Vector2 p);
  engine::Vector3 Position() const;

  bool _isCurrentPlayer = false;
  bool _inputDisabled = false;
  bool away_ = false;
  std::string awayLabel_;
  engine::Vector2 _movementInput;
  float _movementSpeed = 0.0f;
  engine::Vector2 _spawnPosition;
  std::uint32_t _clientPredictionID = 0;
  std::array<ClientState, kClientStateBufferSize> _clientStateBuffer{};
  std::array<engine::Vector2, kClientStateBufferSize> _inputStateBuffer{};

  std::optional<SnapshotManager::PlayerSnapshot> _snapshotA;
  bool _isLerping = false;
  float _timeStartedLerping = 0.0f;
  float _lerpDuration = kLerpDuration;
  int _idleFrames = 0;
  bool _idle = false;

  bool _isVenting = false;
  engine::Handle<engine::GameObject> _currentVent;
  bool ventGliding_ = false;
  float ventElapsed_ = 0.0f;
  engine::Vector3 ventFrom_;
  engine::Vector3 ventTo_;

  bool _isImposter = false;
  bool _dead = false;
  std::string _playerName;
  int _colorIndex = 0;

  Joystick* _joystick = nullptr;
  skarvel::sim::MovementWorld* movement_ = nullptr;
  InputSender* sender_ = nullptr;
  std::unique_ptr<flatbuffers::FlatBufferBuilder> builder_;
  Audio* audio_ = nullptr;
  std::string _audioClip;
  float splashIn_ = 0.0f;  // seconds until the kill splash, 0 when none is due

  float animatorSpeed_ = 0.0f;
  std::string animatorState_;
  float facing_ = 1.0f;
  std::string labelText_;
  bool labelVisible_ = true;
  engine::Color bodyTint_;
  bool ghost_ = false;
  int sortingOrder_ = 0;
  int labelSortingOrder_ = 0;

  std::uint64_t corrections_ = 0;
  std::uint64_t droppedStates_ = 0;
  engine::LogLimiter dropLog_{5.0};
};

}  // namespace Game
