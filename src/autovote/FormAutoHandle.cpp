/*
 * Builds and drives the window of the automatic voting mode: an editor for betting conditions, the
 * list of stored conditions, the end conditions and the screen log. BuildControls makes the
 * widgets, then FormCreate creates the working objects in run_, wires their callbacks and loads
 * the stored data. A condition travels through run_->Joken: GetJokenFromForm reads the inputs into
 * it and its comma text goes into a list row, while SetJokenToForm takes the way back. SetRunState
 * locks the controls for a run or a simulation, and FormClose saves before FreeObjects drops run_.
 */
#include "autovote/FormAutoHandle.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <span>

#include "autovote/FormAutoHandleOption.h"
#include "autovote/FormDateInput.h"
#include "autovote/FormFukusuJoSentaku.h"
#include "datalink/FormJVLink.h"
#include "datalink/FormNVLink.h"
#include "engine/ClassRace.h"
#include "engine/ClassRaceCombo.h"
#include "engine/ClassSimulationJoken.h"
#include "forms/FormBakenSimulationSetting.h"
#include "forms/FrameChushutsuJoken.h"
#include "forms/UnitJokenControls.h"
#include "frame/UnitGridWidth.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/RightEdit.h"
#include "frame/UnitComboList.h"
#include "frame/UnitFocusKeeper.h"
#include "frame/UnitFormUtility.h"
#include "frame/UnitWheelScroll.h"
#include "frame/UnitGeneral.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/GridKeys.h"
#include "platform/ResultCodes.h"

using twrt::qstr;
using namespace twrt::joken;
using List = TAutoHandleJokenList;

namespace {

constexpr const char* kProcess = "自動運転 - ";
constexpr const char* kNoRaceDay = "自動運転\r\n本日以降のレースデータが取得されていません";
constexpr const char* kCloseRefused =
    "自動運転中は画面を閉じられません。「キャンセル」で終了してから閉じてください。";
constexpr const char* kJokenFilter = "条件ファイル（*.dat） (*.dat)";
constexpr const char* kSimFilter = "条件ファイル（*.sim） (*.sim)";
// Besides sizing the three status labels, these widths place the indicators in PlaceIndicators, so
// a change here moves both together.
constexpr int kPanelWidths[3] = {180, 160, 400};
// The first panel is 180 wide, and an indicator of 176 starting at x = 2 leaves two pixels free on
// either side.
constexpr int kIndicatorWidth = 176;
constexpr int kMinShuryoJokenHeight = 83;
constexpr int kShuryoJokenLogLines = 10;  // screen-log lines the panel shows at its default height
// Caps only the height that FormClose stores; the user may still drag the pane higher while the
// window is open.
constexpr int kMaxShuryoJokenHeight = 360;
constexpr int kShownJokenRows = 4;  // conditions the list shows at least when the window opens
constexpr int kShuryoJokenDigits = 10;  // 2,147,483,647 yen, the largest end condition
constexpr int kLastCentredColumn = 24;  // columns 1 to 24 are centred

// The id is what checkedId() returns for the group later, and the condition stores these ids for
// the style, the adjustment and the upper-amount rule. Renumbering a radio would therefore change
// the meaning of stored conditions.
QRadioButton* NewRadio(QWidget* parent, const char* name, const char* text, QButtonGroup* group, int id) {
  auto* r = new QRadioButton(qstr(text), parent);
  r->setObjectName(name);
  group->addButton(r, id);
  return r;
}

std::string Trimmed(const QLineEdit* e) { return e->text().trimmed().toStdString(); }

// The lines of the condition inputs on one pitch in all three columns: every line as high as the highest control
// of any line, lines one pixel apart, and what lies between two groups (frame, title) a whole number of pitches,
// so that a line below a row of one column cuts no control of another.
class TRowPitch {
 public:
  static constexpr int kGap = 1;  // between two lines

  // Takes the highest control found under `inputs` at this moment. Controls added or made higher
  // afterwards are not counted, so the object has to be made when the inputs are complete.
  explicit TRowPitch(const QWidget& inputs) {
    for (const QWidget* c : inputs.findChildren<QWidget*>())
      if (qobject_cast<const QComboBox*>(c) || qobject_cast<const QLineEdit*>(c) ||
          qobject_cast<const QAbstractButton*>(c))
        line_ = std::max({line_, c->sizeHint().height(), c->minimumHeight()});
  }
  int Pitch() const { return line_ + kGap; }
  // Stretches `fixed` pixels between two lines to the next gap of a whole number of pitches; returns the slack.
  int Slack(int fixed) const {
    // With a line of 22 the pitch is 23. For 30 fixed pixels the gap grows 1, 24, 47 and the slack
    // is 17; for 1 fixed pixel the gap already fits and the slack is 0.
    int gap = kGap;
    while (gap < fixed) gap += Pitch();
    return gap - fixed;
  }
  // Every line of the box (a row of controls or a single control) as high as a line, one gap apart.
  void Lines(QBoxLayout& box) const {
    // Walks only the direct items of the box. Group boxes and widgets with a layout of their own
    // are passed over, because their lines are set by a separate call.
    box.setSpacing(kGap);
    for (int i = 0; i < box.count(); ++i) {
      QLayoutItem* item = box.itemAt(i);
      // In Qt's direction enum the two horizontal values come first, so this comparison means "a
      // horizontal row". A strut in such a row sets its least height without touching the widths.
      if (auto* row = qobject_cast<QBoxLayout*>(item->layout()); row && row->direction() <= QBoxLayout::RightToLeft)
        row->addStrut(line_);
      else if (QWidget* w = item->widget(); w && !qobject_cast<QGroupBox*>(w) && w->layout() == nullptr)
        w->setMinimumHeight(line_);
    }
    // A box that is itself one horizontal row is a single line, so it gets the strut directly.
    if (box.direction() <= QBoxLayout::RightToLeft) box.addStrut(line_);
  }
  void Lines(QGridLayout& grid) const {
    grid.setVerticalSpacing(kGap);
    // One item that is not hidden is enough to make a grid row a line. A row holding nothing but
    // hidden widgets gets no minimum height and can collapse instead of leaving a blank line.
    for (int r = 0; r < grid.rowCount(); ++r)
      for (int c = 0; c < grid.columnCount(); ++c)
        if (QLayoutItem* item = grid.itemAtPosition(r, c); item && !(item->widget() && item->widget()->isHidden())) {
          grid.setRowMinimumHeight(r, line_);
          break;
        }
  }
  // A column of groups: the first lines of all columns at `top`, the lines of each group one whole number of
  // pitches below those of the group above.
  static void Column(QBoxLayout& column) { column.setSpacing(0); }
  // Sets the top margin of each group's layout so that its first line falls on the common pitch.
  // It reads the bottom margins of the group above, so the groups must be passed from top to
  // bottom and any nested group must have its final margins beforehand.
  void Stack(std::initializer_list<QGroupBox*> groups, int top) const {
    const QGroupBox* above = nullptr;
    for (QGroupBox* g : groups) {
      QLayout* l = g->layout();
      const QMargins m = l->contentsMargins();
      const int title = g->contentsMargins().top();
      // The first group only has to reach `top`, less the height its own title takes. A later one
      // fills up what lies between the last line above and its own first line, which is the lower
      // frame of the group above plus its own title.
      const int first = above ? Slack(Below(*above) + title) : std::max(0, top - title);
      // The bottom margin is set to 0 so that Below() finds only frames there when the next group
      // is placed.
      l->setContentsMargins(m.left(), first, m.right(), 0);
      above = g;
    }
  }
  // A group inside a box of lines: its lines on the pitch of the lines above and below it; the last one of the box
  // ends at its frame.
  void Nested(QGroupBox& group, bool last) const {
    // The inner group's frame and title lie between two lines of the outer box, so the top margin
    // adds the slack that makes this distance a whole number of pitches. At the end of the box
    // there is no following line to meet, hence the bottom margin of 0.
    QLayout* l = group.layout();
    const QMargins m = l->contentsMargins();
    const QMargins frame = group.contentsMargins();
    l->setContentsMargins(m.left(), Slack(kGap + frame.top()), m.right(), last ? 0 : Slack(frame.bottom() + kGap));
  }

 private:
  // From the last line of a group to the bottom of its frame: its own frame and that of a group ending it.
  static int Below(const QGroupBox& g) {
    int below = g.contentsMargins().bottom() + g.layout()->contentsMargins().bottom();
    // Searches backwards for the last real item, since a stretch or strut at the end is no line.
    // If that item is a group box, its own lower frame lies below the last line too, so the sum
    // goes on inside it.
    for (int i = g.layout()->count() - 1; i >= 0; --i) {
      QLayoutItem* item = g.layout()->itemAt(i);
      if (item->spacerItem()) continue;
      if (const auto* inner = qobject_cast<const QGroupBox*>(item->widget())) below += Below(*inner);
      break;
    }
    return below;
  }
  int line_ = 0;
};

// The program's main window, nullptr when there is none.
QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "frmMain") return w;
  return nullptr;
}

// Unlike Trimmed, keeps blanks at both ends, so the check that follows judges exactly what the
// user typed.
std::string Typed(const QLineEdit* e) { return e->text().toStdString(); }

// A position outside the list clears the choice instead of leaving the previous one standing,
// which would show a value that does not belong to the condition.
void SetIndex(QComboBox* c, int index) { c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1); }

// The position of the code among the first `count` codes of a table, 0 when none matches.
template <class T>
int CodeIndex(std::span<const T> codes, int code) {
  // The codes are compared as int, so the same template serves the uint8_t and the int32_t tables.
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (static_cast<int>(codes[i]) == code) return static_cast<int>(i);
  return 0;
}

// The x 10000 value of a decimal text, 0 when it is no number.
int64_t Fixed4(const std::string& text) { return twrt::parse::fixed4(text).value_or(0); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TfrmAutoHandle::TfrmAutoHandle(QWidget* parent) : QWidget(parent) {
  setObjectName("frmAutoHandle");
  setWindowTitle(qstr(kCaption));
  // The widgets have to exist before FormCreate fills them. The handlers connected here test run_,
  // which is still null, so signals raised while building reach no handler.
  BuildControls();
  // The window is never laid out smaller than what shows four conditions: a smaller frame scrolls it.
  pnlMain->setMinimumHeight(ListPaneHeight());
  // While a run goes on, キャンセル is what the user needs next.
  twrt::KeepFocus(*this, {btnCancel});
  FormCreate();
}

TfrmAutoHandle::~TfrmAutoHandle() {
  // FormClose sets closed_ after its own attempt to save, so this saves only when the window is
  // destroyed without having been closed.
  if (!closed_ && run_) {
    // An exception leaving a destructor would end the program, so a failed save is only logged and
    // the objects are still freed.
    try {
      SaveState();
    } catch (const std::exception& e) {
      ErrorEntry("FormDestroy", twrt::errorText(e));
    }
  }
  FreeObjects();
}

// Creates the whole widget tree and connects the signals, but loads no data. The order of the
// layout calls is the order on the screen, from the date row down to the status bar.
void TfrmAutoHandle::BuildControls() {
  using K = TNumKeys;
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 0);

  pnlDate = new QWidget(this);
  pnlDate->setObjectName("pnlDate");
  {
    auto* h = new QHBoxLayout(pnlDate);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(NewLabel(pnlDate, "開催年月日："));
    cboKaisaibi = NewList(pnlDate, "cboKaisaibi", 200);
    h->addWidget(cboKaisaibi);
    chkTestMode = new QCheckBox(qstr("テストモード"), pnlDate);
    chkTestMode->setObjectName("chkTestMode");
    h->addWidget(chkTestMode);
    h->addStretch();
    // The caption matches the shown state of the inputs; btnHideJokenAreaClick switches it
    // together with the pane.
    btnHideJokenArea = NewButton(pnlDate, "btnHideJokenArea", "▲ 条件入力欄を隠す");
    h->addWidget(btnHideJokenArea);
  }
  root->addWidget(pnlDate);

  // One splitter holds the condition inputs (in a scroll area, as they need more room than a small screen
  // gives) above the row of their buttons, the condition list, and the end conditions with the screen log.
  splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("splitter");
  pnlJokenArea = new QWidget(splitter);
  pnlJokenArea->setObjectName("pnlJokenArea");
  auto* area = new QVBoxLayout(pnlJokenArea);
  area->setContentsMargins(0, 0, 0, 0);
  scrJoken = new QScrollArea(pnlJokenArea);
  scrJoken->setObjectName("scrJoken");
  scrJoken->setFrameShape(QFrame::NoFrame);
  scrJoken->setWidgetResizable(true);
  // Made without a parent because the scroll area takes ownership in setWidget, after the inputs
  // have been built into it.
  pnlJoken = new QWidget;
  pnlJoken->setObjectName("pnlJoken");
  BuildJokenInputs(pnlJoken);
  scrJoken->setWidget(pnlJoken);
  twrt::ScrollByWheel(*scrJoken);
  twrt::ScrollToFocus(*scrJoken);
  area->addWidget(scrJoken, 1);
  // The buttons that store a condition stay in sight however far the inputs scroll.
  pnlEdit = new QWidget(pnlJokenArea);
  pnlEdit->setObjectName("pnlEdit");
  {
    auto* h = new QHBoxLayout(pnlEdit);
    h->setContentsMargins(0, 0, 0, 0);
    btnClear = NewButton(pnlEdit, "btnClear", "項目クリア");
    btnNew = NewButton(pnlEdit, "btnNew", "新規追加");
    btnUpdate = NewButton(pnlEdit, "btnUpdate", "上書き更新");
    h->addStretch();
    for (QPushButton* b : {btnClear, btnNew, btnUpdate}) h->addWidget(b);
  }
  area->addWidget(pnlEdit);
  // At its least the pane with the row is no higher than the scrolled inputs alone, so that the window's least
  // height, and with it what a small child area shows without scrolling the whole window, stays.
  scrJoken->setMinimumHeight(
      std::max(0, scrJoken->minimumSizeHint().height() - pnlEdit->sizeHint().height() - area->spacing()));
  pnlMain = new QWidget(splitter);
  pnlMain->setObjectName("pnlMain");
  {
    auto* v = new QVBoxLayout(pnlMain);
    v->setContentsMargins(0, 0, 0, 0);
    grdList = new QTableWidget(0, List::kColumnCount, pnlMain);
    grdList->setObjectName("grdList");
    // The titles have to follow the order in which ShowGridRow fills the cells: a blank first
    // column, the check box, the texts of the condition, and a blank title at the end.
    QStringList headers{QString(), qstr("対象")};
    for (const char* h : TAutoHandleJoken::GridHeaders()) headers << qstr(h);
    headers << QString();
    grdList->setHorizontalHeaderLabels(headers);
    grdList->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grdList->horizontalHeader()->setMinimumSectionSize(0);
    grdList->verticalHeader()->hide();
    // The cells cannot be edited. The check box still works, because ShowGridRow gives its cell
    // the checkable flag.
    grdList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdList->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdList->setSelectionMode(QAbstractItemView::SingleSelection);
    twrt::TabLeavesGrid(*grdList);
    v->addWidget(grdList, 1);
    auto* h = new QHBoxLayout;
    h->addWidget(NewLabel(pnlMain, "対象条件数："));
    txtTaishoJokenCount = new QLineEdit(pnlMain);
    txtTaishoJokenCount->setObjectName("txtTaishoJokenCount");
    txtTaishoJokenCount->setReadOnly(true);
    txtTaishoJokenCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtTaishoJokenCount->setFixedWidth(60);
    txtTaishoJokenCount->setFocusPolicy(Qt::NoFocus);
    h->addWidget(txtTaishoJokenCount);
    chkOutputTekichu = new QCheckBox(qstr("的中情報出力"), pnlMain);
    chkOutputTekichu->setObjectName("chkOutputTekichu");
    h->addWidget(chkOutputTekichu);
    h->addStretch();
    btnDown = NewButton(pnlMain, "btnDown", "下に移動");
    btnUp = NewButton(pnlMain, "btnUp", "上に移動");
    btnDelete = NewButton(pnlMain, "btnDelete", "削除");
    for (QPushButton* b : {btnDown, btnUp, btnDelete}) h->addWidget(b);
    v->addLayout(h);
  }
  pnlShuryoJoken = new QWidget(splitter);
  pnlShuryoJoken->setObjectName("pnlShuryoJoken");
  {
    auto* h = new QHBoxLayout(pnlShuryoJoken);
    h->setContentsMargins(0, 0, 0, 0);
    grbShuryoJoken = new QGroupBox(qstr("終了条件"), pnlShuryoJoken);
    grbShuryoJoken->setObjectName("grbShuryoJoken");
    auto* g = new QGridLayout(grbShuryoJoken);
    edtKonyuKingakuJogen = NewEdit(grbShuryoJoken, "edtKonyuKingakuJogen", 9, K::Digits, 90);
    edtShushiPlus = NewEdit(grbShuryoJoken, "edtShushiPlus", 9, K::Digits, 90);
    edtShushiMinus = NewEdit(grbShuryoJoken, "edtShushiMinus", 9, K::Digits, 90);
    int row = 0;
    // The row number moves on only with the last of the four cells. After three amounts it is 3,
    // so the stretch set below goes to the empty row under them and keeps the lines together at
    // the top.
    for (auto [caption, sign, edit] : {std::tuple{"購入金額：", "", edtKonyuKingakuJogen},
                                       std::tuple{"収支（プラス）：", "＋", edtShushiPlus},
                                       std::tuple{"収支（マイナス）：", "－", edtShushiMinus}}) {
      g->addWidget(NewLabel(grbShuryoJoken, caption), row, 0);
      g->addWidget(NewLabel(grbShuryoJoken, sign), row, 1);
      g->addWidget(edit, row, 2);
      g->addWidget(NewLabel(grbShuryoJoken, "円"), row++, 3);
    }
    g->setRowStretch(row, 1);
    h->addWidget(grbShuryoJoken);
    memLog = new QPlainTextEdit(pnlShuryoJoken);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    twrt::KeepNormalColours(memLog);  // readable while a simulation disables the panel
    h->addWidget(memLog, 1);
  }
  splitter->addWidget(pnlJokenArea);
  splitter->addWidget(pnlMain);
  splitter->addWidget(pnlShuryoJoken);
  splitter->setChildrenCollapsible(false);
  // Extra height goes to the list in the middle, while the inputs and the end conditions keep
  // their size until BalanceSplitter shares the room again.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setStretchFactor(2, 0);
  root->addWidget(splitter, 1);

  pnlButtom = new QWidget(this);
  pnlButtom->setObjectName("pnlButtom");
  {
    auto* h = new QHBoxLayout(pnlButtom);
    h->setContentsMargins(0, 0, 0, 0);
    btnStart = NewButton(pnlButtom, "btnStart", "開始");
    btnSimulation = NewButton(pnlButtom, "btnSimulation", "シミュレーション");
    btnAutoHandleOption = NewButton(pnlButtom, "btnAutoHandleOption", "設定");
    btnSaveJoken = NewButton(pnlButtom, "btnSaveJoken", "条件ファイル保存");
    btnLoadJoken = NewButton(pnlButtom, "btnLoadJoken", "条件ファイル読込");
    btnLoadSimulationJoken = NewButton(pnlButtom, "btnLoadSimulationJoken", "馬券シミュ読込");
    btnCancel = NewButton(pnlButtom, "btnCancel", "キャンセル");
    btnClose = NewButton(pnlButtom, "btnClose", "閉じる");
    for (QPushButton* b : {btnStart, btnSimulation, btnAutoHandleOption}) h->addWidget(b);
    h->addStretch();
    for (QPushButton* b : {btnSaveJoken, btnLoadJoken, btnLoadSimulationJoken, btnCancel, btnClose}) h->addWidget(b);
  }
  root->addWidget(pnlButtom);

  stbStatusBar = new QStatusBar(this);
  stbStatusBar->setObjectName("stbStatusBar");
  stbStatusBar->setSizeGripEnabled(false);
  for (int i = 0; i < 3; ++i) {
    stbPanels[static_cast<std::size_t>(i)] = new QLabel(stbStatusBar);
    stbPanels[static_cast<std::size_t>(i)]->setObjectName(QString("stbPanel%1").arg(i + 1));
    stbPanels[static_cast<std::size_t>(i)]->setFixedWidth(kPanelWidths[i]);
    stbStatusBar->addWidget(stbPanels[static_cast<std::size_t>(i)]);
  }
  // The two indicators lie on the bar without being in its layout, so they have to be placed again
  // whenever the bar changes its size.
  stbStatusBar->installEventFilter(this);
  root->addWidget(stbStatusBar);
  // Only parented to the bar, not added to it: it covers the second panel while a run goes on, and
  // the next label covers the first panel.
  lblIndicator = new QLabel(qstr("自動運転稼動中"), stbStatusBar);
  lblIndicator->setObjectName("lblIndicator");
  lblIndicator->setAlignment(Qt::AlignCenter);
  lblIndicator->setStyleSheet("QLabel { color: white; background-color: red; font-weight: bold; }");
  lblIndicatorOptionValue1 = new QLabel(stbStatusBar);
  lblIndicatorOptionValue1->setObjectName("lblIndicatorOptionValue1");
  lblIndicatorOptionValue1->setStyleSheet("QLabel { color: white; background-color: blue; font-weight: bold; }");
  lblIndicatorOptionValue1->hide();

  timAuto = new QTimer(this);
  timAuto->setObjectName("timAuto");
  // Ten seconds, counted from the end of one tick's work to the next tick, since timAutoTimer
  // starts the timer again only after its work.
  timAuto->setInterval(10000);
  timAuto->setSingleShot(true);  // restarted after each tick, so ticks never overlap

  // Handlers: each runs only while the working objects exist.
  auto on = [this](auto* sender, auto signal, void (TfrmAutoHandle::*handler)()) {
    connect(sender, signal, this, [this, handler] {
      twrt::RunHandler([&] {
        if (run_) (this->*handler)();
      });
    });
  };
  on(cboKaisaibi, &QComboBox::currentIndexChanged, &TfrmAutoHandle::cboKaisaibiChange);
  on(btnHideJokenArea, &QPushButton::clicked, &TfrmAutoHandle::btnHideJokenAreaClick);
  on(cboTohyoArea, &QComboBox::currentIndexChanged, &TfrmAutoHandle::cboTohyoAreaChange);
  on(btnFukusuJoSentaku, &QPushButton::clicked, &TfrmAutoHandle::btnFukusuJoSentakuClick);
  // The run reads test mode from the box (it cannot change while a run or a simulation holds the top panel).
  connect(chkTestMode, &QCheckBox::toggled, this, [this](bool on) {
    if (run_) run_->TestMode = on;
  });
  // These radios are joined by clicked, which Qt emits for the user's click but not for
  // setChecked(). Code that sets a radio itself must call the handler afterwards, as
  // ClearJokenInput and SetJokenToForm do.
  for (QRadioButton* r : {radHaibunKinto, radHaibunTekichuRitsu, radHaibunHaraimodoshi})
    on(r, &QRadioButton::clicked, &TfrmAutoHandle::KingakuRadioSelect);
  for (QRadioButton* r : {radTanshoRitsuKeisan, radTanshoRitsuKeisanFernlock, radTanshoRitsuKeisanTandemixAB})
    on(r, &QRadioButton::clicked, &TfrmAutoHandle::TanshoRitsuKeisanRadioSelect);
  for (QAbstractButton* r : grpHoshiki_->buttons()) on(r, &QAbstractButton::clicked, &TfrmAutoHandle::rgrHoshikiClick);
  // The ticket type and the style share one handler, because the setting dialog needs both values
  // together.
  on(cboKakeshiki, &QComboBox::currentIndexChanged, &TfrmAutoHandle::rgrHoshikiClick);
  on(btnSetting, &QPushButton::clicked, &TfrmAutoHandle::btnSettingClick);
  on(btnClear, &QPushButton::clicked, &TfrmAutoHandle::btnClearClick);
  on(btnNew, &QPushButton::clicked, &TfrmAutoHandle::btnNewClick);
  on(btnUpdate, &QPushButton::clicked, &TfrmAutoHandle::btnUpdateClick);
  on(btnDelete, &QPushButton::clicked, &TfrmAutoHandle::btnDeleteClick);
  on(btnUp, &QPushButton::clicked, &TfrmAutoHandle::btnUpClick);
  on(btnDown, &QPushButton::clicked, &TfrmAutoHandle::btnDownClick);
  on(btnStart, &QPushButton::clicked, &TfrmAutoHandle::btnStartClick);
  on(btnSimulation, &QPushButton::clicked, &TfrmAutoHandle::btnSimulationClick);
  on(btnAutoHandleOption, &QPushButton::clicked, &TfrmAutoHandle::btnAutoHandleOptionClick);
  on(btnSaveJoken, &QPushButton::clicked, &TfrmAutoHandle::btnSaveJokenClick);
  on(btnLoadJoken, &QPushButton::clicked, &TfrmAutoHandle::btnLoadJokenClick);
  on(btnLoadSimulationJoken, &QPushButton::clicked, &TfrmAutoHandle::btnLoadSimulationJokenClick);
  on(btnCancel, &QPushButton::clicked, &TfrmAutoHandle::btnCancelClick);
  on(btnClose, &QPushButton::clicked, &TfrmAutoHandle::btnCloseClick);
  on(timAuto, &QTimer::timeout, &TfrmAutoHandle::timAutoTimer);
  // Reacts only to the user's own tick: filling_ is set while the code writes cells, and other
  // columns are ignored. Table rows count from 0 and list rows from 1, hence the + 1.
  connect(grdList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    twrt::RunHandler([&] {
      if (run_ && !filling_ && item->column() == List::kCheckColumn)
        grdListCheckBoxClick(item->row() + 1, item->checkState() == Qt::Checked);
    });
  });
  // The selection model is an object of its own, so a QSignalBlocker on grdList does not silence
  // it. filling_ is what keeps a selection made by the code from loading a condition into the
  // inputs.
  connect(grdList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            twrt::RunHandler([&] {
              if (run_ && !filling_ && current.isValid()) grdListSelectionChanged(current.row() + 1);
            });
          });
}

// Builds the groups first and aligns them afterwards. The second half needs every control in
// place, because the line height is taken from the highest one and the margins are computed from
// finished layouts.
void TfrmAutoHandle::BuildJokenInputs(QWidget* parent) {
  using K = TNumKeys;
  auto* top = new QHBoxLayout(parent);
  top->setContentsMargins(0, 0, 0, 0);

  // Race filters: the area (one or several racecourses), then the shared filters.
  QGroupBox* race = BuildRaceGroup(parent, "grpRaceChushutsuJoken", "レース抽出条件", [this](TJokenLines& lines, QWidget* g) {
    QHBoxLayout* h = lines.Line("投票場所：");
    cboTohyoArea = NewList(g, "cboTohyoArea", 140);
    btnFukusuJoSentaku = NewButton(g, "btnFukusuJoSentaku", "複数選択");
    // Stays hidden but is still filled and used: the file import sets it to the racecourse of a
    // simulation and reads the name back from it.
    cboJomei = NewList(g, "cboJomei", 100);
    cboJomei->hide();
    h->addWidget(cboTohyoArea);
    h->addWidget(btnFukusuJoSentaku);
    h->addWidget(cboJomei);
    h->addStretch();
  });
  // Three columns of about the same height, so that the inputs need little of the window's height: the races
  // with the hit-rate adjustment, the tickets with the win-rate source, and the stakes, upper amount and account.
  auto* left = new QVBoxLayout;
  auto* middle = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  top->addLayout(left);
  top->addLayout(middle);
  top->addLayout(right);
  left->addWidget(race);
  left->addWidget(BuildChoseiOptionGroup(parent, TNumKeys::SignedDecimal, 40));
  left->addStretch();

  // Tickets
  middle->addWidget(BuildKaimeGroup(parent, "fraAutoJoken", fraAutoJoken, "馬券構成区分"));
  middle->addWidget(BuildSourceGroup(parent));
  middle->addStretch();

  // Stakes, upper amount, account
  auto* haibun = new QGroupBox(qstr("金額配分"), parent);
  haibun->setObjectName("grpKingakuHaibun");
  {
    auto* v = new QVBoxLayout(haibun);
    BuildHaibunInputs(haibun, *v, 7, 70);
  }
  right->addWidget(haibun);
  // The rule for the upper amount has two ids: 0 gives up the purchase when the amount is
  // exceeded, 1 buys in order of hit rate up to it. GetJokenFromForm stores the same numbers.
  auto* jogen = new QGroupBox(qstr("金額条件"), parent);
  jogen->setObjectName("grpJogenKingaku");
  {
    auto* v = new QVBoxLayout(jogen);
    auto* h = new QHBoxLayout;
    h->addWidget(NewLabel(jogen, "上限金額："));
    edtJogenKingaku = NewEdit(jogen, "edtJogenKingaku", 9, K::Digits, 90);
    h->addWidget(edtJogenKingaku);
    h->addWidget(NewLabel(jogen, "円"));
    h->addStretch();
    v->addLayout(h);
    grpJogen_ = new QButtonGroup(jogen);
    radJogenKingakuKubun0 = NewRadio(jogen, "radJogenKingakuKubun0", "上限金額を超えたら購入を見送る", grpJogen_, 0);
    radJogenKingakuKubun1 = NewRadio(jogen, "radJogenKingakuKubun1", "高的中率順に上限金額まで購入", grpJogen_, 1);
    v->addWidget(radJogenKingakuKubun0);
    v->addWidget(radJogenKingakuKubun1);
  }
  right->addWidget(jogen);
  auto* pat = new QGroupBox(qstr("投票 口座"), parent);
  pat->setObjectName("grpPatNo");
  {
    auto* h = new QHBoxLayout(pat);
    cboPatNo = NewList(pat, "cboPatNo", 160);
    // Shares its place with cboPatNo; cboTohyoAreaChange shows one of the two, depending on the
    // voting area.
    lblBankAccount = NewLabel(pat, "楽天銀行", "lblBankAccount");
    lblBankAccount->hide();
    h->addWidget(cboPatNo);
    h->addWidget(lblBankAccount);
    h->addStretch();
  }
  right->addWidget(pat);
  right->addStretch();

  // The coefficient radios as high as a line, which holds their edits.
  for (int i : {1, 2}) grpChoseiOption_->button(i)->setMinimumHeight(0);
  // Made after the two radios gave up their least height, since that height would otherwise count
  // towards the line height of all three columns.
  const TRowPitch pitch(*parent);
  auto* kaime = grpKaimeChushutsuJoken;
  // The static_casts here and below rely on the kind of layout each builder gives its group. A
  // builder that changes from a grid to a box needs its line changed here as well.
  pitch.Lines(*static_cast<QGridLayout*>(race->layout()));
  pitch.Lines(*static_cast<QGridLayout*>(fraAutoJoken->layout()));
  fraAutoJoken->layout()->setContentsMargins(0, 0, 0, 0);
  // The setting button above the style, which ends the group: one blank line less than below it.
  auto* kaimeLines = static_cast<QBoxLayout*>(kaime->layout());
  // Taken out and put in again directly before the style group, so that this group becomes the
  // last item. Nested is then told so, and Stack counts its frame as the end of the whole group.
  kaimeLines->removeWidget(btnSetting);
  kaimeLines->insertWidget(kaimeLines->indexOf(rgrHoshiki), btnSetting);
  pitch.Lines(*kaimeLines);
  pitch.Lines(*static_cast<QBoxLayout*>(rgrHoshiki->layout()));
  pitch.Nested(*rgrHoshiki, true);
  pitch.Lines(*static_cast<QBoxLayout*>(rgrTekichuRitsuChoseiOption->layout()));
  pitch.Lines(*static_cast<QGridLayout*>(grpTanshoRitsuKeisan->layout()));
  for (QGroupBox* g : {haibun, jogen, pat}) pitch.Lines(*static_cast<QBoxLayout*>(g->layout()));
  // Read before Stack rewrites the margins. The race group thereby keeps its own first line, and
  // the other two columns are brought to the same height.
  const int firstLine = race->contentsMargins().top() + race->layout()->contentsMargins().top();
  for (QBoxLayout* column : {left, middle, right}) TRowPitch::Column(*column);
  // Comes after Lines and Nested, because the distance to the next group is computed from the
  // margins those calls have set.
  pitch.Stack({race, rgrTekichuRitsuChoseiOption}, firstLine);
  pitch.Stack({kaime, grpTanshoRitsuKeisan}, firstLine);
  pitch.Stack({haibun, jogen, pat}, firstLine);
}

void TfrmAutoHandle::FormCreate() {
  // 1-2
  run_ = std::make_unique<TAutoHandleRun>();
  run_->CancelRequest = false;
  closed_ = false;
  selectedRow_ = 1;
  chkOutputTekichu->setVisible(false);
  SetupIndicator();
  if (ErrorLog) Log("起動");
  // These hooks let code outside the window write to the screen log. They refer to run_, so
  // FreeObjects takes them back before run_ goes.
  AutoLogSink = &run_->AutoLog;
  SetSokuhoScreenLog([this](const std::string& text) { run_->AutoLog.WriteAutoLog(text, 0, true, false); });
  // The log reports the first line that changed, which lets ShowMemoFrom rewrite only the end of
  // the text.
  run_->AutoLog.OnChanged = [this](std::size_t first) { ShowMemoFrom(first); };
  run_->Task.ShowStatus = [this](const std::string& text) { stbPanels[2]->setText(QString::fromStdString(text)); };
  AutoHandleAccountView = this;
  run_->Start.View = this;
  OnStart = [this] {
    if (run_) run_->Start.Start();
  };
  // timAutoTimer calls this hook at each tick and catches what it throws.
  OnTimer = [this] {
    if (run_) run_->AutoHandleTick();
  };
  // The program closes as the user would close it (settings, conditions, logout), then the power goes off.
  // Deferred: closing the main window frees this window.
  run_->Timer.OnShutdownPC = [this] {
    // A QPointer turns null when the main window is deleted, so the deferred call cannot touch a
    // dead window.
    QPointer<QWidget> top(window());
    // The application is the context object: this window may be gone when the lambda runs, and a
    // timer bound to it would then be dropped without switching the power off.
    QTimer::singleShot(0, qApp, [top] {
      // close() returns false when a window refuses to close. The reason is then logged and the
      // computer stays on; otherwise PowerOff follows.
      if (top && !top->close()) {
        if (ErrorLog)
          ErrorLog->AddErrorLogNoDialog(rc::Exception, std::string(kProcess) + "ShutdownPC",
                                        "プログラムを終了できないため電源を切りません", "");
        return;
      }
      TAutoHandleTimer::PowerOff();
    });
  };
  run_->Simulation.View = this;
  OnSimulation = [this] {
    if (run_) run_->Simulation.Simulate();
  };

  // 3
  jokenFile_ = twrt::paths::join(twrt::paths::appPath(), List::kFileName);
  // A failure with the day's folder is logged only, so the window still opens and the conditions
  // can be edited.
  try {
    run_->SetDayFolder(twrt::today());
  } catch (const std::exception& e) {
    ErrorEntry("FormCreate", twrt::errorText(e));
  }

  // 4
  AutoHandleConfig = &run_->AutoConfig;
  // The end conditions are shown right after loading, because SaveState later reads them back from
  // the edits into the same object.
  run_->AutoConfig.LoadFromFile();
  ShowShuryoJoken();

  // 5
  AutoHandleJoken = &run_->Joken;
  setting_ = new TfrmBakenSimulationSetting(this);
  frmBakenSimulationSetting = setting_;
  // Start values of the radio groups. The handlers are not reached by setChecked, so what depends
  // on the radios is brought into line by rgrHoshikiClick further down.
  SetChecked(grpHoshiki_, 0);
  radHaibunKinto->setChecked(true);
  radJogenKingakuKubun0->setChecked(true);
  SetChecked(grpChoseiOption_, 0);
  radTanshoRitsuKeisan->setChecked(true);
  // The race object needs the database, the error log and the settings. If one is missing or the
  // constructor throws, run_->Race stays as it was and the window opens all the same.
  if (dmdHL && ErrorLog && Config) {
    try {
      run_->Race = std::make_unique<TRace>(0, *dmdHL, *ErrorLog, TRaceSettings::FromConfig(*Config));
    } catch (const std::exception& e) {
      ErrorEntry("FormCreate", twrt::errorText(e));
    }
  }

  // 6
  if (Config && Config->JVLinkInstalled == 1 && !frmJVLink) EnsureJVLinkForm(MainWindow());
  if (Config && Config->NVLinkInstalled == 1 && !frmNVLink) EnsureNVLinkForm(MainWindow());
  // The login test of the start goes through the local import window, made when it is missing.
  run_->Start.Rakuten.LoginCurrent = [] { return EnsureNVLinkForm(MainWindow())->RakutenLoginCurrent(); };
  run_->Start.Rakuten.Logout = [] { return EnsureNVLinkForm(MainWindow())->RakutenLogout(); };
  // The hit check's day fetch goes to the link of the racecourse: codes 1-10 JRA, the others local.
  run_->Tekichu.RequestSokuhoInfo = [](std::string_view jo, const twrt::Date& day) {
    int code = 0;
    // Turns the racecourse code into a number. "05" gives 0, then 5, and goes to the JRA link;
    // "30" gives 30 and goes to the local one. Any character that is no digit sets 1000, which
    // stays above 100 and so ends as local. An empty code gives 0 and also counts as local.
    for (char c : jo) code = (c >= '0' && c <= '9' && code < 100) ? code * 10 + (c - '0') : 1000;
    TfrmLinkImport* link = (code >= 1 && code <= 10) ? static_cast<TfrmLinkImport*>(frmJVLink)
                                                     : static_cast<TfrmLinkImport*>(frmNVLink);
    return link ? link->RequestSokuhoInfo(day) : rc::Invalid;
  };
  // The per-race task's fetches go to the import window of its link.
  run_->Task.RequestSokuhoJV = [](const twrt::Date& day) {
    return frmJVLink ? frmJVLink->RequestSokuhoInfo(day) : rc::Invalid;
  };
  run_->Task.RequestSokuhoNV = [](const twrt::Date& day) {
    return frmNVLink ? frmNVLink->RequestSokuhoInfo(day) : rc::Invalid;
  };
  run_->Task.GetOddsJV = [](const std::string& jo, int raceNo, const twrt::Date& day) {
    return frmJVLink ? frmJVLink->GetSokuhoOdds(jo, raceNo, day) : rc::Invalid;
  };
  run_->Task.GetOddsNV = [](const std::string& jo, int raceNo, const twrt::Date& day) {
    return frmNVLink ? frmNVLink->GetSokuhoOdds(jo, raceNo, day) : rc::Invalid;
  };

  // 7
  for (int c = 0; c < List::kColumnCount; ++c) grdList->setColumnWidth(c, List::kColumnWidths[c]);
  twrt::WidenColumnsToTitles(*grdList);
  grdList->setColumnHidden(List::kTextColumn, true);
  grdList->setRowCount(0);

  // 8-9
  FillJokenCombos();
  chkKyoriRange->setChecked(false);
  chkTosuRange->setChecked(false);
  SetKyoriRange(false);
  SetTosuRange(false);
  fraAutoJoken->ClearJoken();
  fraAutoJoken->chkHeikinTekichuRitsuRange->show();
  rgrHoshikiClick();

  // 10
  startAllowed_ = LoadKaisaibi() == rc::Ok;
  btnStart->setEnabled(startAllowed_);

  // 11-12
  LoadJokenFile();
  fukusuJo_ = new TfrmFukusuJoSentaku(this);
  fukusuJo_->SetTohyoArea(run_->Joken.TohyoArea);

  // 13
  RefreshJokenView();
  QApplication::processEvents();
}

QWidget* TfrmAutoHandle::Frame() const { return twrt::ChildOuter(const_cast<TfrmAutoHandle*>(this)); }

void TfrmAutoHandle::ApplyStoredSize() {
  if (!Config) return;
  // The size belongs to the outer frame, which showEvent has made sure of before calling this.
  QWidget* f = Frame();
  // Without a stored size the window comes back from the maximised state at the size its layout asks, within
  // the main window's child area.
  // As wide as the condition inputs are, with room for their vertical scroll bar, so that they do not scroll sideways.
  const QMargins m = layout()->contentsMargins();
  // The width adds up the inputs, the frame on both sides of the scroll area, its vertical bar and
  // the margins of the window. The height part is 0, so the layout's own height stands.
  QSize fallback = sizeHint().expandedTo(QSize(pnlJoken->sizeHint().width() + 2 * scrJoken->frameWidth() +
                                                   scrJoken->verticalScrollBar()->sizeHint().width() + m.left() +
                                                   m.right(),
                                               0));
  // Keeps the fallback inside the visible child area, less the borders of the MDI frame, so that
  // the restored window does not reach beyond it.
  if (QMdiSubWindow* sub = twrt::ChildFrame(this); sub && sub->mdiArea())
    fallback = fallback.boundedTo(sub->mdiArea()->viewport()->size().shrunkBy(sub->contentsMargins()));
  twrt::PlaceChild(*this, {Config->FormAutoHandleWidth, Config->FormAutoHandleHeight}, fallback,
                   Config->ChildFormMaximize || Config->FormAutoHandleHeight == 0);
  // The splitter is divided at the final size.
  if (f->layout()) f->layout()->activate();
  // Layouts are normally worked out later by the event loop. Activating them now gives
  // DivideSplitter the real height of the splitter instead of the one before the resize.
  layout()->activate();
  DivideSplitter();
}

// The least height of the list pane at which four conditions show. With a header of 24, rows of
// 30, a frame of 1 and a scroll bar of 16 the grid needs 24 + 120 + 2 + 16 = 162; this replaces
// the grid's own least height within that of the pane.
int TfrmAutoHandle::ListPaneHeight() const {
  const int grid = grdList->horizontalHeader()->sizeHint().height() +
                   kShownJokenRows * grdList->verticalHeader()->defaultSectionSize() + 2 * grdList->frameWidth() +
                   grdList->horizontalScrollBar()->sizeHint().height();
  return pnlMain->minimumSizeHint().height() - grdList->minimumSizeHint().height() + grid;
}

// The height the pane needs besides the inputs: the frame, the button row, the spacing and perhaps
// a horizontal scroll bar. `scrolls` tells that the vertical bar takes width. Inputs 900 wide fit
// a view of 910, but with a vertical bar of 16 only 894 remain, so the horizontal bar is added.
int TfrmAutoHandle::InputsPaneExtra(bool scrolls) const {
  const int frame = 2 * scrJoken->frameWidth();
  const int seen = scrJoken->width() - frame - (scrolls ? scrJoken->verticalScrollBar()->sizeHint().width() : 0);
  const int sideways = pnlJoken->sizeHint().width() > seen ? scrJoken->horizontalScrollBar()->sizeHint().height() : 0;
  return frame + sideways + pnlEdit->sizeHint().height() + pnlJokenArea->layout()->spacing();
}

int TfrmAutoHandle::InputsPaneHeight() const { return pnlJoken->sizeHint().height() + InputsPaneExtra(false); }

// The smallest height at which the pane ends below a whole row. It starts at the least height Qt
// allows and moves the edge down past any control it would cut, but not beyond the full height of
// the inputs.
int TfrmAutoHandle::InputsPaneLeast() const {
  const int extra = InputsPaneExtra(true);
  const int least = pnlJokenArea->minimumSizeHint().height();
  return std::min(InputsPaneHeight(), std::max(least, WholeRowsLine(least - extra, false) + extra));
}

// Chooses the pane's height for the room offered. With a need of 500, a room of 420 and an extra
// of 50 the edge falls at 370. If a control lies from 360 to 382, the edge moves up to 360 and the
// pane becomes 410 high.
int TfrmAutoHandle::InputsPaneHeight(int room) const {
  const int need = InputsPaneHeight();
  if (room >= need) return need;
  // The inputs scroll: the pane ends below a whole row of them, so that no control shows cut in half. A pane too
  // low for any whole row below its least height takes the room it has.
  const int extra = InputsPaneExtra(true);
  const int least = pnlJokenArea->minimumSizeHint().height();
  const int whole = WholeRowsLine(room - extra, true) + extra;
  return std::max(least, whole >= least ? whole : room);
}

// Moves a horizontal line through the inputs until it cuts no control, upwards or downwards as
// `up` says. Callers pass and receive a height inside pnlJoken, without the extra parts of the
// pane.
int TfrmAutoHandle::WholeRowsLine(int y, bool up) const {
  // The positions are read from the controls, so a layout still waiting to be worked out has to be
  // applied first.
  if (pnlJoken->layout()) pnlJoken->layout()->activate();
  std::vector<std::pair<int, int>> spans;  // top and bottom (exclusive) of each control
  for (const QWidget* c : pnlJoken->findChildren<QWidget*>()) {
    // Asked relative to pnlJoken, so that the result is right even while the window itself is not
    // yet shown.
    if (!c->isVisibleTo(pnlJoken)) continue;
    // Of a group box only its title, if any: its frame may go on below the line.
    int height = 0;
    if (const auto* box = qobject_cast<const QGroupBox*>(c))
      height = box->title().isEmpty() ? 0 : c->fontMetrics().height();
    else if (qobject_cast<const QAbstractButton*>(c) || qobject_cast<const QLineEdit*>(c) ||
             qobject_cast<const QComboBox*>(c) || qobject_cast<const QLabel*>(c))
      height = c->height();
    if (height <= 0) continue;
    const int top = c->mapTo(pnlJoken, QPoint(0, 0)).y();
    spans.emplace_back(top, top + height);
  }
  // To the top (or the bottom) of every control the line cuts, until it cuts none.
  y = std::max(0, y);
  // Moving past one control can bring the line into another. With controls at 100 to 122 and 95 to
  // 110, a line at 105 goes up to 100 and then to 95. It moves in one direction only, so the loop
  // comes to an end.
  for (bool moved = true; moved;) {
    moved = false;
    for (auto [top, bottom] : spans)
      if (top < y && y < bottom) {
        y = up ? top : bottom;
        moved = true;
      }
  }
  return y;
}

// Shares out the height once at the first showing. Config is read without a test here;
// ApplyStoredSize has returned already when there is none.
void TfrmAutoHandle::DivideSplitter() {
  // A stored end-condition height (0: none) is kept, but never below what its edits need, and it gives way where
  // the inputs would show no whole row; the default one gives way to the inputs and the list when the window is
  // small.
  const int total = splitter->height() - 2 * splitter->handleWidth();
  const int list = ListPaneHeight(), inputs = InputsPaneHeight();
  const int least = pnlShuryoJoken->minimumSizeHint().height();
  const int stored = Config->FormAutoHandlePnlShuryoJokenHeight;
  // Example without a stored height: of 900 pixels the list needs 200, the inputs 450 and the end
  // pane wants 190. The end pane gets min(190, 250) = 190, the inputs 450 and the list the
  // remaining 260. With 800 in all the end pane shrinks to 150, unless its least height is more.
  const int end = std::max(least, stored != 0 ? std::min(stored, total - list - InputsPaneLeast())
                                              : std::min(ShuryoJokenDefaultHeight(), total - list - inputs));
  const int joken = InputsPaneHeight(total - end - list);
  splitter->setSizes({joken, std::max(1, total - end - joken), end});
  // The splitter may alter the sizes it was given to respect the least heights, so they are read
  // back and balanced once more.
  BalanceSplitter();
}

void TfrmAutoHandle::BalanceSplitter() {
  // The inputs take what they need as far as the list keeps four conditions; the list takes the rest.
  QList<int> sizes = splitter->sizes();
  // With the inputs hidden there is nothing to share, and the list has the room already.
  if (sizes.size() != 3 || !pnlJokenArea->isVisibleTo(this)) return;
  const QList<int> was = sizes;
  // Only the upper two panes are shared out again; the height the user gave the end conditions
  // stays as it is.
  const int room = sizes[0] + sizes[1];
  sizes[0] = InputsPaneHeight(room - ListPaneHeight());
  sizes[1] = std::max(1, room - sizes[0]);
  // Sizes that did not change are not set again, which saves a needless layout pass at each
  // resize.
  if (sizes != was) splitter->setSizes(sizes);
}

int TfrmAutoHandle::ShuryoJokenDefaultHeight() const {
  // Ten lines of the screen log in its frame, or the end conditions when they need more.
  const QMargins m = memLog->contentsMargins();
  const int margin = static_cast<int>(std::ceil(memLog->document()->documentMargin()));
  const int log = memLog->fontMetrics().lineSpacing() * kShuryoJokenLogLines + m.top() + m.bottom() + 2 * margin;
  return std::max({log, pnlShuryoJoken->minimumSizeHint().height(), kMinShuryoJokenHeight});
}

void TfrmAutoHandle::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The MDI frame exists only now; it takes the stored size once.
  if (!sized_ && Frame() != this) {
    sized_ = true;
    ApplyStoredSize();
  }
  // Geometry set by hand, outside any layout, has to be repeated once the final sizes are known.
  PlaceIndicators();
  PlaceCoefficientEdits();
}

void TfrmAutoHandle::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The splitter shares out the new height after this event.
  if (sized_) QTimer::singleShot(0, this, [this] { BalanceSplitter(); });
  PlaceCoefficientEdits();
}

bool TfrmAutoHandle::eventFilter(QObject* watched, QEvent* event) {
  if (watched == stbStatusBar && event->type() == QEvent::Resize) PlaceIndicators();
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Closing

void TfrmAutoHandle::closeEvent(QCloseEvent* e) {
  // A close during work is refused. The message is left out after CancelAndClose, since that close
  // was asked for by the program and is carried out by SetRunState as soon as the state is idle.
  if (Busy()) {
    if (!closeRequested_) twrt::dialogs().message(twrt::MsgType::Warning, kCloseRefused);
    e->ignore();
    return;
  }
  // FormClose frees the working objects, so a second close event must not run it again.
  if (!closed_) FormClose();
  e->accept();
}

// Copies the end conditions into the settings and writes settings and conditions to their files.
// An exception from the first write skips the second; both callers catch it and log it.
void TfrmAutoHandle::SaveState() {
  TAutoHandleConfig& c = run_->AutoConfig;
  // An input that is no amount keeps what the file holds (a stored text that is no amount as it stands).
  const TRightEdit* edits[] = {edtKonyuKingakuJogen, edtShushiPlus, edtShushiMinus};
  // The three arrays run in parallel, and the same index is used for ShuryoJokenKeep. Purchase
  // amount, plus and minus must keep this order in all places.
  int32_t* const values[] = {&c.KonyuKingakuJogen, &c.ShushiPlus, &c.ShushiMinus};
  for (std::size_t i = 0; i < std::size(edits); ++i) {
    if (const std::optional<int32_t> yen = TAutoHandleConfig::ShuryoJokenYen(Trimmed(edits[i]))) {
      *values[i] = *yen;
      // A valid amount has replaced the stored text, so that text is no longer kept.
      c.ShuryoJokenKeep[i] = false;
    }
  }
  c.SaveToFile();
  SaveJokenFile();
}

void TfrmAutoHandle::FormClose() {
  // The timer stops first, so that no tick arrives while the objects it works on are being freed.
  timAuto->stop();
  try {
    // Must come before FreeObjects, since both the settings and the list belong to run_. A failed
    // save does not stop the close.
    SaveState();
  } catch (const std::exception& e) {
    ErrorEntry("FormClose", twrt::errorText(e));
  }
  // Tells the destructor that saving has been dealt with, and closeEvent that the clean-up is
  // done.
  closed_ = true;
  FreeObjects();
  if (Config) {
    // Stores the size in the settings and returns whether the window was maximised, which the next
    // opening uses to choose its state.
    const bool maximized = twrt::StoreChildSize(*this, Config->FormAutoHandleHeight, Config->FormAutoHandleWidth);
    Config->FormAutoHandlePnlShuryoJokenHeight = std::min(pnlShuryoJoken->height(), kMaxShuryoJokenHeight);
    Config->ChildFormMaximize = maximized;
  }
  Log("FormClose");
}

// Called by FormClose and again by the destructor, so each step has to bear a second call: the
// pointers are tested or null by then, and deleting a null pointer does nothing.
void TfrmAutoHandle::FreeObjects() {
  // The global is cleared only if it still refers to this window, so that one set by somebody else
  // in the meantime stays valid.
  if (AutoHandleAccountView == this) AutoHandleAccountView = nullptr;
  if (run_ && AutoLogSink == &run_->AutoLog) {
    AutoLogSink = nullptr;
    SetSokuhoScreenLog(nullptr);
  }
  if (run_ && AutoHandleConfig == &run_->AutoConfig) AutoHandleConfig = nullptr;
  if (run_) run_->Start.View = nullptr;
  if (run_) run_->Simulation.View = nullptr;
  if (frmBakenSimulationSetting == setting_) frmBakenSimulationSetting = nullptr;
  // The dialogs are children of this window and would go with it later. They are deleted here so
  // that they go before run_, whose condition they work with.
  delete setting_;
  setting_ = nullptr;
  delete fukusuJo_;
  fukusuJo_ = nullptr;
  run_.reset();
}

// Closes the outer frame, not just the inner widget; the frame's close passes through closeEvent
// and can be refused there.
void TfrmAutoHandle::btnCloseClick() { Frame()->close(); }

// ---------------------------------------------------------------------------------------------
// State

void TfrmAutoHandle::SetRunState(TAutoHandleState state) {
  state_ = state;
  const bool idle = state == TAutoHandleState::Idle;
  const bool running = state == TAutoHandleState::Running;
  for (QWidget* w : std::initializer_list<QWidget*>{pnlDate, pnlMain, btnSimulation, btnAutoHandleOption, btnClose})
    w->setEnabled(idle);
  // Being idle is not enough: without a race day startAllowed_ is false and the button stays
  // locked.
  btnStart->setEnabled(idle && startAllowed_);
  grbShuryoJoken->setEnabled(!running);
  pnlShuryoJoken->setEnabled(state != TAutoHandleState::Simulating);
  // A load would point the links of a run or a simulation at other conditions.
  btnSaveJoken->setEnabled(!running);
  for (QPushButton* b : {btnLoadJoken, btnLoadSimulationJoken}) b->setEnabled(idle);
  lblIndicator->setVisible(running);
  if (idle && closeRequested_) {
    // A close asked for while the run went on (the end of the session): now it can happen.
    QPointer<QWidget> after(closeAfterRun_);
    // Deferred so that the caller of SetRunState can finish before the objects it works with are
    // freed. The second window is closed only if this one has really closed.
    QTimer::singleShot(0, this, [this, after] {
      if (Frame()->close() && after) after->close();
    });
  }
}

// Closes nothing itself. It asks the work to stop and remembers the wish; SetRunState closes this
// window, then `after`, when the state returns to idle. `after` is held by a pointer that can be
// found empty later, so it may disappear in between.
void TfrmAutoHandle::CancelAndClose(QWidget* after) {
  if (run_) run_->CancelRequest = true;
  closeRequested_ = true;
  closeAfterRun_ = after;
}

void TfrmAutoHandle::btnStartClick() {
  if (OnStart) OnStart();
}

std::optional<twrt::Date> TfrmAutoHandle::SelectedKaisaibi() const {
  const int i = cboKaisaibi->currentIndex();
  // Without a chosen day, or with an empty list, the result is nullopt. The positions of the box
  // match those of Days(), because LoadKaisaibi adds one entry after the other.
  if (i < 0 || i >= static_cast<int>(kaisaibi_.Days().size())) return std::nullopt;
  return kaisaibi_.Days()[static_cast<std::size_t>(i)];
}

std::array<std::string, 3> TfrmAutoHandle::ShuryoJokenTexts() const {
  return {Trimmed(edtKonyuKingakuJogen), Trimmed(edtShushiPlus), Trimmed(edtShushiMinus)};
}

// The index follows ShuryoJokenTexts: 0 the purchase amount, 1 the plus limit, 2 the minus limit.
// A higher index does nothing.
void TfrmAutoHandle::FocusShuryoJoken(std::size_t index) {
  QLineEdit* edits[] = {edtKonyuKingakuJogen, edtShushiPlus, edtShushiMinus};
  if (index >= std::size(edits)) return;
  twrt::FocusInView(edits[index]);
  edits[index]->selectAll();
}

void TfrmAutoHandle::EnableWindow(bool on) { setEnabled(on); }

void TfrmAutoHandle::ShowRunning(bool on) { SetRunState(on ? TAutoHandleState::Running : TAutoHandleState::Idle); }

void TfrmAutoHandle::SwitchTimer(bool on) {
  if (on)
    timAuto->start();
  else
    timAuto->stop();
}

// Only raises the flag; whatever is running has to look at it and end by itself. The state of the
// window changes later, through ShowRunning or ShowSimulating.
void TfrmAutoHandle::btnCancelClick() { run_->CancelRequest = true; }

void TfrmAutoHandle::timAutoTimer() {
  timAuto->stop();
  // An exception must not reach the event loop, and it must not end the run either, so it becomes
  // a log entry.
  try {
    if (OnTimer) OnTimer();
  } catch (const std::exception& e) {
    // The run goes on at the next tick.
    ErrorEntry("timAutoTimer", twrt::errorText(e));
  }
  // The tick may have ended the run, so everything is tested again: the objects still exist, no
  // stop was asked for and the state is still Running. A tick that takes 25 seconds is followed by
  // the next one 10 seconds after its end, 35 seconds after its start.
  if (run_ && !run_->StopFlag && RunState() == TAutoHandleState::Running) timAuto->start();
}

void TfrmAutoHandle::btnSimulationClick() {
  if (OnSimulation) OnSimulation();
}

void TfrmAutoHandle::ShowSimulating(bool on) { SetRunState(on ? TAutoHandleState::Simulating : TAutoHandleState::Idle); }

std::optional<twrt::Date> TfrmAutoHandle::InputSimulationDate(const std::string& simYMD) {
  return InputDate(simYMD, this);
}

// The hidden box of the hit information: read by the simulation when it starts.
bool TfrmAutoHandle::OutputTekichuChecked() const { return chkOutputTekichu->isChecked(); }

std::string TfrmAutoHandle::TohyoAreaText() const { return cboTohyoArea->currentText().toStdString(); }

// ---------------------------------------------------------------------------------------------
// Race days, indicators, screen log

int TfrmAutoHandle::LoadKaisaibi() {
  {
    // Clearing the box would otherwise raise currentIndexChanged and run cboKaisaibiChange against
    // the old list of days.
    const QSignalBlocker quiet(cboKaisaibi);
    cboKaisaibi->clear();
  }
  int r = rc::NotFound;
  try {
    std::string error;
    if (dmdHL) r = kaisaibi_.Load(dmdHL->conRace, &error);
    if (!error.empty()) ErrorEntry("LoadKaisaibi", error);
  } catch (const std::exception& e) {
    ErrorEntry("LoadKaisaibi", twrt::errorText(e));
    r = rc::NotFound;
  }
  // An empty list counts as a failure too, so that Days().front() below has an element to return.
  if (r != rc::Ok || kaisaibi_.Days().empty()) {
    twrt::dialogs().message(twrt::MsgType::Warning, kNoRaceDay);
    return rc::NotFound;
  }
  {
    const QSignalBlocker quiet(cboKaisaibi);
    for (const std::string& entry : kaisaibi_.Entries()) cboKaisaibi->addItem(qstr(entry));
    cboKaisaibi->setCurrentIndex(0);
  }
  // The box was filled with its signals blocked, so cboKaisaibiChange did not run and the date of
  // the first entry is set by hand.
  run_->RunDate = kaisaibi_.Days().front();
  return rc::Ok;
}

void TfrmAutoHandle::cboKaisaibiChange() {
  const int i = cboKaisaibi->currentIndex();
  // The choice of no entry, which Qt reports as -1, leaves the last run date as it was.
  if (i >= 0 && i < static_cast<int>(kaisaibi_.Days().size()))
    run_->RunDate = kaisaibi_.Days()[static_cast<std::size_t>(i)];
}

// The counterpart of SaveState. An amount of 0 is shown as an empty edit.
void TfrmAutoHandle::ShowShuryoJoken() {
  const TAutoHandleConfig& c = run_->AutoConfig;
  QLineEdit* edits[] = {edtKonyuKingakuJogen, edtShushiPlus, edtShushiMinus};
  const int32_t values[] = {c.KonyuKingakuJogen, c.ShushiPlus, c.ShushiMinus};
  for (std::size_t i = 0; i < std::size(edits); ++i) {
    // A stored text that is no amount is shown as it stands, for the start to refuse it and the user to mend it.
    const QString text = c.ShuryoJokenKeep[i] ? QString::fromStdString(c.ShuryoJokenStored[i])
                                              : values[i] == 0 ? QString() : QString::number(values[i]);
    // Room for every amount the end conditions allow, and for the stored text whole.
    edits[i]->setMaxLength(std::max<int>(kShuryoJokenDigits, static_cast<int>(text.size())));
    edits[i]->setText(text);
  }
}

// Placed once and hidden; SetRunState shows it during a run.
void TfrmAutoHandle::SetupIndicator() {
  lblIndicator->setParent(stbStatusBar);
  PlaceIndicators();
  lblIndicator->hide();
}

void TfrmAutoHandle::PlaceIndicators() {
  // The bar is high enough for the bold indicators that stand on it, three pixels lower than the bar.
  lblIndicator->ensurePolished();
  const int text = lblIndicator->fontMetrics().size(0, lblIndicator->text()).height();
  for (QLabel* p : stbPanels)
    if (p->minimumHeight() < text) p->setMinimumHeight(text);
  const int h = std::max(1, stbStatusBar->height() - 3);
  // With panels of 180 and 160 the run indicator starts at x = 182 and is 158 wide, so it covers
  // the second panel. The other one starts at 2 and covers the first.
  lblIndicator->setGeometry(kPanelWidths[0] + 2, 2, kPanelWidths[1] - 2, h);
  lblIndicatorOptionValue1->setGeometry(2, 2, kIndicatorWidth, h);
}

void TfrmAutoHandle::ShowChoseiIndicator() {
  // Without settings, or when there is no text for the chosen adjustment, the label is hidden and
  // the panel beneath it shows.
  const std::optional<std::string> text =
      Config ? ChoseiIndicatorText(Config->TanshoRitsuChoseiOption, Config->TanshoRitsuGensanKeisu,
                                   Config->TanshoRitsuGosaHosei)
             : std::nullopt;
  if (!text) {
    lblIndicatorOptionValue1->hide();
    return;
  }
  lblIndicatorOptionValue1->setStyleSheet("QLabel { color: white; background-color: green; font-weight: bold; }");
  lblIndicatorOptionValue1->setText(qstr(*text));
  // Placed before it is shown, so that it appears at the right spot at once.
  PlaceIndicators();
  lblIndicatorOptionValue1->show();
}

// Brings the shown log into line with the stored lines from index `first` on, counted from 0.
// Rewriting only the end keeps a long log quick to update.
void TfrmAutoHandle::ShowMemoFrom(std::size_t first) {
  const std::vector<std::string>& lines = run_->AutoLog.Lines();
  // Index 0 means that everything is new. An index beyond what is shown would leave a gap, so the
  // whole text is set again as well.
  if (first == 0 || first > memoLines_) {
    QStringList all;
    for (const std::string& l : lines) all << qstr(l);
    memLog->setPlainText(all.join('\n'));
  } else {
    // Only the lines from `first` on are new or rewritten.
    QTextDocument* doc = memLog->document();
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    // Lines already shown are replaced. With five lines shown and `first` = 3, the cursor goes to
    // the start of the fourth line, steps back over the line break and selects from there to the
    // end, which leaves the first three lines without a trailing break.
    if (first < memoLines_) {
      c = QTextCursor(doc->findBlockByNumber(static_cast<int>(first)));
      c.movePosition(QTextCursor::PreviousCharacter);
      c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
      c.removeSelectedText();
    }
    QString tail;
    // Each line brings its own break in front, which fits because the text before it now ends
    // without one. `first` is at least 1 here, so there is a line to follow.
    for (std::size_t i = first; i < lines.size(); ++i) tail += '\n' + qstr(lines[i]);
    c.insertText(tail);
  }
  memoLines_ = lines.size();
  // Keeps the newest line in view.
  memLog->verticalScrollBar()->setValue(memLog->verticalScrollBar()->maximum());
}

// ---------------------------------------------------------------------------------------------
// Condition list

Qt::Alignment TfrmAutoHandle::grdListGetAlignment(int row, int col) {
  // Row 0 stands for the titles; list rows are numbered from 1.
  if (row == 0 || (col >= 1 && col <= kLastCentredColumn)) return Qt::AlignCenter;
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// Draws one list row, numbered from 1, and adds the table row if it does not exist yet. New cell
// objects are made each time, and the table deletes the ones they replace.
void TfrmAutoHandle::ShowGridRow(int row) {
  const List::Row& r = run_->JokenList.at(row);
  const QSignalBlocker quiet(grdList);
  // ShowGrid calls this with filling_ already set, so the old value is put back instead of false.
  // Clearing it here would open the handlers in the middle of a fill.
  const bool was = filling_;
  filling_ = true;
  if (grdList->rowCount() < row) grdList->setRowCount(row);
  const int t = row - 1;
  auto cell = [&](int col, const std::string& text) {
    auto* item = new QTableWidgetItem(qstr(text));
    // Neither editable nor checkable; only the check column gets the second flag back below, where
    // the row allows it.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(grdListGetAlignment(row, col));
    grdList->setItem(t, col, item);
    return item;
  };
  cell(0, "");
  QTableWidgetItem* check = cell(List::kCheckColumn, "");
  if (grdListCanEditCell(row, List::kCheckColumn)) check->setFlags(check->flags() | Qt::ItemIsUserCheckable);
  check->setCheckState(r.Checked ? Qt::Checked : Qt::Unchecked);
  // Columns 2 to 26 show the texts 0 to 24, so a row must hold at least 25 texts.
  for (int c = 2; c <= 26; ++c) cell(c, r.Texts[static_cast<std::size_t>(c - 2)]);
  // The hidden column carries the condition in its stored form and has to follow each change of
  // the row.
  cell(List::kTextColumn, r.CommaText);
  filling_ = was;
}

void TfrmAutoHandle::ShowGrid() {
  const QSignalBlocker quiet(grdList);
  // Shrinking the table can move the current row, which the selection model reports in spite of
  // the blocker; filling_ keeps that from loading a condition.
  filling_ = true;
  grdList->setRowCount(run_->JokenList.Count());
  for (int r = 1; r <= run_->JokenList.Count(); ++r) ShowGridRow(r);
  filling_ = false;
}

// Marks a row without loading it into the inputs. Callers that want the condition shown call
// grdListSelectionChanged as well.
void TfrmAutoHandle::SelectGridRow(int row) {
  filling_ = true;
  grdList->setCurrentCell(row - 1, List::kCheckColumn);
  grdList->selectRow(row - 1);
  filling_ = false;
}

// Stores a condition text in the list and draws the row it went to. The list gives the row number
// on success; otherwise the reason is logged and the table stays as it was.
int TfrmAutoHandle::SetJokenRow(const std::string& text, int row) {
  std::string why;
  const int r = run_->JokenList.SetJokenRow(run_->Joken, text, row, &why);
  if (r > 0)
    ShowGridRow(r);
  else
    ErrorEntry("SetJokenRow", why);
  return r;
}

int TfrmAutoHandle::JokenCount() const { return run_ ? run_->JokenList.Count() : 0; }

void TfrmAutoHandle::CountTaishoJoken() {
  txtTaishoJokenCount->setText(QString::number(run_->JokenList.CountTaishoJoken()));
}

void TfrmAutoHandle::ResetEmptyColumns() { run_->JokenList.ResetEmptyColumns(); }
void TfrmAutoHandle::CheckEmptyColumns() { run_->JokenList.CheckEmptyColumns(); }

void TfrmAutoHandle::HideEmptyColumns() {
  // The widths depend on all rows together, so they are worked out again before any column is
  // changed.
  CheckEmptyColumns();
  for (int c : List::kOptionalColumns) {
    // A width of 0 means that the column is not needed and is hidden. Any other width is raised to
    // that of the title if necessary.
    const int w = run_->JokenList.ColumnWidth(c);
    if (w != 0) grdList->setColumnWidth(c, std::max(w, twrt::ColumnTitleWidth(*grdList, c)));
    grdList->setColumnHidden(c, w == 0);
  }
}

void TfrmAutoHandle::RefreshJokenView() {
  // An area box without a choice gets the first entry. The signal is blocked and the handler
  // called by hand, so that the account box is filled exactly once.
  if (cboTohyoArea->currentIndex() < 0 && cboTohyoArea->count() > 0) {
    {
      const QSignalBlocker quiet(cboTohyoArea);
      cboTohyoArea->setCurrentIndex(0);
    }
    cboTohyoAreaChange();
  }
  CountTaishoJoken();
  HideEmptyColumns();
  // Selecting alone loads nothing, so the first condition is put into the inputs by the second
  // call.
  if (!run_->JokenList.empty()) {
    SelectGridRow(1);
    grdListSelectionChanged(1);
  }
  ShowChoseiIndicator();
}

void TfrmAutoHandle::LoadJokenFile() {
  try {
    // Rows the list could not accept come back in `refused` and are named to the user, while the
    // accepted ones are shown.
    const List::Refused refused = run_->JokenList.LoadJokenFile(run_->Joken, jokenFile_);
    ShowGrid();
    if (!refused.empty())
      twrt::dialogs().message(twrt::MsgType::Warning, std::string(kCaption) + "\r\n" + List::RefusedText(refused));
  } catch (const std::exception& e) {
    ErrorEntry("LoadJokenFile", twrt::errorText(e));
  }
}

void TfrmAutoHandle::SaveJokenFile() { run_->JokenList.SaveJokenFile(jokenFile_); }

// Appends the inputs as a new condition. The checks run from the cheapest to the full reading of
// the form, and the first refusal leaves the list unchanged.
void TfrmAutoHandle::btnNewClick() {
  Log("「新規追加」ボタン");
  if (CheckTaishoUmaInput() != rc::Ok) return;
  if (CheckKakeshikiHoshiki(false) != rc::Ok) return;
  if (GetJokenFromForm() != rc::Ok) return;
  // Must follow GetJokenFromForm, whose first step clears the condition, and come before CheckABJo
  // and GetCommaText, which read the finished one.
  fukusuJo_->StoreJoList();
  if (!CheckABJo()) return;
  // A new condition starts as a target of the run; this is also what its check box shows.
  run_->Joken.Enabled = true;
  const int row = SetJokenRow(run_->Joken.GetCommaText(), run_->JokenList.Count() + 1);
  if (row < 0) return;
  // The inputs already show this condition, so the row is only marked and not loaded again.
  SelectGridRow(row);
  CountTaishoJoken();
  HideEmptyColumns();
  selectedRow_ = row;
}

void TfrmAutoHandle::btnUpdateClick() {
  Log("「上書き更新」ボタン");
  List& list = run_->JokenList;
  if (list.empty()) {
    twrt::dialogs().message(twrt::MsgType::Warning, "上書きすべき条件がありません");
    return;
  }
  // std::clamp needs an upper bound that is not below the lower one, which the test for an empty
  // list above guarantees.
  const int row = std::clamp(selectedRow_, 1, list.Count());
  if (CheckKakeshikiHoshiki(false) != rc::Ok) return;
  if (GetJokenFromForm() != rc::Ok) return;
  fukusuJo_->StoreJoList();
  if (!CheckABJo()) return;
  // Overwriting changes the contents only. The check box belongs to the row, so its present state
  // is carried over.
  run_->Joken.Enabled = list.at(row).Checked;
  SetJokenRow(run_->Joken.GetCommaText(), row);
  CountTaishoJoken();
  HideEmptyColumns();
}

void TfrmAutoHandle::btnDeleteClick() {
  Log("「削除」ボタン");
  List& list = run_->JokenList;
  if (list.empty()) return;
  if (selectedRow_ < 1 || selectedRow_ > list.Count()) {
    twrt::dialogs().message(twrt::MsgType::Warning, "削除すべき条件が選択されていません");
    return;
  }
  if (twrt::dialogs().message(twrt::MsgType::Confirmation, "選択されている条件を削除します。\r\nよろしいですか？",
                              twrt::MsgButtons::YesNo) != twrt::MsgResult::Yes)
    return;
  const int deleted = selectedRow_;
  list.Delete(deleted);
  // Every row below the deleted one moves up, so the whole table is drawn again.
  ShowGrid();
  CountTaishoJoken();
  RefreshJokenView();
  // With no condition left, the inputs go back to their start values and the selected row to 1.
  if (list.empty()) {
    selectedRow_ = 1;
    ClearJokenInput();
    cboTohyoAreaChange();
    return;
  }
  // RefreshJokenView has selected row 1, so the place of the deletion is restored here. Of five
  // rows, deleting the second shows the new second one; deleting the fifth shows the fourth.
  const int show = std::min(deleted, list.Count());
  SelectGridRow(show);
  grdListSelectionChanged(show);
}

void TfrmAutoHandle::btnUpClick() {
  // The first row cannot go up, and a selection outside the list is ignored.
  if (selectedRow_ <= 1 || selectedRow_ > run_->JokenList.Count()) return;
  // The list returns the new row. Moving row 3 gives 2, and rows 2 and 3 are drawn again because
  // they changed places.
  const int to = run_->JokenList.MoveUp(run_->Joken, selectedRow_);
  ShowGridRow(to);
  ShowGridRow(to + 1);
  SelectGridRow(to);
  selectedRow_ = to;
}

void TfrmAutoHandle::btnDownClick() {
  // The last row cannot go down; this also covers the empty list.
  if (selectedRow_ < 1 || selectedRow_ >= run_->JokenList.Count()) return;
  const int to = run_->JokenList.MoveDown(run_->Joken, selectedRow_);
  ShowGridRow(to - 1);
  ShowGridRow(to);
  SelectGridRow(to);
  selectedRow_ = to;
}

void TfrmAutoHandle::grdListCheckBoxClick(int row, bool on) {
  if (row < 1 || row > run_->JokenList.Count()) return;
  // The check state is part of the stored text, so the list changes it there and the hidden cell
  // is brought up to date below.
  run_->JokenList.SetChecked(run_->Joken, row, on);
  const QSignalBlocker quiet(grdList);
  if (QTableWidgetItem* item = grdList->item(row - 1, List::kTextColumn))
    item->setText(qstr(run_->JokenList.at(row).CommaText));
  CountTaishoJoken();
}

// Loads a row into the inputs and makes it the row that overwriting, deleting and moving act on.
// It overwrites run_->Joken, so a condition being worked on there is lost.
void TfrmAutoHandle::grdListSelectionChanged(int row) {
  if (run_->JokenList.empty() || row < 1 || row > run_->JokenList.Count()) return;
  SetJokenToForm(run_->JokenList.at(row).CommaText);
  setting_->SetKakeshikiHoshiki(run_->Joken.KakeshikiCode, run_->Joken.Hoshiki);
  selectedRow_ = row;
}

// Loads the selected row once more, for instance when the lists behind the inputs have changed.
void TfrmAutoHandle::grdListSelectionChanged() {
  if (run_) grdListSelectionChanged(selectedRow_);
}

void TfrmAutoHandle::btnHideJokenAreaClick() {
  // Asked relative to this window, so the answer is the pane's own state and does not depend on
  // the window being visible.
  const bool show = !pnlJoken->isVisibleTo(this);
  pnlJoken->setVisible(show);
  pnlJokenArea->setVisible(show);
  // Does nothing after hiding; after showing, it gives the inputs their height back.
  BalanceSplitter();
  btnHideJokenArea->setText(qstr(show ? "▲ 条件入力欄を隠す" : "▼ 条件入力欄を表示"));
}

void TfrmAutoHandle::btnSaveJokenClick() {
  Log("「条件ファイル保存」ボタン");
  if (run_->JokenList.empty()) {
    twrt::dialogs().message(twrt::MsgType::Warning, "１つも条件がありません");
    return;
  }
  const std::string folder = twrt::paths::join(twrt::paths::appPath(), "AutoHandle");
  std::optional<std::string> path = twrt::dialogs().saveFileName(btnSaveJoken->text().toStdString(), folder, kJokenFilter);
  // A cancelled dialog gives no path, and then nothing is written.
  if (!path || path->empty()) return;
  // Only a name without any extension is completed: "abc" becomes "abc.dat", while "abc.txt"
  // stays.
  if (std::filesystem::path(*path).extension().empty()) *path += ".dat";
  try {
    run_->JokenList.SaveToFile(*path);
  } catch (const std::exception& e) {
    twrt::dialogs().message(twrt::MsgType::Error, "条件ファイルを保存できませんでした\r\n\r\nファイル : " + *path +
                                                      "\r\n" + twrt::errorText(e));
  }
}

void TfrmAutoHandle::btnLoadJokenClick() {
  Log("「条件ファイル読込」ボタン");
  const std::string folder = twrt::paths::join(twrt::paths::appPath(), "AutoHandle");
  const std::optional<std::string> path =
      twrt::dialogs().openFileName(btnLoadJoken->text().toStdString(), folder, kJokenFilter);
  if (!path || path->empty()) return;
  try {
    // Loads into the same list the window works with, so the previous rows are not kept beside the
    // new ones on the screen.
    const List::Refused refused = run_->JokenList.LoadFromFile(run_->Joken, *path);
    ShowGrid();
    if (!refused.empty())
      twrt::dialogs().message(twrt::MsgType::Warning, std::string(kCaption) + "\r\n" + List::RefusedText(refused));
  } catch (const std::exception& e) {
    twrt::dialogs().message(twrt::MsgType::Error, "条件ファイルを読み込めませんでした\r\n\r\nファイル : " + *path +
                                                      "\r\n" + twrt::errorText(e));
    return;
  }
  CountTaishoJoken();
  HideEmptyColumns();
  if (!run_->JokenList.empty()) {
    // The new file may hold fewer rows than the selected number. The test for an empty list comes
    // first, as std::clamp must not get an upper bound of 0 with a lower bound of 1.
    selectedRow_ = std::clamp(selectedRow_, 1, run_->JokenList.Count());
    SelectGridRow(selectedRow_);
  }
}

void TfrmAutoHandle::btnAutoHandleOptionClick() {
  Log("「設定」ボタン");
  // The lambda below holds this reference only as long as the dialog lives. exec() returns when
  // the dialog is closed, and run_ outlives it.
  TAutoMail& mail = run_->Mail;
  auto* dialog = new TfrmAutoHandleOption(
      run_->AutoConfig,
      [&mail](const std::string& server, const std::string& sender, const std::string& account,
              const std::string& password, const std::string& recipients, const std::string& subject,
              const std::string& body, int32_t port, std::string& error) {
        return mail.SendTestMail(server, sender, account, password, recipients, subject, body, port, error);
      },
      this);
  dialog->exec();
  // The dialog has this window as its parent and would otherwise stay in memory until the window
  // goes.
  delete dialog;
}

// ---------------------------------------------------------------------------------------------
// Condition editor

void TfrmAutoHandle::FillJomeiList() {
  FillJomeiBox(*cboTohyoArea, *cboJomei, jomeiCodes_);
}

void TfrmAutoHandle::FillJokenCombos() {
  try {
    // The area comes first, because the list of racecourses is filled from the area chosen.
    FillTohyoAreaBox(*cboTohyoArea);
    FillJomeiList();
    FillJokenLists();
  } catch (const std::exception& e) {
    ErrorEntry("条件リスト構成", twrt::errorText(e));
  }
}

// These three turn a stored code into a position of the list. A code that is not in the table
// gives 0, so the first entry is shown instead of an empty box.
int TfrmAutoHandle::ShubetsuIndex(int code) const {
  return CodeIndex<uint8_t>(shubetsuCodes_, code);
}
int TfrmAutoHandle::JokenIndex(int code) const { return CodeIndex<int32_t>(jokenCodes_, code); }
int TfrmAutoHandle::JuryoIndex(int code) const { return CodeIndex<uint8_t>(juryoCodes_, code); }

// Brings everything that depends on the voting area into line: the racecourses, the selection
// dialog and the account. It empties the choices made there, so callers set the racecourse and the
// account only after this call.
void TfrmAutoHandle::cboTohyoAreaChange() {
  FillJomeiList();
  if (fukusuJo_) fukusuJo_->SetTohyoArea(std::max(0, cboTohyoArea->currentIndex()));
  if (cboTohyoArea->currentText() == qstr("中央")) {
    lblBankAccount->hide();
    cboPatNo->show();
    // Rebuilt from the settings at each change, so edited accounts appear. The positions in the
    // box are those in patChoices_, which GetJokenFromForm uses to find the slot.
    patChoices_ = Config ? PatChoices(*Config) : std::vector<TPatChoice>{};
    const QSignalBlocker quiet(cboPatNo);
    cboPatNo->clear();
    for (const TPatChoice& c : patChoices_) cboPatNo->addItem(qstr(c.Name));
    // Adding entries makes Qt choose the first one. The choice is taken away again, so that an
    // account is used only when the user or a loaded condition names it.
    cboPatNo->setCurrentIndex(-1);
  } else {
    cboPatNo->hide();
    lblBankAccount->show();
  }
}

void TfrmAutoHandle::chkKyoriRangeClick() { SetKyoriRange(chkKyoriRange->isChecked()); }
void TfrmAutoHandle::chkTosuRangeClick() { SetTosuRange(chkTosuRange->isChecked()); }

void TfrmAutoHandle::KingakuRadioSelect() {
  // With the stake spread by payout the amount is a total to be divided; with the other two ways
  // it is a unit price.
  lblHaibunKingaku->setText(qstr(radHaibunHaraimodoshi->isChecked() ? "配分合計金額：" : "単価："));
}

void TfrmAutoHandle::TanshoRitsuKeisanRadioSelect() {
  Log("単勝率計算区分切替");
  SelectTanshoRitsuSource();
}

// Passes the ticket type and the style to the setting dialog. No chosen type becomes
// Kakeshiki::None, and no chosen style, which Qt reports as -1, becomes 0.
void TfrmAutoHandle::rgrHoshikiClick() {
  if (!setting_) return;
  const int pos = cboKakeshiki->currentIndex();
  const Kakeshiki k = pos >= 0 && pos < static_cast<int>(kAllKakeshiki.size()) ? kAllKakeshiki[pos] : Kakeshiki::None;
  setting_->SetKakeshikiHoshiki(k, static_cast<uint8_t>(std::max(0, grpHoshiki_->checkedId())));
}

void TfrmAutoHandle::btnSettingClick() {
  if (CheckKakeshikiHoshiki(true) != rc::Ok) return;
  // The dialog is brought up to date right before it opens, so that it shows the fields for the
  // type and style chosen now.
  rgrHoshikiClick();
  setting_->exec();
}

void TfrmAutoHandle::btnClearClick() { ClearJokenInput(); }

void TfrmAutoHandle::btnFukusuJoSentakuClick() {
  if (!fukusuJo_) fukusuJo_ = new TfrmFukusuJoSentaku(this);
  fukusuJo_->SetTohyoArea(std::max(0, cboTohyoArea->currentIndex()));
  fukusuJo_->exec();
}

// Turns a check result into a return code and tells the user. A result without a message is
// refused silently. GetJokenFromForm uses the return value as a condition, so rc::Ok has to be
// zero.
int TfrmAutoHandle::Refuse(const TJokenResult& r, QWidget* focus) {
  if (r.ok()) return rc::Ok;
  if (!r.Message.empty()) twrt::dialogs().message(twrt::MsgType::Warning, r.Message);
  twrt::FocusInView(focus);
  return rc::Invalid;
}

// The leading :: calls the free function of the same name; without it the method would be looked
// up instead.
int TfrmAutoHandle::CheckKakeshikiHoshiki(bool fromSettingButton) {
  return Refuse(::CheckKakeshikiHoshiki(cboKakeshiki->currentIndex(), grpHoshiki_->checkedId(), fromSettingButton),
                cboKakeshiki);
}

int TfrmAutoHandle::CheckTaishoUmaInput() {
  // Styles 1 to 3 need horses chosen in the setting dialog, each with its own check. Any other
  // style passes without one.
  switch (grpHoshiki_->checkedId()) {
    case 1: return setting_->CheckNagashiInput();
    case 2: return setting_->CheckBoxInput();
    case 3: return setting_->CheckFormationInput();
    default: return rc::Ok;
  }
}

bool TfrmAutoHandle::CheckABJo() { return Refuse(::CheckABJo(run_->Joken), nullptr) == rc::Ok; }

int TfrmAutoHandle::GetSelectedPatIndex() const {
  // Without settings there is no account to look for, and -1 leaves the box without a choice.
  return Config ? SelectedPatIndex(patChoices_, std::max(0, cboTohyoArea->currentIndex()), *Config) : -1;
}

// Puts the inputs back to their start values, and with them the parts of run_->Joken that no input
// on this window holds. The list is not touched.
void TfrmAutoHandle::ClearJokenInput() {
  {
    const QSignalBlocker quiet(cboTohyoArea);
    cboTohyoArea->setCurrentIndex(cboTohyoArea->count() > 0 ? 0 : -1);
  }
  // Called once by hand after the blocked change. It refills the racecourses and accounts, so it
  // must come before their first entries are chosen below.
  cboTohyoAreaChange();
  for (QComboBox* c : {cboJomei, cboTrack, cboShubetsu, cboJoken, cboJuryo}) SetIndex(c, 0);
  for (QLineEdit* e : {edtKyori1, edtKyori2, edtTosu1, edtTosu2, edtRaceNo1, edtRaceNo2}) e->clear();
  chkKyoriRange->setChecked(false);
  chkTosuRange->setChecked(false);
  SetKyoriRange(false);
  SetTosuRange(false);
  // All goings are ticked, which lets every race through this filter.
  for (QCheckBox* b : chkBabaJotai) b->setChecked(true);
  {
    const QSignalBlocker quiet(cboKakeshiki);
    SetIndex(cboKakeshiki, 0);
  }
  fraAutoJoken->ClearJoken();
  radHaibunKinto->setChecked(true);
  // setChecked raises no clicked signal, so the caption of the amount is corrected here; the same
  // holds for the handler calls further down.
  KingakuRadioSelect();
  edtHaibunKingaku->clear();
  SetChecked(grpChoseiOption_, 0);
  edtTekichuRitsuGensanKeisu->clear();
  edtTekichuRitsuChoseiKeisu->clear();
  SetIndex(cboTanshoRitsuKeisan, 0);
  SetIndex(cboTanshoRitsuKeisanFernlock, 0);
  radTanshoRitsuKeisan->setChecked(true);
  TanshoRitsuKeisanRadioSelect();
  edtJogenKingaku->clear();
  radJogenKingakuKubun0->setChecked(true);
  SetIndex(cboPatNo, 0);
  setting_->ClearNBFForm();
  SetChecked(grpHoshiki_, 0);
  rgrHoshikiClick();
  // The target horses and the racecourses live in the condition and in the dialogs, so both sides
  // are reset.
  run_->Joken.ClearTaishoUma();
  run_->Joken.ResetJoList();
  fukusuJo_->UncheckAll();
  // Fits the first voting area, which was chosen at the top.
  fukusuJo_->CheckAllJRA();
}

// Reads the inputs into run_->Joken in a fixed order and checks each group at once. The first
// refusal shows its message, puts the focus on the input and returns, which leaves the condition
// partly filled; callers use it only after rc::Ok.
int TfrmAutoHandle::GetJokenFromForm() {
  TAutoHandleJoken& j = run_->Joken;
  // 1
  j.ClearJoken();
  for (QComboBox* c : {cboJomei, cboTrack, cboShubetsu, cboJoken, cboJuryo, cboTanshoRitsuKeisan,
                       cboTanshoRitsuKeisanFernlock})
    if (c->currentIndex() < 0 && c->count() > 0) c->setCurrentIndex(0);
  // 2
  j.TohyoArea = cboTohyoArea->currentIndex();
  if (Refuse(j.CheckTohyoArea(), cboTohyoArea)) return rc::Invalid;
  // 3
  j.Track = static_cast<uint8_t>(std::max(0, cboTrack->currentIndex()));
  j.Kyori1 = Trimmed(edtKyori1);
  j.Kyori2 = Trimmed(edtKyori2);
  j.KyoriRange = chkKyoriRange->isChecked();
  if (Refuse(j.CheckKyori(), edtKyori1)) return rc::Invalid;
  // 4
  j.BabaJotai1 = chkBabaJotai[0]->isChecked();
  j.BabaJotai2 = chkBabaJotai[1]->isChecked();
  j.BabaJotai3 = chkBabaJotai[2]->isChecked();
  j.BabaJotai4 = chkBabaJotai[3]->isChecked();
  if (Refuse(j.CheckBabaJotai(), nullptr)) return rc::Invalid;
  // 5
  auto code = [](const auto& codes, int pos) {
    return pos >= 0 && pos < static_cast<int>(codes.size()) ? codes[static_cast<std::size_t>(pos)] : 0;
  };
  j.ShubetsuCode = static_cast<uint8_t>(code(shubetsuCodes_, cboShubetsu->currentIndex()));
  j.ShubetsuName = cboShubetsu->currentText().toStdString();
  j.JokenCode = static_cast<uint16_t>(code(jokenCodes_, cboJoken->currentIndex()));
  j.JokenName = cboJoken->currentText().toStdString();
  j.JuryoCode = static_cast<uint8_t>(code(juryoCodes_, cboJuryo->currentIndex()));
  j.JuryoName = cboJuryo->currentText().toStdString();
  // 6
  j.Tosu1 = Trimmed(edtTosu1);
  j.Tosu2 = Trimmed(edtTosu2);
  j.TosuRange = chkTosuRange->isChecked();
  if (Refuse(j.CheckTosu(), edtTosu1)) return rc::Invalid;
  // 7
  j.RaceNo1 = Trimmed(edtRaceNo1);
  j.RaceNo2 = Trimmed(edtRaceNo2);
  if (Refuse(j.CheckRaceNo(), edtRaceNo1)) return rc::Invalid;
  // 8
  const int kakeshiki = cboKakeshiki->currentIndex();
  j.KakeshikiCode = kakeshiki >= 0 && kakeshiki < 8 ? kAllKakeshiki[static_cast<std::size_t>(kakeshiki)] : Kakeshiki::None;
  if (Refuse(j.CheckKakeshiki(), cboKakeshiki)) return rc::Invalid;
  // 9
  const TfraChushutsuJoken& f = *fraAutoJoken;
  // Taken once from the frame, so all the range checks below judge the same state of its inputs.
  const TChushutsuJokenInput in = f.Input();
  auto trim = [](const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); };
  j.TekichuRitsuRange = in.TekichuRitsuRange;
  j.TekichuRitsu1 = trim(in.TekichuRitsu1);
  j.TekichuRitsu2 = trim(in.TekichuRitsu2);
  if (Refuse(j.CheckTekichuRitsu(), f.edtTekichuRitsu1)) return rc::Invalid;
  j.KitaichiRange = in.KitaichiRange;
  j.Kitaichi1 = trim(in.Kitaichi1);
  j.Kitaichi2 = trim(in.Kitaichi2);
  if (Refuse(j.CheckKitaichi(), f.edtKitaichi1)) return rc::Invalid;
  j.OddsRange = in.OddsRange;
  j.Odds1 = trim(in.Odds1);
  j.Odds2 = trim(in.Odds2);
  if (Refuse(j.CheckOdds(), f.edtOdds1)) return rc::Invalid;
  j.HeikinTekichuRitsuEnabled = in.HeikinTekichuRitsuEnabled;
  j.HeikinTekichuRitsuRange = in.HeikinTekichuRitsuRange;
  j.HeikinTekichuRitsuKeisu1 = in.HeikinTekichuRitsuKeisu1;
  j.HeikinTekichuRitsuKeisu2 = in.HeikinTekichuRitsuKeisu2;
  if (Refuse(j.CheckHeikinTekichuRitsu(), f.edtHeikinTekichuRitsuKeisu1)) return rc::Invalid;
  j.TekichuRitsuGokeiRange = in.TekichuRitsuGokeiRange;
  j.TekichuRitsuGokei1 = trim(in.TekichuRitsuGokei1);
  j.TekichuRitsuGokei2 = trim(in.TekichuRitsuGokei2);
  if (Refuse(j.CheckTekichuRitsuGokei(), f.edtTekichuRitsuGokei1)) return rc::Invalid;
  j.TekichuRitsuGokeiTHTREnabled = in.TekichuRitsuGokeiTHTREnabled;
  j.TekichuRitsuGokeiTHTRRange = in.TekichuRitsuGokeiTHTRRange;
  j.TekichuRitsuGokeiTHTR1 = trim(in.TekichuRitsuGokeiTHTR1);
  j.TekichuRitsuGokeiTHTR2 = trim(in.TekichuRitsuGokeiTHTR2);
  if (Refuse(j.CheckTekichuRitsuGokeiTHTR(), f.edtTekichuRitsuGokeiTHTR1)) return rc::Invalid;
  j.KitaichiGokeiRange = in.KitaichiGokeiRange;
  j.KitaichiGokei1 = trim(in.KitaichiGokei1);
  j.KitaichiGokei2 = trim(in.KitaichiGokei2);
  if (Refuse(j.CheckKitaichiGokei(), f.edtKitaichiGokei1)) return rc::Invalid;
  // 10
  j.KingakuHaibun = radHaibunTekichuRitsu->isChecked() ? 1 : radHaibunHaraimodoshi->isChecked() ? 2 : 0;
  // Taken as typed, blanks included, so the check decides about them; the upper amount in step 13
  // is treated the same way.
  j.HaibunKingaku = Typed(edtHaibunKingaku);
  if (Refuse(j.CheckHaibunKingaku(), edtHaibunKingaku)) return rc::Invalid;
  // 11
  j.TekichuRitsuChoseiOption = static_cast<uint8_t>(std::max(0, grpChoseiOption_->checkedId()));
  // Stored as a whole number times 10000: "0.95" becomes 9500. A text that is no number becomes 0
  // without a message.
  j.TekichuRitsuGensanKeisu = Fixed4(Trimmed(edtTekichuRitsuGensanKeisu));
  j.TekichuRitsuChoseiKeisu = Fixed4(Trimmed(edtTekichuRitsuChoseiKeisu));
  // 12
  auto sourceCode = [](const QComboBox* c) {
    return static_cast<uint8_t>(CodeOf(GetTanshoRitsuKeisanCode(c->currentText().toStdString())));
  };
  // The number tells which radio was chosen and the code which source. Both are needed, because
  // SetJokenToForm uses the first to pick the list and the second to pick its entry.
  if (radTanshoRitsuKeisan->isChecked()) {
    j.TanshoRitsuKeisanKubun = 0;
    j.TanshoRitsuKeisanCode = sourceCode(cboTanshoRitsuKeisan);
  } else if (radTanshoRitsuKeisanFernlock->isChecked()) {
    j.TanshoRitsuKeisanKubun = 1;
    j.TanshoRitsuKeisanCode = sourceCode(cboTanshoRitsuKeisanFernlock);
  } else if (radTanshoRitsuKeisanTandemixAB->isChecked()) {
    j.TanshoRitsuKeisanKubun = 2;
    j.TanshoRitsuKeisanCode = static_cast<uint8_t>(CodeOf(GetTanshoRitsuKeisanCode("AB値")));
  }
  // 13
  j.JogenKingaku = Typed(edtJogenKingaku);
  if (Refuse(j.CheckJogenKingaku(), edtJogenKingaku)) return rc::Invalid;
  j.JogenKingakuKubun = radJogenKingakuKubun1->isChecked() ? 1 : 0;
  // 14
  if (j.TohyoArea != 0) {
    j.PatNo = 1;
  } else {
    const int pos = cboPatNo->currentIndex();
    // Stores the slot of the account and not its position in the box. No choice gives 0, which is
    // then put to the check.
    j.PatNo = pos >= 0 && pos < static_cast<int>(patChoices_.size())
                  ? static_cast<uint8_t>(patChoices_[static_cast<std::size_t>(pos)].Slot)
                  : 0;
    if (Refuse(j.CheckPatNo(), cboPatNo)) return rc::Invalid;
  }
  // 15
  j.Hoshiki = static_cast<uint8_t>(std::max(0, grpHoshiki_->checkedId()));
  // 16
  return setting_->StoreSetting(j.KakeshikiCode, j.Hoshiki) == rc::Ok ? rc::Ok : rc::Invalid;
}

// Parses a stored condition into run_->Joken and shows it. Signals of the area and ticket lists
// are blocked and their handlers called by hand at the right moment, so that they do not run on
// half-filled inputs.
void TfrmAutoHandle::SetJokenToForm(const std::string& text) {
  TAutoHandleJoken& j = run_->Joken;
  j.SetCommaText(text);
  {
    const QSignalBlocker quiet(cboTohyoArea);
    SetIndex(cboTohyoArea, j.TohyoArea);
    // An area number the box does not have falls back to the first entry, as the lists below
    // depend on some area being chosen.
    if (cboTohyoArea->currentIndex() < 0) SetIndex(cboTohyoArea, 0);
  }
  // Empties and refills the account box, so the account can be chosen only after this.
  cboTohyoAreaChange();
  SetIndex(cboTrack, j.Track);
  edtKyori1->setText(qstr(j.Kyori1));
  edtKyori2->setText(qstr(j.Kyori2));
  chkKyoriRange->setChecked(j.KyoriRange);
  SetKyoriRange(j.KyoriRange);
  chkBabaJotai[0]->setChecked(j.BabaJotai1);
  chkBabaJotai[1]->setChecked(j.BabaJotai2);
  chkBabaJotai[2]->setChecked(j.BabaJotai3);
  chkBabaJotai[3]->setChecked(j.BabaJotai4);
  SetIndex(cboShubetsu, ShubetsuIndex(j.ShubetsuCode));
  SetIndex(cboJoken, JokenIndex(j.JokenCode));
  SetIndex(cboJuryo, JuryoIndex(j.JuryoCode));
  edtTosu1->setText(qstr(j.Tosu1));
  edtTosu2->setText(qstr(j.Tosu2));
  chkTosuRange->setChecked(j.TosuRange);
  SetTosuRange(j.TosuRange);
  edtRaceNo1->setText(qstr(j.RaceNo1));
  edtRaceNo2->setText(qstr(j.RaceNo2));
  {
    const QSignalBlocker quiet(cboKakeshiki);
    // The codes of the ticket types start at 1 and the positions at 0. GetJokenFromForm goes the
    // other way through kAllKakeshiki.
    SetIndex(cboKakeshiki, CodeOf(j.KakeshikiCode) - 1);
  }
  fraAutoJoken->SetInput(ChushutsuInputOf(j));
  // A number other than 1 or 2 is shown as 0, the even split.
  SetChecked(grpHaibun_, j.KingakuHaibun == 1 ? 1 : j.KingakuHaibun == 2 ? 2 : 0);
  KingakuRadioSelect();
  edtHaibunKingaku->setText(qstr(j.HaibunKingaku));
  SetChecked(grpChoseiOption_, j.TekichuRitsuChoseiOption);
  edtTekichuRitsuGensanKeisu->setText(qstr(twrt::fmt::fixed4(j.TekichuRitsuGensanKeisu)));
  edtTekichuRitsuChoseiKeisu->setText(qstr(twrt::fmt::fixed4(j.TekichuRitsuChoseiKeisu)));
  // The lists are searched by name because each source list holds only part of the codes. A name
  // that is not found gives -1 and leaves the list without a choice.
  const QString sourceName = qstr(GetTanshoRitsuKeisanName(static_cast<TanshoRitsuKeisan>(j.TanshoRitsuKeisanCode)));
  if (j.TanshoRitsuKeisanKubun == 0) {
    radTanshoRitsuKeisan->setChecked(true);
    cboTanshoRitsuKeisan->setCurrentIndex(cboTanshoRitsuKeisan->findText(sourceName));
  } else if (j.TanshoRitsuKeisanKubun == 1) {
    radTanshoRitsuKeisanFernlock->setChecked(true);
    cboTanshoRitsuKeisanFernlock->setCurrentIndex(cboTanshoRitsuKeisanFernlock->findText(sourceName));
  } else if (j.TanshoRitsuKeisanKubun == 2) {
    radTanshoRitsuKeisanTandemixAB->setChecked(true);
  }
  TanshoRitsuKeisanRadioSelect();
  EnableTanshoRitsuKeisan();
  edtJogenKingaku->setText(qstr(j.JogenKingaku));
  SetChecked(grpJogen_, j.JogenKingakuKubun);
  // Finds the position of the stored slot among the accounts filled in by cboTohyoAreaChange
  // above.
  cboPatNo->setCurrentIndex(PatChoiceIndex(patChoices_, j.PatNo));
  SetChecked(grpHoshiki_, j.Hoshiki);
  // Type and style are both set by now, so the dialog is switched once. The horses of each group
  // are written into it afterwards.
  rgrHoshikiClick();
  using G = TTaishoUmaGroup;
  const TTaishoUmaJoken& t = j.TaishoUma;
  setting_->SetGroupRule(G::TsuJo, t.TsuJo);
  setting_->SetGroupRule(G::NagashiJiku, t.NagashiJiku);
  setting_->SetGroupRule(G::NagashiAite, t.NagashiAite);
  setting_->chkNagashiMulti->setChecked(t.NagashiMulti);
  setting_->SetGroupRule(G::Box, t.Box);
  setting_->SetGroupRule(G::Frm1, t.Frm[0]);
  setting_->SetGroupRule(G::Frm2, t.Frm[1]);
  setting_->SetGroupRule(G::Frm3, t.Frm[2]);
}

// Takes a saved simulation over into the inputs. Nothing is added to the list; the user checks the
// inputs and stores them with the buttons for adding or overwriting.
void TfrmAutoHandle::btnLoadSimulationJokenClick() {
  Log("「馬券シミュ読込」ボタン");
  const std::string folder = twrt::paths::join(twrt::paths::appPath(), "SimulationJoken");
  const std::optional<std::string> path =
      twrt::dialogs().openFileName(btnLoadSimulationJoken->text().toStdString(), folder, kSimFilter);
  if (!path || path->empty()) return;
  auto sim = std::make_unique<TSimulationJoken>();
  SimulationJoken = sim.get();
  sim->ClearJoken();
  std::string why;
  // The file is read before any input is changed, so a file that cannot be read leaves the form as
  // it was.
  if (sim->LoadFromFile(*path, &why) != rc::Ok) {
    twrt::dialogs().message(twrt::MsgType::Error,
                            "条件ファイルを読み込めませんでした\r\n\r\nファイル : " + *path + "\r\n" + why);
    return;
  }
  const TSimulationJoken& s = *sim;
  {
    const QSignalBlocker quiet(cboTohyoArea);
    SetIndex(cboTohyoArea, s.TohyoAreaIndex);
    if (cboTohyoArea->currentIndex() < 0) SetIndex(cboTohyoArea, 0);
  }
  cboTohyoAreaChange();
  // Comes after cboTohyoAreaChange, which has just refilled the racecourses for the area. A
  // simulation stores list positions where a condition stores codes.
  SetIndex(cboJomei, s.JomeiIndex);
  SetIndex(cboTrack, s.TrackIndex);
  edtKyori1->setText(qstr(s.Kyori1));
  edtKyori2->setText(qstr(s.Kyori2));
  chkKyoriRange->setChecked(s.KyoriRange);
  SetKyoriRange(s.KyoriRange);
  chkBabaJotai[0]->setChecked(s.BabaJotai1);
  chkBabaJotai[1]->setChecked(s.BabaJotai2);
  chkBabaJotai[2]->setChecked(s.BabaJotai3);
  chkBabaJotai[3]->setChecked(s.BabaJotai4);
  SetIndex(cboShubetsu, s.ShubetsuIndex);
  SetIndex(cboJuryo, s.JuryoIndex);
  // The one list here whose stored value is converted to a position first.
  SetIndex(cboJoken, JokenCodeToIndex(s.JokenIndex));
  edtTosu1->setText(qstr(s.Tosu1));
  edtTosu2->setText(qstr(s.Tosu2));
  chkTosuRange->setChecked(s.TosuRange);
  SetTosuRange(s.TosuRange);
  edtRaceNo1->setText(qstr(s.RaceNo1));
  edtRaceNo2->setText(qstr(s.RaceNo2));
  {
    const QSignalBlocker quiet(cboKakeshiki);
    SetIndex(cboKakeshiki, s.KakeshikiIndex);
  }
  fraAutoJoken->SetInput(ChushutsuInputOf(s));
  SetChecked(grpHaibun_, s.KingakuHaibunIndex);
  KingakuRadioSelect();
  edtHaibunKingaku->setText(qstr(s.HaibunKingaku));
  SetChecked(grpChoseiOption_, s.TekichuRitsuChoseiOptionIndex);
  edtTekichuRitsuGensanKeisu->setText(qstr(twrt::fmt::fixed4(s.TekichuRitsuGensanKeisu)));
  edtTekichuRitsuChoseiKeisu->setText(qstr(twrt::fmt::fixed4(s.TekichuRitsuChoseiKeisu)));
  if (s.TanshoRitsuKeisanKubun == 0) {
    radTanshoRitsuKeisan->setChecked(true);
    cboTanshoRitsuKeisan->setCurrentIndex(cboTanshoRitsuKeisan->findText(
        qstr(GetTanshoRitsuKeisanName(static_cast<TanshoRitsuKeisan>(s.TanshoRitsuKeisan)))));
  } else if (s.TanshoRitsuKeisanKubun == 1 || s.TanshoRitsuKeisanKubun == 2) {
    (s.TanshoRitsuKeisanKubun == 1 ? radTanshoRitsuKeisanFernlock : radTanshoRitsuKeisanTandemixAB)->setChecked(true);
    SetIndex(cboTanshoRitsuKeisanFernlock, s.TanshoRitsuKeisan);
  }
  TanshoRitsuKeisanRadioSelect();
  // The upper amount and its rule are not taken from the file, so they go back to their start
  // values instead of keeping those of the condition shown before.
  edtJogenKingaku->clear();
  radJogenKingakuKubun0->setChecked(true);
  // The account is not read from the file either; it is chosen from the settings for the area now
  // selected.
  cboPatNo->setCurrentIndex(GetSelectedPatIndex());
  SetChecked(grpHoshiki_, s.Hoshiki);
  rgrHoshikiClick();
  using G = TTaishoUmaGroup;
  setting_->SetGroupRule(G::NagashiJiku, s.TaishoUma.NagashiJiku);
  setting_->SetGroupRule(G::NagashiAite, s.TaishoUma.NagashiAite);
  setting_->chkNagashiMulti->setChecked(s.TaishoUma.NagashiMulti);
  setting_->SetGroupRule(G::Box, s.TaishoUma.Box);
  setting_->SetGroupRule(G::Frm1, s.TaishoUma.Frm[0]);
  setting_->SetGroupRule(G::Frm2, s.TaishoUma.Frm[1]);
  setting_->SetGroupRule(G::Frm3, s.TaishoUma.Frm[2]);

  const int area = std::max(0, cboTohyoArea->currentIndex());
  TAutoHandleJoken& j = run_->Joken;
  // Position 0 or no position means the whole area, so the list of its racecourses is expanded.
  // Otherwise the list holds the one racecourse whose name the hidden box shows.
  if (s.JomeiIndex <= 0) {
    j.JoList = TAutoHandleJoken::ExpandJoList(area, "0");
  } else {
    j.TohyoArea = area;
    j.JoList = GetJoCode(cboJomei->currentText().toStdString());
  }
  fukusuJo_->SetTohyoArea(area);
}

// ---------------------------------------------------------------------------------------------

void TfrmAutoHandle::Log(const std::string& text) const {
  // Without an error log the text is dropped, so callers need no test of their own.
  if (ErrorLog) ErrorLog->AddTagLog(kCaption, text);
}

// Writes to the log without opening a dialog, so that a failure during a run or while closing does
// not wait for the user.
void TfrmAutoHandle::ErrorEntry(const char* operation, const std::string& content) const {
  if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, std::string(kProcess) + operation, content, "");
}

// Gives the purchase inputs as they stand, unchecked and untrimmed. A radio group without a choice
// gives -1 for the split and the source, while the adjustment is raised to 0.
TKonyuJokenInput TfrmAutoHandle::KonyuJokenInput() const {
  TKonyuJokenInput in;
  in.HaibunKubun = grpHaibun_->checkedId();
  in.HaibunKingaku = edtHaibunKingaku->text().toStdString();
  in.TanshoRitsuSource = grpSource_->checkedId();
  in.TanshoRitsuKeisan = cboTanshoRitsuKeisan->currentText().toStdString();
  in.TanshoRitsuKeisanFernlock = cboTanshoRitsuKeisanFernlock->currentText().toStdString();
  in.ChoseiOption = std::max(0, grpChoseiOption_->checkedId());
  in.TekichuRitsuGensanKeisu = edtTekichuRitsuGensanKeisu->text().toStdString();
  in.TekichuRitsuChoseiKeisu = edtTekichuRitsuChoseiKeisu->text().toStdString();
  in.Joken = fraAutoJoken->Input();
  return in;
}
