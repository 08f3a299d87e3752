// The tally of a meeting's votes, by the rule every client also applies to the announced
// votes: the player with more votes than every other player and than the skips is ejected;
// any tie, including one with the skips, and a meeting without votes eject nobody.
#pragma once

#include <cstdint>
#include <span>

namespace server {

// `votes[n]` is the choice of player n: a player number, -1 for a skip, anything else (0 for a
// player who did not vote, a number beyond the table) counts for nobody; entry 0 is not read.
// Returns the ejected player or 0.
int EjectedByVotes(std::span<const std::int8_t> votes);

}  // namespace server
