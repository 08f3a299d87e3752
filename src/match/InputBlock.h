#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

namespace Game {

// Why the local figure may not walk. Each screen or state that takes the stick away holds its own
// reason and gives it back itself; the figure walks again only once no reason is held, so closing
// one screen never frees the stick while another still needs it.
enum class InputBlock : std::uint8_t {
  Reveal,      // the role reveal at the start, until its screen closes
  VentGlide,   // the local figure sits in (or glides between) vents
  CameraView,  // the security cameras' view
  AdminMap,    // the map of the living from the admin table
  Meeting,     // an emergency meeting or a body report, until the meeting screen closes
  Minigame,    // a task's minigame
  Popup,       // a popup over the match (customisation, settings)
  EndScreen,   // the end screen
};
inline constexpr std::size_t kInputBlockCount = 8;

class InputBlocks {
 public:
  // Adds or removes `reason`; true when that changed whether any reason is held.
  bool Set(InputBlock reason, bool held) {
    const bool before = bits_.any();
    bits_.set(static_cast<std::size_t>(reason), held);
    return before != bits_.any();
  }
  bool Holds(InputBlock reason) const { return bits_.test(static_cast<std::size_t>(reason)); }
  bool Any() const { return bits_.any(); }
  void Clear() { bits_.reset(); }

 private:
  std::bitset<kInputBlockCount> bits_;
};

}  // namespace Game
