// The main menu's "On this network" panel in the real menu scene: a room announced on this
// machine shows in its list, a click on it switches the router connection to that room's router
// with an account of the session, and when that router does not answer the menu comes back to
// the usual router with the stored account and says so.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "UiFixture.h"
#include "discovery/Announcer.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "match/EventNames.h"
#include "net/NetworkManager.h"
#include "net/UserManager.h"
#include "ui/LanRooms.h"
#include "ui/MainMenuScene.h"

namespace uitest {
namespace {

// A port nothing listens on at this moment (UDP for the announcements, TCP for a dead router).
std::uint16_t FreePort(int type) {
  const int fd = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

class LanPanelTest : public UiFixture {
 protected:
  void SetUp() override {
    ui::LanRooms::ResetForTests();
    ui::LanRooms::SetPort(FreePort(SOCK_DGRAM));
    auto& scenes = loop->scenes();
    scenes.Register("MainMenu", [](engine::Scene& s) { ui::MainMenuScene::Build(s); });
    scenes.LoadScene("MainMenu");
    Step();
    net::UserManager::i()->CurrentUser = net::User{"u1", "Pilot", ""};
    Game::EventManager::i()->Dispatch(Game::EventNames::UserReady);
    RunFor(2.2);
    lan = engine::GameObject::FindInScenes("Canvas/LanView")->GetComponent<ui::LanRooms>();
    ASSERT_NE(lan, nullptr);
  }
  void TearDown() override { ui::LanRooms::ResetForTests(); }

  bool Shown(const char* path) {
    engine::GameObject* go = engine::GameObject::FindInScenes(path);
    return go != nullptr && go->ActiveInHierarchy();
  }
  std::string Label(const char* path) {
    return engine::GameObject::FindInScenes(path)->GetComponent<engine::Text>()->text();
  }
  // A pointer click in the middle of the object, through the presentation's input.
  void Click(const char* path) {
    engine::GameObject* go = engine::GameObject::FindInScenes(path);
    ASSERT_NE(go, nullptr) << path;
    auto& in = present.input();
    in.BeginFrame();
    present.PollInput(false);
    const engine::RectF r = go->GetComponent<engine::RectTransform>()->rect();
    const engine::PointF at{r.x + r.w / 2, r.y + r.h / 2};
    in.BeginFrame();
    in.PointerDown(at);
    present.PollInput(false);
    in.BeginFrame();
    in.PointerUp(at);
    present.PollInput(false);
    Step();
  }

  ui::LanRooms* lan = nullptr;
};

TEST_F(LanPanelTest, ListedRoomPickedAndGivenUpWhenItsRouterDoesNotAnswer) {
  EXPECT_EQ(Label("Canvas/LanView/Status"), "No rooms found yet");
  EXPECT_FALSE(Shown("Canvas/LanView/Room0"));

  const std::uint16_t deadRouter = FreePort(SOCK_STREAM);
  discovery::Announcer announcer;
  std::string error;
  ASSERT_TRUE(announcer.Open("127.0.0.1", "127.255.255.255", ui::LanRooms::Port(), error)) << error;
  for (int i = 0; i < 200 && !Shown("Canvas/LanView/Room0"); ++i) {
    announcer.Send({deadRouter, 2, 10, "K7QX2M", "Ada"}, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Step();
  }
  ASSERT_TRUE(Shown("Canvas/LanView/Room0"));
  EXPECT_FALSE(Shown("Canvas/LanView/Room1"));
  EXPECT_EQ(Label("Canvas/LanView/Room0/Text"), "Ada's room");
  EXPECT_EQ(Label("Canvas/LanView/Room0/Players"), "2/10");
  EXPECT_EQ(Label("Canvas/LanView/Room0/Address"),
            "Room K7QX2M  at 127.0.0.1:" + std::to_string(deadRouter));

  const std::size_t homeSockets = factory->records.size();
  const std::string home = net::NetworkManager::i()->BuildAddress();
  Click("Canvas/LanView/Room0");
  EXPECT_EQ(net::NetworkManager::i()->BuildAddress(),
            "ws://127.0.0.1:" + std::to_string(deadRouter) + "/ws");
  EXPECT_TRUE(net::UserManager::i()->UsesSessionAccount());
  EXPECT_TRUE(Shown("Canvas/LoadingView"));
  EXPECT_EQ(Label("Canvas/LanView/Status"), "Connecting to Ada's room...");

  RunFor(ui::LanRooms::kConnectSeconds + 1);
  EXPECT_EQ(net::NetworkManager::i()->BuildAddress(), home);
  EXPECT_GT(factory->records.size(), homeSockets);  // connecting to the usual router again
  EXPECT_FALSE(net::UserManager::i()->UsesSessionAccount());
  EXPECT_FALSE(Shown("Canvas/LoadingView"));
  EXPECT_TRUE(Shown("Canvas/MainView"));
  EXPECT_EQ(Label("Canvas/LanView/Status"), "No answer from Ada's room");
}

}  // namespace
}  // namespace uitest
