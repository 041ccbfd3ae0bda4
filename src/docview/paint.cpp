// Painting the part of the layout a damaged area shows.
#include <algorithm>

#include "docview/docview.h"
#include "docview/piece_painter.h"

namespace mireth::docview {

namespace {

// A piece whose item is a break or a picture, or which names no valid item, is treated as a row of
// its own. Paint uses this, like a line start, to find where rows begin and end.
bool IsBand(const TDrawLineInfo& d, const std::vector<TItem>& items) {
  if (d.ItemNo < 0 || d.ItemNo >= static_cast<int>(items.size())) return true;
  int s = items[d.ItemNo].Info.ItemStyle;
  return s == kItemBreak || s == kItemPicture;
}

}  // namespace

// Drawn when no style table is set. The damaged area is cleared, the notice is written at (1,1) of
// the client area, and a frame is traced along the client edges. dx and dy turn client coordinates
// into area-relative ones, so a partial repaint still lines up with the rest.
void TDocView::PaintNotice(Canvas& canvas, const Rect& area) {
  int cw = host_ ? host_->ClientWidth() : area.right;
  int ch = host_ ? host_->ClientHeight() : area.bottom;
  int dx = -area.left, dy = -area.top;
  canvas.FillRect(Rect{0, 0, area.Width() + 1, area.Height() + 1}, clWindow);
  canvas.SelectFont("MS Sans Serif", 8, 0, kDefaultCharset);
  canvas.DrawText(1 + dx, 1 + dy, "Error: style is not assigned", clWindowText, false, clWindow);
  int r = cw - 1 + dx, b = ch - 1 + dy;
  canvas.Line(dx, dy, r, dy, clWindowText);
  canvas.Line(r, dy, r, b, clWindowText);
  canvas.Line(r, b, dx, b, clWindowText);
  canvas.Line(dx, b, dx, dy, clWindowText);
}

void TDocView::Paint(Canvas& canvas, const Rect& area) {
  const auto& pieces = layout_.Pieces();
  if (!style_) {
    PaintNotice(canvas, area);
    return;
  }
  PieceMarks marks;
  if (state_.selection.Exists()) state_.selection.Bounds(marks.sel_start, marks.sel_end);
  if (state_.pointer.hover_active) marks.hover_jump = state_.pointer.hover_jump;
  canvas.FillRect(Rect{0, 0, area.Width() + 1, area.Height() + 1}, style_->Color);

  int n = static_cast<int>(pieces.size());
  if (n == 0) return;
  const auto& its = items();
  // Layout y of the damaged area: the scroll position counts in small steps, so v_pos 3 with a
  // step of 12 puts the area's top 36 pixels into the document.
  int vy = state_.scroll.v_pos * state_.scroll.v_small_step;
  int doc_top = area.top + vy;
  int doc_bottom = area.bottom + vy;
  PieceFrame frame;
  frame.origin_x = -state_.scroll.h_pos - area.left;
  frame.origin_y = -vy - area.top;
  frame.right_edge = state_.scroll.width;
  frame.right_margin = right_margin_;
  const TPiecePainter painter(canvas, *style_, frame);

  int first = 0;
  // Starting from the piece at the area's top, the loop walks back until it meets a second line
  // start or band, then steps back one more piece. This makes sure pieces of the row above, whose
  // tops may differ, are drawn too.
  if (doc_top > pieces[0].Top) {
    first = layout_.FindPieceAtY(doc_top);
    // Tops within a line differ; start at least a whole line higher.
    int starts = 0;
    while (first > 0) {
      if ((pieces[first].StartsLine || IsBand(pieces[first], its)) && ++starts == 2) break;
      --first;
    }
    if (first > 0) --first;
  }

  // Once a piece below the area has been drawn, drawing continues up to the next row boundary: a
  // line start, a band, or a piece whose left is not right of the one before it. That way the last
  // row is always finished whole.
  bool past = false;
  for (int p = first; p < n; ++p) {
    const TDrawLineInfo& d = pieces[p];
    if (past && (d.StartsLine || IsBand(d, its) || d.Left <= pieces[p - 1].Left)) break;
    painter.Paint(pieces, p, its, marks);
    if (d.Top > doc_bottom) past = true;
  }
}

}  // namespace mireth::docview
