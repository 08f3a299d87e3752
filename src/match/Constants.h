#pragma once

#include <array>
#include <cstddef>

#include "engine/Math.h"

namespace Game {

// Fixed colours and limits shared by the avatar, map, meeting, chat, HUD and sabotage code.
// Colours are 0..1 float channels; the comments give the same colour in 8-bit hexadecimal.
struct Constants {
  // Indexed by a player's colour index (0..11, sent by the server). Readers bound the index with
  // `CharacterColor`, since the index arrives from the network.
  static constexpr std::array<engine::Color, 12> CharacterColors = {{
      {1.0f, 0.2f, 0.20392157f},                // #FF3334 red
      {0.9882353f, 0.41568628f, 0.011764706f},  // #FC6A03 orange
      {1.0f, 1.0f, 0.2f},                       // #FFFF33 yellow
      {0.0f, 0.2627451f, 0.9882353f},           // #0043FC blue
      {0.42352942f, 1.0f, 0.003921569f},        // #6CFF01 lime
      {0.99607843f, 0.2f, 1.0f},                // #FE33FF pink
      {0.2f, 1.0f, 0.99607843f},                // #33FFFE cyan
      {0.50980395f, 0.12156863f, 1.0f},         // #821FFF purple
      {0.011764706f, 0.6745098f, 0.0f},         // #03AC00 green
      {0.34117648f, 0.43137255f, 1.0f},         // #576EFF periwinkle
      {0.80784315f, 0.9490196f, 0.95686275f},   // #CEF2F4 white
      {0.15294118f, 0.17254902f, 0.36862746f},  // #272C5E dark navy
  }};

  // The colour of a colour index from the network; an index past the table gives the first
  // colour instead of reading outside it.
  static constexpr const engine::Color& CharacterColor(int colorIndex) {
    return colorIndex >= 0 && colorIndex < static_cast<int>(CharacterColors.size())
               ? CharacterColors[static_cast<std::size_t>(colorIndex)]
               : CharacterColors[0];
  }

  // The players' names of the colours, in the order of CharacterColors (the colour-blind aid
  // shows them beside the players' names).
  static constexpr std::array<const char*, 12> CharacterColorNames = {
      {"Red", "Orange", "Yellow", "Blue", "Lime", "Pink", "Cyan", "Purple", "Green", "Periwinkle",
       "White", "Navy"}};
  // The name of a colour index from the network; empty past the table.
  static constexpr const char* CharacterColorName(int colorIndex) {
    return colorIndex >= 0 && colorIndex < static_cast<int>(CharacterColorNames.size())
               ? CharacterColorNames[static_cast<std::size_t>(colorIndex)]
               : "";
  }

  static constexpr engine::Color CrewmateNameChatColor{1.0f, 1.0f, 1.0f, 1.0f};
  static constexpr engine::Color ImposterNameChatColor{1.0f, 0.0f, 0.0f, 1.0f};
  static constexpr engine::Color ChatDefaultColor{0.137f, 0.208f, 0.427f};
  static constexpr engine::Color ChatVoteColor{0.039f, 0.671f, 0.141f};
  static constexpr engine::Color InvisibilityColor{1.0f, 1.0f, 1.0f, 0.0f};
  static constexpr engine::Color SabotageRedBLinkColor1{1.0f, 0.0f, 0.0f, 0.25f};
  static constexpr engine::Color SabotageRedBLinkColor2{1.0f, 0.0f, 0.0f, 0.1f};
  static constexpr std::array<engine::Color, 4> SabotageFixColorColors = {{
      {1.0f, 0.9f, 0.0f},
      {1.0f, 0.6f, 0.2f},
      {1.0f, 0.3f, 0.4f},
      {1.0f, 0.0f, 0.6f},
  }};

  // Most characters one chat message may hold.
  static constexpr int CharacterLimitForMessage = 100;
};

}  // namespace Game
