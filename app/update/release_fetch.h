// Runs the HTTP client program for the release description and collects its output.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "app/update/update_service.h"

namespace zorvane::app {

enum class FetchOutcome {
  kFetched,   // the client exited with status 0 and its output is complete
  kNoClient,  // the client program could not be started
  kFailed,    // deadline, size cap, cancel, failed wait or non-zero exit status
};

// The client's argument list: fixed options, no text from outside the program.
std::vector<std::string> release_fetch_arguments(const UpdateClient& client);

// Reads the client's standard output into `output` (at most kReleaseDescriptionMaxBytes).
// A set `cancel` or the client's deadline kills the child at the next read.
FetchOutcome fetch_release_description(const UpdateClient& client, const std::atomic<bool>& cancel,
                                       std::string& output);

}  // namespace zorvane::app
