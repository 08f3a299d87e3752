// Application services: which addresses may be opened and how, the device identifier, the
// platform code, the seeded random source and the paused state.
#include <SDL.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/Random.h"
#include "engine/input/InputPump.h"
#include "engine/input/InputState.h"

namespace enginetest {
namespace {

TEST(ApplicationTest, OnlyPlainHttpAddressesAreOpened) {
  struct Case {
    std::string url;
    bool accepted;
  };
  // The scheme may be in either case, but something must follow it. Spaces, line breaks and bytes
  // beyond ASCII are refused, and so is length: the last address has 20 + 2100 = 2120 characters.
  const Case cases[] = {
      {"https://example.org/invite", true},
      {"HTTP://example.org/a?b=c&d=e", true},
      {"https://", false},
      {"ftp://example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--x", false},
      {"https://example.org/\xC3\xA9", false},
      {"https://example.org/" + std::string(2100, 'a'), false},
  };
  std::vector<std::string> opened;
  // Stands in for the system's opener, so a test run starts no browser and shows exactly which
  // addresses get through. Passing null at the end takes it out again, since it refers to a local
  // vector.
  engine::Application::SetUrlOpener([&opened](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  // Keeps log output quiet during the refusals; the value returned is put back after the loop.
  const auto sink = engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
  for (const Case& c : cases) {
    opened.clear();
    EXPECT_EQ(engine::Application::OpenURL(c.url), c.accepted) << c.url;
    if (c.accepted) {
      // The address must arrive unchanged, with its capital letters and query intact.
      EXPECT_THAT(opened, ::testing::ElementsAre(c.url));
    } else {
      EXPECT_TRUE(opened.empty()) << c.url;
    }
  }
  engine::Log::SetSink(sink);
  engine::Application::SetUrlOpener(nullptr);
}

TEST(ApplicationTest, DeviceIdentifierIsRandomHexKeptInThePreferences) {
  // The process id in the folder name keeps test runs going on at the same time apart.
  const auto file = std::filesystem::temp_directory_path() /
                    ("skarvel-device-" + std::to_string(::getpid())) / "prefs";
  engine::Prefs::UseFile(file);
  const std::string id = engine::Application::deviceUniqueIdentifier();
  EXPECT_THAT(id, ::testing::MatchesRegex("[0-9a-f]{32}"));
  EXPECT_EQ(engine::Application::deviceUniqueIdentifier(), id);
  // The second Prefs object reads the file itself, so pending values have to be written out first.
  engine::Prefs::Shared().Flush();
  EXPECT_EQ(engine::Prefs(file).GetString("skarvel_device_id"), id);
  std::filesystem::remove_all(file.parent_path());
}

TEST(ApplicationTest, PlatformCodeOfThisBuild) {
#if defined(__linux__) && !defined(__ANDROID__)
  EXPECT_EQ(engine::Application::platform(), 5);
#endif
  EXPECT_FALSE(engine::Application::version().empty());
}

TEST(ApplicationTest, RandomIsReproducibleForASeedAndStaysInRange) {
  engine::Random a(42);
  engine::Random b(42);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int x = a.Range(-3, 4);
    EXPECT_EQ(x, b.Range(-3, 4));
    EXPECT_GE(x, -3);
    EXPECT_LT(x, 4);
    seen.insert(x);
    const float f = a.Range(0.5F, 1.5F);
    // Drawn only to keep b in step: without it the two sequences would part and the integers of
    // the next round would differ.
    b.Range(0.5F, 1.5F);
    EXPECT_GE(f, 0.5F);
    EXPECT_LE(f, 1.5F);
  }
  // The upper bound is left out for integers, so -3 to 3 gives seven values, and 2000 draws are
  // plenty to meet each one. The float range may include its upper bound.
  EXPECT_EQ(seen.size(), 7U);
  // An empty range gives its lower bound.
  EXPECT_EQ(a.Range(5, 5), 5);
  engine::Random c(43);
  EXPECT_NE(engine::Random(42).NextU64(), c.NextU64());
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// The window system's events as the program's event pump reads them.
TEST(ApplicationTest, AMinimisedOrBackgroundedApplicationIsPausedUntilItIsBack) {
  // SDL's event queue must be running before events can be pushed; no window is needed for it.
  SDL_InitSubSystem(SDL_INIT_EVENTS);
  std::vector<bool> changes;
  const auto id = engine::Application::paused().Add([&changes](bool p) { changes.push_back(p); });
  auto deliver = [](Uint32 type, Uint8 windowEvent) {
    SDL_Event e{};
    e.type = type;
    e.window.event = windowEvent;
    SDL_PushEvent(&e);
    engine::InputState input;
    input.BeginFrame();
    engine::InputPump::Poll(input, nullptr);
  };
  struct Step {
    Uint32 type;
    Uint8 windowEvent;
    bool paused;
  };
  // Six events make four changes: losing focus pauses nothing, and the second minimise finds the
  // application already paused.
  const Step steps[] = {
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, false},  // behind another window: plays on
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED, true},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED, true},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, false},
      {SDL_APP_WILLENTERBACKGROUND, 0, true},
      {SDL_APP_DIDENTERFOREGROUND, 0, false},
  };
  for (const Step& s : steps) {
    deliver(s.type, s.windowEvent);
    EXPECT_EQ(engine::Application::isPaused(), s.paused) << s.type << "/" << int{s.windowEvent};
  }
  EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false}));  // changes only
  // The listener writes to a local vector, so it must be gone before the test returns.
  engine::Application::paused().Remove(id);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace enginetest
