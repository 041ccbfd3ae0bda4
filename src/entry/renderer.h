// The content markup renderer: turns a marked-up entry text (see-also jumps,
// pictures, bracketed glyph codes, line breaks) into items of the content
// view, setting off every occurrence of the search keyword.
//
// Four stages, each handing the text between its own markup to the next:
// see-also pairs, picture pairs, bracketed codes, keyword runs. So markup is
// found only where earlier stages left plain text, and a keyword match never
// spans a tag, a picture or a glyph.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "docview/docview.h"
#include "entry/picture.h"
#include "entry/qz_table.h"

namespace mireth::entry {

// Text styles the renderer writes besides the content style.
inline constexpr int kKeywordStyle = 3;
inline constexpr int kJumpStyle = 4;
inline constexpr int kSourceStyle = 2;

// What the renderer appends to: the view's document calls.
class DocSink {
 public:
  virtual ~DocSink() = default;
  virtual void AddText(std::string_view text, int style) = 0;
  virtual void AddPicture(const docview::Picture* picture) = 0;
  virtual void AddQz(std::string_view text, const docview::Picture* picture) = 0;
};

class ViewSink : public DocSink {
 public:
  explicit ViewSink(docview::TDocView& view) : view_(view) {}
  void AddText(std::string_view text, int style) override { view_.AddText(text, style); }
  void AddPicture(const docview::Picture* p) override { view_.AddPicture(p); }
  void AddQz(std::string_view text, const docview::Picture* p) override { view_.AddQz(text, p); }

 private:
  docview::TDocView& view_;
};

// Cuts the first "<tag>" ... "</tag>" pair out of rest. On a pair: before
// and inside are set, rest becomes what follows the closing tag. Without
// one: before is all of rest and rest becomes empty.
bool SplitTagged(std::string_view& rest, std::string_view tag, std::string_view* before,
                 std::string_view* inside);

// Scans text from pos for the next "[" code "]"; the text up to it goes to
// before (with any unfinished "[" code kept as written). The second byte of
// a double-byte character never opens or closes a code.
bool NextBracket(std::string_view text, size_t& pos, std::string* before, std::string* code);

struct RenderContext {
  DocSink* sink = nullptr;
  int content_style = 6;
  std::string_view keyword;  // LastTerm; empty matches nothing
  // The other forms the lookup searched (simplified or traditional), set
  // off like the keyword; where two start together the longer wins.
  std::vector<std::string_view> keywords;
  bool case_insensitive = true;  // the project's search is always there
  std::string dict_dir;          // the shown dictionary's folder, with its "/"
  const FQzClass* table = nullptr;
  PictureLoader* loader = nullptr;
  PictureList* pictures = nullptr;  // receives every shown picture
  std::function<void(const std::string&)> show_message;
};

class MarkupRenderer {
 public:
  explicit MarkupRenderer(RenderContext ctx) : ctx_(std::move(ctx)) {}

  void RenderMarkup(std::string_view text);
  void RenderPictures(std::string_view text);
  void RenderBrackets(std::string_view text);
  void RenderHighlighted(std::string_view text);
  void AddEntryPicture(std::string_view name);
  void AddGlyph(const FQzItem& item);

 private:
  RenderContext ctx_;
  // A code shown twice in one document shares its picture: the file is
  // read once per showing.
  std::map<const FQzItem*, const docview::Picture*> glyphs_;
  std::vector<size_t> next_;  // RenderHighlighted's next match per keyword
};

}  // namespace mireth::entry
