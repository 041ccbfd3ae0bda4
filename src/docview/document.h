// The document a view shows: a flat list of items (text runs in numbered
// styles, breaks, pictures, missing-character glyphs) appended in reading
// order. A printing view lays out the same document as the view it prints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docview/canvas.h"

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

class TDocument {
 public:
  void Add(std::string_view text, int style);
  void AddFromNewLine(std::string_view text, int style);
  void AddCenterLine(std::string_view text, int style);
  void AddText(std::string_view text, int style);
  void AddTextFromNewLine(std::string_view text, int style);
  int AddBreak();
  int AddPicture(const Picture* picture);
  // A missing character (Qz): its glyph picture, standing for text.
  void AddQz(std::string_view text, const Picture* picture);
  void Clear() { items_.clear(); }

  int Count() const { return static_cast<int>(items_.size()); }
  const std::vector<TItem>& Items() const { return items_; }
  // Layout numbers the jumps; a jump item keeps the index of its last.
  void SetJumpIndex(int item_no, int32_t index) { items_[item_no].Info.JumpIndex = index; }

 private:
  TItem& NewItem(std::string_view text, int style);
  bool PrevStartsBand() const;

  std::vector<TItem> items_;
};

}  // namespace mireth::docview
