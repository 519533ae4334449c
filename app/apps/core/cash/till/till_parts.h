#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace kordavel {

struct ScreenServices;

// The company's name as the till shows it; empty without one.
QString tillCompanyName(ScreenServices& services);
// A small muted text.
QLabel* tillMuted(const QString& text);
// A turning indicator in the middle of its space, named `name`.
QWidget* tillProgress(const QString& name);

// The message view of the till's simple states.
QWidget* tillMessage(const QString& objectName, const QString& text, QColor colour = {},
                     QWidget* action = nullptr);

// "cash.anomaly.<reason>" when it has a text, else the reason itself; "-" for none.
QString anomalyReasonText(const std::optional<QString>& reason);

}  // namespace kordavel
