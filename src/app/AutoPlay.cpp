#include "app/AutoPlay.h"

#include <cmath>
#include <cstdio>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/gfx/Presentation.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "ui/MainMenuUI.h"

namespace Game {

namespace {

// Seconds the pilot keeps one heading.
constexpr float kLegSeconds = 1.2f;

float s_Walked = 0;

class Pilot final : public engine::Component {
 public:
  void Update() override {
    if (auto* menuObject = engine::GameObject::FindInScenes("MainMenu")) {
      PressPlay(menuObject);
      return;
    }
    Walk();
  }

 private:
  void PressPlay(engine::GameObject* menuObject) {
    auto* menu = menuObject->GetComponent<MainMenuUI>();
    auto* main = engine::GameObject::FindInScenes("Canvas/MainView");
    auto* loading = engine::GameObject::FindInScenes("Canvas/LoadingView");
    if (pressed_ || menu == nullptr || main == nullptr || !main->ActiveInHierarchy()) return;
    if (loading != nullptr && loading->ActiveInHierarchy()) return;  // the account is not known yet
    pressed_ = true;
    menu->OnClickPlay();
  }

  void Walk() {
    World* world = World::i();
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
};

}  // namespace

void AutoPlay::Add() { engine::GameObject::Create("AutoPlay")->AddComponent<Pilot>(); }

void AutoPlay::PrintSummary() {
  const GameplayManager* match = GameplayManager::i();
  static constexpr const char* kStates[] = {"waiting", "starting", "playing", "finished"};
  const int state = match != nullptr ? static_cast<int>(match->GetState()) : -1;
  std::printf("autoplay: scene %s, match %s, players %d, walked %.1f\n",
              engine::SceneManager::Get().GetActiveScene().name().c_str(),
              state >= 0 && state < 4 ? kStates[state] : "none",
              match != nullptr ? match->GetNumPlayers() : 0, static_cast<double>(s_Walked));
}

}  // namespace Game
