#include "app/AutoPlay.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/gfx/Presentation.h"
#include "match/EventManager.h"
#include "match/GameStartEndUI.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "ui/MainMenuUI.h"

namespace app {

namespace {

// Seconds the pilot keeps one heading.
constexpr float kLegSeconds = 1.2f;

// Seconds between two position lines.
constexpr float kPositionPeriod = 1.0f;

float s_Walked = 0;

// What the event lines have last reported; kept across scenes so a line is printed on change.
struct Reported {
  std::string scene;
  int me = 0;
  std::string roster;
  bool inputOff = false;
  bool inputKnown = false;
};
Reported s_Reported;

// One machine-readable line per happening, flushed at once so a reader of a pipe or file sees
// it while the program runs.
__attribute__((format(printf, 1, 2))) void Event(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("autoplay-event: ", stdout);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class Pilot final : public engine::Component {
 public:
  void Start() override {
    if (Game::EventManager* bus = Game::EventManager::i()) {
      bus->Listen(Game::EventNames::StartEndScreenClosed, this, &Pilot::OnStartEndClosed);
      bus->Listen(Game::EventNames::PlayerKilled, this, &Pilot::OnPlayerKilled);
    }
  }

  void OnDestroy() override {
    if (Game::EventManager* bus = Game::EventManager::i()) bus->RemoveAllListeners(this);
  }

  void Update() override {
    Observe();
    if (auto* menuObject = engine::GameObject::FindInScenes("MainMenu")) {
      PressPlay(menuObject);
      return;
    }
    Walk();
  }

 private:
  void OnStartEndClosed(const Game::EventData*) {
    Event("%s", Game::EventNames::StartEndScreenClosed.data());
  }
  void OnPlayerKilled(const Game::EventData* data) {
    if (const auto* kill = Game::EventCast<Game::EventKillPlayerData>(data)) {
      Event("kill %d %d", kill->Imposter, kill->PlayerNumber);
    }
  }

  // Prints what a player would see changing: the scene, the roster, the role reveal and end
  // screen texts, whether the own figure takes input, and every second where the figures are.
  void Observe() {
    const std::string& scene = engine::SceneManager::Get().GetActiveScene().name();
    if (scene != s_Reported.scene) {
      s_Reported = Reported{};
      s_Reported.scene = scene;
      Event("scene %s", scene.c_str());
    }
    if (const Game::GameplayManager* match = Game::GameplayManager::i()) {
      if (match->GetMyPlayerNumber() != s_Reported.me) {
        s_Reported.me = match->GetMyPlayerNumber();
        Event("me %d", s_Reported.me);
      }
      std::string roster;
      for (const Game::GamePlayer& p : match->GetPlayers()) {
        if (p.Left) continue;
        if (!roster.empty()) roster += ',';
        roster += std::to_string(p.Number) + ':' + p.Name;
      }
      if (roster != s_Reported.roster) {
        s_Reported.roster = roster;
        Event("roster %s", roster.c_str());
      }
    }
    ObserveStartEnd();
    Game::World* world = Game::World::i();
    if (world == nullptr || world->CurrentPlayer() == nullptr) return;
    const bool inputOff = world->CurrentPlayer()->InputDisabled();
    if (!s_Reported.inputKnown || inputOff != s_Reported.inputOff) {
      s_Reported.inputKnown = true;
      s_Reported.inputOff = inputOff;
      Event("input %s", inputOff ? "off" : "on");
    }
    positionLeft_ -= engine::Time::deltaTime();
    if (positionLeft_ > 0) return;
    positionLeft_ = kPositionPeriod;
    const engine::Vector3 p = world->CurrentPlayer()->transform()->position();
    Event("pos %d %.2f %.2f", world->CurrentPlayer()->Number, static_cast<double>(p.x),
          static_cast<double>(p.y));
    for (const int number : world->OtherPlayers()) {
      const Game::PlayerController* other = world->GetPlayerController(number);
      if (other == nullptr) continue;
      const engine::Vector3 q = other->transform()->position();
      Event("seen %d %.2f %.2f", number, static_cast<double>(q.x), static_cast<double>(q.y));
    }
  }

  // The role reveal and the end screen: their texts once each, and a tap on the end screen
  // once it takes taps, which leads back to the main menu.
  void ObserveStartEnd() {
    auto* object = engine::GameObject::FindInScenes("Overlay/GameStartEndUI");
    auto* screen = object != nullptr ? object->GetComponent<Game::GameStartEndUI>() : nullptr;
    if (screen == nullptr || !screen->Shown()) return;
    const bool end = Game::GameStartEndUI::UIMainView == Game::GameStartEndUI::MainView::GameEnd;
    if (!end && !revealReported_) {
      revealReported_ = true;
      Event("reveal %s|%s|%s",
            Game::GameStartEndUI::UISubView == Game::GameStartEndUI::SubView::Imposter ? "imposter"
                                                                                       : "crew",
            screen->MainLabel().c_str(), screen->CountLabel().c_str());
    }
    if (end && !endReported_) {
      endReported_ = true;
      Event("end %s|%s",
            Game::GameStartEndUI::UISubView == Game::GameStartEndUI::SubView::Imposter ? "imposter"
                                                                                       : "crew",
            screen->MainLabel().c_str());
    }
    if (end && screen->TapsLive() && !endTapped_) {
      endTapped_ = true;
      screen->OnClickGameEndScreen();
    }
  }

  void PressPlay(engine::GameObject* menuObject) {
    auto* menu = menuObject->GetComponent<ui::MainMenuUI>();
    auto* main = engine::GameObject::FindInScenes("Canvas/MainView");
    auto* loading = engine::GameObject::FindInScenes("Canvas/LoadingView");
    if (pressed_ || menu == nullptr || main == nullptr || !main->ActiveInHierarchy()) return;
    if (loading != nullptr && loading->ActiveInHierarchy()) return;  // the account is not known yet
    pressed_ = true;
    menu->OnClickPlay();
  }

  void Walk() {
    Game::World* world = Game::World::i();
    engine::Presentation* present = engine::Presentation::Current();
    if (world == nullptr || world->CurrentPlayer() == nullptr || present == nullptr) return;
    const engine::Vector3 p = world->CurrentPlayer()->transform()->position();
    if (hasLast_) s_Walked += std::hypot(p.x - last_.x, p.y - last_.y);
    last_ = p;
    hasLast_ = true;
    legLeft_ -= engine::Time::deltaTime();
    if (legLeft_ > 0) return;
    legLeft_ = kLegSeconds;
    // Eight headings in a fixed order that wanders without leaving one spot for long.
    static constexpr int kHeadings[][2] = {{1, 0},  {0, 1},  {-1, 1}, {-1, 0},
                                           {0, -1}, {1, -1}, {1, 1},  {-1, -1}};
    const auto& h = kHeadings[leg_++ % 8];
    auto& input = present->input();
    for (engine::Key k :
         {engine::Key::Left, engine::Key::Right, engine::Key::Up, engine::Key::Down}) {
      input.KeyUp(k);
    }
    if (h[0] != 0) input.KeyDown(h[0] > 0 ? engine::Key::Right : engine::Key::Left);
    if (h[1] != 0) input.KeyDown(h[1] > 0 ? engine::Key::Up : engine::Key::Down);
  }

  bool pressed_ = false;
  bool hasLast_ = false;
  engine::Vector3 last_;
  float legLeft_ = 0;
  int leg_ = 0;
  float positionLeft_ = 0;
  bool revealReported_ = false;
  bool endReported_ = false;
  bool endTapped_ = false;
};

}  // namespace

void AutoPlay::Add() { engine::GameObject::Create("AutoPlay")->AddComponent<Pilot>(); }

void AutoPlay::PrintSummary() {
  const Game::GameplayManager* match = Game::GameplayManager::i();
  static constexpr const char* kStates[] = {"waiting", "starting", "playing", "finished"};
  const int state = match != nullptr ? static_cast<int>(match->GetState()) : -1;
  std::printf("autoplay: scene %s, match %s, players %d, walked %.1f\n",
              engine::SceneManager::Get().GetActiveScene().name().c_str(),
              state >= 0 && state < 4 ? kStates[state] : "none",
              match != nullptr ? match->GetNumPlayers() : 0, static_cast<double>(s_Walked));
}

}  // namespace app
