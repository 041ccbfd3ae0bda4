// Showing a selected hit: the shown-entry state, the document frame around
// the rendered content (heading, breaks, source line), the status panels and
// the pictures the document shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dict/fzd.h"
#include "docview/docview.h"
#include "entry/picture.h"
#include "entry/qz_table.h"

namespace mireth::entry {

// What the entry display asks of the window around the view.
class EntryPort {
 public:
  virtual ~EntryPort() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void SetPanelText(int panel, const std::string& text) = 0;
  // Image 0 for a listed hit, 1 for the one being shown.
  virtual void SetListImage(int row, int image) = 0;
  virtual void RepaintContent() = 0;
};

class EntryDisplay {
 public:
  EntryDisplay(docview::TDocView* view, EntryPort* port, PictureLoader* loader,
               const FQzClass* table);
  ~EntryDisplay();
  EntryDisplay(const EntryDisplay&) = delete;
  EntryDisplay& operator=(const EntryDisplay&) = delete;

  // The list's selection change for row (from 0) carrying ref; hit_count is
  // the number of listed hits. An entry whose dictionary's files changed
  // under it is not shown: the entry shown before stays, and the message
  // names the dictionary.
  void ListView1SelectItem(const std::vector<std::unique_ptr<Fzd>>& dictionaries, int row,
                           uint64_t ref, bool selected, int32_t hit_count);
  static Fzd* FindOpenDictionary(const std::vector<std::unique_ptr<Fzd>>& dictionaries,
                                 int32_t number);
  void ShowEntry();
  void ReleasePictures();

  // Read by the renderer on every ShowEntry.
  const std::string* keyword = nullptr;  // LastTerm
  // Every form the lookup searched, LastTerm among them; may be null.
  const std::vector<std::string>* keywords = nullptr;
  int content_style = 6;

  // The shown entry; ShownDict is not owned.
  std::string ShownTitle, ShownContent, ShownSource;
  Fzd* ShownDict = nullptr;
  const PictureList& Pictures() const { return pictures_; }

 private:
  docview::TDocView* view_;
  EntryPort* port_;
  PictureLoader* loader_;
  const FQzClass* table_;
  PictureList pictures_;
};

}  // namespace mireth::entry
