/*
 * Shows a line in the HUD with the address of the hosted room. The line is composed once in the
 * constructor, BuildHud places it, and Update switches it on and off with the match state.
 */
#include "ui/LanHostBadge.h"

#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "match/GameplayManager.h"
#include "ui/LanRooms.h"
#include "ui/UiFactory.h"

namespace ui {

LanHostBadge::LanHostBadge(const LanHost& host) : text_(Text(host)) {}

std::string LanHostBadge::Text(const LanHost& host) {
  if (host.loopbackOnly) return "No network found: only this machine can join at " + host.routerUrl;
  // The router address is what others give --router; the room list shows the same.
  return "Hosting on this network at " + host.routerUrl;
}

void LanHostBadge::BuildHud(engine::GameObject& hud) {
  auto* badge = UiFactory::Rect("LanHost", &hud, {0.5f, 1}, {0, -212}, {760, 38});
  UiFactory::AddImage(badge, {0.06f, 0.08f, 0.16f, 0.82f})->raycastTarget = false;
  engine::Text* label = UiFactory::Label("Text", badge, text_, 19, engine::TextAnchor::MiddleCenter,
                                         {1.0f, 0.78f, 0.45f, 1});
  // Shows the address literally, without reading markup in it.
  label->supportRichText = false;
  label->raycastTarget = false;
  badge_ = badge;
}

// Before BuildHud the handle is empty and nothing happens. Without a match the badge is hidden,
// and SetActive is called only when the wanted state differs from the current one.
void LanHostBadge::Update(float) {
  engine::GameObject* badge = badge_.Get();
  const Game::GameplayManager* match = Game::GameplayManager::i();
  if (badge == nullptr) return;
  const bool waiting =
      match != nullptr && (match->GetState() == Game::GameplayManager::State::WaitingForPlayers ||
                           match->GetState() == Game::GameplayManager::State::Starting);
  if (badge->ActiveSelf() != waiting) badge->SetActive(waiting);
}

}  // namespace ui
