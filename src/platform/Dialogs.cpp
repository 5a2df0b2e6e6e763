/*
 * Shows the program's message boxes, choice boxes, file dialogs and login form with Qt, and sets
 * the wait cursor. Callers go through dialogs(), whose wrapper tells the registered watchers that
 * a prompt opens, forwards the call to the installed instance or else to QtDialogs, and tells them
 * again when it has closed. In QtDialogs most prompts are built by a New... function, run with
 * exec(), and then read by a separate function, so building and reading work without running the
 * dialog. The installed instance and the watcher list are plain globals without a lock, so they
 * belong to one thread.
 */
#include "platform/Dialogs.h"

#include "platform/ChoiceBox.h"
#include "platform/FileDialog.h"
#include "platform/LoginForm.h"

#include <QApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace twrt {
namespace {
// Not owned: setDialogs only stores the pointer, so the object must outlive its time here. Null
// selects the Qt dialogs.
Dialogs* installed = nullptr;
// The watchers in order of registration, each with the number of its registration (a watcher destroyed and another
// made at its address is another registration).
struct Registration {
  // Not owned; a watcher has to be removed before it is destroyed, because Announce calls through
  // this pointer for as long as it is registered.
  PromptWatcher* watcher;
  unsigned long long number;
  // Both members count: after a watcher registered as 3 is removed and another at the same address
  // is registered as 4, a kept copy with number 3 matches nothing.
  bool operator==(const Registration&) const = default;
};
// Holds no null and no pointer twice; addPromptWatcher sees to both.
std::vector<Registration> watchers;
// Only goes up, also across removals, so a number is not given out again.
unsigned long long registrations = 0;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Decides anew at each call, so a change by setDialogs takes effect from the next prompt.
Dialogs& current() {
  static QtDialogs qt;
  return installed ? *installed : qt;
}

bool registered(const Registration& r) { return std::find(watchers.begin(), watchers.end(), r) != watchers.end(); }

// Tells the watchers about one prompt for its lifetime: those told of its opening are told of its close, unless
// they were removed (a watcher may be destroyed while the prompt is open, or by another watcher's call).
class Announce {
 public:
  // Works on a copy, since a watcher's call may add or remove registrations and so invalidate an
  // iterator over the live list. A watcher added while the prompt is open is not in the copy and
  // hears nothing of this prompt.
  Announce() : told_(watchers) {
    // The check comes right before each call because an earlier watcher in the loop may have
    // removed a later one.
    for (const Registration& r : told_)
      if (registered(r)) r.watcher->promptOpening();
  }
  // Runs also when the prompt ends by an exception. A destructor is noexcept by default, so a
  // promptClosed that throws would end the program.
  ~Announce() {
    for (const Registration& r : told_)
      if (registered(r)) r.watcher->promptClosed();
  }
  // A copy would report the close a second time.
  Announce(const Announce&) = delete;
  Announce& operator=(const Announce&) = delete;

 private:
  std::vector<Registration> told_;
};

// The instance in use, with every prompt announced.
class AnnouncingDialogs : public Dialogs {
 public:
  MsgResult message(MsgType type, const std::string& text, MsgButtons buttons, const std::string& caption) override {
    // Lives until the forwarded call has returned, so promptClosed comes after the answer is
    // known. A prompt opened from within another gives opening, opening, closed, closed; a watcher
    // that keeps state has to count.
    Announce a;
    return current().message(type, text, buttons, caption);
  }
  std::size_t choose(MsgType type, const std::string& text, const std::vector<std::string>& choices,
                     std::size_t fallback, const std::string& caption) override {
    Announce a;
    return current().choose(type, text, choices, fallback, caption);
  }
  std::vector<std::size_t> chooseEach(MsgType type, const ChoiceList& list) override {
    Announce a;
    return current().chooseEach(type, list);
  }
  std::optional<std::string> openFileName(const std::string& title, const std::string& folder,
                                          const std::string& filter) override {
    Announce a;
    return current().openFileName(title, folder, filter);
  }
  std::optional<std::string> saveFileName(const std::string& title, const std::string& folder,
                                          const std::string& filter) override {
    Announce a;
    return current().saveFileName(title, folder, filter);
  }
  std::optional<std::string> folderName(const std::string& title, const std::string& folder) override {
    Announce a;
    return current().folderName(title, folder);
  }
  std::optional<LoginInput> loginForm(const std::string& title, const std::string& message) override {
    Announce a;
    return current().loginForm(title, message);
  }
  // A sound opens no prompt, so the watchers are not told.
  void beep() override { current().beep(); }
};
}  // namespace

// The reference stays the same when setDialogs changes the instance behind it, so callers may keep
// it.
Dialogs& dialogs() {
  static AnnouncingDialogs announcing;
  return announcing;
}

// Registering a watcher again changes nothing: it keeps its place and number, and a single removal
// takes it out.
void addPromptWatcher(PromptWatcher* w) {
  if (!w) return;
  for (const Registration& r : watchers)
    if (r.watcher == w) return;
  watchers.push_back({w, ++registrations});
}

// An unknown pointer is ignored. Removal during an open prompt also suppresses the promptClosed
// still due.
void removePromptWatcher(PromptWatcher* w) {
  std::erase_if(watchers, [w](const Registration& r) { return r.watcher == w; });
}

// Null goes back to the Qt dialogs. Never pass dialogs() itself: the wrapper would forward to
// itself without end.
void setDialogs(Dialogs* d) { installed = d; }

// The icon and the caption of a box of `type`.
std::pair<QMessageBox::Icon, QString> boxLook(MsgType type, const std::string& caption) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title = q(caption);
  switch (type) {
    case MsgType::Plain: break;
    case MsgType::Information:
      icon = QMessageBox::Information;
      if (title.isEmpty()) title = "情報";
      break;
    case MsgType::Warning:
      icon = QMessageBox::Warning;
      if (title.isEmpty()) title = "警告";
      break;
    case MsgType::Error:
      icon = QMessageBox::Critical;
      if (title.isEmpty()) title = "エラー";
      break;
    case MsgType::Confirmation:
      icon = QMessageBox::Question;
      if (title.isEmpty()) title = "確認";
      break;
  }
  // Reached with an empty title by a Plain box without a caption; the other types have filled in
  // their own word by now.
  if (title.isEmpty()) title = QApplication::applicationName();
  return {icon, title};
}

namespace {

// The box shows its text as written, and a run it could not break at a word's end (a long file name or folder) may
// break anywhere: Qt wraps a box's text at word ends only and cuts such a run, widening the box beyond the screen.
void ShowWhole(QMessageBox& box) {
  // With Qt's automatic detection, a text containing something like a tag could be taken for rich
  // text.
  box.setTextFormat(Qt::PlainText);
  const QString text = box.text();
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  // A quarter of the screen's width, at most 300 pixels: a width of 1920 gives 480 and so 300, a
  // width of 1024 gives 256, which is also the value without a screen.
  const int widest = std::min(screen ? screen->availableGeometry().width() / 4 : 256, 300);
  const QFontMetrics metrics(box.font());
  QString shown;
  // Cuts the text at the places where a line may break. The runs joined together give the whole
  // text again; an empty text has no run and leaves the loop at once.
  QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
  qsizetype from = 0;
  for (qsizetype to = lines.toNextBoundary(); to > 0; to = lines.toNextBoundary()) {
    const QString run = text.mid(from, to - from);
    if (metrics.horizontalAdvance(run) <= widest) {
      shown += run;
    } else {
      // Steps by whole visible characters, so a surrogate pair or a letter with its combining mark
      // is not torn apart.
      QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, run);
      qsizetype at = 0;
      for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        // Goes between characters, not before the first: a too wide run "abc" becomes a, break, b,
        // break, c. Text read back from the box contains these breaks.
        if (at > 0) shown += QChar(0x200B);  // a break of no width
        shown += run.mid(at, next - at);
        at = next;
      }
    }
    from = to;
  }
  if (shown != text) box.setText(shown);
}

}  // namespace

MsgResult QtDialogs::message(MsgType type, const std::string& text, MsgButtons buttons, const std::string& caption) {
  const auto [icon, title] = boxLook(type, caption);
  QMessageBox::StandardButtons b = QMessageBox::Ok;
  switch (buttons) {
    case MsgButtons::Ok: b = QMessageBox::Ok; break;
    case MsgButtons::OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
  }
  // The text must be in the box before ShowWhole, which reads it back and measures it in the box's
  // own font.
  QMessageBox box(icon, title, q(text), b, QApplication::activeWindow());
  ShowWhole(box);
  switch (box.exec()) {
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    // Cancel has been handled above, so what arrives here from an OkCancel box counts as Ok. A
    // Yes/No box that ends with neither of its answers gives Cancel.
    default:
      return buttons == MsgButtons::Ok ? MsgResult::Ok
                                       : (buttons == MsgButtons::OkCancel ? MsgResult::Ok : MsgResult::Cancel);
  }
}

// Builds the box without running it; the caller owns it, runs it and passes it to ChoiceBoxAnswer.
std::unique_ptr<QMessageBox> NewChoiceBox(QWidget* parent, MsgType type, const std::string& text,
                                          const std::vector<std::string>& choices, std::size_t fallback,
                                          const std::string& caption) {
  const auto [icon, title] = boxLook(type, caption);
  auto box = std::make_unique<QMessageBox>(icon, title, q(text), QMessageBox::NoButton, parent);
  ShowWhole(*box);
  // One role for all keeps the buttons in their order.
  for (std::size_t k = 0; k < choices.size(); ++k) {
    QPushButton* b = box->addButton(q(choices[k]), QMessageBox::ActionRole);
    // The position travels in the object name, btnChoice0, btnChoice1 and so on, and
    // ChoiceBoxAnswer looks the buttons up by it. Change the two together.
    b->setObjectName(QString("btnChoice%1").arg(k));
    // The fallback answers both Enter and Escape. An index beyond the last choice marks no button.
    if (k == fallback) {
      box->setDefaultButton(b);
      box->setEscapeButton(b);
    }
  }
  return box;
}

// Counts up from 0 until a name is missing, so the numbers must have no gap. With the third of
// three buttons clicked, k = 0 and 1 do not match and 2 is returned. Without a clicked button the
// search runs past the last one and gives the fallback.
std::size_t ChoiceBoxAnswer(const QMessageBox& box, std::size_t fallback) {
  QAbstractButton* clicked = box.clickedButton();
  for (std::size_t k = 0;; ++k) {
    QAbstractButton* b = box.findChild<QAbstractButton*>(QString("btnChoice%1").arg(k));
    if (!b) return fallback;
    if (b == clicked) return k;
  }
}

std::size_t QtDialogs::choose(MsgType type, const std::string& text, const std::vector<std::string>& choices,
                              std::size_t fallback, const std::string& caption) {
  const std::unique_ptr<QMessageBox> box =
      NewChoiceBox(QApplication::activeWindow(), type, text, choices, fallback, caption);
  box->exec();
  return ChoiceBoxAnswer(*box, fallback);
}

std::vector<std::size_t> QtDialogs::chooseEach(MsgType type, const ChoiceList& list) {
  QWidget* parent = QApplication::activeWindow();
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  // The fixed rectangle stands in when Qt reports no screen.
  const std::unique_ptr<QDialog> d =
      NewChoiceList(parent, type, list, screen ? screen->availableGeometry() : QRect(0, 0, 1024, 740));
  d->exec();
  return ChoiceListAnswer(*d, list);
}

std::unique_ptr<QFileDialog> NewFileDialog(QWidget* parent, const std::string& title, const std::string& folder,
                                           const std::string& filter, bool save) {
  auto d = std::make_unique<QFileDialog>(parent, q(title), q(folder), q(filter));
  d->setOption(QFileDialog::HideNameFilterDetails);
  d->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // ExistingFile makes the dialog insist on a file that is there; saving must also accept a new
  // name.
  d->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  return d;
}

std::unique_ptr<QFileDialog> NewFolderDialog(QWidget* parent, const std::string& title, const std::string& folder) {
  auto d = std::make_unique<QFileDialog>(parent, q(title), q(folder));
  d->setFileMode(QFileDialog::Directory);
  d->setOption(QFileDialog::ShowDirsOnly);
  d->setAcceptMode(QFileDialog::AcceptOpen);
  return d;
}

namespace {

// Runs the dialog and gives its first selected path. Cancelling, an empty selection and an empty
// name all become nullopt, so a caller never gets an empty path.
std::optional<std::string> Chosen(QFileDialog& d) {
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
  const QString f = d.selectedFiles().first();
  if (f.isEmpty()) return std::nullopt;
  return f.toStdString();
}

std::optional<std::string> RunFileDialog(const std::string& title, const std::string& folder,
                                         const std::string& filter, bool save) {
  // The temporary dialog lives to the end of the full expression, so it is still there while
  // Chosen runs and reads it.
  return Chosen(*NewFileDialog(QApplication::activeWindow(), title, folder, filter, save));
}

}  // namespace

std::optional<std::string> QtDialogs::openFileName(const std::string& title, const std::string& folder,
                                                   const std::string& filter) {
  return RunFileDialog(title, folder, filter, false);
}

std::optional<std::string> QtDialogs::saveFileName(const std::string& title, const std::string& folder,
                                                   const std::string& filter) {
  return RunFileDialog(title, folder, filter, true);
}

std::optional<std::string> QtDialogs::folderName(const std::string& title, const std::string& folder) {
  return Chosen(*NewFolderDialog(QApplication::activeWindow(), title, folder));
}

// Builds the form without running it. LoginFormAnswer finds the two inputs by their object names,
// so a rename has to be made in both places.
std::unique_ptr<QDialog> NewLoginForm(QWidget* parent, const std::string& title, const std::string& message) {
  auto d = std::make_unique<QDialog>(parent);
  d->setObjectName("frmLogin");
  d->setWindowTitle(q(title));
  auto* lblMessage = new QLabel(q(message), d.get());
  lblMessage->setObjectName("lblMessage");
  // Qt's default tab order follows creation: login ID, password, OK, Cancel.
  auto* edtLoginId = new QLineEdit(d.get());
  edtLoginId->setObjectName("edtLoginId");
  auto* edtPassword = new QLineEdit(d.get());
  edtPassword->setObjectName("edtPassword");
  edtPassword->setEchoMode(QLineEdit::Password);
  auto* btnOK = new QPushButton("OK", d.get());
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  auto* btnCancel = new QPushButton("キャンセル", d.get());
  btnCancel->setObjectName("btnCancel");
  QObject::connect(btnOK, &QPushButton::clicked, d.get(), &QDialog::accept);
  QObject::connect(btnCancel, &QPushButton::clicked, d.get(), &QDialog::reject);
  // Has no parent yet; adding it to the root layout below hands it over to the dialog, as with the
  // button row.
  auto* fields = new QFormLayout;
  fields->addRow("ログインID：", edtLoginId);
  fields->addRow("パスワード：", edtPassword);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* root = new QVBoxLayout(d.get());
  root->addWidget(lblMessage);
  root->addLayout(fields);
  root->addLayout(buttons);
  return d;
}

// Reads the form after it has run. A form that was cancelled or never run has no Accepted result
// and gives nullopt, whatever was typed.
std::optional<LoginInput> LoginFormAnswer(const QDialog& form) {
  if (form.result() != QDialog::Accepted) return std::nullopt;
  const auto* id = form.findChild<QLineEdit*>("edtLoginId");
  const auto* password = form.findChild<QLineEdit*>("edtPassword");
  if (!id || !password) return std::nullopt;
  // Spaces around the ID are dropped, so " abc " becomes "abc"; the password is kept exactly as
  // typed, since a space may belong to it.
  return LoginInput{id->text().trimmed().toStdString(), password->text().toStdString()};
}

std::optional<LoginInput> QtDialogs::loginForm(const std::string& title, const std::string& message) {
  const std::unique_ptr<QDialog> d = NewLoginForm(QApplication::activeWindow(), title, message);
  d->exec();
  return LoginFormAnswer(*d);
}

void QtDialogs::beep() {
  // The cast gives null without an application object, and also for one without widgets; the call
  // is then silent.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

BusyCursor::BusyCursor() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Remembers that this object pushed a cursor, so that one made without a GUI application does
    // not pop anything later.
    active_ = true;
  }
}

BusyCursor::~BusyCursor() {
  // Qt keeps override cursors on a stack, and resetCursor may have emptied it during this object's
  // life; then there is nothing to restore.
  if (active_ && QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

// Pops the whole stack, not just the top, so the normal cursor returns even while several
// BusyCursor objects are alive.
void resetCursor() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

}  // namespace twrt
