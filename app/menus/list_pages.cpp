// The list pages: main, 2D OPTIONS, 3D OPTIONS and GLOBAL ENHANCEMENTS, laid out from their
// order tables, scrolling when a page holds more rows than fit.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "app/menus/menu_pages.h"
#include "catalogue/effect_catalogue.h"
#include "simulation/game/pregame_menu_order.h"
#include "simulation/game/settings_rules.h"

namespace zorvane::app {
namespace {

using simulation::MenuRow;
using simulation::on_row;
using simulation::PregamePage;

// Bounds the table of row positions: an id of 82 or more is never placed, drawn or used as an
// index.
constexpr size_t kListRowIds = 82;
constexpr int32_t kVisibleScrollRows = 14;

struct ListLayout {
  // Indexed by row id, not by position on the page; -1 means the row is not shown this frame.
  std::array<int32_t, kListRowIds> y;
  bool up_arrow = false;
  bool down_arrow = false;
};

// Turns the page's order table into a y for each row id. Only pages other than main with 15 or
// more rows scroll; the others show all their rows at a spacing chosen by the row count.
ListLayout layout_rows(PregamePage page, std::span<const uint8_t> order, uint8_t cursor) {
  ListLayout layout;
  layout.y.fill(-1);
  const auto n = static_cast<int32_t>(order.size());
  const auto place = [&](int32_t k, int32_t y) {
    if (order[static_cast<size_t>(k)] < kListRowIds) layout.y[order[static_cast<size_t>(k)]] = y;
  };
  if (n >= 15 && page != PregamePage::kMain) {
    const auto found = std::find(order.begin(), order.end(), cursor);
    const auto p = static_cast<int32_t>(found - order.begin());
    // Keeps the cursor at or above the thirteenth visible row until the end of the list stops the
    // window. With 20 rows and the cursor at position 15, first is min(6, 3) = 3, so rows 3 to 16
    // show and the cursor's y is 40 + 12 * 12 = 184. A cursor missing from the order gives p = n
    // and so the last window.
    const int32_t first = std::min(n - kVisibleScrollRows, std::max(0, p - 12));
    for (int32_t k = first; k < first + kVisibleScrollRows; ++k) place(k, 40 + 12 * (k - first));
    layout.up_arrow = first > 0;
    layout.down_arrow = first + kVisibleScrollRows < n;
    return layout;
  }
  // Spacing shrinks as rows are added: 10 rows end at 48 + 18 * 9 = 210, 14 rows at 40 + 13 * 13 =
  // 209.
  for (int32_t k = 0; k < n; ++k) {
    int32_t y = 0;
    if (page == PregamePage::kMain) {
      y = 28 + 14 * k;
    } else if (n < 11) {
      y = 48 + 18 * k;
    } else if (n <= 12) {
      y = 48 + 16 * k;
    } else if (n == 13) {
      y = 40 + 14 * k;
    } else {
      y = 40 + 13 * k;
    }
    place(k, y);
  }
  return layout;
}

// On the two colour style rows the title gives the group of the effect now chosen, so these tests
// come before the page's own name.
std::string list_title(const MenuFrame& frame) {
  const auto& g = frame.game;
  if (on_row(g.pregame_row, MenuRow::kThreeDColourStyle)) {
    return std::string(render::effect_group(g.model_effect));
  }
  if (on_row(g.pregame_row, MenuRow::kTwoDColourStyle)) {
    return std::string(render::effect_group(g.world_effect));
  }
  switch (g.pregame_page) {
    case PregamePage::kTwoDOptions:
      return "2D OPTIONS";
    case PregamePage::kGlobalEnhancements:
      return "GLOBAL ENHANCEMENTS";
    default:
      return "3D OPTIONS";
  }
}

void draw_list_row(const MenuFrame& frame, uint8_t id, const RowText& row, int32_t y) {
  if (y < 0) return;
  const MenuPainter& p = frame.painter;
  const bool selected = id == frame.cursor();
  const uint8_t colour = selected ? menu_colour::kSelected : menu_colour::kText;
  p.draw_text(row.label, p.origin + p.left_margin, y, colour);
  const bool gpu_only = frame.gpu_modern() && frame.game.pregame_page != PregamePage::kMain &&
                        simulation::modern_unsupported_row(id);
  // The tag takes the place of the value, so the row's stored setting is not shown while the
  // modern renderer cannot use it.
  if (gpu_only) {
    // At the default margins 204 pixels are free: a label of 150 and a tag of 50 need 206 with the
    // gap, so the short tag is used.
    const std::string_view tag =
        p.width_of(row.label) + p.width_of("GPU ONLY") + 6 > p.right_edge - p.left_margin
            ? "GPU"
            : "GPU ONLY";
    p.draw_text(tag, p.origin + p.right_edge - p.width_of(tag), y,
                selected ? menu_colour::kSelected : menu_colour::kAccent);
    return;
  }
  if (!row.value.empty()) {
    p.draw_text(row.value, p.origin + p.right_edge - p.width_of(row.value), y, colour);
  }
}

}  // namespace

void draw_list_page(const MenuFrame& frame) {
  const PregamePage page = frame.game.pregame_page;
  if (page != PregamePage::kMain) {
    frame.painter.draw_centred_text(list_title(frame), 27, menu_colour::kTitle);
  }
  const std::span<const uint8_t> order = simulation::pregame_menu_order(page);
  const ListLayout layout = layout_rows(page, order, frame.cursor());
  if (layout.up_arrow) frame.painter.draw_scroll_arrow(true);
  if (layout.down_arrow) frame.painter.draw_scroll_arrow(false);
  // Walks the ids rather than the order table; the layout alone decides where each row lands.
  for (uint8_t id = 0; id < kListRowIds; ++id) {
    if (layout.y[id] < 0) continue;
    draw_list_row(frame, id, list_row_text(frame, id), layout.y[id]);
  }
  // The range test must come first because the cursor indexes the table. The marker's centre is 5
  // below the row's y, so it spans y + 1 to y + 9.
  if (frame.cursor() < kListRowIds && layout.y[frame.cursor()] >= 0) {
    frame.painter.draw_cursor_marker(layout.y[frame.cursor()] + 5);
  }
}

}  // namespace zorvane::app
