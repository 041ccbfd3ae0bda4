/*
 * Builds a dialog that picks a font family, a point size and a colour, preset from a FontChoice
 * and handed back by Choice(). Typing in the family edit moves the family list to a matching name,
 * and choosing a preset size writes it into the size field. Each change to the edit, the size
 * field or the colour redraws the sample label. The colour is held in color_ and set only through
 * SetColor, while the charset is kept from the preset and returned unchanged.
 */
#include "qt/font_dialog.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "qt/gbk_qt.h"
#include "qt/number_field.h"
#include "qt/qt_canvas.h"

namespace mireth::qt {
namespace {

// Qt's own words for the parts of a font dialog, in the language its
// translations give.
QString QtText(const char* context, const char* text) {
  return QCoreApplication::translate(context, text);
}

// Preset sizes for the list; the field still takes any size from kMinSize to kMaxSize, and a
// preset size not listed here leaves the list with no current item.
constexpr int kSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

}  // namespace

FontColorDialog::FontColorDialog(const app::FontChoice& initial, QWidget* parent)
    : QDialog(parent), charset_(initial.charset) {
  setWindowTitle(QtText("QFontDialog", "Select Font"));
  auto* grid = new QGridLayout;

  auto* family_label = new QLabel(QtText("QFontDialog", "&Font"), this);
  family_edit_ = new QLineEdit(this);
  family_list_ = new QListWidget(this);
  family_list_->addItems(QFontDatabase::families());
  family_label->setBuddy(family_edit_);
  grid->addWidget(family_label, 0, 0);
  grid->addWidget(family_edit_, 1, 0);
  grid->addWidget(family_list_, 2, 0);

  auto* size_label = new QLabel(QtText("QFontDialog", "&Size"), this);
  size_field_ = new NumberField(this);
  size_field_->SetLimits(kMinSize, kMaxSize);
  size_list_ = new QListWidget(this);
  for (int s : kSizes) size_list_->addItem(QString::number(s));
  size_list_->setMaximumWidth(80);
  size_label->setBuddy(size_field_);
  grid->addWidget(size_label, 0, 1);
  grid->addWidget(size_field_, 1, 1);
  grid->addWidget(size_list_, 2, 1);
  grid->setColumnStretch(0, 1);

  color_button_ = new QPushButton(QtText("QColorDialog", "Select Color"), this);
  color_button_->setAutoDefault(false);
  grid->addWidget(color_button_, 3, 0, 1, 2, Qt::AlignLeft);

  auto* sample_box = new QGroupBox(QtText("QFontDialog", "Sample"), this);
  auto* sample_layout = new QVBoxLayout(sample_box);
  sample_ = new QLabel(QStringLiteral("AaBbYyZz 佛陀 悉昙 Ā ś ṃ"), sample_box);
  sample_->setAlignment(Qt::AlignCenter);
  sample_->setMinimumHeight(60);
  sample_layout->addWidget(sample_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid, 1);
  outer->addWidget(sample_box);
  outer->addWidget(buttons);

  connect(family_edit_, &QLineEdit::textEdited, this, &FontColorDialog::FamilyTyped);
  connect(family_list_, &QListWidget::currentTextChanged, this, [this](const QString& t) {
    // The edit takes the list's text only while the list has focus, so the constructor's own
    // selection does not replace the preset's spelling (matched ignoring case) with the list's.
    if (!t.isEmpty() && family_edit_->text() != t && family_list_->hasFocus())
      family_edit_->setText(t);
    UpdateSample();
  });
  connect(family_edit_, &QLineEdit::textChanged, this, [this] { UpdateSample(); });
  connect(size_list_, &QListWidget::currentTextChanged, this, [this](const QString& t) {
    if (!t.isEmpty()) size_field_->setValue(t.toInt());
  });
  connect(size_field_, &QSpinBox::valueChanged, this, [this] { UpdateSample(); });
  connect(color_button_, &QPushButton::clicked, this, &FontColorDialog::PickColor);

  const QString family = GbkToQString(initial.name);
  family_edit_->setText(family);
  // MatchFixedString ignores case, so a preset such as "arial" still selects "Arial" while the
  // edit keeps "arial".
  const QList<QListWidgetItem*> found = family_list_->findItems(family, Qt::MatchFixedString);
  if (!found.isEmpty()) family_list_->setCurrentItem(found.front());
  size_field_->setValue(initial.size);
  const QList<QListWidgetItem*> size =
      size_list_->findItems(QString::number(initial.size), Qt::MatchExactly);
  if (!size.isEmpty()) size_list_->setCurrentItem(size.front());
  // SetColor runs UpdateSample again, now with the preset colour, after the earlier redraws
  // triggered by setText and setValue.
  SetColor(ToQColor(static_cast<docview::TColor>(initial.color), palette()));
  resize(460, 380);
}

app::FontChoice FontColorDialog::Choice() const {
  app::FontChoice f;
  f.name = QStringToGbk(family_edit_->text().trimmed());
  f.size = std::clamp(size_field_->value(), kMinSize, kMaxSize);
  // Red goes in the low byte and alpha is dropped: red 0x12, green 0x34, blue 0x56 packs to
  // 0x563412.
  f.color = color_.red() | (color_.green() << 8) | (color_.blue() << 16);
  f.charset = charset_;
  return f;
}

void FontColorDialog::SetColor(const QColor& c) {
  color_ = c;
  QPixmap swatch(16, 16);
  swatch.fill(c);
  QPainter p(&swatch);
  p.setPen(palette().color(QPalette::WindowText));
  // The outline keeps the swatch visible even when the chosen colour matches the button's
  // background.
  p.drawRect(0, 0, 15, 15);
  p.end();
  color_button_->setIcon(QIcon(swatch));
  UpdateSample();
}

void FontColorDialog::PickColor() {
  QColor c = color_;
  bool ok;
  // The hook edits a copy of the current colour, and returning false leaves color_ as it was;
  // QColorDialog instead signals a cancel with an invalid colour.
  if (color_picker) {
    ok = color_picker(c);
  } else {
    c = QColorDialog::getColor(color_, this);
    ok = c.isValid();
  }
  if (ok) SetColor(c);
}

void FontColorDialog::FamilyTyped(const QString& text) {
  // The list follows the typing to the first family that starts with it.
  for (int i = 0; i < family_list_->count(); ++i) {
    // Empty text matches every entry, so clearing the edit selects the first row.
    if (family_list_->item(i)->text().startsWith(text, Qt::CaseInsensitive)) {
      // Blocking the list's signals keeps its currentTextChanged handler from running, so the
      // user's half-typed text is not overwritten; the sample still redraws through textChanged.
      QSignalBlocker block(family_list_);
      family_list_->setCurrentRow(i);
      family_list_->scrollToItem(family_list_->item(i));
      break;
    }
  }
}

void FontColorDialog::UpdateSample() {
  // The family is trimmed and the size clamped in the same way as in Choice, so the sample shows
  // what Choice would return.
  QFont f(family_edit_->text().trimmed());
  f.setPointSize(std::clamp(size_field_->value(), kMinSize, kMaxSize));
  sample_->setFont(f);
  QPalette p = sample_->palette();
  p.setColor(QPalette::WindowText, color_);
  sample_->setPalette(p);
}

}  // namespace mireth::qt
