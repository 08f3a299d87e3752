// One frame of the gallery drawn into an off-screen target (SDL's software renderer): 200
// sprites, 50 extra labels with the widgets, and the vision light against 200 wall segments
// (50 boxes). Reports milliseconds per frame; the figure to quote is the median of repetitions
// (--benchmark_repetitions=5). The frame loop itself is not timed, only RenderFrame().
#include <benchmark/benchmark.h>

#include "engine/Clock.h"
#include "engine/MainLoop.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Gallery.h"
#include "engine/gfx/Presentation.h"

namespace {

void BM_GalleryFrame(benchmark::State& state) {
  engine::ManualClock clock;
  engine::MainLoop loop(clock);
  engine::Presentation::Options o;
  o.mode = engine::Presentation::Mode::Offscreen;
  engine::Presentation present(o);
  if (!present.ok()) {
    state.SkipWithError(present.error().c_str());
    return;
  }
  engine::GalleryOptions options;
  options.figures = 12;
  options.wallBoxes = 50;
  options.extraSprites = 200 - options.figures - options.wallBoxes;
  options.labels = 50;
  loop.scenes().Register("Gallery", [&](engine::Scene& s) { engine::Gallery::Build(s, options); });
  loop.scenes().LoadScene("Gallery");
  for (int i = 0; i < 3; ++i) {  // scene built, laid out and text textures made
    clock.Advance(1.0 / 60);
    loop.RunFrame();
    present.RenderFrame();
  }
  for (auto _ : state) {
    present.RenderFrame();
    benchmark::DoNotOptimize(present.VisionPolygon().data());
  }
  state.counters["vision_corners"] = static_cast<double>(present.VisionPolygon().size());
}
BENCHMARK(BM_GalleryFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
