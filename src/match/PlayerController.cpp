/*
 * Moves one player's figure, by prediction when it is the local one and by gliding when it is
 * remote, and keeps the state the renderer and the sounds read. Locally, ReadAndSendInputState
 * records an input, moves through DoMove and sends what is unconfirmed; OnReceiveState compares
 * the server's answer with the recorded position and replays through the same DoMove. Remotely,
 * SetSnapshotA supplies a target, StartLerping begins the glide and PerformUpdate advances it.
 * Awake must run before inputs are sent, because it makes the message builder.
 */
#include "match/PlayerController.h"

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "match/Constants.h"
#include "match/World.h"
#include "schema/UDPPackets_generated.h"
#include "sim/MovementWorld.h"
#include "util/Ease3.h"

namespace Game {

namespace {

// Below this squared length an input is no input.
constexpr float kZeroInput = 9.9999994e-11f;
// Squared distance under which two positions are the same (0.001 units).
constexpr float kSamePosition = 1e-6f;
// A full diagonal is slowed to about the speed of a straight walk.
constexpr float kDiagonalScale = 0.7f;
constexpr int kIdleStepsBeforeStop = 4;
constexpr std::size_t kInputBuilderBytes = 1024;

// The finite test comes first because std::clamp would let a NaN through; an infinite reading
// counts as 0, not as full deflection.
float Axis(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }
float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

}  // namespace

// Defined here because the header only forward-declares FlatBufferBuilder, and destroying the
// unique_ptr to it needs the complete type.
PlayerController::PlayerController() = default;
PlayerController::~PlayerController() = default;

void PlayerController::Awake() {
  // Where the object stands now becomes the spawn point that Reset returns to, so it must be
  // placed before Awake.
  _spawnPosition = static_cast<engine::Vector2>(Position());
  _idleFrames = 0;
  _dead = false;
  _movementInput = {};
  _inputDisabled = false;
  _clientPredictionID = 0;
  LastReceivedClientPredictionID = 0;
  builder_ = std::make_unique<flatbuffers::FlatBufferBuilder>(kInputBuilderBytes);
  SetAsCrew();
}

engine::Vector3 PlayerController::Position() const { return transform()->position(); }

void PlayerController::SetPosition2D(engine::Vector2 p) {
  const engine::Vector3 current = Position();
  transform()->SetPosition({p.x, p.y, current.z});
}

void PlayerController::SetIsCurrentPlayer(bool value, Joystick* joystick, float movementSpeed,
                                          skarvel::sim::MovementWorld* movement,
                                          InputSender* sender) {
  _isCurrentPlayer = value;
  _joystick = joystick;
  _movementSpeed = movementSpeed;
  movement_ = movement;
  sender_ = sender;
  if (movement_ != nullptr) {
    const engine::Vector3 p = Position();
    movement_->SetPosition(Number, {p.x, p.y});
  }
  gameObject()->SetActive(true);
}

bool PlayerController::ReadAndSendInputState(std::uint16_t /*sendSequence*/) {
  if (!_isCurrentPlayer || _isVenting || _inputDisabled || movement_ == nullptr) return false;
  const engine::Vector2 raw = _joystick != nullptr ? _joystick->Read() : engine::Vector2{};
  float h = Axis(raw.x);
  float v = Axis(raw.y);
  // Full deflection on both axes, (1, 1), has length 1.41; scaled to (0.7, 0.7) it has about 0.99.
  if (std::abs(h) >= 1.0f && std::abs(v) >= 1.0f) {
    h *= kDiagonalScale;
    v *= kDiagonalScale;
  }
  _movementInput = {h, v};
  if (_movementInput.sqrMagnitude() < kZeroInput) {
    animatorSpeed_ = 0.0f;
    // Inputs the server has not confirmed are sent again while the stick rests: should the
    // last messages of a walk be lost, the server would otherwise never apply those inputs and
    // the figure would stay where the server never sees it.
    if (_clientPredictionID != LastReceivedClientPredictionID) SendInputs();
    return false;
  }
  animatorSpeed_ = kWalkSpeed;
  if (h != 0.0f) facing_ = Sign(h);

  bool moved = false;
  // With 100 confirmed and 124 predicted the difference is 24, so one more input is taken; at 125
  // it is 25 and prediction waits for the server. The inputs are still sent then, but the method
  // returns false.
  if (_clientPredictionID - LastReceivedClientPredictionID <
      static_cast<std::uint32_t>(kTolerance)) {
    const std::uint32_t slot = _clientPredictionID % kClientStateBufferSize;
    _inputStateBuffer[slot] = _movementInput;
    DoMove(_clientStateBuffer[slot], _movementInput);
    ++_clientPredictionID;
    // Slot N holds the position after N inputs, which is what a server state with PredictionID N
    // reports. The first input is stored in slot 0 and its resulting position in slot 1.
    _clientStateBuffer[_clientPredictionID % kClientStateBufferSize].Position = Position();
    moved = true;
  }
  SendInputs();
  _movementInput = {};
  return moved;
}

// Records the position before the input, then takes one step of the movement rule. Shared by
// prediction and replay, so both give the same path from the same start. movement_ must be set;
// both callers check it.
void PlayerController::DoMove(ClientState& clientState, engine::Vector2 input) {
  const engine::Vector3 before = Position();
  clientState.Position = before;
  // The rule keeps its own copy of the position; the figure may have been put elsewhere (a vent
  // exit, a reset, a correction) since the last step.
  movement_->SetPosition(Number, {before.x, before.y});
  movement_->Move(Number, {input.x, input.y}, _movementSpeed);
  const skarvel::sim::Vec2 after = movement_->Position(Number);
  SetPosition2D({after.x, after.y});
}

void PlayerController::SendInputs() {
  if (sender_ == nullptr) return;
  flatbuffers::FlatBufferBuilder& b = *builder_;
  b.Clear();
  std::array<flatbuffers::Offset<UDPPackets::Vector2>, kTolerance> inputs;
  // Prediction stops kTolerance inputs ahead of the last confirmation, so this covers every
  // unconfirmed input; the bound keeps the array safe whatever the counters say.
  const std::uint32_t pending = std::min<std::uint32_t>(
      _clientPredictionID - LastReceivedClientPredictionID, static_cast<std::uint32_t>(kTolerance));
  // With 10 confirmed and 13 predicted, this packs inputs 10, 11 and 12, and the message names 10
  // as the first. The input tables are created before the list, since FlatBuffers does not allow
  // building one object inside another.
  for (std::uint32_t i = 0; i < pending; ++i) {
    const std::uint32_t id = LastReceivedClientPredictionID + i;
    const engine::Vector2 in = _inputStateBuffer[id % kClientStateBufferSize];
    inputs[i] = UDPPackets::CreateVector2(b, in.x, in.y);
  }
  const auto list = b.CreateVector(inputs.data(), pending);
  b.Finish(UDPPackets::CreateInputState(b, LastReceivedClientPredictionID, list));
  // The span points into builder_ and holds only until the next call clears it.
  sender_->SendInputState({b.GetBufferPointer(), b.GetSize()});
}

void PlayerController::OnReceiveState(const UDPPackets::PlayerState& state) {
  OnReceiveState(ServerState{state.PredictionID(), state.X(), state.Y()});
}

void PlayerController::OnReceiveState(const ServerState& state) {
  const std::uint32_t confirmed = state.PredictionID;
  const auto x = static_cast<float>(state.X);
  const auto y = static_cast<float>(state.Y);
  // Confirming inputs never sent, or taking back a confirmation already given, or a position
  // that is not a position: the server cannot mean it, and acting on it would stall or fling
  // the figure (or resend inputs the server has applied already).
  if (confirmed > _clientPredictionID || confirmed < LastReceivedClientPredictionID ||
      !std::isfinite(x) || !std::isfinite(y)) {
    ++droppedStates_;
    std::uint64_t folded = 0;
    if (dropLog_.Allow(engine::Time::realtimeSinceStartup(), &folded)) {
      engine::Log::Warning("player %d: dropped unusable server state; %llu since the last note",
                           Number, static_cast<unsigned long long>(folded));
    }
    return;
  }
  // Stored even when the position turns out to match, since this moves the prediction window on
  // and shortens the next message.
  LastReceivedClientPredictionID = confirmed;
  // No input has been applied yet, so there is no predicted result to compare.
  if (confirmed == 0) return;
  const std::uint32_t slot = confirmed % kClientStateBufferSize;
  const engine::Vector3 predicted = _clientStateBuffer[slot].Position;
  // Taking the predicted z leaves only x and y to decide the comparison below.
  const engine::Vector3 server{x, y, predicted.z};
  if ((server - predicted).sqrMagnitude() <= kSamePosition) return;

  ++corrections_;
  SetPosition2D({server.x, server.y});
  _clientStateBuffer[slot].Position = server;
  if (movement_ == nullptr) return;
  // With 10 confirmed and 13 predicted, inputs 10, 11 and 12 run again from the server's position.
  // DoMove rewrites the stored position of each slot it replays, so later states are compared with
  // the corrected path.
  for (std::uint32_t id = confirmed; id != _clientPredictionID; ++id) {
    const std::uint32_t s = id % kClientStateBufferSize;
    DoMove(_clientStateBuffer[s], _inputStateBuffer[s]);
  }
}

void PlayerController::SetSnapshotA(const SnapshotManager::PlayerSnapshot& snapshot,
                                    std::uint16_t /*sequenceID*/) {
  // A glide still running is finished at once by jumping to its target, so the next one starts
  // from the last server position and the figure does not fall behind.
  if (_isLerping && _snapshotA) SetPosition2D(_snapshotA->Position);
  _snapshotA = snapshot;
}

// `startTime` must come from the same clock as the time given to PerformUpdate. Returns false when
// there is no snapshot or the figure already stands on it.
bool PlayerController::StartLerping(float startTime) {
  if (!_snapshotA) return false;
  const engine::Vector2 current = static_cast<engine::Vector2>(Position());
  if ((_snapshotA->Position - current).sqrMagnitude() <= kSamePosition) {
    // A running glide is left to PerformUpdate, which ends it and lets the idle count stop the
    // animation.
    if (!_isLerping) StopWalking();
    return false;
  }
  _isLerping = true;
  _idle = false;
  _timeStartedLerping = startTime;
  _lerpDuration = kLerpDuration;
  _idleFrames = 0;
  return true;
}

void PlayerController::PerformUpdate() { PerformUpdate(engine::Time::time()); }

void PlayerController::PerformUpdate(float now) {
  if (!_isLerping || !_snapshotA) {
    ++_idleFrames;
    // Calls one to four only count; the fifth passes the test. _idle then keeps StopWalking from
    // repeating until StartLerping clears it.
    if (_idleFrames > kIdleStepsBeforeStop && !_idle) StopWalking();
    return;
  }
  _idleFrames = 0;
  const float t = (now - _timeStartedLerping) / _lerpDuration;
  const engine::Vector2 current = static_cast<engine::Vector2>(Position());
  const engine::Vector2 target = _snapshotA->Position;
  // Each call moves on from where the figure stands, not from where the glide began. Over a
  // distance of 1, t = 0.25 gives 0.25, and t = 0.5 then gives 0.25 + 0.75 * 0.5 = 0.625.
  const engine::Vector2 next = current + (target - current) * std::clamp(t, 0.0f, 1.0f);
  SetPosition2D(next);
  if (std::abs(target.x - next.x) > 0.001f) facing_ = Sign(target.x - next.x);
  if (t >= 1.0f) {
    // Set exactly, as the sum above can miss the target by a rounding error. Dropping the snapshot
    // means StartLerping does nothing until a new one arrives.
    SetPosition2D(target);
    _isLerping = false;
    _snapshotA.reset();
  }
  // Also set on the last step, so the walk does not flicker between two glides that follow
  // closely.
  animatorSpeed_ = kWalkSpeed;
}

void PlayerController::StopWalking() {
  animatorSpeed_ = 0.0f;
  _idle = true;
}

void PlayerController::SetData(std::string name, int colorIndex) {
  // Copied before the move on the next line empties `name`.
  labelText_ = name;
  _playerName = std::move(name);
  SetColor(colorIndex);
}

void PlayerController::SetColor(int colorIndex) {
  _colorIndex = colorIndex;
  bodyTint_ = Constants::CharacterColor(colorIndex);
}

void PlayerController::SetClearanceData(std::string name, int colorIndex) {
  labelText_ = std::move(name);
  bodyTint_ = Constants::CharacterColor(colorIndex);
}

void PlayerController::SetAsCrew() { _isImposter = false; }
void PlayerController::SetAsImposter() { _isImposter = true; }

void PlayerController::SetAway(bool away) {
  away_ = away;
  // Stored as a member because LabelText() returns a reference.
  if (away) awayLabel_ = labelText_ + " (disconnected)";
}

// Changes the look and, for the local figure, the movement rule. _dead is not touched here, so
// IsAlive() does not follow from this call.
void PlayerController::ConvertToGhost() {
  ghost_ = true;
  animatorState_ = "Death";
  sortingOrder_ = kGhostSortingOrder;
  labelSortingOrder_ = kGhostLabelSortingOrder;
  if (_isCurrentPlayer && movement_ != nullptr) movement_->SetGhost(Number, true);
}

void PlayerController::EnterVent(engine::GameObject* vent) {
  _currentVent = vent;
  // Drops the glide, or PerformUpdate would pull the figure away from the vent. _isVenting stops
  // ReadAndSendInputState until ExitVent.
  _isLerping = false;
  _snapshotA.reset();
  _isVenting = true;
  labelVisible_ = false;
  animatorState_ = "Imposter_Vent";
  if (SnapshotManager* snapshots = SnapshotManager::i()) snapshots->ClearSnapshots();
}

// Only sets up the glide, which Update carries out; the figure keeps its own z. With null no glide
// starts.
void PlayerController::NavigateToVent(engine::GameObject* vent) {
  _currentVent = vent;
  if (vent == nullptr) return;
  ventFrom_ = Position();
  const engine::Vector3 to = vent->transform()->position();
  ventTo_ = {to.x, to.y, ventFrom_.z};
  ventElapsed_ = 0.0f;
  ventGliding_ = true;
}

void PlayerController::Update() {
  if (splashIn_ > 0.0f) {
    splashIn_ -= engine::Time::deltaTime();
    if (splashIn_ <= 0.0f) PlayKillSplash();
  }
  if (!ventGliding_) return;
  // The position is set before the time is added, so the first frame shows the start. With frames
  // of 0.2 s the glide is drawn at 0, 0.2 and 0.4, and the fourth frame, at 0.6, lands exactly on
  // ventTo_.
  if (ventElapsed_ >= kVentGlideSeconds) {
    transform()->SetPosition(ventTo_);
    ventGliding_ = false;
    return;
  }
  const auto ease = Utils::Ease3<engine::Vector3>::Get(Utils::EaseType::QuadInOut);
  transform()->SetPosition(ease(ventFrom_, ventTo_, ventElapsed_ / kVentGlideSeconds));
  ventElapsed_ += engine::Time::deltaTime();
}

void PlayerController::ExitVent(engine::GameObject* vent) {
  _isVenting = false;
  _currentVent.Reset();
  // Otherwise the next Update would draw the figure back onto the glide's path.
  ventGliding_ = false;
  if (vent != nullptr) SetPosition2D(static_cast<engine::Vector2>(vent->transform()->position()));
  labelVisible_ = true;
  animatorState_ = "Imposter_VentExit";
}

void PlayerController::PlaySound() {
  if (const World* world = World::i(); world != nullptr && world->UIBusy()) {
    StopSound();
    return;
  }
  if (audio_ == nullptr) return;
  const float volume = _isCurrentPlayer ? 0.2f : 0.05f;
  // The source name is built once, "Player3" for Number 3, so Number must be set before the first
  // footstep. Later calls return while the loop is playing instead of restarting it.
  if (_audioClip.empty()) {
    _audioClip = "Player" + std::to_string(Number);
  } else if (audio_->IsPlaying(_audioClip)) {
    return;
  }
  audio_->Play(_audioClip, Audio::Clip::Footsteps, true, volume, Position(), kHearingDistance);
}

void PlayerController::StopSound() {
  if (audio_ != nullptr && !_audioClip.empty() && audio_->IsPlaying(_audioClip)) {
    audio_->Stop(_audioClip);
  }
}

float PlayerController::KillSoundSeconds() const {
  return audio_ != nullptr ? audio_->ClipLength(Audio::Clip::Kill) : kDefaultKillSoundSeconds;
}

void PlayerController::PlayKillSound() {
  if (audio_ != nullptr) {
    audio_->Play("killer" + std::to_string(Number), Audio::Clip::Kill, false,
                 _isCurrentPlayer ? 0.5f : 0.3f, Position(), kHearingDistance);
  }
  // Kept above 0 because 0 means no splash is due: a clip of length 0 would otherwise lose its
  // splash. Update counts this down and plays it.
  if (!_isCurrentPlayer) splashIn_ = std::max(KillSoundSeconds(), 1e-6f);
}

void PlayerController::PlayKillSplash() {
  // Cancels a pending countdown, so a direct call is not followed by a second splash.
  splashIn_ = 0.0f;
  if (audio_ != nullptr) {
    audio_->Play("killer" + std::to_string(Number), Audio::Clip::KillSplash, false,
                 _isCurrentPlayer ? 0.5f : 0.3f, Position(), kHearingDistance);
  }
}

void PlayerController::EnableInput() {
  if (_joystick != nullptr) _joystick->SetEnabled(true);
  _inputDisabled = false;
}

void PlayerController::DisableInput() {
  if (_joystick != nullptr) {
    _joystick->Release();
    _joystick->SetEnabled(false);
  }
  _movementInput = {};
  _inputDisabled = true;
  // Needed here because ReadAndSendInputState returns early while input is disabled and would
  // leave the walk animation running.
  StopWalking();
}

// The prediction IDs and the recorded inputs stay as they are, so the count shared with the server
// goes on. The movement rule takes up the new position at the next DoMove.
void PlayerController::Reset(bool hardReset) {
  if (hardReset) _dead = false;
  _idleFrames = 0;
  _movementInput = {};
  transform()->SetPosition({_spawnPosition.x, _spawnPosition.y, 0.0f});
}

}  // namespace Game
