// A window that draws in memory (the way it draws where OpenGL would only be a software
// rasterizer): the frame is the off-screen target's to the pixel, it reaches the window's
// surface with its colours in place, and in a resized window it is letter-boxed and the mouse
// is mapped back through the same box. SDL's "dummy" video driver gives the window a surface
// in memory, so the test runs without a display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/MainLoop.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Gallery.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/SdlRenderer.h"

namespace enginetest {
namespace {

using Mode = engine::Presentation::Mode;
constexpr const char* kTitle = "window drawing test";

struct Frame {
  std::vector<std::uint8_t> rgba;
  int w = 0;
  int h = 0;
};

// The gallery (every widget, figures, text, the vision light over walls) after a few frames
// on a manual clock, so two presentations draw the same thing.
class WindowDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver == nullptr || std::string(driver) != "dummy") {
      GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy (a window surface in memory)";
    }
  }

  static engine::Presentation::Options Options(Mode mode) {
    engine::Presentation::Options o;
    o.mode = mode;
    o.title = kTitle;
    o.drawing = engine::SdlRenderer::Drawing::InMemory;
    return o;
  }

  // Runs the gallery in `present` for a few frames (each drawn and presented).
  static void RunGallery(engine::Presentation& present) {
    engine::ManualClock clock;
    engine::MainLoop loop(clock);
    present.Attach(loop);
    loop.scenes().Register("Gallery", [](engine::Scene& s) { engine::Gallery::Build(s); });
    loop.scenes().LoadScene("Gallery");
    for (int i = 0; i < 5; ++i) {
      clock.Advance(1.0 / 30);
      loop.RunFrame();
    }
  }

  static Frame Read(engine::Renderer& r) {
    Frame f;
    EXPECT_TRUE(r.ReadPixels(f.rgba, f.w, f.h));
    return f;
  }

  static SDL_Window* Window() {
    for (Uint32 id = 1; id < 256; ++id) {
      SDL_Window* w = SDL_GetWindowFromID(id);
      if (w != nullptr && std::strcmp(SDL_GetWindowTitle(w), kTitle) == 0) return w;
    }
    return nullptr;
  }

  // The window surface's pixel at (x, y) as RGB.
  static SDL_Color SurfaceAt(SDL_Surface* s, int x, int y) {
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
    Uint32 p = 0;
    std::memcpy(&p, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_Color c{};
    SDL_GetRGB(p, s->format, &c.r, &c.g, &c.b);
    return c;
  }

  static void ExpectSame(SDL_Color got, const Frame& f, int x, int y) {
    const std::uint8_t* want = &f.rgba[static_cast<std::size_t>((y * f.w + x) * 4)];
    EXPECT_EQ(got.r, want[0]) << "red at " << x << "," << y;
    EXPECT_EQ(got.g, want[1]) << "green at " << x << "," << y;
    EXPECT_EQ(got.b, want[2]) << "blue at " << x << "," << y;
  }
};

TEST_F(WindowDrawingTest, FrameEqualsTheOffscreenFrameAndReachesTheWindow) {
  Frame offscreen;
  {
    engine::Presentation present(Options(Mode::Offscreen));
    RunGallery(present);
    offscreen = Read(present.renderer());
  }
  engine::Presentation present(Options(Mode::Window));
  ASSERT_TRUE(present.ok()) << present.error();
  RunGallery(present);
  const Frame window = Read(present.renderer());
  ASSERT_EQ(window.w, offscreen.w);
  ASSERT_EQ(window.h, offscreen.h);
  EXPECT_TRUE(window.rgba == offscreen.rgba) << "the window draws a different frame";

  // What was presented is that frame, every pixel, channels in place.
  SDL_Window* w = Window();
  ASSERT_NE(w, nullptr);
  SDL_Surface* surface = SDL_GetWindowSurface(w);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->w, window.w);
  ASSERT_EQ(surface->h, window.h);
  int wrong = 0;
  for (int y = 0; y < window.h && wrong < 3; ++y) {
    for (int x = 0; x < window.w && wrong < 3; ++x) {
      const SDL_Color c = SurfaceAt(surface, x, y);
      const std::uint8_t* want = &window.rgba[static_cast<std::size_t>((y * window.w + x) * 4)];
      if (c.r != want[0] || c.g != want[1] || c.b != want[2]) {
        ++wrong;
        ExpectSame(c, window, x, y);
      }
    }
  }
}

TEST_F(WindowDrawingTest, ResizedWindowIsLetterboxedAndMapsTheMouseBack) {
  struct Case {
    int ww, wh;      // window size
    int barX, barY;  // where the frame starts in it
    float scale;
  };
  const Case cases[] = {
      {1920, 1200, 0, 60, 1.5f},  // taller: bars above and below
      {1600, 720, 160, 0, 1.0f},  // wider: bars left and right
      {640, 480, 0, 60, 0.5f},    // smaller than the frame
  };
  engine::Presentation present(Options(Mode::Window));
  ASSERT_TRUE(present.ok()) << present.error();
  auto* sdl = dynamic_cast<engine::SdlRenderer*>(&present.renderer());
  ASSERT_NE(sdl, nullptr);
  SDL_Window* w = Window();
  ASSERT_NE(w, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window " << c.ww << "x" << c.wh);
    SDL_SetWindowSize(w, c.ww, c.wh);
    RunGallery(present);
    const Frame frame = Read(present.renderer());
    ASSERT_EQ(frame.w, 1280);
    SDL_Surface* surface = SDL_GetWindowSurface(w);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, c.ww);
    ASSERT_EQ(surface->h, c.wh);

    // Bars are black; the frame's corners and centre land where the box puts them.
    if (c.barY > 0) {
      const SDL_Color bar = SurfaceAt(surface, c.ww / 2, c.barY / 2);
      EXPECT_EQ(bar.r + bar.g + bar.b, 0);
    }
    if (c.barX > 0) {
      const SDL_Color bar = SurfaceAt(surface, c.barX / 2, c.wh / 2);
      EXPECT_EQ(bar.r + bar.g + bar.b, 0);
    }
    const struct { int lx, ly; } points[] = {{2, 2}, {640, 360}, {1276, 716}, {190, 105}};
    for (const auto& p : points) {
      const int wx = c.barX + static_cast<int>(static_cast<float>(p.lx) * c.scale);
      const int wy = c.barY + static_cast<int>(static_cast<float>(p.ly) * c.scale);
      const engine::PointF back = sdl->MouseToLogical(wx, wy);
      EXPECT_NEAR(back.x, static_cast<float>(p.lx), 2.0f / c.scale);
      EXPECT_NEAR(back.y, static_cast<float>(p.ly), 2.0f / c.scale);
      // Nearest sampling may pick the logical pixel beside; compare with the one it maps to.
      const SDL_Color got = SurfaceAt(surface, wx, wy);
      bool any = false;
      for (int dy = -1; dy <= 1 && !any; ++dy) {
        for (int dx = -1; dx <= 1 && !any; ++dx) {
          const std::uint8_t* want =
              &frame.rgba[static_cast<std::size_t>(((p.ly + dy) * frame.w + p.lx + dx) * 4)];
          any = got.r == want[0] && got.g == want[1] && got.b == want[2];
        }
      }
      EXPECT_TRUE(any) << "window pixel " << wx << "," << wy << " is not logical " << p.lx << ","
                       << p.ly;
    }
  }
}

}  // namespace
}  // namespace enginetest
