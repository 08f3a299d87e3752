#pragma once

namespace ui {

// The look of the dialogs (settings, message, colour picker, rating) in the game's widget style,
// registered with the popup manager as what "Popups/<name>" builds, and the program's openers:
// the menu's Settings and Rate us buttons, the router's update and server-error notices, the
// lost game-server connection and the HUD's settings and customise buttons.
class PopupViews {
 public:
  // Makes the popup manager, registers the builders and wires the openers (idempotent).
  static void Install();
  // The lost connection during a match: the message dialog with its way back to the menu.
  static void ShowDisconnected();
  // The colour picker over the lobby, filled from the roster.
  static void OpenCustomization();
  static void OpenSettings();
};

}  // namespace ui
