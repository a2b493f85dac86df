#include "assets/import/data_directory.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <SDL3/SDL.h>

namespace zorvane::assets {

std::filesystem::path writable_runtime_directory(const std::filesystem::path& /*unused*/) {
  constexpr const char* kName = "ZorvaneEnhanced";
  const std::unique_ptr<char, decltype(&SDL_free)> preference_path(SDL_GetPrefPath(kName, kName),
                                                                   &SDL_free);
  if (preference_path == nullptr) {
    throw std::runtime_error(std::string("unable to locate writable macOS application data: ") +
                             SDL_GetError());
  }
  return std::filesystem::path(preference_path.get());
}

}  // namespace zorvane::assets
