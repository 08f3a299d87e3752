/*
 * Drives a real main loop to check where actions posted to two process-wide queues run: one queue
 * drains after the FixedUpdate callbacks, the other after LateUpdate. The fixture empties both
 * queues, creates the dispatcher and adds a probe component, so callbacks and actions write into
 * one shared log whose order is compared. Other tests disable the dispatcher, fill a queue, or
 * post from a second thread. The last one builds its own loop on a real clock, because it needs an
 * actual wait between two frames.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/MainLoop.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "match/MainThreadExecuter.h"

namespace {

using Game::MainThreadExecuter;

// Logs the component callbacks around which the queues must drain.
class Probe final : public engine::Component {
 public:
  // Points into the fixture and must be set before the first frame, since the callbacks use it
  // unchecked.
  std::vector<std::string>* log = nullptr;
  void FixedUpdate() override { log->push_back("FixedUpdate"); }
  void Update() override { log->push_back("Update"); }
  void LateUpdate() override { log->push_back("LateUpdate"); }
};

class MainThreadExecuterTest : public testing::Test {
 protected:
  void SetUp() override {
    // The queues are process-wide: start from empty ones.
    MainThreadExecuter::FixedUpdateQueue().Drain();
    MainThreadExecuter::EndOfFrameQueue().Drain();
    executer = MainThreadExecuter::Create();
    engine::GameObject::Create("Probe")->AddComponent<Probe>()->log = &log;
    Frame();  // start pass
    // Drops what the start frame logged, so a test can compare the whole log of its own frame.
    log.clear();
  }

  // One frame of exactly one physics step.
  void Frame() {
    clock.Advance(1.0 / 60.0);
    loop.RunFrame();
  }

  // Declared before the loop, which is constructed on it and destroyed first.
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
  MainThreadExecuter* executer = nullptr;
  std::vector<std::string> log;
};

TEST_F(MainThreadExecuterTest, CreatedOnceOnAKeptObject) {
  EXPECT_EQ(MainThreadExecuter::Create(), executer) << "a second creation does nothing";
  EXPECT_EQ(MainThreadExecuter::Current(), executer);
  EXPECT_EQ(executer->gameObject()->name(), "MainThreadExecuter");
  EXPECT_EQ(executer->gameObject()->scene(), &loop.scenes().DontDestroyOnLoadScene());
}

TEST_F(MainThreadExecuterTest, EachQueueDrainsAtItsPointOfTheFrame) {
  // Posted in the reverse of the expected order, so the result can come only from the drain
  // points.
  MainThreadExecuter::PostEndOfFrame([this] { log.push_back("end-of-frame action"); });
  MainThreadExecuter::PostFixedUpdate([this] { log.push_back("physics-step action"); });
  EXPECT_TRUE(log.empty()) << "posting never runs an action";
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"FixedUpdate", "physics-step action", "Update",
                                           "LateUpdate", "end-of-frame action"}));
}

TEST_F(MainThreadExecuterTest, ActionPostedDuringADrainRunsInTheNextFrame) {
  MainThreadExecuter::PostEndOfFrame([this] {
    log.push_back("first");
    MainThreadExecuter::PostEndOfFrame([this] { log.push_back("second"); });
  });
  Frame();
  ASSERT_EQ(log.back(), "first");
  log.clear();
  Frame();
  EXPECT_EQ(log.back(), "second");
}

TEST_F(MainThreadExecuterTest, DisabledDispatcherKeepsTheQueuedActions) {
  int ran = 0;
  executer->SetEnabled(false);
  EXPECT_EQ(MainThreadExecuter::Current(), nullptr);
  MainThreadExecuter::PostFixedUpdate([&] { ++ran; });
  MainThreadExecuter::PostEndOfFrame([&] { ++ran; });
  Frame();
  Frame();
  EXPECT_EQ(ran, 0);
  EXPECT_FALSE(MainThreadExecuter::EndOfFrameQueue().IsEmpty());

  executer->SetEnabled(true);
  EXPECT_EQ(MainThreadExecuter::Current(), executer);
  Frame();
  EXPECT_EQ(ran, 2);
  Frame();
  EXPECT_EQ(ran, 2) << "enabling twice must not hook the drains twice";
}

TEST_F(MainThreadExecuterTest, FullQueueRefusesAndTheDispatcherLogsIt) {
  std::vector<std::string> lines;
  const auto previous = engine::Log::SetSink(
      [&](engine::LogLevel, const std::string& line) { lines.push_back(line); });
  Utils::MainThreadQueue& queue = MainThreadExecuter::EndOfFrameQueue();
  std::size_t ran = 0;
  while (MainThreadExecuter::PostEndOfFrame([&ran] { ++ran; })) {
  }
  // The loop above already ended on one refusal; this is the second, yet a single logged line is
  // expected for both.
  EXPECT_FALSE(MainThreadExecuter::PostEndOfFrame([&ran] { ++ran; }));
  Frame();
  // Restored before the fatal assertion below can leave the test, because the sink refers to the
  // local vector.
  engine::Log::SetSink(previous);

  EXPECT_EQ(ran, queue.Capacity()) << "everything accepted still runs";
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("end-of-frame queue full"), std::string::npos) << lines[0];
  EXPECT_TRUE(MainThreadExecuter::PostEndOfFrame([] {})) << "room again after the drain";
}

// A tick thread posts to both queues while the loop runs frames: everything arrives once, in
// posting order.
TEST_F(MainThreadExecuterTest, PostsFromAnotherThreadWhileFramesRun) {
  constexpr int kCount = 5000;
  // Touched by the main thread alone, in the actions that Frame runs and in the checks here, so
  // they need no lock.
  std::vector<int> fixed, endOfFrame;
  std::thread tick([&] {
    for (int n = 0; n < kCount; ++n) {
      MainThreadExecuter::PostFixedUpdate([&fixed, n] { fixed.push_back(n); });
      MainThreadExecuter::PostEndOfFrame([&endOfFrame, n] { endOfFrame.push_back(n); });
    }
  });
  // The frame limit makes a lost action end in a failed size check instead of a hang.
  for (int frames = 0; frames < 100000 && endOfFrame.size() < kCount; ++frames) Frame();
  tick.join();
  // The last physics-step action may be posted after that queue's drain but before the
  // end-of-frame drain of the same frame, so one more frame is needed to collect it.
  Frame();
  ASSERT_EQ(fixed.size(), static_cast<std::size_t>(kCount));
  ASSERT_EQ(endOfFrame.size(), static_cast<std::size_t>(kCount));
  for (int n = 0; n < kCount; ++n) {
    ASSERT_EQ(fixed[n], n);
    ASSERT_EQ(endOfFrame[n], n);
  }
}

// Work handed over while the loop waits between frames runs in that wait, on the main thread and
// physics-step queue first, instead of at the next frame's drains.
TEST(MainThreadExecuterWaitTest, PostsDuringTheWaitBetweenFramesRunBeforeTheNextFrame) {
  MainThreadExecuter::FixedUpdateQueue().Drain();
  MainThreadExecuter::EndOfFrameQueue().Drain();
  engine::SteadyClock clock;
  engine::MainLoop loop{clock};
  MainThreadExecuter::Create();
  const int fps = engine::Application::targetFrameRate();
  engine::Application::SetTargetFrameRate(2);  // half a second between frames
  const auto mainThread = std::this_thread::get_id();
  std::vector<std::string> ran;
  const auto record = [&](const char* what) {
    // The frame number and the thread are read when the action runs, not when it is posted.
    return [&ran, mainThread, what] {
      ran.push_back(std::string(what) + " after frame " +
                    std::to_string(engine::Time::frameCount()) +
                    (std::this_thread::get_id() == mainThread ? "" : " off the main thread"));
    };
  };
  std::thread network;
  loop.AddEndOfFrameHook([&] {
    // Starts the thread once only: assigning to a std::thread that is still joinable would
    // terminate the program.
    if (engine::Time::frameCount() != 1) return;
    network = std::thread([&] {
      // 20 ms against a wait of about half a second puts the posts inside the wait after frame 1.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      MainThreadExecuter::PostFixedUpdate(record("physics-step action"));
      MainThreadExecuter::PostEndOfFrame(record("end-of-frame action"));
    });
  });
  loop.Run(2);
  network.join();
  engine::Application::SetTargetFrameRate(fps);
  EXPECT_EQ(ran, (std::vector<std::string>{"physics-step action after frame 1",
                                           "end-of-frame action after frame 1"}));
}

}  // namespace
