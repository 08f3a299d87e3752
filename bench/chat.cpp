// The chat list with 10,000 messages, in the lobby chat panel of the meeting views: the cost of
// one frame in which the list scrolls by a few rows, and of one frame in which a message is added
// (measured, placed, and the view jumped to the newest). A frame is the whole main loop frame of
// a headless presentation with the panel open (updates, the list's recycling, UI layout).
// Reported: milliseconds per frame (the figure to quote is the median of repetitions,
// --benchmark_repetitions=5) and the rows the list keeps (counter rows).
// Run: scripts/bench, or bench_chat --benchmark_min_time=1 in a release build.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/Clock.h"
#include "engine/MainLoop.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/Resources.h"
#include "match/EventManager.h"
#include "meetings/ChatSystemUI.h"
#include "meetings/DynamicChatScroll.h"
#include "meetings/MeetingView.h"

namespace {

constexpr int kMessages = 10000;

struct ChatScene {
  engine::ManualClock clock;
  engine::Presentation present{engine::Presentation::Options{}};
  engine::MainLoop loop{clock};
  meetings::DynamicChatScroll* list = nullptr;

  ChatScene() {
    present.Attach(loop);
    Game::EventManager::Make();
    loop.scenes().Register("Chat", [this](engine::Scene&) {
      engine::Resources::RegisterBuiltins();
      list = meetings::BuildMeetingViews(nullptr).chat->_LobbyScrollContent.Get();
    });
    loop.scenes().LoadScene("Chat");
    Frame();
    meetings::ChatSystemUI::instance()->ShowLobbyChat();
    for (int i = 0; i < kMessages; ++i) list->AddChatSytem(Message(i));
    Frame();
  }
  static meetings::ChatElement Message(int i) {
    meetings::ChatElement e;
    e.prefabType = i % 3 == 0 ? meetings::PrefabType::playerChat : meetings::PrefabType::otherChat;
    e.color = i % 12;
    e.text1 = "Player " + std::to_string(i % 10);
    e.text2 = i % 4 == 0 ? "where?"
                         : "I saw someone near the reactor vent a moment ago, message " +
                               std::to_string(i);
    return e;
  }
  void Frame() {
    clock.Advance(1.0 / 60);
    loop.RunFrame();
  }
};

void BM_ChatListScrollFrame(benchmark::State& state) {
  ChatScene scene;
  const float total = scene.list->TotalHeight();
  float at = 0;
  for (auto _ : state) {
    at += 3 * 79.0f;  // three rows a frame: a fast fling
    if (at > total) at = 0;
    scene.list->ScrollTo(at);
    scene.Frame();
  }
  state.counters["rows"] = static_cast<double>(scene.list->RowCount());
  state.counters["messages"] = static_cast<double>(scene.list->NumElements());
}
BENCHMARK(BM_ChatListScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChatListAddFrame(benchmark::State& state) {
  ChatScene scene;
  int i = kMessages;
  for (auto _ : state) {
    scene.list->AddChatSytem(ChatScene::Message(i++));
    scene.Frame();
  }
  state.counters["rows"] = static_cast<double>(scene.list->RowCount());
}
BENCHMARK(BM_ChatListAddFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
