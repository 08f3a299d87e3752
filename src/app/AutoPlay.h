#pragma once

#include <string>
#include <string_view>

namespace app {

// The built-in player of --autoplay: in the main menu it presses Play once the account is
// known; in the match scene it walks the local figure by pressing the arrow keys, so the
// moves take the real input path (keys → joystick → prediction → server); a shown end screen
// it taps, back to the menu. While it runs it prints one "autoplay-event: " line per thing a
// player would notice (scene, own number, roster, role reveal and end screen texts, input on or
// off, "ui-gseuc", and every second the own and the other figures' positions); at the end of
// the run it prints where it got to. In a meeting it prints the phases it sees and the others'
// lines, says once whom it saw kill and votes for that player (else skips), through the meeting
// screen's own field and buttons. Add() from the scene builders. With a room choice it asks for
// a private room or types a room code into the join boxes instead of pressing Play, and prints
// the room code of the lobby it lands in and the text of a refusal.
class AutoPlay {
 public:
  static void Add();
  // "" (Play), "private" or up to six letters or digits typed into the join boxes (fewer than
  // six wait there, for a still of the boxes).
  static bool ValidRoomChoice(std::string_view room);
  static void SetRoomChoice(std::string room);
  // One line for people: the scene, the match state, the roster size and the distance walked.
  static void PrintSummary();
};

}  // namespace app
