/*
 * Draws one laid-out piece on a canvas, mapping layout coordinates through the frame. Text pieces
 * go to PaintText, glyph and picture pieces are drawn as they are or scaled to the device
 * resolution, and break pieces become a horizontal rule. PaintText splits a text piece into up to
 * three runs around the selection, advancing x by each run's measured width, and switches colour
 * when the piece's jump is hovered. The painter holds references to the canvas and the style
 * table, so both must outlive it.
 */
#include "docview/piece_painter.h"

#include <algorithm>
#include <string_view>

namespace mireth::docview {

void TPiecePainter::Paint(const std::vector<TDrawLineInfo>& pieces, int p,
                          const std::vector<TItem>& items, const PieceMarks& marks) const {
  const TDrawLineInfo& d = pieces[static_cast<size_t>(p)];
  // A piece whose item index is out of range draws nothing.
  if (d.ItemNo < 0 || d.ItemNo >= static_cast<int>(items.size())) return;
  const TItem& item = items[static_cast<size_t>(d.ItemNo)];
  // Non-negative styles index the text style table; negative ones name item kinds.
  const int style = item.Info.ItemStyle;
  if (style >= 0) {
    PaintText(d, p, item, marks);
    return;
  }
  const int x = X(d.Left), y = Y(d.Top);
  const Picture* pic = item.Info.Graphic;
  switch (style) {
    case kItemQz:
    case kItemPicture: {
      if (!pic) return;
      // On the screen a glyph is stretched to its piece's box, while a picture is drawn at its own
      // size.
      if (!frame_.scale_pictures) {
        if (style == kItemQz)
          canvas_.StretchPicture(Rect{x, y, X(d.Left + d.Width), Y(d.Top + d.Height)}, *pic);
        else
          canvas_.DrawPicture(x, y, *pic);
        return;
      }
      // A glyph fills the style table's box; a picture keeps its own size.
      const int w = style == kItemQz ? style_.Width : pic->Width();
      const int h = style == kItemQz ? style_.Height : pic->Height();
      // Sizes scale by the ratio of device to screen resolution: a 32-pixel glyph on a 600 ppi
      // printer against a 96 ppi screen becomes MulDiv(32, 600, 96) = 200 pixels wide.
      const int ppi_x = canvas_.DevicePpiX(), ppi_y = canvas_.DevicePpiY();
      Rect r{x, y, x + MulDiv(w, ppi_x, canvas_.ScreenPpiX()),
             y + MulDiv(h, ppi_y, canvas_.ScreenPpiY())};
      canvas_.FillRect(r, style_.Color);
      canvas_.StretchPicture(r, *pic);
      return;
    }
    case kItemBreak: {
      const TFontInfos& ts = style_.TextStyles;
      const TColor color = ts.Has(0) ? ts[0].Color : clWindowText;
      const TScreenAndDevice& l = frame_.layout;
      // The rule sits 5 screen pixels below the piece top. It runs from 5 pixels right of the
      // piece's left edge to 5 pixels inside the right margin, each distance converted to layout
      // pixels.
      const int ly = Y(d.Top + ScaleY(l, 5));
      const int x1 = X(d.Left + ScaleX(l, 5));
      const int x2 = X(frame_.right_edge - ScaleX(l, frame_.right_margin + 5));
      canvas_.Line(x1, ly, x2, ly, color);
      return;
    }
    default:
      return;
  }
}

void TPiecePainter::PaintText(const TDrawLineInfo& d, int p, const TItem& item,
                              const PieceMarks& marks) const {
  const int style = item.Info.ItemStyle;
  int x = X(d.Left);
  const int y = Y(d.Top);
  style_.SelectFont(canvas_, style);
  TColor color = style_.FontOf(style).Color;
  const bool hover =
      IsJumpStyle(style) && marks.hover_jump != -1 && item.Info.JumpIndex == marks.hover_jump;
  if (hover) color = style_.HoverColor;

  const SelPos& s = marks.sel_start;
  const SelPos& e = marks.sel_end;
  const int len = static_cast<int>(d.Text.size());
  int a = 0, b = 0;  // selected bytes [a, b), 0-based
  // Selection offsets are 1-based byte positions within their piece, and a and b turn them into a
  // 0-based half-open range. For example, a piece "abcdef" holding both ends at offsets 3 and 6
  // gets a=2 and b=5, which selects "cde".
  if (s.piece != -1 && p >= s.piece && p <= e.piece) {
    if (p > s.piece && p < e.piece) {
      a = 0, b = len;
    } else if (p == s.piece && p != e.piece) {
      a = s.offset <= 1 ? 0 : s.offset - 1, b = len;
    } else if (p == e.piece && p != s.piece) {
      a = 0, b = e.offset > len ? len : e.offset - 1;
    } else {
      a = s.offset <= 1 ? 0 : s.offset - 1;
      b = e.offset > len ? len : e.offset - 1;
    }
    // Clamping keeps the range inside the text and never reversed, so a==b means nothing is
    // selected in this piece.
    a = std::clamp(a, 0, len);
    b = std::clamp(b, a, len);
  }
  const std::string_view t = d.Text;
  if (a == b) {
    canvas_.DrawText(x, y, t, color, false, style_.Color);
    return;
  }
  if (a > 0) {
    canvas_.DrawText(x, y, t.substr(0, a), color, false, style_.Color);
    x += canvas_.TextWidth(t.substr(0, a));
  }
  const std::string_view sel = t.substr(a, b - a);
  // A hovered jump keeps its hover colour inside the selection as well.
  canvas_.DrawText(x, y, sel, hover ? color : style_.SelTextColor, true, style_.SelColor);
  if (b < len) {
    x += canvas_.TextWidth(sel);
    canvas_.DrawText(x, y, t.substr(b), color, false, style_.Color);
  }
}

}  // namespace mireth::docview
