#include "qt/number_field.h"

#include <QLineEdit>
#include <algorithm>

namespace mireth::qt {

NumberField::NumberField(QWidget* parent) : QSpinBox(parent) {
  // Nine digits either way: any count of entries or terms, and no overflow.
  setRange(-999999999, 999999999);
  setValue(0);
}

void NumberField::SetLimits(int min, int max) {
  low_ = std::min(min, max);
  high_ = std::max(min, max);
}

void NumberField::stepBy(int steps) {
  const int64_t next = int64_t{value()} + steps;
  setValue(static_cast<int>(std::clamp<int64_t>(next, low_, high_)));
  lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled NumberField::stepEnabled() const {
  StepEnabled e = StepNone;
  if (isReadOnly()) return e;
  if (value() < high_) e |= StepUpEnabled;
  if (value() > low_) e |= StepDownEnabled;
  return e;
}

}  // namespace mireth::qt
