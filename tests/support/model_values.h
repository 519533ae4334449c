#pragma once

#include "core/models/decimal/decimal.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kordavel::test {

// A decimal written as its text.
inline Decimal d(const char* text) {
    return Decimal::parse(QString::fromLatin1(text));
}

// A JSON object written as its text.
inline QJsonObject object(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

}  // namespace kordavel::test
