#pragma once

#include "engine/Component.h"

namespace ui {

// Tells the player when the game-server connection ends while the match is not over (the server
// closed it, a clean disconnect that raises no error, or it timed out): a connection of the
// running match that timed out is rejoined (MatchConnector); otherwise, or when the rejoin fails,
// the disconnection dialog, whose button leads back to the main menu. Drives a running rejoin
// once a frame. Once the match state is Finished the world closes the
// connection itself and the end screen leads back.
class ConnectionWatch final : public engine::Component {
 public:
  void Update() override;

 private:
  bool wasConnected_ = false;
};

}  // namespace ui
