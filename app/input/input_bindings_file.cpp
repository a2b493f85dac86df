// "input-bindings.cfg": a header line, then one record per line ("P", "K" and "G" lines).
#include <fstream>
#include <sstream>
#include <string>

#include "app/input/input_bindings.h"
#include "app/shell/data_directory.h"

namespace zorvane::app {

namespace {

constexpr const char* kHeader = "ZKV_INPUT_V2";
// Version 1 put SELECT on Backspace by default; the apostrophe took over in version 2.
constexpr const char* kVersion1Header = "ZKV_INPUT_V1";

std::filesystem::path resolve(const std::filesystem::path& path) {
  return path.empty() ? input_bindings_path() : path;
}

char kind_letter(GamepadBindingKind kind) {
  switch (kind) {
    case GamepadBindingKind::kAxisPositive:
      return '+';
    case GamepadBindingKind::kAxisNegative:
      return '-';
    case GamepadBindingKind::kButton:
      break;
  }
  return 'B';
}

void read_gamepad_record(InputBindings& bindings, int action, std::istringstream& rest) {
  char kind = 0;
  if (!(rest >> kind)) return;
  long long number = 0;
  // A number that cannot be read counts as 0.
  if (!(rest >> number)) number = 0;
  if (kind == 'B' && number >= 0 && number < SDL_GAMEPAD_BUTTON_COUNT) {
    bindings.bind_gamepad_button(action, static_cast<int>(number));
  } else if ((kind == '+' || kind == '-') && number >= 0 && number < SDL_GAMEPAD_AXIS_COUNT) {
    bindings.bind_gamepad_axis(action, static_cast<int>(number), kind == '+');
  }
}

void read_record(InputBindings& bindings, const std::string& line) {
  std::istringstream record(line);
  char letter = 0;
  unsigned long index = 0;
  if (!(record >> letter >> index)) return;
  if (letter == 'P' && index <= 1) {
    bindings.keyboard_player = static_cast<int32_t>(index);
  } else if (letter == 'K' && index <= static_cast<unsigned long>(kResetKeyAction)) {
    long long scancode = 0;
    if (!(record >> scancode)) return;
    if (scancode < 0 || scancode >= SDL_SCANCODE_COUNT) return;
    // Index 12 is the reset key, which has rules of its own.
    bindings.bind_keyboard(static_cast<int>(index), static_cast<int32_t>(scancode));
  } else if (letter == 'G' && index < kBindingActionCount) {
    read_gamepad_record(bindings, static_cast<int>(index), record);
  }
}

void write_bindings(const InputBindings& bindings, const std::filesystem::path& path,
                    const AtomicFileIo& io) {
  std::ostringstream text;
  text << kHeader << '\n';
  text << "P " << bindings.keyboard_player << '\n';
  text << "K " << kResetKeyAction << ' ' << bindings.reset_key << '\n';
  for (size_t action = 0; action < kBindingActionCount; ++action) {
    text << "K " << action << ' ' << bindings.keyboard[action] << '\n';
    text << "G " << action << ' ' << kind_letter(bindings.gamepad[action].kind) << ' '
         << bindings.gamepad[action].index << '\n';
  }
  // Written beside the old file and renamed over it, so a crash mid-write keeps the old one.
  replace_file(path, text.str(), io);
}

}  // namespace

void InputBindings::load(const std::filesystem::path& path) {
  // Neither the data directory lookup nor a failed allocation may escape: a settings file that
  // cannot be read leaves the bindings as they were.
  try {
    std::ifstream in(resolve(path));
    std::string line;
    // The first line is the header whatever it holds; only version 1 needs telling apart.
    if (!in || !std::getline(in, line)) return;
    if (line.ends_with('\r')) line.pop_back();
    const bool version1 = line == kVersion1Header;
    InputBindings loaded = *this;
    while (std::getline(in, line)) read_record(loaded, line);
    if (version1 && loaded.keyboard[2] == SDL_SCANCODE_BACKSPACE) {
      loaded.keyboard[2] = SDL_SCANCODE_APOSTROPHE;
    }
    *this = loaded;
  } catch (...) {
  }
}

void InputBindings::save(const std::filesystem::path& path) const {
  save(path, sdl_atomic_file_io());
}

void InputBindings::save(const std::filesystem::path& path, const AtomicFileIo& io) const {
  try {
    write_bindings(*this, resolve(path), io);
  } catch (...) {
    // Saving reports nothing; the previous file stays.
  }
}

}  // namespace zorvane::app
