// Drawing laid-out pieces onto a canvas: the one painter of the screen and
// the printer. Pieces are in the pixels of the device they were laid out
// for; PieceFrame says how those land on the canvas drawn on.
#pragma once

#include "docview/canvas.h"
#include "docview/document.h"
#include "docview/dvstyle.h"
#include "docview/layout.h"
#include "docview/scale.h"

namespace mireth::docview {

// A layout coordinate v lands at MulDiv(v + origin, num, den) on the canvas.
struct PieceFrame {
  int origin_x = 0, origin_y = 0;
  int num_x = 1, den_x = 1;
  int num_y = 1, den_y = 1;
  // The resolutions the pieces were laid out at: screen pixels (a break's
  // gap and the right margin) to layout pixels.
  TScreenAndDevice layout;
  int right_edge = 0;    // layout x that a break's right margin is measured from
  int right_margin = 0;  // screen pixels
  // On paper pictures are scaled to the canvas's resolution over the ground
  // colour; on the screen they are drawn in their pieces as they are.
  bool scale_pictures = false;
};

// What only the screen shows: the selection (normalised bounds; piece -1:
// none) and the jump under the pointer (-1: none).
struct PieceMarks {
  SelPos sel_start, sel_end;
  int hover_jump = -1;
};

class TPiecePainter {
 public:
  TPiecePainter(Canvas& canvas, const TDVStyle& style, const PieceFrame& frame)
      : canvas_(canvas), style_(style), frame_(frame) {}

  // Piece number p of pieces, an item of items; a piece of no item draws
  // nothing.
  void Paint(const std::vector<TDrawLineInfo>& pieces, int p, const std::vector<TItem>& items,
             const PieceMarks& marks = {}) const;

 private:
  // On the screen the frame only shifts; no rounding is needed there.
  int X(int v) const {
    v += frame_.origin_x;
    return frame_.num_x == frame_.den_x ? v : MulDiv(v, frame_.num_x, frame_.den_x);
  }
  int Y(int v) const {
    v += frame_.origin_y;
    return frame_.num_y == frame_.den_y ? v : MulDiv(v, frame_.num_y, frame_.den_y);
  }
  void PaintText(const TDrawLineInfo& d, int p, const TItem& item, const PieceMarks& marks) const;

  Canvas& canvas_;
  const TDVStyle& style_;
  PieceFrame frame_;
};

}  // namespace mireth::docview
