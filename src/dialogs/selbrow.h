// TSBrow: the range dialog of the dictionary browser, and how a range is
// read from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog_port.h"

namespace mireth::dialogs {

// A dictionary of at most this many entries is listed whole; a larger one
// is offered in slices of this size.
constexpr int32_t kBrowseSlice = 5000;

// The slice rows for count entries: "1-->5000", "5001-->10000", ...
std::vector<std::string> SliceCaptions(int32_t count);

// A number field's text as a whole decimal number; a text that is not one
// (or does not fit) reads as min.
int32_t ReadNumberField(std::string_view text, int32_t min);

// Entry indices [begin, end) to list.
struct BrowseRange {
  int32_t begin = 0;
  int32_t end = 0;
};

// The range that the two numbers read from the fields stand for, or none
// when the first is 0 (nothing chosen or typed). Numbers outside 1..count
// are limited to it; a first past the last gives an empty range.
std::optional<BrowseRange> RangeFromFields(int32_t first, int32_t last, int32_t count);

class TSBrow : public DialogHandler {
 public:
  explicit TSBrow(DialogPort* port);
  ~TSBrow() override;

  // Before the dialog is shown.
  void Fill(int32_t count);
  void FormShow() override;
  void Clicked(Item button) override;
  void RowSelected(Item list, int row) override;
  // The two fields as read after OK (first entry number, last entry number).
  int32_t FirstNumber() const;
  int32_t LastNumber() const;

 private:
  DialogPort* port_;
  int32_t count_ = 0;
};

}  // namespace mireth::dialogs
