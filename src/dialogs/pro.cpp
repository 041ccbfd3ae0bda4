/*
 * Drives the progress bar. SetMax scales a 64-bit total into the bar's 32-bit range and forgets
 * the last value shown. SetPosition scales each position the same way and sends it only when it
 * differs from the last one sent.
 */
#include "dialogs/pro.h"

#include <algorithm>
#include <limits>

namespace mireth::dialogs {
namespace {

// A bar holds 32-bit values; a source over 2 GiB is shown to scale.
int32_t Scaled(int64_t v, int64_t max) {
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  if (max <= kLimit) return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kLimit));
  // Dividing by max / kLimit + 1 keeps the result at most kLimit. For example, 6 GiB divides by 4.
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, max) / (max / kLimit + 1));
}

}  // namespace

void TProcessForm::SetProgressText(const std::string& text) {
  port_->SetText(Item::Form, text);
  port_->SetText(Item::Label1, text);
}

void TProcessForm::SetMax(int64_t max) {
  max_ = std::max<int64_t>(max, 0);
  port_->SetRange(Item::ProgressBar1, 0, Scaled(max_, max_));
  // Scaled never returns -1, so the next SetPosition after a new maximum is always sent.
  shown_ = -1;
}

void TProcessForm::SetPosition(int64_t pos) {
  int32_t v = Scaled(pos, max_);
  if (v == shown_) return;
  shown_ = v;
  port_->SetPosition(Item::ProgressBar1, v);
}

}  // namespace mireth::dialogs
