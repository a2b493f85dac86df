#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The project's own demo cartridge: a stand-in for the retail resource set that the build carries
// when no resource folder is given. Everything is deterministic, so the tests can rebuild the
// same images the generator derived its patches from.
namespace zorvane::tools::demo {

inline constexpr std::size_t kCanonicalSize = 0x100000;  // 1 MiB, banks $00-$1F
inline constexpr std::size_t kRuntimeSize = 0x200000;    // 2 MiB, banks $00-$3F
// The non-canonical retail revisions, in the order of their patches 120 to 126.
inline constexpr int kOtherRevisionCount = 7;

std::vector<uint8_t> canonical_cartridge();
// Revision 0 to 6: a 1 MiB image that differs from the canonical one in its header and a few
// bytes, standing in for the retail revision whose patch id is 120 + revision.
std::vector<uint8_t> other_revision_cartridge(int revision);
std::vector<uint8_t> retail_runtime_image(const std::vector<uint8_t>& canonical);
std::vector<uint8_t> ov_runtime_image(const std::vector<uint8_t>& canonical);
std::string retail_symbols();
std::string ov_symbols();

}  // namespace zorvane::tools::demo
