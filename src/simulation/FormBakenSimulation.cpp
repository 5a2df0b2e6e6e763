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
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>

#include "engine/ClassRaceCombo.h"
#include "engine/ClassSimulationJoken.h"
#include "forms/FrameChushutsuJoken.h"
#include "forms/UnitJokenControls.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/FormProgress.h"
#include "frame/RightEdit.h"
#include "frame/UnitComboList.h"
#include "frame/UnitFormUtility.h"
#include "platform/Dialogs.h"
#include "platform/ResultCodes.h"
#include "forms/FormBakenSimulationSetting.h"

using twrt::qstr;
using namespace twrt::joken;

namespace {

constexpr const char* kKensakuProcess = "馬券購入シミュレーション - 検索条件チェック";
constexpr const char* kKikanProcess = "馬券購入シミュレーション - 日付条件チェック";
constexpr const char* kJokenFilter = "条件ファイル（*.sim） (*.sim)";
constexpr int kColumnWidths[11] = {70, 40, 40, 136, 32, 80, 72, 58, 80, 72, 78};
constexpr const char* kColumns[11] = {"日付",   "場名",     "レース",       "買い目", "的中", "購入金額",
                                      "配当金", "点的中率", "レース的中率", "収支",   "累計"};
constexpr int kDefaultHeight = 680;
constexpr int kDefaultWidth = 1000;
constexpr int kIndicatorWidth = 176;
// Grid width taken by every column but 買い目.
constexpr int kKaimeColumnSlack = 640;

QLineEdit* NewText(QWidget* parent, const char* name, int width) {
  auto* t = new QLineEdit(parent);
  t->setObjectName(name);
  t->setReadOnly(true);
  t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  t->setFixedWidth(width);
  t->setFocusPolicy(Qt::NoFocus);
  return t;
}

std::vector<std::string> Items(const QComboBox& c) {
  std::vector<std::string> out;
  for (int i = 0; i < c.count(); ++i) out.push_back(c.itemText(i).toStdString());
  return out;
}

std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The window's side of a run.

class TfrmBakenSimulation::RunProgress : public TSimulationGridProgress {
 public:
  explicit RunProgress(TfrmBakenSimulation& w) : w_(w) {}
  void SetMaxCount(int races) override {
    if (frmProgress) frmProgress->SetMaxCount(races);
  }
  void Step() override {
    if (frmProgress) frmProgress->StepBy(1);
    QApplication::processEvents();
  }
  bool IsCancelled() const override { return frmProgress && frmProgress->IsCancelled(); }
  void AddRow(const TSimulationGridRow& row) override { w_.AddResultRow(row); }
  void CloseProgress() override {
    if (frmProgress) frmProgress->close();
  }

 private:
  TfrmBakenSimulation& w_;
};

// ---------------------------------------------------------------------------------------------
// Creation

TfrmBakenSimulation::TfrmBakenSimulation(QWidget* parent) : QWidget(parent) {
  setObjectName("frmBakenSimulation");
  setWindowTitle(qstr(kCaption));
  BuildControls();
  FormCreate();
}

TfrmBakenSimulation::~TfrmBakenSimulation() {
  if (frmBakenSimulationSetting == setting_) frmBakenSimulationSetting = nullptr;
  delete setting_;
}

void TfrmBakenSimulation::BuildControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(6, 6, 6, 0);
  auto* top = new QHBoxLayout;
  root->addLayout(top);

  // Race search
  grpKensakuJoken = new QGroupBox(qstr("レース検索条件"), this);
  grpKensakuJoken->setObjectName("grpKensakuJoken");
  auto* k = new QGridLayout(grpKensakuJoken);
  TJokenLines lines(grpKensakuJoken, k);
  using K = TNumKeys;
  QWidget* g = grpKensakuJoken;
  {
    QHBoxLayout* h = lines.Line("日付：");
    edtYY1 = NewEdit(g, "edtYY1", 4, K::Digits);
    edtMM1 = NewEdit(g, "edtMM1", 2, K::Digits, 28);
    edtDD1 = NewEdit(g, "edtDD1", 2, K::Digits, 28);
    edtYY2 = NewEdit(g, "edtYY2", 4, K::Digits);
    edtMM2 = NewEdit(g, "edtMM2", 2, K::Digits, 28);
    edtDD2 = NewEdit(g, "edtDD2", 2, K::Digits, 28);
    for (auto [e, unit] : {std::pair{edtYY1, "年"}, {edtMM1, "月"}, {edtDD1, "日"}}) {
      h->addWidget(e);
      h->addWidget(NewLabel(g, unit));
    }
    h->addWidget(NewLabel(g, "～"));
    for (auto [e, unit] : {std::pair{edtYY2, "年"}, {edtMM2, "月"}, {edtDD2, "日"}}) {
      h->addWidget(e);
      h->addWidget(NewLabel(g, unit));
    }
    h->addStretch();
  }
  lines.List("投票場所：", cboTohyoArea, "cboTohyoArea", 140);
  lines.List("競馬場：", cboJomei, "cboJomei", 100);
  lines.List("トラック：", cboTrack, "cboTrack", 80);
  lines.Range("距離：", "Kyori", 4, "ｍ", edtKyori1, lblKyori1, edtKyori2, lblKyori2, chkKyoriRange);
  lines.BabaJotai(chkBabaJotai);
  lines.List("競走種別：", cboShubetsu, "cboShubetsu", 140);
  lines.List("競走条件：", cboJoken, "cboJoken", 120);
  lines.List("重量種別：", cboJuryo, "cboJuryo", 100);
  lines.Range("頭数：", "Tosu", 2, "頭", edtTosu1, lblTosu1, edtTosu2, lblTosu2, chkTosuRange);
  lines.RaceNo(edtRaceNo1, edtRaceNo2);
  lines.Finish();
  top->addWidget(grpKensakuJoken);

  // Tickets
  grpKaimeChushutsuJoken = new QGroupBox(qstr("買い目抽出条件"), this);
  grpKaimeChushutsuJoken->setObjectName("grpKaimeChushutsuJoken");
  auto* t = new QVBoxLayout(grpKaimeChushutsuJoken);
  {
    auto* h = new QHBoxLayout;
    h->addWidget(NewLabel(grpKaimeChushutsuJoken, "馬券種類："));
    cboKakeshiki = NewList(grpKaimeChushutsuJoken, "cboKakeshiki", 90);
    h->addWidget(cboKakeshiki);
    chkDaiyoEnabled = new QCheckBox(qstr("代用馬券を適用する"), grpKaimeChushutsuJoken);
    chkDaiyoEnabled->setObjectName("chkDaiyoEnabled");
    h->addWidget(chkDaiyoEnabled);
    h->addStretch();
    t->addLayout(h);
  }
  fraChushutsuJoken1 = new TfraChushutsuJoken(grpKaimeChushutsuJoken);
  fraChushutsuJoken1->setObjectName("fraChushutsuJoken1");
  t->addWidget(fraChushutsuJoken1);
  rgrHoshiki = NewRadioGroup(grpKaimeChushutsuJoken, "rgrHoshiki", "シミュレーション馬券構成区分",
                             {"通常", "流し", "BOX", "ﾌｫｰﾒｰｼｮﾝ"}, grpHoshiki_, false);
  t->addWidget(rgrHoshiki);
  btnSetting = NewButton(grpKaimeChushutsuJoken, "btnSetting", "流し・BOX・ﾌｫｰﾒｰｼｮﾝ　対象馬の設定");
  t->addWidget(btnSetting);
  t->addStretch();
  top->addWidget(grpKaimeChushutsuJoken);

  // Allocation, tally and adjustment
  auto* right = new QVBoxLayout;
  top->addLayout(right);
  grpKingakuHaibun = new QGroupBox(qstr("金額配分"), this);
  grpKingakuHaibun->setObjectName("grpKingakuHaibun");
  auto* a = new QVBoxLayout(grpKingakuHaibun);
  {
    auto* h = new QHBoxLayout;
    grpHaibun_ = new QButtonGroup(grpKingakuHaibun);
    int id = 0;
    for (auto [r, name, text] : {std::tuple{&radHaibunKinto, "radHaibunKinto", "均等買い"},
                                 std::tuple{&radHaibunTekichuRitsu, "radHaibunTekichuRitsu", "的中率買い"},
                                 std::tuple{&radHaibunHaraimodoshi, "radHaibunHaraimodoshi", "均等払い戻し"}}) {
      *r = new QRadioButton(qstr(text), grpKingakuHaibun);
      (*r)->setObjectName(name);
      grpHaibun_->addButton(*r, id++);
      h->addWidget(*r);
    }
    h->addStretch();
    a->addLayout(h);
    auto* m = new QHBoxLayout;
    lblHaibunKingaku = NewLabel(grpKingakuHaibun, "単価：", "lblHaibunKingaku");
    edtHaibunKingaku = NewEdit(grpKingakuHaibun, "edtHaibunKingaku", 6, K::Digits, 60);
    m->addWidget(lblHaibunKingaku);
    m->addWidget(edtHaibunKingaku);
    m->addWidget(NewLabel(grpKingakuHaibun, "円"));
    m->addStretch();
    a->addLayout(m);
  }
  rgrShukeiTanni = NewRadioGroup(grpKingakuHaibun, "rgrShukeiTanni", "集計単位", {"計のみ", "ﾚｰｽ毎", "日毎", "月毎"},
                                 grpShukeiTanni_, false);
  a->addWidget(rgrShukeiTanni);
  rgrTekichuRitsuChoseiOption = NewRadioGroup(
      grpKingakuHaibun, "rgrTekichuRitsuChoseiOption", "的中率調整オプション",
      {"使用しない", "平均的中率×　　　　を誤差として的中率から減算", "的中率×　　　　を誤差補正した的中率として扱う"},
      grpChoseiOption_, true);
  edtTekichuRitsuGensanKeisu = NewEdit(grpChoseiOption_->button(1), "edtTekichuRitsuGensanKeisu", 4, K::SignedDecimal);
  edtTekichuRitsuChoseiKeisu = NewEdit(grpChoseiOption_->button(2), "edtTekichuRitsuChoseiKeisu", 4, K::Any);
  for (int i : {1, 2})
    grpChoseiOption_->button(i)->setMinimumHeight(edtTekichuRitsuGensanKeisu->sizeHint().height() + 2);
  a->addWidget(rgrTekichuRitsuChoseiOption);
  right->addWidget(grpKingakuHaibun);

  grpTanshoRitsuKeisan = new QGroupBox(this);
  grpTanshoRitsuKeisan->setObjectName("grpTanshoRitsuKeisan");
  auto* s = new QGridLayout(grpTanshoRitsuKeisan);
  grpSource_ = new QButtonGroup(grpTanshoRitsuKeisan);
  radTanshoRitsuKeisan = new QRadioButton(qstr("単勝率計算式"), grpTanshoRitsuKeisan);
  radTanshoRitsuKeisan->setObjectName("radTanshoRitsuKeisan");
  radTanshoRitsuKeisanFernlock = new QRadioButton(qstr("フェルンロック"), grpTanshoRitsuKeisan);
  radTanshoRitsuKeisanFernlock->setObjectName("radTanshoRitsuKeisanFernlock");
  radTanshoRitsuKeisanTandemixAB = new QRadioButton(qstr("タンデミックス AB値"), grpTanshoRitsuKeisan);
  radTanshoRitsuKeisanTandemixAB->setObjectName("radTanshoRitsuKeisanTandemixAB");
  radTanshoRitsuKeisanTandemixAB->hide();
  grpSource_->addButton(radTanshoRitsuKeisan, 0);
  grpSource_->addButton(radTanshoRitsuKeisanFernlock, 1);
  grpSource_->addButton(radTanshoRitsuKeisanTandemixAB, 2);
  cboTanshoRitsuKeisan = NewList(grpTanshoRitsuKeisan, "cboTanshoRitsuKeisan", 140);
  cboTanshoRitsuKeisanFernlock = NewList(grpTanshoRitsuKeisan, "cboTanshoRitsuKeisanFernlock", 140);
  s->addWidget(radTanshoRitsuKeisan, 0, 0);
  s->addWidget(cboTanshoRitsuKeisan, 0, 1);
  s->addWidget(radTanshoRitsuKeisanFernlock, 1, 0);
  s->addWidget(cboTanshoRitsuKeisanFernlock, 1, 1);
  s->addWidget(radTanshoRitsuKeisanTandemixAB, 2, 0);
  right->addWidget(grpTanshoRitsuKeisan);
  right->addStretch();

  // Results: counts above, the grid, the totals under their columns, the extremes.
  {
    auto* h = new QHBoxLayout;
    txtTotalKaishuRitsu = NewText(this, "txtTotalKaishuRitsu", 80);
    txtRaceCount = NewText(this, "txtRaceCount", 70);
    txtTekichuCount = NewText(this, "txtTekichuCount", 70);
    for (auto [caption, text] : {std::pair{"回収率：", txtTotalKaishuRitsu},
                                 {"対象レース数：", txtRaceCount},
                                 {"的中レース数：", txtTekichuCount}}) {
      h->addWidget(NewLabel(this, caption));
      h->addWidget(text);
    }
    h->addStretch();
    root->addLayout(h);
  }
  grdSimulation = new QTableWidget(0, 11, this);
  grdSimulation->setObjectName("grdSimulation");
  QStringList headers;
  for (const char* c : kColumns) headers << qstr(c);
  grdSimulation->setHorizontalHeaderLabels(headers);
  grdSimulation->horizontalHeader()->setDefaultAlignment(grdSimulationGetAlignment(-1, 0));
  grdSimulation->verticalHeader()->hide();
  grdSimulation->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdSimulation->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (int c = 0; c < 11; ++c) grdSimulation->setColumnWidth(c, kColumnWidths[c]);
  grdSimulation->installEventFilter(this);
  connect(grdSimulation->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { grdSimulationResize(); });
  root->addWidget(grdSimulation, 1);

  pnlTotal = new QWidget(this);
  pnlTotal->setObjectName("pnlTotal");
  txtTotalKonyuKingaku = NewText(pnlTotal, "txtTotalKonyuKingaku", kColumnWidths[5]);
  txtTotalHaraimodoshiKingaku = NewText(pnlTotal, "txtTotalHaraimodoshiKingaku", kColumnWidths[6]);
  txtTotalTenTekichuRitsu = NewText(pnlTotal, "txtTotalTenTekichuRitsu", kColumnWidths[7]);
  txtTotalRaceTekichuRitsu = NewText(pnlTotal, "txtTotalRaceTekichuRitsu", kColumnWidths[8]);
  txtTotalShushi = NewText(pnlTotal, "txtTotalShushi", kColumnWidths[9]);
  pnlTotal->setFixedHeight(txtTotalShushi->sizeHint().height() + 2);
  root->addWidget(pnlTotal);
  {
    auto* h = new QHBoxLayout;
    txtMaxShushi = NewText(this, "txtMaxShushi", 100);
    txtMinShushi = NewText(this, "txtMinShushi", 100);
    txtMaxRuikei = NewText(this, "txtMaxRuikei", 100);
    txtMinRuikei = NewText(this, "txtMinRuikei", 100);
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
  for (QRadioButton* r : {radHaibunKinto, radHaibunTekichuRitsu, radHaibunHaraimodoshi})
    connect(r, &QRadioButton::clicked, this, &TfrmBakenSimulation::KingakuRadioSelect);
  for (QRadioButton* r : {radTanshoRitsuKeisan, radTanshoRitsuKeisanFernlock, radTanshoRitsuKeisanTandemixAB})
    connect(r, &QRadioButton::clicked, this, &TfrmBakenSimulation::TanshoRitsuKeisanRadioSelect);
  connect(chkKyoriRange, &QCheckBox::clicked, this, &TfrmBakenSimulation::chkKyoriRangeClick);
  connect(chkTosuRange, &QCheckBox::clicked, this, &TfrmBakenSimulation::chkTosuRangeClick);
  connect(cboTohyoArea, &QComboBox::currentIndexChanged, this, &TfrmBakenSimulation::cboTohyoAreaChange);
  for (QWidget* e : std::initializer_list<QWidget*>{edtKyori1, edtKyori2, edtTosu1, edtTosu2, edtRaceNo1, edtRaceNo2,
                                                    edtHaibunKingaku})
    e->installEventFilter(this);
}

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
  radHaibunKinto->setChecked(true);
  radTanshoRitsuKeisan->setChecked(true);
  grpHoshiki_->button(0)->setChecked(true);
  grpShukeiTanni_->button(0)->setChecked(true);
  grpChoseiOption_->button(0)->setChecked(true);
  btnSimulate->setEnabled(false);
  LoadJokenFromConfig();
  ApplyStoredSize();
}

void TfrmBakenSimulation::SetRunner(std::unique_ptr<TSimulationRunner> runner) {
  runner_ = std::move(runner);
  btnSimulate->setEnabled(runner_ != nullptr && !running_);
}

QWidget* TfrmBakenSimulation::Frame() const {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
  return const_cast<TfrmBakenSimulation*>(this);
}

void TfrmBakenSimulation::ApplyStoredSize() {
  QWidget* f = Frame();
  int h = kDefaultHeight, w = kDefaultWidth;
  if (Config) {
    if (Config->FormBakenSimulationHeight != 0) h = Config->FormBakenSimulationHeight;
    if (Config->FormBakenSimulationWidth != 0) w = Config->FormBakenSimulationWidth;
  }
  if (f != this) f->move(0, 0);
  if (Config && Config->ChildFormMaximize) {
    if (f != this) f->showMaximized();
    return;
  }
  f->resize(w, h);
}

void TfrmBakenSimulation::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The MDI frame exists only now; it takes the stored size once.
  if (!sized_ && Frame() != this) {
    sized_ = true;
    ApplyStoredSize();
  }
  PlaceCoefficientEdits();
  PlaceIndicator();
  grdSimulationResize();
}

void TfrmBakenSimulation::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  PlaceCoefficientEdits();
}

void TfrmBakenSimulation::FillJomeiList() { FillJomeiBox(*cboTohyoArea, *cboJomei, jomeiCodes_); }

void TfrmBakenSimulation::FillJokenCombos() {
  try {
    FillTohyoAreaBox(*cboTohyoArea);
    FillJomeiList();
    FillTrackBox(*cboTrack);
    FillShubetsuBox(*cboShubetsu, shubetsuCodes_);
    FillJokenBox(*cboJoken, jokenCodes_);
    FillJuryoBox(*cboJuryo, juryoCodes_);
    FillKakeshikiBox(*cboKakeshiki);
    FillShareRitsuBox(*cboTanshoRitsuKeisan);
    FillKakuritsuBox(*cboTanshoRitsuKeisanFernlock);
  } catch (const std::exception& e) {
    if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, "馬券購入シミュレーション - 条件リスト構成", twrt::errorText(e), "");
  }
}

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
  e.HaibunKubun = static_cast<uint8_t>(std::max(0, grpHaibun_->checkedId()));
  e.HaibunKingaku = Text(edtHaibunKingaku);
  e.ChoseiOption = static_cast<uint8_t>(std::max(0, grpChoseiOption_->checkedId()));
  e.GensanKeisu = Text(edtTekichuRitsuGensanKeisu);
  e.ChoseiKeisu = Text(edtTekichuRitsuChoseiKeisu);
  e.TanshoRitsuKeisanKubun = grpSource_->checkedId();
  e.TanshoRitsuKeisanName =
      cboTanshoRitsuKeisan->currentIndex() >= 0 ? cboTanshoRitsuKeisan->currentText().toStdString() : "";
  e.FernlockIndex = cboTanshoRitsuKeisanFernlock->currentIndex();
  e.ShukeiTanni = static_cast<uint8_t>(std::max(0, grpShukeiTanni_->checkedId()));
  e.Hoshiki = static_cast<uint8_t>(std::max(0, grpHoshiki_->checkedId()));
  using G = TTaishoUmaGroup;
  TTaishoUmaJoken& t = e.TaishoUma;
  t.TsuJo = setting_->GroupRule(G::TsuJo);
  t.NagashiJiku = setting_->GroupRule(G::NagashiJiku);
  t.NagashiAite = setting_->GroupRule(G::NagashiAite);
  t.NagashiMulti = setting_->chkNagashiMulti->isChecked();
  t.Box = setting_->GroupRule(G::Box);
  t.Frm = {setting_->GroupRule(G::Frm1), setting_->GroupRule(G::Frm2), setting_->GroupRule(G::Frm3)};
  return e;
}

void TfrmBakenSimulation::ShowEntry(const TSimulationEntry& e) {
  auto set = [](QLineEdit* edit, const std::string& s) { edit->setText(qstr(s)); };
  set(edtYY1, e.YY1);
  set(edtMM1, e.MM1);
  set(edtDD1, e.DD1);
  set(edtYY2, e.YY2);
  set(edtMM2, e.MM2);
  set(edtDD2, e.DD2);
  {
    const QSignalBlocker quiet(cboTohyoArea);
    cboTohyoArea->setCurrentIndex(e.TohyoAreaIndex < cboTohyoArea->count() ? e.TohyoAreaIndex : -1);
  }
  FillJomeiList();
  cboJomei->setCurrentIndex(e.JomeiIndex < cboJomei->count() ? e.JomeiIndex : -1);
  cboTrack->setCurrentIndex(e.TrackIndex < cboTrack->count() ? e.TrackIndex : -1);
  set(edtKyori1, e.Kyori1);
  set(edtKyori2, e.Kyori2);
  chkKyoriRange->setChecked(e.KyoriRange);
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
  lblHaibunKingaku->setText(qstr(e.HaibunKubun == 2 ? "合計金額：" : "単価："));
  set(edtHaibunKingaku, e.HaibunKingaku);
  SetChecked(grpChoseiOption_, e.ChoseiOption);
  set(edtTekichuRitsuGensanKeisu, e.GensanKeisu);
  set(edtTekichuRitsuChoseiKeisu, e.ChoseiKeisu);
  SetChecked(grpSource_, e.TanshoRitsuKeisanKubun);
  cboTanshoRitsuKeisan->setCurrentIndex(cboTanshoRitsuKeisan->findText(qstr(e.TanshoRitsuKeisanName)));
  if (e.TanshoRitsuKeisanName.empty()) cboTanshoRitsuKeisan->setCurrentIndex(-1);
  cboTanshoRitsuKeisanFernlock->setCurrentIndex(
      e.FernlockIndex < cboTanshoRitsuKeisanFernlock->count() ? e.FernlockIndex : -1);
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
  TSimulationEntry e = ReadEntry();
  EntryFromConfig(*Config, e);
  ShowEntry(e);
}

void TfrmBakenSimulation::SaveJokenToConfig() {
  if (Config) EntryToConfig(ReadEntry(), *Config);
}

void TfrmBakenSimulation::ClearJokenInput() {
  ShowEntry(ClearedEntry(ReadEntry()));
  fraChushutsuJoken1->ClearJoken();
}

// ---------------------------------------------------------------------------------------------
// Checks

bool TfrmBakenSimulation::Report(const TSimulationCheck& c, const char* process) {
  if (c.ok()) return true;
  if (c.Code == rc::Exception) {
    if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, process, c.Text, "");
    return false;
  }
  QWidget* target = c.Control.empty() ? nullptr : findChild<QWidget*>(QString::fromStdString(c.Control));
  {
    // Focus moving while the box is open runs no exit check.
    const bool was = warning_;
    warning_ = true;
    twrt::dialogs().message(twrt::MsgType::Warning, c.Text, twrt::MsgButtons::Ok);
    if (target) {
      if (auto* edit = qobject_cast<QLineEdit*>(target); edit && c.Empty) edit->clear();
      target->setFocus(Qt::OtherFocusReason);
    }
    warning_ = was;
  }
  return false;
}

bool TfrmBakenSimulation::CheckKensakuJoken(TSimulationInput& input) {
  return Report(::CheckKensakuJoken(ReadEntry(), Choices(), input), kKensakuProcess);
}

bool TfrmBakenSimulation::CheckKikan(TSimulationInput& input) {
  return Report(::CheckKikan(ReadEntry(), input), kKikanProcess);
}

bool TfrmBakenSimulation::eventFilter(QObject* watched, QEvent* event) {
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
  if (running_) return;
  Log("「シミュレーション」ボタン");
  ClearSimulationResult();
  TSimulationInput input;
  if (!CheckKensakuJoken(input)) return;
  if (!Report(CheckHoshiki(input.Kakeshiki, input.Hoshiki), kKensakuProcess)) return;
  setting_->SetKakeshikiHoshiki(input.Kakeshiki, input.Hoshiki);
  if (setting_->StoreSetting(input.Kakeshiki, input.Hoshiki) != rc::Ok) return;
  input.TaishoUma = joken_->TaishoUma;
  if (!CheckKikan(input)) return;
  if (!runner_) return;

  // Locked until the run ends, whatever happens in it.
  struct Lock {
    TfrmBakenSimulation& w;
    std::optional<twrt::BusyCursor> busy;
    explicit Lock(TfrmBakenSimulation& win) : w(win) {
      w.running_ = true;
      w.SetFormEnabled(false);
      busy.emplace();
      if (frmProgress) {
        frmProgress->ShowProgress("しばらくお待ち下さい", true, true);
        frmProgress->setEnabled(true);
      }
      QApplication::processEvents();
    }
    ~Lock() {
      if (frmProgress) frmProgress->close();
      busy.reset();
      w.running_ = false;
      w.SetFormEnabled(true);
    }
  };
  TSimulationOutcome outcome;
  {
    Lock lock(*this);
    RunProgress progress(*this);
    outcome = runner_->Run(input, progress);
  }
  if (outcome.Totals) ShowTotals(*outcome.Totals);
}

void TfrmBakenSimulation::btnCloseClick() {
  Log("「閉じる」ボタン");
  Frame()->close();
}

void TfrmBakenSimulation::btnSaveJokenClick() {
  const std::string folder = Config ? Config->AppPath + "/SimulationJoken" : std::string();
  std::optional<std::string> path =
      twrt::dialogs().saveFileName(btnSaveJoken->text().toStdString(), folder, kJokenFilter);
  if (!path || path->empty()) return;
  if (std::filesystem::path(*path).extension().empty()) *path += ".sim";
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
  const Kakeshiki k = pos >= 0 && pos < static_cast<int>(kAllKakeshiki.size()) ? kAllKakeshiki[pos] : Kakeshiki::None;
  const auto hoshiki = static_cast<uint8_t>(std::max(0, grpHoshiki_->checkedId()));
  if (!Report(CheckSettingTarget(k, hoshiki), kKensakuProcess)) return;
  setting_->SetKakeshikiHoshiki(k, hoshiki);
  setting_->exec();
}

void TfrmBakenSimulation::KingakuRadioSelect() {
  Log("金額配分区分切替");
  lblHaibunKingaku->setText(qstr(radHaibunHaraimodoshi->isChecked() ? "合計金額：" : "単価："));
}

void TfrmBakenSimulation::TanshoRitsuKeisanRadioSelect() {
  Log("単勝率計算区分切替");
  cboTanshoRitsuKeisan->setEnabled(radTanshoRitsuKeisan->isChecked());
  cboTanshoRitsuKeisanFernlock->setEnabled(radTanshoRitsuKeisanFernlock->isChecked());
  EnableTanshoRitsuKeisan();
}

void TfrmBakenSimulation::EnableTanshoRitsuKeisan() {
  radTanshoRitsuKeisanFernlock->setEnabled(true);
  radTanshoRitsuKeisanTandemixAB->setEnabled(true);
}

void TfrmBakenSimulation::chkKyoriRangeClick() { SetKyoriRange(chkKyoriRange->isChecked()); }
void TfrmBakenSimulation::chkTosuRangeClick() { SetTosuRange(chkTosuRange->isChecked()); }

void TfrmBakenSimulation::SetKyoriRange(bool on) { ShowRange(lblKyori1, edtKyori2, lblKyori2, "ｍ", on); }
void TfrmBakenSimulation::SetTosuRange(bool on) { ShowRange(lblTosu1, edtTosu2, lblTosu2, "頭", on); }

void TfrmBakenSimulation::cboTohyoAreaChange() { FillJomeiList(); }

void TfrmBakenSimulation::SetFormEnabled(bool enabled) {
  QWidget* main = window();
  if (main != this && main != Frame()) main->setEnabled(enabled);
  for (QPushButton* b : {btnSaveJoken, btnLoadJoken, btnClearJoken, btnClose}) b->setEnabled(enabled);
  btnSimulate->setEnabled(enabled && runner_ != nullptr);
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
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
  if (row < 0) return Qt::AlignCenter;
  switch (col) {
    case 0:
    case 3: return Qt::AlignLeft | Qt::AlignVCenter;
    case 1:
    case 4: return Qt::AlignCenter;
    default: return Qt::AlignRight | Qt::AlignVCenter;
  }
}

void TfrmBakenSimulation::AddResultRow(const TSimulationGridRow& row) {
  const int r = grdSimulation->rowCount();
  grdSimulation->insertRow(r);
  for (int c = 0; c < 11; ++c) {
    auto* item = new QTableWidgetItem(qstr(row.Cells[c]));
    item->setTextAlignment(grdSimulationGetAlignment(r, c));
    grdSimulation->setItem(r, c, item);
  }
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
  grdSimulation->setRowCount(0);
  for (QLineEdit* t : {txtTotalKonyuKingaku, txtTotalHaraimodoshiKingaku, txtTotalTenTekichuRitsu,
                       txtTotalRaceTekichuRitsu, txtTotalShushi, txtTotalKaishuRitsu, txtMaxShushi, txtMinShushi,
                       txtMaxRuikei, txtMinRuikei, txtRaceCount, txtTekichuCount})
    t->clear();
  QApplication::processEvents();
}

void TfrmBakenSimulation::grdSimulationResize() {
  QHeaderView* header = grdSimulation->horizontalHeader();
  const int kaime = std::max(kColumnWidths[3], grdSimulation->width() - kKaimeColumnSlack);
  if (grdSimulation->columnWidth(3) != kaime) {
    const QSignalBlocker quiet(header);
    grdSimulation->setColumnWidth(3, kaime);
  }
  // The totals stand under columns 5 to 9, as wide as their column.
  const int origin = grdSimulation->mapTo(this, QPoint(0, 0)).x() - pnlTotal->mapTo(this, QPoint(0, 0)).x() +
                     grdSimulation->frameWidth() - header->offset();
  QLineEdit* boxes[5] = {txtTotalKonyuKingaku, txtTotalHaraimodoshiKingaku, txtTotalTenTekichuRitsu,
                         txtTotalRaceTekichuRitsu, txtTotalShushi};
  for (int i = 0; i < 5; ++i) {
    const int c = 5 + i;
    boxes[i]->setGeometry(origin + header->sectionPosition(c), 1, header->sectionSize(c), pnlTotal->height() - 2);
  }
}

void TfrmBakenSimulation::PlaceIndicator() {
  lblIndicatorOptionValue1->setGeometry(2, 2, kIndicatorWidth, std::max(1, stbStatusBar->height() - 3));
}

void TfrmBakenSimulation::PlaceCoefficientEdits() {
  twrt::joken::PlaceCoefficientEdits(grpChoseiOption_, edtTekichuRitsuGensanKeisu, edtTekichuRitsuChoseiKeisu);
}

void TfrmBakenSimulation::ShowChoseiIndicator() {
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

void TfrmBakenSimulation::ApplyConfigChange() { ShowChoseiIndicator(); }

// ---------------------------------------------------------------------------------------------
// Closing

void TfrmBakenSimulation::closeEvent(QCloseEvent* e) {
  if (running_) {
    e->ignore();
    return;
  }
  if (!closed_) FormClose();
  e->accept();
}

void TfrmBakenSimulation::FormClose() {
  closed_ = true;
  Log("終了");
  if (Config) {
    QWidget* f = Frame();
    if (!f->isMaximized() && !f->isMinimized()) {
      Config->FormBakenSimulationHeight = f->height();
      Config->FormBakenSimulationWidth = f->width();
    }
    Config->ChildFormMaximize = f->isMaximized();
    SaveJokenToConfig();
    Config->SaveToFile();
  }
  joken_.reset();
  if (frmBakenSimulationSetting == setting_) frmBakenSimulationSetting = nullptr;
  delete setting_;
  setting_ = nullptr;
}
