// The spc_* emulator calls: a thin C face over tavi_spc::Smp.
#include <cstring>
#include <new>

#include "platform/spc/smp.h"
#include "platform/spc/spc.h"

// The handle owns one Smp by value, so the two are created and destroyed together. Most calls
// forward straight to it; the port calls first run it up to the caller's time, and the image calls
// add a header check or clear the buffer. spc_init_header needs no handle and writes just the
// caller's buffer.
struct SpcEmulator {
  tavi_spc::Smp smp;
};

namespace {

constexpr char kSignature[] = "SPC700 Sound File Data v0.30";
// The text field fills offsets 0 to 0x20, so the marker starts right behind it.
constexpr int kSignatureLength = 0x21;
constexpr int kFormatMarker = 0x21;  // two bytes of 26
constexpr unsigned char kFormatMarkerByte = 26;
constexpr unsigned char kNoTag = 27;
constexpr unsigned char kMinorVersion = 30;

}  // namespace

extern "C" {

// Returns null when the allocation fails, since a C caller could not catch an exception.
SpcEmulator* spc_new(void) {
  return new (std::nothrow) SpcEmulator;
}

void spc_delete(SpcEmulator* emulator) {
  delete emulator;
}

void spc_init_header(void* image) {
  auto* bytes = static_cast<unsigned char*>(image);
  std::memset(bytes, ' ', kSignatureLength);
  // Leaves off the terminating NUL: 28 characters are copied, and offsets 28 to 32 keep their
  // spaces.
  std::memcpy(bytes, kSignature, sizeof kSignature - 1);
  bytes[kFormatMarker] = kFormatMarkerByte;
  bytes[kFormatMarker + 1] = kFormatMarkerByte;
  bytes[kFormatMarker + 2] = kNoTag;
  bytes[kFormatMarker + 3] = kMinorVersion;
}

const char* spc_load_spc(SpcEmulator* emulator, const void* image, long size) {
  const auto* bytes = static_cast<const unsigned char*>(image);
  // The size is tested before the marker bytes are read, so a short image is never read past its
  // end. A rejected image leaves the emulator unchanged.
  if (bytes == nullptr || size < spc_file_size || bytes[kFormatMarker] != kFormatMarkerByte ||
      bytes[kFormatMarker + 1] != kFormatMarkerByte) {
    return "Not an SPC file";
  }
  emulator->smp.load_image(bytes);
  return nullptr;
}

void spc_save_spc(SpcEmulator* emulator, void* image) {
  auto* bytes = static_cast<unsigned char*>(image);
  std::memset(bytes, 0, spc_file_size);
  emulator->smp.save_image(bytes);
}

void spc_copy_state(SpcEmulator* emulator, unsigned char** cursor, spc_copy_func_t copy) {
  emulator->smp.copy_state(cursor, copy);
}

void spc_set_output(SpcEmulator* emulator, spc_sample_t* buffer, int size) {
  emulator->smp.set_output(buffer, size);
}

int spc_sample_count(const SpcEmulator* emulator) {
  return emulator->smp.sample_count();
}

int spc_read_port(SpcEmulator* emulator, spc_time_t time, int port) {
  emulator->smp.run_until(time);
  return emulator->smp.output_port(port);
}

void spc_write_port(SpcEmulator* emulator, spc_time_t time, int port, int value) {
  // Running first lets the emulated program see the old port value up to this time. Only the low
  // byte of value is kept: 0x1FF arrives as 0xFF.
  emulator->smp.run_until(time);
  emulator->smp.set_input_port(port, static_cast<std::uint8_t>(value));
}

void spc_end_frame(SpcEmulator* emulator, spc_time_t end_time) {
  emulator->smp.end_frame(end_time);
}

void spc_get_input_ports(const SpcEmulator* emulator, uint8_t ports[4]) {
  for (int port = 0; port < 4; ++port) ports[port] = emulator->smp.input_port(port);
}

void spc_set_input_ports(SpcEmulator* emulator, const uint8_t ports[4]) {
  for (int port = 0; port < 4; ++port) emulator->smp.set_input_port(port, ports[port]);
}

int32_t spc_output_clocks(const SpcEmulator* emulator) {
  return emulator->smp.output_clocks();
}

void spc_set_output_clocks(SpcEmulator* emulator, int32_t clocks) {
  emulator->smp.set_output_clocks(clocks);
}

int spc_extra_samples(const SpcEmulator* emulator, spc_sample_t samples[16]) {
  return emulator->smp.extra_samples(samples);
}

void spc_set_extra_samples(SpcEmulator* emulator, const spc_sample_t samples[16], int count) {
  emulator->smp.set_extra_samples(samples, count);
}

}  // extern "C"
