#pragma once

#include <string_view>

namespace app {

// Stills of the scenes without a server, for screenshots and a look at the layout: "menu" shows
// the main menu as if the account had loaded; "lobby" fills the match scene's roster with
// `players` players in the waiting state; "reveal" starts that match half a second later with
// the local player on the Skarvel side; "pipes", "code" and "switches" start that match with the
// local player as an Agent and open that minigame, half played; "tasks" shows the task panel
// with one task ticked. Nothing is sent anywhere.
class Preview {
 public:
  static bool IsKnown(std::string_view name) { return name == "menu" || InMatch(name); }
  // A still of the match scene.
  static bool InMatch(std::string_view name) {
    return name == "lobby" || name == "reveal" || IsTasks(name);
  }
  static bool IsTasks(std::string_view name) {
    return name == "pipes" || name == "code" || name == "switches" || name == "tasks";
  }
  // Adds the preview to the scene being built; call from the scene builder.
  static void Add(std::string_view name, int players);
};

}  // namespace app
