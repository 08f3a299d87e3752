#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace hud {

// What the HUD's sensor and buttons ask of the features above it (tasks, sabotage, meetings,
// popups), declared here so that none of those depends on another or on the scenes. The match
// scene installs the implementations; an absent one makes its press do nothing.

// The local player's task stations, as the task manager knows them.
class TaskStations {
 public:
  virtual ~TaskStations() = default;
  // The local player's unfinished task IDs.
  virtual const std::vector<std::int8_t>& GetTasksList() const = 0;
  // The task IDs the map marks: the same, except that a hidden player's map shows his pretend
  // tasks.
  virtual const std::vector<std::int8_t>& GetMapTasksList() const { return GetTasksList(); }
  // The task a use press has just asked the server to start.
  virtual void SetCurrentTask(int taskId) = 0;
};

// The fix stations of the sabotages that run now.
class SabotageStations {
 public:
  virtual ~SabotageStations() = default;
  virtual bool IsActiveSabotageTask(int taskId) const = 0;
};

// What the buttons that open a view of another feature call.
struct HudOpeners {
  std::function<void()> emergencyPopup;  // the emergency button (meetings)
  std::function<void()> sabotageMap;     // the sabotage button (sabotage)
  std::function<void()> lobbyChat;       // the chat button (chat)
  std::function<void()> customization;   // the wardrobe's customise button (popups)
  std::function<void()> settings;        // the settings button and Esc with nothing open (popups)
};

}  // namespace hud
