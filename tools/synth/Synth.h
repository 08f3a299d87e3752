#pragma once
// The game's own small synthesizer: a sound is a few voices (an oscillator or noise through an
// envelope and a filter, with pitch slides, arpeggios, vibrato and tremolo), mixed, optionally
// echoed, faded at both ends and scaled to a peak below full scale. A readable text describes
// each sound (see Parse); Render turns it into 16-bit mono samples at 44.1 kHz.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace synth {

inline constexpr int kSampleRate = 44100;
// Every sound fades in and out over at least this long, so it never clicks.
inline constexpr double kMinFadeSeconds = 0.005;
// Peaks stay at or below this (dBFS).
inline constexpr double kMaxPeakDb = -1.0;

enum class Wave { Sine, Triangle, Square, Saw, Noise };

struct Voice {
  Wave wave = Wave::Sine;
  double at = 0;     // start, seconds into the sound
  double dur = 0.2;  // seconds until the release begins
  double pitch = 440;
  double pitchEnd = 0;                       // > 0: exponential slide to it over dur
  std::vector<double> arp;                   // semitone offsets stepped through
  double step = 0.08;                        // seconds per arpeggio note
  double vibratoRate = 0, vibratoDepth = 0;  // Hz, semitones
  double tremoloRate = 0, tremoloDepth = 0;  // Hz, 0..1
  double duty = 0.5;
  double detuneCents = 0;  // > 0: a second oscillator this far up, for width
  double attack = 0.005, decay = 0.05, sustain = 0.7, release = 0.05;
  double lowpass = 0, lowpassEnd = 0;    // Hz; 0: off
  double highpass = 0, highpassEnd = 0;  // Hz; 0: off
  double q = 0.7;
  double level = 0.5;
  int repeat = 1;
  double every = 0.5;  // seconds between repeats
};

enum class Kind { Effect, Alarm, Ambience };

struct Sound {
  Kind kind = Kind::Effect;
  double peakDb = -3;
  double fade = 0.008;
  double echoDelay = 0, echoFeedback = 0;
  double length = 0;  // 0: until the last voice has faded (plus the echo's tail)
  std::vector<Voice> voices;
};

// Reads a description. One setting per line, "key value..."; '#' starts a comment. Lines before
// the first "voice" set the sound, the lines after each "voice" that voice:
//   sound: kind effect|alarm|ambience, peak <dBFS <= -1>, fade <s >= 0.005>, echo <s> <feedback>,
//          length <s>
//   voice: wave sine|triangle|square|saw|noise, at <s>, dur <s>, pitch <Hz> [-> <Hz>],
//          arp <semitones...>, step <s>, vibrato <Hz> <semitones>, tremolo <Hz> <depth>,
//          duty <0.05..0.95>, detune <cents>, attack|decay|release <s>, sustain <0..1>,
//          lowpass <Hz> [-> <Hz>], highpass <Hz> [-> <Hz>], q <0.5..10>, level <0..1>,
//          repeat <n> every <s>
// False with `error` ("line N: ...") on anything unknown, malformed or out of range.
bool Parse(std::string_view text, Sound& out, std::string& error);

// The samples of a sound: at most 30 seconds.
std::vector<std::int16_t> Render(const Sound& sound);

// A 16-bit mono PCM WAV file of the samples.
std::vector<std::uint8_t> Wav(const std::vector<std::int16_t>& samples);

}  // namespace synth
