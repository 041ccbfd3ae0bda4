// What a view shows of its layout and what the user is doing with it: the
// scroll position, the pointer, and the selection.
#pragma once

#include <utility>

#include "docview/canvas.h"
#include "docview/layout.h"

namespace mireth::docview {

// Vertical position in steps of v_small_step pixels, horizontal in pixels;
// width and height: the scroll range (pixels, steps).
struct TScrollState {
  int v_small_step = 0;
  int v_pos = 0;
  int h_pos = 0;
  int width = 0;
  int height = 0;
  ScrollBarState vbar, hbar;
};

struct TPointerState {
  int hover_jump = -1;        // the jump under the pointer
  bool hover_active = false;  // drawn in the hover colour
  int pressed_jump = -1;
  int auto_scroll_step = 0;  // steps per tick while selecting past an edge
  bool timer_running = false;
  int last_press_x = 0, last_press_y = 0;
  int last_move_x = 0, last_move_y = 0;
};

// The selection: its two ends in pieces, in the order the user made them.
struct TSelectionState {
  SelPos anchor, focus;
  bool selecting = false;  // the button is down

  bool Exists() const {
    if (anchor.piece == -1 || focus.piece == -1) return false;
    return !(anchor == focus);
  }
  // Start and end in reading order.
  void Bounds(SelPos& start, SelPos& end) const {
    if (focus.piece < anchor.piece) {
      start = focus;
      end = anchor;
      return;
    }
    start = anchor;
    end = focus;
    if (start.piece == end.piece && focus.offset < anchor.offset)
      std::swap(start.offset, end.offset);
  }
};

struct TViewState {
  TScrollState scroll;
  TPointerState pointer;
  TSelectionState selection;
};

}  // namespace mireth::docview
