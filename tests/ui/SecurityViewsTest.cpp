// The camera view, the station map and the wardrobe's outline in the match scene built from the
// station: opened through the scene's request builders and the server's answers, with the
// figures they show.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "hud/CameraFeed.h"
#include "hud/SecurityCameraManager.h"
#include "hud/SecurityViews.h"
#include "hud/UI.h"
#include "hud/WardrobeSensor.h"
#include "hud/WorldMap.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/MatchFeature.h"
#include "match/ServerMessages.h"
#include "match/World.h"
#include "net/PacketHelper.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "ui/GameScene.h"

namespace uitest {
namespace {

namespace fx = skarvel::fixtures;
using Endpoint = UDPPackets::GameUDPEndpoints;
using engine::GameObject;
using Game::GameplayManager;
using hud::WorldMap;

// The match scene of a 10-player room joined as player 1 (an Agent) with three others, its
// requests caught where they would leave for the server.
class SecurityViewsTest : public UiFixture {
 protected:
  // Order matters here. The station is loaded before the scene builder reads it, the join answer
  // is applied before the scene loads so the roster is known when it is built, and the match
  // starts only after the recorders for requests and pauses are in place. A failed ASSERT leaves
  // SetUp early, and gtest then skips the test body but still runs TearDown.
  void SetUp() override {
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));
    Game::EventManager::Make();
    GameplayManager::ResetForTests();
    const fx::Bytes ack = fx::JoinMatchAck(
        true, "welcome", 1, "QX4", {},
        {{1, 0, false, "Pilot"}, {2, 1, true, "Bo"}, {3, 5, false, "Cy"}, {4, 9, false, "Dee"}});
    // The table is a view into the bytes of ack, so ack has to stay alive until ApplyJoinMatchAck
    // has read it.
    const auto* table = skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(GameplayManager::Make()->ApplyJoinMatchAck(*table, "Pilot"));
    // Only the endpoint is kept; the payload and the flag are dropped. The lambda captures the
    // fixture, so the sender it replaces is stored and put back in TearDown, before the fixture
    // goes away.
    previousSender =
        net::PacketHelper::SetSender([this](Endpoint endpoint, std::span<const std::uint8_t>,
                                            bool) { sent.push_back(endpoint); });
    loop->scenes().Register("Game",
                            [this](engine::Scene& s) { ui::GameScene::Build(s, *station, 10); });
    loop->scenes().LoadScene("Game");
    Step();
    world = Game::World::i();
    ASSERT_NE(world, nullptr);
    views = world->GetComponent<Game::MatchFeatures>()->Find<hud::SecurityViews>();
    ASSERT_NE(views, nullptr);
    hudUi = GameObject::FindInScenes("Canvas/HUD")->GetComponent<hud::UI>();
    ASSERT_NE(hudUi, nullptr);
    // Each call is recorded, and the tests compare the whole list, so a repeated pause or a
    // missing resume fails them as well as a wrong value.
    hudUi->pauseKillCooldown = [this](bool paused) { pauses.push_back(paused); };
    // Player 2 is the impostor, and 3, 1 and 8 are the task ids that the map test later expects to
    // find listed.
    Send(Endpoint::GameStart, fx::GameStart({2}, {3, 1, 8}, 9));
    Step();
    Game::EventManager::i()->Dispatch(Game::EventNames::StartEndScreenClosed);  // reveal over
  }
  void TearDown() override {
    net::PacketHelper::SetSender(previousSender);
    GameplayManager::ResetForTests();
  }

  // Takes the path of a received message: the bytes are verified, then handed to the match state
  // within this call, so many checks follow a Send without a frame in between. A failed
  // verification returns from this helper only; the message is not delivered and the test runs on
  // with the failure recorded.
  void Send(Endpoint endpoint, const fx::Bytes& bytes) {
    ASSERT_TRUE(Game::VerifyServerMessage(endpoint, bytes));
    GameplayManager::i()->OnMessage(endpoint, bytes, 0);
  }
  void Place(int number, float x, float y) {
    world->GetPlayerController(number)->transform()->SetPosition({x, y, 0});
  }
  // Invokes the button's handler directly, without pointer input. The handler would run for a
  // hidden button too, so the helper first insists that the object is active together with all its
  // parents.
  static void Click(const char* path) {
    GameObject* go = GameObject::FindInScenes(path);
    ASSERT_NE(go, nullptr) << path;
    ASSERT_TRUE(go->ActiveInHierarchy()) << path;
    go->GetComponent<engine::Button>()->onClick.Invoke();
  }
  // A missing object counts as not shown. A false result therefore doesn't prove that the path
  // exists, which is why the tests also expect the same paths to be shown at some other moment.
  static bool Shown(const std::string& path) {
    GameObject* go = GameObject::FindInScenes(path);
    return go != nullptr && go->ActiveInHierarchy();
  }
  WorldMap* Map() { return views->Map(); }
  // Player numbers start at 1 and the icon list at 0, so player 3 is entry 2. The index isn't
  // checked; callers keep to 1 through 10.
  GameObject* Icon(int number) {
    return Map()->_playerImages[static_cast<std::size_t>(number - 1)].Get();
  }
  engine::Vector2 IconAt(int number) {
    return Icon(number)->GetComponent<engine::RectTransform>()->anchoredPosition;
  }
  // Works out where an icon belongs from the figure's present position, scaling and then shifting
  // each axis by the map's own values. After a Place the expected spot moves at once, while the
  // icon itself may lag behind until its next refresh.
  engine::Vector2 MapPlaceOf(int number) {
    const engine::Vector3 p = world->GetPlayerController(number)->transform()->position();
    return {Map()->_Offset.x + p.x * Map()->_Scale.x, Map()->_Offset.y + p.y * Map()->_Scale.y};
  }
  // Reads each icon's own switch, so the answer doesn't depend on whether the map around it is
  // open. Numbers come out in ascending order, and the expected lists have to be written that way.
  std::vector<int> IconsShown() {
    std::vector<int> shown;
    for (int n = 1; n <= 10; ++n) {
      if (Icon(n)->ActiveSelf()) shown.push_back(n);
    }
    return shown;
  }

  std::optional<skarvel::sim::Station> station;
  Game::World* world = nullptr;
  hud::SecurityViews* views = nullptr;
  hud::UI* hudUi = nullptr;
  std::vector<Endpoint> sent;
  std::vector<bool> pauses;
  net::PacketHelper::Sender previousSender;
};

// Follows one full visit to the cameras: request, the server's yes, a kill in view, a page turn,
// the close request and the server's release. The view may change only on the server's answers, so
// the state is checked both before and after each of them.
TEST_F(SecurityViewsTest, TheCameraViewOpensOnTheServersYesOnPageOneWithEveryFeedRunning) {
  const skarvel::sim::UsableObject* screen = station->FindObject("CameraScreen");
  ASSERT_NE(screen, nullptr);
  Place(1, screen->pos.x, screen->pos.y + 0.8f);
  Place(3, 18.0f, 24.0f);  // in the view of camera 2
  Step();
  views->RequestCamera();  // the camera button
  // Comparing the whole list shows that exactly one request went out and that nothing had been
  // sent during SetUp.
  EXPECT_EQ(sent, std::vector<Endpoint>{Endpoint::AccessCamera});
  Step();
  EXPECT_FALSE(Shown("Views/SecurityCameras")) << "not before the server says yes";

  Send(Endpoint::AccessCamera, fx::AccessCameraAck(true));
  Step();
  ASSERT_TRUE(Shown("Views/SecurityCameras"));
  hud::SecurityCameraManager* view = views->CameraView();
  EXPECT_TRUE(view->FirstPage());
  // All four cameras have to be on although the view starts on its first page. ActiveSelf asks for
  // each camera's own switch, so a hidden page doesn't affect the result.
  for (auto* camera : {&view->Camera1, &view->Camera2, &view->Camera3, &view->Camera4}) {
    EXPECT_TRUE(camera->Get()->ActiveSelf()) << camera->Get()->name();
  }
  EXPECT_TRUE(Shown("Views/SecurityCameras/RightArrowActive"));
  EXPECT_FALSE(Shown("Views/SecurityCameras/LeftArrowActive"));
  EXPECT_TRUE(world->LocalInputBlocks().Holds(Game::InputBlock::CameraView));
  EXPECT_EQ(pauses, std::vector<bool>{true}) << "the kill cooldown waits";
  auto* feed2 = view->Camera2->GetComponent<hud::CameraFeed>();
  // SeenPlayers is a bit mask with one bit for each player number: player 3 gives 1 << 3 = 8.
  // Equality also rules out any other player in the picture.
  EXPECT_EQ(feed2->SeenPlayers(), 1 << 3) << "camera 2 shows player 3";
  EXPECT_TRUE(Shown("Views/SecurityCameras/Screen1/Camera2/View/Figures/Player3"));

  // Player 3 dies in view: the feed shows the body instead.
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 3, 18.0f, 24.0f));
  Step(3);
  EXPECT_EQ(feed2->SeenPlayers(), 0);
  // This is not the victim's bit, which would be 8 for player 3, so don't read SeenBodies with the
  // player mask in mind.
  EXPECT_EQ(feed2->SeenBodies(), 1);

  Click("Views/SecurityCameras/RightArrowActive");
  // The page turns within the click itself, with no frame in between, and the two arrows swap so
  // that only the way back is offered.
  EXPECT_FALSE(view->FirstPage());
  EXPECT_TRUE(Shown("Views/SecurityCameras/Screen2/Camera3"));
  EXPECT_TRUE(Shown("Views/SecurityCameras/LeftArrowActive"));
  EXPECT_FALSE(Shown("Views/SecurityCameras/RightArrowActive"));

  Click("Views/SecurityCameras/CloseButton");
  EXPECT_EQ(sent.back(), Endpoint::ReleaseCamera);
  EXPECT_TRUE(Shown("Views/SecurityCameras")) << "open until the server answers";
  // The server's answer does the closing. No Step follows, so hiding the view, switching the
  // cameras off, lifting the input block and resuming the cooldown all have to happen while the
  // message is handled.
  Send(Endpoint::ReleaseCamera, fx::ReleaseCameraAck(true, 0));
  EXPECT_FALSE(Shown("Views/SecurityCameras"));
  for (auto* camera : {&view->Camera1, &view->Camera2, &view->Camera3, &view->Camera4}) {
    EXPECT_FALSE(camera->Get()->ActiveSelf()) << camera->Get()->name() << " switched off";
  }
  EXPECT_FALSE(world->LocalInputBlocks().Holds(Game::InputBlock::CameraView));
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));

  // Opened again it starts over on page 1.
  views->RequestCamera();
  // The view was left on page 2 before it closed, so finding page 1 here shows that opening resets
  // the page.
  Send(Endpoint::AccessCamera, fx::AccessCameraAck(true));
  EXPECT_TRUE(view->FirstPage());
}

// What the other players see while someone watches: the camera lamps blink on and off, and no
// view opens for them.
TEST_F(SecurityViewsTest, CameraLampsBlinkForEveryoneWhileAnotherPlayerWatches) {
  GameObject* lamp = GameObject::FindInScenes("Station/Cameras/Camera1/BlinkLight");
  ASSERT_NE(lamp, nullptr);
  auto* sprite = lamp->GetComponent<engine::SpriteRenderer>();
  ASSERT_NE(sprite, nullptr) << "the lamp is drawn";
  EXPECT_FALSE(sprite->isActiveAndEnabled());

  // The same answer opened the view in the previous test. Here no RequestCamera came before it, so
  // it has to be taken as another player's success and only light the lamps.
  Send(Endpoint::AccessCamera, fx::AccessCameraAck(true));  // player 3 took the cameras
  bool lit = false;
  bool dark = false;
  for (int frame = 0; frame < 70; ++frame) {
    Step();
    // The lamp object stays active for the whole blink; dark phases come from the sprite's alpha,
    // not from switching the object off. Both phases must turn up within these 70 frames.
    ASSERT_TRUE(sprite->isActiveAndEnabled());
    lit = lit || sprite->pose.alpha > 0.5f;
    dark = dark || sprite->pose.alpha < 0.5f;
  }
  EXPECT_TRUE(lit && dark) << "on and off within a second";
  EXPECT_FALSE(Shown("Views/SecurityCameras"));
  EXPECT_FALSE(world->LocalInputBlocks().Any());

  Send(Endpoint::ReleaseCamera, fx::ReleaseCameraAck(true, 0));
  EXPECT_FALSE(lamp->ActiveInHierarchy());
}

// The map opened from the HUD needs no server: it shows the local icon alone, moves it every frame
// and lists only the tasks still open.
TEST_F(SecurityViewsTest, TheLocalPlayersMapFollowsItsIconEveryFrameAndDropsFinishedTasks) {
  ASSERT_NE(Map()->taskStations, nullptr) << "the scene's task manager";
  hudUi->ToggleWorldMap();  // the map button
  Step();
  ASSERT_TRUE(Shown("Views/WorldMap"));
  EXPECT_EQ(IconsShown(), std::vector<int>{1});
  for (int id = 1; id <= 8; ++id) {
    // These are the ids dealt out by the GameStart message in SetUp; the other markers must stay
    // hidden.
    const bool listed = id == 1 || id == 3 || id == 8;
    EXPECT_EQ(Shown("Views/WorldMap/Frame/Map/Tasks/Task" + std::to_string(id)), listed) << id;
  }
  for (int frame = 0; frame < 5; ++frame) {
    // The figure moves on each pass, from (31, 26.5) to (32.6, 25.3) on the last, so an icon that
    // is refreshed less often than every frame falls behind and fails.
    Place(1, 31.0f + 0.4f * static_cast<float>(frame), 26.5f - 0.3f * static_cast<float>(frame));
    Step();
    EXPECT_FLOAT_EQ(IconAt(1).x, MapPlaceOf(1).x) << "frame " << frame;
    EXPECT_FLOAT_EQ(IconAt(1).y, MapPlaceOf(1).y) << "frame " << frame;
  }
  EXPECT_FALSE(world->LocalInputBlocks().Any()) << "the local player walks with the map open";

  // The event goes straight onto the bus, and the marker has to vanish during the dispatch, since
  // the map stays open and no frame passes before the check.
  Game::EventManager::i()->Dispatch(Game::EventNames::TaskUpdated, 3);
  EXPECT_FALSE(Shown("Views/WorldMap/Frame/Map/Tasks/Task3")) << "done";
  EXPECT_TRUE(Shown("Views/WorldMap/Frame/Map/Tasks/Task8"));

  Click("Views/WorldMap/Frame/CloseButton");
  EXPECT_FALSE(Shown("Views/WorldMap"));
  EXPECT_TRUE(sent.empty()) << "the local player's map asks the server nothing";
  EXPECT_TRUE(pauses.empty()) << "the kill cooldown runs on under the local player's map";
}

// Opened through the admin table, the same map object shows every living player, but refreshes
// positions on a timer instead of each frame.
TEST_F(SecurityViewsTest, TheAdminMapShowsTheLivingEveryTwoSecondsUntilTheServerLetsGo) {
  // Player 3 dies before the map opens and so must be missing from the first list.
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 3, 40.0f, 20.0f));
  views->RequestAdmin();
  EXPECT_EQ(sent, std::vector<Endpoint>{Endpoint::AccessSensors});
  Send(Endpoint::AccessSensors, fx::AccessSensorsAck(true));
  Step();
  ASSERT_TRUE(Shown("Views/WorldMap"));
  EXPECT_EQ(IconsShown(), (std::vector<int>{1, 2, 4}));
  EXPECT_TRUE(world->LocalInputBlocks().Holds(Game::InputBlock::AdminMap));
  EXPECT_EQ(pauses, std::vector<bool>{true});
  const engine::Vector2 before = IconAt(2);
  EXPECT_FLOAT_EQ(before.x, MapPlaceOf(2).x);

  Place(2, 45.0f, 22.0f);
  // The two waits straddle the interval: 1.5 seconds is short of two, and a further 0.6 makes 2.1.
  // Changing the refresh interval means changing both.
  RunFor(1.5);
  EXPECT_FLOAT_EQ(IconAt(2).x, before.x) << "not yet refreshed";
  RunFor(0.6);
  EXPECT_FLOAT_EQ(IconAt(2).x, MapPlaceOf(2).x) << "refreshed after two seconds";

  // A death doesn't wait for the timer: the icon is gone as soon as the message has been handled.
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 4, 40.0f, 20.0f));
  EXPECT_EQ(IconsShown(), (std::vector<int>{1, 2})) << "the new victim drops off";

  Click("Views/WorldMap/Frame/CloseButton");
  EXPECT_EQ(sent.back(), Endpoint::ReleaseSensors);
  EXPECT_TRUE(Shown("Views/WorldMap")) << "open until the server answers";
  Send(Endpoint::ReleaseSensors, fx::ReleaseSensorsAck(true));
  EXPECT_FALSE(Shown("Views/WorldMap"));
  EXPECT_FALSE(world->LocalInputBlocks().Any());
  EXPECT_FALSE(views->IsSensorAccess());
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
}

// An admin map down to one living player lists one figure, like the local player's own map;
// its close button must still give the table back, or the figure would stay stopped.
TEST_F(SecurityViewsTest, ClosingAnAdminMapWithOneLivingPlayerStillReleasesTheTable) {
  // The first message names player 2 as both killer and victim. That does no harm here, as the
  // test only needs players 2, 3 and 4 dead.
  for (int victim : {2, 3, 4}) {
    Send(Endpoint::KillPlayerAck,
         fx::KillPlayerAck(2, static_cast<std::uint8_t>(victim), 40.0f, 20.0f));
  }
  views->RequestAdmin();
  Send(Endpoint::AccessSensors, fx::AccessSensorsAck(true));
  // This is the very list that the local player's own map gives, so the number of icons can't
  // decide how the map is to be closed.
  ASSERT_EQ(IconsShown(), std::vector<int>{1});
  Click("Views/WorldMap/Frame/CloseButton");
  EXPECT_EQ(sent.back(), Endpoint::ReleaseSensors);
  Send(Endpoint::ReleaseSensors, fx::ReleaseSensorsAck(true));
  EXPECT_FALSE(Shown("Views/WorldMap"));
  EXPECT_FALSE(world->LocalInputBlocks().Any());
}

// Esc gives back the view on top: the cameras or the admin table through the server, the local
// player's own map at once.
TEST_F(SecurityViewsTest, EscClosesTheViewOnTop) {
  EXPECT_FALSE(views->CloseTopView()) << "nothing open";

  hudUi->ToggleWorldMap();
  // True means that a view was there to be closed. For the local map it is already hidden when the
  // call returns; for the two server-held views below, only the release request has gone out.
  EXPECT_TRUE(views->CloseTopView());
  EXPECT_FALSE(Shown("Views/WorldMap"));
  EXPECT_TRUE(sent.empty());

  views->RequestAdmin();
  Send(Endpoint::AccessSensors, fx::AccessSensorsAck(true));
  EXPECT_TRUE(views->CloseTopView());
  EXPECT_EQ(sent.back(), Endpoint::ReleaseSensors);
  // The answer has to arrive before the next part, or the admin map would still be open when the
  // cameras are requested.
  Send(Endpoint::ReleaseSensors, fx::ReleaseSensorsAck(true));

  views->RequestCamera();
  Send(Endpoint::AccessCamera, fx::AccessCameraAck(true));
  EXPECT_TRUE(views->CloseTopView());
  EXPECT_EQ(sent.back(), Endpoint::ReleaseCamera);
  Send(Endpoint::ReleaseCamera, fx::ReleaseCameraAck(true, 0));
  EXPECT_FALSE(Shown("Views/SecurityCameras"));
  EXPECT_FALSE(views->CloseTopView());
}

// The admin table's yes while the local player's own map is open turns it into the admin map,
// and the kill cooldown waits from then on.
TEST_F(SecurityViewsTest, TheOwnMapTurningIntoTheAdminMapPausesTheKillCooldown) {
  hudUi->ToggleWorldMap();
  EXPECT_TRUE(pauses.empty());
  views->RequestAdmin();
  Send(Endpoint::AccessSensors, fx::AccessSensorsAck(true));
  // The list grows from the local icon to all four players while the message is handled, without
  // the map being closed and opened again.
  EXPECT_EQ(IconsShown(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(pauses, std::vector<bool>{true});
  // No close click came first; the server's release alone ends the pause.
  Send(Endpoint::ReleaseSensors, fx::ReleaseSensorsAck(true));
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
}

// Figures lower on the screen draw in front of those above them; a ghost above every living one.
TEST_F(SecurityViewsTest, FiguresDrawByHeightAndGhostsAboveTheLiving) {
  auto order = [&](int n) {
    return world->GetPlayerController(n)->GetComponent<engine::SpriteRenderer>()->sortingOrder;
  };
  Place(1, 31.0f, 22.0f);
  Place(3, 31.5f, 23.0f);  // just above the local figure, in plain sight
  Step();
  // Height 22 takes 2200 off a base of 5000, leaving 2800. By the same rule player 3 at height 23
  // gets 2700 and is drawn behind.
  EXPECT_EQ(order(1), 5000 - 2200);
  EXPECT_GT(order(1), order(3)) << "the lower figure draws in front";
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 1, 31.0f, 22.0f));
  Step();
  // A ghost starts from a base of 10000, so it has 7800 at this height. At height 40 below, the
  // rule still gives 6000, which is above the living base of 5000.
  EXPECT_EQ(order(1), 10000 - 2200) << "a ghost";
  EXPECT_GT(order(1), order(3));
  Place(1, 31.0f, 40.0f);
  Step();
  EXPECT_GT(order(1), order(3)) << "a ghost stays above the living wherever it floats";
}

TEST_F(SecurityViewsTest, TheWardrobeOutlineChangesOnlyForTheLocalFigure) {
  GameObject* wardrobe = GameObject::FindInScenes("Station/Usables/Wardrobe");
  ASSERT_NE(wardrobe, nullptr);
  auto* sensor = wardrobe->GetComponent<hud::WardrobeSensor>();
  ASSERT_NE(sensor, nullptr);
  const auto& outline = sensor->OutlineMaterial();
  // The sprite has to use the very material the sensor changes; otherwise the values read below
  // could change without anything showing on the wardrobe.
  EXPECT_EQ(wardrobe->GetComponent<engine::SpriteRenderer>()->material, outline);
  auto thickness = [&] { return outline->GetFloat("_Thickness"); };
  auto tilt = [&] { return outline->GetFloat("_Tilt"); };
  EXPECT_EQ(thickness(), 10.0f);
  EXPECT_EQ(tilt(), 1.0f);

  // Another figure with a reach of its own walks up: nothing changes.
  GameObject* other = world->GetPlayerController(3)->gameObject();
  // A body and a trigger circle give player 3 something for the wardrobe to react to. Without them
  // an unchanged outline would not show that the sensor tells the figures apart.
  other->AddComponent<engine::Rigidbody2D>()->bodyType = engine::BodyKind::Kinematic;
  auto* reach = other->AddComponent<engine::CircleCollider2D>();
  reach->SetRadius(0.5f);
  reach->SetTrigger(true);
  const skarvel::sim::UsableObject* at = station->FindObject("Wardrobe");
  Place(3, at->pos.x, at->pos.y);
  Place(1, 31.0f, 22.0f);
  Step(3);
  EXPECT_EQ(thickness(), 10.0f);

  // Now the local figure comes close: the thickness drops from 10 to 1 and the tilt from 1 to 0.6.
  Place(1, at->pos.x + 0.3f, at->pos.y - 0.5f);
  Step(3);
  EXPECT_EQ(thickness(), 1.0f);
  EXPECT_FLOAT_EQ(tilt(), 0.6f);
  EXPECT_EQ(outline->GetColor("_OutlineColor"), engine::Color::White());

  // The other figure leaves while the local one is still near. A sensor that reset on any
  // departure would go back to 10 here.
  Place(3, 31.0f, 22.0f);
  Step(3);
  EXPECT_EQ(thickness(), 1.0f) << "the other figure leaving changes nothing";
  Place(1, 31.0f, 22.0f);
  Step(3);
  EXPECT_EQ(thickness(), 10.0f);
  EXPECT_EQ(tilt(), 1.0f);
}

}  // namespace
}  // namespace uitest
