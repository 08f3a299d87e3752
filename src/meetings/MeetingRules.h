#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace meetings {

// A player's place on the meeting screen. The values are fixed: cards sort by them.
enum class ProfileStatus : int { Alive = 1, RecentDeath = 2, Dead = 3, Left = 4, Ejected = 5 };

// The status of a roster player at a meeting's opening, from the status kept since the previous
// meeting (none at the player's first meeting of the match).
ProfileStatus StatusAtMeeting(std::optional<ProfileStatus> stored, bool left, bool alive);

// One card of a meeting.
struct ChatSystemProfile {
  int playerNum = 0;
  std::string name;
  ProfileStatus status = ProfileStatus::Alive;
  int Color = 0;
  bool self = false;
  bool reporter = false;
  bool killedPerson = false;

  // Local player first, then by status, then by player number.
  int CompareTo(const ChatSystemProfile& other) const;
};

// Kinds of chat list entries; the values are fixed. 100 and above are players' messages.
enum class PrefabType : int {
  letsDiscuss = 0,
  notification = 1,
  notificationreport = 2,
  endofSession = 3,
  playerChat = 100,
  otherChat = 101,
  playerGhostChat = 102,
  otherGhostChat = 103,
};
constexpr bool IsPlayerMessage(PrefabType kind) { return static_cast<int>(kind) >= 100; }

// A notice's text colour that stands for the default chat colour.
inline constexpr engine::Color kDefaultTextColor{0, 0, 0, 0};

// One entry of a chat list. `text1` and `text2` are shown as written (never read as markup).
struct ChatElement {
  PrefabType prefabType = PrefabType::notification;
  int color = 0;
  int color2 = 0;
  engine::Color textColor = kDefaultTextColor;  // alpha 0: the default chat colour
  std::string text1;
  std::string text2;
};

// Where an entry goes: the meeting list while a discussion is open; the lobby list for players'
// messages and for everything of the lobby's own chat (which also lights the chat button's dot).
struct ChatRoute {
  bool meetingList = false;
  bool lobbyList = false;
};
ChatRoute RouteOf(PrefabType kind, bool discussionOpen, bool isInGameChat);

// The kind of a player's message: own or another's, living or ghost.
PrefabType MessageKind(bool own, bool senderAlive);

// Removes every "<...>" (from a '<' to the next '>'), as chat text goes out.
std::string StripHTML(std::string_view text);

// The tally of a voting result. `votes[i]` is voter i's choice (entry 0 unused): a player
// number, -1 for skip, anything else counts for nobody. Only voters 1..maxPlayers who are in the
// roster (`inRoster`) count, so an overlong or forged list cannot add chips. `cards` are the
// card players in list order.
struct Tally {
  // Per card (same order as `cards`): the voters who chose it, in voter order.
  std::vector<std::vector<int>> chips;
  std::vector<int> skips;  // voters who skipped
  std::vector<int> candidates;
  bool ejected = false;  // exactly one candidate, and a player
  int player = 0;        // the first candidate (-1: skip; 0: none)
};
template <typename InRoster>
Tally CountVotes(std::span<const int> votes, std::span<const int> cards, int maxPlayers,
                 InRoster inRoster);

// The texts of the ejection scene. `name` is escaped; the colour tag around "SKARVEL" stays.
std::string EjectionMessage(std::string_view name, bool imposter);
std::string RemainText(int imposters);

// The emergency popup's texts.
std::string AllowanceText(int meetingsLeft);
std::string CountdownText(float seconds);
inline constexpr std::string_view kSabotageBlockText =
    "EMERGENCY BUTTON IS DISABLED DURING <color=#FF0000>SABOTAGE!<color=#2C3A6D>";

// Truncated whole seconds followed by "SEC", the meeting timer's value.
std::string SecondsText(float seconds);

// ---------------------------------------------------------------------------------------------

template <typename InRoster>
Tally CountVotes(std::span<const int> votes, std::span<const int> cards, int maxPlayers,
                 InRoster inRoster) {
  Tally t;
  const std::size_t last =
      votes.empty() ? 0
                    : std::min<std::size_t>(votes.size() - 1, std::size_t(std::max(0, maxPlayers)));
  const auto counts = [&](std::size_t voter) { return inRoster(static_cast<int>(voter)); };
  int highest = 0;
  t.chips.resize(cards.size());
  for (std::size_t c = 0; c < cards.size(); ++c) {
    for (std::size_t i = 1; i <= last; ++i) {
      if (votes[i] == cards[c] && counts(i)) t.chips[c].push_back(static_cast<int>(i));
    }
    const int n = static_cast<int>(t.chips[c].size());
    if (n > highest) {
      highest = n;
      t.candidates = {cards[c]};
    } else if (n == highest) {
      t.candidates.push_back(cards[c]);
    }
  }
  for (std::size_t i = 1; i <= last; ++i) {
    if (votes[i] == -1 && counts(i)) t.skips.push_back(static_cast<int>(i));
  }
  const int skips = static_cast<int>(t.skips.size());
  if (skips > highest) {
    t.candidates = {-1};
  } else if (skips == highest) {
    t.candidates.push_back(-1);
  }
  t.player = t.candidates.empty() ? 0 : t.candidates.front();
  t.ejected = t.candidates.size() == 1 && t.player > 0;
  return t;
}

}  // namespace meetings
