// SPC sound-file images and the kit's own state stream: a damaged image is refused with an
// error text; whatever loads runs a frame and saves back as an image.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/spc/spc.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    zorvane::fuzz::Bytes image(spc_file_size, 0);
    spc_init_header(image.data());
    SpcEmulator* emulator = spc_new();
    spc_load_spc(emulator, image.data(), static_cast<long>(image.size()));
    spc_end_frame(emulator, 4096);
    zorvane::fuzz::Bytes saved(spc_file_size, 0);
    spc_save_spc(emulator, saved.data());
    spc_delete(emulator);
    return std::vector<zorvane::fuzz::Bytes>{image, saved};
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SpcEmulator* emulator = spc_new();
  zorvane::fuzz::require(emulator != nullptr, "an emulator");
  if (spc_load_spc(emulator, data, static_cast<long>(size)) == nullptr) {
    spc_set_output(emulator, nullptr, 0);
    spc_end_frame(emulator, 2048);
    zorvane::fuzz::Bytes image(spc_file_size, 0);
    spc_save_spc(emulator, image.data());
    zorvane::fuzz::require(spc_load_spc(emulator, image.data(), spc_file_size) == nullptr,
                           "a saved image does not load");
  }
  spc_delete(emulator);
  return 0;
}
