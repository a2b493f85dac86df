#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorvane::assets {

// The content of the asset companion "Zorvane-Assets.BIN": both runtime images and their
// symbol texts.
struct RuntimeBundlePayload {
  std::vector<uint8_t> retail_rom;
  std::string retail_symbols;
  std::vector<uint8_t> ov_rom;
  std::string ov_symbols;
};

// One input of the manifest id; `text` asks for line endings to be normalised to LF first.
struct RuntimeManifestResource {
  std::span<const uint8_t> bytes;
  bool text = false;
};

// Looks up an embedded resource by id; an empty span means it is missing.
using RuntimeResourceProvider = std::span<const uint8_t> (*)(int id);

// Largest companion file: "ZRVNAS01" header of 44 bytes, the four parts, a CRC-32 footer.
inline constexpr uint32_t kRuntimeBundleMaxSize = 0x4000000;

std::vector<uint8_t> encode_runtime_bundle(const RuntimeBundlePayload& payload,
                                           uint32_t manifest_id);

// The same with the CRC-32s of the two images already known (the import has them from the
// patches that made the images), so that no image is hashed again.
std::vector<uint8_t> encode_runtime_bundle(const RuntimeBundlePayload& payload,
                                           uint32_t manifest_id, uint32_t retail_rom_crc,
                                           uint32_t ov_rom_crc);

// Verifies the whole file (magic, manifest id, sizes, file and part checksums) before copying
// the parts out.
RuntimeBundlePayload decode_runtime_bundle(std::span<const uint8_t> file,
                                           uint32_t expected_manifest_id);

// CRC-32 of each resource's 32-bit length and bytes, in the given order.
uint32_t runtime_asset_manifest(std::span<const RuntimeManifestResource> resources);

// The manifest id of this build's embedded patches and symbol texts.
uint32_t runtime_companion_manifest(RuntimeResourceProvider provider);

}  // namespace zorvane::assets
