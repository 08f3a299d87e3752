/*
 * Creates the panel's objects in code, then changes only their text, colour, size, scale and
 * active flags. Build has to come first: it fills the handles the other methods go through. Those
 * methods check each handle, so a call with no live object behind it changes nothing on screen,
 * and a getter returns false or an empty string. Texts and ticks are themselves the state the
 * getters read back; only the bar's goal is stored apart, because the bar takes time to reach it.
 */
#include "tasks/TasksUI.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/anim/Tweens.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tasks/Widgets.h"

namespace tasks {

namespace {
using engine::TextAnchor;
constexpr float kWidth = 400;
constexpr float kBarWidth = 360;
constexpr engine::Color kTickColor{0.3f, 0.95f, 0.4f, 1};
}  // namespace

// The rows are anchored to the panel's top left corner, with y going negative downwards, so the
// panel can change height later without moving them.
void TasksUI::Build(engine::GameObject& hud) {
  auto* root = widgets::Rect("TasksPanel", &hud, {0, 1}, {16 + kWidth / 2, -20 - kHeight / 2},
                             {kWidth, kHeight});
  root_ = root;
  auto* rect = root->GetComponent<engine::RectTransform>();
  // Grows downwards from its top edge when the sabotage line shows.
  rect->pivot = {0.5f, 1};
  // With the pivot on the top edge, y means that edge and no longer the centre, so it is set
  // again: -20 here against -150 above.
  rect->anchoredPosition = {16 + kWidth / 2, -20};
  bg_ = rect;
  widgets::AddImage(root, {0.06f, 0.08f, 0.16f, 0.82f})->raycastTarget = false;

  // The crew's progress at the top.
  widgets::AddText(
      widgets::Rect("ProgressCaption", root, {0, 1}, {kWidth / 2, -20}, {kBarWidth, 24}),
      "TOTAL TASKS COMPLETED", 16, TextAnchor::MiddleLeft, {0.75f, 0.8f, 0.9f, 1});
  percentage_ = widgets::AddText(
      widgets::Rect("Percentage", root, {0, 1}, {kWidth / 2, -20}, {kBarWidth, 24}), "0%", 18,
      TextAnchor::MiddleRight, {0.9f, 0.95f, 1, 1});
  auto* track = widgets::Rect("BarTrack", root, {0, 1}, {kWidth / 2, -46}, {kBarWidth, 18});
  widgets::AddImage(track, widgets::kInset)->raycastTarget = false;
  auto* bar = widgets::Rect("ProgressBar", track, {0, 0.5f}, {2, 0}, {kBarWidth - 4, 12});
  // Scaling works from the pivot, so a pivot on the left edge makes the bar fill to the right
  // instead of from its middle.
  bar->GetComponent<engine::RectTransform>()->pivot = {0, 0.5f};
  widgets::AddImage(bar, {0.25f, 0.85f, 0.35f, 1}, "Sprites/Shapes/Rect")->raycastTarget = false;
  bar->GetTransform()->SetLocalScale({0, 1, 1});
  bar_ = bar;

  header_ =
      widgets::AddText(widgets::Rect("Header", root, {0, 1}, {kWidth / 2, -78}, {kBarWidth, 28}),
                       "", 22, TextAnchor::MiddleLeft, {1, 0.85f, 0.3f, 1});
  // Uses the same rectangle as the header: the header is aligned left, the room name right.
  roomName_ =
      widgets::AddText(widgets::Rect("RoomName", root, {0, 1}, {kWidth / 2, -78}, {kBarWidth, 28}),
                       "", 18, TextAnchor::MiddleRight, {0.7f, 0.85f, 1, 1});
  for (int i = 0; i < kLines; ++i) {
    // The lines sit 32 apart, from -110 for the first to -206 for the fourth.
    const float y = -110 - 32.0f * static_cast<float>(i);
    auto* line = widgets::Rect("Task" + std::to_string(i + 1), root, {0, 1}, {kWidth / 2 + 14, y},
                               {kBarWidth - 28, 30});
    lines_[static_cast<std::size_t>(i)] =
        widgets::AddText(line, "", 19, TextAnchor::MiddleLeft, {0.92f, 0.94f, 1, 1});
    lines_[static_cast<std::size_t>(i)].Get()->wrap = false;
    auto* tick = widgets::Rect("Tick" + std::to_string(i + 1), root, {0, 1}, {24, y}, {22, 22});
    widgets::AddImage(tick, kTickColor, "Sprites/Shapes/Circle")->raycastTarget = false;
    widgets::AddText(widgets::Stretch("Mark", tick), "v", 16, TextAnchor::MiddleCenter,
                     {0.05f, 0.2f, 0.05f, 1});
    tick->SetActive(false);
    ticks_[static_cast<std::size_t>(i)] = tick;
  }
  // Centred at -246 and 34 high, the row reaches down to -263, past the normal height of 260, so
  // the background has to grow while it shows.
  auto* row = widgets::Rect("SabotageRow", root, {0, 1}, {kWidth / 2, -246}, {kBarWidth, 34});
  widgets::AddImage(row, {0.3f, 0.05f, 0.05f, 0.8f})->raycastTarget = false;
  sabotage_ = widgets::AddText(widgets::Stretch("SabTask", row), "", 19, TextAnchor::MiddleCenter);
  sabotage_.Get()->wrap = false;
  sabotageRow_ = row;
  row->SetActive(false);
  root->SetActive(false);
}

void TasksUI::Show(bool show) {
  if (engine::GameObject* root = root_.Get()) root->SetActive(show);
}

bool TasksUI::Shown() const {
  const engine::GameObject* root = root_.Get();
  return root != nullptr && root->ActiveSelf();
}

void TasksUI::SetTaskText(int taskNum, const std::string& text) {
  if (taskNum < 1 || taskNum > kLines) return;
  if (engine::Text* line = lines_[static_cast<std::size_t>(taskNum - 1)].Get()) line->SetText(text);
}

void TasksUI::SetTaskText(const std::string& header) {
  if (engine::Text* h = header_.Get()) h->SetText(header);
}

// Ticks only go on: no method here hides one again.
void TasksUI::SetTaskDone(int taskNum) {
  if (taskNum < 1 || taskNum > kLines) return;
  if (engine::GameObject* tick = ticks_[static_cast<std::size_t>(taskNum - 1)].Get()) {
    tick->SetActive(true);
  }
}

void TasksUI::setPercentage(int per) {
  per = std::clamp(per, 0, 100);
  if (engine::Text* p = percentage_.Get()) p->SetText(std::to_string(per) + "%");
  // The goal is stored as a fraction, so 37 gives the text "37%" and an x scale of 0.37.
  barTarget_ = static_cast<float>(per) / 100.0f;
  if (engine::GameObject* bar = bar_.Get()) {
    // A tween still running from an earlier report would go on writing the same scale, so it is
    // stopped before the new one starts.
    engine::Tweens::KillAll(bar);
    engine::Tweens::Play(bar,
                         engine::TweenSteps::ScaleAxis(bar->GetTransform(), 0, barTarget_, 0.5f));
  }
}

void TasksUI::SetSabotageText(const std::string& text, engine::Color color) {
  if (engine::GameObject* row = sabotageRow_.Get()) row->SetActive(!text.empty());
  if (engine::RectTransform* bg = bg_.Get()) {
    bg->sizeDelta.y = text.empty() ? kHeight : kHeightWithSabotage;
  }
  if (engine::Text* line = sabotage_.Get()) {
    line->SetText(text);
    line->color = color;
  }
}

// A dead player sees no room name, whatever `name` holds.
void TasksUI::SetRoomName(const std::string& name, bool alive) {
  if (engine::Text* room = roomName_.Get()) room->SetText(alive ? name : std::string());
}

std::string TasksUI::TaskText(int taskNum) const {
  if (taskNum < 1 || taskNum > kLines) return {};
  const engine::Text* line = lines_[static_cast<std::size_t>(taskNum - 1)].Get();
  return line != nullptr ? line->text() : std::string();
}

bool TasksUI::TaskDone(int taskNum) const {
  if (taskNum < 1 || taskNum > kLines) return false;
  const engine::GameObject* tick = ticks_[static_cast<std::size_t>(taskNum - 1)].Get();
  return tick != nullptr && tick->ActiveSelf();
}

std::string TasksUI::Header() const {
  const engine::Text* h = header_.Get();
  return h != nullptr ? h->text() : std::string();
}

std::string TasksUI::PercentageText() const {
  const engine::Text* p = percentage_.Get();
  return p != nullptr ? p->text() : std::string();
}

}  // namespace tasks
