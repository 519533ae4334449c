#pragma once

#include <QObject>
#include <QString>

namespace kordavel {

// Tooltips show their text as it is. Qt renders a tooltip as markup when it looks like markup,
// and many carry data (a list cell's partner name, an address): this filter, installed once on
// the application object, shows every widget's and every item view's tooltip itself, escaped.
class PlainToolTips : public QObject {
  public:
    // One per application object: a second call finds the first.
    static PlainToolTips* install();
    // The text as Qt's tooltip shows it when it must read exactly as given.
    static QString shownAsIs(const QString& text);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit PlainToolTips(QObject* parent);
};

}  // namespace kordavel
