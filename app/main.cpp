/*
 * Hands the command line to run_process and uses its result as the exit code.
 */
#include "app/driver/process.h"

int main(int argc, char** argv) {
  return zorvane::app::run_process(argc, argv);
}
