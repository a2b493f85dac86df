#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SDL3/SDL.h>

namespace zorvane::testing {

// Sets environment variables for one test and restores them afterwards. Goes through SDL so
// that SDL's own copy of the environment (which SDL_GetPrefPath reads) sees the change too.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      apply(it->first, it->second);
    }
  }

  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = SDL_getenv(name.c_str());
    saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
    apply(name, value);
  }
  void unset(const std::string& name) { set(name, std::nullopt); }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      SDL_setenv_unsafe(name.c_str(), value->c_str(), 1);
    } else {
      SDL_unsetenv_unsafe(name.c_str());
    }
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace zorvane::testing
