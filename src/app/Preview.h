#pragma once

#include <string_view>

namespace app {

// Stills of the scenes without a server, for screenshots and a look at the layout: "menu" shows
// the main menu as if the account had loaded; "lobby" fills the match scene's roster with
// `players` players in the waiting state; "reveal" starts that match half a second later with
// the local player on the Skarvel side; "discussion", "voting" and "ejection" play a meeting of
// that lobby's match and hold it at its discussion with chat, its tally with the vote chips, or
// its ejection scene. Nothing is sent anywhere.
class Preview {
 public:
  static bool IsKnown(std::string_view name) {
    return name == "menu" || name == "lobby" || name == "reveal" || name == "discussion" ||
           name == "voting" || name == "ejection";
  }
  // Adds the preview to the scene being built; call from the scene builder.
  static void Add(std::string_view name, int players);
};

}  // namespace app
