#pragma once

#include <string_view>

namespace app {

// Stills of the scenes without a server, for screenshots and a look at the layout: "menu" shows
// the main menu as if the account had loaded; "lobby" fills the match scene's roster with
// `players` players in the waiting state; "reveal" starts that match half a second later with
// the local player on the Skarvel side; "cameras", "map" and "admin" show that lobby's match
// under way (the local player an Agent, the others spread over the station) with the camera
// view, the local player's map or the admin table's map open, as the server's yes would open
// them; "hud-agent" and "hud-imposter" show the local player's controls in that match, the
// Agent at its task station, the Imposter by an Agent and a vent with the first kill cooldown
// running; "hud-rejoin" shows the Agent's match while its connection comes back, another
// player's figure marked as away. The dialogs show over them: "settings", "rateus", "disconnected",
// "update", "servererror" and "yesno" (the menu's quit question) over the menu, "colours" (the
// colour picker) over the lobby; "pipes", "code", "switches", "wires", "rhythm", "tubes", "power"
// and "cooling" that match with that minigame open and half played, "tasks" with the task panel
// showing a ticked task; "discussion", "voting" and "ejection" play a meeting of that lobby's
// match and hold it at its discussion with chat, its tally with the vote chips, or its ejection
// scene. Nothing is sent anywhere.
class Preview {
 public:
  static bool OverMenu(std::string_view name) {
    return name == "menu" || name == "settings" || name == "rateus" || name == "disconnected" ||
           name == "update" || name == "servererror" || name == "yesno";
  }
  static bool OverLobby(std::string_view name) {
    return name == "lobby" || name == "reveal" || name == "colours" || name == "cameras" ||
           name == "map" || name == "admin" || name == "hud-agent" || name == "hud-imposter" ||
           name == "hud-rejoin" || IsTasks(name) || IsSabotage(name) || name == "discussion" ||
           name == "voting" || name == "ejection";
  }
  // The match under way with a minigame open and half played ("pipes", "code", ...) or
  // the task panel with a ticked task ("tasks").
  static bool IsTasks(std::string_view name) {
    return name == "pipes" || name == "code" || name == "switches" || name == "wires" ||
           name == "rhythm" || name == "tubes" || name == "power" || name == "cooling" ||
           name == "tasks";
  }
  // That match with a sabotage as the server would broadcast it: the Imposter's sabotage map
  // ("sabotage-map"), or as an Agent the lights out, the reactor alarm with its countdown, the
  // identity blackout, or the Lobby's doors jammed.
  static bool IsSabotage(std::string_view name) {
    return name == "sabotage-map" || name == "lights-out" || name == "reactor" ||
           name == "blackout" || name == "door-jam";
  }
  static bool IsKnown(std::string_view name) { return OverMenu(name) || OverLobby(name); }
  // Adds the preview to the scene being built; call from the scene builder.
  static void Add(std::string_view name, int players);
};

}  // namespace app
