#include <cstdio>

namespace {
constexpr const char* kUsage =
    "usage: zorvane_pc [--fullscreen] [--leia-sr] [MAP]\n"
    "       zorvane_pc [--fullscreen] [--leia-sr] ROM SYMBOLS [MAP]\n";
}  // namespace

int main() {
  std::fputs(kUsage, stdout);
  return 0;
}
