/*
 * Converts the HUD offsets to and from text: a header with a version digit, then records of
 * profile name, element name, x and y. Loading fills a local table, notes which entries it saw,
 * and hands the table over only when the required ones are present, so a rejected file leaves the
 * caller's layouts alone. Saving writes every entry in version 4, whatever version was loaded. A
 * name's position in its table is its index in the layouts, so the order of the name tables
 * matters.
 */
#include "app/shell/hud_layout_file.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "app/shell/settings_file.h"
#include "app/shell/token_reader.h"

namespace zorvane::app {

namespace {

constexpr std::string_view kHeaderPrefix = "ZKV_HUD_LAYOUT_V";
constexpr int kOffsetLimit = 1000;
// Position of the FIT_SCREEN name within each half of kHudProfileNames; it must change if that
// order does.
constexpr size_t kFitScreenShape = 5;
constexpr size_t kShapeCount = kHudProfileCount / 2;

template <size_t N>
std::optional<size_t> index_of(const std::array<std::string_view, N>& names,
                               std::string_view name) {
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return static_cast<size_t>(found - names.begin());
}

// Accepts exactly one digit from 2 to 4: "ZKV_HUD_LAYOUT_V3" gives 3, while V1, V5 and V10 give 0,
// which the reader takes as a refusal.
int hud_header_version(std::string_view token) {
  if (token.size() != kHeaderPrefix.size() + 1 || !token.starts_with(kHeaderPrefix)) return 0;
  const char digit = token.back();
  return digit >= '2' && digit <= '4' ? digit - '0' : 0;
}

// With six shapes per half, profiles 5 and 11 are the fit-screen ones and may be absent in any
// version; version 2 has no name for them. An absent optional entry keeps the value from
// HudLayouts{}.
bool required(size_t profile, size_t element, int version) {
  if (profile % kShapeCount == kFitScreenShape) return false;
  // The boss-health element arrived with version 4.
  return version >= 4 || element != static_cast<size_t>(render::HudElement::kBossHealth);
}

bool read_hud_layout(const std::filesystem::path& path, HudLayouts& out) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  TokenReader tokens(in);
  const std::optional<std::string> header = tokens.text();
  const int version = header ? hud_header_version(*header) : 0;
  if (version == 0) return false;

  HudLayouts layouts{};
  std::array<std::array<bool, render::kHudElementCount>, kHudProfileCount> present{};
  while (true) {
    const std::optional<std::string> profile_name = tokens.text();
    const std::optional<std::string> element_name = tokens.text();
    const std::optional<int32_t> x = tokens.int32();
    const std::optional<int32_t> y = tokens.int32();
    // The end of the file, a cut-off record or an unreadable number stops the reading without
    // rejecting the file; the presence check below decides. All four tokens are consumed before
    // any name is checked, so skipping an unknown name leaves the next record aligned. Of
    // duplicate records the last one wins.
    if (!profile_name || !element_name || !x || !y) break;
    const std::optional<size_t> element = index_of(kHudElementNames, *element_name);
    if (!element) continue;
    const render::HudOffset offset = {
        .x = static_cast<int16_t>(std::clamp(*x, -kOffsetLimit, kOffsetLimit)),
        .y = static_cast<int16_t>(std::clamp(*y, -kOffsetLimit, kOffsetLimit)),
    };
    if (version == 2) {
      const std::optional<size_t> shape = index_of(kLegacyHudProfileNames, *profile_name);
      if (!shape) continue;
      // One old shape fills both halves: "16_9" is shape 1 and sets profiles 1 and 7,
      // ORIGINAL_16_9 and OV_16_9. This needs the old names in the same order as the first five of
      // each half.
      for (const size_t profile : {*shape, *shape + kShapeCount}) {
        layouts[profile].elements[*element] = offset;
        present[profile][*element] = true;
      }
    } else {
      const std::optional<size_t> profile = index_of(kHudProfileNames, *profile_name);
      if (!profile) continue;
      layouts[*profile].elements[*element] = offset;
      present[*profile][*element] = true;
    }
  }
  for (size_t profile = 0; profile < kHudProfileCount; ++profile) {
    for (size_t element = 0; element < render::kHudElementCount; ++element) {
      if (!present[profile][element] && required(profile, element, version)) return false;
    }
  }
  out = layouts;
  return true;
}

// A line reads like "OV_16_9 LIVES 12 -8". Offsets are written unclamped, so one beyond 1000 comes
// back as 1000 on loading. The digit in the header must stay within what hud_header_version
// accepts.
std::string hud_layout_text(const HudLayouts& layouts) {
  std::string text = std::string(kHeaderPrefix) + "4\n";
  for (size_t profile = 0; profile < kHudProfileCount; ++profile) {
    for (size_t element = 0; element < render::kHudElementCount; ++element) {
      const render::HudOffset& offset = layouts[profile].elements[element];
      text += kHudProfileNames[profile];
      text += ' ';
      text += kHudElementNames[element];
      text += ' ' + std::to_string(offset.x) + ' ' + std::to_string(offset.y) + '\n';
    }
  }
  return text;
}

}  // namespace

bool load_hud_layout(const std::filesystem::path& path, HudLayouts& layouts) {
  // read_hud_layout assigns its result as the last step, so an exception during parsing leaves
  // `layouts` untouched.
  return false_on_exception([&] { return read_hud_layout(path, layouts); });
}

bool save_hud_layout(const std::filesystem::path& path, const HudLayouts& layouts,
                     const AtomicFileIo& io) {
  return save_settings_text(
      path, [&] { return hud_layout_text(layouts); }, io);
}

}  // namespace zorvane::app
