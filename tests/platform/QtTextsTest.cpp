#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <filesystem>
#include <string>

#include "platform/FileDialog.h"
#include "platform/QtTexts.h"
#include "support/TempHome.h"

using namespace twrt;
using namespace twrt::test;

namespace {

QString qtFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

std::string tr(const QtTexts& t, const char* context, const char* source, const char* disambiguation = nullptr) {
  return t.translate(context, source, disambiguation).toStdString();
}

// Installed in the application for its lifetime.
struct Installed {
  QtTexts& texts;
  explicit Installed(QtTexts& t) : texts(t) { QCoreApplication::installTranslator(&texts); }
  ~Installed() { QCoreApplication::removeTranslator(&texts); }
};

}  // namespace

// The kinds the file-icon provider gives, which Qt's Japanese file lacks, read in Japanese; Qt's own
// translations stay as they are.
TEST(QtTexts, JapaneseFillsWhatQtsFileLacks) {
  QtTexts ja;
  ASSERT_TRUE(ja.load(QLocale(QLocale::Japanese, QLocale::Japan), "qtbase", "_", qtFolder()));
  EXPECT_FALSE(ja.isEmpty());
  struct Case {
    const char* context;
    const char* source;
    const char* disambiguation;
    const char* japanese;
  } cases[] = {
      {"QAbstractFileIconProvider", "Folder", "All other platforms", "フォルダ"},
      {"QAbstractFileIconProvider", "Folder", nullptr, "フォルダ"},
      {"QAbstractFileIconProvider", "File", nullptr, "ファイル"},
      {"QAbstractFileIconProvider", "Drive", nullptr, "ドライブ"},
      {"QAbstractFileIconProvider", "Shortcut", "All other platforms", "ショートカット"},
      {"QAbstractFileIconProvider", "Unknown", nullptr, "不明"},
      {"QFileDialog", "Directory:", nullptr, "ディレクトリ:"},
      {"QPlatformTheme", "Cancel", nullptr, "キャンセル"},
  };
  for (const Case& c : cases) EXPECT_EQ(tr(ja, c.context, c.source, c.disambiguation), c.japanese) << c.source;
  // A text nobody translates stays untranslated.
  EXPECT_EQ(tr(ja, "QAbstractFileIconProvider", "Nothing of Qt's"), "");
}

// Another language keeps Qt's own file as it is: no Japanese among its texts.
TEST(QtTexts, OtherLanguagesGetNoJapanese) {
  QtTexts de;
  ASSERT_TRUE(de.load(QLocale(QLocale::German, QLocale::Germany), "qtbase", "_", qtFolder()));
  EXPECT_NE(tr(de, "QAbstractFileIconProvider", "Folder", "All other platforms"), "フォルダ");
  EXPECT_EQ(tr(de, "QPlatformTheme", "Cancel"), "Abbrechen");
  QtTexts none;
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(tr(none, "QAbstractFileIconProvider", "Folder"), "");
}

// What the folder dialog shows for each entry: the provider's kind of a folder, through the application.
TEST(QtTexts, FolderKindThroughTheApplication) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/sub");
  const QFileInfo sub(QString::fromStdString(dir.path() + "/sub"));
  QtTexts ja;
  ASSERT_TRUE(ja.load(QLocale(QLocale::Japanese, QLocale::Japan), "qtbase", "_", qtFolder()));
  {
    Installed installed(ja);
    EXPECT_EQ(QAbstractFileIconProvider().type(sub).toStdString(), "フォルダ");
  }
  EXPECT_EQ(QAbstractFileIconProvider().type(sub).toStdString(), "Folder");
}

// The folder dialog carries the caption it is given and offers folders only.
TEST(FolderDialog, CaptionAndFoldersOnly) {
  TempDir dir;
  auto d = NewFolderDialog(nullptr, "UmaConnのデータフォルダを選択", dir.path());
  EXPECT_EQ(d->windowTitle().toStdString(), "UmaConnのデータフォルダを選択");
  EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(d->testOption(QFileDialog::ShowDirsOnly));
  EXPECT_EQ(d->directory().absolutePath().toStdString(),
            std::filesystem::canonical(dir.path()).string());
}
