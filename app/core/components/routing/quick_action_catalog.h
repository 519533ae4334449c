#pragma once

#include "core/components/shell_icons/shell_icons.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace kordavel {

// One of the shell's quick actions as a page offers it: its label, its icon and how it runs from
// that page (its form, or its route with its query).
struct QuickTile {
    QString labelKey;
    ShellIcon icon;
    std::function<void(QWidget* page)> run;
};

// The shell's quick actions for the pages that show them, kept on the router: the shell fills
// it, so that a page offers them without knowing the shell.
class QuickActionCatalog : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    // The allowed actions for a goods flag; none until the shell says.
    std::function<QList<QuickTile>(bool goods)> offered;
};

}  // namespace kordavel
