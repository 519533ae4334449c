/*
 * Turns the dates, amounts and names of the cash exports into text and builds CSV files row by
 * row. Cells gather in a pending row through `text` or `plain`, `endRow` moves that row into the
 * file's text, and `bytes` encodes what has been ended so far. Cells added after the last `endRow`
 * are therefore absent from the bytes.
 */
#include "core/services/management/cash/cash_report_format.h"

#include "core/models/cash/money.h"
#include "core/services/localization/localization.h"

namespace kordavel::cash_report {

QString dateText(const std::optional<QDateTime>& value) {
    if (!value || !value->isValid()) return {};
    return value->toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString csvMoney(qint64 minor) {
    // Unsigned arithmetic, so that the most negative amount has a magnitude too.
    const quint64 magnitude = minor < 0 ? 0 - quint64(minor) : quint64(minor);
    // The sign comes from `minor`, since the magnitude has lost it: -123456 gives "-", 1234 and
    // 56, so "-1234,56".
    return (minor < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + u',' +
           QStringLiteral("%1").arg(magnitude % 100, 2, 10, QChar(u'0'));
}

std::optional<QString> csvMoney(const std::optional<qint64>& minor) {
    if (!minor) return std::nullopt;
    return csvMoney(*minor);
}

QString pdfMoney(const std::optional<qint64>& minor, const QString& symbol, bool signedValue) {
    if (!minor) return QStringLiteral("-");
    QString text = Money::format(*minor, signedValue, symbol);
    text.replace(QChar(0x202F), u' ');
    text.replace(QChar(0x00A0), u' ');
    return text;
}

QString headingLine(const QString& heading, const std::optional<QString>& registerLabel,
                    const std::optional<QDateTime>& from, const std::optional<QDateTime>& to) {
    QStringList parts{heading};
    if (registerLabel) parts.append(*registerLabel);
    // With a single bound the period is that one date, without a dash of its own.
    if (from || to) {
        QStringList period;
        if (from) period.append(dateText(from));
        if (to) period.append(dateText(to));
        parts.append(period.join(QStringLiteral(" - ")));
    }
    return parts.join(QStringLiteral(" - "));
}

QString label(const QString& prefix, const QString& storedName) {
    return translate(prefix + storedName);
}

QString CsvFile::quoted(const QString& cell) {
    if (!cell.contains(u';') && !cell.contains(u'"') && !cell.contains(u'\n') &&
        !cell.contains(u'\r'))
        return cell;
    QString inner = cell;
    // Doubled before the outer quotes are added, so that those stay single: a"b becomes "a""b".
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

CsvFile& CsvFile::text(const std::optional<QString>& value) {
    if (!value) return plain(value);
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // The apostrophe is added before the quoting and so lands inside the quotes: =a;b becomes
    // "'=a;b".
    if (!value->isEmpty() && formulaStarts.contains(value->at(0))) return plain(u'\'' + *value);
    return plain(value);
}

CsvFile& CsvFile::plain(const std::optional<QString>& value) {
    // A missing value still takes a cell, so that the following ones keep their columns.
    _row.append(quoted(value.value_or(QString())));
    return *this;
}

void CsvFile::endRow() {
    _text += _row.join(u';');
    _text += QStringLiteral("\r\n");
    _row.clear();
}

QByteArray CsvFile::bytes() const {
    return _text.toUtf8();
}

}  // namespace kordavel::cash_report
