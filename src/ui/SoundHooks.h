#pragma once

namespace ui {

// Puts the sound service into the program: the start-up makes it (GameSystem's sound step), every
// button click sounds through it, and the main menu plays and stops its ambience on it. Call once
// before the first scene loads.
void InstallSoundService();

}  // namespace ui
