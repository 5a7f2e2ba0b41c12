// The settings' text forms: values, NAME=VALUE, the settings file, the
// panel's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tuning/tuning.h"

namespace {

using namespace Veruruve::Tuning;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SettingsTable, DefaultsAreTheStepConstantsAndReadBackFromTheirNames) {
  const Settings d;
  EXPECT_EQ(d.gravity, 0.02f);
  EXPECT_EQ(d.integration, 0.5f);
  EXPECT_EQ(d.tangential, 0.9f);
  EXPECT_EQ(d.restitution, 0.175f);
  EXPECT_EQ(d.overcorrection, 1.1f);
  EXPECT_EQ(d.spin, 10.0f);
  EXPECT_EQ(d.damping, 0.01f);
  EXPECT_EQ(d.passes, 4);
  EXPECT_EQ(d.mass, 10.0f);
  EXPECT_EQ(d.radius, 0.02f);
  EXPECT_EQ(d.friction, 0.6f);
  EXPECT_EQ(d.boxContacts, kBoxContactsRigid);
  const char* order[] = {"gravity", "integration", "tangential", "restitution", "overcorrection",
                         "spin",    "damping",     "passes",     "mass",        "radius",
                         "reflection", "recovery", "transfer", "friction"};
  for (int s = 0; s < kSettingCount; ++s) {
    EXPECT_STREQ(settingInfo(s).name, order[s]);
    EXPECT_EQ(findSetting(order[s]), s);
    // Each default is in its own accepted range and prints back to itself.
    float v = 0;
    std::string error;
    const std::string text = formatValue(s, settingValue(d, s));
    ASSERT_TRUE(parseValue(s, text, &v, &error)) << error;
    EXPECT_TRUE(sameBits(v, settingValue(d, s))) << order[s];
  }
  EXPECT_EQ(findSetting("Gravity"), -1);
  EXPECT_TRUE(allDefault(d));
}

TEST(ParseAssignment, ValuesAreTheNearestFloat) {
  struct Case {
    const char* text;
    int setting;
    float value;
  };
  const Case cases[] = {
      {"gravity=0.03", kGravity, 0.03f},
      {"gravity=-0.5", kGravity, -0.5f},
      {"restitution=1", kRestitution, 1.0f},
      {"restitution=0", kRestitution, 0.0f},
      {"overcorrection=1.25e0", kOvercorrection, 1.25f},
      {"passes=64", kPasses, 64},
      {"passes=1", kPasses, 1},
      {"mass=0.0025", kMass, 0.0025f},
      {"radius=.05", kRadius, 0.05f},
      {"radius=1.17549435e-38", kRadius, 0x1p-126f},
      {"damping=+0.1", kDamping, 0.1f},
      {"tangential=0.90000000001", kTangential, 0.9f},
  };
  for (const Case& c : cases) {
    Change change;
    std::string error;
    ASSERT_TRUE(parseAssignment(c.text, &change, &error)) << c.text << ": " << error;
    EXPECT_EQ(change.setting, c.setting) << c.text;
    EXPECT_TRUE(sameBits(change.value, c.value)) << c.text;
  }
}

TEST(ParseAssignment, BadValuesNameTheSettingAndWhatItAccepts) {
  struct Case {
    const char* text;
    const char* message;  // part of the error
  };
  const Case cases[] = {
      {"gravity", "expected NAME=VALUE"},
      {"gravitation=1", "unknown setting 'gravitation'"},
      {"=1", "unknown setting ''"},
      {"gravity=", "for gravity (a number from -1 to 1)"},
      {"gravity=inf", "for gravity"},
      {"gravity=nan", "for gravity"},
      {"gravity=0x1p-4", "for gravity"},
      {"gravity=1e39", "for gravity"},
      {"gravity=2", "for gravity (a number from -1 to 1)"},
      {"gravity= 0.1", "for gravity"},
      {"gravity=0.1 ", "for gravity"},
      {"gravity=0.1,", "for gravity"},
      {"mass=0", "for mass (a number from 0.0025 to 1000000)"},
      // Subnormal and tiny values: the step's arithmetic would overflow.
      {"mass=1e-40", "for mass (a number from 0.0025 to 1000000)"},
      {"mass=0.001", "for mass"},
      {"mass=0.00249999", "for mass"},
      {"radius=1e-40", "for radius (a number from 1.17549435e-38 to 1000)"},
      {"radius=1.17549421e-38", "for radius"},
      {"mass=-1", "for mass"},
      {"radius=0", "for radius (a number from 1.17549435e-38 to 1000)"},
      {"radius=-0", "for radius"},
      {"radius=1001", "for radius"},
      {"passes=0", "for passes (a whole number from 1 to 64)"},
      {"passes=65", "for passes"},
      {"passes=4.0", "for passes"},
      {"passes=-1", "for passes"},
      {"passes=1e1", "for passes"},
      {"overcorrection=0.9", "for overcorrection (a number from 1 to 2)"},
      {"restitution=1.01", "for restitution (a number from 0 to 1)"},
      {"integration=-0.1", "for integration"},
  };
  for (const Case& c : cases) {
    Change change;
    std::string error;
    EXPECT_FALSE(parseAssignment(c.text, &change, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
  }
}

TEST(FormatValue, ShortestTextThatReadsBackAsTheSameFloat) {
  EXPECT_EQ(formatValue(kGravity, 0.03f), "0.03");
  EXPECT_EQ(formatValue(kRestitution, 0.175f), "0.175");
  EXPECT_EQ(formatValue(kPasses, 7), "7");
  EXPECT_EQ(formatValue(kSpin, 10), "10");
  EXPECT_EQ(formatValue(kMass, 1000000), "1000000");
  EXPECT_EQ(formatValue(kMass, 0.001f), "0.001");
  EXPECT_EQ(formatExact(kGravity, 0.03f), "0.0299999993");
  EXPECT_EQ(formatExact(kPasses, 7), "7");
  // Every float in a range reads back from both forms.
  for (float v = 1e-6f; v < 2; v = std::nextafter(v * 1.37f, 3.0f)) {
    EXPECT_EQ(std::strtof(formatValue(kSpin, v).c_str(), nullptr), v);
    EXPECT_EQ(std::strtof(formatExact(kSpin, v).c_str(), nullptr), v);
  }
}

TEST(SettingsFile, ReadsNamesAndValuesOverTheDefaults) {
  Settings s;
  s.spin = 3;  // replaced by the file's reading, which starts from the defaults
  std::string error;
  ASSERT_TRUE(parseSettingsFile("# tuned for the bounce test\n"
                                "\n"
                                "gravity 0.03\r\n"
                                "  restitution\t0.5  \n"
                                "passes 8\n"
                                "gravity 0.04",
                                &s, &error))
      << error;
  EXPECT_EQ(s.gravity, 0.04f);
  EXPECT_EQ(s.restitution, 0.5f);
  EXPECT_EQ(s.passes, 8);
  EXPECT_EQ(s.spin, 10.0f);
  EXPECT_EQ(changedSettings(Settings(), s), (std::vector<int>{kGravity, kRestitution, kPasses}));
}

// A '#' at the start of a value or after a blank ends the line's value;
// one inside a word is part of it, and a comment leaves no value behind.
TEST(SettingsFile, ACommentAfterAValueEndsTheLine) {
  struct Case {
    const char* text;
    bool read;
    float gravity;
    const char* error;
  };
  const Case cases[] = {
      {"gravity 0.03 # x\n", true, 0.03f, ""},
      {"gravity 0.03\t#x\r\n", true, 0.03f, ""},
      {"gravity 0.03   #  a # b  \n", true, 0.03f, ""},
      {"  gravity\t0.03#x\n", false, 0, "line 1: bad value '0.03#x' for gravity"},
      {"gravity # 0.03\n", false, 0, "line 1: expected NAME VALUE, gravity has no value"},
      {"gravity #\n", false, 0, "line 1: expected NAME VALUE, gravity has no value"},
      {"gravity 0.03 0.04 # two\n", false, 0, "line 1: bad value '0.03 0.04' for gravity"},
      {"gravity 0.03 # \x01\n", false, 0, "line 1: control character"},
  };
  for (const Case& c : cases) {
    Settings s;
    std::string error;
    EXPECT_EQ(parseSettingsFile(c.text, &s, &error), c.read) << c.text << ": " << error;
    if (c.read) EXPECT_EQ(s.gravity, c.gravity) << c.text;
    else EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << ": " << error;
  }
}

TEST(SettingsFile, ABadLineIsNamedAndNothingIsApplied) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"gravity 0.03\nrestitution two\n", "line 2: bad value 'two' for restitution"},
      {"speed 3\n", "line 1: unknown setting 'speed'"},
      {"gravity\n", "line 1: expected NAME VALUE, gravity has no value"},
      {"gravity=0.03\n", "line 1: unknown setting 'gravity=0.03'"},
      {"gravity 0.03 0.04\n", "line 1: bad value '0.03 0.04' for gravity"},
      {"\n\n\nmass 0\n", "line 4: bad value '0' for mass (a number from 0.0025"},
      {"passes 65\n", "line 1: bad value '65' for passes (a whole number from 1 to 64)"},
      {"gravity 0.03\x01\n", "line 1: control character"},
  };
  for (const Case& c : cases) {
    Settings s;
    s.gravity = 0.5f;
    std::string error;
    EXPECT_FALSE(parseSettingsFile(c.text, &s, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << ": " << error;
    EXPECT_EQ(s.gravity, 0.5f) << "a bad file changes nothing";
  }
  // A NUL byte inside a line is a control character.
  Settings s;
  std::string error;
  EXPECT_FALSE(parseSettingsFile(std::string("gravity 0.0\0" "3\n", 14), &s, &error));
  EXPECT_EQ(error.rfind("line 1: control character", 0), 0u) << error;
}

TEST(SettingsFile, WrittenTextReadsBackBitForBit) {
  Settings s;
  s.gravity = 0.0300000012f;
  s.tangential = 0.123456789f;
  s.passes = 12;
  s.radius = 0.05f;
  const std::string text = settingsFileText(s);
  EXPECT_EQ(text.find("mass"), std::string::npos) << "defaults are left out: " << text;
  EXPECT_NE(text.find("passes 12\n"), std::string::npos) << text;
  Settings back;
  std::string error;
  ASSERT_TRUE(parseSettingsFile(text, &back, &error)) << error;
  EXPECT_TRUE(changedSettings(s, back).empty());
  EXPECT_EQ(settingsFileText(Settings()).find('\n') + 1, settingsFileText(Settings()).size())
      << "the defaults give only the comment line";
}

// Every float a setting accepts is written so that it reads back as the same
// float, nine significant digits where fewer do not do (about 0.7 % of
// floats); values that read back from fewer are written as before.
TEST(SettingsFile, EveryValueInRangeReadsBackBitForBit) {
  EXPECT_EQ(formatValue(kMass, 119.492676f), "119.492676");
  EXPECT_EQ(formatValue(kMass, 119.492683f), "119.49268");
  std::mt19937 rng(36);
  for (int s = 0; s < kSettingCount; ++s) {
    const SettingInfo& info = settingInfo(s);
    if (info.integer) continue;
    // Floats drawn evenly by their bits, so that every magnitude the
    // setting accepts is tried; negative ones where it takes them.
    const auto bitsOf = [](float f) {
      std::uint32_t b;
      std::memcpy(&b, &f, sizeof b);
      return b;
    };
    const float lowest = std::max(static_cast<float>(info.lowest), 0.0f);
    std::uniform_int_distribution<std::uint32_t> bits(bitsOf(lowest),
                                                      bitsOf(static_cast<float>(info.highest)));
    for (int i = 0; i < 5000; ++i) {
      const std::uint32_t b = bits(rng) | (info.lowest < 0 && i % 2 ? 0x80000000u : 0);
      float v;
      std::memcpy(&v, &b, sizeof v);
      Settings one;
      setSettingValue(one, s, v);
      Settings back;
      std::string error;
      ASSERT_TRUE(parseSettingsFile(settingsFileText(one), &back, &error)) << error;
      ASSERT_TRUE(sameBits(settingValue(back, s), v))
          << info.name << " " << formatExact(s, v) << " written " << formatValue(s, v);
    }
  }
}

// restitution sets the three shares; a share named later changes that one.
TEST(Shares, RestitutionIsTheShorthandOfTheThreeInTheOrderGiven) {
  struct Case {
    const char* file;
    float restitution, reflection, recovery, transfer;
  };
  const Case cases[] = {
      {"", 0.175f, 0.175f, 0.175f, 0.175f},
      {"restitution 0.5\n", 0.5f, 0.5f, 0.5f, 0.5f},
      {"restitution 0.5\nreflection 0.9\n", 0.5f, 0.9f, 0.5f, 0.5f},
      {"reflection 0.9\nrestitution 0.5\n", 0.5f, 0.5f, 0.5f, 0.5f},
      {"recovery 0\ntransfer 1\n", 0.175f, 0.175f, 0.0f, 1.0f},
      {"transfer 0.3\nrestitution 0.6\nrecovery 0.2\n", 0.6f, 0.6f, 0.2f, 0.6f},
  };
  for (const Case& c : cases) {
    Settings s;
    std::string error;
    ASSERT_TRUE(parseSettingsFile(c.file, &s, &error)) << c.file << error;
    EXPECT_EQ(settingValue(s, kRestitution), c.restitution) << c.file;
    EXPECT_EQ(reflectionShare(s), c.reflection) << c.file;
    EXPECT_EQ(recoveryShare(s), c.recovery) << c.file;
    EXPECT_EQ(transferShare(s), c.transfer) << c.file;
    EXPECT_EQ(settingValue(s, kReflection), c.reflection) << c.file;
    // The file written from them gives the same shares back.
    Settings back;
    ASSERT_TRUE(parseSettingsFile(settingsFileText(s), &back, &error)) << error;
    EXPECT_TRUE(changedSettings(s, back).empty()) << c.file << settingsFileText(s);
  }
  Change change;
  std::string error;
  EXPECT_FALSE(parseAssignment("recovery=-0.1", &change, &error));
  EXPECT_EQ(error, "bad value '-0.1' for recovery (a number from 0 to 1)");
}

// A file of restitution alone is written as it always was; a share is
// written only where it differs from restitution.
TEST(Shares, SettingsFileNamesAShareOnlyWhereItDiffers) {
  Settings s;
  setSettingValue(s, kRestitution, 0.8f);
  EXPECT_EQ(settingsFileText(s), "# Physics settings of the chamber: NAME VALUE, one a line.\n"
                                 "restitution 0.8\n");
  setSettingValue(s, kRecovery, 0.8f);  // its own value, but the same as restitution
  EXPECT_EQ(settingsFileText(s), "# Physics settings of the chamber: NAME VALUE, one a line.\n"
                                 "restitution 0.8\n");
  setSettingValue(s, kReflection, 0.175f);
  EXPECT_EQ(settingsFileText(s), "# Physics settings of the chamber: NAME VALUE, one a line.\n"
                                 "restitution 0.8\nreflection 0.175\n");
  Settings only;
  setSettingValue(only, kTransfer, 0.4f);
  EXPECT_EQ(settingsFileText(only), "# Physics settings of the chamber: NAME VALUE, one a line.\n"
                                    "transfer 0.4\n");
}

// The changes between two records, made in order to the first, give the
// second's values: the replay files and the session log rely on it.
TEST(Shares, ChangedSettingsReplayedGiveTheSameShares) {
  std::mt19937 random(29);
  std::uniform_real_distribution<float> share(0, 1);
  const int settings[] = {kRestitution, kReflection, kRecovery, kTransfer, kGravity};
  const auto randomRecord = [&]() {
    Settings s;
    for (int i = 0; i < 4; ++i) {
      const int setting = settings[random() % 5];
      // Often the same value as restitution, or the default.
      const float pick = share(random);
      const float value = pick < 0.2f ? 0.175f : pick < 0.4f ? s.restitution : share(random);
      setSettingValue(s, setting, setting == kGravity ? value - 0.5f : value);
    }
    return s;
  };
  for (int round = 0; round < 2000; ++round) {
    const Settings before = randomRecord(), after = randomRecord();
    Settings replayed = before;
    for (int s : changedSettings(before, after))
      setSettingValue(replayed, s, settingValue(after, s));
    for (int s = 0; s < kSettingCount; ++s)
      ASSERT_TRUE(sameBits(settingValue(replayed, s), settingValue(after, s)))
          << "round " << round << " " << settingInfo(s).name;
    EXPECT_TRUE(changedSettings(after, replayed).empty());
  }
  // Restitution alone changed: one change, as before the shares.
  Settings a, b;
  setSettingValue(b, kRestitution, 0.5f);
  EXPECT_EQ(changedSettings(a, b), std::vector<int>{kRestitution});
  setSettingValue(b, kTransfer, 0.5f);
  EXPECT_EQ(changedSettings(a, b), std::vector<int>{kRestitution});
  setSettingValue(b, kTransfer, 0.25f);
  EXPECT_EQ(changedSettings(a, b), (std::vector<int>{kRestitution, kTransfer}));
}

TEST(SteppedValue, TenAndOnePercentStepsWithinTheRange) {
  struct Case {
    int setting;
    float value;
    bool up, fine;
    float expected;
  };
  const Case cases[] = {
      {kGravity, 0.02f, true, false, 0.022f},
      {kGravity, 0.02f, false, false, 0.0181818f},  // divided by the raising factor
      {kGravity, -0.02f, false, false, -0.022f},    // away from 0: multiplied
      {kGravity, -0.022f, true, false, -0.02f},
      {kGravity, 0.02f, true, true, 0.0202f},
      {kGravity, 0, true, false, 0.002f},    // from 0 by a share of the default
      {kGravity, 0.95f, true, false, 1.0f},  // clamped to the range
      {kRestitution, 1.0f, true, false, 1.0f},
      {kOvercorrection, 1.05f, false, false, 1.0f},
      {kPasses, 4, true, false, 5},
      {kPasses, 4, false, true, 3},
      {kPasses, 1, false, false, 1},
      {kPasses, 64, true, false, 64},
      {kMass, 10, false, false, 9.09091f},
      {kMass, 10, false, true, 9.90099f},
      {kTangential, 0.9f, true, false, 0.99f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(steppedValue(c.setting, c.value, c.up, c.fine), c.expected)
        << settingInfo(c.setting).name << " " << c.value;
  // Mass and radius step down forever without reaching 0.
  float r = 0.02f;
  for (int i = 0; i < 2000; ++i) r = steppedValue(kRadius, r, false, false);
  EXPECT_EQ(r, 0x1p-126f) << "stops at the least radius, never subnormal";
  float m = 10;
  for (int i = 0; i < 200; ++i) m = steppedValue(kMass, m, false, false);
  EXPECT_EQ(m, 0.0025f) << "stops at the least mass";
}

// A step up then down (and down then up for negative values, where up goes
// towards 0) gives back exactly the value it started from, for six-digit
// values of every setting. (Fine steps can meet two floats that step to the
// same six digits; the panel's keys remember their steps for those.)
TEST(SteppedValue, AStepBackUndoesAStep) {
  EXPECT_EQ(steppedValue(kRestitution, steppedValue(kRestitution, 0.175f, true, false), false, false),
            0.175f);
  std::mt19937 random(27);
  for (int s = 0; s < kSettingCount; ++s) {
    const SettingInfo& info = settingInfo(s);
    if (info.integer) continue;
    std::uniform_real_distribution<double> within(info.lowest, info.highest / 1.2);
    for (int i = 0; i < 2000; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "%.6g", within(random));
      const float v = std::strtof(text, nullptr);
      if (v == 0 || (info.lowestExcluded && !(v > info.lowest))) continue;
      for (bool fine : {false}) {
        const bool away = v > 0;  // up for positive values, down for negative ones
        const float there = steppedValue(s, v, away, fine);
        // Within a decade: across a power of ten six digits cannot tell
        // the numbers that step to it apart.
        if (std::floor(std::log10(std::fabs(there))) != std::floor(std::log10(std::fabs(v))))
          continue;
        EXPECT_EQ(steppedValue(s, there, !away, fine), v) << info.name << " " << text << " " << fine;
      }
    }
  }
}

}  // namespace
