/*
 * Checks how the match settings record is filled from the settings table received over the
 * network. FromWire is a template over the reader type, so the first tests feed it a plain struct
 * with the same accessor names, which makes every value easy to control. The last test runs the
 * same mapping on a buffer built with FlatBuffers, to show that the struct stands in faithfully
 * for the fields it sets.
 */
#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "match/GameSettingsPOD.h"
#include "schema/UDPPackets_generated.h"

namespace {

using Game::GameSettingsPOD;

// Stands in for the generated reader: same accessor names, each field a distinct value so a
// crossed mapping shows.
struct WireSettings {
  // One byte per field, indexed in the order of the accessors below; initialisers in the tests
  // rely on that order.
  std::uint8_t v[13];
  std::uint8_t NumImposters() const { return v[0]; }
  std::uint8_t MaxPlayers() const { return v[1]; }
  std::uint8_t MinPlayers() const { return v[2]; }
  std::uint8_t IdealWaitTimeInSeconds() const { return v[3]; }
  std::uint8_t StartTimeInSeconds() const { return v[4]; }
  std::uint8_t KillDistance() const { return v[5]; }
  std::uint8_t KillCooldownTime() const { return v[6]; }
  std::uint8_t GameStartImposterActionCooldown() const { return v[7]; }
  std::uint8_t EmergencyMeetingImposterActionCooldown() const { return v[8]; }
  std::uint8_t EmergencyMeetingWaitTime() const { return v[9]; }
  std::uint8_t EmergencyMeetingCooldownTime() const { return v[10]; }
  std::uint8_t MaxEmergencyMeetings() const { return v[11]; }
  std::uint8_t MovementSpeed() const { return v[12]; }
};

TEST(GameSettingsPOD, EveryFieldComesFromItsWireField) {
  // All thirteen values differ, so if two fields were swapped, at least one check below would
  // fail.
  const WireSettings wire{{1, 10, 4, 60, 15, 2, 30, 12, 20, 25, 45, 3, 5}};
  const GameSettingsPOD s = GameSettingsPOD::FromWire("ABCD", &wire);
  EXPECT_EQ(s.RoomID, "ABCD");
  EXPECT_EQ(s.NumImposters, 1);
  EXPECT_EQ(s.MaxPlayers, 10);
  EXPECT_EQ(s.MinPlayers, 4);
  EXPECT_EQ(s.IdealWaitTimeInSeconds, 60);
  EXPECT_EQ(s.StartTimeInSeconds, 15);
  EXPECT_EQ(s.KillDistance, 2);
  EXPECT_EQ(s.KillCooldownTime, 30);
  EXPECT_EQ(s.GameStartImposterActionCooldown, 12);
  EXPECT_EQ(s.EmergencyMeetingImposterActionCooldown, 20);
  // The two fields whose names differ between wire and record.
  EXPECT_EQ(s.GameStartEmergencyMeetingActionCooldown, 25) << "from EmergencyMeetingWaitTime";
  EXPECT_EQ(s.NextEmergencyMeetingActionCooldown, 45) << "from EmergencyMeetingCooldownTime";
  EXPECT_EQ(s.NumOfEmergencyMeetingPerUser, 3);
  EXPECT_FLOAT_EQ(s.MovementSpeed, 5.0f) << "a byte taken unscaled";
}

TEST(GameSettingsPOD, AbsentFieldsOrTableReadAsZero) {
  const WireSettings zero{};
  // Compares whole records, so a record that has only its room ID set must have the same values as
  // one read from zeros.
  EXPECT_EQ(GameSettingsPOD::FromWire("R1", &zero), GameSettingsPOD{"R1"});
  EXPECT_FLOAT_EQ(GameSettingsPOD::FromWire("R1", &zero).MovementSpeed, 0.0f);
  // The reader type is spelled out because it can't be deduced from nullptr. A null table must
  // give the same record as a table of zeros.
  EXPECT_EQ(GameSettingsPOD::FromWire<WireSettings>("R2", nullptr), GameSettingsPOD{"R2"});
  // Full byte range: 255 must not wrap or sign-extend.
  WireSettings big{};
  big.v[12] = 255;
  big.v[1] = 255;
  const GameSettingsPOD s = GameSettingsPOD::FromWire("R3", &big);
  EXPECT_FLOAT_EQ(s.MovementSpeed, 255.0f);
  EXPECT_EQ(s.MaxPlayers, 255);
}

// The same mapping over the generated reader of a real buffer; slots not written read as 0.
TEST(GameSettingsPOD, ReadsTheWireTable) {
  flatbuffers::FlatBufferBuilder builder;
  UDPPackets::OnlineGameSettingsBuilder table(builder);
  table.add_MaxPlayers(10);
  table.add_EmergencyMeetingWaitTime(15);
  table.add_EmergencyMeetingCooldownTime(20);
  table.add_MovementSpeed(5);
  // The inner Finish closes the table and gives its offset; the outer one makes it the root of the
  // buffer. GetRoot can be used only after both.
  builder.Finish(table.Finish());
  // The reader points into the builder's memory and copies nothing, so the builder has to outlive
  // every use of it.
  const auto* wire =
      flatbuffers::GetRoot<UDPPackets::OnlineGameSettings>(builder.GetBufferPointer());

  const GameSettingsPOD s = GameSettingsPOD::FromWire("ROOM", wire);
  EXPECT_EQ(s.MaxPlayers, 10);
  EXPECT_EQ(s.GameStartEmergencyMeetingActionCooldown, 15);
  EXPECT_EQ(s.NextEmergencyMeetingActionCooldown, 20);
  EXPECT_FLOAT_EQ(s.MovementSpeed, 5.0f);
  // Neither field was added to the table, so the generated accessor returns the default of 0.
  EXPECT_EQ(s.NumImposters, 0);
  EXPECT_EQ(s.MinPlayers, 0);
}

}  // namespace
