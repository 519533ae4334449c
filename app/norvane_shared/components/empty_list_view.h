#pragma once

#include <QScrollArea>
#include <QString>

class QLabel;

namespace kordavel {

// What a list shows when it has nothing: at the top centre of a scrollable area, a gap of 8,
// the title in bold (when not empty), then gaps of 12 and 18.
class EmptyListView : public QScrollArea {
    Q_OBJECT
  public:
    explicit EmptyListView(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;

  private:
    QLabel* _title = nullptr;
};

}  // namespace kordavel
