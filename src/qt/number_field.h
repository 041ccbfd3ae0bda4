// A whole-number field with up and down arrows that takes whatever number is
// typed. Its limits hold for the arrows and keys only: whoever reads the
// field limits the value where it is used, so a number typed past a limit is
// kept, not refused keystroke by keystroke.
#pragma once

#include <QSpinBox>

namespace mireth::qt {

class NumberField : public QSpinBox {
  Q_OBJECT

 public:
  explicit NumberField(QWidget* parent = nullptr);

  // The span the arrows move in; the text may stand outside it.
  void SetLimits(int min, int max);
  int LowLimit() const { return low_; }
  int HighLimit() const { return high_; }

  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override;

 private:
  int low_ = 0;
  int high_ = 0;
};

}  // namespace mireth::qt
