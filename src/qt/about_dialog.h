// The About box: version, maker and web address, and the machine's names.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace mireth::qt {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  AboutDialog(const std::string& version_text, QWidget* parent = nullptr);

  QLabel* VersionLabel() const { return label1_; }
  QLabel* WebLabel() const { return label2_; }
  QLabel* MakerLabel() const { return label3_; }
  QLabel* ComputerLabel() const { return label4_; }
  QLabel* UserLabel() const { return label5_; }
  QLabel* OsLabel() const { return label6_; }
  QPushButton* OkButton() const { return button1_; }

  // Told the address when the desktop could not open it.
  std::function<void(const QString& address)> on_open_failed;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QLabel* label1_;
  QLabel* label2_;
  QLabel* label3_;
  QLabel* label4_;
  QLabel* label5_;
  QLabel* label6_;
  QPushButton* button1_;
};

}  // namespace mireth::qt
