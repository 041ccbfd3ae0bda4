/*
 * Shows one dictionary entry in the content view. ListView1SelectItem decodes the chosen row's
 * reference, finds the open dictionary and keeps the entry's title, content and source. ShowEntry
 * then rebuilds the view from them, with a markup renderer writing into the view. The view's items
 * can refer to pictures held in pictures_, so every rebuild, like the destructor, clears the view
 * before releasing them.
 */
#include "entry/entry_display.h"

#include "dict/hitref.h"
#include "entry/renderer.h"
#include "messages/messages.h"
#include "ui/uitext.h"

namespace mireth::entry {

EntryDisplay::EntryDisplay(docview::TDocView* view, EntryPort* port, PictureLoader* loader,
                           const FQzClass* table)
    : view_(view), port_(port), loader_(loader), table_(table) {}

EntryDisplay::~EntryDisplay() {
  // No item may refer to a picture while it is destroyed.
  if (view_) view_->Clear();
  ReleasePictures();
}

Fzd* EntryDisplay::FindOpenDictionary(const std::vector<std::unique_ptr<Fzd>>& dictionaries,
                                      int32_t number) {
  for (const auto& d : dictionaries)
    if (d->Index == number) return d.get();
  return nullptr;
}

void EntryDisplay::ListView1SelectItem(const std::vector<std::unique_ptr<Fzd>>& dictionaries,
                                       int row, uint64_t ref, bool selected, int32_t hit_count) {
  if (!selected) {
    port_->SetListImage(row, 0);
    return;
  }
  port_->SetListImage(row, 1);
  HitRef hit = DecodeHitRef(ref);
  Fzd* d = FindOpenDictionary(dictionaries, hit.dict);
  if (!d) {
    port_->ShowMessage("Can't Find Zd");
    return;
  }
  // Title and content are read before the change check, and the shown fields change only after it
  // passes, so a failure leaves the previous entry showing.
  std::string title = d->GetTitle(hit.entry), content = d->GetContent(hit.entry);
  if (d->Changed()) {
    port_->ShowMessage(DictionaryChangedMessage(*d));
    return;
  }
  ShownTitle = std::move(title);
  ShownContent = std::move(content);
  ShownSource = d->ZdName;
  ShownDict = d;
  ShowEntry();
  // Row 0 of 12 hits reads "1/12".
  port_->SetPanelText(2, std::to_string(row + 1) + "/" + std::to_string(hit_count));
}

void EntryDisplay::ShowEntry() {
  const std::string heading = GetUiText(23) + ShownTitle + GetUiText(24);
  view_->Clear();
  ReleasePictures();
  ViewSink sink(*view_);
  RenderContext ctx;
  ctx.sink = &sink;
  ctx.content_style = content_style;
  if (keyword) ctx.keyword = *keyword;
  if (keywords)
    for (const std::string& k : *keywords) ctx.keywords.push_back(k);
  ctx.dict_dir = ShownDict ? ShownDict->Dir : std::string();
  ctx.table = table_;
  ctx.loader = loader_;
  ctx.pictures = &pictures_;
  ctx.show_message = [this](const std::string& m) { port_->ShowMessage(m); };
  MarkupRenderer r(std::move(ctx));
  r.RenderMarkup(heading);
  // The order is heading, break, content, break, then the source line; Format runs before the
  // repaint.
  view_->AddBreak();
  r.RenderMarkup(ShownContent);
  view_->AddBreak();
  view_->AddFromNewLine("FROM:" + GetUiText(23) + ShownSource + GetUiText(24), kSourceStyle);
  view_->Format();
  port_->RepaintContent();
  port_->SetPanelText(3, FormatUiText(25, static_cast<long>(ShownContent.size())));
}

// Erases entries from the front until none are left.
void EntryDisplay::ReleasePictures() {
  while (!pictures_.empty()) pictures_.erase(pictures_.begin());
}

}  // namespace mireth::entry
