#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorvane::assets {

// The cartridge's symbol table: upper-cased name to every console address the text gives it,
// in text order. Which address a caller takes (ROM or RAM) is the caller's rule.
class SymbolMap {
 public:
  using Entries = std::unordered_map<std::string, std::vector<uint32_t>>;

  // Lines of "NAME $hex"; a line that does not fit is skipped, never an error.
  static SymbolMap parse(std::string_view text);
  static SymbolMap load(const std::filesystem::path& path);

  // Case-insensitive; an absent name gives one shared empty vector.
  const std::vector<uint32_t>& find(const std::string& name) const;
  const Entries& entries() const { return entries_; }

 private:
  Entries entries_;
};

}  // namespace zorvane::assets
