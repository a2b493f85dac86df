/*
 * Packs two ROM images and their symbol texts into one checksummed file, and unpacks such a file
 * after verifying it. Encoder and decoder share the part order and the file checksum routine,
 * which joins part checksums instead of hashing the data a second time. The manifest id stored in
 * the header is a checksum over the embedded resources, so a file made from other resources is
 * refused. Failures are reported by exceptions.
 */
#include "assets/runtime_bundle.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "assets/crc32.h"
#include "assets/little_endian.h"

namespace zorvane::assets {
namespace {

constexpr std::array<uint8_t, 8> kMagic = {'Z', 'R', 'V', 'N', 'A', 'S', '0', '1'};
// Magic 8, manifest id 4, four lengths 16 and four CRCs 16 make 44 bytes; the lengths therefore
// start at 12 and the CRCs at 28.
constexpr size_t kHeaderSize = 44;
// The extra 4 bytes are the file checksum after the last part.
constexpr size_t kFrameSize = kHeaderSize + 4;
constexpr size_t kPartCount = 4;
constexpr size_t kLengthsAt = 12;
constexpr size_t kCrcsAt = 28;

// Resources hashed into the manifest id, in this order; 102 and 109 are symbol texts.
constexpr std::array<int, 11> kManifestIds = {101, 102, 108, 109, 120, 121,
                                              122, 123, 124, 125, 126};

constexpr const char* kTooLargeAsset = "runtime asset is too large for its bundle";

// The CRC-32s of the four parts in file order.
using PartCrcs = std::array<uint32_t, kPartCount>;

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The payload's four parts in file order.
std::array<std::span<const uint8_t>, kPartCount> parts_of(const RuntimeBundlePayload& payload) {
  // These are views into the payload, which must outlive them. The order fixes which length, CRC
  // and data block belongs to which part, and decoding relies on the same indexes.
  return {payload.retail_rom, bytes_of(payload.retail_symbols), payload.ov_rom,
          bytes_of(payload.ov_symbols)};
}

// The CRC-32 of the header followed by the parts, from the parts' own CRC-32s.
uint32_t file_crc(std::span<const uint8_t> header,
                  const std::array<std::span<const uint8_t>, kPartCount>& parts,
                  const PartCrcs& crcs) {
  uint32_t crc = crc32(header);
  // Combining needs the length of the appended part as well as its CRC, so the parts must be taken
  // in file order.
  for (size_t i = 0; i < kPartCount; ++i) crc = crc32_combine(crc, crcs[i], parts[i].size());
  return crc;
}

std::vector<uint8_t> encode(const RuntimeBundlePayload& payload, uint32_t manifest_id,
                            const PartCrcs& crcs) {
  const auto parts = parts_of(payload);
  for (const auto& part : parts) {
    // The header stores each length in 32 bits, so a longer part could not be recorded.
    if (part.size() > UINT32_MAX) throw std::runtime_error(kTooLargeAsset);
  }

  // Counting down the room left, rather than adding up sizes, means that no sum can overflow.
  size_t room = kRuntimeBundleMaxSize - kFrameSize;
  for (const auto& part : parts) {
    if (part.size() > room) throw std::runtime_error("runtime asset bundle is too large");
    room -= part.size();
  }
  // Whatever was used up is the file size: parts of 100 bytes in total give 148 with header and
  // footer.
  const size_t total = kRuntimeBundleMaxSize - room;

  std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
  out.reserve(total);
  append_le32(out, manifest_id);
  for (const auto& part : parts) append_le32(out, static_cast<uint32_t>(part.size()));
  for (const uint32_t crc : crcs) append_le32(out, crc);
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  // At this point `out` already holds the complete header, including the part CRCs, so the footer
  // covers those too.
  append_le32(out, file_crc(std::span(out).first(kHeaderSize), parts, crcs));
  return out;
}

[[noreturn]] void reject(const char* what) {
  throw std::runtime_error(std::string("Zorvane-Assets.BIN ") + what);
}

// CR LF and lone CR become LF, so the id does not depend on how the texts were checked out.
std::vector<uint8_t> normalised_text(std::span<const uint8_t> text) {
  std::vector<uint8_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      // The LF of a CR LF pair is skipped because its CR has already produced one. CR CR LF
      // therefore becomes two LFs.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> encode_runtime_bundle(const RuntimeBundlePayload& payload,
                                           uint32_t manifest_id) {
  const auto parts = parts_of(payload);
  PartCrcs crcs{};
  for (size_t i = 0; i < kPartCount; ++i) crcs[i] = crc32(parts[i]);
  return encode(payload, manifest_id, crcs);
}

std::vector<uint8_t> encode_runtime_bundle(const RuntimeBundlePayload& payload,
                                           uint32_t manifest_id, uint32_t retail_rom_crc,
                                           uint32_t ov_rom_crc) {
  // The two image CRCs are taken on trust from the caller. A wrong one is written to the header,
  // and decoding then refuses the file.
  const PartCrcs crcs = {retail_rom_crc, crc32(bytes_of(payload.retail_symbols)), ov_rom_crc,
                         crc32(bytes_of(payload.ov_symbols))};
  return encode(payload, manifest_id, crcs);
}

RuntimeBundlePayload decode_runtime_bundle(std::span<const uint8_t> file,
                                           uint32_t expected_manifest_id) {
  // The size test comes first, so the magic comparison and the fixed header reads below stay
  // inside the file.
  if (file.size() < kFrameSize || file.size() > kRuntimeBundleMaxSize ||
      !std::equal(kMagic.begin(), kMagic.end(), file.begin())) {
    reject("is not a supported asset companion");
  }
  if (load_le32(file, 8) != expected_manifest_id) {
    reject("was built for a different game version");
  }
  std::array<size_t, kPartCount> lengths{};
  size_t total = kFrameSize;
  for (size_t i = 0; i < kPartCount; ++i) {
    lengths[i] = load_le32(file, kLengthsAt + 4 * i);
    // `total` stays at or below the maximum, so the subtraction cannot wrap, and a huge declared
    // length is refused before it is added.
    if (lengths[i] > kRuntimeBundleMaxSize - total) reject("declares invalid asset sizes");
    total += lengths[i];
  }
  // An exact match rules out both truncated files and trailing bytes, and makes the subspans below
  // valid.
  if (file.size() != total) {
    reject("has an invalid file size");
  }
  // Each part is hashed once; the file checksum is put together from the parts' checksums.
  std::array<std::span<const uint8_t>, kPartCount> parts;
  PartCrcs crcs{};
  size_t at = kHeaderSize;
  for (size_t i = 0; i < kPartCount; ++i) {
    parts[i] = file.subspan(at, lengths[i]);
    crcs[i] = crc32(parts[i]);
    at += lengths[i];
  }
  const size_t footer = file.size() - 4;
  // Uses the CRCs just computed, not those in the header, so damage to the data shows up here as
  // well as damage to the header.
  if (file_crc(file.first(kHeaderSize), parts, crcs) != load_le32(file, footer)) {
    reject("failed its file checksum");
  }
  for (size_t i = 0; i < kPartCount; ++i) {
    if (crcs[i] != load_le32(file, kCrcsAt + 4 * i)) {
      reject("contains a corrupt asset payload");
    }
  }
  const auto text = [](std::span<const uint8_t> part) {
    return std::string(reinterpret_cast<const char*>(part.data()), part.size());
  };
  // The parts are copied, so the result does not depend on the file buffer afterwards.
  return RuntimeBundlePayload{
      .retail_rom = {parts[0].begin(), parts[0].end()},
      .retail_symbols = text(parts[1]),
      .ov_rom = {parts[2].begin(), parts[2].end()},
      .ov_symbols = text(parts[3]),
  };
}

uint32_t runtime_asset_manifest(std::span<const RuntimeManifestResource> resources) {
  // The CRC-32 of the stream of lengths and bytes, put together piece by piece instead of
  // copying the resources (megabytes of patches) into one buffer first.
  uint32_t crc = 0;  // of the empty stream
  for (const RuntimeManifestResource& resource : resources) {
    // Declared outside the branch because `bytes` may point into it until the resource has been
    // hashed.
    std::vector<uint8_t> normalised;
    std::span<const uint8_t> bytes = resource.bytes;
    // Texts without a CR are hashed in place, with no copy.
    if (resource.text && std::find(bytes.begin(), bytes.end(), '\r') != bytes.end()) {
      normalised = normalised_text(bytes);
      bytes = normalised;
    }
    if (bytes.size() > UINT32_MAX) throw std::runtime_error(kTooLargeAsset);
    std::vector<uint8_t> length;
    // The length is taken after normalising. It keeps resource boundaries in the checksum: "ab",
    // "c" and "a", "bc" give different streams.
    append_le32(length, static_cast<uint32_t>(bytes.size()));
    crc = crc32_combine(crc, crc32(length), length.size());
    crc = crc32_combine(crc, crc32(bytes), bytes.size());
  }
  return crc;
}

uint32_t runtime_companion_manifest(RuntimeResourceProvider provider) {
  if (provider == nullptr) {
    throw std::invalid_argument("Missing runtime resource provider");
  }
  std::array<RuntimeManifestResource, kManifestIds.size()> resources;
  for (size_t i = 0; i < kManifestIds.size(); ++i) {
    const int id = kManifestIds[i];
    resources[i].bytes = provider(id);
    // A missing resource stops the calculation, since an id made without it would not describe the
    // full set.
    if (resources[i].bytes.empty()) {
      throw std::runtime_error("Missing runtime manifest resource: " + std::to_string(id));
    }
    resources[i].text = id == 102 || id == 109;
  }
  return runtime_asset_manifest(resources);
}

}  // namespace zorvane::assets
