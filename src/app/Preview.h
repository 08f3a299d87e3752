#pragma once

#include <string_view>

namespace app {

// Stills of the scenes without a server, for screenshots and a look at the layout: "menu" shows
// the main menu as if the account had loaded; "lobby" fills the match scene's roster with
// `players` players in the waiting state; "reveal" starts that match half a second later with
// the local player on the Skarvel side. Nothing is sent anywhere.
class Preview {
 public:
  static bool IsKnown(std::string_view name) {
    return name == "menu" || name == "lobby" || name == "reveal" || IsSabotage(name);
  }
  // A match a few seconds in, with a sabotage the server would broadcast: the Imposter's map
  // ("sabotage-map"), or as an Agent the lights out, the reactor alarm with its countdown, the
  // identity blackout, or the Lobby's doors jammed.
  static bool IsSabotage(std::string_view name) {
    return name == "sabotage-map" || name == "lights-out" || name == "reactor" ||
           name == "blackout" || name == "door-jam";
  }
  // Adds the preview to the scene being built; call from the scene builder.
  static void Add(std::string_view name, int players);
};

}  // namespace app
