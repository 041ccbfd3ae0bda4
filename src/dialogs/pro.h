// TProcessForm: the progress window of an import or an export.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/dialog_port.h"

namespace mireth::dialogs {

class TProcessForm {
 public:
  explicit TProcessForm(DialogPort* port) : port_(port) {}

  // The window's caption and its label.
  void SetProgressText(const std::string& text);
  void SetMax(int64_t max);
  // Only a change reaches the window: a bar is redrawn for every value set.
  void SetPosition(int64_t pos);

 private:
  DialogPort* port_;
  int64_t max_ = 0;
  int32_t shown_ = -1;
};

}  // namespace mireth::dialogs
