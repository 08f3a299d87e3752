/*
 * Draws one security camera's picture and keeps it current. Build lays out the still scenery once,
 * cut to the camera's view, and makes a pool of hidden figure and body marks. Update then moves,
 * colours, shows or hides those marks each frame from the match roster and the world, so nothing
 * is created while the feed runs. Both go through ToFeed, which depends on view_ and scale_, so
 * Build sets these two before it places anything in the picture.
 */
#include "hud/CameraFeed.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "hud/ViewKit.h"
#include "match/Constants.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "sim/Station.h"

namespace hud {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector2;
using skarvel::sim::Rect;

// Multiplied by the feed's scale to get pixels, so figures keep their proportion to the rooms.
constexpr float kFigureWidth = 0.8f;  // world units, as the figures in the world
constexpr float kFigureHeight = 1.05f;
constexpr float kHeader = 34.0f;  // pixels above the picture for the feed's caption

bool Clip(const Rect& r, const Rect& view, Rect& out) {
  out = {std::max(r.x0, view.x0), std::max(r.y0, view.y0), std::min(r.x1, view.x1),
         std::min(r.y1, view.y1)};
  return out.x0 < out.x1 && out.y0 < out.y1;
}

}  // namespace

CameraFeed* CameraFeed::Build(GameObject* parent, const skarvel::sim::Station& station,
                              const skarvel::sim::SecurityCamera& camera, Vector2 position,
                              Vector2 size, int maxPlayers) {
  auto* go =
      kit::Rect("Camera" + std::to_string(camera.number), parent, {0.5f, 0.5f}, position, size);
  kit::AddImage(go, {0.1f, 0.13f, 0.18f, 1});
  // Named after the room or hall it sees most of.
  std::string seen;
  // Starting from 0 with a strict comparison, the first of two equal areas keeps the name.
  float most = 0;
  auto consider = [&](const std::string& name, const Rect& r) {
    Rect cut;
    if (!Clip(r, camera.view, cut)) return;
    // Compares the visible part, not the whole room: a large room showing 4 by 3 (12) loses to a
    // hall showing 10 by 2 (20).
    const float area = (cut.x1 - cut.x0) * (cut.y1 - cut.y0);
    if (area > most) {
      most = area;
      seen = name;
    }
  };
  // Rooms go first, so a room wins a tie with a hall.
  for (const auto& r : station.Rooms()) consider(r.name, r.rect);
  for (const auto& hall : station.Corridors()) consider(hall.name, hall.rect);
  auto* caption =
      kit::Rect("Caption", go, {0, 1}, {size.x / 2, -kHeader / 2}, {size.x - 24, kHeader});
  kit::AddText(
      caption,
      "CAM " + std::to_string(camera.number) + (seen.empty() ? "" : "  ·  " + kit::Spaced(seen)),
      22, engine::TextAnchor::MiddleLeft, {0.8f, 0.9f, 0.85f, 1});

  // Leaves 8 pixels at each side and below, and 2 between picture and header: a 400 by 300 feed
  // gets a 384 by 256 picture.
  const Vector2 picture{size.x - 16, size.y - kHeader - 10};
  auto* view = kit::Rect("View", go, {0.5f, 0}, {0, 8 + picture.y / 2}, picture);
  kit::AddImage(view, {0.02f, 0.05f, 0.05f, 1}, "Sprites/Shapes/Rect");
  auto* feed = go->AddComponent<CameraFeed>();
  // The view and the scale must be in place before `box` and `spot` run, as both place their marks
  // with them.
  feed->view_ = camera.view;
  const float vw = camera.view.x1 - camera.view.x0;
  const float vh = camera.view.y1 - camera.view.y0;
  // One scale for both axes keeps shapes undistorted, and the smaller ratio makes the whole view
  // fit: a 16 by 8 view in 384 by 256 pixels gives min(24, 32) = 24. A view without area falls
  // back to 1 instead of dividing by zero.
  feed->scale_ = vw > 0 && vh > 0 ? std::min(picture.x / vw, picture.y / vh) : 1.0f;

  auto box = [&](const std::string& name, const Rect& r, Color color, const char* sprite) {
    Rect cut;
    if (!Clip(r, camera.view, cut)) return;
    // The centre of the cut piece, not of the full rectangle, or a room half outside the view
    // would be shifted.
    const Vector2 c = feed->ToFeed(cut.Center());
    auto* b = kit::Rect(name, view, {0.5f, 0.5f}, c,
                        {(cut.x1 - cut.x0) * feed->scale_, (cut.y1 - cut.y0) * feed->scale_});
    kit::AddImage(b, color, sprite)->raycastTarget = false;
  };
  for (const auto& hall : station.Corridors()) {
    box(hall.name, hall.rect, {0.16f, 0.3f, 0.26f, 1}, "Sprites/Shapes/Rect");
  }
  for (const auto& r : station.Rooms()) {
    box(r.name, r.rect, {0.2f, 0.38f, 0.32f, 1}, "Sprites/Shapes/Rect");
  }
  for (const auto& o : station.Obstacles()) {
    box(o.name, o.rect, {0.35f, 0.55f, 0.48f, 1}, "Sprites/Shapes/RoundedRect");
  }
  auto spot = [&](const std::string& name, skarvel::sim::Vec2 at, float w, float h, Color color,
                  const char* sprite) {
    // Small marks are judged by their centre point and drawn whole, unlike the boxes, which are
    // cut.
    if (!camera.view.Contains(at)) return;
    auto* s =
        kit::Rect(name, view, {0.5f, 0.5f}, feed->ToFeed(at), {w * feed->scale_, h * feed->scale_});
    kit::AddImage(s, color, sprite)->raycastTarget = false;
  };
  for (const auto& v : station.Vents()) {
    spot("Vent" + std::to_string(v.number), v.pos, 0.9f, 0.6f, {0.1f, 0.2f, 0.18f, 1},
         "Sprites/Shapes/RoundedRect");
  }
  for (const auto& t : station.TaskStations()) {
    spot(t.ObjectName(), t.pos, 0.7f, 0.7f, {0.55f, 0.75f, 0.4f, 1}, "Sprites/Shapes/Diamond");
  }

  auto* bodies = kit::Stretch("Bodies", view);
  auto* figures = kit::Stretch("Figures", view);
  // One body and one figure mark for each player number, hidden until Update needs them. The push
  // order matters for figures: player n must land at index n - 1.
  for (int n = 1; n <= maxPlayers; ++n) {
    auto* body = kit::Rect("Body", bodies, {0.5f, 0.5f}, {},
                           {kFigureWidth * feed->scale_, kFigureHeight * feed->scale_});
    // Turned on its side, the same figure sprite reads as lying down.
    body->GetTransform()->SetLocalRotation(90.0f);
    kit::AddImage(body, {1, 1, 1, 1}, "Sprites/Shapes/Figure")->raycastTarget = false;
    body->SetActive(false);
    feed->bodies_.push_back(body);
    auto* figure = kit::Rect("Player" + std::to_string(n), figures, {0.5f, 0.5f}, {},
                             {kFigureWidth * feed->scale_, kFigureHeight * feed->scale_});
    // A starting colour by slot; Update replaces it with the player's chosen one when the figure
    // is seen.
    kit::AddImage(figure, Game::Constants::CharacterColor(n - 1), "Sprites/Shapes/Figure")
        ->raycastTarget = false;
    figure->SetActive(false);
    feed->figures_.push_back(figure);
  }
  auto* rec = kit::Rect("Rec", go, {1, 1}, {-40, -kHeader / 2}, {60, 24});
  feed->rec_ = kit::AddImage(kit::Rect("Dot", rec, {0, 0.5f}, {8, 0}, {14, 14}),
                             {0.95f, 0.15f, 0.1f, 1}, "Sprites/Shapes/Circle");
  kit::AddText(kit::Rect("Label", rec, {1, 0.5f}, {-20, 0}, {40, 24}), "REC", 16,
               engine::TextAnchor::MiddleRight, {0.95f, 0.4f, 0.35f, 1});
  return feed;
}

Vector2 CameraFeed::ToFeed(skarvel::sim::Vec2 world) const {
  // Measured from the view's centre: with the centre at (18, 8) and a scale of 24, the point (20,
  // 7) lands at (48, -24). Points outside the view are not held back here, so callers test for
  // that first.
  const skarvel::sim::Vec2 c = view_.Center();
  return {(world.x - c.x) * scale_, (world.y - c.y) * scale_};
}

void CameraFeed::Update() {
  seen_ = 0;
  bodiesSeen_ = 0;
  Game::World* world = Game::World::i();
  Game::GameplayManager* match = Game::GameplayManager::i();
  for (std::size_t k = 0; k < figures_.size(); ++k) {
    GameObject* dot = figures_[k].Get();
    if (dot == nullptr) continue;
    const int number = static_cast<int>(k) + 1;
    const Game::GamePlayer* entry = match != nullptr ? match->GetPlayer(number) : nullptr;
    Game::PlayerController* figure =
        world != nullptr ? world->GetPlayerController(number) : nullptr;
    // Needs both a living, present roster entry and a figure in the world; without a match or a
    // world every figure mark goes dark.
    bool shown = entry != nullptr && !entry->Dead && !entry->Left && figure != nullptr;
    if (shown) {
      const engine::Vector3 p = figure->transform()->position();
      shown = view_.Contains({p.x, p.y});
      if (shown) {
        dot->GetComponent<engine::RectTransform>()->anchoredPosition = ToFeed({p.x, p.y});
        dot->GetComponent<engine::Image>()->color =
            Game::Constants::CharacterColor(entry->ColorIndex);
        // The bit is the player number itself, so bit 0 stays unused: players 1 and 3 give 2 + 8 =
        // 10.
        seen_ |= 1 << number;
      }
    }
    if (dot->ActiveSelf() != shown) dot->SetActive(shown);
  }
  // The bodies lie under the world's first child.
  std::size_t used = 0;
  if (world != nullptr && world->transform()->childCount() > 0) {
    engine::Transform* lying = world->transform()->GetChild(0);
    for (std::size_t i = 0; i < lying->childCount() && used < bodies_.size(); ++i) {
      GameObject* body = lying->GetChild(i)->gameObject();
      if (!body->ActiveSelf()) continue;
      const engine::Vector3 p = body->transform()->position();
      if (!view_.Contains({p.x, p.y})) continue;
      // Body marks belong to no particular player: the first visible body takes the first mark,
      // and so on. Position and colour are therefore set again each frame.
      GameObject* mark = bodies_[used++].Get();
      if (mark == nullptr) continue;
      mark->GetComponent<engine::RectTransform>()->anchoredPosition = ToFeed({p.x, p.y});
      mark->GetComponent<engine::Image>()->color =
          Game::Constants::CharacterColor(world->DeadBodyColor(body));
      if (!mark->ActiveSelf()) mark->SetActive(true);
    }
  }
  bodiesSeen_ = static_cast<int>(used);
  // Marks left over from a frame with more bodies are hidden: going from three bodies to one turns
  // off indexes 1 and 2.
  for (std::size_t i = used; i < bodies_.size(); ++i) {
    if (GameObject* mark = bodies_[i].Get(); mark != nullptr && mark->ActiveSelf()) {
      mark->SetActive(false);
    }
  }
  // The recording light blinks once a second.
  if (engine::Image* rec = rec_.Get()) {
    // Bright for the first half of each second and dim for the rest: 12.3 gives 1, 12.7 gives
    // 0.25. Unscaled time keeps it blinking when game time is slowed or stopped.
    rec->color.a = std::fmod(engine::Time::unscaledTime(), 1.0f) < 0.5f ? 1.0f : 0.25f;
  }
}

}  // namespace hud
