/*
 * Maps a language number to one of three logo blocks; a number without a case gets the US one.
 */
#include "resources/title_logos/title_logos.h"

namespace zorvane::localization {

std::span<const std::uint8_t> title_logo_for_language(uint8_t language) {
  switch (language) {
    case 1:
      return title_logo_japan();
    case 2:
    case 5:
      return title_logo_orbathen();
    default:
      return title_logo_us();
  }
}

}  // namespace zorvane::localization
