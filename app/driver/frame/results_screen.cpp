/*
 * Draws the stage results into the message layer, choosing between two layouts by edition. The
 * enhanced layout takes its face positions from the frame, in the form read_name_plates returns,
 * and draws nothing without them. Both layouts get each wingman's face from results_face, so a
 * shield of 0 blinks the same way in either. Figures are turned into text first and then measured,
 * because they are aligned by their right edge.
 */
#include "app/driver/frame/results_screen.h"

#include <exception>

#include "app/driver/frame/frame_overlays.h"
#include "app/driver/frame/game_colour_base.h"
#include "assets/rom_image.h"
#include "render/software/framebuffer.h"
#include "render/sprites/sprite_renderer.h"
#include "render/text/scaled_text_renderer.h"

namespace zorvane::app {
namespace {

constexpr uint8_t kFigureColour = 14;  // with the colour base: 126
constexpr int32_t kPanelRight = 224;
constexpr uint32_t kTextBudget = 256;
constexpr int32_t kFiguresEnd = 208;

// The retail panel's columns for the three wingmen.
constexpr std::array<int32_t, 3> kFaceX = {16, 96, 176};
constexpr int32_t kFaceY = 96;
constexpr std::array<int32_t, 3> kNameX = {15, 96, 173};
constexpr int32_t kNameY = 152;
constexpr int32_t kAbsentNameY = 137;
constexpr std::array<int32_t, 3> kGaugeX = {11, 91, 171};
constexpr int32_t kGaugeY = 138;
constexpr std::array<int32_t, 3> kDeadX = {11, 91, 170};
constexpr int32_t kDeadY = 151;

void draw_panel_text(const render::ScaledTextRenderer& text, uint32_t address, int32_t x, int32_t y,
                     render::Framebuffer& target) {
  text.draw_game_text(address, x, y, target, kGameColourBase, std::nullopt, kPanelRight,
                      kTextBudget);
}

void draw_figure(const render::ScaledTextRenderer& text, const std::string& figure, int32_t y,
                 render::Framebuffer& target) {
  text.draw_ascii(figure, results_right_aligned(text.measure_ascii(figure)), y, target,
                  kFigureColour, kGameColourBase);
}

void draw_retail(const render::ScaledTextRenderer& text, const render::SpriteRenderer& sprites,
                 const ResultsTexts& texts, const ResultsFrame& frame,
                 render::Framebuffer& target) {
  const simulation::StageResultsState& results = frame.results;
  draw_panel_text(text, results.bonus_credit ? texts.bonus : texts.score, 16, 24, target);
  draw_panel_text(text, texts.total_score, 16, 40, target);
  draw_panel_text(text, texts.team, 48, 69, target);
  // With a bonus credit the first line is its text alone, without bar or percentage; the score
  // line below is drawn in both cases.
  if (!results.bonus_credit) {
    sprites.draw_completion_bar(results.percent, target);
    draw_figure(text, results_percent_text(results.percent), 24, target);
  }
  draw_figure(text, results_score_text(results.score), 40, target);

  const uint8_t empty = kGaugeEmptyColour;
  // Index i picks the same wingman in the status, face, text and column tables, so their orders
  // must agree.
  for (size_t i = 0; i < kWingmanFaces.size(); ++i) {
    const uint8_t shield = results.wingman_status[i];
    text.draw_face(results_face(i, shield, frame.game_frame), kFaceX[i], kFaceY, target,
                   kGameColourBase, false);
    // A present wingman has the gauge at row 138 and the name below it at 152; an absent one has
    // the name at 137, in the gauge's place, and the dead text at 151.
    if (shield != 0) {
      draw_panel_text(text, texts.wingmen[i], kNameX[i], kNameY, target);
      draw_gauge_box(target, kGaugeX[i], kGaugeY, shield, &empty);
    } else {
      draw_panel_text(text, texts.wingmen[i], kNameX[i], kAbsentNameY, target);
      draw_panel_text(text, texts.dead, kDeadX[i], kDeadY, target);
    }
  }
}

void draw_enhanced(const render::ScaledTextRenderer& text, const ResultsFrame& frame,
                   render::Framebuffer& target) {
  if (!frame.name_plates) return;
  const NamePlatePositions& plates = *frame.name_plates;
  for (size_t i = 0; i < kWingmanFaces.size(); ++i) {
    const uint8_t face = results_face(i, frame.results.wingman_status[i], frame.game_frame);
    // The x byte counts steps of 8 pixels, the y byte single pixels: bytes 12 and 96 place a face
    // at column 96, row 96.
    text.draw_face(face, 8 * int32_t{plates[2 * i]}, int32_t{plates[2 * i + 1]}, target,
                   kGameColourBase, false);
  }
}

}  // namespace

uint8_t results_face(size_t wingman, uint8_t shield, uint8_t game_frame) {
  if (shield != 0) return kWingmanFaces[wingman];
  // Frame 6 gives face 17, frame 7 face 4.
  return (game_frame & 1) != 0 ? kAbsentFaceOdd : kAbsentFaceEven;
}

int32_t results_right_aligned(uint32_t width) {
  // A text 24 pixels wide starts at column 184; one wider than 208 gets a negative column.
  return kFiguresEnd - static_cast<int32_t>(width);
}

std::string results_percent_text(uint8_t percent) {
  return std::to_string(percent) + "%";
}

std::string results_score_text(uint16_t score) {
  // A stored 123 reads 12300, and the largest value, 65535, reads 6553500.
  return std::to_string(uint32_t{score} * 100);
}

std::optional<NamePlatePositions> read_name_plates(const assets::RomImage& rom, uint32_t address) {
  if (address == 0) return std::nullopt;
  NamePlatePositions plates{};
  // Each address is tested, since a table can run over a bank's end: from $02FFFC the fifth byte
  // falls at $030000, where bit 15 is clear, and the whole table is refused.
  for (uint32_t i = 0; i < plates.size(); ++i) {
    // Outside the cartridge's ROM halves a read gives 0 or throws: neither is a table.
    if (((address + i) & 0x8000U) == 0) return std::nullopt;
    try {
      plates[i] = rom.read8(address + i);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return plates;
}

void draw_results_screen(const render::ScaledTextRenderer& text,
                         const render::SpriteRenderer& sprites, const ResultsTexts& texts,
                         const ResultsFrame& frame, render::Framebuffer& message_layer) {
  if (!frame.results.active) return;
  if (frame.ov_edition) {
    draw_enhanced(text, frame, message_layer);
  } else {
    draw_retail(text, sprites, texts, frame, message_layer);
  }
}

}  // namespace zorvane::app
