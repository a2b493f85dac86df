// The update check's release description: any text is read as one JSON value or refused with
// the one message, and the release fields are taken or refused the same way.
#include <stdexcept>
#include <string>

#include "app/update/release_json.h"
#include "app/update/update_release.h"
#include "app/update/update_repository.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    const std::string web(zorvane::app::kReleaseRepositoryWebAddress);
    const std::string description =
        "{\"draft\": false, \"prerelease\": false, \"tag_name\": \"v1.2.3\", \"html_url\": \"" +
        web +
        "/releases/tag/v1.2.3\", \"assets\": [{\"name\": \"a\", \"size\": 1, \"digest\": "
        "null}], \"body\": \"\\u00e9\\ud83d\\ude00\", \"n\": [-0, 1e5]}";
    return std::vector<zorvane::fuzz::Bytes>{
        zorvane::fuzz::Bytes(description.begin(), description.end())};
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    zorvane::app::read_release_json(text);
  } catch (const std::runtime_error&) {
  }
  try {
    zorvane::app::parse_update_release(text, "0.0.8.8.3", "linux-x86_64");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
