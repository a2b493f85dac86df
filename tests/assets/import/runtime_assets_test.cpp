/*
 * Runs the import of runtime assets from end to end on a synthetic cartridge, so no real ROM is
 * needed. The fixture moves the data, config and home folders into a temporary root, and context()
 * supplies the resource lookup, the revision CRC-32s and a scripted file dialog. A test places
 * companions or ROMs, calls load(), and compares the images, the symbols and the installed
 * companion with the synthetic set. The resource store is one static map shared by the tests, so
 * SetUp refills it before each test of the fixture.
 */
#include "assets/import/runtime_assets.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/crc32.h"
#include "assets/import/companion_file.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tools/bps/bps_writer.h"

namespace zorvane::assets {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::TempFolder;

// 1 MiB, which is 32 banks of 32 KiB.
constexpr size_t kCanonicalSize = 0x100000;

// The synthetic resource set the provider below serves; each test builds it afresh.
std::map<int, std::vector<uint8_t>>& resource_store() {
  static std::map<int, std::vector<uint8_t>> store;
  return store;
}

// The returned span points into the store, so erasing or replacing that entry invalidates it;
// tests change the store only between loads. An unknown id gives an empty span, which the import
// reports as a missing resource.
std::span<const uint8_t> synthetic_resource(int id) {
  const auto found = resource_store().find(id);
  return found == resource_store().end() ? std::span<const uint8_t>() : found->second;
}

std::vector<uint8_t> text_bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// The output of std::mt19937 is fixed by the standard, so the same seed gives the same image, and
// therefore the same CRC-32, in each run.
std::vector<uint8_t> random_bytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// A 1 MiB "canonical" image, a "Japan" revision of it, and two small runtime images.
struct SyntheticCartridge {
  // The images below are initialized from this member, and members are initialized in declaration
  // order, so it has to stay first.
  std::vector<uint8_t> canonical = random_bytes(kCanonicalSize, 1);
  std::vector<uint8_t> japan = revised(canonical);
  std::vector<uint8_t> retail_runtime = extended(canonical, 0x11);
  std::vector<uint8_t> ov_runtime = extended(canonical, 0x22);
  // Each table has a name the other lacks, which exposes swapped tables. One uses LF and the other
  // CRLF, so both line endings go through the symbol parser.
  std::string retail_symbols = "RESET\t$008000\nRETAIL_ONLY\t$018000\n";
  std::string ov_symbols = "RESET\t$008000\r\nOV_ONLY\t$028000\r\n";

  // Changes 16 bytes and keeps the size, so the CRC-32 is what tells this revision from the
  // canonical image. The image is taken by value, which leaves the caller's copy unchanged.
  static std::vector<uint8_t> revised(std::vector<uint8_t> image) {
    for (size_t i = 0x4000; i < 0x4010; ++i) image[i] ^= 0x5A;
    return image;
  }
  // Appends one 32 KiB bank of the fill byte: 0x100000 + 0x8000 = 0x108000 bytes, still a multiple
  // of 32 KiB. The two fill values, 0x11 and 0x22, are the only difference between the two runtime
  // images.
  static std::vector<uint8_t> extended(const std::vector<uint8_t>& image, uint8_t fill) {
    std::vector<uint8_t> runtime(image);
    runtime.resize(image.size() + 0x8000, fill);
    return runtime;
  }
};

const SyntheticCartridge& cartridge() {
  static const SyntheticCartridge instance;
  return instance;
}

// Built on first use and const from then on. SetUp copies it into the store, so a test can damage
// or erase entries there and the next test still starts from an intact set.
const std::map<int, std::vector<uint8_t>>& synthetic_set() {
  static const std::map<int, std::vector<uint8_t>> set = [] {
    const SyntheticCartridge& c = cartridge();
    std::map<int, std::vector<uint8_t>> resources;
    // Patches 101 and 108 turn the canonical image into the two runtime images, and 120 turns the
    // Japan revision into the canonical one. A Japan ROM therefore passes through 120 first and
    // then through both of the others.
    resources[101] = tools::make_bps_patch(c.canonical, c.retail_runtime);
    resources[102] = text_bytes(c.retail_symbols);
    resources[108] = tools::make_bps_patch(c.canonical, c.ov_runtime);
    resources[109] = text_bytes(c.ov_symbols);
    resources[120] = tools::make_bps_patch(c.japan, c.canonical);
    // Revisions the tests never import: any patch will do for the manifest.
    for (int id = 121; id <= 126; ++id) {
      // Using the id as target text makes these patches differ from one another.
      resources[id] = tools::make_bps_patch(text_bytes("a"), text_bytes(std::to_string(id)));
    }
    return resources;
  }();
  return set;
}

// The test's event queue and dialog: the dialog answers after a few polls, as SDL's would.
struct FakeDialog {
  int shown = 0;
  // Counted down by poll_event: with 3, the first two polls leave 2 and 1, and the third reaches 0
  // and answers. With 0 the answer comes while the dialog is being shown.
  int polls_before_answer = 3;
  bool answered = false;
  // The pointers are borrowed, so the strings behind them must live until load() returns. A list
  // with only a null pointer means that the user canceled, which is different from an empty
  // vector.
  std::vector<const char*> answer;  // empty: the dialog failed (no list at all)
  std::string failure = "no dialog backend";
  std::deque<SDL_EventType> events;
  SDL_DialogFileCallback callback = nullptr;
  void* userdata = nullptr;
  std::vector<std::string> filters;

  // Follows SDL's callback convention: a null list means failure, with the reason in SDL's error
  // text, and otherwise the list ends with a null pointer. The answered flag keeps later polls
  // from calling back again.
  void answer_now() {
    answered = true;
    if (answer.empty()) {
      SDL_SetError("%s", failure.c_str());
      callback(userdata, nullptr, -1);
    } else {
      callback(userdata, answer.data(), 0);
    }
  }
};

class RuntimeImport : public ::testing::Test {
 protected:
  void SetUp() override {
    resource_store() = synthetic_set();
    environment_.set("XDG_DATA_HOME", (root_.path() / "data").string());
    environment_.set("XDG_CONFIG_HOME", (root_.path() / "config").string());
    environment_.set("HOME", (root_.path() / "home").string());
    // A value inherited from the machine running the tests would name a ROM and bypass the folder
    // search and the dialog.
    environment_.unset("ZORVANE_RETAIL_ROM");
    fs::create_directories(root_.path() / "home");
    fs::create_directories(legacy());
  }

  fs::path legacy() const { return root_.path() / "program"; }
  fs::path data_directory() const {
    return root_.path() / "data" / "ZorvaneEnhanced" / "ZorvaneEnhanced";
  }
  fs::path companion() const { return data_directory() / "Zorvane-Assets.BIN"; }
  fs::path documents() const { return root_.path() / "documents"; }

  // SDL finds the documents folder through the XDG user-directories file.
  void enable_documents_folder() {
    fs::create_directories(root_.path() / "config");
    fs::create_directories(documents());
    std::ofstream(root_.path() / "config" / "user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"" << documents().string() << "\"\n";
  }

  // Builds a fresh context on each call. Its dialog and event lambdas capture this fixture, so the
  // context must not outlive the test.
  RuntimeImportContext context() {
    RuntimeImportContext context;
    context.resources = &synthetic_resource;
    // The build's names and patch ids, with CRC-32s of the synthetic images.
    context.revisions = embedded_retail_revisions();
    for (size_t row = 0; row < context.revisions.size(); ++row) {
      // Gives the rows distinct values, such as 0x22222222 for row 2. Rows 0 and 1 are then
      // overwritten with the CRC-32s of real synthetic images, so those are the two revisions the
      // tests can import.
      context.revisions[row].crc32 = 0x11111111U * static_cast<uint32_t>(row);
    }
    context.revisions[0].crc32 = crc32(cartridge().canonical);
    context.revisions[1].crc32 = crc32(cartridge().japan);
    context.picker.show_dialog = [this](SDL_DialogFileCallback callback, void* userdata,
                                        const SDL_DialogFileFilter* filters, int count) {
      ++dialog_.shown;
      dialog_.callback = callback;
      dialog_.userdata = userdata;
      for (int i = 0; i < count; ++i) {
        // The filters are copied into strings, so they can still be compared after load() has
        // returned.
        dialog_.filters.push_back(std::string(filters[i].name) + "|" + filters[i].pattern);
      }
      if (dialog_.polls_before_answer == 0) dialog_.answer_now();
    };
    context.picker.poll_event = [this](SDL_Event* event) {
      // The answer is delivered before the event queue is looked at, so one poll can both answer
      // the dialog and return an event.
      if (!dialog_.answered && --dialog_.polls_before_answer <= 0) dialog_.answer_now();
      if (dialog_.events.empty()) return false;
      event->type = dialog_.events.front();
      dialog_.events.pop_front();
      return true;
    };
    // Waiting takes no time, so the picker's polling loop does not slow the tests.
    context.picker.delay = [](uint32_t) {};
    return context;
  }

  RuntimeAssetSet load() { return load_or_compile_runtime_assets(legacy(), context()); }

  std::string load_error() {
    try {
      load();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "(no error)";
  }

  // The stream is closed when the function returns, so the bytes are on disk before the caller
  // uses the path.
  fs::path write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Encodes the companion the import is expected to write. A nonzero manifest_delta gives a
  // well-formed file whose manifest value does not match the current resources, as if another
  // build had written it.
  std::vector<uint8_t> bundle(uint32_t manifest_delta = 0) {
    const SyntheticCartridge& c = cartridge();
    RuntimeBundlePayload payload;
    payload.retail_rom = c.retail_runtime;
    payload.retail_symbols = c.retail_symbols;
    payload.ov_rom = c.ov_runtime;
    payload.ov_symbols = c.ov_symbols;
    return encode_runtime_bundle(payload,
                                 runtime_companion_manifest(&synthetic_resource) + manifest_delta);
  }

  static void expect_synthetic_set(const RuntimeAssetSet& set) {
    const SyntheticCartridge& c = cartridge();
    EXPECT_TRUE(std::equal(set.retail.rom.bytes().begin(), set.retail.rom.bytes().end(),
                           c.retail_runtime.begin(), c.retail_runtime.end()));
    EXPECT_TRUE(std::equal(set.ov.rom.bytes().begin(), set.ov.rom.bytes().end(),
                           c.ov_runtime.begin(), c.ov_runtime.end()));
    // The table spells this name in capitals, so finding it in lowercase also checks that the
    // lookup ignores case.
    EXPECT_EQ(set.retail.symbols.find("retail_only"), std::vector<uint32_t>{0x018000});
    EXPECT_EQ(set.ov.symbols.find("OV_ONLY"), std::vector<uint32_t>{0x028000});
  }

  std::vector<uint8_t> companion_bytes() const { return read_binary_file(companion()); }

  TempFolder root_;
  ScopedEnvironment environment_;
  FakeDialog dialog_;
};

TEST_F(RuntimeImport, ImportsTheCanonicalRomFromTheEnvironment) {
  const fs::path rom = write_file(root_.path() / "rom.tvi", cartridge().canonical);
  environment_.set("ZORVANE_RETAIL_ROM", rom.string());
  expect_synthetic_set(load());
  // The comparison is byte for byte, so encoding the same payload twice has to give identical
  // files.
  EXPECT_EQ(companion_bytes(), bundle());
  EXPECT_EQ(dialog_.shown, 0);
}

TEST_F(RuntimeImport, ValidCompanionWinsOverTheEnvironment) {
  write_file(companion(), bundle());
  // The variable names a file that does not exist. Opening it would throw, so a successful load
  // shows that the companion was used first.
  environment_.set("ZORVANE_RETAIL_ROM", (root_.path() / "no-such-rom.tvi").string());
  expect_synthetic_set(load());
  EXPECT_EQ(dialog_.shown, 0);
}

TEST_F(RuntimeImport, CanonicalizesRevisionsAndHeaderedImages) {
  // The 512 bytes in front stand for a copier header. The file is then 0x100200 bytes long, and
  // the canonical image is found only once those bytes are dropped.
  std::vector<uint8_t> headered(512, 0xEE);
  headered.insert(headered.end(), cartridge().canonical.begin(), cartridge().canonical.end());
  const std::vector<uint8_t>* images[] = {&cartridge().japan, &headered};
  for (const auto* image : images) {
    const fs::path rom = write_file(root_.path() / "rom.tvi", *image);
    EXPECT_EQ(canonicalize_retail_rom(rom, context()), cartridge().canonical);
  }
  // The loop wrote both images to the same path, so the file now holds the last one, the headered
  // image.
  environment_.set("ZORVANE_RETAIL_ROM", (root_.path() / "rom.tvi").string());
  expect_synthetic_set(load());
}

TEST_F(RuntimeImport, RejectsUnsupportedImages) {
  std::vector<uint8_t> unknown = cartridge().canonical;
  // One flipped bit is enough to change the CRC-32, although the size is still right.
  unknown[0x1234] ^= 1;
  std::vector<uint8_t> two_mib = cartridge().canonical;
  two_mib.resize(2 * kCanonicalSize);
  std::vector<uint8_t> header_on_japan(512, 0);
  header_on_japan.insert(header_on_japan.end(), unknown.begin(), unknown.end());
  for (const auto& image : {unknown, two_mib, header_on_japan, std::vector<uint8_t>{}}) {
    const fs::path rom = write_file(root_.path() / "bad.tvi", image);
    environment_.set("ZORVANE_RETAIL_ROM", rom.string());
    EXPECT_EQ(load_error(),
              "the selected file is not a supported unmodified retail Zorvane/Orbathen ROM: " +
                  rom.string());
  }
  // A rejected image must not leave a companion behind, since the next start would load it.
  EXPECT_FALSE(fs::exists(companion()));
  environment_.set("ZORVANE_RETAIL_ROM", (root_.path() / "missing.tvi").string());
  // A missing file named by the variable is an error in itself; the import does not go on to the
  // folders or the dialog.
  EXPECT_EQ(load_error(), "unable to open file: " + (root_.path() / "missing.tvi").string());
}

TEST_F(RuntimeImport, WrongCanonicalizationDataIsReported) {
  std::vector<uint8_t> wrong = cartridge().canonical;
  wrong[7] ^= 0xFF;
  // The patch is valid for the Japan image and applies without error, but its result differs from
  // the canonical image in one byte. Only a check of the result can find that.
  resource_store()[120] = tools::make_bps_patch(cartridge().japan, wrong);
  const fs::path rom = write_file(root_.path() / "japan.tvi", cartridge().japan);
  environment_.set("ZORVANE_RETAIL_ROM", rom.string());
  EXPECT_EQ(load_error(), "the embedded canonicalization data for Zorvane (Japan) is invalid");
  // This patch also applies, but produces 0x8000 bytes where 0x100000 are expected.
  resource_store()[120] = tools::make_bps_patch(cartridge().japan, std::vector<uint8_t>(0x8000, 1));
  EXPECT_EQ(load_error(), "the embedded canonicalization data for Zorvane (Japan) is invalid");
}

TEST_F(RuntimeImport, LegacyCompanionIsCopiedToTheDataDirectory) {
  write_file(legacy() / "Zorvane-Assets.BIN", bundle());
  expect_synthetic_set(load());
  EXPECT_EQ(companion_bytes(), bundle());
  // With the legacy file gone, the second load can succeed without the dialog only from the copy
  // in the data directory.
  fs::remove(legacy() / "Zorvane-Assets.BIN");
  expect_synthetic_set(load());
  EXPECT_EQ(dialog_.shown, 0);
}

TEST_F(RuntimeImport, DocumentsCompanionIsCopiedToTheDataDirectory) {
  enable_documents_folder();
  write_file(documents() / "Zorvane Enhanced" / "Zorvane-Assets.BIN", bundle());
  // A damaged companion in one folder must not stop the search from using the good one in the
  // other.
  write_file(documents() / "Zorvane-Assets.BIN", text_bytes("ZRVNAS01 damaged"));
  expect_synthetic_set(load());
  EXPECT_EQ(companion_bytes(), bundle());
}

TEST_F(RuntimeImport, CompanionOfAnotherBuildIsReimported) {
  // The file is intact, but its manifest is off by one, so it has to be passed over and replaced
  // by a new import from the ROM.
  write_file(companion(), bundle(1));
  const fs::path rom = write_file(root_.path() / "rom.tvi", cartridge().canonical);
  environment_.set("ZORVANE_RETAIL_ROM", rom.string());
  expect_synthetic_set(load());
  EXPECT_EQ(companion_bytes(), bundle());
}

TEST_F(RuntimeImport, DifferentlyCasedCompanionIsCopiedUnderTheExactName) {
  const fs::path lower = write_file(data_directory() / "zorvane-assets.bin", bundle());
  expect_synthetic_set(load());
  EXPECT_TRUE(fs::is_regular_file(lower));
  EXPECT_TRUE(fs::is_regular_file(companion()));
  bool exact_name_listed = false;
  // On a file system that ignores case, is_regular_file would accept the lowercase file under the
  // exact name too. Listing the folder shows the name as it is stored.
  for (const auto& entry : fs::directory_iterator(data_directory())) {
    exact_name_listed = exact_name_listed || entry.path().filename() == "Zorvane-Assets.BIN";
  }
  EXPECT_TRUE(exact_name_listed);
}

TEST_F(RuntimeImport, CompanionWithAnInvalidImageIsSkipped) {
  RuntimeBundlePayload payload;
  payload.retail_rom = std::vector<uint8_t>(100, 0);  // not a multiple of 32 KiB
  payload.ov_rom = cartridge().ov_runtime;
  // The bundle is encoded with the right manifest, so the size of the image inside is what must
  // rule it out. The import then continues with the ROM and overwrites this file.
  write_file(companion(),
             encode_runtime_bundle(payload, runtime_companion_manifest(&synthetic_resource)));
  const fs::path rom = write_file(root_.path() / "rom.tvi", cartridge().japan);
  environment_.set("ZORVANE_RETAIL_ROM", rom.string());
  expect_synthetic_set(load());
  EXPECT_EQ(companion_bytes(), bundle());
}

TEST_F(RuntimeImport, SearchesTheWellKnownFoldersSkippingUnsupportedFiles) {
  const fs::path roms = root_.path() / "home" / "NTSC-US Tavi System Roms";
  // The name is one the search looks for, but the content is no known image. In the folder search
  // such a file is passed over, whereas the same content named by the environment variable is an
  // error.
  write_file(roms / "Zorvane (USA) (Rev 2).tvi", std::vector<uint8_t>(2 * kCanonicalSize, 0));
  write_file(roms / "zorvane (usa).tvi", cartridge().canonical);  // exact names only
  write_file(roms / "Zorvane (Japan).tvi", cartridge().japan);
  expect_synthetic_set(load());
  EXPECT_EQ(dialog_.shown, 0);
}

TEST_F(RuntimeImport, SearchesTheProgramAndDocumentsFolders) {
  enable_documents_folder();
  write_file(documents() / "Zorvane Enhanced" / "Zorvane v1.2.tvi", cartridge().canonical);
  expect_synthetic_set(load());
  // While the companion exists, the second load would read it and never search the folders.
  fs::remove(companion());
  fs::remove(documents() / "Zorvane Enhanced" / "Zorvane v1.2.tvi");
  write_file(legacy() / "Orbathen (Germany).tvi", cartridge().japan);  // read by CRC, not name
  expect_synthetic_set(load());
  EXPECT_EQ(dialog_.shown, 0);
}

TEST_F(RuntimeImport, UnsupportedFileInTheFoldersEndsInTheDialog) {
  write_file(legacy() / "Zorvane (USA).tvi", text_bytes("not a cartridge"));
  const fs::path chosen = write_file(root_.path() / "picked.tvi", cartridge().japan);
  const std::string chosen_text = chosen.string();
  dialog_.answer = {chosen_text.c_str(), nullptr};
  expect_synthetic_set(load());
  EXPECT_EQ(dialog_.shown, 1);
  // Each entry is the filter's name and its pattern, joined by the fixture with a bar.
  EXPECT_EQ(dialog_.filters, (std::vector<std::string>{"Zorvane data|bin;tvi;tvc", "All files|*"}));
  EXPECT_EQ(companion_bytes(), bundle());
}

TEST_F(RuntimeImport, DialogAnswersAndFailures) {
  const fs::path rom = write_file(root_.path() / "picked.tvi", cartridge().canonical);
  const fs::path bad = write_file(root_.path() / "bad.tvi", text_bytes("short"));
  const std::string rom_text = rom.string();
  const std::string bad_text = bad.string();
  struct Case {
    std::vector<const char*> answer;
    std::vector<SDL_EventType> events;
    int polls_before_answer;
    std::string message;  // empty: imported
  };
  // In the SDL_EVENT_QUIT case the first poll lowers the count from 3 to 2 and returns the event,
  // so the picker stops before the ROM path is delivered. The key event must be ignored and the
  // wait go on. An empty path counts as canceled, just like a list with no entry.
  const Case cases[] = {
      {{rom_text.c_str(), nullptr}, {}, 0, ""},  // answered while the dialog was shown
      {{rom_text.c_str(), nullptr}, {SDL_EVENT_KEY_DOWN}, 4, ""},
      {{nullptr}, {}, 2, "runtime input selection was canceled"},
      {{""}, {}, 2, "runtime input selection was canceled"},
      {{}, {}, 2, "unable to open the runtime input picker: no dialog backend"},
      {{rom_text.c_str(), nullptr}, {SDL_EVENT_QUIT}, 3, "runtime input selection was canceled"},
      {{bad_text.c_str(), nullptr},
       {},
       1,
       "the selected file is not a supported unmodified retail Zorvane/Orbathen ROM: " + bad_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A companion installed by an earlier case would be loaded directly, and the dialog would not
    // be shown.
    fs::remove(companion());
    // A new object also resets the answered flag and the count of dialogs shown.
    dialog_ = FakeDialog{};
    dialog_.answer = c.answer;
    dialog_.events.assign(c.events.begin(), c.events.end());
    dialog_.polls_before_answer = c.polls_before_answer;
    if (c.message.empty()) {
      expect_synthetic_set(load());
    } else {
      EXPECT_EQ(load_error(), c.message);
    }
    EXPECT_EQ(dialog_.shown, 1);
  }
}

TEST_F(RuntimeImport, BundleChosenInTheDialogIsInstalled) {
  const fs::path good = write_file(root_.path() / "copy.bin", bundle());
  const std::string good_text = good.string();
  // The dialog accepts a finished companion as well as a ROM; its content is installed under the
  // companion's own name.
  dialog_.answer = {good_text.c_str(), nullptr};
  expect_synthetic_set(load());
  EXPECT_EQ(companion_bytes(), bundle());

  fs::remove(companion());
  std::vector<uint8_t> damaged = bundle();
  // One flipped bit must be caught by the file checksum. A damaged file chosen in the dialog is
  // reported, while a damaged one met during the folder search is skipped.
  damaged[100] ^= 1;
  const fs::path bad = write_file(root_.path() / "damaged.bin", damaged);
  const std::string bad_text = bad.string();
  dialog_ = FakeDialog{};
  dialog_.answer = {bad_text.c_str(), nullptr};
  EXPECT_EQ(load_error(), "Zorvane-Assets.BIN failed its file checksum");
  EXPECT_FALSE(fs::exists(companion()));
}

TEST_F(RuntimeImport, MissingResourceFailsBeforeAnyFileIsRead) {
  write_file(companion(), bundle());
  // A valid companion is in place, yet the load fails, because the manifest it is compared with is
  // computed from the resources first.
  resource_store().erase(101);
  EXPECT_EQ(load_error(), "Missing runtime manifest resource: 101");
  // Restores 101, so that 102 is the one resource missing in the second half.
  resource_store() = synthetic_set();
  resource_store().erase(102);
  const fs::path rom = write_file(root_.path() / "rom.tvi", cartridge().canonical);
  environment_.set("ZORVANE_RETAIL_ROM", rom.string());
  fs::remove(companion());
  EXPECT_EQ(load_error(), "Missing runtime manifest resource: 102");
}

// A null list is a failure and takes its text from SDL, so SDL_SetError has to come before that
// call. A list that starts with a null pointer is a cancel: done is set, and both the path and the
// error stay empty. When several files are chosen, the first is kept.
TEST(RuntimeInputDialogCallback, StoresTheFirstChoiceOrTheError) {
  const char* const chosen[] = {"/first.tvi", "/second.tvi", nullptr};
  const char* const cancelled[] = {nullptr};
  RuntimeInputDialogState picked;
  runtime_input_dialog_callback(&picked, chosen, 0);
  EXPECT_TRUE(picked.done);
  EXPECT_EQ(picked.selected_path, "/first.tvi");
  EXPECT_EQ(picked.error, "");
  RuntimeInputDialogState cancel;
  runtime_input_dialog_callback(&cancel, cancelled, 0);
  EXPECT_TRUE(cancel.done);
  EXPECT_EQ(cancel.selected_path, "");
  EXPECT_EQ(cancel.error, "");
  RuntimeInputDialogState failed;
  SDL_SetError("dialog broke");
  runtime_input_dialog_callback(&failed, nullptr, -1);
  EXPECT_TRUE(failed.done);
  EXPECT_EQ(failed.error, "dialog broke");
}

TEST(RuntimeAssetsUnpack, ParsesSymbolsThenChecksTheImage) {
  // 0x8000 bytes is one 32 KiB bank, the smallest image that is not empty and has a valid size.
  // The symbol line uses a space where the synthetic tables use a tab.
  RuntimeAssets assets = make_runtime_assets(std::vector<uint8_t>(0x8000, 7), "A $8000\n");
  EXPECT_EQ(assets.rom.size(), 0x8000u);
  EXPECT_EQ(assets.symbols.find("a"), std::vector<uint32_t>{0x8000});
  // An empty image is refused with std::invalid_argument even though the symbol text is valid.
  EXPECT_THROW(make_runtime_assets({}, "A $8000\n"), std::invalid_argument);
}

}  // namespace
}  // namespace zorvane::assets
