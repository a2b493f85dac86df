/*
 * Asks SDL and the environment for the user's folders and returns them as paths, with an empty
 * optional where there is none.
 */
#include "assets/import/data_directory.h"
#include "diagnostics/environment.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <SDL3/SDL.h>

namespace zorvane::assets {

std::optional<std::filesystem::path> preference_directory() {
  constexpr const char* kName = "ZorvaneEnhanced";
  // SDL hands over ownership of this string, so the unique_ptr frees it with SDL_free after the
  // path has been built from it.
  const std::unique_ptr<char, decltype(&SDL_free)> preference_path(SDL_GetPrefPath(kName, kName),
                                                                   &SDL_free);
  if (preference_path == nullptr) return std::nullopt;
  return std::filesystem::path(preference_path.get());
}

std::filesystem::path writable_runtime_directory(const std::filesystem::path& /*unused*/) {
  std::optional<std::filesystem::path> directory = preference_directory();
  if (!directory) {
    // The optional becomes an exception here, while SDL_GetError still holds the text of the
    // failed SDL_GetPrefPath call.
    throw std::runtime_error(std::string("unable to locate writable application data: ") +
                             SDL_GetError());
  }
  return std::move(*directory);
}

std::optional<std::filesystem::path> documents_folder() {
  const char* folder = SDL_GetUserFolder(SDL_FOLDER_DOCUMENTS);
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  return std::filesystem::path(folder);
}

std::optional<std::filesystem::path> home_folder() {
  const char* home = diagnostics::environment_value("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::filesystem::path(home);
}

}  // namespace zorvane::assets
