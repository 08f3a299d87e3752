// Skarvel client entry point.
#include <CLI/CLI.hpp>

#include "BuildInfo.h"

#include <cstdio>

int main(int argc, char** argv) {
  CLI::App app{"Skarvel: a social-deduction game on a space station"};
  app.set_version_flag("--version", skarvel::build::kVersion);
  bool headless = false;
  int frames = 0;
  app.add_flag("--headless", headless, "Run without a window or audio device");
  app.add_option("--frames", frames, "Run this many frames, then exit 0 (0: run until quit)");
  CLI11_PARSE(app, argc, argv);
  std::printf("skarvel %s\n", skarvel::build::kVersion);
  return 0;
}
