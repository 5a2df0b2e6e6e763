#pragma once
#include <memory>
#include <string>

class QFileDialog;
class QWidget;

namespace twrt {

// The program's file dialog over `folder` for a filter in Qt's form ("条件ファイル（*.sim） (*.sim)"): the
// list of file types shows each description only, the patterns in ASCII brackets stay hidden.
std::unique_ptr<QFileDialog> NewFileDialog(QWidget* parent, const std::string& title, const std::string& folder,
                                           const std::string& filter, bool save);
// The program's folder dialog over `folder`: folders only, `title` as its caption.
std::unique_ptr<QFileDialog> NewFolderDialog(QWidget* parent, const std::string& title, const std::string& folder);

}  // namespace twrt
