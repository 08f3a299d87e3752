/*
 * Gives the sound clips compile-time names, so that a mistyped constant fails to build where a
 * mistyped path in a string would not. Each value is "Sounds/" followed by the constant's name
 * without its k. The values are string literals, which live as long as the program, so a caller
 * may keep the pointer or a view of it.
 */
#pragma once

// The clip names of the game's sound set, one per sound (each is rendered at build time from its
// description in assets/sounds/). Pass them to Game::Sounds.
namespace Game::SoundClips {

// Match and figures.
inline constexpr const char* kAmbience = "Sounds/Ambience";
inline constexpr const char* kMenuAmbience = "Sounds/MenuAmbience";
inline constexpr const char* kFootstep = "Sounds/Footstep";
// This path is also the beginning of kKillSplash, so clip names have to be compared whole, not by
// prefix. Compare them as string views, since == on two of these constants compares addresses.
inline constexpr const char* kKill = "Sounds/Kill";
inline constexpr const char* kKillSplash = "Sounds/KillSplash";
inline constexpr const char* kVentEnter = "Sounds/VentEnter";
inline constexpr const char* kVentExit = "Sounds/VentExit";
inline constexpr const char* kRoleReveal = "Sounds/RoleReveal";
inline constexpr const char* kVictory = "Sounds/Victory";
inline constexpr const char* kDefeat = "Sounds/Defeat";
// Meetings and chat.
inline constexpr const char* kReportAlarm = "Sounds/ReportAlarm";
inline constexpr const char* kEmergencyAlarm = "Sounds/EmergencyAlarm";
inline constexpr const char* kVote = "Sounds/Vote";
inline constexpr const char* kVoteReveal = "Sounds/VoteReveal";
inline constexpr const char* kEject = "Sounds/Eject";
inline constexpr const char* kChatNotify = "Sounds/ChatNotify";
// Tasks and minigames.
inline constexpr const char* kTaskComplete = "Sounds/TaskComplete";
inline constexpr const char* kMinigameClick = "Sounds/MinigameClick";
inline constexpr const char* kMinigameSuccess = "Sounds/MinigameSuccess";
inline constexpr const char* kMinigameFail = "Sounds/MinigameFail";
inline constexpr const char* kPipeRotate = "Sounds/PipeRotate";
inline constexpr const char* kKeypadPress = "Sounds/KeypadPress";
inline constexpr const char* kSwitchFlip = "Sounds/SwitchFlip";
inline constexpr const char* kWireCorrect = "Sounds/WireCorrect";
inline constexpr const char* kWireWrong = "Sounds/WireWrong";
inline constexpr const char* kNoteCorrect = "Sounds/NoteCorrect";
inline constexpr const char* kNoteWrong = "Sounds/NoteWrong";
inline constexpr const char* kTubeLocked = "Sounds/TubeLocked";
inline constexpr const char* kCoolingStart = "Sounds/CoolingStart";
// The name does not make the clip loop: PlayEffect plays once unless its isLooping argument is
// true.
inline constexpr const char* kCoolingLoop = "Sounds/CoolingLoop";
inline constexpr const char* kCoolingDone = "Sounds/CoolingDone";
inline constexpr const char* kLidOpen = "Sounds/LidOpen";
inline constexpr const char* kCodeToneRed = "Sounds/CodeToneRed";
inline constexpr const char* kCodeToneBlue = "Sounds/CodeToneBlue";
inline constexpr const char* kCodeToneGreen = "Sounds/CodeToneGreen";
// Sabotage.
inline constexpr const char* kReactorAlarm = "Sounds/ReactorAlarm";
inline constexpr const char* kLightsOut = "Sounds/LightsOut";
inline constexpr const char* kDoorClose = "Sounds/DoorClose";
inline constexpr const char* kSabotageFixed = "Sounds/SabotageFixed";
// Interface.
inline constexpr const char* kButtonClick = "Sounds/ButtonClick";
// A new clip needs a constant here and a sound under the same path, since nothing in this header
// ties the two together.
inline constexpr const char* kPopupOpen = "Sounds/PopupOpen";

}  // namespace Game::SoundClips
