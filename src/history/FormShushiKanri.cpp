/*
 * Runs the window that searches betting history and shows a grid of races, a grid of bet lines for
 * the chosen race and a row of totals. The constructor builds the controls, then FormCreate sets
 * their state and fills the condition boxes. A search distributes waiting votes, clears old
 * results, checks the input, loads lines through rireki_, and has kanri_ turn them into rows and
 * sums. The condition boxes are paired by index with code lists, so a box and its list must be
 * refilled together. Sizes and column widths are taken from Config and written back once on
 * closing.
 */
#include "history/FormShushiKanri.h"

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
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "datalink/UnitDataPath.h"
#include "engine/ClassRaceCombo.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/RightEdit.h"
#include "frame/UnitChildWindow.h"
#include "frame/Schema.h"
#include "frame/UnitComboList.h"
#include "frame/UnitFormUtility.h"
#include "frame/UnitGeneral.h"
#include "history/UnitTohyoLog.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/GridKeys.h"
#include "platform/ResultCodes.h"

using twrt::qstr;
namespace cols = twrt::cols;

namespace {

constexpr int kDefaultHeight = 640, kDefaultWidth = 960;
constexpr int kShownDetailRows = 4;  // lines of the detail grid in sight at the least
constexpr const char* kNotFound = "該当する投票履歴データがありません";

// The constructor's initializers call this and Log, so the window cannot be created before both
// globals exist. Config, by contrast, may be missing, and its users test for that.
TdmdHL& DataModule() {
  if (!dmdHL) throw std::logic_error("データモジュールが作成されていません");
  return *dmdHL;
}
TErrorLog& Log() {
  if (!ErrorLog) throw std::logic_error("イベントログが作成されていません");
  return *ErrorLog;
}
std::string AppPath() { return Config ? Config->AppPath : twrt::paths::appPath(); }

QLabel* label(const char* text, QWidget* parent) { return new QLabel(qstr(text), parent); }

template <class T>
T* named(T* w, const char* name) {
  // The name is also the key by which Focus finds a control. Returning the same pointer type lets
  // the call wrap a `new` expression.
  w->setObjectName(name);
  return w;
}

// A number of `length` characters (a part of a date, a distance, a runner count) as wide as its widest value.
TRightEdit* numberEdit(const char* name, int length, TNumKeys keys, QWidget* parent) {
  auto* e = named(new TRightEdit(keys, parent), name);
  e->SetLength(length);
  return e;
}

TRightEdit* dateEdit(const char* name, int length, QWidget* parent) {
  return numberEdit(name, length, TNumKeys::Any, parent);
}

QTableWidget* grid(const char* name, const std::vector<const char*>& headers, QWidget* parent) {
  auto* g = named(new QTableWidget(0, static_cast<int>(headers.size()), parent), name);
  QStringList h;
  for (const char* t : headers) h << qstr(t);
  g->setHorizontalHeaderLabels(h);
  g->verticalHeader()->hide();
  // Rows as high as the font needs, all alike, as in the simulation's grid.
  g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 3);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  twrt::TabLeavesGrid(*g);
  // Column 0 is a narrow margin in the race and detail grids. The totals grid has data there and
  // widens it again after this call.
  g->setColumnWidth(0, 12);
  return g;
}

void setRow(QTableWidget& g, int row, const std::vector<std::string>& cells, Qt::Alignment (*align)(int, int)) {
  // Stops at the shorter of the two, so surplus texts are ignored and missing ones leave their
  // cells as they were.
  for (int c = 0; c < static_cast<int>(cells.size()) && c < g.columnCount(); ++c) {
    auto* item = new QTableWidgetItem(qstr(cells[static_cast<std::size_t>(c)]));
    item->setTextAlignment(align(row, c));
    // The table takes ownership and deletes the item it replaces, so refilling a row does not
    // leak.
    g.setItem(row, c, item);
  }
}

// The cursor shows the hourglass and the button is disabled until the end of the scope.
struct BusyScope {
  QPushButton* button;
  // Works through the destructor, so every early return and every exception in a search gives back
  // the cursor and the button. Override cursors are stacked in Qt, which is why each set needs
  // exactly one restore.
  explicit BusyScope(QPushButton* b) : button(b) {
    button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyScope() {
    QApplication::restoreOverrideCursor();
    button->setEnabled(true);
  }
};

// Returns the address of the setting, so the same mapping serves FormCreate for reading and
// FormClose for storing. Null means no configuration or a column whose width is not kept.
uint16_t* DetailWidth(int col) {
  if (!Config) return nullptr;
  TConfig& c = *Config;
  uint16_t* widths[] = {&c.ColShushiKanriDetailTime,
                        &c.ColShushiKanriDetailJomei,
                        &c.ColShushiKanriDetailRaceNo,
                        &c.ColShushiKanriDetailKaime,
                        &c.ColShushiKanriDetailTensu,
                        &c.ColShushiKanriDetailTanka,
                        &c.ColShushiKanriDetailKonyuKingaku,
                        &c.ColShushiKanriDetailTekichu,
                        &c.ColShushiKanriDetailHaraimodoshiKingaku,
                        &c.ColShushiKanriDetailHenkanKingaku,
                        &c.ColShushiKanriDetailBetShushi};
  // Column 2 is entry 0 and column 12 is entry 10; the order of the array must follow the detail
  // grid's columns.
  return col >= 2 && col <= 12 ? widths[col - 2] : nullptr;
}

}  // namespace

TfrmShushiKanri::TfrmShushiKanri(Furiwake furiwake, QWidget* parent)
    : QWidget(parent),
      kanri_(DataModule(), Log()),
      rireki_(DataModule(), Log(), AppPath()),
      furiwake_(std::move(furiwake)) {
  setObjectName("frmShushiKanri");
  setWindowTitle(qstr(kCaption));
  // Must come before FormCreate, which uses the controls and calls their handlers directly.
  BuildControls();
  FormCreate();
}

TfrmShushiKanri::~TfrmShushiKanri() = default;

void TfrmShushiKanri::BuildControls() {
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);
  main->setSpacing(3);
  pnlKensaku = named(new QWidget(this), "pnlKensaku");
  auto* kensaku = new QVBoxLayout(pnlKensaku);
  kensaku->setContentsMargins(0, 0, 0, 0);

  // Date search row.
  auto* row = new QHBoxLayout;
  row->addWidget(label("レース日付：", pnlKensaku));
  edtYY1 = dateEdit("edtYY1", 4, pnlKensaku);
  edtMM1 = dateEdit("edtMM1", 2, pnlKensaku);
  edtDD1 = dateEdit("edtDD1", 2, pnlKensaku);
  for (auto [e, t] : {std::pair{edtYY1, "年"}, std::pair{edtMM1, "月"}, std::pair{edtDD1, "日"}}) {
    row->addWidget(e);
    row->addWidget(label(t, pnlKensaku));
  }
  chkKaisaiYMDRange = named(new QCheckBox(qstr("範囲指定"), pnlKensaku), "chkKaisaiYMDRange");
  row->addWidget(chkKaisaiYMDRange);
  // A container for the whole second date, so the range box can show or hide it with one call.
  lblKikan2 = named(new QWidget(pnlKensaku), "pnlKikan2");
  auto* kikan2 = new QHBoxLayout(lblKikan2);
  kikan2->setContentsMargins(0, 0, 0, 0);
  kikan2->addWidget(label("～", lblKikan2));
  edtYY2 = dateEdit("edtYY2", 4, lblKikan2);
  edtMM2 = dateEdit("edtMM2", 2, lblKikan2);
  edtDD2 = dateEdit("edtDD2", 2, lblKikan2);
  for (auto [e, t] : {std::pair{edtYY2, "年"}, std::pair{edtMM2, "月"}, std::pair{edtDD2, "日"}}) {
    kikan2->addWidget(e);
    kikan2->addWidget(label(t, lblKikan2));
  }
  row->addWidget(lblKikan2);
  rgrKensakuHoho = named(new QGroupBox(pnlKensaku), "rgrKensakuHoho");
  auto* hoho = new QHBoxLayout(rgrKensakuHoho);
  hoho->setContentsMargins(4, 0, 4, 0);
  grpHoho_ = new QButtonGroup(this);
  for (int i = 0; i < 2; ++i) {
    auto* r = new QRadioButton(qstr(i == 0 ? "日付" : "詳細"), rgrKensakuHoho);
    r->setObjectName(i == 0 ? "radKensakuHoho0" : "radKensakuHoho1");
    // The button id is the search mode that KensakuHoho returns: 0 by date, 1 by detailed
    // conditions.
    grpHoho_->addButton(r, i);
    hoho->addWidget(r);
  }
  grpHoho_->button(0)->setChecked(true);
  row->addWidget(rgrKensakuHoho);
  btnKensaku = named(new QPushButton(qstr("検索"), pnlKensaku), "btnKensaku");
  row->addWidget(btnKensaku);
  row->addStretch();
  kensaku->addLayout(row);

  // Detail conditions.
  auto* shosai = new QHBoxLayout;
  grpShosaiJoken = named(new QGroupBox(qstr("詳細検索条件"), pnlKensaku), "grpShosaiJoken");
  auto* g = new QGridLayout(grpShosaiJoken);
  // Its lines 1 px apart, as the race filters of the other windows, so the grids keep their rows.
  g->setVerticalSpacing(1);
  // Puts the caption in column `c` and the box in the next one, and returns both because one
  // caller also needs the label.
  auto combo = [&](const char* name, const char* caption, int r, int c, int span = 1) {
    auto* box = named(new QComboBox(grpShosaiJoken), name);
    // The detailed track names are wider than the box.
    twrt::showItemsWhole(*box);
    auto* l = label(caption, grpShosaiJoken);
    g->addWidget(l, r, c);
    g->addWidget(box, r, c + 1, 1, span);
    return std::pair{box, l};
  };
  // Column by column, each from the top: the order Tab takes.
  cboTohyoArea = combo("cboTohyoArea", "投票場所：", 0, 0).first;
  cboJomei = combo("cboJomei", "場名：", 1, 0).first;
  cboGrade = combo("cboGrade", "グレード：", 2, 0).first;
  cboJuryo = combo("cboJuryo", "重量種別：", 3, 0).first;
  cboShubetsu = combo("cboShubetsu", "競走種別：", 0, 2).first;
  cboJoken = combo("cboJoken", "競走条件：", 1, 2).first;
  cboKigo = combo("cboKigo", "競走記号：", 2, 2).first;
  cboWeather = combo("cboWeather", "天候：", 3, 2).first;
  // The track box as wide as its longest detailed name, over the range columns; 詳細指定 on the line below it.
  cboTrack = combo("cboTrack", "トラック：", 0, 4, 2).first;
  cboTrack->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  chkTrackDetail = named(new QCheckBox(qstr("詳細指定"), grpShosaiJoken), "chkTrackDetail");
  g->addWidget(chkTrackDetail, 1, 5, 1, 2);
  // The edits, the range box and the holder of the second value come back through reference
  // parameters. They are the class's own pointers, so a pair given in the wrong order would link a
  // check box to another row's inputs.
  auto rangeRow = [&](const char* edt1, const char* edt2, const char* chk, const char* caption, const char* unit,
                      int length, int r, TRightEdit*& e1, TRightEdit*& e2, QCheckBox*& box, QWidget*& second) {
    g->addWidget(label(caption, grpShosaiJoken), r, 4);
    auto* w = new QWidget(grpShosaiJoken);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    e1 = numberEdit(edt1, length, TNumKeys::Digits, w);
    h->addWidget(e1);
    h->addWidget(label(unit, w));
    box = named(new QCheckBox(qstr("範囲指定"), w), chk);
    h->addWidget(box);
    second = new QWidget(w);
    auto* h2 = new QHBoxLayout(second);
    h2->setContentsMargins(0, 0, 0, 0);
    h2->addWidget(label("～", second));
    e2 = numberEdit(edt2, length, TNumKeys::Digits, second);
    h2->addWidget(e2);
    h2->addWidget(label(unit, second));
    h->addWidget(second);
    h->addStretch();
    g->addWidget(w, r, 5, 1, 2);
  };
  rangeRow("edtKyori1", "edtKyori2", "chkKyoriRange", "距離：", "ｍ", 4, 2, edtKyori1, edtKyori2, chkKyoriRange,
           pnlKyori2);
  // The label is kept as well, since it is enabled and disabled together with its box.
  auto [baba, babaLabel] = combo("cboBaba", "馬場状態：", 3, 4);
  cboBaba = baba;
  lblBaba = named(babaLabel, "lblBaba");
  rangeRow("edtTosu1", "edtTosu2", "chkTosuRange", "出走頭数：", "頭", 2, 4, edtTosu1, edtTosu2, chkTosuRange, pnlTosu2);
  shosai->addWidget(grpShosaiJoken);
  rgrKakeshiki = named(new QGroupBox(qstr("賭式"), pnlKensaku), "rgrKakeshiki");
  auto* kg = new QGridLayout(rgrKakeshiki);
  grpKakeshiki_ = new QButtonGroup(this);
  const char* kakeshiki[] = {"すべて", "単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"};
  for (int i = 0; i < 9; ++i) {
    auto* r = new QRadioButton(qstr(kakeshiki[i]), rgrKakeshiki);
    r->setObjectName(QString("radKakeshiki%1").arg(i));
    // The id is handed on as the bet type: 0 for no restriction, 1 to 8 in the order of the
    // captions.
    grpKakeshiki_->addButton(r, i);
    // Fills the group column by column: button 4 goes to row 1, column 1.
    kg->addWidget(r, i % 3, i / 3);
  }
  grpKakeshiki_->button(0)->setChecked(true);
  shosai->addWidget(rgrKakeshiki);
  shosai->addStretch();
  kensaku->addLayout(shosai);
  kensaku->addStretch();
  main->addWidget(pnlKensaku);

  // Results.
  pnlRace = named(new QWidget(this), "pnlRace");
  auto* race = new QVBoxLayout(pnlRace);
  race->setContentsMargins(0, 0, 0, 0);
  race->addWidget(label("レース毎：", pnlRace));
  grdRace = grid("grdRace",
                 {"", "日付", "場名", "R", "投票数", "合計点数", "合計購入金額", "的中", "合計払戻金額", "合計返還金額",
                  "合計投票収支"},
                 pnlRace);
  grdRace->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdRace->setSelectionMode(QAbstractItemView::SingleSelection);
  race->addWidget(grdRace);
  main->addWidget(pnlRace);
  main->addWidget(label("詳細：", this));
  // Column 1 and the untitled columns 13 to 17 are hidden by FormCreate. They still count in the
  // column numbers used for widths, alignment and sorting.
  grdDetail = grid("grdDetail",
                   {"", "番号", "時刻", "場名", "R", "買い目", "点数", "単価", "購入金額", "的中", "払戻金額",
                    "返還金額", "投票収支", "", "", "", "", ""},
                   this);
  // The detail grid never shows fewer than four lines: a smaller frame scrolls the window.
  grdDetail->setMinimumHeight(grdDetail->horizontalHeader()->sizeHint().height() +
                              kShownDetailRows * grdDetail->verticalHeader()->defaultSectionSize() +
                              2 * grdDetail->frameWidth());
  // The stretch factor gives spare window height to the detail grid.
  main->addWidget(grdDetail, 1);
  main->addWidget(label("総合計：", this));
  grdGokei = grid("grdGokei",
                  {"レース数", "購入金額", "返還金額", "正味購入金額", "払戻金額", "収支", "レース的中率", "回収率"},
                  this);
  grdGokei->setColumnWidth(0, grdGokei->columnWidth(1));
  grdGokei->setRowCount(1);
  // Exactly the header and one row, with 4 pixels for the frame, as the totals never have a second
  // row.
  grdGokei->setFixedHeight(grdGokei->horizontalHeader()->sizeHint().height() + grdGokei->rowHeight(0) + 4);
  // 閉じる beside the totals, so that the detail grid keeps its lines with the detail search open.
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(grdGokei, 1);
  btnClose = named(new QPushButton(qstr("閉じる"), this), "btnClose");
  bottom->addWidget(btnClose, 0, Qt::AlignBottom);
  main->addLayout(bottom);

  using twrt::ConnectHandler;
  // Connected after the controls have their first values, so building the window triggers no
  // handler. FormCreate calls the ones it needs by name.
  ConnectHandler(btnClose, &QPushButton::clicked, this, &TfrmShushiKanri::btnCloseClick);
  ConnectHandler(btnKensaku, &QPushButton::clicked, this, &TfrmShushiKanri::btnKensakuClick);
  ConnectHandler(grpHoho_, &QButtonGroup::idClicked, this, &TfrmShushiKanri::rgrKensakuHohoClick);
  ConnectHandler(chkKaisaiYMDRange, &QCheckBox::toggled, this, &TfrmShushiKanri::chkKaisaiYMDRangeClick);
  ConnectHandler(cboTohyoArea, &QComboBox::currentIndexChanged, this, &TfrmShushiKanri::cboTohyoAreaChange);
  ConnectHandler(cboTrack, &QComboBox::currentIndexChanged, this, &TfrmShushiKanri::cboTrackChange);
  ConnectHandler(chkTrackDetail, &QCheckBox::toggled, this, &TfrmShushiKanri::chkTrackDetailClick);
  ConnectHandler(chkKyoriRange, &QCheckBox::toggled, this, &TfrmShushiKanri::chkKyoriRangeClick);
  ConnectHandler(chkTosuRange, &QCheckBox::toggled, this, &TfrmShushiKanri::chkTosuRangeClick);
  connect(grdRace, &QTableWidget::cellClicked, this,
          [this](int r, int c) { twrt::RunHandler([&] { grdRaceClickCell(r, c); }); });
  // Moving to another race with the keys shows its lines as a click does.
  connect(grdRace, &QTableWidget::currentCellChanged, this, [this](int r, int c, int previous, int) {
    // Moving sideways within a row changes the current cell too; the row test keeps that from
    // reloading the same race.
    if (r != previous) twrt::RunHandler([&] { grdRaceClickCell(r, c); });
  });
  connect(grdDetail->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int c) { twrt::RunHandler([&] { grdDetailClickSort(c); }); });
}

void TfrmShushiKanri::FormCreate() {
  rireki_.ResetHaitoCache();
  ClearResults();
  grdDetail->setColumnHidden(1, true);
  for (int c = 13; c <= 17; ++c) grdDetail->setColumnHidden(c, true);
  // Without a configuration DetailWidth is null and the grid's default widths stay.
  for (int c = 2; c <= 12; ++c)
    if (uint16_t* w = DetailWidth(c)) grdDetail->setColumnWidth(c, *w);
  if (Config) pnlRace->setFixedHeight(Config->ShushiKanriRaceHeight);

  const twrt::Date today = twrt::today();
  // Only the first date is preset; the second stays empty until the user asks for a range.
  edtYY1->setText(QString::number(today.year));
  edtMM1->setText(QString::number(today.month));
  edtDD1->setText(QString::number(today.day));
  // The range boxes start unchecked and have sent no signal, so the handlers are called by hand to
  // hide the second inputs and fit the search panel.
  chkKaisaiYMDRangeClick();
  chkKyoriRangeClick();
  chkTosuRangeClick();
  rgrKensakuHohoClick();

  ApplyStoredSize();
  FillJokenCombos();
  // The track box was filled with its signals blocked, so cboTrackChange has not run and the state
  // for "no track chosen" is set here.
  cboBaba->setEnabled(false);
  lblBaba->setEnabled(false);
  // Brings waiting votes into the day files on opening; each search does it again for votes made
  // meanwhile.
  Distribute();
}

// ChildOuter gives the widget around this one, or this one while there is none, as showEvent
// relies on. The const_cast lets a const method pass `this` to it.
QWidget* TfrmShushiKanri::Frame() const { return twrt::ChildOuter(const_cast<TfrmShushiKanri*>(this)); }

void TfrmShushiKanri::ApplyStoredSize() {
  // An invalid QSize stands for "nothing stored" when there is no configuration.
  const QSize stored = Config ? QSize(Config->FormShushiKanriWidth, Config->FormShushiKanriHeight) : QSize();
  twrt::PlaceChild(*this, stored, {kDefaultWidth, kDefaultHeight}, Config && Config->ChildFormMaximize);
}

void TfrmShushiKanri::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The constructor sized the window before it could sit in an outer frame, so the size is applied
  // again at the first show inside one. `sized_` keeps later shows from undoing a size the user
  // has chosen.
  if (!sized_ && Frame() != this) {
    sized_ = true;
    ApplyStoredSize();
  }
}

void TfrmShushiKanri::closeEvent(QCloseEvent* e) {
  // A second close event must not store sizes or write the log entry again.
  if (!closed_) twrt::RunHandler([&] { FormClose(); });
  e->accept();
}

void TfrmShushiKanri::FormClose() {
  // Set first, so the work is not repeated even if a later step throws.
  closed_ = true;
  rireki_.ResetHaitoCache();
  if (Config) {
    // Height goes before width here, the reverse of the QSize in ApplyStoredSize.
    Config->ChildFormMaximize = twrt::StoreChildSize(*this, Config->FormShushiKanriHeight, Config->FormShushiKanriWidth);
    // The clamp keeps each width inside uint16_t, where a plain cast would wrap: 65536 would be
    // stored as 0.
    for (int c = 2; c <= 12; ++c)
      if (uint16_t* w = DetailWidth(c))
        *w = static_cast<uint16_t>(std::clamp(grdDetail->columnWidth(c), 0, 65535));
    Config->ShushiKanriRaceHeight = static_cast<uint16_t>(std::clamp(pnlRace->height(), 0, 65535));
  }
  if (ErrorLog) ErrorLog->AddTagLog(kCaption, "終了");
}

void TfrmShushiKanri::btnCloseClick() { Frame()->close(); }

void TfrmShushiKanri::Distribute() {
  // A function given to the constructor takes the place of the standard distribution.
  if (furiwake_)
    furiwake_(AppPath());
  else
    FuriwakeTohyoRireki(AppPath());
}

// ---------------------------------------------------------------------------------------------
// Search

int TfrmShushiKanri::KensakuHoho() const { return grpHoho_->checkedId() < 0 ? 0 : grpHoho_->checkedId(); }
// With no button checked Qt reports -1, which is taken as 0, all bet types.
int TfrmShushiKanri::Kakeshiki() const { return std::max(0, grpKakeshiki_->checkedId()); }

// Empties the grids and the data behind them together, so no row can point at a race that is gone.
// Clearing rireki_.Lines is essential, since the loaders append to it and a second search would
// count the first one's lines again.
void TfrmShushiKanri::ClearResults() {
  grdRace->setRowCount(0);
  grdDetail->setRowCount(0);
  for (int c = 0; c < grdGokei->columnCount(); ++c) grdGokei->setItem(0, c, new QTableWidgetItem());
  meisaiRows_.clear();
  kanri_.Details.clear();
  kanri_.RaceInfos.clear();
  kanri_.Totals = {};
  rireki_.Lines.clear();
}

void TfrmShushiKanri::Focus(const std::string& control) {
  if (control.empty()) return;
  twrt::FocusInView(findChild<QWidget*>(QString::fromStdString(control)));
}

TShushiRaceJoken TfrmShushiKanri::ReadJoken() const {
  TShushiRaceJoken j;
  // Index 0 is the blank entry and -1 means no selection; both give an empty code, as does an
  // index beyond the list.
  auto code = [](const QComboBox* box, const std::vector<std::string>& codes) -> std::string {
    const int i = box->currentIndex();
    return i > 0 && static_cast<std::size_t>(i) < codes.size() ? codes[static_cast<std::size_t>(i)] : std::string();
  };
  // -1 stands for "no condition", also when the code is not a number.
  auto number = [&](const QComboBox* box, const std::vector<std::string>& codes) {
    const auto v = twrt::parse::integer(code(box, codes));
    return v ? static_cast<int>(*v) : -1;
  };
  j.Area = std::max(0, cboTohyoArea->currentIndex());
  if (const int i = cboJomei->currentIndex(); i >= 1 && static_cast<std::size_t>(i) < jomeiCodes_.size())
    j.JoCode = jomeiCodes_[static_cast<std::size_t>(i)];
  if (!cboGrade->currentText().isEmpty()) j.Grade = code(cboGrade, gradeCodes_);
  j.Juryo = number(cboJuryo, juryoCodes_);
  j.Shubetsu = number(cboShubetsu, shubetsuCodes_);
  // This box has no code list: the position itself is translated, so it depends on the order of
  // kJokenChoices.
  if (const int i = cboJoken->currentIndex(); i > 0) j.Joken = JokenIndexToCode(i);
  j.Kigo = code(cboKigo, kigoCodes_);
  j.TrackPos = std::max(0, cboTrack->currentIndex());
  j.TrackDetail = chkTrackDetail->isChecked();
  // The code is read just for detailed names, and 0 replaces the -1 of an empty choice. Otherwise
  // the position in the short list carries the condition.
  if (j.TrackDetail) j.TrackCode = std::max(0, number(cboTrack, trackCodes_));
  j.Kyori1 = edtKyori1->text().trimmed().toStdString();
  j.Kyori2 = edtKyori2->text().trimmed().toStdString();
  j.KyoriRange = chkKyoriRange->isChecked();
  j.Weather = number(cboWeather, weatherCodes_);
  j.Tosu1 = edtTosu1->text().trimmed().toStdString();
  j.Tosu2 = edtTosu2->text().trimmed().toStdString();
  j.TosuRange = chkTosuRange->isChecked();
  return j;
}

void TfrmShushiKanri::btnKensakuClick() {
  if (ErrorLog) ErrorLog->AddTagLog(kCaption, "「検索」ボタン");
  // Comes before any loading, so that votes still waiting are in the day files this search reads.
  Distribute();
  // Done before the input check: a search that ends with a warning leaves empty grids rather than
  // results of other conditions.
  ClearResults();
  BusyScope busy(btnKensaku);
  // Payouts may have been stored since the last search, so the payout row is read afresh.
  rireki_.ResetHaitoCache();

  auto text = [](const TRightEdit* e) { return e->text().trimmed().toStdString(); };
  const TShushiDateInput in{text(edtYY1), text(edtMM1), text(edtDD1),
                            text(edtYY2), text(edtMM2), text(edtDD2), chkKaisaiYMDRange->isChecked()};
  // Must precede both kinds of search: neither LoadDateSearch nor ChushutsuRace is given the
  // dates, so kanri_ has to know them from this call.
  if (TShushiCheck c = kanri_.CheckKensakuJoken(in); c.Code != rc::Ok) {
    twrt::dialogs().message(twrt::MsgType::Warning, c.Message);
    Focus(c.Control);
    return;
  }
  const bool dateSearch = KensakuHoho() == 0;
  std::vector<TShushiRace> kept;
  if (dateSearch) {
    kanri_.LoadDateSearch(rireki_);
  } else {
    const TShushiCheck c = kanri_.ChushutsuRace(ReadJoken());
    if (c.Code != rc::Ok) {
      // An empty message ends the search silently; the focus still moves if a control is named.
      if (!c.Message.empty())
        twrt::dialogs().message(c.Information ? twrt::MsgType::Information : twrt::MsgType::Warning, c.Message);
      Focus(c.Control);
      return;
    }
    // A disabled ground box counts as no condition.
    kept = kanri_.BabaFilter(cboBaba->isEnabled() ? std::max(0, cboBaba->currentIndex()) : 0);
    // Loads by date, so Lines can also hold bets on other races of those days. That is why
    // MeisaiTenkai gets `kept` and the bet type again.
    TShushiKanri::LoadRaceDates(rireki_, kept);
  }
  if (rireki_.Lines.empty()) {
    twrt::dialogs().message(twrt::MsgType::Information, kNotFound);
    return;
  }
  const int r = dateSearch ? kanri_.WorkTorikomi(rireki_.Lines) : kanri_.MeisaiTenkai(rireki_.Lines, kept, Kakeshiki());
  // Nothing to list (-902) or a failure already logged: the search ends without a message.
  if (r != rc::Ok) return;
  // RaceInfos is looked at after the summing. Lines may have been loaded and still leave no race
  // to show, which ends with the same message as finding no lines.
  kanri_.Shukei();
  if (!kanri_.RaceInfos.empty())
    ShowShukei();
  else
    twrt::dialogs().message(twrt::MsgType::Information, kNotFound);
}

// ---------------------------------------------------------------------------------------------
// Results

void TfrmShushiKanri::ShowShukei() {
  grdRace->setRowCount(static_cast<int>(kanri_.RaceInfos.size()));
  for (std::size_t i = 0; i < kanri_.RaceInfos.size(); ++i)
    setRow(*grdRace, static_cast<int>(i), TShushiKanri::RaceRowTexts(kanri_.RaceInfos[i]), grdRaceGetAlignment);
  if (!kanri_.RaceInfos.empty()) {
    const _RaceBetInfo& first = kanri_.RaceInfos.front();
    // Called directly, so the details of the first race do not depend on the grid reporting a
    // change of its current cell.
    ShowMeisai(first.KaisaiDate, first.JoCode, first.RaceNo);
    // The first race is the current row, where the keys start from.
    grdRace->setCurrentCell(0, 0);
  }
  setRow(*grdGokei, 0, kanri_.TotalsTexts(), grdGokeiGetAlignment);
}

void TfrmShushiKanri::ShowMeisai(const std::string& date, const std::string& jo, int raceNo) {
  // The rows are kept as a member, so a sort can reorder and redraw them without asking kanri_
  // again.
  meisaiRows_ = kanri_.MeisaiRows(date, jo, raceNo);
  FillMeisaiGrid();
}

void TfrmShushiKanri::FillMeisaiGrid() {
  grdDetail->setRowCount(static_cast<int>(meisaiRows_.size()));
  for (std::size_t i = 0; i < meisaiRows_.size(); ++i)
    setRow(*grdDetail, static_cast<int>(i), meisaiRows_[i], grdDetailGetAlignment);
}

void TfrmShushiKanri::grdRaceClickCell(int row, int) {
  // The grid reports row -1 when its rows are removed, and this test ignores that.
  if (row < 0 || static_cast<std::size_t>(row) >= kanri_.RaceInfos.size()) return;
  const _RaceBetInfo& r = kanri_.RaceInfos[static_cast<std::size_t>(row)];
  ShowMeisai(r.KaisaiDate, r.JoCode, r.RaceNo);
}

void TfrmShushiKanri::grdDetailClickSort(int col) {
  // Only the header of the 買い目 column sorts. The order lasts until another race is shown, which
  // fetches fresh rows.
  if (col != 5) return;
  TShushiKanri::SortMeisaiRows(meisaiRows_);
  FillMeisaiGrid();
}

Qt::Alignment TfrmShushiKanri::grdRaceGetAlignment(int row, int col) {
  constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter;
  // Place, race number and hits are centred; counts and amounts are right-aligned so their digits
  // line up. A negative row stands for the header.
  if (row < 0 || col == 2 || col == 3 || col == 7) return Qt::AlignCenter;
  if ((col >= 4 && col <= 6) || (col >= 8 && col <= 10)) return right;
  return left;
}

Qt::Alignment TfrmShushiKanri::grdDetailGetAlignment(int row, int col) {
  // Columns 1 to 4 and the hit mark are centred, the bet text is left-aligned, and what remains up
  // to column 12 is numeric.
  if (row < 0 || (col >= 1 && col <= 4) || col == 9) return Qt::AlignCenter;
  if (col == 5 || col == 0 || col > 12) return Qt::AlignLeft | Qt::AlignVCenter;
  return Qt::AlignRight | Qt::AlignVCenter;
}

Qt::Alignment TfrmShushiKanri::grdGokeiGetAlignment(int row, int) {
  return row < 0 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter;
}

// ---------------------------------------------------------------------------------------------
// Small handlers

void TfrmShushiKanri::rgrKensakuHohoClick() {
  const bool shosai = KensakuHoho() == 1;
  grpShosaiJoken->setVisible(shosai);
  rgrKakeshiki->setVisible(shosai);
  // The panel's height, or what its inputs need in the program's font when that is more.
  pnlKensaku->layout()->invalidate();
  // Measured after the groups are shown or hidden, because a layout leaves hidden widgets out of
  // its minimum size.
  const int need = pnlKensaku->layout()->minimumSize().height();
  pnlKensaku->setFixedHeight(std::max(shosai ? kKensakuHeightShosai : kKensakuHeightDate, need));
}

void TfrmShushiKanri::chkKaisaiYMDRangeClick() { lblKikan2->setVisible(chkKaisaiYMDRange->isChecked()); }
void TfrmShushiKanri::chkKyoriRangeClick() { pnlKyori2->setVisible(chkKyoriRange->isChecked()); }
void TfrmShushiKanri::chkTosuRangeClick() { pnlTosu2->setVisible(chkTosuRange->isChecked()); }

void TfrmShushiKanri::cboTohyoAreaChange() {
  TComboList list;
  // The list and jomeiCodes_ are rebuilt in the same call, since ReadJoken uses the box index to
  // look up the code.
  TRaceCombo::FillJomeiCombo(cboTohyoArea->currentText().toStdString(), list, jomeiCodes_);
  twrt::setComboList(*cboJomei, list);
}

void TfrmShushiKanri::chkTrackDetailClick() {
  FillTrackCombo(chkTrackDetail->isChecked());
  // FillTrackCombo blocks the box's signals, so the ground box would keep the state of the old
  // track list without this call.
  cboTrackChange();
}

void TfrmShushiKanri::cboTrackChange() {
  const int i = cboTrack->currentIndex();
  bool on = false;
  if (chkTrackDetail->isChecked()) {
    int code = 0;
    // An unreadable or missing code becomes 0, which lies outside the ranges below and turns the
    // ground box off.
    if (i > 0 && static_cast<std::size_t>(i) < trackCodes_.size())
      code = static_cast<int>(twrt::parse::integer(trackCodes_[static_cast<std::size_t>(i)]).value_or(0));
    // Code 23 enables the ground box, for example, while 27 and 28 do not.
    on = (code >= 10 && code <= 26) || code == 29 || (code >= 51 && code <= 59);
  } else {
    on = i > 0;
  }
  // Goes back to the blank entry before disabling, so no earlier choice stays visible; an empty
  // box has no entry to select and gets -1.
  if (!on) cboBaba->setCurrentIndex(cboBaba->count() > 0 ? 0 : -1);
  cboBaba->setEnabled(on);
  lblBaba->setEnabled(on);
}

// ---------------------------------------------------------------------------------------------
// Combos

bool TfrmShushiKanri::FillCodeCombo(QComboBox& box, std::vector<std::string>& codes, twrt::db::Table& table,
                                    const char* nameField, const char* codeField, std::size_t max,
                                    const char* noTable, const char* process) {
  // Signals stay blocked until the return, so callers must run the change handler themselves if
  // they need it. The blank first entry is matched by an empty code, which keeps box and `codes`
  // in step.
  const QSignalBlocker block(box);
  box.clear();
  codes.assign(1, std::string());
  box.addItem(QString());
  try {
    // Declared before the table is opened, so it is closed on every way out, including the
    // empty-table return and an exception.
    struct Closer {
      twrt::db::Table& t;
      ~Closer() { t.close(); }
    } closer{table};
    table.open();
    if (table.isEmpty()) {
      twrt::dialogs().message(twrt::MsgType::Error, noTable);
      return false;
    }
    // `codes` already holds the blank entry, so this reads at most `max` rows: with 8 the loop
    // runs for sizes 1 to 8.
    for (bool row = table.first(); row && codes.size() <= max; row = table.next()) {
      box.addItem(qstr(table.text(nameField)));
      codes.push_back(table.text(codeField));
    }
    return true;
  } catch (const std::exception& e) {
    Log().AddErrorLog(rc::Exception, process, twrt::errorText(e), "");
    return false;
  }
}

void TfrmShushiKanri::FillJokenCombos() {
  {
    const QSignalBlocker block(cboTohyoArea);
    cboTohyoArea->clear();
    for (const char* t : {"", "中央", "地方"}) cboTohyoArea->addItem(qstr(t));
  }
  // The area box was filled with blocked signals, so the place list is built by this direct call.
  cboTohyoAreaChange();
  TdmdHL& dm = DataModule();
  // The first table that fails ends the filling, and the boxes after it stay without entries. The
  // order therefore decides what remains usable, and the user sees one message instead of a
  // series.
  if (!FillCodeCombo(*cboGrade, gradeCodes_, dm.tblGrade, cols::Meisho, cols::GradeCode, 8,
                     "グレードマスタがありません", "投票履歴 - グレードコンボ構成"))
    return;
  // This grade is added by hand after the table's rows, to the box and to the codes alike, so the
  // indexes still match.
  cboGrade->addItem(qstr("Ｌ"));
  gradeCodes_.push_back("L");
  if (!FillCodeCombo(*cboJuryo, juryoCodes_, dm.tblJuryo, cols::Meisho, cols::JuryoCode, 4,
                     "重量種別マスタがありません", "投票履歴 - 重量種別コンボ構成"))
    return;
  if (!FillCodeCombo(*cboShubetsu, shubetsuCodes_, dm.tblShubetsu, cols::Ryakumei8, cols::ShubetsuCode, 11,
                     "競走種別マスタがありません", "投票履歴 - 競走種別コンボ構成"))
    return;
  if (!FillCodeCombo(*cboKigo, kigoCodes_, dm.tblKigo, cols::Meisho, cols::KigoCode, 85,
                     "競走記号マスタがありません", "投票履歴 - 競走記号コンボ構成"))
    return;
  {
    const QSignalBlocker block(cboJoken);
    cboJoken->clear();
    for (std::string_view t : kJokenChoices) cboJoken->addItem(qstr(std::string(t)));
  }
  if (FillTrackCombo(chkTrackDetail->isChecked()) != rc::Ok) return;
  if (!FillCodeCombo(*cboBaba, babaCodes_, dm.tblBaba, cols::Meisho, twrt::tables::Baba, 4,
                     "馬場状態マスタがありません", "投票履歴 - 馬場状態コンボ構成"))
    return;
  // The last box, so its result needs no test.
  FillCodeCombo(*cboWeather, weatherCodes_, dm.tblWeather, cols::Meisho, cols::TenkoCode, 7, "天候マスタがありません",
                "投票履歴 - 天候コンボ構成");
}

int TfrmShushiKanri::FillTrackCombo(bool detailed) {
  if (detailed)
    return FillCodeCombo(*cboTrack, trackCodes_, DataModule().tblTrack, cols::Meisho, cols::TrackCode, 30,
                         "トラックマスタがありません", "投票履歴 - 競馬場コンボ構成")
               ? rc::Ok
               : rc::Invalid;
  const QSignalBlocker block(cboTrack);
  cboTrack->clear();
  // The short list has fixed codes of its own, one per entry. They replace the table's codes,
  // which would no longer match the box.
  trackCodes_ = {"", "1", "2", "3"};
  for (const char* t : {"", "芝", "ダート", "障害"}) cboTrack->addItem(qstr(t));
  return rc::Ok;
}
