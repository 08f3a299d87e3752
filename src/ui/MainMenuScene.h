#pragma once

namespace engine {
class Scene;
}

namespace ui {

// Builds the "MainMenu" scene: the start-up object (GameSystem), the menu with its panels
// (loading, name, name change, main, room code) over a star field, and the level loader with
// its fade-to-black transition.
class MainMenuScene {
 public:
  static void Build(engine::Scene& scene);
};

}  // namespace ui
