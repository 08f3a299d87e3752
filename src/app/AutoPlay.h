#pragma once

namespace app {

// The built-in player of --autoplay: in the main menu it presses Play once the account is
// known; in the match scene it walks the local figure by pressing the arrow keys, so the
// moves take the real input path (keys → joystick → prediction → server); a shown end screen
// it taps, back to the menu. While it runs it prints one "autoplay-event: " line per thing a
// player would notice (scene, own number, roster, role reveal and end screen texts, input on or
// off, "ui-gseuc", which other figures the scene shows, each body within the sensor's reach with
// whether the report button is live there, and every second the own and the other figures'
// positions); as a ghost it walks to a body it sees and stays by it; at the end of
// the run it prints where it got to. In a meeting it prints the phases it sees and the others'
// lines, says once whom it saw kill and votes for that player (else skips), through the meeting
// screen's own field and buttons. Add() from the scene builders.
class AutoPlay {
 public:
  static void Add();
  // One line for people: the scene, the match state, the roster size and the distance walked.
  static void PrintSummary();
};

}  // namespace app
