/*
 * Counts the votes for each player and the skips, then looks for a single highest count that also
 * beats the skips.
 */
#include "server/VoteTally.h"

#include <array>

namespace server {

int EjectedByVotes(std::span<const std::int8_t> votes) {
  std::array<int, 128> count{};
  int skips = 0;
  for (std::size_t i = 1; i < votes.size(); ++i) {
    if (votes[i] == -1) {
      ++skips;
    } else if (votes[i] > 0 && static_cast<std::size_t>(votes[i]) < votes.size()) {
      ++count[static_cast<std::size_t>(votes[i])];
    }
  }
  int best = 0;
  int ejected = 0;
  bool tie = false;
  for (std::size_t n = 1; n < count.size(); ++n) {
    if (count[n] > best) {
      best = count[n];
      ejected = static_cast<int>(n);
      // A new maximum cancels a tie below it: counts 1, 1, 2 eject player 3.
      tie = false;
    } else if (count[n] == best && best > 0) {
      tie = true;
    }
  }
  return tie || best == 0 || skips >= best ? 0 : ejected;
}

}  // namespace server
