// Game controllers read by the program's event pump, with SDL's virtual controller standing in
// for the device: each button gives the game's key for it, A depends on whether a menu has the
// keyboard, the left stick steers the on-screen joystick past its dead zone.
#include <SDL.h>
#include <gtest/gtest.h>

#include "PresentationFixture.h"
#include "engine/input/InputPump.h"
#include "engine/ui/Joystick.h"

namespace enginetest {
namespace {

using engine::Key;

class ControllerTest : public PresentationFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine::InputPump::StartControllers()) << SDL_GetError();
    device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    Pump();
    pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(pad, nullptr);
  }
  void TearDown() override {
    SDL_JoystickDetachVirtual(device);
    Pump();
  }
  // One frame of SDL's events through the pump, then routed and updated.
  void Pump(bool menuKeys = false) {
    auto& in = present.input();
    in.BeginFrame();
    engine::InputPump::Poll(in, nullptr, menuKeys);
    present.PollInput(false);
    Step();
  }

  int device = -1;
  SDL_Joystick* pad = nullptr;
};

TEST_F(ControllerTest, ButtonsGiveTheGamesKeys) {
  struct Case {
    SDL_GameControllerButton button;
    bool menu;
    Key key;
  };
  const Case cases[] = {
      {SDL_CONTROLLER_BUTTON_A, false, Key::E},
      {SDL_CONTROLLER_BUTTON_A, true, Key::Enter},
      {SDL_CONTROLLER_BUTTON_X, false, Key::Q},
      {SDL_CONTROLLER_BUTTON_Y, false, Key::R},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false, Key::V},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false, Key::V},
      {SDL_CONTROLLER_BUTTON_BACK, false, Key::Tab},
      {SDL_CONTROLLER_BUTTON_B, true, Key::Escape},
      {SDL_CONTROLLER_BUTTON_START, false, Key::Escape},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, true, Key::Up},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, true, Key::Down},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, true, Key::Left},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true, Key::Right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
    SCOPED_TRACE(c.menu ? "in a menu" : "in play");
    SDL_JoystickSetVirtualButton(pad, c.button, SDL_PRESSED);
    Pump(c.menu);
    EXPECT_TRUE(present.input().KeyHeld(c.key));
    SDL_JoystickSetVirtualButton(pad, c.button, SDL_RELEASED);
    Pump(!c.menu);  // released after the menu came or went: the same key is let go
    EXPECT_FALSE(present.input().KeyHeld(c.key));
  }
}

TEST_F(ControllerTest, LeftStickSteersPastItsDeadZone) {
  auto* canvas = MakeCanvas();
  auto* stick = MakeBox("stick", canvas, {200, 200}, {200, 200})->AddComponent<engine::Joystick>();
  struct Case {
    Sint16 x, y;
    float wantX, wantY;
  };
  const Case cases[] = {
      {32767, 0, 1, 0},
      {0, -32768, 0, 1},   // pushed away: up
      {5000, 3000, 0, 0},  // resting a little off centre
      {-23170, 23170, -0.7071f, -0.7071f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, c.x);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, c.y);
    Pump();
    EXPECT_NEAR(stick->Horizontal(), c.wantX, 1e-3f);
    EXPECT_NEAR(stick->Vertical(), c.wantY, 1e-3f);
  }
}

}  // namespace
}  // namespace enginetest
