// The vision light of the match scene as the player sees it, drawn by the off-screen target and by
// the window's backend (SDL; its "dummy" video driver draws in memory): its fade to darkness at
// the edge of its reach stays smooth in every frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Presentation.h"
#include "match/EventManager.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "ui/GameScene.h"

namespace uitest {
namespace {

namespace fx = skarvel::fixtures;
using Mode = engine::Presentation::Mode;

constexpr float kReach = 10.0f;  // the vision light's reach, world units
constexpr float kZoom = 42.0f;   // pixels per world unit of the match camera
constexpr int kMaxStep = 8;      // largest change between neighbouring pixels, of 255

engine::Presentation::Options Options(Mode mode) {
  engine::Presentation::Options o;
  o.mode = mode;
  return o;
}

// The lobby of a joined match, drawn by the given backend, the local player standing at the vent
// in its south-east corner (where walking east from the spawn ring and a step south leads).
class VisionLightTest : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    if (GetParam() == Mode::Window && std::getenv("SDL_VIDEODRIVER") == nullptr) {
      GTEST_SKIP() << "the window backend is drawn in memory with SDL_VIDEODRIVER=dummy";
    }
    present.emplace(Options(GetParam()));
    ASSERT_TRUE(present->ok()) << present->error();
    loop.emplace(clock);
    present->Attach(*loop);
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));
    Game::EventManager::ResetForTests();
    Game::EventManager::Make();
    Game::GameplayManager::ResetForTests();
    const fx::Bytes ack = fx::JoinMatchAck(true, "welcome", 1, "ROOM", {},
                                           {{1, 5, false, "Pilot"}, {2, 1, false, "Bo"}});
    const auto* table = skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(Game::GameplayManager::Make()->ApplyJoinMatchAck(*table, "Pilot"));
    loop->scenes().Register("Game",
                            [this](engine::Scene& s) { ui::GameScene::Build(s, *station, 10); });
    loop->scenes().LoadScene("Game");
    Frame();
    ASSERT_NE(Game::World::i(), nullptr);
  }
  void TearDown() override {
    loop.reset();
    Game::GameplayManager::ResetForTests();
    Game::EventManager::ResetForTests();
  }
  void Frame() {
    clock.Advance(1.0 / 60.0);
    loop->RunFrame();
  }
  // Puts the local player at p and the camera `trail` behind it (as it is while it catches up
  // with a walk), and reads the next frame drawn; returns where the light's centre is drawn.
  engine::PointF DrawAt(engine::Vector2 p, engine::Vector2 trail) {
    Game::World::i()->CurrentPlayer()->transform()->SetPosition({p.x, p.y, 0});
    present->camera().SetCentre({p.x - trail.x, p.y - trail.y});
    Frame();
    EXPECT_TRUE(present->renderer().ReadPixels(pixels, width, height));
    return present->camera().WorldToScreen({p.x, p.y});
  }
  const std::uint8_t* Pixel(int x, int y) const {
    return &pixels[static_cast<std::size_t>((y * width + x) * 4)];
  }

  std::optional<engine::Presentation> present;  // outlives the loop
  engine::ManualClock clock;
  std::optional<engine::MainLoop> loop;
  std::optional<skarvel::sim::Station> station;
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

// Westwards over the open floor (the ray straight west of the light and rows beside it, which
// cross the fade almost as a ray does), from half the reach to beyond it: every colour channel
// only darkens, by at most kMaxStep from one pixel to the next, and the fade is there (the floor
// is bright inside and dark just within the reach).
TEST_P(VisionLightTest, FadeAtTheEdgeOfSightIsSmoothInEveryFrame) {
  // The corner by the vent, and small steps around it, with the camera at several distances
  // behind: the outline's corners land on the reach with different rounding in each frame.
  const engine::Vector2 places[] = {{36.45f, 16.6f}, {36.47f, 16.63f}, {36.41f, 16.57f}};
  const engine::Vector2 trails[] = {{0, 0},          {0.31f, 0.02f}, {0.137f, -0.05f},
                                    {0.052f, 0.11f}, {0.2f, 0.173f}, {0.011f, 0.007f}};
  const int rows[] = {-30, 0, 30};  // pixels from the light's row
  const int reach = static_cast<int>(kReach * kZoom);
  for (const engine::Vector2 at : places) {
    for (const engine::Vector2 trail : trails) {
      const engine::PointF centre = DrawAt(at, trail);
      const int cx = static_cast<int>(centre.x);
      for (const int row : rows) {
        SCOPED_TRACE(testing::Message() << "at " << at.x << "," << at.y << " camera behind by "
                                        << trail.x << "," << trail.y << ", row " << row);
        const int y = static_cast<int>(centre.y) + row;
        int worst = 0;
        bool darkening = true;
        for (int d = reach / 2 + 1; d <= reach * 11 / 10; ++d) {
          const std::uint8_t* inner = Pixel(cx - d + 1, y);
          const std::uint8_t* outer = Pixel(cx - d, y);
          for (int c = 0; c < 3; ++c) {
            worst = std::max(worst, std::abs(outer[c] - inner[c]));
            darkening = darkening && outer[c] <= inner[c];
          }
        }
        EXPECT_LE(worst, kMaxStep) << "a visible step (a band or a hard edge) in the fade";
        EXPECT_TRUE(darkening) << "the fade lightens again somewhere";
        const int dark = Pixel(cx - reach * 11 / 10, y)[2];
        EXPECT_GT(Pixel(cx - reach / 2, y)[2] - dark, 40) << "bright floor inside";
        EXPECT_LE(Pixel(cx - reach * 97 / 100, y)[2] - dark, 30) << "faded just within the reach";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, VisionLightTest, testing::Values(Mode::Offscreen, Mode::Window),
                         [](const testing::TestParamInfo<Mode>& info) {
                           return std::string(info.param == Mode::Window ? "Window" : "Offscreen");
                         });

}  // namespace
}  // namespace uitest
