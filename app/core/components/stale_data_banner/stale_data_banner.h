#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace kordavel {

class ElidedLabel;

// The banner of a document editor whose record was changed or deleted elsewhere; a change
// offers to reload.
class StaleDataBanner : public QWidget {
    Q_OBJECT
  public:
    StaleDataBanner(std::function<void()> reload, bool deleted, QWidget* parent = nullptr);
    QString text() const;
    // None for a deleted record.
    QPushButton* reloadButton() const { return _reload; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void retranslate();
    bool _deleted;
    ElidedLabel* _text;
    QPushButton* _reload = nullptr;
};

}  // namespace kordavel
