// The read-only document view: a document of items (document.h) laid out
// into pieces (layout.h), painted onto a Canvas by the piece painter that
// printing shares (piece_painter.h), scrolled, with jumps, selection, copy
// and text save (view_state.h holds what the user is doing). It reaches the
// screen only through ViewHost (see canvas.h).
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
#include "docview/document.h"
#include "docview/dvstyle.h"
#include "docview/layout.h"
#include "docview/scale.h"
#include "docview/view_state.h"

namespace mireth::docview {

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

// The member functions live in one file per concern: docview.cpp (the
// document's operations and the layout of the view), scroll.cpp,
// pointer.cpp (pointer and keys), selection.cpp (selection, copy, save) and
// paint.cpp.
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

  // ---- Document (items); a view that shares another's items adds none ----
  void Add(std::string_view text, int style) {
    if (!shared_) doc_.Add(text, style);
  }
  void AddFromNewLine(std::string_view text, int style) {
    if (!shared_) doc_.AddFromNewLine(text, style);
  }
  void AddCenterLine(std::string_view text, int style) {
    if (!shared_) doc_.AddCenterLine(text, style);
  }
  void AddText(std::string_view text, int style) {
    if (!shared_) doc_.AddText(text, style);
  }
  void AddTextFromNewLine(std::string_view text, int style) {
    if (!shared_) doc_.AddTextFromNewLine(text, style);
  }
  int AddBreak() { return shared_ ? -1 : doc_.AddBreak(); }
  int AddPicture(const Picture* picture) { return shared_ ? -1 : doc_.AddPicture(picture); }
  // A missing character (Qz): its glyph picture, standing for text.
  void AddQz(std::string_view text, const Picture* picture) {
    if (!shared_) doc_.AddQz(text, picture);
  }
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
  int FirstJumpNo() const { return first_jump_no_; }
  void SetFirstJumpNo(int n) { first_jump_no_ = n; }
  void SetMaxTextWidth(int w) { max_text_width_ = w; }
  void SetMinTextWidth(int w) { min_text_width_ = w; }
  int LeftMargin() const { return left_margin_; }
  void SetLeftMargin(int px) { left_margin_ = px; }
  int RightMargin() const { return right_margin_; }
  void SetRightMargin(int px) { right_margin_ = px; }
  void SetSingleClick(bool on) { single_click_ = on; }
  bool Tracking() const { return tracking_; }
  void SetTracking(bool on) { tracking_ = on; }
  void SetVScrollVisible(bool on) { v_scroll_visible_ = on; }
  uint8_t DisplayOptions() const { return display_options_; }
  void SetDisplayOptions(uint8_t options) { display_options_ = options; }
  // Chinese typesetting: closing punctuation never begins a line and an
  // opening bracket never ends one. Off, lines break as before.
  bool LineBreakRule() const { return line_break_rule_; }
  void SetLineBreakRule(bool on) { line_break_rule_ = on; }

  // ---- Events ----
  void SetOnJump(std::function<void(int jump_no)> f) { on_jump_ = std::move(f); }
  void SetOnDVMouseMove(std::function<void(int jump_no)> f) { on_mouse_move_ = std::move(f); }
  void SetOnDVDblClick(std::function<void(const std::string& word, int style)> f) {
    on_dbl_click_ = std::move(f);
  }
  // x, y: client coordinates of the release; the window maps them to the
  // screen if it needs to.
  void SetOnDVRightClick(std::function<void(const std::string& word, int style, int x, int y)> f) {
    on_right_click_ = std::move(f);
  }
  void SetOnSelect(std::function<void()> f) { on_select_ = std::move(f); }
  void SetOnResized(std::function<void()> f) { on_resized_ = std::move(f); }
  void SetOnVScrolled(std::function<void()> f) { on_v_scrolled_ = std::move(f); }

  // ---- Layout ----
  void Format();
  // The host calls this when the client area changed size.
  void Resized();
  const TLayout& Layout() const { return layout_; }
  const std::vector<TDrawLineInfo>& Pieces() const { return layout_.Pieces(); }
  const std::vector<TJumpInfo>& Jumps() const { return layout_.Jumps(); }
  int TextWidth() const { return layout_.TextWidth(); }
  int TextHeight() const { return layout_.TextHeight(); }

  // ---- Scrolling ----
  const TViewState& State() const { return state_; }
  int VSmallStep() const { return state_.scroll.v_small_step; }
  int VPos() const { return state_.scroll.v_pos; }
  int HPos() const { return state_.scroll.h_pos; }
  int ScrollHeight() const { return state_.scroll.height; }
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

  // ---- Selection, copy, save ----
  bool SelectionExists() const { return state_.selection.Exists(); }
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

 private:
  friend class TDVStyle;
  enum class LayoutKind { kFull, kResize };

  const std::vector<TItem>& items() const { return shared_ ? shared_->Items() : doc_.Items(); }

  // docview.cpp
  void Relayout(LayoutKind kind, int depth);
  int GetMaxPictureWidth() const;

  // scroll.cpp
  void UpdateScrollBars(int width, int height);
  void SetScrollBarsState();
  void ScrollTo(int y) {
    SetVPos(state_.scroll.v_small_step > 0 ? y / state_.scroll.v_small_step : 0);
  }

  // pointer.cpp
  void Repaint();
  void StopScrollTimer();
  void InvalidateJumpRect(int jump_index);
  // Ends the hover over a jump: its colour back, and the hover handler told.
  void LeaveHoveredJump();
  // The word under a client point (for the word events): piece text part
  // between delimiters; empty when none. style receives the item's style.
  std::string WordAt(int x, int y, int& style);

  // selection.cpp
  void RestoreSelection(const ItemPos& start, const ItemPos& end);
  std::string ItemSelText(const ItemPos& s, const ItemPos& e) const;

  // paint.cpp
  void PaintNotice(Canvas& canvas, const Rect& area);

  ViewHost* host_ = nullptr;
  TDVStyle* style_ = nullptr;
  TDocument doc_;
  const TDocument* shared_ = nullptr;
  TLayout layout_;
  bool layout_running_ = false;
  TViewState state_;

  // Properties.
  int first_jump_no_ = 0;
  int max_text_width_ = 0;
  int min_text_width_ = 0;
  int left_margin_ = 5;
  int right_margin_ = 5;
  std::string delimiters_ = " .;,:(){}\"";
  bool allow_selection_ = true;
  bool single_click_ = false;
  bool tracking_ = true;
  bool v_scroll_visible_ = true;
  uint8_t display_options_ = dvdoImages;
  bool line_break_rule_ = false;

  // Events.
  std::function<void(int)> on_jump_;
  std::function<void(int)> on_mouse_move_;
  std::function<void(const std::string&, int)> on_dbl_click_;
  std::function<void(const std::string&, int, int, int)> on_right_click_;
  std::function<void()> on_select_;
  std::function<void()> on_resized_;
  std::function<void()> on_v_scrolled_;
};

}  // namespace mireth::docview
