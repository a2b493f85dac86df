// What the settings-file loaders and writers share: every failure is a false result, never an
// exception, and a written file is replaced whole or not at all.
#pragma once

#include <filesystem>
#include <string>

#include "app/shell/atomic_file.h"

namespace zorvane::app {

template <typename Step>
bool false_on_exception(Step&& step) noexcept {
  try {
    return step();
  } catch (...) {
    return false;
  }
}

// Replaces the file with the text `format` returns; false for an empty path.
template <typename Format>
bool save_settings_text(const std::filesystem::path& path, Format&& format,
                        const AtomicFileIo& io) noexcept {
  if (path.empty()) return false;
  return false_on_exception([&] { return replace_file(path, format(), io); });
}

}  // namespace zorvane::app
