#pragma once

#include "core/models/enums/enums.h"
#include "core/models/json/ordered_json.h"

#include <QString>

#include <optional>

namespace kordavel {

// The kinds of sales documents that take their reference from a counter of the context.
enum class DocumentCounter { order, quote, delivery, invoice, ticket, deliveryReturn };

// The device's company context: who works on it, the chosen company, the preferences, and the
// counters that give sales documents their references. Callers assign fields and then save it
// through the context service. Its stored form is one JSON object, every key always written, in
// the order of the fields.
struct CompanyContext {
    bool initialized = false;
    std::optional<QString> userId{};
    std::optional<QString> fullName{};
    std::optional<QString> companyName{};
    // The name of the chosen business profile.
    std::optional<QString> userType{};
    std::optional<QString> language{};
    std::optional<QString> theme{};
    std::optional<QString> email{};
    // The user's photo itself, as Base64 text of a JPEG.
    std::optional<QString> photoId{};
    std::optional<QString> phoneNumber{};
    std::optional<QString> personalAddress{};
    bool isDarkModeEnabled = false;
    std::optional<QString> preferredCurrency{};
    std::optional<PaymentMode> paymentMode{};
    std::optional<PaymentTerm> paymentTerm{};
    // Each counter holds the reference the next document of its kind takes.
    QString lastOrderNumber{};
    QString lastDeliveryNumber{};
    QString lastInvoiceNumber{};
    QString lastTicketNumber{};
    QString lastQuoteNumber{};
    QString lastDeliveryReturnNumber{};
    // The back end's id of the company the device works for.
    std::optional<qint64> selectedCompanyId{};
    std::optional<QString> countryId{};

    // A new record: counters at number 0 of `year`, everything else empty.
    static CompanyContext fresh(int year);
    // A new record with the first-start defaults: DZD, DZ, payment by check, immediate term.
    static CompanyContext firstStart(int year);
    // The stored text read strictly: a required member missing or of the wrong kind, or a
    // payment mode or term that names no value, throws. Texts that are absent read as none.
    static CompanyContext fromJson(const QString& text, int year);
    OrderedJson toJson() const;

    QString& counter(DocumentCounter kind);
    const QString& counter(DocumentCounter kind) const;
};

// The prefix of a counter ("CMD", "DV", "DEL", "INV", "TCK", "RET").
QString counterPrefix(DocumentCounter kind);

// What a counter holds when read by the increment rules: a text of three parts separated by "/"
// gives its number (0 when it is not a non-negative integer) and its year (the current one when
// it is not an integer); any other text gives number 0 of the current year. The return counter
// has no year: its `year` is always the current one.
struct CounterValue {
    qint64 number = 0;
    int year = 0;
};
CounterValue readCounter(DocumentCounter kind, const QString& stored, int currentYear);

// The counter after one document of its kind: the next number of the same year, or number 0 of
// the current year when the stored year is another; the return counter only counts up.
QString advancedCounter(DocumentCounter kind, const QString& stored, int currentYear);

// The prefix of the references a device takes in its series: the counter's prefix, followed by
// "-" and the series code unless the series is the plain one (the empty code): "INV", "INV-2".
QString seriesPrefix(DocumentCounter kind, const QString& series);

// "<prefix>/<number>/<year>", or "RET/<number>/" for returns, the prefix in the series given.
QString counterText(DocumentCounter kind, qint64 number, int year, const QString& series = {});

// What a stored counter or reference holds before its first "/": "INV-2" for "INV-2/5/2026".
QString storedPrefix(const QString& stored);

}  // namespace kordavel
