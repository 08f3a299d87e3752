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
// screen's own field and buttons. It also prints the room code it is in ("room"), and on the
// local network what it hosts ("lan-host") or which listed room it picks ("lan-pick"). With a
// room choice it asks for a private room or types a room code into the join boxes instead of
// pressing Play, and prints the text of a refusal. Add() from the scene builders.
class AutoPlay {
 public:
  // What it presses in the main menu: Play, "Host on this network", or the first room of
  // "Rooms on this network" once one is listed.
  enum class MenuChoice { Play, HostOnNetwork, FirstLanRoom };
  static void SetMenuChoice(MenuChoice choice);
  static void Add();
  // "" (Play), "private" or up to six letters or digits typed into the join boxes (fewer than
  // six wait there, for a still of the boxes).
  static bool ValidRoomChoice(std::string_view room);
  static void SetRoomChoice(std::string room);
  // One line for people: the scene, the match state, the roster size and the distance walked.
  static void PrintSummary();
};

}  // namespace app
