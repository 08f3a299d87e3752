#pragma once
// The program's display options (--screenshot, --gallery) and the presentation they ask for.
// AddTo() is a template so the engine library does not depend on the command-line parser.
#include <string>

#include "engine/gfx/Presentation.h"

namespace engine {

struct DisplayOptions {
  std::string screenshot;  // PNG path; written at the last frame of --frames
  bool gallery = false;

  template <class App>
  void AddTo(App& app) {
    app.add_option("--screenshot", screenshot,
                   "Write a PNG of the last frame (with --frames N: frame N) to this file; "
                   "with --headless it is drawn off-screen");
    app.add_flag("--gallery", gallery,
                 "Show the gallery scene of every widget, figures and the vision light");
  }

  // A window, or an off-screen target when headless with a screenshot, or nothing.
  Presentation::Options For(bool headless) const {
    Presentation::Options o;
    o.mode = !headless             ? Presentation::Mode::Window
             : !screenshot.empty() ? Presentation::Mode::Offscreen
                                   : Presentation::Mode::Headless;
    o.sound = !headless;
    return o;
  }
};

}  // namespace engine
