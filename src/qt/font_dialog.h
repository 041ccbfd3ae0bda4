// The font dialog of the content and the result list: family, size and
// colour, preset from the settings and given back with the character set
// it was preset with. Bold and italic are not offered: no setting keeps
// them, and a choice the program would drop must not be made.
#pragma once

#include <QColor>
#include <QDialog>
#include <functional>

#include "app/main_window_port.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace mireth::qt {

class NumberField;

class FontColorDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FontColorDialog(const app::FontChoice& initial, QWidget* parent = nullptr);

  // What the dialog shows now; the size limited to what a font can have.
  app::FontChoice Choice() const;

  QLineEdit* FamilyEdit() const { return family_edit_; }
  QListWidget* FamilyList() const { return family_list_; }
  NumberField* SizeField() const { return size_field_; }
  QPushButton* ColorButton() const { return color_button_; }
  QLabel* Sample() const { return sample_; }

  // Asks for a colour instead of the colour dialog (tests); false cancels.
  std::function<bool(QColor& color)> color_picker;

  static constexpr int kMinSize = 1;
  static constexpr int kMaxSize = 200;

 private:
  void SetColor(const QColor& c);
  void PickColor();
  void FamilyTyped(const QString& text);
  void UpdateSample();

  QLineEdit* family_edit_;
  QListWidget* family_list_;
  NumberField* size_field_;
  QListWidget* size_list_;
  QPushButton* color_button_;
  QLabel* sample_;
  QColor color_;
  int32_t charset_;
};

}  // namespace mireth::qt
