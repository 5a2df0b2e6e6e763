/*
 * Runs the betting simulation window: it collects the entered conditions, has them checked, hands
 * them to a runner and shows the rows and totals that come back. The controls' state travels as
 * one TSimulationEntry: ReadEntry takes it off the controls and ShowEntry puts it back, and the
 * config, the condition files and the clear button go through that pair. During a run, rows queue
 * in the grid's model and RunProgress decides when they are shown and when window messages are
 * handled. The flags running_, warning_ and closed_ keep focus checks, closing and a second run
 * from cutting into each other. Controls are built before FormCreate fills them, and simulating
 * needs a runner from SetRunner first.
 */
#include "simulation/FormBakenSimulation.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>

#include "engine/ClassRaceCombo.h"
#include "engine/ClassSimulationJoken.h"
#include "forms/FrameChushutsuJoken.h"
#include "forms/UnitJokenControls.h"
#include "frame/UnitGridWidth.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/FormProgress.h"
#include "frame/RightEdit.h"
#include "frame/UnitComboList.h"
#include "frame/UnitFormUtility.h"
#include "frame/UnitFocusKeeper.h"
#include "frame/UnitWheelScroll.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/GridKeys.h"
#include "platform/ResultCodes.h"
#include "forms/FormBakenSimulationSetting.h"
#include "simulation/ClassSimulationGrid.h"

using twrt::qstr;
using namespace twrt::joken;

namespace {

// The process names reach only the error log, for a check that ended in an exception; an ordinary
// failed check shows its own text instead.
constexpr const char* kKensakuProcess = "馬券購入シミュレーション - 検索条件チェック";
constexpr const char* kKikanProcess = "馬券購入シミュレーション - 日付条件チェック";
constexpr const char* kJokenFilter = "条件ファイル（*.sim） (*.sim)";
// The columns' least widths; a column is wider when its title or its widest value needs it.
constexpr int kColumnWidths[11] = {70, 40, 40, 136, 32, 80, 72, 58, 80, 72, 78};
// The widest value of each column but 買い目 (empty: the title is the widest): a date, a racecourse, a race
// number, a hit mark, amounts of nine digits and rates.
constexpr const char* kAmount = "-999,999,999";
// Column 1 is empty because its width is measured from the racecourse lists instead. Entries 5 to
// 9 are also the widest values given to the total boxes under those columns.
constexpr const char* kWidestValues[11] = {"2026/12/31 (土)", "", "12", "", "的中", kAmount, kAmount,
                                           "100.0%", "100.0%", kAmount, kAmount};
// Window messages are processed, and the bar moves, at most this often while a run goes on.
constexpr int kPumpMsecs = 50;
// Rows reach the grid at most this often while it has room to show them,
constexpr int kRowsMsecs = 250;
// and this often once they would only move its scroll bar.
constexpr int kUnseenRowsMsecs = 1000;
constexpr int kDefaultHeight = 680;
constexpr int kDefaultWidth = 1000;
// Sets the grid's minimum height, so raising it takes height from the conditions' pane, which then
// scrolls sooner.
constexpr int kShownResultRows = 8;
constexpr int kIndicatorWidth = 176;

// A read-only total box as wide as the widest value it shows.
QLineEdit* NewText(QWidget* parent, const char* name, const char* widest) {
  auto* t = new TRightEdit(parent);
  t->setObjectName(name);
  t->setReadOnly(true);
  // Without focus the boxes are passed over by Tab, which goes on to the next input or button.
  t->setFocusPolicy(Qt::NoFocus);
  SetWidestValue(*t, qstr(widest));
  return t;
}

// The order of the box is kept, so an index stored in the entry picks the same item in this list.
std::vector<std::string> Items(const QComboBox& c) {
  std::vector<std::string> out;
  for (int i = 0; i < c.count(); ++i) out.push_back(c.itemText(i).toStdString());
  return out;
}

std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

// The width of the longest racecourse name of every area.
int WidestJomei(const QFontMetrics& fm) {
  // The lists are built afresh for each area because the window's own box holds the courses of the
  // selected area alone. The codes that come with them are not used here. With no names at all the
  // result is 0, and the caller's other widths decide.
  TComboList areas;
  TRaceCombo::FillTohyoAreaCombo(areas);
  std::array<std::string, 100> codes;
  int widest = 0;
  for (const std::string& area : areas.Items) {
    TComboList courses;
    TRaceCombo::FillJomeiCombo(area, courses, codes);
    for (const std::string& name : courses.Items) widest = std::max(widest, fm.horizontalAdvance(qstr(name)));
  }
  return widest;
}

// The pane of the conditions: as wide as they are, as high as they are when the window has the room, else lower
// and scrolling.
class TJokenView : public QScrollArea {
 public:
  explicit TJokenView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
  }
  QSize sizeHint() const override {
    // QScrollArea limits its own hint to a size based on the font, which could be lower than the
    // conditions need; the content's hint is passed on instead.
    return widget() ? widget()->sizeHint().expandedTo(minimumSizeHint()) : QScrollArea::sizeHint();
  }
  QSize minimumSizeHint() const override {
    // The width cannot go below what the content needs, so the pane has no cause to scroll
    // sideways; the height keeps the small minimum of a scroll area, so it can shrink and scroll
    // up and down.
    const QSize least = QScrollArea::minimumSizeHint();
    return widget() ? QSize(std::max(least.width(), widget()->minimumSizeHint().width()), least.height()) : least;
  }

 protected:
  // The window's layout learns at once when the conditions need another size.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // QScrollArea installs itself as event filter on the widget given to setWidget, so the
    // content's layout requests pass here. The base class still gets the event, as it resizes the
    // content on it.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The window's side of a run.

class TfrmBakenSimulation::RunProgress : public TSimulationGridProgress {
 public:
  explicit RunProgress(TfrmBakenSimulation& w) : w_(w) {}
  // Rows still queued are shown even when the runner returns early or throws, without a call of
  // CloseProgress.
  ~RunProgress() override { w_.FlushResultRows(); }
  void SetMaxCount(int races) override {
    // The progress box may be missing; a run then goes on without a bar and cannot be cancelled.
    if (frmProgress) frmProgress->SetMaxCount(races);
  }
  // The bar and the window's messages catch up every few tens of milliseconds, and at once on the first race,
  // so Cancel answers without a pause per race. Rows come a few times a second while the grid has room to
  // show them, once a second when they would only move its scroll bar, and the rest at the end: the grid is
  // laid out and painted that often, not once per catch-up.
  void Step() override {
    // Counted before the time check, so calls that return early are not lost: after seven calls
    // within 50 ms the next catch-up moves the bar by all that have gathered.
    ++steps_;
    const int64_t now = twrt::now().toMsecs();
    if (!pumped_) {
      // The clock for the rows starts with the first race, so the first timed flush comes 250 ms
      // later at the earliest, while the bar and the messages are served at once.
      rowsAt_ = now;
    } else if (now - last_ < kPumpMsecs) {
      return;
    }
    // Rows are looked at only when a catch-up is due. With a call every 20 ms and no time spent
    // painting, catch-ups fall at 0, 60, 120, 180, 240 and 300 ms, and the first rows appear at
    // 300, because 240 is still below 250.
    if (w_.grdSimulationRows->Pending() > 0 &&
        now - rowsAt_ >= (w_.ResultRowsInSight() ? kRowsMsecs : kUnseenRowsMsecs)) {
      // Flushed before Pump, so that the same catch-up paints the new rows.
      w_.FlushResultRows();
      rowsAt_ = now;
    }
    Pump();
  }
  bool IsCancelled() const override { return frmProgress && frmProgress->IsCancelled(); }
  void AddRow(TSimulationGridRow row) override { w_.AddResultRow(std::move(row)); }
  // The box goes before the last catch-up, so its bar is not painted once more just before it closes.
  void CloseProgress() override {
    w_.FlushResultRows();
    if (frmProgress) frmProgress->close();
    Pump();
  }

 private:
  // Hands the gathered steps to the bar, then lets Qt deliver paints and clicks. User events can
  // therefore arrive in the middle of a run; the disabled main window and running_ hold off those
  // that would start another run or close this window.
  void Pump() {
    if (frmProgress && steps_ > 0) frmProgress->StepBy(steps_);
    steps_ = 0;
    QApplication::processEvents();
    pumped_ = true;
    // Read after the events are handled, so a slow paint does not use up the interval: the run
    // gets its full 50 ms before the next catch-up.
    last_ = twrt::now().toMsecs();
  }

  TfrmBakenSimulation& w_;
  // End of the last catch-up, in milliseconds; it means nothing until pumped_ is set.
  int64_t last_ = 0;
  // Time of the last timed flush of rows, or of the first race while there has been none.
  int64_t rowsAt_ = 0;
  // Races counted since the bar last moved.
  int steps_ = 0;
  bool pumped_ = false;
};

// ---------------------------------------------------------------------------------------------
// Creation

TfrmBakenSimulation::TfrmBakenSimulation(QWidget* parent) : QWidget(parent) {
  setObjectName("frmBakenSimulation");
  setWindowTitle(qstr(kCaption));
  // Comes first, since FormCreate fills and checks the controls made here.
  BuildControls();
  // A run disables the whole main window, so the focus comes back to シミュレーション at its end.
  twrt::KeepFocus(*this);
  FormCreate();
}

TfrmBakenSimulation::~TfrmBakenSimulation() {
  // After a normal close FormClose has already deleted the dialog and set setting_ to null, and
  // nothing is left to do. This serves a window destroyed without being closed. The global is
  // reset only if it still points to this window's dialog.
  if (frmBakenSimulationSetting == setting_) frmBakenSimulationSetting = nullptr;
  delete setting_;
}

// Creates the widgets from top to bottom and connects the handlers last, because several of the
// connected controls come from the shared group builders and exist only after those have run.
void TfrmBakenSimulation::BuildControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 0);
  root->setSpacing(2);
  // The conditions scroll in a pane of their own when the window is lower than they need, so that the result grid
  // and the buttons under it stay in sight.
  scrJoken = new TJokenView(this);
  scrJoken->setObjectName("scrJoken");
  // Made without a parent: scrJoken takes ownership in setWidget once the panel is filled.
  pnlJoken = new QWidget;
  pnlJoken->setObjectName("pnlJoken");
  auto* top = new QHBoxLayout(pnlJoken);
  top->setContentsMargins(0, 0, 0, 0);

  // Race search: the period and the racecourse, then the shared filters.
  grpKensakuJoken = BuildRaceGroup(this, "grpKensakuJoken", "レース検索条件", [this](TJokenLines& lines, QWidget* g) {
    QHBoxLayout* h = lines.Line("日付：");
    // No gaps, so that the digits and their units read as one date.
    h->setSpacing(0);
    using K = TNumKeys;
    edtYY1 = NewEdit(g, "edtYY1", 4, K::Digits);
    edtMM1 = NewEdit(g, "edtMM1", 2, K::Digits);
    edtDD1 = NewEdit(g, "edtDD1", 2, K::Digits);
    edtYY2 = NewEdit(g, "edtYY2", 4, K::Digits);
    edtMM2 = NewEdit(g, "edtMM2", 2, K::Digits);
    edtDD2 = NewEdit(g, "edtDD2", 2, K::Digits);
    // The first day and "～" on the line of the caption, the last day below it.
    for (auto [e, unit] : {std::pair{edtYY1, "年"}, {edtMM1, "月"}, {edtDD1, "日"}}) {
      h->addWidget(e);
      h->addWidget(NewLabel(g, unit));
    }
    h->addWidget(NewLabel(g, "～"));
    h->addStretch();
    QHBoxLayout* h2 = lines.Line("");
    h2->setSpacing(0);
    for (auto [e, unit] : {std::pair{edtYY2, "年"}, {edtMM2, "月"}, {edtDD2, "日"}}) {
      h2->addWidget(e);
      h2->addWidget(NewLabel(g, unit));
    }
    h2->addStretch();
    lines.List("投票場所：", cboTohyoArea, "cboTohyoArea", 140);
    lines.List("競馬場：", cboJomei, "cboJomei", 100);
  });
  // The group was created with the window as parent; adding it to the panel's layout moves it
  // under pnlJoken, and so into the scrolling pane. The same goes for the groups added below.
  top->addWidget(grpKensakuJoken);

  // Tickets
  BuildKaimeGroup(this, "fraChushutsuJoken1", fraChushutsuJoken1, "シミュレーション馬券構成区分",
                  [this](QHBoxLayout& h, QWidget* g) {
                    chkDaiyoEnabled = new QCheckBox(qstr("代用馬券を適用する"), g);
                    chkDaiyoEnabled->setObjectName("chkDaiyoEnabled");
                    h.addWidget(chkDaiyoEnabled);
                  });
  top->addWidget(grpKaimeChushutsuJoken);

  // Allocation, tally and adjustment
  auto* right = new QVBoxLayout;
  top->addLayout(right);
  grpKingakuHaibun = new QGroupBox(qstr("金額配分"), this);
  grpKingakuHaibun->setObjectName("grpKingakuHaibun");
  auto* a = new QVBoxLayout(grpKingakuHaibun);
  Compact(a);
  BuildHaibunInputs(grpKingakuHaibun, *a, 6, 60);
  rgrShukeiTanni = NewRadioGroup(grpKingakuHaibun, "rgrShukeiTanni", "集計単位", {"計のみ", "ﾚｰｽ毎", "日毎", "月毎"},
                                 grpShukeiTanni_, false);
  a->addWidget(rgrShukeiTanni);
  a->addWidget(BuildChoseiOptionGroup(grpKingakuHaibun, TNumKeys::Any, 44));
  right->addWidget(grpKingakuHaibun);
  right->addWidget(BuildSourceGroup(this));
  right->addStretch();
  // Called when the panel already has its layout and its groups, so the pane's first hint is taken
  // from the finished content.
  scrJoken->setWidget(pnlJoken);
  twrt::ScrollByWheel(*scrJoken);
  twrt::ScrollToFocus(*scrJoken);
  root->addWidget(scrJoken);

  // Results: counts above, the grid, the totals under their columns, the extremes.
  {
    auto* h = new QHBoxLayout;
    txtTotalKaishuRitsu = NewText(this, "txtTotalKaishuRitsu", "99,999.9%");
    txtRaceCount = NewText(this, "txtRaceCount", "999,999");
    txtTekichuCount = NewText(this, "txtTekichuCount", "999,999");
    for (auto [caption, text] : {std::pair{"回収率：", txtTotalKaishuRitsu},
                                 {"対象レース数：", txtRaceCount},
                                 {"的中レース数：", txtTekichuCount}}) {
      h->addWidget(NewLabel(this, caption));
      h->addWidget(text);
    }
    h->addStretch();
    root->addLayout(h);
  }
  grdSimulation = new QTableView(this);
  grdSimulation->setObjectName("grdSimulation");
  grdSimulationRows = new TSimulationGridModel(grdSimulation);
  // The model has to be set before the column widths below: the header has no sections to size
  // until a model gives it columns.
  grdSimulation->setModel(grdSimulationRows);
  // Row -1 asks for the alignment of the title row.
  grdSimulation->horizontalHeader()->setDefaultAlignment(grdSimulationGetAlignment(-1, 0));
  grdSimulation->verticalHeader()->hide();
  // Rows as high as the font needs, all alike, so a long result lays out at once.
  grdSimulation->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The grid's minimum height and ResultRowsInSight both calculate with this one height, so rows
  // of different heights would upset them.
  grdSimulation->verticalHeader()->setDefaultSectionSize(grdSimulation->fontMetrics().height() + 3);
  grdSimulation->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdSimulation->setSelectionBehavior(QAbstractItemView::SelectRows);
  twrt::TabLeavesGrid(*grdSimulation);
  grdSimulation->setWordWrap(false);
  {
    const QFontMetrics cells = grdSimulation->fontMetrics();
    // Qt's item delegate insets a text by the focus margin plus 1 on either side; 2 more are added
    // as reserve. With a focus margin of 2 this gives 2 * (2 + 1) + 2 = 8 pixels.
    const int cellMargin = 2 * (grdSimulation->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 2;
    for (int c = 0; c < 11; ++c) {
      // The widest need wins. If column 0 has a title of 60 pixels and a date of 100 with a cell
      // margin of 8, its width is max(70, 60, 108) = 108.
      int width = std::max(kColumnWidths[c], twrt::ColumnTitleWidth(*grdSimulation, c));
      // Measured over every area, so the column need not change when another area is chosen.
      if (c == 1) width = std::max(width, WidestJomei(cells) + cellMargin);
      width = std::max(width, cells.horizontalAdvance(qstr(kWidestValues[c])) + cellMargin);
      grdSimulation->setColumnWidth(c, width);
    }
  }
  // Resizing the grid changes both the room for column 3 and the places of the total boxes;
  // eventFilter passes it on to grdSimulationResize.
  grdSimulation->installEventFilter(this);
  // Connected only after the widths are set: the handler places the total boxes, which are created
  // further down, so the loop above must not trigger it.
  connect(grdSimulation->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { grdSimulationResize(); });
  // The grid never shows fewer than eight result rows (its columns fill its width): a lower frame scrolls the
  // conditions, and one below the window's minimum the window.
  grdSimulation->setMinimumHeight(grdSimulation->horizontalHeader()->sizeHint().height() +
                                  kShownResultRows * grdSimulation->verticalHeader()->defaultSectionSize() +
                                  2 * grdSimulation->frameWidth());
  // It asks for no more than those rows, so that the conditions above it take the height they need first.
  grdSimulation->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  // The stretch gives the grid the height that remains once the conditions have what they ask for.
  root->addWidget(grdSimulation, 1);

  // This panel has no layout: grdSimulationResize places its boxes by hand so that they follow the
  // grid's columns.
  pnlTotal = new QWidget(this);
  pnlTotal->setObjectName("pnlTotal");
  txtTotalKonyuKingaku = NewText(pnlTotal, "txtTotalKonyuKingaku", kWidestValues[5]);
  txtTotalHaraimodoshiKingaku = NewText(pnlTotal, "txtTotalHaraimodoshiKingaku", kWidestValues[6]);
  txtTotalTenTekichuRitsu = NewText(pnlTotal, "txtTotalTenTekichuRitsu", kWidestValues[7]);
  txtTotalRaceTekichuRitsu = NewText(pnlTotal, "txtTotalRaceTekichuRitsu", kWidestValues[8]);
  txtTotalShushi = NewText(pnlTotal, "txtTotalShushi", kWidestValues[9]);
  // Without a layout the panel has no size hint of its own and could shrink to nothing, so its
  // height is taken from one of its boxes.
  pnlTotal->setFixedHeight(txtTotalShushi->sizeHint().height());
  root->addWidget(pnlTotal);
  {
    auto* h = new QHBoxLayout;
    txtMaxShushi = NewText(this, "txtMaxShushi", kAmount);
    txtMinShushi = NewText(this, "txtMinShushi", kAmount);
    txtMaxRuikei = NewText(this, "txtMaxRuikei", kAmount);
    txtMinRuikei = NewText(this, "txtMinRuikei", kAmount);
    for (auto [caption, text] : {std::pair{"最大収支：", txtMaxShushi},
                                 {"最小収支：", txtMinShushi},
                                 {"最大累計：", txtMaxRuikei},
                                 {"最小累計：", txtMinRuikei}}) {
      h->addWidget(NewLabel(this, caption));
      h->addWidget(text);
    }
    h->addStretch();
    root->addLayout(h);
  }

  // Buttons and status bar
  {
    auto* h = new QHBoxLayout;
    btnSimulate = NewButton(this, "btnSimulate", "シミュレーション");
    btnSaveJoken = NewButton(this, "btnSaveJoken", "条件ファイル保存");
    btnLoadJoken = NewButton(this, "btnLoadJoken", "条件ファイル読込");
    btnClearJoken = NewButton(this, "btnClearJoken", "条件全クリア");
    btnClose = NewButton(this, "btnClose", "閉じる");
    h->addWidget(btnSimulate);
    h->addStretch();
    for (QPushButton* b : {btnSaveJoken, btnLoadJoken, btnClearJoken, btnClose}) h->addWidget(b);
    root->addLayout(h);
  }
  stbStatusBar = new QStatusBar(this);
  stbStatusBar->setObjectName("stbStatusBar");
  stbStatusBar->setSizeGripEnabled(false);
  // The indicator label is not managed by the status bar, so each resize of the bar has to put it
  // back in place through PlaceIndicator.
  stbStatusBar->installEventFilter(this);
  root->addWidget(stbStatusBar);
  lblIndicatorOptionValue1 = new QLabel(stbStatusBar);
  lblIndicatorOptionValue1->setObjectName("lblIndicatorOptionValue1");
  lblIndicatorOptionValue1->setStyleSheet("QLabel { color: white; background-color: green; font-weight: bold; }");
  lblIndicatorOptionValue1->hide();

  // Handlers
  connect(btnSimulate, &QPushButton::clicked, this, &TfrmBakenSimulation::btnSimulateClick);
  connect(btnClose, &QPushButton::clicked, this, &TfrmBakenSimulation::btnCloseClick);
  connect(btnSaveJoken, &QPushButton::clicked, this, &TfrmBakenSimulation::btnSaveJokenClick);
  connect(btnLoadJoken, &QPushButton::clicked, this, &TfrmBakenSimulation::btnLoadJokenClick);
  connect(btnClearJoken, &QPushButton::clicked, this, &TfrmBakenSimulation::btnClearJokenClick);
  connect(btnSetting, &QPushButton::clicked, this, &TfrmBakenSimulation::btnSettingClick);
  // clicked() is emitted for the user's clicks but not for setChecked, so code that sets these
  // radio buttons has to update the label and the dependent controls itself, as ShowEntry does.
  for (QRadioButton* r : {radHaibunKinto, radHaibunTekichuRitsu, radHaibunHaraimodoshi})
    connect(r, &QRadioButton::clicked, this, &TfrmBakenSimulation::KingakuRadioSelect);
  for (QRadioButton* r : {radTanshoRitsuKeisan, radTanshoRitsuKeisanFernlock, radTanshoRitsuKeisanTandemixAB})
    connect(r, &QRadioButton::clicked, this, &TfrmBakenSimulation::TanshoRitsuKeisanRadioSelect);
  // Unlike clicked(), this signal also comes when code changes the index; ShowEntry blocks it for
  // that reason.
  connect(cboTohyoArea, &QComboBox::currentIndexChanged, this, &TfrmBakenSimulation::cboTohyoAreaChange);
  // These inputs are checked when the focus leaves them. An input added here also needs its branch
  // in EditExit, which ignores widgets it does not know.
  for (QWidget* e : std::initializer_list<QWidget*>{edtKyori1, edtKyori2, edtTosu1, edtTosu2, edtRaceNo1, edtRaceNo2,
                                                    edtHaibunKingaku})
    e->installEventFilter(this);
}

// The order matters. The dialog setting_ must exist before the config is loaded, because ReadEntry
// and ShowEntry use its rules, and the lists must be filled before, because ShowEntry turns an
// index beyond a list's end into no selection.
void TfrmBakenSimulation::FormCreate() {
  if (ErrorLog) {
    ErrorLog->SetShowDialog(true);
    Log("起動");
  }
  joken_ = std::make_unique<TSimulationJoken>();
  SimulationJoken = joken_.get();
  setting_ = new TfrmBakenSimulationSetting(this);
  frmBakenSimulationSetting = setting_;

  FillJokenCombos();
  SetKyoriRange(false);
  SetTosuRange(false);
  fraChushutsuJoken1->chkHeikinTekichuRitsuRange->show();
  fraChushutsuJoken1->lblHeikinTekichuRitsu->setText(qstr("平均的中率×"));
  fraChushutsuJoken1->ClearJoken();
  // These first choices are what the window shows when there is no Config, as LoadJokenFromConfig
  // then returns without touching the controls.
  radHaibunKinto->setChecked(true);
  radTanshoRitsuKeisan->setChecked(true);
  grpHoshiki_->button(0)->setChecked(true);
  grpShukeiTanni_->button(0)->setChecked(true);
  grpChoseiOption_->button(0)->setChecked(true);
  // Stays off until SetRunner brings a runner.
  btnSimulate->setEnabled(false);
  LoadJokenFromConfig();
  ApplyStoredSize();
}

void TfrmBakenSimulation::SetRunner(std::unique_ptr<TSimulationRunner> runner) {
  runner_ = std::move(runner);
  // During a run the button stays off; the end of the run enables it through SetFormEnabled, which
  // looks at runner_ again. A null runner leaves it disabled.
  btnSimulate->setEnabled(runner_ != nullptr && !running_);
}

// showEvent and SetFormEnabled compare the result with this window to tell whether it already sits
// in an MDI frame.
QWidget* TfrmBakenSimulation::Frame() const { return twrt::ChildOuter(const_cast<TfrmBakenSimulation*>(this)); }

void TfrmBakenSimulation::ApplyStoredSize() {
  // Without a config this is an invalid size (-1 by -1); the default size goes to PlaceChild
  // beside it.
  const QSize stored = Config ? QSize(Config->FormBakenSimulationWidth, Config->FormBakenSimulationHeight) : QSize();
  // The conditions' pane may have changed its needs since the layout last asked (polished at the show).
  scrJoken->updateGeometry();
  // Layout requests normally wait for the event loop. Activating now makes the window's minimum
  // size current before the window is placed.
  if (layout()) layout()->activate();
  twrt::PlaceChild(*this, stored, {kDefaultWidth, kDefaultHeight}, Config && Config->ChildFormMaximize);
}

void TfrmBakenSimulation::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The MDI frame exists only now; it takes the stored size once.
  if (!sized_ && Frame() != this) {
    // Later shows, such as after hiding the window, must not undo a size the user has given it
    // since.
    sized_ = true;
    ApplyStoredSize();
  }
  // The conditions are laid out before the first paint, so that the pane's size is final when the window lays
  // it out: the window opens with one layout and one paint, without the pane's scroll bar coming and going.
  for (QWidget* w : pnlJoken->findChildren<QWidget*>())
    if (QLayout* l = w->layout()) l->activate();
  // The work goes from the inside out: the groups' layouts, then the panel's, then the window's,
  // because each takes its size from the one within it.
  if (QLayout* l = pnlJoken->layout()) l->activate();
  scrJoken->updateGeometry();
  if (QLayout* l = layout()) l->activate();
  // These run last because they work from the sizes and positions that the layouts above have just
  // settled.
  PlaceCoefficientEdits();
  PlaceIndicator();
  grdSimulationResize();
}

void TfrmBakenSimulation::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  PlaceCoefficientEdits();
}

// The box and jomeiCodes_ are filled together and must stay in step, since an index in the box is
// also used to find the code.
void TfrmBakenSimulation::FillJomeiList() { FillJomeiBox(*cboTohyoArea, *cboJomei, jomeiCodes_); }

void TfrmBakenSimulation::FillJokenCombos() {
  // A failure is logged and the window still opens. The lists after the failing one stay unfilled,
  // and ShowEntry then shows no selection for indexes they cannot hold.
  try {
    FillTohyoAreaBox(*cboTohyoArea);
    FillJomeiList();
    FillJokenLists();
  } catch (const std::exception& e) {
    if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, "馬券購入シミュレーション - 条件リスト構成", twrt::errorText(e), "");
  }
}

// Copies the lists and their code tables into plain values, so that the condition check needs no
// widgets.
TSimulationChoices TfrmBakenSimulation::Choices() const {
  TSimulationChoices c;
  c.Jomei = Items(*cboJomei);
  c.JomeiCodes.assign(jomeiCodes_.begin(), jomeiCodes_.end());
  c.Track = Items(*cboTrack);
  c.Shubetsu = Items(*cboShubetsu);
  c.ShubetsuCodes.assign(shubetsuCodes_.begin(), shubetsuCodes_.end());
  c.Joken = Items(*cboJoken);
  c.JokenCodes.assign(jokenCodes_.begin(), jokenCodes_.end());
  c.Juryo = Items(*cboJuryo);
  c.JuryoCodes.assign(juryoCodes_.begin(), juryoCodes_.end());
  c.ShareRitsu = Items(*cboTanshoRitsuKeisan);
  c.Fernlock = Items(*cboTanshoRitsuKeisanFernlock);
  return c;
}

// ---------------------------------------------------------------------------------------------
// Conditions and controls

TSimulationEntry TfrmBakenSimulation::ReadEntry() const {
  // Takes texts and indexes just as they stand, without checking them. Half-typed input therefore
  // also reaches the config at closing and a saved condition file; the checks come only when a
  // simulation is started or an input is left.
  TSimulationEntry e;
  e.YY1 = Text(edtYY1);
  e.MM1 = Text(edtMM1);
  e.DD1 = Text(edtDD1);
  e.YY2 = Text(edtYY2);
  e.MM2 = Text(edtMM2);
  e.DD2 = Text(edtDD2);
  e.TohyoAreaIndex = cboTohyoArea->currentIndex();
  e.JomeiIndex = cboJomei->currentIndex();
  e.TrackIndex = cboTrack->currentIndex();
  e.Kyori1 = Text(edtKyori1);
  e.Kyori2 = Text(edtKyori2);
  e.KyoriRange = chkKyoriRange->isChecked();
  for (int i = 0; i < 4; ++i) e.BabaJotai[i] = chkBabaJotai[i]->isChecked();
  e.ShubetsuIndex = cboShubetsu->currentIndex();
  e.JokenIndex = cboJoken->currentIndex();
  e.JuryoIndex = cboJuryo->currentIndex();
  e.Tosu1 = Text(edtTosu1);
  e.Tosu2 = Text(edtTosu2);
  e.TosuRange = chkTosuRange->isChecked();
  e.RaceNo1 = Text(edtRaceNo1);
  e.RaceNo2 = Text(edtRaceNo2);
  e.KakeshikiIndex = cboKakeshiki->currentIndex();
  e.DaiyoEnabled = chkDaiyoEnabled->isChecked();
  e.Chushutsu = fraChushutsuJoken1->Input();
  // checkedId() is -1 when no button is checked. Cast straight to uint8_t that would become 255,
  // so it is raised to 0 first; the other casts of this kind do the same.
  e.HaibunKubun = static_cast<uint8_t>(std::max(0, grpHaibun_->checkedId()));
  e.HaibunKingaku = Text(edtHaibunKingaku);
  e.ChoseiOption = static_cast<uint8_t>(std::max(0, grpChoseiOption_->checkedId()));
  e.GensanKeisu = Text(edtTekichuRitsuGensanKeisu);
  e.ChoseiKeisu = Text(edtTekichuRitsuChoseiKeisu);
  e.TanshoRitsuKeisanKubun = grpSource_->checkedId();
  // Kept by name and not by index, so the choice is found again even if the list comes in another
  // order. No selection gives an empty name.
  e.TanshoRitsuKeisanName =
      cboTanshoRitsuKeisan->currentIndex() >= 0 ? cboTanshoRitsuKeisan->currentText().toStdString() : "";
  e.FernlockIndex = cboTanshoRitsuKeisanFernlock->currentIndex();
  e.ShukeiTanni = static_cast<uint8_t>(std::max(0, grpShukeiTanni_->checkedId()));
  e.Hoshiki = static_cast<uint8_t>(std::max(0, grpHoshiki_->checkedId()));
  using G = TTaishoUmaGroup;
  TTaishoUmaJoken& t = e.TaishoUma;
  // The target-horse rules are held in the controls of the dialog, not in this window, so an entry
  // can be read only while setting_ exists, which is until FormClose.
  t.TsuJo = setting_->GroupRule(G::TsuJo);
  t.NagashiJiku = setting_->GroupRule(G::NagashiJiku);
  t.NagashiAite = setting_->GroupRule(G::NagashiAite);
  t.NagashiMulti = setting_->chkNagashiMulti->isChecked();
  t.Box = setting_->GroupRule(G::Box);
  t.Frm = {setting_->GroupRule(G::Frm1), setting_->GroupRule(G::Frm2), setting_->GroupRule(G::Frm3)};
  return e;
}

// Puts an entry on the controls. The racecourse list depends on the area, so the area is set
// first, then the list is filled, then the racecourse is picked; in another order its index would
// be applied to the wrong list.
void TfrmBakenSimulation::ShowEntry(const TSimulationEntry& e) {
  auto set = [](QLineEdit* edit, const std::string& s) { edit->setText(qstr(s)); };
  set(edtYY1, e.YY1);
  set(edtMM1, e.MM1);
  set(edtDD1, e.DD1);
  set(edtYY2, e.YY2);
  set(edtMM2, e.MM2);
  set(edtDD2, e.DD2);
  {
    // Keeps cboTohyoAreaChange from filling the racecourse list here; it is filled once below,
    // also when the index stays the same and no signal would come.
    const QSignalBlocker quiet(cboTohyoArea);
    // An index past the end means no selection: 12 in a list of 10 items gives -1. A stored -1
    // passes through unchanged. The other boxes follow the same rule.
    cboTohyoArea->setCurrentIndex(e.TohyoAreaIndex < cboTohyoArea->count() ? e.TohyoAreaIndex : -1);
  }
  FillJomeiList();
  cboJomei->setCurrentIndex(e.JomeiIndex < cboJomei->count() ? e.JomeiIndex : -1);
  cboTrack->setCurrentIndex(e.TrackIndex < cboTrack->count() ? e.TrackIndex : -1);
  set(edtKyori1, e.Kyori1);
  set(edtKyori2, e.Kyori2);
  chkKyoriRange->setChecked(e.KyoriRange);
  // Called outright, because setChecked emits nothing when the box already has that state.
  SetKyoriRange(e.KyoriRange);
  for (int i = 0; i < 4; ++i) chkBabaJotai[i]->setChecked(e.BabaJotai[i]);
  cboShubetsu->setCurrentIndex(e.ShubetsuIndex < cboShubetsu->count() ? e.ShubetsuIndex : -1);
  cboJoken->setCurrentIndex(e.JokenIndex < cboJoken->count() ? e.JokenIndex : -1);
  cboJuryo->setCurrentIndex(e.JuryoIndex < cboJuryo->count() ? e.JuryoIndex : -1);
  set(edtTosu1, e.Tosu1);
  set(edtTosu2, e.Tosu2);
  chkTosuRange->setChecked(e.TosuRange);
  SetTosuRange(e.TosuRange);
  set(edtRaceNo1, e.RaceNo1);
  set(edtRaceNo2, e.RaceNo2);
  cboKakeshiki->setCurrentIndex(e.KakeshikiIndex < cboKakeshiki->count() ? e.KakeshikiIndex : -1);
  chkDaiyoEnabled->setChecked(e.DaiyoEnabled);
  fraChushutsuJoken1->SetInput(e.Chushutsu);
  SetChecked(grpHaibun_, e.HaibunKubun);
  // KingakuRadioSelect changes this caption only on a click, so it has to be set here to match the
  // entry.
  lblHaibunKingaku->setText(qstr(e.HaibunKubun == 2 ? "合計金額：" : "単価："));
  set(edtHaibunKingaku, e.HaibunKingaku);
  SetChecked(grpChoseiOption_, e.ChoseiOption);
  set(edtTekichuRitsuGensanKeisu, e.GensanKeisu);
  set(edtTekichuRitsuChoseiKeisu, e.ChoseiKeisu);
  SetChecked(grpSource_, e.TanshoRitsuKeisanKubun);
  cboTanshoRitsuKeisan->setCurrentIndex(cboTanshoRitsuKeisan->findText(qstr(e.TanshoRitsuKeisanName)));
  // findText already gives -1 for a name that is not in the list; this covers an empty name, which
  // would otherwise select an item with an empty text.
  if (e.TanshoRitsuKeisanName.empty()) cboTanshoRitsuKeisan->setCurrentIndex(-1);
  cboTanshoRitsuKeisanFernlock->setCurrentIndex(
      e.FernlockIndex < cboTanshoRitsuKeisanFernlock->count() ? e.FernlockIndex : -1);
  // Called by hand so that the source controls match the radio button just set. Being the click
  // handler, it also writes its log line each time an entry is shown.
  TanshoRitsuKeisanRadioSelect();
  EnableTanshoRitsuKeisan();
  ShowChoseiIndicator();
  SetChecked(grpShukeiTanni_, e.ShukeiTanni);
  SetChecked(grpHoshiki_, e.Hoshiki);
  using G = TTaishoUmaGroup;
  const TTaishoUmaJoken& t = e.TaishoUma;
  setting_->SetGroupRule(G::TsuJo, t.TsuJo);
  setting_->SetGroupRule(G::NagashiJiku, t.NagashiJiku);
  setting_->SetGroupRule(G::NagashiAite, t.NagashiAite);
  setting_->chkNagashiMulti->setChecked(t.NagashiMulti);
  setting_->SetGroupRule(G::Box, t.Box);
  setting_->SetGroupRule(G::Frm1, t.Frm[0]);
  setting_->SetGroupRule(G::Frm2, t.Frm[1]);
  setting_->SetGroupRule(G::Frm3, t.Frm[2]);
}

void TfrmBakenSimulation::LoadJokenFromConfig() {
  if (!Config) return;
  // Starts from what the controls show, so that fields EntryFromConfig does not fill keep their
  // present value. Loading a condition file works the same way.
  TSimulationEntry e = ReadEntry();
  EntryFromConfig(*Config, e);
  ShowEntry(e);
}

void TfrmBakenSimulation::SaveJokenToConfig() {
  if (Config) EntryToConfig(ReadEntry(), *Config);
}

void TfrmBakenSimulation::ClearJokenInput() {
  ShowEntry(ClearedEntry(ReadEntry()));
  // Comes after ShowEntry, which has just written the cleared entry's values into this frame and
  // would otherwise overwrite the frame's own cleared state.
  fraChushutsuJoken1->ClearJoken();
}

// ---------------------------------------------------------------------------------------------
// Checks

bool TfrmBakenSimulation::Report(const TSimulationCheck& c, const char* process) {
  // Returns true for a passed check. An exception goes to the error log with no box from here;
  // other failures are shown as a warning, after which the focus goes to the input concerned.
  if (c.ok()) return true;
  if (c.Code == rc::Exception) {
    if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, process, c.Text, "");
    return false;
  }
  // The check names its control by object name, so renaming a control in BuildControls without
  // changing the check loses the jump to it. An empty or unknown name still shows the message.
  QWidget* target = c.Control.empty() ? nullptr : findChild<QWidget*>(QString::fromStdString(c.Control));
  {
    // Focus moving while the box is open runs no exit check.
    const bool was = warning_;
    warning_ = true;
    twrt::dialogs().message(twrt::MsgType::Warning, c.Text, twrt::MsgButtons::Ok);
    if (target) {
      // The input is emptied only if the check asks for it; otherwise the user finds the faulty
      // text there to correct.
      if (auto* edit = qobject_cast<QLineEdit*>(target); edit && c.Empty) edit->clear();
      twrt::FocusInView(target);
    }
    // The former value is restored instead of false, so that a report made while another is still
    // open does not end the outer one's protection.
    warning_ = was;
  }
  return false;
}

bool TfrmBakenSimulation::CheckKensakuJoken(TSimulationInput& input) {
  // The leading :: picks the free function, which would otherwise be hidden by this method of the
  // same name. It fills input for the caller.
  return Report(::CheckKensakuJoken(ReadEntry(), Choices(), input), kKensakuProcess);
}

bool TfrmBakenSimulation::CheckKikan(TSimulationInput& input) {
  return Report(::CheckKikan(ReadEntry(), input), kKikanProcess);
}

bool TfrmBakenSimulation::eventFilter(QObject* watched, QEvent* event) {
  // The grid and the status bar are watched for their size alone, so their focus is ignored.
  // During a run, disabling the window takes the focus away from an input, which must not count as
  // the user leaving it.
  if (event->type() == QEvent::FocusOut && !warning_ && !closed_ && !running_ && watched != grdSimulation &&
      watched != stbStatusBar) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Focus that leaves with the window (another window, a menu, a message box) leaves no edit.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible()) EditExit(watched);
  }
  if (event->type() == QEvent::Resize) {
    if (watched == grdSimulation) grdSimulationResize();
    if (watched == stbStatusBar) PlaceIndicator();
  }
  return QWidget::eventFilter(watched, event);
}

// Checks just the one input that was left, and Report takes the focus back to it if the check
// names it. The full check of all conditions still follows when a simulation is started.
void TfrmBakenSimulation::EditExit(QObject* edit) {
  TSimulationCheck c;
  if (edit == edtKyori1)
    c = CheckKyori(Text(edtKyori1), "edtKyori1");
  else if (edit == edtKyori2)
    c = CheckKyori(Text(edtKyori2), "edtKyori2");
  else if (edit == edtTosu1)
    c = CheckTosu(Text(edtTosu1), "edtTosu1");
  else if (edit == edtTosu2)
    c = CheckTosu(Text(edtTosu2), "edtTosu2");
  else if (edit == edtRaceNo1)
    c = CheckRaceNo1(Text(edtRaceNo1));
  else if (edit == edtRaceNo2)
    c = CheckRaceNo2(Text(edtRaceNo2));
  else if (edit == edtHaibunKingaku)
    c = CheckHaibunKingaku(Text(edtHaibunKingaku));
  else
    return;
  Report(c, kKensakuProcess);
}

// ---------------------------------------------------------------------------------------------
// Handlers

void TfrmBakenSimulation::Log(const std::string& text) const {
  if (ErrorLog) ErrorLog->AddTagLog(kCaption, text);
}

void TfrmBakenSimulation::btnSimulateClick() {
  // Events are handled during a run, so this handler could be entered again before the first call
  // has returned.
  if (running_) return;
  Log("「シミュレーション」ボタン");
  // Done before the checks, so that after a refused input no results of earlier conditions remain
  // on show beside the new ones.
  ClearSimulationResult();
  TSimulationInput input;
  if (!CheckKensakuJoken(input)) return;
  if (!Report(CheckHoshiki(input.Kakeshiki, input.Hoshiki), kKensakuProcess)) return;
  // The dialog has to know the ticket type and method before StoreSetting, which checks and stores
  // its inputs for that pair.
  setting_->SetKakeshikiHoshiki(input.Kakeshiki, input.Hoshiki);
  if (setting_->StoreSetting(input.Kakeshiki, input.Hoshiki) != rc::Ok) {
    // The warning was about an input of the target-horse dialog: the dialog opens on it.
    if (setting_->FailedInput()) setting_->ExecAtFailedInput();
    return;
  }
  // Read only after StoreSetting has succeeded, so the run works with the rules that have just
  // been accepted.
  input.TaishoUma = joken_->TaishoUma;
  if (!CheckKikan(input)) return;
  if (!runner_) return;

  // Locked until the run ends, whatever happens in it.
  struct Lock {
    TfrmBakenSimulation& w;
    std::optional<twrt::BusyCursor> busy;
    explicit Lock(TfrmBakenSimulation& win) : w(win) {
      // Set before anything is disabled or any event handled, because the focus check and
      // closeEvent both rely on it.
      w.running_ = true;
      w.SetFormEnabled(false);
      busy.emplace();
      if (frmProgress) {
        frmProgress->ShowProgress("しばらくお待ち下さい", true, true);
        frmProgress->setEnabled(true);
      }
      // Gets the progress box painted before the runner starts, which may work for a while before
      // its first progress call.
      QApplication::processEvents();
    }
    ~Lock() {
      // Also covers a run that ended, by return or by exception, without closing the box itself.
      if (frmProgress) frmProgress->close();
      busy.reset();
      w.running_ = false;
      w.SetFormEnabled(true);
    }
  };
  TSimulationOutcome outcome;
  {
    // Declared before progress and therefore destroyed after it: the last rows are flushed while
    // the window is still locked, and only then is it released.
    Lock lock(*this);
    RunProgress progress(*this);
    outcome = runner_->Run(input, progress);
  }
  // Without totals the boxes stay as empty as ClearSimulationResult left them.
  if (outcome.Totals) ShowTotals(*outcome.Totals);
}

void TfrmBakenSimulation::btnCloseClick() {
  Log("「閉じる」ボタン");
  // Closes the MDI frame if there is one; the frame passes the close on to closeEvent, which may
  // still refuse it.
  Frame()->close();
}

void TfrmBakenSimulation::btnSaveJokenClick() {
  const std::string folder = Config ? Config->AppPath + "/SimulationJoken" : std::string();
  std::optional<std::string> path =
      twrt::dialogs().saveFileName(btnSaveJoken->text().toStdString(), folder, kJokenFilter);
  if (!path || path->empty()) return;
  // A name without an extension gets one: "test" becomes "test.sim", while "test.txt" stays as it
  // is.
  if (std::filesystem::path(*path).extension().empty()) *path += ".sim";
  // joken_ is overwritten only now, so cancelling the file dialog leaves it untouched.
  EntryToJoken(ReadEntry(), *joken_);
  std::string why;
  if (joken_->SaveToFile(*path, &why) != rc::Ok)
    twrt::dialogs().message(twrt::MsgType::Error,
                            "条件ファイルを保存できませんでした\r\n\r\nファイル : " + *path + "\r\n" + why);
}

void TfrmBakenSimulation::btnLoadJokenClick() {
  const std::string folder = Config ? Config->AppPath + "/SimulationJoken" : std::string();
  const std::optional<std::string> path =
      twrt::dialogs().openFileName(btnLoadJoken->text().toStdString(), folder, kJokenFilter);
  if (!path || path->empty()) return;
  std::string why;
  // A failed load returns before ShowEntry, so the controls keep what the user had entered.
  if (joken_->LoadFromFile(*path, &why) != rc::Ok) {
    twrt::dialogs().message(twrt::MsgType::Error,
                            "条件ファイルを読み込めませんでした\r\n\r\nファイル : " + *path + "\r\n" + why);
    return;
  }
  TSimulationEntry e = ReadEntry();
  EntryFromJoken(*joken_, e);
  ShowEntry(e);
}

void TfrmBakenSimulation::btnClearJokenClick() {
  if (twrt::dialogs().message(twrt::MsgType::Confirmation, "設定済みの全条件をクリアしますか？",
                              twrt::MsgButtons::YesNo) == twrt::MsgResult::Yes)
    ClearJokenInput();
}

void TfrmBakenSimulation::btnSettingClick() {
  const int pos = cboKakeshiki->currentIndex();
  // The position in the box is the index into kAllKakeshiki. No selection (-1) or a position
  // beyond the table gives None, and CheckSettingTarget decides on it.
  const Kakeshiki k = pos >= 0 && pos < static_cast<int>(kAllKakeshiki.size()) ? kAllKakeshiki[pos] : Kakeshiki::None;
  const auto hoshiki = static_cast<uint8_t>(std::max(0, grpHoshiki_->checkedId()));
  if (!Report(CheckSettingTarget(k, hoshiki), kKensakuProcess)) return;
  setting_->SetKakeshikiHoshiki(k, hoshiki);
  // The rules the user sets stay in the dialog's controls, from where ReadEntry and StoreSetting
  // take them later.
  setting_->exec();
}

void TfrmBakenSimulation::KingakuRadioSelect() {
  Log("金額配分区分切替");
  lblHaibunKingaku->setText(qstr(radHaibunHaraimodoshi->isChecked() ? "合計金額：" : "単価："));
}

void TfrmBakenSimulation::TanshoRitsuKeisanRadioSelect() {
  Log("単勝率計算区分切替");
  SelectTanshoRitsuSource();
}

void TfrmBakenSimulation::chkKyoriRangeClick() { SetKyoriRange(chkKyoriRange->isChecked()); }
void TfrmBakenSimulation::chkTosuRangeClick() { SetTosuRange(chkTosuRange->isChecked()); }


void TfrmBakenSimulation::cboTohyoAreaChange() { FillJomeiList(); }

void TfrmBakenSimulation::SetFormEnabled(bool enabled) {
  // Disabling the main window locks the other child windows too. A window standing on its own, or
  // in a frame without a main window around it, is not disabled as a whole, which is why its
  // buttons are switched one by one below.
  QWidget* main = window();
  if (main != this && main != Frame()) main->setEnabled(enabled);
  for (QPushButton* b : {btnSaveJoken, btnLoadJoken, btnClearJoken, btnClose}) b->setEnabled(enabled);
  btnSimulate->setEnabled(enabled && runner_ != nullptr);
  if (QMdiSubWindow* sub = twrt::ChildFrame(this)) {
    // The frame's system menu has a close item of its own, recognised by the standard close
    // shortcut, so it is switched together with the close button.
    if (QMenu* menu = sub->systemMenu())
      for (QAction* a : menu->actions())
        if (a->shortcut() == QKeySequence(QKeySequence::Close)) a->setEnabled(enabled);
  }
  // The progress box is the one window that stays open to the user.
  if (!enabled && frmProgress) frmProgress->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Results

Qt::Alignment TfrmBakenSimulation::grdSimulationGetAlignment(int row, int col) {
  return TSimulationGridModel::Alignment(row, col);
}

// The row only joins the queue here; the view shows it at the next FlushResultRows. That keeps the
// grid from being laid out once per race.
void TfrmBakenSimulation::AddResultRow(TSimulationGridRow row) { grdSimulationRows->Append(std::move(row)); }

void TfrmBakenSimulation::FlushResultRows() { grdSimulationRows->Flush(); }

bool TfrmBakenSimulation::ResultRowsInSight() const {
  // Rows are all one height; the view has room below its last row, counting one cut off at its foot.
  const int height = std::max(1, grdSimulation->verticalHeader()->defaultSectionSize());
  // rowAt gives -1 for an empty grid, which counts as row 0.
  const int top = std::max(0, grdSimulation->rowAt(0));
  // Rounded up, so a partly visible row counts: a view 170 high with rows of 18 gives (170 + 17) /
  // 18 = 10.
  const int shown = (grdSimulation->viewport()->height() + height - 1) / height;
  // With 10 rows shown from row 0, a grid of 12 rows has no room left and RunProgress slows down
  // to one flush a second. Scrolled down so that row 5 is on top, 12 is below 15 and new rows
  // count as visible again.
  return grdSimulationRows->rowCount() < top + shown;
}

void TfrmBakenSimulation::ShowTotals(const TSimulationGridTotals& t) {
  auto set = [](QLineEdit* e, const std::string& s) { e->setText(qstr(s)); };
  set(txtTotalKonyuKingaku, t.KonyuKingaku);
  set(txtTotalHaraimodoshiKingaku, t.HaraimodoshiKingaku);
  set(txtTotalTenTekichuRitsu, t.TenTekichuRitsu);
  set(txtTotalRaceTekichuRitsu, t.RaceTekichuRitsu);
  set(txtTotalShushi, t.Shushi);
  set(txtTotalKaishuRitsu, t.KaishuRitsu);
  set(txtRaceCount, t.RaceCount);
  set(txtTekichuCount, t.TekichuCount);
  set(txtMaxShushi, t.MaxShushi);
  set(txtMinShushi, t.MinShushi);
  set(txtMaxRuikei, t.MaxRuikei);
  set(txtMinRuikei, t.MinRuikei);
}

void TfrmBakenSimulation::ClearSimulationResult() {
  grdSimulationRows->Clear();
  for (QLineEdit* t : {txtTotalKonyuKingaku, txtTotalHaraimodoshiKingaku, txtTotalTenTekichuRitsu,
                       txtTotalRaceTekichuRitsu, txtTotalShushi, txtTotalKaishuRitsu, txtMaxShushi, txtMinShushi,
                       txtMaxRuikei, txtMinRuikei, txtRaceCount, txtTekichuCount})
    if (!t->text().isEmpty()) t->clear();  // an empty box is not painted again
  // Gets the emptied grid and boxes painted before the checks and the run that follow.
  QApplication::processEvents();
}

// Runs when the grid or one of its columns changes size and when the window is shown. It first
// settles column 3 and then the total boxes, whose places depend on it.
void TfrmBakenSimulation::grdSimulationResize() {
  QHeaderView* header = grdSimulation->horizontalHeader();
  // 買い目 takes the width the other columns, the frame and the scroll bar leave.
  int others = 2 * grdSimulation->frameWidth() + grdSimulation->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (int c = 0; c < 11; ++c)
    if (c != 3) others += header->sectionSize(c);
  // With a grid of 900, a frame of 1, a scroll bar of 16 and 650 for the other columns, 900 - 668
  // = 232 remain. At a grid width of 780 only 112 would remain, so the least width of 136 holds
  // and the grid scrolls sideways.
  const int kaime = std::max(kColumnWidths[3], grdSimulation->width() - others);
  if (grdSimulation->columnWidth(3) != kaime) {
    // Without this, setting the width would emit sectionResized and enter this method again from
    // within itself.
    const QSignalBlocker quiet(header);
    grdSimulation->setColumnWidth(3, kaime);
  }
  // The totals stand under columns 5 to 9, as wide as their column.
  const int origin = grdSimulation->mapTo(this, QPoint(0, 0)).x() - pnlTotal->mapTo(this, QPoint(0, 0)).x() +
                     grdSimulation->frameWidth() - header->offset();
  // The order must match the columns from 5 on, since the loop pairs box i with column 5 + i.
  QLineEdit* boxes[5] = {txtTotalKonyuKingaku, txtTotalHaraimodoshiKingaku, txtTotalTenTekichuRitsu,
                         txtTotalRaceTekichuRitsu, txtTotalShushi};
  for (int i = 0; i < 5; ++i) {
    const int c = 5 + i;
    // origin already takes in the frame and the sideways scrolling. With grid and panel starting
    // at the same x, a frame of 1 and a scroll offset of 30, a column at 400 puts its box at 371.
    // The hidden row header needs no share in this.
    boxes[i]->setGeometry(origin + header->sectionPosition(c), 1, header->sectionSize(c), pnlTotal->height() - 2);
  }
}

void TfrmBakenSimulation::PlaceIndicator() {
  lblIndicatorOptionValue1->setGeometry(2, 2, kIndicatorWidth, std::max(1, stbStatusBar->height() - 3));
}

void TfrmBakenSimulation::ShowChoseiIndicator() {
  // The text comes from the config and not from the inputs of this window, so it changes through
  // ApplyConfigChange or when an entry is shown.
  const std::optional<std::string> text =
      Config ? ChoseiIndicatorText(Config->TanshoRitsuChoseiOption, Config->TanshoRitsuGensanKeisu,
                                   Config->TanshoRitsuGosaHosei)
             : std::nullopt;
  if (!text) {
    lblIndicatorOptionValue1->hide();
    return;
  }
  lblIndicatorOptionValue1->setText(qstr(*text));
  PlaceIndicator();
  lblIndicatorOptionValue1->show();
}

// Only the indicator is renewed. The inputs are left alone, so a change of the config does not
// overwrite conditions the user has entered but not yet stored.
void TfrmBakenSimulation::ApplyConfigChange() { ShowChoseiIndicator(); }

// ---------------------------------------------------------------------------------------------
// Closing

void TfrmBakenSimulation::closeEvent(QCloseEvent* e) {
  // The runner is still on the call stack and holds a reference to this window's progress object,
  // so the window must not go away under it.
  if (running_) {
    e->ignore();
    return;
  }
  // A window can receive more than one close; the storing and tearing down is done for the first
  // one alone.
  if (!closed_) FormClose();
  e->accept();
}

void TfrmBakenSimulation::FormClose() {
  // Set first, so that focus moving while the window is taken down starts no check.
  closed_ = true;
  Log("終了");
  if (Config) {
    // StoreChildSize is handed the config's height and width fields, and its result becomes the
    // maximised flag. Size and conditions both have to be in the config before SaveToFile writes
    // it.
    Config->ChildFormMaximize =
        twrt::StoreChildSize(*this, Config->FormBakenSimulationHeight, Config->FormBakenSimulationWidth);
    SaveJokenToConfig();
    Config->SaveToFile();
  }
  joken_.reset();
  if (frmBakenSimulationSetting == setting_) frmBakenSimulationSetting = nullptr;
  // Deleted only after the conditions are saved, because ReadEntry reads the target-horse rules
  // from this dialog. The null set below makes the delete in the destructor harmless.
  delete setting_;
  setting_ = nullptr;
}
