// The read-only document view: a flat list of items (text runs in numbered
// styles, breaks, pictures, missing-character glyphs) laid out into pieces,
// painted onto a Canvas, scrolled, with jumps, selection, copy and text save.
// It reaches the screen only through ViewHost (see canvas.h).
//
// Coordinates: "client" points are relative to the top-left of the client
// area; "document" points add the scroll offsets (HPos, VPos * VSmallStep).
//
// The window drives it: SetHost once it can measure, Resized on every size
// change, Paint for each damaged area (into an off-screen bitmap),
// VScroll/HScroll for scroll bar actions, the Mouse* handlers, DblClick,
// KeyDown, and TimerTick while the timer it was asked to start runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "docview/canvas.h"
#include "docview/dvstyle.h"

namespace mireth::docview {

// Item kinds (ItemStyle); text styles are 0 and up. The gaps (-2, -4 to -6)
// are kinds this view never makes; their numbers are kept out of use.
inline constexpr int kItemBreak = -1;
inline constexpr int kItemPicture = -3;
inline constexpr int kItemQz = -7;  // a missing character: glyph picture + the text it stands for

// How one item is placed; the text sits beside it in TItem.
struct TLineInfo {
  int32_t ItemStyle = 0;
  bool ContinuesLine = false;
  bool Centered = false;
  int32_t JumpIndex = 0;             // set by layout: the index of the item's last jump
  const Picture* Graphic = nullptr;  // not owned
};

// One document item: its text (GBK) and how it is placed.
struct TItem {
  std::string Text;
  TLineInfo Info;
};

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

// Screen and device resolutions for scaling a layout onto another device
// (a printer); LeftMarginDev is the view's left margin in device pixels.
struct TScreenAndDevice {
  int ScreenPpiX = 96, ScreenPpiY = 96;
  int DevicePpiX = 96, DevicePpiY = 96;
  int LeftMarginDev = 0;
};

// DisplayOptions bit: pictures take part in layout (printing may leave
// them out).
inline constexpr uint8_t dvdoImages = 1;

enum class MouseButton { kLeft, kRight, kMiddle };
enum class ScrollCommand {
  kLineUp,
  kLineDown,
  kPageUp,
  kPageDown,
  kThumbTrack,
  kThumbPosition,
  kTop,
  kBottom
};
enum class Key { kPageUp, kPageDown, kHome, kEnd, kUp, kDown, kLeft, kRight, kC, kInsert, kOther };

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

// The member functions live in one file per concern: items.cpp (document),
// layout.cpp, scroll.cpp, pointer.cpp (pointer and keys), selection.cpp
// (selection, copy, save) and paint.cpp.
class TDocView {
 public:
  explicit TDocView(ViewHost* host = nullptr);
  ~TDocView();
  TDocView(const TDocView&) = delete;
  TDocView& operator=(const TDocView&) = delete;

  // Attaching a host plays the part of creating the window: scroll step 10,
  // positions 0, scroll bars for the client size. Without a host the view
  // does not lay out.
  void SetHost(ViewHost* host);

  // ---- Document (items) ----
  void Add(std::string_view text, int style);
  void AddFromNewLine(std::string_view text, int style);
  void AddCenterLine(std::string_view text, int style);
  void AddText(std::string_view text, int style);
  void AddTextFromNewLine(std::string_view text, int style);
  int AddBreak();
  int AddPicture(const Picture* picture);
  // A missing character (Qz): its glyph picture, standing for text.
  void AddQz(std::string_view text, const Picture* picture);
  void Clear();
  int GetLineCount() const { return static_cast<int>(items().size()); }
  // Empty for a number the current layout did not produce.
  std::string GetJumpString(int jump_no) const;
  const std::vector<TItem>& Items() const { return items(); }
  // A view that shows another view's items (printing): never changes them.
  void ShareItemsOf(const TDocView& owner);

  // ---- Properties ----
  TDVStyle* Style() const { return style_; }
  void SetStyle(TDVStyle* style);
  int FirstJumpNo = 0;
  int MaxTextWidth = 0;
  int MinTextWidth = 0;
  int LeftMargin = 5;
  int RightMargin = 5;
  std::string Delimiters = " .;,:(){}\"";
  bool AllowSelection = true;
  bool SingleClick = false;
  bool Tracking = true;
  bool VScrollVisible = true;
  uint8_t DisplayOptions = dvdoImages;
  // Chinese typesetting: closing punctuation never begins a line and an
  // opening bracket never ends one. Off, lines break as before.
  bool LineBreakRule = false;

  std::function<void(int jump_no)> OnJump;
  std::function<void(int jump_no)> OnDVMouseMove;
  std::function<void(const std::string& word, int style)> OnDVDblClick;
  // x, y: client coordinates of the release; the window maps them to the
  // screen if it needs to.
  std::function<void(const std::string& word, int style, int x, int y)> OnDVRightClick;
  std::function<void()> OnSelect;
  std::function<void()> OnResized;
  std::function<void()> OnVScrolled;

  // ---- Layout ----
  void Format();
  // The host calls this when the client area changed size.
  void Resized();
  // Fills the screen and device (SaD) resolutions of canvas; the margin is the caller's.
  void InfoAboutSaD(TScreenAndDevice& sad, Canvas& canvas) const;

  const std::vector<TDrawLineInfo>& Pieces() const { return pieces_; }
  const std::vector<TJumpInfo>& Jumps() const { return jumps_; }
  int TextWidth() const { return text_width_; }
  int TextHeight() const { return text_height_; }
  int NextJumpIndex() const { return next_jump_index_; }

  // ---- Scrolling ----
  int VSmallStep() const { return v_small_step_; }
  int VPos() const { return v_pos_; }
  int HPos() const { return h_pos_; }
  int ScrollWidth() const { return scroll_width_; }
  int ScrollHeight() const { return scroll_height_; }
  void SetVPos(int p);
  void SetHPos(int p);
  int GetVScrollMax() const;
  // Scroll bar commands; pos is used by the thumb commands.
  void VScroll(ScrollCommand cmd, int pos = 0);
  void HScroll(ScrollCommand cmd, int pos = 0);

  // ---- Painting ----
  // Paints client area `area` onto `canvas`, whose (0, 0) is the area's
  // top-left corner (an off-screen bitmap of area size + 1).
  void Paint(Canvas& canvas, const Rect& area);

  // ---- Pointer and keys (client coordinates) ----
  void MouseDown(MouseButton button, int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(MouseButton button, int x, int y);
  void MouseLeave();
  void DblClick();
  void TimerTick();
  // Returns true when the key was consumed (copy); scrolling keys are acted
  // on and reported as not consumed, as they go on to ordinary handling.
  bool KeyDown(Key key, bool ctrl);

  int HoverJump() const { return hover_jump_; }
  bool HoverActive() const { return hover_active_; }
  int PressedJump() const { return pressed_jump_; }
  int AutoScrollStep() const { return auto_scroll_step_; }

  // ---- Selection, copy, save ----
  bool SelectionExists() const;
  void SelectAll();
  void Deselect();
  std::string GetSelText() const;
  void CopyText();
  // Writes the document as plain text (GBK, CR LF); line_width sets the
  // length of a break's dashes and the centring of centred lines.
  Status SaveText(const std::string& file_name, int line_width) const;
  // The bytes SaveText writes.
  std::string SaveTextToString(int line_width) const;
  // The selection in item positions, start before end; both -1 without one.
  void StoreSelBounds(ItemPos& start, ItemPos& end) const;
  // Hit test in document coordinates.
  SelPos FindItemForSel(int x, int y);
  SelPos SelAnchor() const { return anchor_; }
  SelPos SelFocus() const { return focus_; }
  bool Selecting() const { return selecting_; }

 private:
  friend class TDVStyle;
  // Where layout writes next: x on the line, the line's baseline, and how
  // far the line reaches below and above it.
  struct Pen {
    int x = 0, baseline = 0, below = 0, above = 0;
  };
  enum class LayoutKind { kFull, kResize };

  // items.cpp
  const std::vector<TItem>& items() const { return shared_ ? *shared_ : own_items_; }
  TItem& NewItem(std::string_view text, int style);
  bool PrevStartsBand() const;
  template <class First, class Next>
  void SplitLines(std::string_view text, First first, Next next, bool empty_adds_one);

  // layout.cpp
  void Layout(LayoutKind kind, int depth);
  int GetMaxPictureWidth() const;
  void LayoutItem(int item_no, const TScreenAndDevice& sad, Canvas& canvas);
  void LayoutText(int item_no, const TItem& item, const TScreenAndDevice& sad, Canvas& canvas);
  void LayoutQz(int item_no, const TScreenAndDevice& sad);
  int FollowingWidth(int item_no, const TScreenAndDevice& sad, Canvas& canvas, bool* closing);
  void LayoutPicture(int item_no, const TItem& item, const TScreenAndDevice& sad);
  void LayoutBreak(int item_no, const TItem& item, const TScreenAndDevice& sad);
  void RaiseLine(int d);
  bool SelectStyleFont(Canvas& canvas, int style) const;
  int FindPieceAtY(int y) const;

  // scroll.cpp
  void UpdateScrollBars(int width, int height);
  void SetScrollBarsState();
  void ScrollTo(int y) { SetVPos(v_small_step_ > 0 ? y / v_small_step_ : 0); }

  // pointer.cpp
  void Repaint();
  void StopScrollTimer();
  int JumpAt(int doc_x, int doc_y) const;
  int PieceUnder(int doc_x, int doc_y) const;
  void InvalidateJumpRect(int jump_index);
  // Ends the hover over a jump: its colour back, and the hover handler told.
  void LeaveHoveredJump();
  // The word under a client point (for the word events): piece text part
  // between delimiters; empty when none. style receives the item's style.
  std::string WordAt(int x, int y, int& style);

  // selection.cpp
  // Normalised piece bounds: start and end in reading order.
  void GetSelBounds(SelPos& start, SelPos& end) const;
  ItemPos ToItemPos(const SelPos& p) const;
  SelPos FromItemPos(const ItemPos& p) const;
  void RestoreSelection(const ItemPos& start, const ItemPos& end);
  std::string ItemSelText(const ItemPos& s, const ItemPos& e) const;

  // paint.cpp
  void PaintNotice(Canvas& canvas, const Rect& area);
  void PaintPiece(Canvas& canvas, int p, int dx, int dy, const SelPos& s, const SelPos& e);

  ViewHost* host_ = nullptr;
  TDVStyle* style_ = nullptr;
  std::vector<TItem> own_items_;
  const std::vector<TItem>* shared_ = nullptr;

  // Layout results.
  std::vector<TDrawLineInfo> pieces_;
  std::vector<TJumpInfo> jumps_;
  int text_width_ = 0;
  int text_height_ = 0;
  int next_jump_index_ = 0;
  Pen pen_;
  bool layout_running_ = false;

  // Scrolling: v_pos_ in steps of v_small_step_ pixels, h_pos_ in pixels.
  int v_small_step_ = 0;
  int v_pos_ = 0;
  int h_pos_ = 0;
  int scroll_width_ = 0;
  int scroll_height_ = 0;
  ScrollBarState vbar_, hbar_;

  // Pointer.
  int hover_jump_ = -1;
  bool hover_active_ = false;
  int pressed_jump_ = -1;
  int auto_scroll_step_ = 0;
  bool timer_running_ = false;
  int last_press_x_ = 0, last_press_y_ = 0;
  int last_move_x_ = 0, last_move_y_ = 0;

  // Selection.
  SelPos anchor_, focus_;
  bool selecting_ = false;
};

}  // namespace mireth::docview
