// The S-DSP's Gaussian table and rate counters against the published hardware tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/spc/dsp_tables.h"

namespace {

// Non-comment lines of a testdata file, or an empty list when the file is absent.
std::vector<std::string> testdata_lines(const char* name) {
  std::vector<std::string> lines;
  const char* root = std::getenv("ZORVANE_TESTDATA_DIR");
  // An unset variable gives the same empty list as an absent file, so callers skip rather than
  // fail.
  if (root == nullptr) return lines;
  std::ifstream file(std::filesystem::path(root) / "sdsp" / name);
  for (std::string line; std::getline(file, line);) {
    // When the file did not open, the first getline fails and the list stays empty.
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

TEST(DspTables, GaussianTableEqualsTheHardwareTable) {
  const auto lines = testdata_lines("gaussian.txt");
  if (lines.empty()) GTEST_SKIP() << "testdata sdsp/gaussian.txt not found (ZORVANE_TESTDATA_DIR)";
  // ASSERT rather than EXPECT, since the loop indexes lines up to 511 and must not run on a
  // shorter list.
  ASSERT_EQ(lines.size(), 512u);
  for (int i = 0; i < 512; ++i) {
    EXPECT_EQ(tavi_spc::kGaussianTable[i], std::stoi(lines[i])) << "entry " << i;
  }
}

TEST(DspTables, GaussianWeightsOfOnePositionSumToAboutUnity) {
  // The four taps of any position add up to just over 2048 (1.0 in the table's scale).
  for (int o = 0; o < 256; ++o) {
    // Position 0 reads entries 255, 511, 256 and 0; position 255 reads 0, 256, 511 and 255. Over
    // the whole loop each of the 512 entries is used twice.
    const int sum = tavi_spc::kGaussianTable[255 - o] + tavi_spc::kGaussianTable[511 - o] +
                    tavi_spc::kGaussianTable[256 + o] + tavi_spc::kGaussianTable[o];
    EXPECT_GE(sum, 2040) << "position " << o;
    EXPECT_LE(sum, 2060) << "position " << o;
  }
}

TEST(DspTables, CounterPeriodsAndOffsetsEqualTheHardwareTable) {
  const auto lines = testdata_lines("counters.txt");
  if (lines.empty()) GTEST_SKIP() << "testdata sdsp/counters.txt not found (ZORVANE_TESTDATA_DIR)";
  ASSERT_EQ(lines.size(), 32u);
  for (int i = 0; i < 32; ++i) {
    std::istringstream row(lines[i]);
    // A row that ends early leaves the missing columns at -1, because extraction at the end of
    // input stores nothing.
    int rate = -1, period = -1, offset = -1;
    row >> rate >> period >> offset;
    // The first column must equal the row index, which exposes reordered rows.
    EXPECT_EQ(rate, i);
    EXPECT_EQ(tavi_spc::kCounterPeriods[i], period) << "rate " << i;
    EXPECT_EQ(tavi_spc::kCounterOffsets[i], offset) << "rate " << i;
  }
}

TEST(DspTables, EveryRateFiresOncePerPeriodOverTheCounterRange) {
  EXPECT_EQ(tavi_spc::kCounterRange, 0x7800);
  for (int rate = 0; rate < 32; ++rate) {
    int events = 0;
    for (int counter = 0; counter < tavi_spc::kCounterRange; ++counter) {
      events += tavi_spc::counter_fires(rate, counter) ? 1 : 0;
    }
    const int period = tavi_spc::kCounterPeriods[rate];
    // Period 0 means the rate never fires, and testing it first avoids a division by zero. A
    // period of 2048 gives 30720 / 2048 = 15 events.
    EXPECT_EQ(events, period == 0 ? 0 : tavi_spc::kCounterRange / period) << "rate " << rate;
  }
}

}  // namespace
