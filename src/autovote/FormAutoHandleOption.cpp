/*
 * Shows the modal settings dialog of the automatic mode and moves its values between a
 * TAutoHandleConfig and three tabs of controls. The constructor builds the controls, fills them
 * from the config and connects the signals last, so that filling triggers no handler. On OK the
 * edits and flags are gathered into a plain TAutoHandleOptionInput and checked without touching a
 * widget, and the config is written once the checks have passed. A failed check carries a page
 * caption and a control's object name, by which the dialog finds the tab to open and the control
 * to focus. The mail test runs a smaller set of checks and sends with the values on screen,
 * leaving the config as it was.
 */
#include "autovote/FormAutoHandleOption.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <limits>
#include <optional>
#include <stdexcept>
#include <variant>

#include "autovote/ClassAutoHandleConfig.h"
#include "frame/RightEdit.h"
#include "frame/UnitFormUtility.h"
#include "frame/UnitGeneral.h"
#include "platform/Cp932.h"
#include "platform/Dialogs.h"
#include "platform/PageKeys.h"
#include "platform/ResultCodes.h"
#include "platform/jconvert.h"

namespace {

// These captions are also keys: Build titles the tabs with them and ShowCheck compares them with
// tabText to find the page of a failure. A tab titled with another text would not be brought to
// the front.
constexpr char kPageKihon[] = "基本設定";
constexpr char kPageKaime[] = "買い目オプション";
constexpr char kPageMail[] = "メール設定";

constexpr char kShoriTime[] = "処理時刻は0～59の範囲で設定してください。";
constexpr char kTekichuHantei[] = "的中判定は1～59の範囲で設定してください。";
constexpr char kInvalid[] = "入力値が不正です";
constexpr char kNoServer[] = "メール送信指定時は、メールサーバーを指定する必要があります";
constexpr char kNoFrom[] = "メール送信指定時は、送信元メールアドレスを指定する必要があります";
constexpr char kNoTo[] = "メール送信指定時は、送信先メールアドレスを指定する必要があります";
constexpr char kNoSeisekiContent[] = "成績情報を送信する場合は、その内容を指定する必要があります";
constexpr char kNoPort[] = "高度な設定を行う場合は、ポート番号を指定する必要があります";
constexpr char kPortRange[] = "ポート番号は1～65535の範囲で設定してください。";
constexpr char kTestQuestion[] = "メール送信テストを行います\r\n\r\n（上記のアドレスにテストメールが送信されます）";
constexpr char kTestSubject[] = "メール送信テスト";
constexpr char kTestFailed[] = "テストメールを送信できませんでした";
constexpr char kTestBody[] = "このメールはソフトからのテスト送信です。\r\n正しく送信されているかをご確認下さい。\r\n";

// `page` must be one of the tab captions and `control` the object name given in Build, since
// ShowCheck looks both up as text. Renaming a control there means renaming it in the checks too.
TAutoHandleOptionCheck Fail(const char* text, const char* page, const char* control) {
  TAutoHandleOptionCheck c;
  c.Result = rc::Invalid;
  c.Text = text;
  c.Page = page;
  c.Control = control;
  return c;
}

// Text that is no integer counts as 0, so an empty edit passes where `lo` is 0 and fails where it
// is 1: an empty processing minute is taken as 0, an empty hit-check interval is refused.
bool InRange(const std::string& text, int32_t lo, int32_t hi) {
  const int32_t n = StrToIntDef(text, 0);
  return n >= lo && n <= hi;
}

// The server and the two addresses must be given.
std::optional<TAutoHandleOptionCheck> CheckMailAddresses(const TAutoHandleOptionInput& in) {
  // The first missing entry is reported, in the order of the edits on the page. Account and
  // password are not asked for, so both may stay empty.
  if (in.MailServer.empty()) return Fail(kNoServer, kPageMail, "edtMailServer");
  if (in.MailFrom.empty()) return Fail(kNoFrom, kPageMail, "edtMailFrom");
  if (in.MailTo.empty()) return Fail(kNoTo, kPageMail, "edtMailTo");
  return std::nullopt;
}

// With the advanced setting on, the port edit must hold a port; `noNumber` is its value for a text that is
// no integer.
TAutoHandleOptionCheck CheckPort(const TAutoHandleOptionInput& in, int32_t noNumber) {
  // Success is the default-constructed result: nothing here sets Result, so passing relies on its
  // default being rc::Ok. With the advanced setting off Port keeps its default as well and the
  // edit is not looked at.
  TAutoHandleOptionCheck ok;
  if (!in.MailSmtp) return ok;
  // The empty text is tested before the conversion; otherwise it would become `noNumber`, which
  // for the mail test is 25 and would pass as a port.
  if (in.MailSmtpPort.empty()) return Fail(kNoPort, kPageMail, "edtMailSmtpPort");
  const int32_t port = StrToIntDef(in.MailSmtpPort, noNumber);
  // "70000" is refused in both uses. "abc" is refused when `noNumber` is 0, as on OK, and becomes
  // port 25 when it is 25, as in the mail test.
  if (port < 1 || port > 65535) return Fail(kPortRange, kPageMail, "edtMailSmtpPort");
  ok.Port = port;
  return ok;
}

// A number of the edits in the width of its setting.
template <class T>
T Narrow(const QLineEdit* e) {
  // T must be narrower than int32_t, so that both limits are compared as int: for uint8_t 255 is
  // stored, while 300 and -1 throw instead of wrapping round. Values that passed
  // CheckAutoHandleOptions lie within the limits of their settings.
  const int32_t n = StrToIntDef(e->text().toStdString(), 0);
  if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
    throw std::range_error("設定値が範囲外です（" + e->objectName().toStdString() + "）");
  return static_cast<T>(n);
}

using twrt::qstr;

}  // namespace

// Stops at the first failure, going through the basic page and then the mail page, so one message
// is shown at a time. The port is checked last and whenever the advanced setting is on, even with
// mail sending off.
TAutoHandleOptionCheck CheckAutoHandleOptions(const TAutoHandleOptionInput& in) {
  if (!InRange(in.ShoriTimeNN, 0, 59)) return Fail(kShoriTime, kPageKihon, "edtShoriTimeNN");
  if (!InRange(in.ShoriTimeSS, 0, 59)) return Fail(kShoriTime, kPageKihon, "edtShoriTimeSS");
  // The lower bound is 1 here, as the second of the two values is the interval in minutes between
  // hit checks.
  if (!InRange(in.TekichuHanteiStart, 1, 59)) return Fail(kTekichuHantei, kPageKihon, "edtTekichuHanteiStart");
  if (!InRange(in.TekichuHanteiSpan, 1, 59)) return Fail(kTekichuHantei, kPageKihon, "edtTekichuHanteiSpan");
  // Retries and the wait are bytes; only a pasted sign gets past the digit filter.
  if (!InRange(in.TsushinRetryCount, 0, 255)) return Fail(kInvalid, kPageKihon, "edtTsushinRetryCount");
  if (!InRange(in.TohyoRetryCount, 0, 255)) return Fail(kInvalid, kPageKihon, "edtTohyoRetryCount");
  if (!InRange(in.RetryWaitTime, 0, 255)) return Fail(kInvalid, kPageKihon, "edtRetryWaitTime");
  if (in.MailEnabled) {
    if (auto failed = CheckMailAddresses(in)) return *failed;
    // Results information can be attached to the hit mail or sent for the races in general; either
    // way at least one kind of content, payouts or finishing order, has to be chosen.
    if ((in.MailPutSeisekiInfo || in.MailAllSeisekiInfo) && !in.MailSeisekiInfoPay && !in.MailSeisekiInfoChakujun)
      return Fail(kNoSeisekiContent, kPageMail, "chkMailSeisekiInfoPay");
  }
  return CheckPort(in, 0);
}

// Does not look at MailEnabled, so the server can be tried out before mail sending is switched on.
TAutoHandleOptionCheck CheckMailTest(const TAutoHandleOptionInput& in) {
  if (auto failed = CheckMailAddresses(in)) return *failed;
  return CheckPort(in, 25);
}

// ---------------------------------------------------------------------------------------------

TRadioGroup::TRadioGroup(const QString& name, const QString& caption, const std::vector<const char*>& items,
                         QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
  setObjectName(name);
  auto* layout = new QHBoxLayout(this);
  int i = 0;
  for (const char* item : items) {
    auto* b = new QRadioButton(qstr(item), this);
    // The buttons are numbered from 0 in the order of `items`; the number is both the button's id,
    // which ItemIndex returns, and the end of its object name, as in "radMailKetaKubun1".
    b->setObjectName(name + QString::number(i));
    buttons_->addButton(b, i++);
    layout->addWidget(b);
  }
  layout->addStretch();
  // idClicked comes from a click and not from setChecked, so SetItemIndex changes the choice
  // without emitting Clicked.
  connect(buttons_, &QButtonGroup::idClicked, this, [this] { emit Clicked(); });
}

// Gives -1 when no button is checked; StoreOptions turns that into 0 before narrowing it to a
// byte.
int TRadioGroup::ItemIndex() const { return buttons_->checkedId(); }

// An index without a button, such as -1 or 3 in a group of three, clears the choice instead of
// leaving the old one standing.
void TRadioGroup::SetItemIndex(int index) {
  if (QAbstractButton* b = buttons_->button(index)) {
    b->setChecked(true);
  } else if (QAbstractButton* checked = buttons_->checkedButton()) {
    // An exclusive group does not let its checked button be unchecked, so exclusiveness is lifted
    // for that one call and restored right after.
    buttons_->setExclusive(false);
    checked->setChecked(false);
    buttons_->setExclusive(true);
  }
}

// ---------------------------------------------------------------------------------------------

namespace {

using Part = std::variant<const char*, QWidget*>;

// One line of labels and controls, left-aligned.
QHBoxLayout* Line(QWidget* parent, std::initializer_list<Part> parts) {
  // The layout is created without a parent; the addLayout of the caller takes it over. Texts
  // become new labels owned by `parent`, while widgets are placed as they are.
  auto* line = new QHBoxLayout;
  for (const Part& p : parts) {
    if (const auto* text = std::get_if<const char*>(&p))
      line->addWidget(new QLabel(qstr(*text), parent));
    else
      line->addWidget(std::get<QWidget*>(p));
  }
  line->addStretch();
  return line;
}

QGroupBox* Group(QWidget* parent, QVBoxLayout* page, const char* name, const char* caption) {
  auto* g = new QGroupBox(qstr(caption), parent);
  g->setObjectName(name);
  // Constructing the layout with the group as its parent installs it there, which is what Box
  // later fetches.
  new QVBoxLayout(g);
  page->addWidget(g);
  return g;
}

// The cast holds only for groups made by Group, which have a vertical layout. A TRadioGroup is a
// QGroupBox too but lays its buttons out horizontally, so it must not be passed here.
QVBoxLayout* Box(QGroupBox* g) { return static_cast<QVBoxLayout*>(g->layout()); }

QCheckBox* Check(QWidget* parent, const char* name, const char* caption) {
  auto* c = new QCheckBox(qstr(caption), parent);
  c->setObjectName(name);
  return c;
}

// The object name serves ShowCheck's search and the message of Narrow. The width grows with the
// digits: 40 pixels for two, 70 for the five of a port. The length limit does not replace the
// range checks, as two digits still allow 99.
TRightEdit* Digits(QWidget* parent, const char* name, int digits) {
  auto* e = new TRightEdit(TNumKeys::Digits, parent);  // digits and backspace only
  e->setObjectName(name);
  e->setMaxLength(digits);
  e->setFixedWidth(20 + 10 * digits);
  return e;
}

QLineEdit* Text(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMinimumWidth(240);
  return e;
}

}  // namespace

// The order matters: Build creates the controls that FormCreate fills, and both come before the
// connections. If the handlers were already connected, setChecked would run them during filling,
// and with both results options set in the config, checking the second would clear the first.
TfrmAutoHandleOption::TfrmAutoHandleOption(TAutoHandleConfig& config, TSendMailSub sendMail, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), config_(config), sendMail_(std::move(sendMail)) {
  setObjectName("frmAutoHandleOption");
  setWindowTitle(qstr("自動運転 設定"));
  setModal(true);
  Build();
  FormCreate();
  connect(chkMailEnabled, &QCheckBox::toggled, this, &TfrmAutoHandleOption::chkMailEnabledClick);
  connect(chkMailSmtp, &QCheckBox::toggled, this, &TfrmAutoHandleOption::chkMailSmtpClick);
  connect(chkMailTekichuHantei, &QCheckBox::toggled, this, &TfrmAutoHandleOption::chkMailTekichuHanteiClick);
  connect(chkMailPutSeisekiInfo, &QCheckBox::toggled, this, &TfrmAutoHandleOption::chkMailPutSeisekiInfoClick);
  connect(chkMailAllSeisekiInfo, &QCheckBox::toggled, this, &TfrmAutoHandleOption::chkMailAllSeisekiInfoClick);
  connect(radMailHoshiki, &TRadioGroup::Clicked, this, &TfrmAutoHandleOption::radMailHoshikiClick);
  connect(btnMailTest, &QPushButton::clicked, this, &TfrmAutoHandleOption::btnMailTestClick);
  connect(btnOK, &QPushButton::clicked, this, &TfrmAutoHandleOption::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmAutoHandleOption::Build() {
  auto* layout = new QVBoxLayout(this);
  pgcOption = new QTabWidget(this);
  pgcOption->setObjectName("pgcOption");
  layout->addWidget(pgcOption);
  twrt::PageKeys(*pgcOption);
  auto newPage = [this](const char* name, const char* caption) {
    // The page needs no parent here, because addTab hands it to the tab widget.
    auto* page = new QWidget;
    page->setObjectName(name);
    pgcOption->addTab(page, qstr(caption));
    return page;
  };

  // 基本設定
  tabKihon = newPage("tabKihon", kPageKihon);
  auto* kihon = new QVBoxLayout(tabKihon);
  QGroupBox* g = Group(tabKihon, kihon, "grpKihon", "基本設定");
  edtShoriTimeNN = Digits(g, "edtShoriTimeNN", 2);
  edtShoriTimeSS = Digits(g, "edtShoriTimeSS", 2);
  edtTekichuHanteiStart = Digits(g, "edtTekichuHanteiStart", 2);
  edtTekichuHanteiSpan = Digits(g, "edtTekichuHanteiSpan", 2);
  // The caption adds a fixed two minutes to the minute edit: 1 and 30 read as 3 minutes 30 seconds
  // before the start of the race. The edits, and so the settings, hold the values without those
  // two minutes.
  Box(g)->addLayout(Line(g, {"自動運転の処理開始時刻：", "発走", edtShoriTimeNN, "分＋　２分", edtShoriTimeSS,
                             "秒前に買い目抽出・投票処理を開始する"}));
  Box(g)->addLayout(Line(g, {"的中判定タイミング：", "発走", edtTekichuHanteiStart, "分後から", edtTekichuHanteiSpan,
                             "分毎に的中判定を行う"}));
  g = Group(tabKihon, kihon, "grpRaceJoken", "レース／条件 オプション");
  chkCourseHenkoCancel =
      Check(g, "chkCourseHenkoCancel", "処理開始後、コース変更の発生したレースは投票をキャンセルする");
  chkWaitGoseiShareZero =
      Check(g, "chkWaitGoseiShareZero", "オッズが全て０だった場合は１分後に再度処理する（発走時刻３分前まで繰り返し）");
  Box(g)->addWidget(chkCourseHenkoCancel);
  Box(g)->addWidget(chkWaitGoseiShareZero);
  g = Group(tabKihon, kihon, "grpTohyo", "投票処理オプション");
  // The lengths keep typed values well inside the byte range of these settings: up to 99 for the
  // communication retries and the wait, up to 9 for the vote retries.
  edtTsushinRetryCount = Digits(g, "edtTsushinRetryCount", 2);
  edtTohyoRetryCount = Digits(g, "edtTohyoRetryCount", 1);
  edtRetryWaitTime = Digits(g, "edtRetryWaitTime", 2);
  chkNagashiMatome = Check(g, "chkNagashiMatome", "投票は流しに変換して買う");
  Box(g)->addLayout(Line(g, {"通信処理（速報・残高取得）エラー時のリトライ回数：", edtTsushinRetryCount, "回"}));
  Box(g)->addLayout(Line(g, {"投票エラー時のリトライ回数：", edtTohyoRetryCount,
                             "回　※指定した回数分、同じ買い目が投票されるリスクがあります"}));
  Box(g)->addLayout(Line(
      g, {"リトライをするときは", edtRetryWaitTime, "秒　間を空けてからリトライする（上記２つのどちらにも有効）"}));
  Box(g)->addWidget(chkNagashiMatome);
  g = Group(tabKihon, kihon, "grpLog", "処理ログオプション");
  chkLogDetailOutput = Check(g, "chkLogDetailOutput", "ログに買い目抽出の詳細な情報を出力する");
  Box(g)->addWidget(chkLogDetailOutput);
  g = Group(tabKihon, kihon, "grpPower", "電源管理オプション");
  chkShutdown = Check(g, "chkShutdown", "自動運転終了後、シャットダウンする");
  Box(g)->addWidget(chkShutdown);
  // Hidden and in no layout, but still filled by FormCreate and read by StoreOptions, so the
  // stored choice survives an OK.
  radTimeAdjust = new TRadioGroup("radTimeAdjust", qstr("時刻合わせの方法"), {"SNTP", "HTTP"}, tabKihon);
  radTimeAdjust->hide();
  kihon->addStretch();

  // 買い目オプション
  tabKaime = newPage("tabKaime", kPageKaime);
  auto* kaime = new QVBoxLayout(tabKaime);
  chkKishuHenkoJogai = Check(tabKaime, "chkKishuHenkoJogai", "処理開始後、騎手変更の発生した馬は買い目に含めない");
  kaime->addWidget(chkKishuHenkoJogai);
  // The position of an item is the value stored in the config: 0 rounds amounts below 100 yen up,
  // 1 cuts them off, 2 rounds to the nearest. Reordering the texts would change the meaning of
  // saved settings.
  radHaibunTekichuRitsu =
      new TRadioGroup("radHaibunTekichuRitsu", qstr("的中率買いオプション"),
                      {"100円未満を切り上げ", "100円未満を切り捨て", "100円未満を四捨五入"}, tabKaime);
  kaime->addWidget(radHaibunTekichuRitsu);
  g = Group(tabKaime, kaime, "grpDaiyo", "代用馬券設定");
  // The first and fourth captions end with an open parenthesis; the loop that lays out the rows
  // puts the "馬単のみ" box behind them and closes it.
  const char* daiyo[7] = {"単勝の代用馬券（馬単総流し／３連単総流し）を適用する　（",
                          "複勝の代用馬券（ワイド総流し）を適用する",
                          "枠連の代用馬券（馬連全通り／馬単全通り）を適用する",
                          "馬連の代用馬券（枠連／馬単表裏）を適用する　（",
                          "ワイドの代用馬券（３連複総流し）を適用する",
                          "馬単の代用馬券（３連単総流し）を適用する",
                          "３連複の代用馬券（３連単全通り）を適用する"};
  for (int i = 0; i < 7; ++i) {
    // The array counts from 0 and the names from 1, so chkDaiyo[3] is "chkDaiyo4" and belongs to
    // DaiyoEnabled4.
    const std::string name = "chkDaiyo" + std::to_string(i + 1);
    chkDaiyo[i] = Check(g, name.c_str(), daiyo[i]);
  }
  chkDaiyo1_UmaTanOnly = Check(g, "chkDaiyo1_UmaTanOnly", "馬単のみ");
  chkDaiyo4_UmaTanOnly = Check(g, "chkDaiyo4_UmaTanOnly", "馬単のみ");
  for (int i = 0; i < 7; ++i) {
    if (i == 0)
      Box(g)->addLayout(Line(g, {chkDaiyo[0], chkDaiyo1_UmaTanOnly, "）"}));
    else if (i == 3)
      Box(g)->addLayout(Line(g, {chkDaiyo[3], chkDaiyo4_UmaTanOnly, "）"}));
    else
      Box(g)->addWidget(chkDaiyo[i]);
  }
  kaime->addStretch();

  // メール設定: the server and accounts beside the mail form and the results' content, the options below, so
  // that the page is no taller than the others.
  tabMail = newPage("tabMail", kPageMail);
  auto* mail = new QVBoxLayout(tabMail);
  auto* mailTop = new QHBoxLayout;
  mail->addLayout(mailTop);
  auto* mailLeft = new QVBoxLayout;
  auto* mailRight = new QVBoxLayout;
  mailTop->addLayout(mailLeft);
  mailTop->addLayout(mailRight);
  g = Group(tabMail, mailLeft, "grpMailKihon", "基本設定");
  chkMailEnabled = Check(g, "chkMailEnabled", "メール送信を行う");
  edtMailServer = Text(g, "edtMailServer");
  edtMailFrom = Text(g, "edtMailFrom");
  edtMailTo = Text(g, "edtMailTo");
  edtMailAccount = Text(g, "edtMailAccount");
  edtMailPass = Text(g, "edtMailPass");
  edtMailPass->setEchoMode(QLineEdit::Password);
  chkMailSmtp = Check(g, "chkMailSmtp", "高度な設定を行う");
  lblSmtp = new QLabel(qstr("SMTPポート番号（初期値 25）："), g);
  lblSmtp->setObjectName("lblSmtp");
  edtMailSmtpPort = Digits(g, "edtMailSmtpPort", 5);
  btnMailTest = new QPushButton(qstr("テスト送信"), g);
  btnMailTest->setObjectName("btnMailTest");
  Box(g)->addWidget(chkMailEnabled);
  Box(g)->addLayout(Line(g, {"送信メール(SMTP)サーバー：", edtMailServer}));
  Box(g)->addLayout(Line(g, {"送信元メールアドレス：", edtMailFrom}));
  Box(g)->addLayout(Line(g, {"送信先メールアドレス：", edtMailTo}));
  Box(g)->addLayout(Line(g, {"アカウント名：", edtMailAccount}));
  Box(g)->addLayout(Line(g, {"パスワード：", edtMailPass}));
  Box(g)->addLayout(Line(g, {chkMailSmtp, lblSmtp, edtMailSmtpPort, btnMailTest}));
  mailLeft->addStretch();
  // As with the other radio groups the config receives the position, so the line length is stored
  // as 0 for 20 characters and 1 for 16, not as the length itself.
  radMailNaiyoKubun = new TRadioGroup("radMailNaiyoKubun", qstr("メール内容"), {"詳細", "簡易"}, tabMail);
  radMailKetaKubun = new TRadioGroup("radMailKetaKubun", qstr("1行文字数"), {"20文字", "16文字"}, tabMail);
  mailRight->addWidget(radMailNaiyoKubun);
  mailRight->addWidget(radMailKetaKubun);
  g = Group(tabMail, mailRight, "grpSeisekiInfo", "成績情報の内容");
  chkMailSeisekiInfoPay = Check(g, "chkMailSeisekiInfoPay", "払戻情報");
  chkMailSeisekiInfoPayTogaiOnly = Check(g, "chkMailSeisekiInfoPayTogaiOnly", "的中判定結果メールは当該賭式のみ");
  chkMailSeisekiInfoChakujun = Check(g, "chkMailSeisekiInfoChakujun", "着順情報（1～5着）");
  Box(g)->addLayout(Line(g, {chkMailSeisekiInfoPay, "（", chkMailSeisekiInfoPayTogaiOnly, "）"}));
  Box(g)->addWidget(chkMailSeisekiInfoChakujun);
  mailRight->addStretch();
  g = Group(tabMail, mail, "grpMailOption", "メールオプション");
  chkMailTekichuHantei = Check(g, "chkMailTekichuHantei", "的中判定結果をメールで通知する");
  chkMailPutSeisekiInfo = Check(g, "chkMailPutSeisekiInfo", "的中判定結果メールに成績情報を付記する");
  chkMailTohyoCancel = Check(g, "chkMailTohyoCancel", "投票が中止された場合、メールで通知する");
  chkMailRetry = Check(g, "chkMailRetry", "送信エラー時にリトライを試みる");
  chkMailAllSeisekiInfo =
      Check(g, "chkMailAllSeisekiInfo", "投票の有無に関係なく、処理開始後のすべてのレースの成績情報をメールで通知する");
  for (QCheckBox* c :
       {chkMailTekichuHantei, chkMailPutSeisekiInfo, chkMailTohyoCancel, chkMailRetry, chkMailAllSeisekiInfo})
    Box(g)->addWidget(c);
  radMailHoshiki = new TRadioGroup("radMailHoshiki", qstr("メール送信方式"), {"方式1", "方式2"}, tabMail);
  radMailHoshiki->hide();
  mail->addStretch();

  // The OK and cancel buttons come from this call, so it has to run before the constructor
  // connects them.
  layout->addLayout(twrt::okCancelButtons(this, btnOK, btnCancel));
}

void TfrmAutoHandleOption::FormCreate() {
  const TAutoHandleConfig& c = config_;
  auto number = [](TRightEdit* e, int64_t v) { e->setText(QString::number(v)); };
  number(edtShoriTimeNN, c.ShoriTimeNN);
  number(edtShoriTimeSS, c.ShoriTimeSS);
  number(edtTekichuHanteiStart, c.TekichuHanteiStart);
  number(edtTekichuHanteiSpan, c.TekichuHanteiSpan);
  chkCourseHenkoCancel->setChecked(c.CourseHenkoCancel);
  chkWaitGoseiShareZero->setChecked(c.WaitGoseiShareZero);
  number(edtTsushinRetryCount, c.TsushinRetryCount);
  number(edtTohyoRetryCount, c.TohyoRetryCount);
  number(edtRetryWaitTime, c.RetryWaitTime);
  chkNagashiMatome->setChecked(c.NagashiMatome);
  chkLogDetailOutput->setChecked(c.LogDetailOutput);
  chkShutdown->setChecked(c.Shutdown);
  radTimeAdjust->SetItemIndex(c.TimeAdjust);
  chkKishuHenkoJogai->setChecked(c.KishuHenkoJogai);
  radHaibunTekichuRitsu->SetItemIndex(c.HaibunTekichuRitsuKubun);
  // Same order as chkDaiyo and as the pointer array in StoreOptions; a change to one of the three
  // must be made in all, or a setting would move to another box.
  const bool daiyo[7] = {c.DaiyoEnabled1, c.DaiyoEnabled2, c.DaiyoEnabled3, c.DaiyoEnabled4,
                         c.DaiyoEnabled5, c.DaiyoEnabled6, c.DaiyoEnabled7};
  for (int i = 0; i < 7; ++i) chkDaiyo[i]->setChecked(daiyo[i]);
  chkDaiyo1_UmaTanOnly->setChecked(c.Daiyo1_UmaTanOnly);
  chkDaiyo4_UmaTanOnly->setChecked(c.Daiyo4_UmaTanOnly);
  chkMailEnabled->setChecked(c.MailEnabled);
  edtMailServer->setText(qstr(c.MailServer));
  edtMailFrom->setText(qstr(c.MailFrom));
  edtMailTo->setText(qstr(c.MailTo));
  edtMailAccount->setText(qstr(c.MailAccount));
  edtMailPass->setText(qstr(c.MailPass));
  chkMailSmtp->setChecked(c.MailSmtp);
  number(edtMailSmtpPort, c.MailSmtpPort);
  radMailNaiyoKubun->SetItemIndex(c.MailNaiyoKubun);
  radMailKetaKubun->SetItemIndex(c.MailKetaKubun);
  chkMailTekichuHantei->setChecked(c.MailTekichuHantei);
  chkMailPutSeisekiInfo->setChecked(c.MailPutSeisekiInfo);
  chkMailTohyoCancel->setChecked(c.MailTohyoCancel);
  chkMailRetry->setChecked(c.MailRetry);
  chkMailAllSeisekiInfo->setChecked(c.MailAllSeisekiInfo);
  chkMailSeisekiInfoPay->setChecked(c.MailSeisekiInfoPay);
  chkMailSeisekiInfoPayTogaiOnly->setChecked(c.MailSeisekiInfoPayTogaiOnly);
  chkMailSeisekiInfoChakujun->setChecked(c.MailSeisekiInfoChakujun);
  radMailHoshiki->SetItemIndex(c.MailHoshiki);
  pgcOption->setCurrentIndex(0);
  // The toggled signals are not connected yet, so the handlers are called by hand to bring the
  // enabled states in line with the loaded check marks.
  chkMailSmtpClick();
  chkMailEnabledClick();
}

// Only the notification options follow this box. The server, address and account edits and the
// test button stay usable, so the connection can be set up and tested with sending off.
void TfrmAutoHandleOption::chkMailEnabledClick() {
  const bool on = chkMailEnabled->isChecked();
  for (QCheckBox* c :
       {chkMailTohyoCancel, chkMailTekichuHantei, chkMailPutSeisekiInfo, chkMailAllSeisekiInfo, chkMailRetry})
    c->setEnabled(on);
}

void TfrmAutoHandleOption::chkMailSmtpClick() {
  // Greying the edit leaves its text in place, so a port entered earlier is back when the box is
  // checked again.
  const bool on = chkMailSmtp->isChecked();
  edtMailSmtpPort->setEnabled(on);
  lblSmtp->setEnabled(on);
}

void TfrmAutoHandleOption::chkMailTekichuHanteiClick() {
  chkMailPutSeisekiInfo->setEnabled(chkMailTekichuHantei->isChecked());
}

void TfrmAutoHandleOption::chkMailPutSeisekiInfoClick() {
  // The two ways of mailing results exclude each other, though both may be off. Clearing the other
  // box runs its handler too, but that acts on a checked box alone, so the calls do not go back
  // and forth.
  if (chkMailPutSeisekiInfo->isChecked()) chkMailAllSeisekiInfo->setChecked(false);
}

void TfrmAutoHandleOption::chkMailAllSeisekiInfoClick() {
  if (chkMailAllSeisekiInfo->isChecked()) chkMailPutSeisekiInfo->setChecked(false);
}

// Takes just what the two check functions need; the remaining controls are read directly where
// they are used. Numbers stay text, so that the checks can tell an empty port from a wrong one.
TAutoHandleOptionInput TfrmAutoHandleOption::Input() const {
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  TAutoHandleOptionInput in;
  in.ShoriTimeNN = text(edtShoriTimeNN);
  in.ShoriTimeSS = text(edtShoriTimeSS);
  in.TekichuHanteiStart = text(edtTekichuHanteiStart);
  in.TekichuHanteiSpan = text(edtTekichuHanteiSpan);
  in.TsushinRetryCount = text(edtTsushinRetryCount);
  in.TohyoRetryCount = text(edtTohyoRetryCount);
  in.RetryWaitTime = text(edtRetryWaitTime);
  in.MailEnabled = chkMailEnabled->isChecked();
  in.MailServer = text(edtMailServer);
  in.MailFrom = text(edtMailFrom);
  in.MailTo = text(edtMailTo);
  in.MailPutSeisekiInfo = chkMailPutSeisekiInfo->isChecked();
  in.MailAllSeisekiInfo = chkMailAllSeisekiInfo->isChecked();
  in.MailSeisekiInfoPay = chkMailSeisekiInfoPay->isChecked();
  in.MailSeisekiInfoChakujun = chkMailSeisekiInfoChakujun->isChecked();
  in.MailSmtp = chkMailSmtp->isChecked();
  in.MailSmtpPort = text(edtMailSmtpPort);
  return in;
}

void TfrmAutoHandleOption::ShowCheck(const TAutoHandleOptionCheck& check) {
  // The message comes first; once it is closed the page is brought up, and the focus is set last,
  // because a control on a hidden tab cannot take it.
  twrt::dialogs().message(twrt::MsgType::Warning, check.Text, twrt::MsgButtons::Ok);
  for (int i = 0; i < pgcOption->count(); ++i)
    if (pgcOption->tabText(i) == qstr(check.Page)) pgcOption->setCurrentIndex(i);
  twrt::FocusInView(findChild<QWidget*>(QString::fromStdString(check.Control)));
}

int TfrmAutoHandleOption::CheckOptions() {
  // The trimmed text goes back into the edits, so the checks and StoreOptions read the same value.
  // A port of nothing but blanks thereby becomes empty and gets the message for a missing port
  // rather than the range message.
  for (QLineEdit* e : {edtShoriTimeNN, edtShoriTimeSS, edtTekichuHanteiStart, edtTekichuHanteiSpan, edtMailSmtpPort})
    e->setText(e->text().trimmed());
  const TAutoHandleOptionCheck check = CheckAutoHandleOptions(Input());
  if (check.Result != rc::Ok) ShowCheck(check);
  return check.Result;
}

// To be called after CheckOptions has returned rc::Ok: the fields are written one by one, so an
// exception from Narrow halfway would leave the config with a mix of new and old values.
void TfrmAutoHandleOption::StoreOptions() {
  TAutoHandleConfig& c = config_;
  c.ShoriTimeNN = Narrow<uint16_t>(edtShoriTimeNN);
  c.ShoriTimeSS = Narrow<uint16_t>(edtShoriTimeSS);
  c.TekichuHanteiStart = Narrow<uint16_t>(edtTekichuHanteiStart);
  c.TekichuHanteiSpan = Narrow<uint16_t>(edtTekichuHanteiSpan);
  c.CourseHenkoCancel = chkCourseHenkoCancel->isChecked();
  c.WaitGoseiShareZero = chkWaitGoseiShareZero->isChecked();
  c.TsushinRetryCount = Narrow<uint8_t>(edtTsushinRetryCount);
  c.TohyoRetryCount = Narrow<uint8_t>(edtTohyoRetryCount);
  c.RetryWaitTime = Narrow<uint8_t>(edtRetryWaitTime);
  c.NagashiMatome = chkNagashiMatome->isChecked();
  c.LogDetailOutput = chkLogDetailOutput->isChecked();
  c.Shutdown = chkShutdown->isChecked();
  // A group with no choice gives -1, which the cast would turn into 255; it is stored as 0, the
  // first item.
  c.TimeAdjust = static_cast<uint8_t>(std::max(0, radTimeAdjust->ItemIndex()));
  c.KishuHenkoJogai = chkKishuHenkoJogai->isChecked();
  c.HaibunTekichuRitsuKubun = static_cast<uint8_t>(std::max(0, radHaibunTekichuRitsu->ItemIndex()));
  bool* daiyo[7] = {&c.DaiyoEnabled1, &c.DaiyoEnabled2, &c.DaiyoEnabled3, &c.DaiyoEnabled4,
                    &c.DaiyoEnabled5, &c.DaiyoEnabled6, &c.DaiyoEnabled7};
  for (int i = 0; i < 7; ++i) *daiyo[i] = chkDaiyo[i]->isChecked();
  c.Daiyo1_UmaTanOnly = chkDaiyo1_UmaTanOnly->isChecked();
  c.Daiyo4_UmaTanOnly = chkDaiyo4_UmaTanOnly->isChecked();
  c.MailEnabled = chkMailEnabled->isChecked();
  c.MailServer = edtMailServer->text().toStdString();
  c.MailFrom = edtMailFrom->text().toStdString();
  c.MailTo = edtMailTo->text().toStdString();
  c.MailAccount = edtMailAccount->text().toStdString();
  c.MailPass = edtMailPass->text().toStdString();
  c.MailSmtp = chkMailSmtp->isChecked();
  // With the advanced setting off the port edit may hold anything; 25 takes the place of no port.
  const int32_t port = StrToIntDef(edtMailSmtpPort->text().toStdString(), 25);
  // With the advanced setting off no check has looked at this text: "587" is kept, while "0" and
  // "99999" become 25, so the config ends up with a usable port number.
  c.MailSmtpPort = port >= 1 && port <= 65535 ? port : 25;
  c.MailNaiyoKubun = static_cast<uint8_t>(std::max(0, radMailNaiyoKubun->ItemIndex()));
  c.MailKetaKubun = static_cast<uint8_t>(std::max(0, radMailKetaKubun->ItemIndex()));
  c.MailTekichuHantei = chkMailTekichuHantei->isChecked();
  c.MailPutSeisekiInfo = chkMailPutSeisekiInfo->isChecked();
  c.MailTohyoCancel = chkMailTohyoCancel->isChecked();
  c.MailRetry = chkMailRetry->isChecked();
  c.MailAllSeisekiInfo = chkMailAllSeisekiInfo->isChecked();
  c.MailSeisekiInfoPay = chkMailSeisekiInfoPay->isChecked();
  c.MailSeisekiInfoPayTogaiOnly = chkMailSeisekiInfoPayTogaiOnly->isChecked();
  c.MailSeisekiInfoChakujun = chkMailSeisekiInfoChakujun->isChecked();
  c.MailHoshiki = static_cast<uint8_t>(std::max(0, radMailHoshiki->ItemIndex()));
}

// A failed check leaves the dialog open with the offending control focused and the config
// unchanged. Cancel goes straight to reject and never reaches StoreOptions.
void TfrmAutoHandleOption::btnOKClick() {
  if (CheckOptions() != rc::Ok) return;
  StoreOptions();
  accept();
}

void TfrmAutoHandleOption::btnMailTestClick() {
  edtMailSmtpPort->setText(edtMailSmtpPort->text().trimmed());
  // One snapshot serves both the check and the sending, so what is sent to is what was checked.
  const TAutoHandleOptionInput in = Input();
  const TAutoHandleOptionCheck check = CheckMailTest(in);
  if (check.Result != rc::Ok) {
    ShowCheck(check);
    return;
  }
  if (twrt::dialogs().message(twrt::MsgType::Information, kTestQuestion, twrt::MsgButtons::OkCancel) !=
      twrt::MsgResult::Ok)
    return;
  // Calling an empty std::function would throw std::bad_function_call.
  if (!sendMail_) return;
  // The dialog stays blocked while the transfer runs, and comes back whatever happens.
  struct Blocked {
    TfrmAutoHandleOption* f;
    explicit Blocked(TfrmAutoHandleOption* form) : f(form) {
      f->setEnabled(false);
      f->btnMailTest->setEnabled(false);
    }
    // As a destructor this also runs when the transfer throws. The object lives to the end of the
    // method, so the dialog is still disabled while the error message below is shown.
    ~Blocked() {
      f->btnMailTest->setEnabled(true);
      f->setEnabled(true);
    }
  } blocked(this);
  // The literal is UTF-8 and the code converter is fed CP932, hence two steps to reach the JIS
  // text of the mail body.
  const std::string body = twrt::ConvertKanjiCode(twrt::cp932::fromUtf8(kTestBody), twrt::kKanjiJis);
  std::string error;
  // Account and password are not part of the checked input and are read from their edits here. The
  // port is the one CheckMailTest settled on, not the raw text of the edit.
  const int sent = sendMail_(in.MailServer, in.MailFrom, edtMailAccount->text().toStdString(),
                             edtMailPass->text().toStdString(), in.MailTo, kTestSubject, body, check.Port, error);
  if (sent != rc::Ok)
    twrt::dialogs().message(twrt::MsgType::Error, std::string(kTestFailed) + (error.empty() ? "" : "\r\n\r\n" + error));
}
