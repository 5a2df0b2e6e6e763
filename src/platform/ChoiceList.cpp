// The list of Dialogs::chooseEach: items in a table that scrolls, a choice for each.
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ChoiceBox.h"
#include "platform/GridKeys.h"

namespace twrt {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The frame a window manager puts around a dialog before it tells its own: a title bar and thin borders.
constexpr QMargins kFrame{4, 32, 4, 4};
// The choice takes column 0, so field c of an item sits in table column c + 1.
constexpr int kChoiceColumn = 0;
constexpr int kMinRows = 3;

// Every field of the current item, for edtDetail: the last (the widest, a file) on a line of its own.
void showDetail(QTableWidget& table, QPlainTextEdit& detail) {
  // currentRow() is -1 when no row is current; the loop is then skipped and the detail is cleared.
  const int row = table.currentRow();
  QString text;
  for (int c = 0; row >= 0 && c < table.columnCount(); ++c) {
    const QTableWidgetItem* item = table.item(row, c);
    // With the choice and two fields, column 1 follows a full-width space and column 2, the last,
    // a line break.
    if (c > 0) text += c + 1 == table.columnCount() ? "\n" : "　";
    text += table.horizontalHeaderItem(c)->text() + "：" + (item ? item->text() : QString());
  }
  detail.setPlainText(text);
}

}  // namespace

// Fills the table with the fallback, wires the buttons, then measures and places the dialog. The
// table cells are the only store of the choices: the btnSet buttons write them and
// ChoiceListAnswer reads them back, finding the table by its object name. The widgets belong to
// the dialog through Qt's parent links, so the raw pointers need no delete.
std::unique_ptr<QDialog> NewChoiceList(QWidget* parent, MsgType type, const ChoiceList& list, const QRect& area) {
  const auto [icon, title] = boxLook(type, list.caption);
  auto d = std::make_unique<QDialog>(parent);
  d->setObjectName("dlgChoiceList");
  d->setWindowTitle(title);
  d->setModal(true);

  auto* lblIcon = new QLabel(d.get());
  lblIcon->setObjectName("lblIcon");
  if (icon != QMessageBox::NoIcon) {
    const int size = d->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, d.get());
    lblIcon->setPixmap(QMessageBox::standardIcon(icon).scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  lblIcon->setAlignment(Qt::AlignTop);
  auto* lblText = new QLabel(q(list.text), d.get());
  lblText->setObjectName("lblText");
  lblText->setWordWrap(true);
  lblText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // The choice first, so that it is in view whatever the width; then the fields.
  auto* table = new QTableWidget(static_cast<int>(list.items.size()), static_cast<int>(list.columns.size()) + 1, d.get());
  table->setObjectName("tblChoices");
  QStringList headers{q(list.choiceColumn)};
  for (const std::string& c : list.columns) headers << q(c);
  table->setHorizontalHeaderLabels(headers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setWordWrap(false);
  table->setTextElideMode(Qt::ElideNone);
  TabLeavesGrid(*table);
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  const QString fallback = list.fallback < list.choices.size() ? q(list.choices[list.fallback]) : QString();
  for (int r = 0; r < table->rowCount(); ++r) {
    auto* choice = new QTableWidgetItem(fallback);
    // The index under UserRole is what ChoiceListAnswer reads; the cell's text is for display
    // only, so both must be changed together.
    choice->setData(Qt::UserRole, static_cast<qulonglong>(list.fallback));
    table->setItem(r, kChoiceColumn, choice);
    const std::vector<std::string>& fields = list.items[static_cast<std::size_t>(r)];
    // Fields beyond the known columns are dropped; a short row leaves cells without an item, which
    // showDetail allows for.
    for (std::size_t c = 0; c < fields.size() && c < list.columns.size(); ++c) {
      auto* item = new QTableWidgetItem(q(fields[c]));
      item->setToolTip(item->text());
      table->setItem(r, static_cast<int>(c) + 1, item);
    }
  }
  // The choice column as wide as the widest choice.
  int widest = 0;
  for (const std::string& c : list.choices) widest = std::max(widest, table->fontMetrics().horizontalAdvance(q(c)));
  table->resizeColumnsToContents();
  // Resizing to contents saw only the header and the fallback, so a longer choice set later could
  // be cut without this; 24 pixels leave room around the text.
  table->setColumnWidth(kChoiceColumn, std::max(table->columnWidth(kChoiceColumn), widest + 24));
  table->horizontalHeader()->setStretchLastSection(true);

  auto* edtDetail = new QPlainTextEdit(d.get());
  edtDetail->setObjectName("edtDetail");
  edtDetail->setReadOnly(true);
  edtDetail->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  edtDetail->setTabChangesFocus(true);
  const int detailLines = 3;
  edtDetail->setFixedHeight(edtDetail->fontMetrics().lineSpacing() * detailLines + 2 * edtDetail->frameWidth() + 8);

  auto* set = new QHBoxLayout;
  auto* lblSet = new QLabel("選択した行の" + q(list.choiceColumn) + "：", d.get());
  lblSet->setObjectName("lblSet");
  set->addWidget(lblSet);
  for (std::size_t k = 0; k < list.choices.size(); ++k) {
    auto* b = new QPushButton(q(list.choices[k]), d.get());
    b->setObjectName(QString("btnSet%1").arg(k));
    // Push buttons in a QDialog are auto-default, so Enter on a focused one would press it;
    // turning that off leaves btnOK as the default.
    b->setAutoDefault(false);
    // k and the caption are captured by value because the loop moves on before a click comes. With
    // the table as context, the connection ends when the table is destroyed.
    QObject::connect(b, &QPushButton::clicked, table, [table, edtDetail, k, text = b->text()] {
      for (const QModelIndex& i : table->selectionModel()->selectedRows()) {
        QTableWidgetItem* choice = table->item(i.row(), kChoiceColumn);
        choice->setText(text);
        choice->setData(Qt::UserRole, static_cast<qulonglong>(k));
      }
      // Changing a cell's text does not move the current cell, so currentCellChanged stays silent
      // and the detail must be refreshed here.
      showDetail(*table, *edtDetail);
    });
    set->addWidget(b);
  }
  set->addStretch();

  auto* buttons = new QHBoxLayout;
  auto* btnSelectAll = new QPushButton("すべて選択", d.get());
  btnSelectAll->setObjectName("btnSelectAll");
  btnSelectAll->setAutoDefault(false);
  QObject::connect(btnSelectAll, &QPushButton::clicked, table, [table] {
    table->selectAll();
    table->setFocus();
  });
  auto* btnOK = new QPushButton("OK", d.get());
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  QObject::connect(btnOK, &QPushButton::clicked, d.get(), &QDialog::accept);
  buttons->addWidget(btnSelectAll);
  buttons->addStretch();
  buttons->addWidget(btnOK);

  auto* top = new QHBoxLayout;
  top->addWidget(lblIcon);
  top->addWidget(lblText, 1);
  auto* root = new QVBoxLayout(d.get());
  root->addLayout(top);
  root->addWidget(table, 1);
  root->addWidget(edtDetail);
  root->addLayout(set);
  root->addLayout(buttons);

  QObject::connect(table, &QTableWidget::currentCellChanged, edtDetail,
                   [table, edtDetail] { showDetail(*table, *edtDetail); });
  // Starts with the first row current and selected, so a btnSet button acts at once. An empty
  // table has no row to select.
  if (table->rowCount() > 0) {
    table->setCurrentCell(0, kChoiceColumn);
    table->selectRow(0);
  }
  showDetail(*table, *edtDetail);
  table->setFocus();

  // As large as its content wants, within the area (its frame included); the table scrolls.
  const QSize room = area.size().shrunkBy(kFrame);
  // Width at which no column needs scrolling: row header, both frame edges, the vertical scroll
  // bar and a little slack, then the columns.
  int tableWidth = table->verticalHeader()->sizeHint().width() + 2 * table->frameWidth() +
                   table->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
  for (int c = 0; c < table->columnCount(); ++c) tableWidth += table->columnWidth(c);
  const int m = root->contentsMargins().left() + root->contentsMargins().right();
  const int minWidth = std::max(root->minimumSize().width(), 520);
  // The content or the 520-pixel floor decides, but the room wins: in an area 1366 wide the room
  // is 1358, so a wider table scrolls sideways.
  const int width = std::min(std::max(tableWidth + m, minWidth), room.width());
  const int rowHeight = table->verticalHeader()->defaultSectionSize();
  const int chrome = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth() +
                     table->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The table keeps between one and three rows in view: no items count as one row, two as two,
  // fifty as three. It must be set before the layout is measured below.
  table->setMinimumHeight(chrome + rowHeight * std::min(kMinRows, std::max(table->rowCount(), 1)));
  // The text label wraps, so the height can be asked for only once the width is fixed.
  const int atLeast = root->totalHeightForWidth(width);
  // Trades the table's minimum for all its rows: with ten rows of 30 pixels it adds 7 × 30 = 210
  // to atLeast, with three or fewer nothing.
  const int wanted = atLeast - table->minimumHeight() + chrome + rowHeight * std::max(table->rowCount(), 1);
  const int height = std::min(std::max(wanted, atLeast), room.height());
  // The user cannot enlarge the dialog past the room, yet the limit never falls below the width
  // and height its content was measured for.
  d->setMaximumSize(room.expandedTo(QSize(width, atLeast)));
  d->resize(width, height);
  const QSize outer = d->size().grownBy(kFrame);
  // Centres the dialog with its frame: in an area 1920 wide, a dialog of 800 is 808 outside and
  // starts 556 from the left. The floor of 0 keeps the top left corner in the area when the dialog
  // is larger.
  const int x = area.left() + std::max(0, (area.width() - outer.width()) / 2);
  const int y = area.top() + std::max(0, (area.height() - outer.height()) / 2);
  d->move(x, y);
  return d;
}

// `list` must be the one the dialog was built from, since rows and choices are matched by position
// alone.
std::vector<std::size_t> ChoiceListAnswer(const QDialog& dialog, const ChoiceList& list) {
  std::vector<std::size_t> out(list.items.size(), list.fallback);
  const auto* table = dialog.findChild<QTableWidget*>("tblChoices");
  if (dialog.result() != QDialog::Accepted || !table) return out;
  for (int r = 0; r < table->rowCount() && static_cast<std::size_t>(r) < out.size(); ++r)
    if (const QTableWidgetItem* choice = table->item(r, kChoiceColumn)) {
      const std::size_t k = choice->data(Qt::UserRole).toULongLong();
      // An index outside the choices is ignored and the item keeps list.fallback as given.
      if (k < list.choices.size()) out[static_cast<std::size_t>(r)] = k;
    }
  return out;
}

}  // namespace twrt
