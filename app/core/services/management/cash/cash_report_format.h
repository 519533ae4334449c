#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace kordavel {

// The text forms of the cash exports.
namespace cash_report {

// "dd/MM/yyyy HH:mm" in local time; an empty text for a missing date.
QString dateText(const std::optional<QDateTime>& value);
// Minor units for a spreadsheet: "-" when negative, the whole units without grouping, a comma
// and two digits (-5 -> "-0,05"); no currency symbol.
QString csvMoney(qint64 minor);
std::optional<QString> csvMoney(const std::optional<qint64>& minor);
// Minor units for print: grouped by three, two decimals and the symbol, "+" before positive
// amounts when signed, with plain spaces only; "-" for a missing amount.
QString pdfMoney(const std::optional<qint64>& minor, const QString& symbol, bool signedValue);
// The line under the printed report's title: the heading text, then the register's label when
// one is chosen, then the period when a date is given, joined by " - ".
QString headingLine(const QString& heading, const std::optional<QString>& registerLabel,
                    const std::optional<QDateTime>& from, const std::optional<QDateTime>& to);
// The label of a stored enumeration name under its key prefix, in the current language.
QString label(const QString& prefix, const QString& storedName);

// A CSV file as spreadsheets read it: the byte-order mark, cells separated by ";", every row
// ended by CR LF, and a cell holding ";", a double quote, LF or CR quoted with its quotes
// doubled. A text cell that would start a formula ("=", "+", "-", "@", a tab or CR) is written
// after an apostrophe; amounts and dates are written as they are.
class CsvFile {
  public:
    CsvFile& text(const std::optional<QString>& value);
    CsvFile& plain(const std::optional<QString>& value);
    void endRow();
    // The whole file, encoded as UTF-8.
    QByteArray bytes() const;

    static QString quoted(const QString& cell);

  private:
    QStringList _row;
    QString _text = QString(QChar(0xFEFF));
};

}  // namespace cash_report

}  // namespace kordavel
