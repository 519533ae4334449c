#pragma once

#include "core/components/basics/text_views.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace kordavel {

// A wrapping label at a design size, weight and colour that follows the theme's mode.
QLabel* settingsLabel(const QString& text, double size = 14, QFont::Weight weight = QFont::Normal,
                      ColourRole colour = {}, QWidget* parent = nullptr);

// A label and its value on one line: the label muted in a column 170 wide, the value selectable;
// an absent or empty value shows "—".
class DetailLine : public QWidget {
    Q_OBJECT
  public:
    DetailLine(const QString& label, const std::optional<QString>& value,
               QWidget* parent = nullptr);
    QString value() const;

  private:
    QLabel* _value;
};

// Deletes what a layout holds, for content that is built again from its state.
void clearLayout(QBoxLayout* layout);

}  // namespace kordavel
