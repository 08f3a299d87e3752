/*
 * Decides how meeting entries are classed, ordered and routed, and words the texts of the meeting,
 * ejection and emergency screens. The functions work from their arguments alone and keep no state,
 * so the caller stores what must last, such as a player's status from one meeting to the next.
 */
#include "meetings/MeetingRules.h"

#include <algorithm>

#include "engine/text/RichText.h"

namespace meetings {

ProfileStatus StatusAtMeeting(std::optional<ProfileStatus> stored, bool left, bool alive) {
  if (!stored) {
    if (left) return ProfileStatus::Left;
    return alive ? ProfileStatus::Alive : ProfileStatus::RecentDeath;
  }
  if (*stored == ProfileStatus::Ejected) return ProfileStatus::Ejected;
  if (left) return ProfileStatus::Left;
  if (alive) return ProfileStatus::Alive;
  // A death counts as recent for one meeting: stored Alive becomes RecentDeath, and at the next
  // meeting stored RecentDeath becomes Dead. Ejected is settled above and outranks even leaving.
  return *stored == ProfileStatus::Alive ? ProfileStatus::RecentDeath : ProfileStatus::Dead;
}

int ChatSystemProfile::CompareTo(const ChatSystemProfile& other) const {
  // The local player comes first whatever the status. Two entries marked self would each sort
  // before the other, so a list may hold only one.
  if (self) return -1;
  if (other.self) return 1;
  if (status != other.status)
    return static_cast<int>(status) < static_cast<int>(other.status) ? -1 : 1;
  if (playerNum != other.playerNum) return playerNum < other.playerNum ? -1 : 1;
  return 0;
}

ChatRoute RouteOf(PrefabType kind, bool discussionOpen, bool isInGameChat) {
  return {discussionOpen, isInGameChat || IsPlayerMessage(kind)};
}

PrefabType MessageKind(bool own, bool senderAlive) {
  if (own) return senderAlive ? PrefabType::playerChat : PrefabType::playerGhostChat;
  return senderAlive ? PrefabType::otherChat : PrefabType::otherGhostChat;
}

std::string StripHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      // A '<' with no '>' after it is kept as text: "a<b>c" gives "ac", while "1 < 2" stays whole.
      const std::size_t close = text.find('>', i + 1);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

std::string EjectionMessage(std::string_view name, bool imposter) {
  // Only the name is escaped, so tags in it show as text while the colour tag added here still
  // works.
  return engine::RichText::Escape(name) + "  was" + (imposter ? " a" : " not the") +
         (imposter ? " <color=#FF0000>SKARVEL" : " SKARVEL");
}

std::string RemainText(int imposters) {
  return std::to_string(imposters) + (imposters == 1 ? " Skarvel Remains" : " Skarvels Remain");
}

std::string AllowanceText(int meetingsLeft) {
  return "YOU HAVE <color=#FF0000> " + std::to_string(meetingsLeft) +
         (meetingsLeft < 2 ? " EMERGENCY <color=#2C3A6D> MEETING LEFT"
                           : " EMERGENCY <color=#2C3A6D> MEETINGS LEFT");
}

std::string CountdownText(float seconds) {
  // The cast drops the fraction: 9.8 shows 9, and the last second shows 0.
  return "NEXT MEETING WILL BE AVAILABLE IN <color=#FF0000>" +
         std::to_string(static_cast<int>(seconds)) + "SEC";
}

std::string SecondsText(float seconds) { return std::to_string(static_cast<int>(seconds)) + "SEC"; }

}  // namespace meetings
