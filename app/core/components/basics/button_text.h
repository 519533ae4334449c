#pragma once

#include <QString>

namespace kordavel {

// A text as a button or a tab shows it: Qt takes "&" there as the mark of a keyboard shortcut
// ("Account & Sync" would read "Account_Sync"), so each one is doubled to show as it is.
inline QString buttonText(QString text) {
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace kordavel
