#pragma once

#include <array>
#include <string>

#include "engine/Handle.h"
#include "engine/Math.h"

namespace engine {
class GameObject;
class Image;
class RectTransform;
class Text;
}  // namespace engine

namespace tasks {

// The HUD's task panel: the header, four task lines with their ticks, the sabotage line, the
// room the player is in, and the crew's progress bar with its percentage. Driven only by the
// task manager.
class TasksUI {
 public:
  static constexpr int kLines = 4;
  // Background heights without and with the sabotage line.
  static constexpr float kHeight = 260;
  static constexpr float kHeightWithSabotage = 308;

  // Builds the panel at the upper left of `hud`.
  void Build(engine::GameObject& hud);
  bool Built() const { return root_.Get() != nullptr; }

  void Show(bool show);
  bool Shown() const;
  // Line 1..4; other numbers are ignored.
  void SetTaskText(int taskNum, const std::string& text);
  void SetTaskText(const std::string& header);
  void SetTaskDone(int taskNum);
  // "per%" at once; the bar grows to per / 100 over half a second.
  void setPercentage(int per);
  // The sabotage row shows exactly when `text` is not empty.
  void SetSabotageText(const std::string& text, engine::Color color);
  void SetRoomName(const std::string& name, bool alive);

  // For tests and screenshots.
  std::string TaskText(int taskNum) const;
  bool TaskDone(int taskNum) const;
  std::string Header() const;
  std::string PercentageText() const;
  float BarTarget() const { return barTarget_; }
  engine::GameObject* Root() const { return root_.Get(); }

 private:
  engine::Handle<engine::GameObject> root_;
  engine::Handle<engine::RectTransform> bg_;
  engine::Handle<engine::Text> header_, percentage_, roomName_, sabotage_;
  engine::Handle<engine::GameObject> sabotageRow_;
  engine::Handle<engine::GameObject> bar_;
  std::array<engine::Handle<engine::Text>, kLines> lines_;
  std::array<engine::Handle<engine::GameObject>, kLines> ticks_;
  float barTarget_ = 0;
};

}  // namespace tasks
