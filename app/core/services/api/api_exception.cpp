#include "core/services/api/api_exception.h"

#include "core/services/localization/localization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace kordavel {

namespace {

QString valueText(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double: {
            const double number = value.toDouble();
            if (number == static_cast<double>(static_cast<qint64>(number)))
                return QString::number(static_cast<qint64>(number));
            return QString::number(number, 'g', 17);
        }
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(
                QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Undefined:
            break;
    }
    return {};
}

}  // namespace

ApiException::ApiException(int status, std::optional<QString> code, QStringList values)
    : AppException(userText(status, code, values)),
      _status(status),
      _code(std::move(code)),
      _values(std::move(values)) {}

ApiException ApiException::from(const HttpResponse& response) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(response.body);
    if (utf8.hasError()) return ApiException(response.status, std::nullopt, {});
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return ApiException(response.status, std::nullopt, {});
    const QJsonObject body = document.object();
    const QJsonValue values = body.value(QStringLiteral("values"));
    const QJsonValue message = body.value(QStringLiteral("message"));
    if (!(values.isUndefined() || values.isNull() || values.isArray()) ||
        !(message.isUndefined() || message.isNull() || message.isString()))
        return ApiException(response.status, std::nullopt, {});
    QStringList texts;
    for (const QJsonValue& element : values.toArray()) texts.append(valueText(element));
    std::optional<QString> code;
    if (message.isString()) code = message.toString();
    return ApiException(response.status, std::move(code), std::move(texts));
}

QString ApiException::userText(int status, const std::optional<QString>& code,
                               const QStringList& values) {
    if (!code) {
        if (status == 401) return translate(QStringLiteral("auth.session_expired"));
        return translate(QStringLiteral("api.err.http"),
                         {{QStringLiteral("status"), QString::number(status)}});
    }
    const QString key = QStringLiteral("api.err.") + *code;
    TranslationArgs args;
    for (int i = 0; i < values.size(); ++i) args.insert(u'v' + QString::number(i), values.at(i));
    const QString text = translate(key, args);
    return text == key ? *code : text;
}

}  // namespace kordavel
