// The main window's action list, menus, toolbar and the handlers of its actions.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "autovote/FormIpatNinshoCode.h"
#include "datalink/FormJVLink.h"
#include "datalink/FormNVLink.h"
#include "datalink/FormYosoOdds.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/FormAbout.h"
#include "frame/FormDelete.h"
#include "frame/FormOptionSetting.h"
#include "app/FormMain.h"
#include "frame/FormProgress.h"
#include "frame/FormWebOpen.h"
#include "frame/UnitChildWindow.h"
#include "frame/UnitFormUtility.h"
#include "frame/UnitGeneral.h"
#include "platform/DataLink.h"
#include "platform/Dialogs.h"
#include "platform/ResultCodes.h"

using namespace twrt;

namespace {

constexpr const char* kTag = "メインフォーム";
// Upper bound on the child windows one configuration broadcast walks through in
// actBroadcastConfigChangeExecute; skipped windows count towards it too.
constexpr int kMaxChildren = 256;

QString q(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// The search runs by object name through all descendants, so menu items are found as well as
// actions. Names must therefore stay unique across both: the action list uses the "act" prefix and
// the menu items use "mnu".
QAction* TfrmMain::Act(const std::string& name) const { return findChild<QAction*>(QString::fromStdString(name)); }

// The action is owned by the window and found later through Act by its object name. With a
// handler, triggering runs it inside RunHandler; without one, the action starts disabled.
QAction* TfrmMain::AddAction(const char* name, const char* caption, void (TfrmMain::*handler)(),
                             const char* operation) {
  auto* a = new QAction(q(caption), this);
  a->setObjectName(name);
  if (handler) {
    // Copied into a string so the lambda owns its text; a null operation becomes an empty string,
    // which means no log line for this action.
    const std::string op = operation ? operation : "";
    connect(a, &QAction::triggered, this, [this, handler, op] {
      RunHandler([&] {
        // Written before the handler runs, so the start of the operation is on record even when
        // the handler then fails.
        if (!op.empty() && ErrorLog) ErrorLog->AddTagLog(kTag, op);
        (this->*handler)();
      });
    });
  } else {
    // Connected by the window that carries it out.
    a->setEnabled(false);
  }
  return a;
}

// The item is a second QAction that forwards its click to the named action, so the handler and its
// log line exist once. The action must already exist, because its text, tool tip and enabled state
// are copied here: BuildActions has to run before BuildMenus.
QAction* TfrmMain::AddItem(QMenu* menu, const char* name, const char* action) {
  QAction* act = Act(action);
  auto* item = menu->addAction(act->text());
  item->setObjectName(name);
  // SetChildFactory finds the items of an action by this property.
  item->setProperty("action", action);
  item->setToolTip(act->toolTip());
  item->setEnabled(act->isEnabled());
  connect(item, &QAction::triggered, act, &QAction::trigger);
  // The link works in one direction: disabling the action disables the item, but enabling the
  // action leaves the item as it is. Code that enables an action has to enable its items too, as
  // SetChildFactory does.
  connect(act, &QAction::changed, item, [item, act] {
    if (!act->isEnabled()) item->setEnabled(false);
  });
  return item;
}

// Creates the actions that the menus, the toolbar and SetChildFactory look up by name, so it has
// to come before all of them. Entries without a last argument run without a start line in the
// event log.
void TfrmMain::BuildActions() {
  AddAction("actTerminate", "終了(&X)", &TfrmMain::actTerminateExecute);
  AddAction("actJvImport", "中央競馬データのインポート(&J)", &TfrmMain::actJvImportExecute,
            "「JV-Dataインポート」起動");
  AddAction("actNvImport", "地方競馬データのインポート(&N)", &TfrmMain::actNvImportExecute,
            "「地方競馬ＤＡＴＡデータインポート」起動");
  AddAction("actJvLinkProperties", "JV-Linkのプロパティ(&V)", &TfrmMain::actJvLinkPropertiesExecute,
            "「JV-Linkプロパティ」起動");
  AddAction("actNvLinkProperties", "UmaConnのプロパティ(&X)", &TfrmMain::actNvLinkPropertiesExecute,
            "「UmaConnプロパティ」起動");
  AddAction("actBakenSimulationShow", "馬券シミュレーション(&B)", &TfrmMain::actBakenSimulationShowExecute,
            "「馬券購入シミュレーション」起動");
  AddAction("actShushiKanriShow", "投票履歴(&L)", &TfrmMain::actShushiKanriShowExecute, "「投票履歴」起動");
  AddAction("actAutoHandleShow", "自動運転(&A)", &TfrmMain::actAutoHandleShowExecute, "「自動運転」起動");
  AddAction("actRakutenNyukin", "楽天入金(&A)", &TfrmMain::actRakutenNyukinExecute, "「楽天入金」起動");
  AddAction("actIpatNinshoCodeShow", "IPAT認証コード設定(&I)", &TfrmMain::actIpatNinshoCodeShowExecute,
            "「IPAT認証コード」起動");
  AddAction("actRakutenAccountChange", "楽天アカウント変更(&R)", &TfrmMain::actRakutenAccountChangeExecute);
  AddAction("actOptionSettingShow", "オプション(&O)...", &TfrmMain::actOptionSettingShowExecute,
            "「オプション設定」起動");
  AddAction("actAboutShow", "TURFWRIGHTのバージョン情報(&A)...", &TfrmMain::actAboutShowExecute,
            "「バージョン情報」起動");
  AddAction("actBroadcastConfigChange", "設定変更の即時反映", &TfrmMain::actBroadcastConfigChangeExecute);
  AddAction("actJVDeleteCache", "JV-Linkキャッシュ削除(&Y)", &TfrmMain::actJVDeleteCacheExecute);
  AddAction("actNVDeleteCache", "UmaConnキャッシュ削除(&Z)", &TfrmMain::actNVDeleteCacheExecute);
  AddAction("actCompactDB", "データベース最適化(&C)", &TfrmMain::actCompactDBExecute, "「DB最適化」起動");
  AddAction("actDeleteRecord", "レコード削除(&D)", &TfrmMain::actDeleteRecordExecute, "「レコード削除」起動");
  AddAction("actFormYosoOdds", "専門紙確率データのインポート（無料） (&D)", &TfrmMain::actFormYosoOddsExecute,
            "「中央競馬予想オッズインポート」起動");
  // No handler is given, so AddAction leaves it disabled.
  AddAction("actSokuPatNyukin", "即PAT入金(&N)");

  // Web pages: a fixed address opened in the browser.
  for (auto [name, caption, url] :
       {std::tuple{"actWebHelp", "操作説明ページ(&H)", kWebHelpUrl},
        std::tuple{"actWebOpenChihouKeibaData", "地方競馬DATA(&C)", kChihouKeibaDataUrl},
        std::tuple{"actWebOpenInetIDNyuryoku", "INET-ID 入力画面を開く(&N)", kInetIDNyuryokuUrl}}) {
    auto* a = new TWebOpenAction(q(caption), url, this);  // opens its address when triggered
    a->setObjectName(name);
  }
  Act("actWebHelp")->setToolTip(q("オンラインヘルプ"));

  // These three open child windows, and ShowChild can make none until a factory is registered.
  // SetChildFactory enables each one when its factory arrives.
  for (const char* name : {"actBakenSimulationShow", "actShushiKanriShow", "actAutoHandleShow"})
    Act(name)->setEnabled(false);
  Act("actBakenSimulationShow")->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  Act("actShushiKanriShow")->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  Act("actAutoHandleShow")->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
}

// Builds the menu bar and toolbar from existing actions; menus and items appear in the order of
// the calls. Each AddItem call pairs an item name with the action it triggers.
void TfrmMain::BuildMenus() {
  auto* bar = menuBar();
  bar->setObjectName("mnuMain");
  auto menu = [bar](const char* name, const char* caption) {
    QMenu* m = bar->addMenu(q(caption));
    m->setObjectName(name);
    return m;
  };
  QMenu* file = menu("mnuFile", "ファイル(&F)");
  AddItem(file, "mnuTerminate", "actTerminate");

  mnuMainStart_ = menu("mnuMainStart", "スタート(&S)");
  AddItem(mnuMainStart_, "mnuBakenSimulation", "actBakenSimulationShow");
  AddItem(mnuMainStart_, "mnuShushiKanri", "actShushiKanriShow");
  AddItem(mnuMainStart_, "mnuAutoHandle", "actAutoHandleShow");

  QMenu* data = menu("mnuData", "データ(&D)");
  AddItem(data, "mnuJVImport", "actJvImport");
  AddItem(data, "mnuNVImport", "actNvImport");

  QMenu* tools = menu("mnuTool", "ツール(&T)");
  AddItem(tools, "mnuJvLinkProperties", "actJvLinkProperties");
  AddItem(tools, "mnuNvLinkProperties", "actNvLinkProperties");
  tools->addSeparator();
  AddItem(tools, "mnuJVDeleteCache", "actJVDeleteCache");
  AddItem(tools, "mnuNVDeleteCache", "actNVDeleteCache");
  tools->addSeparator();
  AddItem(tools, "mnuWebOpenInetIDNyuryoku", "actWebOpenInetIDNyuryoku");
  AddItem(tools, "mnuRakutenNyukin", "actRakutenNyukin");
  AddItem(tools, "mnuIpatNinshoCode", "actIpatNinshoCodeShow");
  AddItem(tools, "mnuRakutenNinshoCode", "actRakutenAccountChange");
  tools->addSeparator();
  AddItem(tools, "mnuOptionSetting", "actOptionSettingShow");

  mnuWindow_ = menu("mnuWindow", "ウィンドウ(&W)");
  auto* tileH = mnuWindow_->addAction(q("上下に並べて表示(&H)"));
  tileH->setObjectName("mnuTileHorizontal");
  connect(tileH, &QAction::triggered, this, [this] { RunHandler([this] { TileChildren(true); }); });
  auto* tileV = mnuWindow_->addAction(q("左右に並べて表示(&T)"));
  tileV->setObjectName("mnuTileVertical");
  connect(tileV, &QAction::triggered, this, [this] { RunHandler([this] { TileChildren(false); }); });
  mnuWindow_->addSeparator();
  // The list of open windows is rebuilt each time the menu is about to open, so titles and the
  // check mark are current without tracking every window. The entries are appended below the
  // separator added just above.
  ConnectHandler(mnuWindow_, &QMenu::aboutToShow, this, &TfrmMain::RebuildWindowList);

  QMenu* help = menu("mnuHelp", "ヘルプ(&H)");
  AddItem(help, "mnuWebHelp", "actWebHelp");
  AddItem(help, "mnuWebOpenChihouKeibaData", "actWebOpenChihouKeibaData");
  help->addSeparator();
  AddItem(help, "mnuAbout", "actAboutShow");

  toolbarMain_ = addToolBar(q("toolbarMain"));
  toolbarMain_->setObjectName("toolbarMain");
  toolbarMain_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (auto [name, action] :
       {std::pair{"btnBakenSimulation", "actBakenSimulationShow"}, std::pair{"btnShushiKanri", "actShushiKanriShow"},
        std::pair{"btnAutoHandle", "actAutoHandleShow"}}) {
    auto* b = new QToolButton(toolbarMain_);
    b->setObjectName(name);
    // As its default action, the button follows the action's text, icon and enabled state in both
    // directions. Unlike a menu item, it needs no separate enabling in SetChildFactory.
    b->setDefaultAction(Act(action));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // 144 pixels, or what the whole caption needs beside its icon in the program's font.
    b->setMinimumWidth(144);
    // The size hint acts as the lower limit, so a caption wider than the minimum width widens the
    // button and is not cut.
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    toolbarMain_->addWidget(b);
  }
}

// Replaces the window entries at the end of the menu and leaves the two tiling items and the
// separator alone. Entries are told apart by the "windowEntry" property, which reads as false on
// items that never had it set.
void TfrmMain::RebuildWindowList() {
  const auto actions = mnuWindow_->actions();
  for (QAction* a : actions)
    if (a->property("windowEntry").toBool()) {
      // Removal takes the entry out of the menu at once, while deleteLater leaves the object alive
      // until control is back in the event loop.
      mnuWindow_->removeAction(a);
      a->deleteLater();
    }
  int n = 0;
  for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
    // The ampersand makes the number the access key: the second window, titled "ABC", becomes "&2
    // ABC".
    auto* a = mnuWindow_->addAction(QString("&%1 %2").arg(++n).arg(sub->windowTitle()));
    a->setProperty("windowEntry", true);
    a->setCheckable(true);
    a->setChecked(sub == mdiArea_->activeSubWindow());
    connect(a, &QAction::triggered, this, [this, sub] { RunHandler([&] { mdiArea_->setActiveSubWindow(sub); }); });
  }
}

// Divides the child area evenly among the windows that are visible and not minimised; hidden and
// minimised ones keep their place and take no share. With none left it returns early, which also
// keeps the divisions below from dividing by zero.
void TfrmMain::TileChildren(bool horizontal) {
  QList<QMdiSubWindow*> shown;
  for (QMdiSubWindow* sub : mdiArea_->subWindowList())
    if (sub->isVisible() && !sub->isMinimized()) shown.append(sub);
  if (shown.isEmpty()) return;
  const QRect area = mdiArea_->viewport()->rect();
  const int n = static_cast<int>(shown.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* sub = shown[i];
    // A maximised window has to return to its normal state first, or the tile's geometry would not
    // be what it shows.
    sub->showNormal();
    // A tile is no size of the window's own: closed while tiled, it stores the one it had before.
    if (horizontal) {
      // Integer division leaves a remainder, and the last tile takes it. With a height of 500 and
      // three windows, h is 166: the tiles start at 0, 166 and 332, and the last is 168 high, so
      // no strip stays uncovered.
      const int h = area.height() / n;
      SetPlacedGeometry(*sub, QRect(0, i * h, area.width(), i + 1 == n ? area.height() - i * h : h));
    } else {
      const int w = area.width() / n;
      SetPlacedGeometry(*sub, QRect(i * w, 0, i + 1 == n ? area.width() - i * w : w, area.height()));
    }
  }
}

// Registers or replaces the factory for a child window name; a window already open is not touched.
// BuildActions must have run, since the action is used without a null check. Menu items built
// later are covered too, because AddItem copies the enabled state.
void TfrmMain::SetChildFactory(const std::string& name, ChildFactory factory) {
  childFactories_[name] = std::move(factory);
  // A name outside these three is still registered and works through ShowChild, but no action is
  // enabled for it.
  const char* action = name == "frmBakenSimulation" ? "actBakenSimulationShow"
                       : name == "frmShushiKanri"   ? "actShushiKanriShow"
                       : name == "frmAutoHandle"    ? "actAutoHandleShow"
                                                    : nullptr;
  if (action) {
    Act(action)->setEnabled(true);
    // Enabling the action does not reach its menu items, so each item carrying this action's name
    // is enabled here.
    for (QAction* item : findChildren<QAction*>())
      if (item->property("action").toString() == action) item->setEnabled(true);
  }
}

// Keeps one window per name: an open one is restored, shown and activated, and the factory is
// called only when the search finds none. The result is nullptr when no factory is registered or
// the factory returns no widget.
QMdiSubWindow* TfrmMain::ShowChild(const std::string& name) {
  const QString qname = QString::fromStdString(name);
  for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
    const QWidget* form = ChildForm(sub);
    // The name is set on the form inside the view, not on the subwindow, so both are compared.
    if (sub->objectName() == qname || (form && form->objectName() == qname)) {
      if (sub->isMinimized()) sub->showNormal();
      sub->show();
      mdiArea_->setActiveSubWindow(sub);
      return sub;
    }
  }
  auto it = childFactories_.find(name);
  if (it == childFactories_.end()) return nullptr;
  QWidget* w = it->second(*this);
  if (!w) return nullptr;
  w->setObjectName(qname);
  // With this set on the form and on its subwindow, closing destroys them instead of hiding them.
  // The next ShowChild then builds a fresh window through the factory.
  w->setAttribute(Qt::WA_DeleteOnClose);
  QMdiSubWindow* sub = mdiArea_->addSubWindow(new TChildView(w));
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // The new window opens in its own state and size, also while another one is maximised.
  mdiArea_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
  sub->show();
  // Maximising follows the user's setting alone, which is why the automatic maximising on
  // activation stays off until the window is active. The option is switched back afterwards for
  // ordinary changes between windows.
  if (Config && Config->ChildFormMaximize && !sub->isMaximized()) sub->showMaximized();
  mdiArea_->setActiveSubWindow(sub);
  mdiArea_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, false);
  if (QWidget* first = FirstControl(*w)) first->setFocus(Qt::OtherFocusReason);
  return sub;
}

void TfrmMain::actTerminateExecute() {
  // Closing the window runs the whole shutdown, so nothing of this run is lost.
  close();
}

// The simulation and automatic mode windows exclude each other: this handler refuses while the
// other is open, and actAutoHandleShowExecute makes the mirrored check.
void TfrmMain::actBakenSimulationShowExecute() {
  if (IsFormOpen("frmAutoHandle")) {
    dialogs().message(MsgType::Error, "馬券シミュレーション画面を起動するには自動運転画面を閉じてください。");
    return;
  }
  ShowChild("frmBakenSimulation");
}

// Handlers reach the import window through here, so even opening the link's properties creates it,
// hidden, when needed. The callback is set on every call, which lets the window report a
// configuration change to the main window however it came to exist.
TfrmJVLink* TfrmMain::JVLinkForm() {
  TfrmJVLink* f = EnsureJVLinkForm(this);
  f->SetBroadcastConfigChange([this] { actBroadcastConfigChangeExecute(); });
  return f;
}

TfrmNVLink* TfrmMain::NVLinkForm() {
  TfrmNVLink* f = EnsureNVLinkForm(this);
  f->SetBroadcastConfigChange([this] { actBroadcastConfigChangeExecute(); });
  return f;
}

namespace {

// Showing alone may leave an already visible window behind others, so it is also raised and given
// the focus.
void showImportWindow(QWidget* f) {
  f->show();
  f->raise();
  f->activateWindow();
}

}  // namespace

void TfrmMain::actJvImportExecute() { showImportWindow(JVLinkForm()); }

void TfrmMain::actNvImportExecute() { showImportWindow(NVLinkForm()); }

void TfrmMain::actJvLinkPropertiesExecute() {
  // Without a link module the command does nothing.
  if (auto* link = JVLinkForm()->JVLinkModule()) link->settingsDialog();
}

void TfrmMain::actNvLinkPropertiesExecute() {
  if (auto* link = NVLinkForm()->NVLinkModule()) link->settingsDialog();
}

// The deposit's result is not shown.
void TfrmMain::actRakutenNyukinExecute() { NVLinkForm()->RakutenNyukin(); }

// The link's own account form.
void TfrmMain::actRakutenAccountChangeExecute() { NVLinkForm()->RakutenLogin("show", "form"); }

void TfrmMain::actShushiKanriShowExecute() { ShowChild("frmShushiKanri"); }

// Decides whether a configured path may have its contents deleted, so each doubt ends in an empty
// result. Relative paths are refused because their meaning would depend on the current directory.
std::string ResolveCacheFolder(const std::string& saveFolder) {
  namespace fs = std::filesystem;
  if (saveFolder.empty() || saveFolder.front() != '/') return {};
  std::error_code ec;
  // symlink_status looks at the link itself, whereas is_directory would follow it and accept a
  // link to a folder.
  if (fs::is_symlink(fs::symlink_status(saveFolder, ec)) || !fs::is_directory(saveFolder, ec)) return {};
  // The comparisons below need the resolved path. With HOME at /home/u, the setting
  // "/home/u/data/.." resolves to /home/u and is refused, although the texts differ.
  const fs::path folder = fs::canonical(saveFolder, ec);
  if (ec || folder == "/") return {};
  if (const char* home = std::getenv("HOME"); home && *home) {
    // HOME is resolved as well, so a home folder reached through a link still compares equal to
    // the resolved save folder.
    const fs::path h = fs::weakly_canonical(home, ec);
    if (!ec && folder == h) return {};
  }
  return folder.string();
}

// Nothing is deleted until the path has been resolved and the user has answered Yes to a question
// that shows the resolved folder. Only the contents of its "data" and "cache" subfolders are
// cleared; other files in the save folder stay.
void TfrmMain::DeleteLinkCache(const std::string& linkName, const std::string& saveFolder) {
  const std::string folder = ResolveCacheFolder(saveFolder);
  if (folder.empty()) {
    dialogs().message(MsgType::Warning, linkName + "キャッシュファイル保存場所が見つかりません");
    return;
  }
  if (dialogs().message(MsgType::Confirmation,
                        linkName + "のキャッシュファイルを全て削除します。\r\nよろしいですか？\r\n\r\n" + folder,
                        MsgButtons::YesNo) != MsgResult::Yes)
    return;
  try {
    if (frmProgress) frmProgress->ShowProgress("キャッシュファイル削除中", false, false);
    ClearFolder(folder + "/data");
    ClearFolder(folder + "/cache");
    if (frmProgress) frmProgress->close();
    dialogs().message(MsgType::Information, linkName + "キャッシュファイルの削除完了");
  } catch (...) {
    // The progress window is closed on this path too, before the message, so a failed deletion
    // does not leave it on screen. The exception ends here and the user gets a warning.
    if (frmProgress) frmProgress->close();
    dialogs().message(MsgType::Warning, linkName + "キャッシュファイルの削除に失敗しました");
  }
}

void TfrmMain::actJVDeleteCacheExecute() {
  TfrmJVLink* f = JVLinkForm();
  // An empty save path ends in the not-found warning of DeleteLinkCache, before any question is
  // asked.
  DeleteLinkCache("JV-Link", f ? f->GetSavePath() : std::string());
}

void TfrmMain::actNVDeleteCacheExecute() {
  TfrmNVLink* f = NVLinkForm();
  DeleteLinkCache("UmaConn", f ? f->GetSavePath() : std::string());
}

void TfrmMain::actAutoHandleShowExecute() {
  if (IsFormOpen("frmBakenSimulation")) {
    dialogs().message(MsgType::Error, "自動運転画面を起動するには馬券シミュレーション画面を閉じてください。");
    return;
  }
  // Read before ShowChild, because afterwards the window is open in either case. Only a newly made
  // window is moved to the top left corner; one already open keeps the place the user gave it.
  const bool existed = IsFormOpen("frmAutoHandle");
  QMdiSubWindow* sub = ShowChild("frmAutoHandle");
  if (sub && !existed) sub->move(0, 0);
}

void TfrmMain::actAboutShowExecute() {
  auto* about = new TfrmAbout(this);
  about->exec();
  delete about;
}

void TfrmMain::actIpatNinshoCodeShowExecute() {
  auto* f = new TfrmIpatNinshoCode(this);
  f->exec();
  delete f;
}

void TfrmMain::actOptionSettingShowExecute() {
  if (!Config) return;
  auto* options = new TfrmOptionSetting(*Config, this);
  // Open windows are told of the new settings only when the dialog was accepted; cancelling
  // broadcasts nothing.
  if (options->exec() == QDialog::Accepted) actBroadcastConfigChangeExecute();
  delete options;
}

// Applies changed settings without a restart: first to the main window's toolbar and menus, then
// to the open simulation and automatic mode windows. It is called after the option dialog and by
// both import windows through their callbacks.
void TfrmMain::actBroadcastConfigChangeExecute() {
  ApplyMainLayout();
  const auto children = mdiArea_->subWindowList();
  int n = 0;
  for (QMdiSubWindow* sub : children) {
    if (++n > kMaxChildren) break;
    QWidget* w = ChildForm(sub);
    if (!w) continue;
    const QString name = w->objectName();
    if (name != "frmBakenSimulation" && name != "frmAutoHandle") continue;
    // The cast asks the form itself whether it takes configuration changes; one that does not
    // implement the interface is passed over.
    if (auto* aware = dynamic_cast<TConfigChangeAware*>(w)) aware->ConfigChanged();
  }
}

// Compacts each configured database file in turn after the user agreed. The shared connections are
// closed for the whole run and reopened on success, on failure and after an exception, since the
// rest of the program works through them.
void TfrmMain::actCompactDBExecute() {
  if (dialogs().message(
          MsgType::Confirmation,
          "データベース最適化を行います。\r\nよろしいですか？\r\n\r\n※ 実行中の処理を全て終了させて下さい。\r\n"
          "※ 数分～数十分を要する場合があります。",
          MsgButtons::YesNo) != MsgResult::Yes)
    return;
  auto closeProgress = [] {
    if (frmProgress) frmProgress->close();
  };
  // Catches and logs a standard exception itself, because it also runs inside the catch block
  // below, where a failed reopening would otherwise skip closing the progress window and resetting
  // the cursor.
  auto reopen = [] {
    try {
      dmdHL->OpenAllConnections();
    } catch (const std::exception& e) {
      if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, "メインフォーム - DB最適化", twrt::errorText(e), "");
    }
  };
  try {
    if (frmProgress) frmProgress->ShowProgress("データベース最適化実行中", false, false);
    QApplication::processEvents();
    // Held in an optional so the busy cursor can be ended before a message box appears, rather
    // than at the end of the block.
    std::optional<BusyCursor> busy;
    busy.emplace();
    dmdHL->CloseAllConnections();
    for (const std::string& file : Config->DBFileName) {
      // The first failure ends the run. With three files and the second failing, the first is
      // already compacted and the third is not touched; the message names the second.
      if (CompactDB(Config->DBPath + file) != rc::Ok) {
        closeProgress();
        busy.reset();
        QApplication::processEvents();
        WaitWithMessages(600);
        dialogs().message(MsgType::Error,
                          "データベースの最適化に失敗しました\r\n\r\nデータベース : " + Config->DBPath + file);
        reopen();
        return;
      }
    }
    QApplication::processEvents();
    closeProgress();
    busy.reset();
    WaitWithMessages(600);
    while (frmProgress && frmProgress->isVisible()) WaitWithMessages(100);
    QApplication::processEvents();
    dialogs().message(MsgType::Information, "データベースの最適化を完了しました");
    reopen();
  } catch (...) {
    reopen();
    closeProgress();
    // The exception may have come at any step, so the cursor is reset here whatever state the run
    // had reached.
    resetCursor();
  }
}

// The deletion form works on the shared data module by reference, so it cannot be opened without
// one.
void TfrmMain::actDeleteRecordExecute() {
  if (!dmdHL) return;
  auto* form = new TfrmDelete(*dmdHL, this);
  form->exec();
  delete form;
}

void TfrmMain::actFormYosoOddsExecute() {
  if (!Config || !dmdHL) return;
  auto* form = new TfrmYosoOdds(this);
  form->exec();
  delete form;
}
