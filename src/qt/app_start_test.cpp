// What the window program sets up before its window: Qt's own texts in
// Chinese, the icon, and how a failed start ends.
#include "qt/app_start.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTranslator>

#include "base/file.h"
#include "qt/font_dialog.h"
#include "qt/qt_test_app.h"
#include "testing/temp_dir.h"

namespace mireth::qt {
namespace {

TEST(AppStart, QtsOwnDialogsSpeakChinese) {
  QApplication& app = TestApp();
  QTranslator* t = InstallQtTranslations(app);
  ASSERT_NE(t, nullptr) << "Qt's translations (qt6-translations-l10n) are not in "
                        << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
  FontColorDialog font({"x", 9, 0, 1});
  EXPECT_EQ(font.windowTitle(), QStringLiteral("选择字体"));
  QCoreApplication::removeTranslator(t);
  delete t;
  QDialogButtonBox english(QDialogButtonBox::Cancel);
  EXPECT_EQ(english.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}

TEST(AppStart, TheIconIsThereWithoutAnInstalledTheme) {
  TestApp();
  QIcon icon = ProgramIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_FALSE(icon.pixmap(32, 32).isNull());
}

// A setting of the wrong type stops the start: its error is shown, and the
// process ends with exit code 0 without running the window.
TEST(AppStart, AFailedStartShowsItsErrorAndEndsWithZero) {
  TestApp();
  testing::TempDir dir;
  const std::string settings = dir / "config/Vesk/Mireth.reg";
  ASSERT_TRUE(MakeDir(dir / "config").ok() && MakeDir(dir / "config/Vesk").ok());
  ASSERT_TRUE(WriteFileAtomic(settings,
                              "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_CURRENT_USER\\Software\\Vesk\\Mireth]\n"
                              "\"FontName\"=dword:00000001\n")
                  .ok());
  app::StartOptions o{dir / "mireth", dir.path(), settings};
  QStringList errors;
  int code = RunMainWindow(o, [&](const QString& text) { errors << text; });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("FontName"))) << errors[0].toStdString();
}

}  // namespace
}  // namespace mireth::qt
