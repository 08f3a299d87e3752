// Skarvel client entry point: command line, scene registration, the frame loop.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "BuildInfo.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "engine/SceneManager.h"
#include "engine/gfx/DisplayOptions.h"
#include "engine/gfx/Gallery.h"

namespace {

// Ctrl-C and a polite kill end the loop after its frame, so objects are torn down and the
// stored preferences reach the disk.
void RequestQuit(int /*signal*/) { engine::Application::Quit(); }

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Skarvel: a social-deduction game on a space station.\n"
      "This build opens a window (or, with --headless, none) on an empty \"MainMenu\" scene;\n"
      "--gallery shows the drawing and widget gallery instead."};
  app.set_version_flag("--version", skarvel::build::kVersion);
  bool headless = false;
  std::int64_t frames = 0;
  std::string prefsFile;
  app.add_flag("--headless", headless, "Run without a window or audio device");
  app.add_option("--frames", frames, "Run this many frames, then exit 0 (0: run until quit)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--prefs", prefsFile,
                 "Keep stored preferences in this file instead of the user's config folder");
  engine::DisplayOptions display;
  display.AddTo(app);
  CLI11_PARSE(app, argc, argv);

  if (!prefsFile.empty()) engine::Prefs::UseFile(prefsFile);
  std::signal(SIGINT, RequestQuit);
  std::signal(SIGTERM, RequestQuit);

  engine::SteadyClock clock;
  engine::MainLoop loop(clock);
  engine::Presentation present(display.For(headless));  // made after the loop: goes first
  if (!present.ok()) std::fprintf(stderr, "skarvel: no display (%s); running without one\n",
                                  present.error().c_str());
  present.Attach(loop);
  if (!display.screenshot.empty()) present.RequestScreenshot(display.screenshot, frames);
  engine::SceneManager& scenes = loop.scenes();
  scenes.Register("MainMenu", [](engine::Scene&) {});
  scenes.Register("Gallery", [](engine::Scene& s) { engine::Gallery::Build(s); });
  scenes.LoadScene(display.gallery ? "Gallery" : "MainMenu");
  loop.Run(frames);
  if (!display.screenshot.empty() && !present.screenshotWritten()) {
    std::fprintf(stderr, "skarvel: no screenshot written (give --frames N > 0)\n");
    return 1;
  }
  return 0;
}
