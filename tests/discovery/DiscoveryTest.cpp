// The LAN announcement's format and the room list that hears it: round trips, malformed
// announcements dropped and counted, the list's bound and expiry, and real broadcasts on
// this machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "discovery/Announcement.h"
#include "discovery/Announcer.h"
#include "discovery/LanInterfaces.h"
#include "discovery/RoomList.h"

namespace {

using discovery::Announcement;
using discovery::RoomList;

// Tests how a room is announced on the local network and how listeners collect what they hear. An
// Announcement is written to bytes and read back, and RoomList takes such bytes with a sender
// address and a time, then either keeps a room or counts a drop under a reason. Most tests call
// Take directly with made-up interfaces and times, so they need no network. The last one opens
// real sockets, where Poll does the receiving. SetInterfaces comes before Take in the direct tests
// because senders are judged against that list.
Announcement Sample() { return Announcement{41234, 3, 10, "K7QX2M", "Ada"}; }

std::vector<std::uint8_t> Encode(const Announcement& a) {
  Announcement::Bytes bytes{};
  // Write returns the number of bytes used, or 0 when it refuses a field, in which case the result
  // here is empty.
  const std::size_t size = a.Write(bytes);
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

// One home network, 192.168.1.0/24, and loopback.
std::vector<discovery::Interface> HomeNetwork() {
  // Addresses, masks and broadcasts are in host byte order. Loopback has no broadcast of its own,
  // so one has to be derived as address | ~mask.
  return {{"lo", 0x7F000001u, 0xFF000000u, std::nullopt, true},
          {"eth0", 0xC0A80105u, 0xFFFFFF00u, 0xC0A801FFu, false}};
}
constexpr std::uint32_t kNeighbour = 0xC0A80120u;  // 192.168.1.32

TEST(AnnouncementTest, RoundTripsEveryFieldAtItsLimits) {
  // The second case is the smallest legal announcement, with no players, one seat, a one-letter
  // code and an empty name. The third fills the fields: 16 seats, a 16-character code and a
  // 24-character name.
  const Announcement cases[] = {
      Sample(),
      {1, 0, 1, "A", ""},
      {65535, 16, 16, std::string(16, '9'), std::string(24, '~')},
      {47777, 10, 12, "ABC123", "Room of Bo 2 (upstairs)"},
  };
  for (const Announcement& a : cases) {
    const std::vector<std::uint8_t> bytes = Encode(a);
    ASSERT_FALSE(bytes.empty()) << a.roomCode;
    EXPECT_LE(bytes.size(), Announcement::kMaxSize);
    const char* reason = nullptr;
    const auto back = Announcement::Read(bytes, &reason);
    ASSERT_TRUE(back) << reason;
    EXPECT_EQ(*back, a);
  }
}

TEST(AnnouncementTest, RefusesToWriteFieldsOutOfRange) {
  // Each case breaks a single rule and keeps the other fields legal, so a refusal can be traced to
  // that field.
  const Announcement cases[] = {
      {0, 1, 10, "ABC123", "x"},                   // no router port
      {1, 11, 10, "ABC123", "x"},                  // more players than seats
      {1, 0, 17, "ABC123", "x"},                   // too many seats
      {1, 0, 10, "", "x"},                         // no code
      {1, 0, 10, "abc123", "x"},                   // lower case
      {1, 0, 10, std::string(17, 'A'), "x"},       // code too long
      {1, 0, 10, "ABC123", std::string(25, 'x')},  // name too long
      {1, 0, 10, "ABC123", "tab\there"},           // control character
  };
  for (const Announcement& a : cases) {
    Announcement::Bytes bytes{};
    EXPECT_EQ(a.Write(bytes), 0u) << a.roomCode << "/" << a.name;
  }
}

struct Malformed {
  // Must match the text RoomList counts the drop under, letter for letter, because Count looks it
  // up by this string.
  const char* reason;
  std::function<void(std::vector<std::uint8_t>&)> spoil;
};

TEST(RoomListTest, DropsAndCountsEachMalformedAnnouncement) {
  // Offsets refer to the encoded Sample: magic at 0 to 3, version at 4, port at 5 and 6, players
  // at 7, seats at 8, code length at 9, code at 10 to 15, name length at 16 and name at 17 to 19.
  // Changing the sample's code length would shift everything after it. Players and seats both at
  // 200 agree with each other and still fail, because seats have their own limit of 16.
  const std::vector<Malformed> cases = {
      {"too short", [](auto& b) { b.resize(Announcement::kMinSize - 1); }},
      {"too long", [](auto& b) { b.resize(Announcement::kMaxSize + 1, 'A'); }},
      {"wrong magic", [](auto& b) { b[0] = 'X'; }},
      {"unsupported version", [](auto& b) { b[4] = 2; }},
      {"router port 0", [](auto& b) { b[5] = b[6] = 0; }},
      {"player count out of range", [](auto& b) { b[7] = 11; }},
      {"player count out of range", [](auto& b) { b[8] = 0; }},
      {"player count out of range", [](auto& b) { b[7] = b[8] = 200; }},
      {"room code length out of range", [](auto& b) { b[9] = 0; }},
      {"room code length out of range", [](auto& b) { b[9] = 40; }},
      {"room code not letters and digits", [](auto& b) { b[10] = 'k'; }},
      {"room code not letters and digits", [](auto& b) { b[11] = 0; }},
      {"name length out of range", [](auto& b) { b[16] = 4; }},
      {"name length out of range", [](auto& b) { b[16] = 30; }},
      {"name not printable", [](auto& b) { b[17] = '\n'; }},
      {"name not printable", [](auto& b) { b[18] = 0xC3; }},
      {"bytes after the name", [](auto& b) { b.push_back('!'); }},
  };
  for (const Malformed& c : cases) {
    // A new list for each case keeps the drop total at exactly one.
    RoomList list;
    list.SetInterfaces(HomeNetwork());
    std::vector<std::uint8_t> bytes = Encode(Sample());
    c.spoil(bytes);
    list.Take(bytes, kNeighbour, 1.0);
    EXPECT_TRUE(list.Rooms().empty()) << c.reason;
    EXPECT_EQ(list.Drops().Total(), 1u) << c.reason;
    EXPECT_EQ(list.Drops().Count(c.reason), 1u) << c.reason;
    // The list keeps listening: the next good announcement is taken.
    list.Take(Encode(Sample()), kNeighbour, 1.5);
    EXPECT_EQ(list.Rooms().size(), 1u) << c.reason;
  }
}

TEST(RoomListTest, TakesOnlySendersOnAnAttachedNetwork) {
  RoomList list;
  list.SetInterfaces(HomeNetwork());
  list.Take(Encode(Sample()), 0x08080808u, 1.0);  // 8.8.8.8
  // Masked with 0xFFFFFF00 this gives 0xC0A80200, while the attached network is 0xC0A80100.
  list.Take(Encode(Sample()), 0xC0A80201u, 1.0);  // 192.168.2.1: the next network over
  EXPECT_TRUE(list.Rooms().empty());
  EXPECT_EQ(list.Drops().Count("sender not on this network"), 2u);
  list.Take(Encode(Sample()), kNeighbour, 1.0);
  list.Take(Encode(Sample()), 0x7F000001u, 1.0);
  // Both announcements carry the same room code, so the sender's address is part of what
  // identifies a room.
  ASSERT_EQ(list.Rooms().size(), 2u);
  // The host comes from the datagram's sender and only the port from the announcement, which holds
  // no address.
  EXPECT_EQ(list.Rooms()[0].RouterUrl(), "ws://192.168.1.32:41234/ws");
  EXPECT_EQ(list.Rooms()[1].AddressText(), "127.0.0.1");
}

TEST(RoomListTest, UpdatesARoomInPlaceAndForgetsItWhenSilent) {
  RoomList list;
  list.SetInterfaces(HomeNetwork());
  list.Take(Encode(Sample()), kNeighbour, 1.0);
  Announcement fuller = Sample();
  fuller.players = 7;
  list.Take(Encode(fuller), kNeighbour, 2.0);
  ASSERT_EQ(list.Rooms().size(), 1u);
  EXPECT_EQ(list.Rooms()[0].announcement.players, 7);
  // Silence is measured from the latest announcement, at 2.0, not the first. Exactly
  // kExpirySeconds is still allowed, and a tenth of a second more removes the room.
  list.Poll(2.0 + RoomList::kExpirySeconds);
  EXPECT_EQ(list.Rooms().size(), 1u);
  list.Poll(2.1 + RoomList::kExpirySeconds);
  EXPECT_TRUE(list.Rooms().empty());
}

TEST(RoomListTest, HoldsAtMostItsBoundAndCountsTheRest) {
  RoomList list;
  list.SetInterfaces(HomeNetwork());
  for (std::size_t i = 0; i < RoomList::kMaxRooms + 3; ++i) {
    Announcement a = Sample();
    // Distinct codes from one sender count as distinct rooms; with a single code the list would
    // never grow past one.
    a.roomCode = "R" + std::to_string(i);
    list.Take(Encode(a), kNeighbour, 1.0);
  }
  EXPECT_EQ(list.Rooms().size(), RoomList::kMaxRooms);
  EXPECT_EQ(list.Drops().Count("room list full"), 3u);
  // A known room is still refreshed while the list is full.
  Announcement first = Sample();
  first.roomCode = "R0";
  first.players = 9;
  // The lookup for a known room has to come before the bound check, or a full list would let its
  // own rooms expire. R0 also keeps its place at index 0.
  list.Take(Encode(first), kNeighbour, 2.0);
  EXPECT_EQ(list.Rooms()[0].announcement.players, 9);
}

TEST(LanInterfacesTest, PicksTheFirstNetworkOrFallsBackToLoopback) {
  // Loopback is listed first and is still passed over, since it serves only when there is no other
  // network.
  const discovery::LanAddress home = discovery::PickLanAddress(HomeNetwork());
  EXPECT_EQ(home.address, "192.168.1.5");
  EXPECT_EQ(home.broadcast, "192.168.1.255");
  EXPECT_FALSE(home.loopback);
  const discovery::LanAddress alone = discovery::PickLanAddress({HomeNetwork()[0]});
  EXPECT_EQ(alone.address, "127.0.0.1");
  EXPECT_EQ(alone.broadcast, "127.255.255.255");
  EXPECT_TRUE(alone.loopback);
  EXPECT_EQ(discovery::BroadcastFor("192.168.1.5", HomeNetwork()), "192.168.1.255");
  EXPECT_EQ(discovery::BroadcastFor("127.0.0.1", HomeNetwork()), "127.255.255.255");
  // An address on none of the interfaces yields no broadcast rather than a guess.
  EXPECT_FALSE(discovery::BroadcastFor("10.0.0.1", HomeNetwork()));
}

// A UDP port free at this moment, so parallel runs do not hear each other.
std::uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  // The port is still zero here, which asks the system to choose a free one; getsockname then
  // reads back the choice.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

double Now() {
  // A steady clock has no meaningful zero, so only differences between these values count. Every
  // real-time call in the test below uses it.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Two listeners on this machine both hear a broadcast of the machine's own LAN address (or of
// loopback where it has none), and a stray datagram on the port is dropped and counted by the
// one that got it.
TEST(RoomListTest, TwoListenersOnOneMachineHearTheBroadcast) {
  const std::uint16_t port = FreePort();
  RoomList a, b;
  std::string error;
  ASSERT_TRUE(a.Open(port, error)) << error;
  // The second Open succeeds only if both sockets agree to share the port.
  ASSERT_TRUE(b.Open(port, error)) << error;
  const discovery::LanAddress lan = discovery::PickLanAddress();
  discovery::Announcer announcer;
  ASSERT_TRUE(announcer.Open(lan.address, lan.broadcast, port, error)) << error;
  // Starts with the right magic but is only seven bytes long, so it is dropped for its length.
  const std::vector<std::uint8_t> junk = {'S', 'K', 'L', 'N', 9, 9, 9};
  const int stray = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(0x7F000001u);
  to.sin_port = htons(port);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool junkSent = false;
  // Runs until both lists have a room and the stray datagram has been counted, or ten seconds
  // pass. Repeating the broadcast covers datagrams that UDP loses.
  while (std::chrono::steady_clock::now() < deadline &&
         (a.Rooms().empty() || b.Rooms().empty() || a.Drops().Total() + b.Drops().Total() == 0)) {
    ASSERT_TRUE(announcer.Send(Sample(), Now()));
    // The flag is set only after a complete send, so the junk goes out once and the final count
    // can be exactly one.
    if (!junkSent) {
      junkSent = sendto(stray, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to),
                        sizeof to) == static_cast<ssize_t>(junk.size());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    a.Poll(Now());
    b.Poll(Now());
  }
  close(stray);
  for (const RoomList* list : {&a, &b}) {
    // Several broadcasts may have arrived by now, but repeats refresh the same room instead of
    // adding another.
    ASSERT_EQ(list->Rooms().size(), 1u);
    EXPECT_EQ(list->Rooms()[0].announcement, Sample());
    EXPECT_EQ(list->Rooms()[0].AddressText(), lan.address);
  }
  // A datagram to one address reaches one of the listeners.
  EXPECT_EQ(a.Drops().Count("too short") + b.Drops().Count("too short"), 1u);
}

}  // namespace
