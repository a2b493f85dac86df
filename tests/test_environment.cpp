// Linked into every test program: the headless defaults and sanitizer settings the suites rely
// on, set inside the process so they hold however the program is started (CTest, a debugger,
// by hand). Variables already set in the environment win.
#include <cstdlib>

extern "C" {

// LeakSanitizer: leaks inside system libraries the project cannot fix. Never list project code.
const char* __lsan_default_suppressions() {
  return "leak:libvulkan_lvp.so\n"
         "leak:libvulkan.so\n"
         "leak:libLLVM\n"
         "leak:libdbus-1.so\n"
         "leak:libX11.so\n";
}

const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}

}  // extern "C"

namespace {

struct TestEnvironmentDefaults {
  TestEnvironmentDefaults() {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
    setenv("ZORVANE_TESTDATA_DIR", ZORVANE_TESTDATA_DEFAULT, 0);
  }
};

const TestEnvironmentDefaults defaults;

}  // namespace
