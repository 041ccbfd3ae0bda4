// The layout of a document: its items cut into pieces placed in document
// coordinates, the jumps with their rectangles, and the document's size,
// for the canvas it is laid out on (the screen's, or a printer's). Every
// other concern of the view (painting, hit testing, selection, printing)
// works on these pieces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docview/canvas.h"
#include "docview/document.h"
#include "docview/dvstyle.h"
#include "docview/scale.h"

namespace mireth::docview {

// One drawn piece of the layout, in document coordinates.
struct TDrawLineInfo {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t ItemNo = 0;
  int32_t Offset = 0;  // 1-based in the item text; 0 for non-text pieces
  bool StartsLine = false;
  std::string Text;
};

// One jump (a piece in a jump style) and its rectangle.
struct TJumpInfo {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t JumpIndex = 0;
  int32_t PieceNo = 0;
  std::string Text;  // the whole item text
};

// A text piece has an offset in its item; breaks, pictures and glyphs not.
inline bool IsTextPiece(const TDrawLineInfo& d) { return d.Offset >= 1; }

// A selection end or a hit: piece number (-1 none) and offset in the piece.
struct SelPos {
  int piece = -1;
  int offset = 0;
  bool operator==(const SelPos&) const = default;
};
// The same in items: item number (-1 none) and offset in the item text.
struct ItemPos {
  int item = -1;
  int offset = 0;
  bool operator==(const ItemPos&) const = default;
};

// What a layout is made for, besides the items.
struct LayoutSettings {
  int text_width = 0;  // device pixels
  // Chinese typesetting: closing punctuation never begins a line and an
  // opening bracket never ends one.
  bool line_break_rule = false;
  bool images = true;  // pictures take part (printing may leave them out)
};

class TLayout {
 public:
  // Lays items out on canvas (sad: its resolutions and the left margin in
  // its pixels). own: the document to number the jump items in; null for a
  // document shared with another view, which is never changed.
  void Build(const std::vector<TItem>& items, TDocument* own, const TDVStyle& style, Canvas& canvas,
             const TScreenAndDevice& sad, const LayoutSettings& settings);
  // Drops the pieces and jumps; the size stays until the next Build.
  void Clear();

  const std::vector<TDrawLineInfo>& Pieces() const { return pieces_; }
  const std::vector<TJumpInfo>& Jumps() const { return jumps_; }
  int TextWidth() const { return text_width_; }
  int TextHeight() const { return text_height_; }
  int NextJumpIndex() const { return next_jump_index_; }

  // Document coordinates to what lies there.
  int FindPieceAtY(int y) const;
  int JumpAt(int x, int y) const;
  int PieceUnder(int x, int y) const;
  // Piece positions to item positions and back (a selection outlives a new
  // layout in item positions).
  ItemPos ToItemPos(const SelPos& p) const;
  SelPos FromItemPos(const ItemPos& p, const std::vector<TItem>& items) const;

 private:
  // Where layout writes next: x on the line, the line's baseline, and how
  // far the line reaches below and above it.
  struct Pen {
    int x = 0, baseline = 0, below = 0, above = 0;
  };

  void LayoutItem(int item_no);
  void LayoutText(int item_no, const TItem& item);
  void LayoutQz(int item_no);
  int FollowingWidth(int item_no, bool* closing);
  void LayoutPicture(int item_no, const TItem& item);
  void LayoutBreak(int item_no, const TItem& item);
  void RaiseLine(int d);

  std::vector<TDrawLineInfo> pieces_;
  std::vector<TJumpInfo> jumps_;
  int text_width_ = 0;
  int text_height_ = 0;
  int next_jump_index_ = 0;

  // Set for the length of one Build.
  Pen pen_;
  const std::vector<TItem>* items_ = nullptr;
  TDocument* own_ = nullptr;
  const TDVStyle* style_ = nullptr;
  Canvas* canvas_ = nullptr;
  TScreenAndDevice sad_;
  bool line_break_rule_ = false;
  bool images_ = true;
};

}  // namespace mireth::docview
