// The meeting's rules as data: the tally with its tie rule, the order of the cards, the status a
// player's card takes from one meeting to the next, and where a chat entry goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/text/RichText.h"
#include "meetings/MeetingRules.h"

namespace {

using meetings::ChatSystemProfile;
using meetings::PrefabType;
using meetings::ProfileStatus;

struct TallyCase {
  const char* what;
  // The index is the voter's number and the value is the player voted for; 0 means no vote was
  // cast and -1 is a vote to skip.
  std::vector<int> votes;  // entry 0 unused
  bool ejected;
  // Expected even without an ejection: on a tie it is the tied card that comes first, and -1 when
  // the skips lead.
  int player;  // first candidate
};

// Cards for players 1..5 in this order; every voter 1..5 is in the roster, 6.. are not.
class TallyTest : public ::testing::TestWithParam<TallyCase> {};

// Ejection needs one card strictly ahead of the other cards and of the skips. The 10 bounds how
// far the vote list is read.
TEST_P(TallyTest, EjectsOnlyASingleLeaderAheadOfTheSkips) {
  const TallyCase& c = GetParam();
  const std::vector<int> cards = {1, 2, 3, 4, 5};
  const auto t =
      meetings::CountVotes(c.votes, cards, 10, [](int voter) { return voter >= 1 && voter <= 5; });
  EXPECT_EQ(t.ejected, c.ejected) << c.what;
  EXPECT_EQ(t.player, c.player) << c.what;
}

// In the first case card 2 has three votes against one for card 1 and one skip, so 2 goes. In {0,
// 4, 4, -1, -1, 0} card 4 and the skips both have two, so nobody goes, yet 4 is still reported. In
// {0, 3, 77, 0, -5, 0} a single vote decides, because 77 and -5 are neither cards nor skips; if -5
// counted as a skip, the score would be 1 to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TallyTest,
    ::testing::Values(
        TallyCase{"clear leader", {0, 2, 2, 2, 1, -1}, true, 2},
        TallyCase{"two tie at 2, skip 1", {0, 2, 2, 3, 3, -1}, false, 2},
        TallyCase{"nobody votes: all tie at 0", {0, 0, 0, 0, 0, 0}, false, 1},
        TallyCase{"leader ties the skips", {0, 4, 4, -1, -1, 0}, false, 4},
        TallyCase{"skips lead", {0, -1, -1, -1, 2, 0}, false, -1},
        TallyCase{"a vote for nobody counts for nobody", {0, 3, 77, 0, -5, 0}, true, 3},
        // Voters 6 and 7 are not in the roster: their votes would make a tie.
        TallyCase{"voters outside the roster are skipped", {0, 1, 0, 0, 0, 0, 2, 2}, true, 1},
        // Past maxPlayers (10) nothing is read, however long the list.
        TallyCase{"entries past the room's size are not read",
                  {0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4},
                  true,
                  5},
        TallyCase{"empty result", {}, false, 1}));

TEST(TallyChipsTest, ChipsGoToTheChosenCardInVoterOrder) {
  // Card order differs from number order here, so chips has to be indexed by a card's position:
  // chips[0] belongs to player 3 and chips[2] to player 2.
  const std::vector<int> cards = {3, 1, 2};
  const std::vector<int> votes = {0, 2, 3, 2, -1};
  const auto t = meetings::CountVotes(votes, cards, 10, [](int) { return true; });
  ASSERT_EQ(t.chips.size(), 3u);
  EXPECT_EQ(t.chips[0], (std::vector<int>{2}));
  EXPECT_TRUE(t.chips[1].empty());
  EXPECT_EQ(t.chips[2], (std::vector<int>{1, 3}));
  EXPECT_EQ(t.skips, (std::vector<int>{4}));
}

// Player 4 leads although dead, because being the local player outranks status. Next come the
// living 1 and 7 by number, then 3, whose recent death ranks above the older death of 2.
TEST(CardOrderTest, LocalPlayerFirstThenStatusThenNumber) {
  std::vector<ChatSystemProfile> cards = {
      {7, "g", ProfileStatus::Alive, 0, false},       {2, "b", ProfileStatus::Dead, 0, false},
      {5, "e", ProfileStatus::Left, 0, false},        {4, "me", ProfileStatus::Dead, 0, true},
      {3, "c", ProfileStatus::RecentDeath, 0, false}, {1, "a", ProfileStatus::Alive, 0, false},
      {6, "f", ProfileStatus::Ejected, 0, false},
  };
  // CompareTo is three-way, and below zero puts a first. Equal cards must give 0, or both a < b
  // and b < a would hold, which std::stable_sort does not allow.
  std::stable_sort(cards.begin(), cards.end(),
                   [](const auto& a, const auto& b) { return a.CompareTo(b) < 0; });
  std::vector<int> order;
  for (const auto& c : cards) order.push_back(c.playerNum);
  EXPECT_EQ(order, (std::vector<int>{4, 1, 7, 3, 2, 5, 6}));
  EXPECT_EQ(cards[1].CompareTo(cards[1]), 0);
}

struct StatusCase {
  std::optional<ProfileStatus> stored;
  bool left, alive;
  ProfileStatus expected;
};

// A death is recent for one meeting: Alive turns to RecentDeath, and at the next meeting that
// turns to Dead and stays there. Leaving overrides Alive, while Ejected holds even after the
// player leaves.
TEST(ProfileStatusTest, FollowsThePlayerFromMeetingToMeeting) {
  const StatusCase cases[] = {
      {std::nullopt, false, true, ProfileStatus::Alive},
      {std::nullopt, false, false, ProfileStatus::RecentDeath},  // killed before the first
      {std::nullopt, true, false, ProfileStatus::Left},
      {ProfileStatus::Alive, false, false, ProfileStatus::RecentDeath},
      {ProfileStatus::RecentDeath, false, false, ProfileStatus::Dead},
      {ProfileStatus::Dead, false, false, ProfileStatus::Dead},
      {ProfileStatus::Ejected, true, false, ProfileStatus::Ejected},
      {ProfileStatus::Alive, true, false, ProfileStatus::Left},
  };
  for (const StatusCase& c : cases) {
    EXPECT_EQ(meetings::StatusAtMeeting(c.stored, c.left, c.alive), c.expected)
        << "stored " << (c.stored ? static_cast<int>(*c.stored) : 0) << " left " << c.left
        << " alive " << c.alive;
  }
}

struct RouteCase {
  PrefabType kind;
  bool discussion, lobbyChat;
  bool meetingList, lobbyList;
};

// During a discussion a player's message goes to both lists, outside one just to the lobby list. A
// notification without a discussion reaches neither.
TEST(ChatRouteTest, NoticesStayInTheMeetingPlayerMessagesAlwaysReachTheLobby) {
  const RouteCase cases[] = {
      {PrefabType::otherChat, false, false, false, true},  // during play
      {PrefabType::otherGhostChat, true, false, true, true},
      {PrefabType::playerChat, true, false, true, true},
      {PrefabType::playerGhostChat, false, true, false, true},
      {PrefabType::notification, true, false, true, false},
      {PrefabType::notification, false, false, false, false},
      {PrefabType::letsDiscuss, true, false, true, false},
      {PrefabType::endofSession, true, true, true, true},  // sent from the lobby panel
  };
  for (const RouteCase& c : cases) {
    const auto r = meetings::RouteOf(c.kind, c.discussion, c.lobbyChat);
    EXPECT_EQ(r.meetingList, c.meetingList) << static_cast<int>(c.kind) << " " << c.discussion;
    EXPECT_EQ(r.lobbyList, c.lobbyList) << static_cast<int>(c.kind) << " " << c.discussion;
  }
  // The first argument says whether the message is the local player's own, the second whether its
  // sender is alive; the dead get the ghost kinds.
  EXPECT_EQ(meetings::MessageKind(true, true), PrefabType::playerChat);
  EXPECT_EQ(meetings::MessageKind(true, false), PrefabType::playerGhostChat);
  EXPECT_EQ(meetings::MessageKind(false, true), PrefabType::otherChat);
  EXPECT_EQ(meetings::MessageKind(false, false), PrefabType::otherGhostChat);
}

// A tag runs from a '<' to the first '>' after it, with no nesting: "<<x>>" loses "<<x>" and keeps
// the final '>'.
TEST(StripHtmlTest, RemovesEachTagUpToTheNextClose) {
  const std::pair<const char*, const char*> cases[] = {
      {"it was <b>red</b>!", "it was red!"},
      {"<color=red>", ""},
      {"a < b", "a < b"},  // no closing '>': kept
      {"<<x>>", ">"},
      {"1 > 0", "1 > 0"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(meetings::StripHTML(in), out) << in;
}

// A name made of markup is shown as characters inside the verdict; the verdict's own tag still
// colours.
TEST(EjectionTextTest, TheNameIsShownLiterallyAndTheVerdictStillColours) {
  const std::string name = "<color=red>x</color><b>";
  const std::string message = meetings::EjectionMessage(name, true);
  // White is the base colour, so text outside a colour tag keeps green at 255 and the checks below
  // can tell it from red.
  const auto runs = engine::RichText::Parse(message, {255, 255, 255, 255});
  std::string shown;
  for (const auto& r : runs) shown += r.text;
  EXPECT_EQ(shown, name + "  was a SKARVEL");
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front().color.g, 255) << "the name is not coloured by its own tags";
  EXPECT_EQ(runs.back().text, "SKARVEL");
  EXPECT_EQ(runs.back().color.r, 255);
  EXPECT_EQ(runs.back().color.g, 0);
  // The noparse pair keeps markup in a name from being read. This verdict carries no colour tag.
  EXPECT_EQ(meetings::EjectionMessage("Bo", false), "<noparse>Bo</noparse>  was not the SKARVEL");
}

// The two texts treat zero differently: RemainText(0) takes the plural, AllowanceText(0) the
// singular MEETING. Seconds are cut, not rounded, so 12.9 shows as 12 and 29.7 as 29.
TEST(MeetingTextsTest, SingularAndPluralEndings) {
  EXPECT_EQ(meetings::RemainText(1), "1 Skarvel Remains");
  EXPECT_EQ(meetings::RemainText(0), "0 Skarvels Remain");
  EXPECT_EQ(meetings::RemainText(2), "2 Skarvels Remain");
  EXPECT_EQ(meetings::AllowanceText(1),
            "YOU HAVE <color=#FF0000> 1 EMERGENCY <color=#2C3A6D> MEETING LEFT");
  EXPECT_EQ(meetings::AllowanceText(0),
            "YOU HAVE <color=#FF0000> 0 EMERGENCY <color=#2C3A6D> MEETING LEFT");
  EXPECT_EQ(meetings::AllowanceText(2),
            "YOU HAVE <color=#FF0000> 2 EMERGENCY <color=#2C3A6D> MEETINGS LEFT");
  EXPECT_EQ(meetings::CountdownText(12.9f),
            "NEXT MEETING WILL BE AVAILABLE IN <color=#FF0000>12SEC");
  EXPECT_EQ(meetings::SecondsText(29.7f), "29SEC");
}

}  // namespace
