#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Handle.h"
#include "engine/Math.h"
#include "hud/HudLinks.h"
#include "match/EventData.h"
#include "match/MatchFeature.h"
#include "sim/GameConfig.h"

namespace engine {
class GameObject;
class Image;
class Light2D;
class Material;
class Text;
class Button;
class Transform;
}  // namespace engine
namespace skarvel::sim {
class MovementWorld;
}
namespace hud {
class Pointer;
}
namespace tasks {
class TaskManager;
}

namespace sabotage {

class SabotageButton;

// What the sabotage manager works on in the match scene, built from the station by the scene.
struct SabotageScene {
  // The map panel, shown and hidden by scale; its buttons bear the names of the records.
  engine::GameObject* map = nullptr;
  std::vector<SabotageButton*> buttons;
  // Carrier of the vision lights (the local figure's light): its Light2D components.
  engine::GameObject* lightCarrier = nullptr;
  // Grey-scale materials ("_EffectAmount"): the floor, the stations and every other sprite.
  std::shared_ptr<engine::Material> fogOfWar, sprites, taskMaterial;
  // Door sets by room ("Security", "Armory", "Electrical", "Lobby", "Coolant"). Each door has a
  // collider; child 0 casts its shadow, child 1 is the part scaled when it shuts and opens.
  std::map<std::string, engine::GameObject*, std::less<>> doorSets;
  // The alarm overlay, the sabotage message and its countdown number.
  engine::Image* redEffect = nullptr;
  engine::Text* gameEnds = nullptr;
  engine::Text* gameEndsTime = nullptr;
  // The task manager: the fix stations it outlines and opens, and the sabotage line of its
  // panel.
  tasks::TaskManager* taskManager = nullptr;
  // Arrows towards the fix stations, and the parent of the station objects "Tasks_" + ID.
  std::vector<hud::Pointer*> pointers;
  engine::GameObject* stations = nullptr;
  // The shared movement rule, so that shut doors stop the local figure as they stop it on the
  // server.
  skarvel::sim::MovementWorld* movement = nullptr;
  // The HUD's sabotage button: disabled, or disabled for a cooldown of some seconds.
  std::function<void()> disableHudButton;
  std::function<void(float)> hudButtonCooldown;
};

// The sabotages of the match: the map of the local Imposter with its button cooldowns and
// limits, what every client shows when the server starts and ends a sabotage (vision, alarm,
// countdown, grey world, shut doors), the fix stations with their pointers, and the
// undoing of the effects for a new ghost. The server decides every start, repair and end; the
// manager only asks. One per match scene, in its feature list; reached as Instance().
class SabotageManager final : public Game::MatchFeature, public hud::SabotageStations {
 public:
  static constexpr const char* kLightsMessage = "Oh no! Something\u2019s wrong with the lights";
  static constexpr const char* kReactorMessage = "MICROSTAR UNSTABLE! FIX IN";
  static constexpr const char* kControlMessage = "Agent ID Error! Uploading Backup In";
  static constexpr const char* kLightsLine = "Electrical: Switch On The Power";
  static constexpr const char* kReactorLine = "Coolant & Energy: Increase Liquid Flow";
  static constexpr float kNormalVision = 10.0f;
  static constexpr float kSabotagedVision = 1.5f;

  static SabotageManager* Instance() { return s_instance; }

  // Reads the tables from `configsDir` and binds the map's buttons to their records.
  SabotageManager(SabotageScene scene, const std::filesystem::path& configsDir);
  ~SabotageManager() override;
  SabotageManager(const SabotageManager&) = delete;
  SabotageManager& operator=(const SabotageManager&) = delete;

  bool LoadConfig(const std::filesystem::path& configsDir);

  // MatchFeature. The broadcasts reach the manager through the world controller; the state of
  // the match a rejoining client is sent comes here directly.
  void Attach(Game::MessageRouter& messages) override;
  void Update(float deltaTime) override;

  // From the world controller on the server's broadcasts. An ID that no button is bound to, or
  // an end or repair of what does not run, is dropped and counted.
  void Sabotage(int id);
  void FinishSabotage(int id);
  void TaskComplete(int taskID);
  // Back in the match after a drop: what this client still shows and the server has ended is
  // ended, what runs on the server is started with its seconds left, and the repairs made
  // meanwhile are done.
  void RestoreRunning(int running, float secondsLeft, const std::vector<int>& fixesLeft,
                      const std::vector<int>& doorJams);
  // The local player solved a fix station's minigame.
  void TaskCompleted(int taskNumber);
  bool IsSabotage() const { return _CurrentSabotage != 0; }
  int CurrentSabotage() const { return _CurrentSabotage; }

  void ShowSabotageMap();
  void HideSabotageMap();
  bool SabotageMapShown() const;

  // A new ghost: doors stop blocking and shadowing it; its sabotage effects are undone.
  void RemoveLightColliders();
  void ResetSaboatgeForGhost();

  // hud::SabotageStations.
  bool IsActiveSabotageTask(int taskId) const override;
  const std::vector<int>& FixStations() const { return fixStations_; }
  // The pointer aimed at a station now (enabled), or null.
  const hud::Pointer* PointerAt(int taskId) const;

  // What is shown now (tests, screenshots).
  SabotageButton* Button(int id) const;
  float VisionSize() const;
  bool RedBlinking() const { return redEffect; }
  int ReactorSound() const { return _reactorSoundIndex; }
  int TimesSabotaged(int id) const;
  const std::vector<int>& RunningDoorJams() const { return doorJams_; }

  void OnGamestart(const Game::EventData* data);
  void OnChatClosed(const Game::EventData* data);
  void OnGameEnded(const Game::EventData* data);

 private:
  // A timed step sequence run by Update: one step per `interval` seconds, never more than one
  // step a frame.
  struct Steps {
    enum class Kind : std::uint8_t { None, LightsOut, LightsBack, GreyIn, GreyOut, Countdown };
    Kind kind = Kind::None;
    int step = 0;
    int last = 0;
    float interval = 0.01f;
    float waited = 0;
    bool lightoff = false;
    bool running() const { return kind != Kind::None; }
    void Start(Kind k, int steps, float every) {
      kind = k;
      step = 0;
      last = steps;
      interval = every;
      waited = 0;
    }
    void Stop() { kind = Kind::None; }
  };

  const Skarvel::Config::Sabotage* Record(int id) const;
  bool LocalImposter() const;
  bool LocalAlive() const;
  bool LocalAliveAgent() const;
  int Limit() const;
  bool UsedUp(int id, bool strictlyAbove) const;
  void Drop(int endpoint, const char* why);

  void StationWideStarted(int id);
  void StationWideEnded(int id);
  void DoorJamStarted(const Skarvel::Config::Sabotage& record);
  void EnableTasksForSabotage(const Skarvel::Config::Sabotage& record);
  void SetLine(const std::string& text, engine::Color color);

  // Effects.
  void StartElectrical();
  void EndElectrical();
  void EnableReactor(float secs);
  void ResetReactor();
  void StartControl(float secs);
  void EndControl();
  void ResetElectrical();
  void ResetControlRoom();
  void GameEnds(float time, const std::string& msg);
  void HideMessage();
  void HideDoors(bool hide, engine::GameObject* set);
  void DisableColliderNLightCollider(engine::GameObject* set);
  void StopAlarm();
  void SetIdentities(bool hidden);
  void SetGrey(float amount);
  void SetLightSprite(const char* path);
  void FetchLights();
  void RunStep(Steps& s);

  SabotageScene scene_;
  std::optional<skarvel::sim::GameConfig> config_;
  std::map<int, SabotageButton*> _activeSabotageButtons;
  std::map<int, const Skarvel::Config::Sabotage*> _activeSabotages;
  std::map<int, int> _sabotagedTimes;
  std::vector<engine::Light2D*> _lights;
  bool lightsFetched_ = false;
  int _CurrentSabotage = 0;
  int _reactorSoundIndex = 0;
  bool redEffect = false;
  float blinkWait_ = 0;
  int blinkPhase_ = 0;
  Steps _presentSabotage;  // the lights going out or the grey fading in
  Steps reset_;            // the lights coming back or the grey fading out
  Steps countdown_;        // the sabotage's countdown
  std::vector<int> fixStations_;
  std::vector<int> doorJams_;
  std::map<engine::GameObject*, int> doorGeneration_;

  static inline SabotageManager* s_instance = nullptr;
};

}  // namespace sabotage
