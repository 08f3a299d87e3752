/*
 * Turns label markup into coloured runs and wraps foreign text so that its tags lose their effect.
 * Parse scans once from left to right and keeps a stack of open colours plus the start of the
 * literal text not yet emitted. Each recognised tag first flushes that text in the colour valid
 * before it, then changes the stack. Escape relies on how Parse treats protected parts, so the two
 * must change together.
 */
#include "engine/text/RichText.h"

#include <array>
#include <utility>

namespace engine {

namespace {

constexpr std::string_view kNoParseOpen = "<noparse>";
constexpr std::string_view kNoParseClose = "</noparse>";
constexpr std::size_t kMaxDepth = 32;  // deeper colour nesting is shown literally

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds ASCII letters only, independent of the locale; other bytes must match exactly.
bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Needs `at` <= s.size(), because the unsigned subtraction would wrap around otherwise.
bool StartsWithI(std::string_view s, std::size_t at, std::string_view prefix) {
  return s.size() - at >= prefix.size() && IEquals(s.substr(at, prefix.size()), prefix);
}

// Empty pieces are dropped, so a tag at the very start or two tags in a row leave no empty runs.
void Append(std::vector<TextRun>& runs, std::string_view text, Rgba8 color) {
  if (text.empty()) return;
  if (!runs.empty() && runs.back().color == color) {
    runs.back().text.append(text);
  } else {
    runs.push_back({std::string(text), color});
  }
}

}  // namespace

// `out` is written only on success. One pair of surrounding double quotes is removed first, so
// "red" with or without quotes gives the same colour.
bool RichText::ParseColor(std::string_view v, Rgba8& out) {
  if (!v.empty() && v.front() == '"' && v.size() >= 2 && v.back() == '"') {
    v = v.substr(1, v.size() - 2);
  }
  if (!v.empty() && v[0] == '#') {
    const std::string_view hex = v.substr(1);
    // All digits are checked before any is combined, so the lambdas below never work with
    // HexDigit's -1.
    for (char c : hex) {
      if (HexDigit(c) < 0) return false;
    }
    auto byte = [&](std::size_t i) {
      return static_cast<std::uint8_t>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1]));
    };
    // Times 17 doubles the digit: 8 becomes 0x88 = 136 and F becomes 255, so #0F8 equals #00FF88.
    auto nib = [&](std::size_t i) { return static_cast<std::uint8_t>(HexDigit(hex[i]) * 17); };
    switch (hex.size()) {
      case 3:
        out = {nib(0), nib(1), nib(2), 255};
        return true;
      case 6:
        out = {byte(0), byte(2), byte(4), 255};
        return true;
      case 8:
        out = {byte(0), byte(2), byte(4), byte(6)};
        return true;
      default:
        return false;
    }
  }
  static constexpr std::array<std::pair<std::string_view, Rgba8>, 11> kNames{{
      {"red", {255, 0, 0, 255}},
      {"green", {0, 128, 0, 255}},
      {"blue", {0, 0, 255, 255}},
      {"white", {255, 255, 255, 255}},
      {"black", {0, 0, 0, 255}},
      {"yellow", {255, 255, 0, 255}},
      {"cyan", {0, 255, 255, 255}},
      {"magenta", {255, 0, 255, 255}},
      {"grey", {128, 128, 128, 255}},
      {"gray", {128, 128, 128, 255}},
      {"orange", {255, 165, 0, 255}},
  }};
  for (const auto& [name, color] : kNames) {
    if (IEquals(v, name)) {
      out = color;
      return true;
    }
  }
  return false;
}

std::vector<TextRun> RichText::Parse(std::string_view s, Rgba8 base) {
  std::vector<TextRun> runs;
  std::vector<Rgba8> stack;
  auto current = [&] { return stack.empty() ? base : stack.back(); };
  std::size_t i = 0;
  std::size_t plain = 0;  // start of the pending literal text
  // Uses the colour on top of the stack at the time of the call, so it must run before a push or
  // pop.
  auto flush = [&](std::size_t end) { Append(runs, s.substr(plain, end - plain), current()); };
  while (i < s.size()) {
    if (s[i] != '<') {
      ++i;
      continue;
    }
    if (StartsWithI(s, i, kNoParseOpen)) {
      flush(i);
      const std::size_t from = i + kNoParseOpen.size();
      std::size_t to = from;
      while (to < s.size() && !StartsWithI(s, to, kNoParseClose)) ++to;
      Append(runs, s.substr(from, to - from), current());
      // Without a closing tag the protected part reaches the end of the text.
      i = to < s.size() ? to + kNoParseClose.size() : to;
      plain = i;
      continue;
    }
    const std::size_t close = s.find('>', i);
    // With no '>' left no further tag can be complete; the final flush shows the rest literally.
    if (close == std::string_view::npos) break;
    const std::string_view tag = s.substr(i + 1, close - i - 1);
    Rgba8 color;
    // A colour value that can't be parsed fails this test, and the tag ends up as literal text.
    if (StartsWithI(tag, 0, "color=") && stack.size() < kMaxDepth &&
        ParseColor(tag.substr(6), color)) {
      flush(i);
      stack.push_back(color);
      i = plain = close + 1;
    } else if (IEquals(tag, "/color") && !stack.empty()) {
      flush(i);
      stack.pop_back();
      i = plain = close + 1;
    } else {
      // Only the '<' is stepped over, not the text up to '>', so a real tag inside is still found:
      // in "<b<color=red>x" the "<b" is shown and x turns red.
      ++i;  // not a tag of ours: literal '<'
    }
  }
  flush(s.size());
  return runs;
}

// For a</noparse>b the result is <noparse>a<</noparse><noparse>/noparse>b</noparse>. Parse reads
// two protected parts, "a<" and "/noparse>b", and merges them into the original text because their
// colour is the same.
std::string RichText::Escape(std::string_view untrusted) {
  // Inside <noparse> only its own closing tag is special; split every occurrence of it so that
  // it ends one protected part and starts the next with the rest of the text.
  std::string out(kNoParseOpen);
  std::size_t from = 0;
  while (true) {
    std::size_t at = from;
    while (at < untrusted.size() && !StartsWithI(untrusted, at, kNoParseClose)) ++at;
    if (at >= untrusted.size()) {
      out.append(untrusted.substr(from));
      break;
    }
    out.append(untrusted.substr(from, at - from + 1));  // up to and including '<'
    out.append(kNoParseClose);
    out.append(kNoParseOpen);
    // Continues right after the '<', so the rest of the split tag opens the next part and can't
    // match as a closing tag again.
    from = at + 1;
  }
  out.append(kNoParseClose);
  return out;
}

}  // namespace engine
