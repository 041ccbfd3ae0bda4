/*
 * Logic of the browse dialog and its helpers. SliceCaptions lists slices of kBrowseSlice entries,
 * ReadNumberField reads a field strictly, and RangeFromFields turns the two 1-based fields into a
 * 0-based half-open range. Fill stores the entry count that RowSelected clamps to and sets both
 * fields to "0", which reads as no choice.
 */
#include "dialogs/selbrow.h"

#include <algorithm>
#include <charconv>

#include "ui/uitext.h"

namespace mireth::dialogs {

std::vector<std::string> SliceCaptions(int32_t count) {
  std::vector<std::string> rows;
  // first is 64-bit, so adding the slice size near the int32 maximum cannot overflow.
  for (int64_t first = 1; first <= count; first += kBrowseSlice) {
    int64_t last = std::min<int64_t>(first + kBrowseSlice - 1, count);
    rows.push_back(std::to_string(first) + "-->" + std::to_string(last));
  }
  return rows;
}

int32_t ReadNumberField(std::string_view text, int32_t min) {
  // Blanks around the digits are what a typed field often carries.
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars reports an error on out-of-range text, so 99999999999 gives min. Trailing
  // characters and a text left empty after trimming give min too.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return min;
  return v;
}

std::optional<BrowseRange> RangeFromFields(int32_t first, int32_t last, int32_t count) {
  // 0 is what Fill writes, so it means nothing was chosen.
  if (first == 0) return std::nullopt;
  // With no entries, the clamps below would get reversed bounds, so an empty range is returned
  // first.
  if (count <= 0) return BrowseRange{};
  first = std::clamp(first, 1, count);
  last = std::clamp(last, 1, count);
  if (first > last) return BrowseRange{};
  // Example: fields 5001 and 10000 with 5001 entries clamp last to 5001, which gives [5000, 5001).
  return BrowseRange{first - 1, last};
}

TSBrow::TSBrow(DialogPort* port) : port_(port) { port_->SetHandler(this); }

TSBrow::~TSBrow() { port_->SetHandler(nullptr); }

void TSBrow::Fill(int32_t count) {
  count_ = count;
  for (Item field : {Item::CSpinEdit1, Item::CSpinEdit2}) {
    port_->SetText(field, "0");
    port_->SetRange(field, 1, count);
  }
  port_->SetLines(Item::ListView1, SliceCaptions(count));
}

void TSBrow::FormShow() {
  port_->SetText(Item::Form, GetUiText(79));
  port_->SetText(Item::ListView1, GetUiText(83));
  port_->SetText(Item::Label1, GetUiText(84));
  port_->SetText(Item::Label2, GetUiText(86) + GetUiText(85));
  port_->SetText(Item::Label3, GetUiText(86));
  port_->SetText(Item::BitBtn1, GetUiText(58));
  port_->SetText(Item::BitBtn2, GetUiText(63));
  port_->SetDefaultButton(Item::BitBtn1);
}

void TSBrow::Clicked(Item button) {
  if (button == Item::BitBtn1) port_->Close(true);
  if (button == Item::BitBtn2) port_->Close(false);
}

void TSBrow::RowSelected(Item list, int row) {
  if (list != Item::ListView1 || row < 0) return;
  // Setting a field keeps it within its limits, so the last row ends at
  // the entry count.
  const int64_t first = int64_t{row} * kBrowseSlice + 1;
  const int64_t last = first + kBrowseSlice - 1;
  // With 5001 entries, row 1 gives 5001 and 10000, and the second clamps to 5001.
  auto limited = [&](int64_t v) { return std::to_string(std::clamp<int64_t>(v, 1, count_)); };
  port_->SetText(Item::CSpinEdit1, limited(first));
  port_->SetText(Item::CSpinEdit2, limited(last));
}

// Text that is not a number reads as 1. The starting "0" reads as 0, which RangeFromFields takes
// as no choice.
int32_t TSBrow::FirstNumber() const { return ReadNumberField(port_->Text(Item::CSpinEdit1), 1); }

int32_t TSBrow::LastNumber() const { return ReadNumberField(port_->Text(Item::CSpinEdit2), 1); }

}  // namespace mireth::dialogs
