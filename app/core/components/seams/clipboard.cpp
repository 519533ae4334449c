/*
 * Forwards to the clipboard that QGuiApplication owns, so the application object must exist before
 * either call.
 */
#include "core/components/seams/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kordavel {

void QtClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

QString QtClipboard::text() const {
    return QGuiApplication::clipboard()->text();
}

}  // namespace kordavel
