// A real mouse click on a button, aimed where the button takes clicks: a check box or radio button
// only takes them on its indicator and label, which need not cover the middle of a wide widget.
#pragma once
#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

namespace twrt::test {

inline QPoint clickPoint(QAbstractButton* b) {
  QStyle::SubElement indicator;
  if (qobject_cast<QRadioButton*>(b))
    indicator = QStyle::SE_RadioButtonIndicator;
  else if (qobject_cast<QCheckBox*>(b))
    indicator = QStyle::SE_CheckBoxIndicator;
  else
    return b->rect().center();
  QStyleOptionButton opt;
  opt.initFrom(b);
  return b->style()->subElementRect(indicator, &opt, b).center();
}

inline void clickButton(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, clickPoint(b)); }

}  // namespace twrt::test
