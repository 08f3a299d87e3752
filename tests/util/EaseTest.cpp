/*
 * Checks a family of easing functions that map a start value, an end value and a time to a value
 * in between. One table, kCurves, pairs each type with its expected function and drives both the
 * parameterised tests, which run once per row, and the plain tests that loop over the rows. The
 * remaining tests pin single values, overshoot, time clamping and the fallback for an unknown
 * type. Most checks use the span 2..10, and the three-component variant is compared axis by axis
 * with the scalar functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "util/Ease.h"
#include "util/Ease3.h"

namespace {

using Utils::Ease;
using Utils::EaseType;

// A minimal vector for instantiating Ease3: three floats with the members x, y and z, which can be
// built from a braced list.
struct Vec {
  float x = 0, y = 0, z = 0;
};

struct Curve {
  const char* name;
  EaseType type;
  Ease::Function function;
  bool clamped;  // stays inside from..to for every time
};

// The row order matters: a row's index must equal the numeric value of its type, which
// TableCoversEveryTypeInEnumerationOrder checks. A new type needs its row at the matching
// position.
const Curve kCurves[] = {
    {"Linear", EaseType::Linear, &Ease::Lerp, true},
    {"SineIn", EaseType::SineIn, &Ease::SineIn, true},
    {"SineOut", EaseType::SineOut, &Ease::SineOut, true},
    {"SineInOut", EaseType::SineInOut, &Ease::SineInOut, true},
    {"QuadIn", EaseType::QuadIn, &Ease::QuadIn, true},
    {"QuadOut", EaseType::QuadOut, &Ease::QuadOut, true},
    {"QuadInOut", EaseType::QuadInOut, &Ease::QuadInOut, true},
    {"CubicIn", EaseType::CubicIn, &Ease::CubicIn, true},
    {"CubicOut", EaseType::CubicOut, &Ease::CubicOut, true},
    {"CubicInOut", EaseType::CubicInOut, &Ease::CubicInOut, true},
    {"QuartIn", EaseType::QuartIn, &Ease::QuartIn, true},
    {"QuartOut", EaseType::QuartOut, &Ease::QuartOut, true},
    {"QuartInOut", EaseType::QuartInOut, &Ease::QuartInOut, true},
    {"QuintIn", EaseType::QuintIn, &Ease::QuintIn, true},
    {"QuintOut", EaseType::QuintOut, &Ease::QuintOut, true},
    {"QuintInOut", EaseType::QuintInOut, &Ease::QuintInOut, true},
    {"ExpoIn", EaseType::ExpoIn, &Ease::ExpoIn, true},
    {"ExpoOut", EaseType::ExpoOut, &Ease::ExpoOut, true},
    {"ExpoInOut", EaseType::ExpoInOut, &Ease::ExpoInOut, true},
    {"CircIn", EaseType::CircIn, &Ease::CircIn, true},
    {"CircOut", EaseType::CircOut, &Ease::CircOut, true},
    {"CircInOut", EaseType::CircInOut, &Ease::CircInOut, true},
    {"BackIn", EaseType::BackIn, &Ease::BackIn, false},
    {"BackOut", EaseType::BackOut, &Ease::BackOut, false},
    {"BackInOut", EaseType::BackInOut, &Ease::BackInOut, false},
    {"ElasticIn", EaseType::ElasticIn, &Ease::ElasticIn, false},
    {"ElasticOut", EaseType::ElasticOut, &Ease::ElasticOut, false},
    {"ElasticInOut", EaseType::ElasticInOut, &Ease::ElasticInOut, false},
    {"BounceIn", EaseType::BounceIn, &Ease::BounceIn, false},
    {"BounceOut", EaseType::BounceOut, &Ease::BounceOut, false},
    {"BounceInOut", EaseType::BounceInOut, &Ease::BounceInOut, false},
    {"Spring", EaseType::Spring, &Ease::Spring, false},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the curve's name for a
// failing parameter. Without it the message would show the raw bytes of the struct.
void PrintTo(const Curve& c, std::ostream* os) { *os << c.name; }

class EaseCurve : public testing::TestWithParam<Curve> {};

// A span that is not 0..1 catches curves that return the fraction instead of the value.
constexpr float kFrom = 2.0f;
constexpr float kTo = 10.0f;
// The exponential curves stop 2^-10 of the span short of their ends.
constexpr float kEndTolerance = (kTo - kFrom) / 1024.0f + 1e-4f;

TEST_P(EaseCurve, StartsAtFromAndEndsAtTo) {
  const Curve& c = GetParam();
  // The tolerance is 8/1024 + 0.0001, about 0.0079, so an exponential curve may start near 2.0078
  // and still pass.
  EXPECT_NEAR(c.function(kFrom, kTo, 0.0f), kFrom, kEndTolerance);
  EXPECT_NEAR(c.function(kFrom, kTo, 1.0f), kTo, kEndTolerance);
  // Swapping the ends makes the difference negative, which catches a curve that assumes from is
  // less than to.
  EXPECT_NEAR(c.function(kTo, kFrom, 0.0f), kTo, kEndTolerance) << "descending span";
  EXPECT_NEAR(c.function(kTo, kFrom, 1.0f), kFrom, kEndTolerance) << "descending span";
}

TEST(Ease, FirstGroupNeverLeavesTheRangeEvenOutsideTheUnitTime) {
  for (const Curve& c : kCurves) {
    if (!c.clamped) continue;
    // Steps of 1/64 are exact in binary floating point, so the loop hits 0, 1 and 2 exactly, with
    // no rounding drift at the ends.
    for (float t = -1.0f; t <= 2.0f; t += 1.0f / 64.0f) {
      const float v = c.function(kFrom, kTo, t);
      // A NaN would fail both comparisons below as well; testing it first makes the cause plain in
      // the message.
      ASSERT_FALSE(std::isnan(v)) << c.name << " t=" << t;
      ASSERT_GE(v, kFrom) << c.name << " t=" << t;
      ASSERT_LE(v, kTo) << c.name << " t=" << t;
    }
  }
}

TEST_P(EaseCurve, LookupByTypeGivesTheSameCurve) {
  const Curve& c = GetParam();
  EXPECT_EQ(Ease::Get(c.type), c.function);
  for (float t : {0.1f, 0.37f, 0.5f, 0.83f}) {
    // The axes have different spans, rising, crossing zero and falling, so a component that is
    // swapped or computed from another axis's ends shows up.
    const Vec v = Utils::Ease3<Vec>::Get(c.type)({1, -4, 20}, {3, 8, -20}, t);
    EXPECT_FLOAT_EQ(v.x, c.function(1, 3, t)) << "t=" << t;
    EXPECT_FLOAT_EQ(v.y, c.function(-4, 8, t)) << "t=" << t;
    EXPECT_FLOAT_EQ(v.z, c.function(20, -20, t)) << "t=" << t;
  }
}

// The generator makes the curve's name the last part of the test name. GoogleTest requires these
// names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(AllTypes, EaseCurve, testing::ValuesIn(kCurves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ease, TableCoversEveryTypeInEnumerationOrder) {
  const auto& types = Utils::Ease3<Vec>::Types();
  // This has to be an ASSERT: the loop below indexes kCurves with positions taken from types, and
  // would read past its end if types were longer.
  ASSERT_EQ(std::size(kCurves), types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kCurves[i].type), i) << kCurves[i].name;
    EXPECT_NE(types[i], nullptr) << kCurves[i].name;
  }
}

TEST(Ease, QuadInOutMidpointIsTheMiddleOfTheSpan) {
  // The in-out curve joins its two halves here: (2 + 10) / 2 = 6, and for -3..3 the middle is 0.
  EXPECT_FLOAT_EQ(Ease::QuadInOut(kFrom, kTo, 0.5f), (kFrom + kTo) / 2.0f);
  EXPECT_FLOAT_EQ(Ease::QuadInOut(-3.0f, 3.0f, 0.5f), 0.0f);
}

TEST(Ease, BackOutOvershootsBeforeSettlingWhileQuadOutDoesNot) {
  float backPeak = kFrom;
  for (float t = 0.0f; t <= 1.0f; t += 1.0f / 256.0f) {
    backPeak = std::max(backPeak, Ease::BackOut(kFrom, kTo, t));
    EXPECT_LE(Ease::QuadOut(kFrom, kTo, t), kTo) << "t=" << t;
  }
  // The back curve's peak is about 10% of the span past the end.
  EXPECT_GT(backPeak, kTo + 0.05f * (kTo - kFrom));
  // The end is checked far more tightly than in the parameterised test, because this curve has no
  // exponential remainder to allow for.
  EXPECT_NEAR(Ease::BackOut(kFrom, kTo, 1.0f), kTo, 1e-5f);
}

TEST(Ease, SpringClampsItsTime) {
  // Times of 1 and above must give exactly the end value 10, and the negative time below exactly
  // the start value 2.
  for (float t : {1.0f, 1.7f, 25.0f}) EXPECT_FLOAT_EQ(Ease::Spring(kFrom, kTo, t), kTo) << t;
  EXPECT_FLOAT_EQ(Ease::Spring(kFrom, kTo, -0.4f), kFrom);
}

TEST(Ease, KnownInnerValues) {
  // Reference values of the normalised equations, computed by hand.
  struct Case {
    Ease::Function f;
    float t;
    float expected;  // on the span 0..1
  } const cases[] = {
      {&Ease::QuadIn, 0.5f, 0.25f},         {&Ease::CubicOut, 0.5f, 0.875f},
      {&Ease::QuartInOut, 0.25f, 0.03125f}, {&Ease::QuintInOut, 0.75f, 0.984375f},
      {&Ease::SineInOut, 0.5f, 0.5f},       {&Ease::ExpoInOut, 0.5f, 0.5f},
      {&Ease::CircInOut, 0.5f, 0.5f},       {&Ease::BounceOut, 0.5f, 0.765625f},
      {&Ease::BounceInOut, 0.5f, 0.5f},     {&Ease::BackInOut, 0.5f, 0.5f},
      {&Ease::ElasticInOut, 0.5f, 0.5f},
  };
  // For example, QuartInOut at 0.25 is 8 * 0.25^4 = 0.03125, and QuintInOut at 0.75 is 1 - 16 *
  // 0.25^5 = 0.984375.
  for (const Case& c : cases) EXPECT_NEAR(c.f(0.0f, 1.0f, c.t), c.expected, 1e-5f) << c.t;
}

TEST(Ease, OvershootingCurvesFollowTheirConstants) {
  // Values of the equations in double precision, away from the ends and the midpoint, where a
  // curve still lands whatever its constants: these points move when the back overshoot (1.70158,
  // times 1.525 in-out), the elastic periods and shifts (0.3 and 0.075, in-out 0.45 and 0.1125) or
  // the spring's exponent (2.2) change.
  struct Case {
    const char* name;
    Ease::Function f;
    float t;
    float expected;  // on the span 0..1
  } const cases[] = {
      {"BackIn", &Ease::BackIn, 0.3f, -0.0801995f},
      {"BackIn", &Ease::BackIn, 0.85f, 0.4297163f},
      {"BackOut", &Ease::BackOut, 0.3f, 0.9071323f},
      {"BackOut", &Ease::BackOut, 0.85f, 1.0291677f},
      {"BackInOut", &Ease::BackInOut, 0.3f, -0.0788335f},
      {"BackInOut", &Ease::BackInOut, 0.85f, 1.0682396f},
      {"ElasticIn", &Ease::ElasticIn, 0.7f, 0.125f},
      {"ElasticIn", &Ease::ElasticIn, 0.85f, -0.3535534f},
      {"ElasticOut", &Ease::ElasticOut, 0.2f, 1.125f},
      {"ElasticOut", &Ease::ElasticOut, 0.3f, 0.875f},
      {"ElasticInOut", &Ease::ElasticInOut, 0.3f, 0.0239389f},
      {"ElasticInOut", &Ease::ElasticInOut, 0.85f, 1.0036707f},
      {"Spring", &Ease::Spring, 0.3f, 0.7614199f},
      {"Spring", &Ease::Spring, 0.7f, 1.0220800f},
  };
  for (const Case& c : cases) {
    // ElasticOut at 0.2 gives 1.125 here and 2 + 8 * 1.125 = 11 on the second span. That check has
    // a wider tolerance because the span multiplies the error by 8.
    EXPECT_NEAR(c.f(0.0f, 1.0f, c.t), c.expected, 2e-5f) << c.name << " t=" << c.t;
    // On a span that is not 0..1 the same fraction scales it.
    EXPECT_NEAR(c.f(kFrom, kTo, c.t), kFrom + (kTo - kFrom) * c.expected, 2e-4f)
        << c.name << " t=" << c.t;
  }
}

TEST(Ease, OutOfRangeTypeFallsBackToLinear) {
  // The table has 32 rows with values 0 to 31, so 200 matches none of them. Both lookups must
  // still return a callable curve.
  const auto bogus = static_cast<EaseType>(200);
  EXPECT_EQ(Ease::Get(bogus), &Ease::Lerp);
  EXPECT_EQ(Utils::Ease3<Vec>::Get(bogus), Utils::Ease3<Vec>::Get(EaseType::Linear));
}

}  // namespace
