/*
 * Turns a small text description of a sound into 16-bit mono samples and wraps them as a WAV file.
 * Parse reads the text line by line into a Sound with its voices, checking each number against a
 * range. Render then adds the voices into one buffer of doubles, applies echo and end fades,
 * scales to the requested peak and converts to integers. Within a voice each sample passes from
 * oscillator to filters to envelope. Noise seeds depend just on voice index and repeat number, so
 * the same Sound gives the same samples.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>

namespace synth {

namespace {

constexpr double kMaxSeconds = 30;
constexpr double kTwoPi = 2 * std::numbers::pi;

// A cursor over the words of one line. words[0] is the setting's name, so the list must not be
// empty, and `next` is the first word not yet consumed. `error` refers to the string given to
// Parse, so a failure reaches its caller directly.
struct Reader {
  std::vector<std::string> words;
  std::size_t next = 1;
  int line = 0;
  std::string& error;

  // Returns false so that a parser can report and leave in one statement.
  bool Fail(const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  }
  bool Number(double& out, double lo, double hi) {
    if (next >= words.size()) return Fail("\"" + words[0] + "\" needs a number");
    const std::string& w = words[next++];
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    // The end pointer rejects trailing characters, as in "3x". The finite check is needed because
    // strtod also accepts "inf" and "nan", and a NaN would pass both range comparisons below.
    if (end != w.c_str() + w.size() || !std::isfinite(v)) {
      return Fail("\"" + w + "\" is not a number");
    }
    if (v < lo || v > hi) {
      std::ostringstream s;
      s << words[0] << " " << w << " is outside [" << lo << ", " << hi << "]";
      return Fail(s.str());
    }
    out = v;
    return true;
  }
  // "<a> [-> <b>]"
  bool Range(double& a, double& b, double lo, double hi) {
    if (!Number(a, lo, hi)) return false;
    // Zero marks "no second value"; Slide then holds the first one. The allowed ranges start above
    // zero, so it can't clash with a real target.
    b = 0;
    if (next < words.size() && words[next] == "->") {
      ++next;
      return Number(b, lo, hi);
    }
    return true;
  }
  bool Done() {
    if (next < words.size()) return Fail("unexpected \"" + words[next] + "\"");
    return true;
  }
};

bool ParseSoundKey(Reader& r, Sound& s) {
  const std::string& k = r.words[0];
  if (k == "kind") {
    if (r.words.size() != 2) return r.Fail("kind takes one of effect, alarm, ambience");
    const std::string& v = r.words[1];
    // The word was read directly, so the cursor must move past it or Done would report it as
    // unexpected.
    r.next = 2;
    if (v == "effect") {
      s.kind = Kind::Effect;
    } else if (v == "alarm") {
      s.kind = Kind::Alarm;
    } else if (v == "ambience") {
      s.kind = Kind::Ambience;
    } else {
      return r.Fail("unknown kind \"" + v + "\"");
    }
    return true;
  }
  if (k == "peak") return r.Number(s.peakDb, -40, kMaxPeakDb);
  if (k == "fade") return r.Number(s.fade, kMinFadeSeconds, 2);
  // The && fixes the reading order: delay first, then feedback. Feedback stays at or below 0.8, so
  // each echo is weaker than the one before.
  if (k == "echo") return r.Number(s.echoDelay, 0.01, 1) && r.Number(s.echoFeedback, 0, 0.8);
  if (k == "length") return r.Number(s.length, 0.01, kMaxSeconds);
  return r.Fail("unknown setting \"" + k + "\" before the first voice");
}

bool ParseVoiceKey(Reader& r, Voice& v) {
  const std::string& k = r.words[0];
  if (k == "wave") {
    static const std::pair<const char*, Wave> kWaves[] = {{"sine", Wave::Sine},
                                                          {"triangle", Wave::Triangle},
                                                          {"square", Wave::Square},
                                                          {"saw", Wave::Saw},
                                                          {"noise", Wave::Noise}};
    if (r.words.size() != 2) return r.Fail("wave takes one name");
    r.next = 2;
    for (const auto& [name, wave] : kWaves) {
      if (r.words[1] == name) {
        v.wave = wave;
        return true;
      }
    }
    return r.Fail("unknown wave \"" + r.words[1] + "\"");
  }
  if (k == "at") return r.Number(v.at, 0, kMaxSeconds);
  if (k == "dur") return r.Number(v.dur, 0.001, kMaxSeconds);
  if (k == "pitch") return r.Range(v.pitch, v.pitchEnd, 10, 20000);
  if (k == "arp") {
    // A second arp line replaces the first instead of adding to it.
    v.arp.clear();
    while (r.next < r.words.size()) {
      double semis = 0;
      if (!r.Number(semis, -48, 48)) return false;
      v.arp.push_back(semis);
    }
    if (v.arp.empty()) return r.Fail("arp needs at least one step");
    return true;
  }
  if (k == "step") return r.Number(v.step, 0.005, 5);
  if (k == "vibrato") return r.Number(v.vibratoRate, 0, 40) && r.Number(v.vibratoDepth, 0, 12);
  if (k == "tremolo") return r.Number(v.tremoloRate, 0, 40) && r.Number(v.tremoloDepth, 0, 1);
  if (k == "duty") return r.Number(v.duty, 0.05, 0.95);
  if (k == "detune") return r.Number(v.detuneCents, 0, 100);
  if (k == "attack") return r.Number(v.attack, 0, 10);
  if (k == "decay") return r.Number(v.decay, 0, 10);
  if (k == "sustain") return r.Number(v.sustain, 0, 1);
  if (k == "release") return r.Number(v.release, 0, 10);
  if (k == "lowpass") return r.Range(v.lowpass, v.lowpassEnd, 20, 20000);
  if (k == "highpass") return r.Range(v.highpass, v.highpassEnd, 20, 20000);
  if (k == "q") return r.Number(v.q, 0.5, 10);
  if (k == "level") return r.Number(v.level, 0, 1);
  if (k == "repeat") {
    double n = 1;
    if (!r.Number(n, 1, 64)) return false;
    // Number yields a double, so "2.5" gets this far and must be refused before the cast would cut
    // it to 2.
    if (n != std::floor(n)) return r.Fail("repeat takes a whole number");
    v.repeat = static_cast<int>(n);
    if (r.next < r.words.size()) {
      if (r.words[r.next] != "every") return r.Fail("repeat <n> every <seconds>");
      ++r.next;
      return r.Number(v.every, 0.01, kMaxSeconds);
    }
    return true;
  }
  return r.Fail("unknown voice setting \"" + k + "\"");
}

// A state-variable filter (trapezoidal), low- or high-pass.
struct Svf {
  double ic1 = 0, ic2 = 0;
  double Step(double x, double cutoff, double q, bool high) {
    // tan grows without bound as the cutoff nears half the sample rate, so it is held at 0.45 of
    // the rate. The lower limit keeps g above zero.
    cutoff = std::clamp(cutoff, 10.0, 0.45 * kSampleRate);
    const double g = std::tan(std::numbers::pi * cutoff / kSampleRate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = x - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    // ic1 and ic2 carry the filter's memory to the next sample, so one Svf must serve a single
    // signal in sample order. The cutoff may change on each call.
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    return high ? x - k * v1 - v2 : v2;
  }
};

// Removes the step of a hard edge at phase t (0..1) for increment dt: fewer aliasing whistles.
double PolyBlep(double t, double dt) {
  // The correction runs from -1 to 0 just after the edge and from 0 to 1 just before it, and is 0
  // elsewhere. Callers add it at a rising edge and subtract it at a falling one, which pulls both
  // sides towards the middle of the step.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

struct Oscillator {
  double phase = 0;
  std::uint32_t noise = 0x9E3779B9u;
  double held = 0;  // noise is re-drawn at the pitch rate: higher pitch, brighter noise

  double Next(Wave wave, double freq, double duty) {
    // Capped at half a cycle per sample, so one subtraction is enough to wrap the phase and the
    // two PolyBlep zones don't overlap.
    const double dt = std::min(freq / kSampleRate, 0.5);
    double out = 0;
    switch (wave) {
      case Wave::Sine:
        out = std::sin(kTwoPi * phase);
        break;
      case Wave::Triangle:
        out = 1 - 4 * std::abs(phase - 0.5);
        break;
      case Wave::Saw:
        out = 2 * phase - 1 - PolyBlep(phase, dt);
        break;
      case Wave::Square: {
        out = phase < duty ? 1 : -1;
        // The wave rises at phase 0 and falls at `duty`. The second correction therefore needs the
        // phase measured from the fall: with duty 0.25, phase 0.1 gives -0.15, wrapped to 0.85.
        out += PolyBlep(phase, dt);
        double t2 = phase - duty;
        if (t2 < 0) t2 += 1;
        out -= PolyBlep(t2, dt);
        break;
      }
      case Wave::Noise:
        out = held;
        break;
    }
    phase += dt;
    if (phase >= 1) {
      phase -= 1;
      if (wave == Wave::Noise) Draw();
    }
    // The capped phase wraps just every second sample, so from half the sample rate upwards a new
    // value is drawn on each sample.
    if (wave == Wave::Noise && freq >= kSampleRate / 2.0) Draw();
    return out;
  }
  void Draw() {
    // A linear congruential step that relies on unsigned wrap-around. The upper 24 bits divided by
    // 2^23, minus 1, give a value from -1 up to just below 1.
    noise = noise * 1664525u + 1013904223u;
    held = static_cast<double>(noise >> 8) / static_cast<double>(1u << 23) - 1.0;
  }
};

double Slide(double from, double to, double x) {
  // Moves by equal ratios, not equal steps: 440 to 880 is about 622 halfway. Clamping x holds the
  // target through the release, where x exceeds 1. `from` must be above zero.
  if (to <= 0) return from;
  return from * std::pow(to / from, std::clamp(x, 0.0, 1.0));
}

// Attack, decay and sustain, before any release.
double Held(const Voice& v, double t) {
  // The strict comparisons keep a zero attack or decay from dividing by zero. With attack 0.1,
  // decay 0.2 and sustain 0.5, t = 0.2 gives 1 - 0.5 * 0.1 / 0.2 = 0.75.
  if (t < v.attack) return t / v.attack;
  if (t < v.attack + v.decay) return 1 - (1 - v.sustain) * (t - v.attack) / v.decay;
  return v.sustain;
}

double Envelope(const Voice& v, double t) {
  if (t < 0) return 0;
  if (t <= v.dur) return Held(v, t);
  // The release runs down from whatever level the voice had when it began.
  if (v.release <= 0) return 0;
  const double r = (t - v.dur) / v.release;
  // A voice can end inside its attack: with attack 0.2 and dur 0.1 the release starts at 0.5, so
  // there is no jump to the sustain level.
  return r >= 1 ? 0 : Held(v, v.dur) * (1 - r);
}

void RenderVoice(const Voice& v, int index, std::vector<double>& mix) {
  const double span = v.dur + v.release;
  for (int rep = 0; rep < v.repeat; ++rep) {
    const double start = v.at + rep * v.every;
    const auto first = static_cast<std::size_t>(start * kSampleRate);
    if (first >= mix.size()) break;
    // Cuts the voice at the end of the buffer, which keeps first + i in range. The check above
    // ensures the subtraction can't wrap.
    const auto count = std::min(static_cast<std::size_t>(span * kSampleRate), mix.size() - first);
    Oscillator a;
    Oscillator b;
    a.noise ^= static_cast<std::uint32_t>(index * 7919 + rep * 104729);
    b.noise ^= static_cast<std::uint32_t>(index * 6151 + 17);
    // `held` starts at 0, so without a first draw a noise voice would be silent until its phase
    // wrapped.
    a.Draw();
    b.Draw();
    Svf lp;
    Svf hp;
    const double detune = std::pow(2.0, v.detuneCents / 1200.0);
    for (std::size_t i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / kSampleRate;
      const double x = v.dur > 0 ? t / v.dur : 1;
      double f = Slide(v.pitch, v.pitchEnd, x);
      if (!v.arp.empty()) {
        // The steps cycle: with step 0.1 and three entries, t = 0.35 is step 3, which wraps to
        // entry 0. An entry of 12 doubles the frequency.
        const auto n = static_cast<std::size_t>(t / v.step) % v.arp.size();
        f *= std::pow(2.0, v.arp[n] / 12.0);
      }
      if (v.vibratoDepth > 0) {
        f *= std::pow(2.0, v.vibratoDepth / 12.0 * std::sin(kTwoPi * v.vibratoRate * t));
      }
      double s = a.Next(v.wave, f, v.duty);
      // Averaging keeps the pair within the level of one oscillator; `b` is advanced just when
      // detune is in use.
      if (v.detuneCents > 0) s = 0.5 * (s + b.Next(v.wave, f * detune, v.duty));
      if (v.lowpass > 0) s = lp.Step(s, Slide(v.lowpass, v.lowpassEnd, x), v.q, false);
      if (v.highpass > 0) s = hp.Step(s, Slide(v.highpass, v.highpassEnd, x), v.q, true);
      double g = Envelope(v, t) * v.level;
      if (v.tremoloDepth > 0) {
        // The factor starts at 1 and dips to 1 - depth, so tremolo lowers the level without
        // raising it: depth 0.4 swings between 1 and 0.6.
        g *= 1 - v.tremoloDepth * (0.5 - 0.5 * std::cos(kTwoPi * v.tremoloRate * t));
      }
      mix[first + i] += s * g;
    }
  }
}

}  // namespace

bool Parse(std::string_view text, Sound& out, std::string& error) {
  // Built locally and moved to `out` at the very end, so a failed parse leaves the caller's Sound
  // untouched.
  Sound sound;
  Voice* voice = nullptr;
  std::istringstream in{std::string(text)};
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    if (const auto hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
    std::istringstream words(raw);
    Reader r{{}, 1, lineNo, error};
    for (std::string w; words >> w;) r.words.push_back(w);
    if (r.words.empty()) continue;
    if (r.words[0] == "voice") {
      if (r.words.size() > 2) return r.Fail("voice takes at most a name");
      if (sound.voices.size() >= 32) return r.Fail("more than 32 voices");
      sound.voices.emplace_back();
      // Taken again after each emplace_back, because growing the vector may move the voices and
      // leave the old pointer dangling.
      voice = &sound.voices.back();
      continue;
    }
    // The first "voice" line switches the vocabulary for good: settings of the whole sound must
    // come before it.
    const bool ok = voice == nullptr ? ParseSoundKey(r, sound) : ParseVoiceKey(r, *voice);
    if (!ok || !r.Done()) return false;
  }
  if (sound.voices.empty()) {
    error = "no voice";
    return false;
  }
  out = std::move(sound);
  return true;
}

std::vector<std::int16_t> Render(const Sound& sound) {
  double end = sound.length;
  if (end <= 0) {
    for (const Voice& v : sound.voices) {
      end = std::max(end, v.at + (v.repeat - 1) * v.every + v.dur + v.release);
    }
    if (sound.echoDelay > 0 && sound.echoFeedback > 0) {
      // The echo rings until it is 40 dB down.
      const double repeats = std::log(0.01) / std::log(sound.echoFeedback);
      // At feedback 0.5 about 6.6 repeats are needed, so a 0.2 s delay adds about 1.3 s. At 0.8 it
      // would take about 20.6, which the cap cuts to 8.
      end += sound.echoDelay * std::min(repeats, 8.0);
    }
  }
  end = std::clamp(end, 0.01, kMaxSeconds);
  std::vector<double> mix(static_cast<std::size_t>(end * kSampleRate), 0.0);
  for (std::size_t i = 0; i < sound.voices.size(); ++i) {
    RenderVoice(sound.voices[i], static_cast<int>(i), mix);
  }
  if (sound.echoDelay > 0 && sound.echoFeedback > 0) {
    const auto d = static_cast<std::size_t>(sound.echoDelay * kSampleRate);
    // Works in place and forwards: mix[i - d] already contains its own echo, so repeats follow at
    // feedback, feedback squared and so on.
    for (std::size_t i = d; i < mix.size(); ++i) mix[i] += sound.echoFeedback * mix[i - d];
  }
  // Fade both ends linearly, then scale to the peak asked for.
  const double fade = std::max(sound.fade, kMinFadeSeconds);
  // At most half the buffer, so the two fades don't overlap in a very short sound.
  const auto n = std::min(static_cast<std::size_t>(fade * kSampleRate), mix.size() / 2);
  for (std::size_t i = 0; i < n; ++i) {
    const double g = static_cast<double>(i) / static_cast<double>(n);
    mix[i] *= g;
    mix[mix.size() - 1 - i] *= g;
  }
  double peak = 0;
  // Measured after echo and fades, since both change the loudest sample.
  for (const double s : mix) peak = std::max(peak, std::abs(s));
  const double target = std::pow(10.0, std::min(sound.peakDb, kMaxPeakDb) / 20.0);
  // An all-zero mix has no peak to scale by; it stays silent instead of dividing by zero.
  const double scale = peak > 0 ? target / peak : 0;
  std::vector<std::int16_t> out(mix.size());
  for (std::size_t i = 0; i < mix.size(); ++i) {
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(mix[i] * scale, -1.0, 1.0) * 32767));
  }
  return out;
}

std::vector<std::uint8_t> Wav(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> b;
  b.reserve(44 + samples.size() * 2);
  // Bytes are written lowest first by shifting, so the output is little-endian, as WAV requires,
  // whatever the host's byte order.
  auto u32 = [&b](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&b](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto tag = [&b](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
  };
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  tag("RIFF");
  // The RIFF size leaves out the tag and the size field themselves: the 44-byte header minus 8,
  // plus the sample data.
  u32(36 + data);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kSampleRate);
  // Bytes per second, then bytes per frame, then bits per sample; all three must change together
  // if the sample format or channel count does.
  u32(kSampleRate * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(data);
  for (const std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
  return b;
}

}  // namespace synth
