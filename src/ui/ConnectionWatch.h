#pragma once

#include "engine/Component.h"

namespace ui {

// Tells the player when the game-server connection ends while the match is not over (the server
// closed it, a clean disconnect that raises no error, or it timed out): the disconnection dialog,
// whose button leads back to the main menu. Once the match state is Finished the world closes the
// connection itself and the end screen leads back.
class ConnectionWatch final : public engine::Component {
 public:
  void Update() override;

 private:
  bool wasConnected_ = false;
};

}  // namespace ui
