// Resetting the setup: every record back to its defaults, the files written only where allowed,
// and a settings file that cannot be written costing a warning line, not the program.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/driver/setup_reset.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the setup reset on records that were changed beforehand and notes which writers it calls. A
// test builds a Rig, hands its records and writers to restore_default_setup, then compares the
// records with the defaults and the written list with the expected order. The defaults have to
// come back in each case; the permission flag and a failing settings writer change only what is
// written.
struct Rig {
  PregameSettings settings;
  InputBindings bindings{true};
  HudLayouts hud{};
  TouchLayoutConfig touch;
  std::vector<std::string> written;
  bool settings_writable = true;

  Rig() {
    settings.presentation_fps = 120;
    settings.fullscreen = false;
    bindings.keyboard[0] = SDL_SCANCODE_P;
    hud[3].elements[1].x = 12;
    touch.groups[2].scale = 2.0f;
  }
  SetupRecords records() { return {settings, bindings, hud, touch}; }
  // The lambdas hold a pointer to this Rig, so it has to outlive the writers it returns.
  SetupWriters writers() {
    return {.settings =
                [this](const PregameSettings&) {
                  // A refused write leaves no entry, so the list shows successful writes only.
                  if (settings_writable) written.push_back("settings");
                  return settings_writable;
                },
            .bindings = [this](const InputBindings&) { written.push_back("bindings"); },
            .hud_layouts =
                [this](const HudLayouts&) {
                  written.push_back("hud");
                  return true;
                },
            .touch_layout =
                [this](const TouchLayoutConfig&) {
                  written.push_back("touch");
                  return true;
                }};
  }
  void expect_defaults() const {
    EXPECT_EQ(settings, PregameSettings{});
    // The bindings are compared member by member because the Rig sets the handheld flag, which the
    // reset keeps.
    EXPECT_EQ(bindings.keyboard, kDefaultKeyboard);
    EXPECT_TRUE(bindings.handheld) << "the run's handheld flag stays";
    EXPECT_EQ(hud, HudLayouts{});
    EXPECT_EQ(touch, TouchLayoutConfig{});
  }
};

TEST(SetupReset, WritesEveryFileWhereAllowed) {
  Rig rig;
  restore_default_setup(rig.records(), true, rig.writers());
  rig.expect_defaults();
  EXPECT_THAT(rig.written, ElementsAre("settings", "bindings", "hud", "touch"));
}

TEST(SetupReset, ATestRunWritesNothing) {
  Rig rig;
  restore_default_setup(rig.records(), false, rig.writers());
  rig.expect_defaults();
  EXPECT_THAT(rig.written, IsEmpty());
}

TEST(SetupReset, AnUnwritableSettingsFileIsAWarningAndTheDefaultsStillHold) {
  Rig rig;
  rig.settings_writable = false;
  diagnostics::ScopedCapture capture;
  EXPECT_NO_THROW(restore_default_setup(rig.records(), true, rig.writers()));
  rig.expect_defaults();
  // The other three writers would have left their names, so an empty list shows that the failed
  // settings write ends the writing.
  EXPECT_THAT(rig.written, IsEmpty());
  EXPECT_THAT(capture.lines(), ElementsAre("warning: Could not reset setup settings"));
}

}  // namespace
}  // namespace zorvane::app
