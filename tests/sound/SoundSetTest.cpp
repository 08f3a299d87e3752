// The game's sound set as the build renders it into <build>/assets/Sounds/: one sound for every
// clip name the game plays, each read by the engine's own loader and measured: peaks below
// full scale, fades at both ends, short effects, and no two with the same spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSources = SKARVEL_SOURCE_DIR;
const fs::path kBuilt = fs::path(SKARVEL_BINARY_DIR) / "assets";
constexpr int kRate = engine::AudioClip::kSampleRate;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every clip name the game's code plays ("Sounds/<Name>"), from the one list of them.
std::vector<std::string> ClipNames() {
  const std::string header = ReadText(kSources / "src/match/SoundClips.h");
  std::vector<std::string> names;
  const std::regex clip("\"Sounds/([A-Za-z0-9_]+)\"");
  for (auto it = std::sregex_iterator(header.begin(), header.end(), clip);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

// What a description says it is: "effect" (under a second), "alarm" or "ambience".
std::string KindOf(const std::string& name) {
  const std::string text = ReadText(kSources / "assets/sounds" / (name + ".txt"));
  std::smatch m;
  if (std::regex_search(text, m, std::regex(R"((^|\n)kind\s+(\w+))"))) return m[2];
  return "effect";
}

struct Measured {
  std::string name;
  std::string kind;
  std::vector<float> samples;  // -1..1
  float seconds = 0;
  float peak = 0;
  std::vector<double> bandsDb;  // level of each band relative to the whole, dB
  double centroidHz = 0;
};

void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w =
        std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> x = 1;
      for (std::size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * x;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        x *= w;
      }
    }
  }
}

// The averaged power spectrum in 30 bands spaced evenly in pitch from 50 Hz to 16 kHz.
constexpr int kBands = 30;
void Spectrum(Measured& m) {
  constexpr std::size_t kN = 2048;
  std::vector<double> power(kN / 2, 0.0);
  std::vector<std::complex<double>> frame(kN);
  for (std::size_t start = 0; start + kN / 4 < m.samples.size() || start == 0; start += kN / 2) {
    for (std::size_t i = 0; i < kN; ++i) {
      const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / kN);
      const std::size_t at = start + i;
      frame[i] = at < m.samples.size() ? static_cast<double>(m.samples[at]) * hann : 0.0;
    }
    Fft(frame);
    for (std::size_t k = 0; k < kN / 2; ++k) power[k] += std::norm(frame[k]);
  }
  std::vector<double> bands(kBands, 1e-12);
  double total = 0;
  double weighted = 0;
  const double lo = std::log(50.0);
  const double hi = std::log(16000.0);
  for (std::size_t k = 1; k < kN / 2; ++k) {
    const double hz = static_cast<double>(k) * kRate / kN;
    total += power[k];
    weighted += power[k] * hz;
    const int b = static_cast<int>((std::log(hz) - lo) / (hi - lo) * kBands);
    if (b >= 0 && b < kBands) bands[static_cast<std::size_t>(b)] += power[k];
  }
  m.centroidHz = total > 0 ? weighted / total : 0;
  for (double& b : bands) b = std::max(10 * std::log10(b / total), -60.0);
  m.bandsDb = bands;
}

const std::vector<Measured>& Sounds() {
  static const std::vector<Measured> all = [] {
    std::vector<Measured> out;
    for (const std::string& name : ClipNames()) {
      const auto clip =
          engine::AudioClip::LoadWav((kBuilt / "Sounds" / (name + ".wav")).string(), name);
      if (!clip) continue;
      Measured m;
      m.name = name;
      m.kind = KindOf(name);
      for (const std::int16_t s : clip->Samples()) m.samples.push_back(s / 32768.0f);
      m.seconds = clip->Length();
      for (const float s : m.samples) m.peak = std::max(m.peak, std::abs(s));
      Spectrum(m);
      out.push_back(std::move(m));
    }
    return out;
  }();
  return all;
}

TEST(SoundSet, EveryClipTheGamePlaysHasADescriptionAndABuiltSound) {
  const std::vector<std::string> names = ClipNames();
  ASSERT_GE(names.size(), 20u);
  for (const std::string& name : names) {
    EXPECT_TRUE(fs::exists(kSources / "assets/sounds" / (name + ".txt"))) << name;
    EXPECT_TRUE(engine::AudioClip::LoadWav((kBuilt / "Sounds" / (name + ".wav")).string(), name))
        << name << ": not built, or not readable by the engine";
  }
  EXPECT_EQ(Sounds().size(), names.size());
}

TEST(SoundSet, NothingClipsAndEverythingFadesInAndOut) {
  const float maxPeak = std::pow(10.0f, -1.0f / 20.0f);  // -1 dBFS
  const std::size_t fade = kRate * 5 / 1000;             // 5 ms
  for (const Measured& m : Sounds()) {
    SCOPED_TRACE(m.name);
    EXPECT_LE(m.peak, maxPeak);
    EXPECT_GT(m.peak, 0.1f);  // and is not near silence
    ASSERT_GT(m.samples.size(), 4 * fade);
    // Within the first and last 5 ms the level stays under a straight ramp from silence to the
    // sound's own peak: no step at either end.
    std::size_t startStep = fade;
    std::size_t endStep = fade;
    for (std::size_t i = fade; i-- > 0;) {
      const float ramp = m.peak * static_cast<float>(i + 1) / static_cast<float>(fade) + 1e-4f;
      if (std::abs(m.samples[i]) > ramp) startStep = i;
      if (std::abs(m.samples[m.samples.size() - 1 - i]) > ramp) endStep = i;
    }
    EXPECT_EQ(startStep, fade) << "rises too steeply at sample " << startStep;
    EXPECT_EQ(endStep, fade) << "ends too steeply, " << endStep << " samples before the end";
  }
}

TEST(SoundSet, EffectsAreShortAndOnlyAlarmsAndAmbienceRunLonger) {
  for (const Measured& m : Sounds()) {
    SCOPED_TRACE(m.name);
    if (m.kind == "effect") {
      EXPECT_LT(m.seconds, 1.0f);
    } else {
      EXPECT_TRUE(m.kind == "alarm" || m.kind == "ambience") << m.kind;
      EXPECT_LE(m.seconds, 30.0f);
    }
    EXPECT_GE(m.seconds, 0.04f);
    // The listening sheet: length, peak, brightness and the level of each tenth of the sound.
    std::string envelope;
    const std::size_t tenth = std::max<std::size_t>(m.samples.size() / 10, 1);
    for (std::size_t t = 0; t < 10; ++t) {
      double sum = 0;
      for (std::size_t i = t * tenth; i < std::min((t + 1) * tenth, m.samples.size()); ++i) {
        sum += static_cast<double>(m.samples[i]) * static_cast<double>(m.samples[i]);
      }
      char level[16];
      std::snprintf(level, sizeof level, " %4.0f",
                    std::max(10 * std::log10(sum / static_cast<double>(tenth) + 1e-12), -99.0));
      envelope += level;
    }
    std::printf("%-16s %-8s %5.2f s  peak %5.1f dBFS  centroid %5.0f Hz  tenths (dB)%s\n",
                m.name.c_str(), m.kind.c_str(), static_cast<double>(m.seconds),
                20 * std::log10(static_cast<double>(m.peak)), m.centroidHz, envelope.c_str());
  }
}

// Two sounds count as the same when their band levels differ by less than this on average
// (root mean square, dB). Distinct sounds of the set lie several times further apart.
constexpr double kSameSpectrumDb = 3.0;

double SpectralDistanceDb(const Measured& a, const Measured& b) {
  double sum = 0;
  for (int i = 0; i < kBands; ++i) {
    const double d =
        a.bandsDb[static_cast<std::size_t>(i)] - b.bandsDb[static_cast<std::size_t>(i)];
    sum += d * d;
  }
  return std::sqrt(sum / kBands);
}

TEST(SoundSet, NoTwoSoundsShareASpectrum) {
  const auto& all = Sounds();
  double closest = 1e9;
  std::string pair;
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      const double d = SpectralDistanceDb(all[i], all[j]);
      EXPECT_GT(d, kSameSpectrumDb) << all[i].name << " and " << all[j].name;
      if (d < closest) {
        closest = d;
        pair = all[i].name + " / " + all[j].name;
      }
    }
  }
  std::printf("closest spectra: %s, %.1f dB apart\n", pair.c_str(), closest);
}

TEST(SoundSet, TheMeasureTellsASoundFromItselfAndFromASlightlyChangedCopy) {
  // The comparison itself: a sound is the same as itself, and a copy with a different pitch is
  // not.
  ASSERT_FALSE(Sounds().empty());
  Measured a = Sounds().front();
  EXPECT_LT(SpectralDistanceDb(a, a), 1e-9);
  Measured b = a;
  std::vector<float> fast;
  for (std::size_t i = 0; i < a.samples.size(); i += 2)
    fast.push_back(a.samples[i]);  // an octave up
  b.samples = fast;
  Spectrum(b);
  EXPECT_GT(SpectralDistanceDb(a, b), kSameSpectrumDb);
}

}  // namespace
