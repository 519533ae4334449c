#include "core/services/management/current_context/current_context_service_impl.h"

#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/async/latch.h"
#include "core/helpers/clock/clock.h"
#include "core/models/errors/model_errors.h"
#include "core/services/database/database.h"
#include "core/services/management/current_context/context_photo.h"
#include "core/services/management/current_context/number_series.h"
#include "core/services/secure_storage/secure_storage.h"

namespace kordavel {

namespace {

// The text as a GLOB pattern matching itself: the series code is letters and digits, but the
// pattern is built from it all the same.
QString globLiteral(const QString& text) {
    QString literal;
    for (const QChar c : text) {
        if (c == u'*' || c == u'?' || c == u'[')
            literal += u'[' + QString(c) + u']';
        else
            literal += c;
    }
    return literal;
}

// Where the documents of each counter are stored: the highest number taken there counts.
struct DocumentTable {
    const char* table;
    const char* reference;
};

DocumentTable documentTable(DocumentCounter kind) {
    switch (kind) {
        case DocumentCounter::order:
            return {"Order", "Order_ref"};
        case DocumentCounter::quote:
            return {"Quote", "Quote_ref"};
        case DocumentCounter::invoice:
            return {"Invoice", "Invoice_ref"};
        case DocumentCounter::ticket:
            return {"Ticket", "Ticket_ref"};
        case DocumentCounter::delivery:
        case DocumentCounter::deliveryReturn:
            break;
    }
    return {"Delivery", "Delivery_ref"};
}

// The highest number of the references "<prefix>/<n>/<year>" (or "<prefix>/<n>/..." for returns)
// stored for that kind in this device's series; none when there is none. References of another
// series (other devices of the company) do not count. Numbers that are not plain digits, or too
// long to add one to, are not references we gave.
QCoro::Task<std::optional<qint64>> highestStoredNumber(DocumentCounter kind, const QString& series,
                                                       int year, SqlRunner& in) {
    const DocumentTable where = documentTable(kind);
    const QString table = SqlRunner::quote(QString::fromLatin1(where.table));
    const QString reference = SqlRunner::quote(QString::fromLatin1(where.reference));
    const QString prefix = seriesPrefix(kind, series) + u'/';
    QString number;
    QString pattern;
    SqlArgs args;
    if (kind == DocumentCounter::deliveryReturn) {
        // "RET/<n>/<returned reference>": the number ends at the first "/" after the prefix.
        const QString rest = QStringLiteral("substr(%1, %2)").arg(reference).arg(prefix.size() + 1);
        number = QStringLiteral("substr(%1, 1, instr(%1, '/') - 1)").arg(rest);
        pattern = globLiteral(prefix) + QStringLiteral("*/*");
    } else {
        const QString suffix = QStringLiteral("/%1").arg(year);
        number = QStringLiteral("substr(%1, %2, length(%1) - %3)")
                     .arg(reference)
                     .arg(prefix.size() + 1)
                     .arg(prefix.size() + suffix.size());
        pattern = globLiteral(prefix) + u'*' + suffix;
    }
    args.append(pattern);
    const QString sql =
        QStringLiteral(
            "SELECT MAX(CAST(n AS INTEGER)) AS highest FROM (SELECT %1 AS n FROM %2 "
            "WHERE %3 GLOB ?) WHERE n <> '' AND n NOT GLOB '*[^0-9]*' AND length(n) "
            "<= 15")
            .arg(number, table, reference);
    const SqlRows rows = co_await in.selectArgs(sql, std::move(args));
    const SqlValue highest = rows.value(0).value(QStringLiteral("highest"));
    if (highest.isNull()) co_return std::nullopt;
    co_return highest.toLongLong();
}

// Whether no stored document of that kind holds the reference (a return: begins with it). Read
// through the reference's index, unlike the highest number, which reads every reference.
QCoro::Task<bool> referenceIsFree(DocumentCounter kind, const QString& reference, SqlRunner& in) {
    const DocumentTable where = documentTable(kind);
    const QString column = SqlRunner::quote(QString::fromLatin1(where.reference));
    const QString from = QStringLiteral("SELECT 1 FROM ") +
                         SqlRunner::quote(QString::fromLatin1(where.table)) +
                         QStringLiteral(" WHERE ");
    SqlRows rows;
    if (kind == DocumentCounter::deliveryReturn) {
        // "RET/<n>/" and everything after it: "/" is followed by "0" in the code order.
        const QString past = reference.chopped(1) + u'0';
        rows = co_await in.select(
            from + column + QStringLiteral(" >= ? AND ") + column + QStringLiteral(" < ? LIMIT 1"),
            reference, past);
    } else {
        rows = co_await in.select(from + column + QStringLiteral(" = ? LIMIT 1"), reference);
    }
    co_return rows.isEmpty();
}

// The key of a counter in the file: the name of its context field.
QString counterName(DocumentCounter kind) {
    switch (kind) {
        case DocumentCounter::order:
            return QStringLiteral("lastOrderNumber");
        case DocumentCounter::quote:
            return QStringLiteral("lastQuoteNumber");
        case DocumentCounter::delivery:
            return QStringLiteral("lastDeliveryNumber");
        case DocumentCounter::invoice:
            return QStringLiteral("lastInvoiceNumber");
        case DocumentCounter::ticket:
            return QStringLiteral("lastTicketNumber");
        case DocumentCounter::deliveryReturn:
            break;
    }
    return QStringLiteral("lastDeliveryReturnNumber");
}

}  // namespace

QCoro::Task<QString> deviceNumberSeries(SqlRunner& in) {
    const SqlRows rows = co_await in.select(
        QStringLiteral("SELECT \"SeriesCode\" FROM \"SyncState\" WHERE \"ID\" = 1"));
    const SqlValue code = rows.value(0).value(QStringLiteral("SeriesCode"));
    co_return code.isNull() ? QString() : code.toString();
}

CurrentContextServiceImpl::CurrentContextServiceImpl(SecureStorage& storage, Clock& clock)
    : _storage(storage), _clock(clock) {}

int CurrentContextServiceImpl::currentYear() const {
    return _clock.now().toLocalTime().date().year();
}

QCoro::Task<void> CurrentContextServiceImpl::init() {
    const std::optional<QString> stored = co_await _storage.read(QString::fromLatin1(kStorageKey));
    _advancedTo.clear();
    if (!stored) {
        _context = CompanyContext::firstStart(currentYear());
        co_await save();
        co_return;
    }
    _context = CompanyContext::fromJson(*stored, currentYear());
}

QCoro::Task<void> CurrentContextServiceImpl::reinit() {
    CompanyContext fresh = CompanyContext::firstStart(currentYear());
    if (_context) {
        fresh.language = _context->language;
        fresh.theme = _context->theme;
        fresh.isDarkModeEnabled = _context->isDarkModeEnabled;
    }
    _context = std::move(fresh);
    _advancedTo.clear();
    co_await save();
}

QCoro::Task<void> CurrentContextServiceImpl::save() {
    if (!_context) _context = CompanyContext::fresh(currentYear());
    // The record as it is now: a later change goes with a later save. Writes land in the order
    // of the saves, so that the stored record is the latest one whatever the storage's pace.
    std::shared_ptr<Latch> previous = std::move(_lastWrite);
    _lastWrite = std::make_shared<Latch>();
    return write(_context->toJson().toJsonString(), std::move(previous), _lastWrite);
}

QCoro::Task<void> CurrentContextServiceImpl::write(QString text, std::shared_ptr<Latch> previous,
                                                   std::shared_ptr<Latch> done) {
    if (previous && !previous->done()) {
        // Its own failure was reported to whoever saved it.
        co_await capture([&]() -> QCoro::Task<void> { co_await previous->wait(); });
    }
    const Outcome<void> written =
        co_await capture(_storage.write(QString::fromLatin1(kStorageKey), std::move(text)));
    done->finish();
    if (!written.ok()) {
        try {
            written.rethrow();
        } catch (...) {
            rethrowUnder(QStringLiteral("Failed to save user context: "));
        }
    }
}

void CurrentContextServiceImpl::startSave() {
    startDetached(save(), QStringLiteral("User context save"));
}

template <typename Assign>
void CurrentContextServiceImpl::change(Assign assign) {
    if (_context) assign(*_context);
    startSave();
}

void CurrentContextServiceImpl::setSelectedCompanyId(std::optional<qint64> id) {
    // Another company's documents: the counters are checked against them afresh.
    _advancedTo.clear();
    change([&](CompanyContext& c) { c.selectedCompanyId = id; });
}

void CurrentContextServiceImpl::setFullName(std::optional<QString> value) {
    change([&](CompanyContext& c) { c.fullName = std::move(value); });
}

void CurrentContextServiceImpl::setComapnyName(std::optional<QString> value) {
    change([&](CompanyContext& c) { c.companyName = std::move(value); });
}

void CurrentContextServiceImpl::setEmail(std::optional<QString> value) {
    change([&](CompanyContext& c) { c.email = std::move(value); });
}

void CurrentContextServiceImpl::setPhoneNumber(std::optional<QString> value) {
    change([&](CompanyContext& c) { c.phoneNumber = std::move(value); });
}

void CurrentContextServiceImpl::setPhotoId(std::optional<QString> base64Image) {
    std::optional<QString> photo;
    if (base64Image) {
        const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
            base64Image->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw ArgumentError(
                QStringLiteral("The photo cannot be used: its text is not Base64."));
        photo = contextPhoto(*decoded);
    }
    change([&](CompanyContext& c) { c.photoId = std::move(photo); });
}

void CurrentContextServiceImpl::setPersonalAddress(std::optional<QString> value) {
    change([&](CompanyContext& c) { c.personalAddress = std::move(value); });
}

void CurrentContextServiceImpl::setCountryId(std::optional<QString> value) {
    change([&](CompanyContext& c) { c.countryId = std::move(value); });
}

void CurrentContextServiceImpl::setPreferredCurrency(std::optional<QString> value) {
    change([&](CompanyContext& c) { c.preferredCurrency = std::move(value); });
}

void CurrentContextServiceImpl::setTheme(std::optional<QString> value) {
    change([&](CompanyContext& c) { c.theme = std::move(value); });
}

void CurrentContextServiceImpl::setLanguage(std::optional<QString> value) {
    change([&](CompanyContext& c) { c.language = std::move(value); });
}

void CurrentContextServiceImpl::setIsDarkModeEnabled(bool value) {
    change([&](CompanyContext& c) { c.isDarkModeEnabled = value; });
}

void CurrentContextServiceImpl::setInitialized(bool value) {
    change([&](CompanyContext& c) { c.initialized = value; });
}

std::optional<BusinessProfile> CurrentContextServiceImpl::businessProfile() const {
    return _context ? businessProfileFromName(_context->userType) : std::nullopt;
}

void CurrentContextServiceImpl::setBusinessProfile(BusinessProfile profile) {
    change([&](CompanyContext& c) { c.userType = enumName(profile); });
}

void CurrentContextServiceImpl::increment(DocumentCounter kind) {
    if (!_context) return;
    QString& counter = _context->counter(kind);
    counter = advancedCounter(kind, counter, currentYear());
    startSave();
}

QCoro::Task<QString> CurrentContextServiceImpl::takeReference(DocumentCounter kind, SqlRunner& in) {
    try {
        if (!_context) throw AppException(QStringLiteral("no company context is loaded."));
        const int year = currentYear();
        const QString name = counterName(kind);
        // The series and the counter the file holds, in one round trip: the file's counter is
        // written with the documents that take a number, so a document that never committed
        // leaves its number free, whatever became of the process.
        const SqlRows read = co_await in.select(
            QStringLiteral(
                "SELECT (SELECT \"SeriesCode\" FROM \"SyncState\" WHERE \"ID\" = 1) AS series, "
                "(SELECT \"Next\" FROM \"DocumentCounter\" WHERE \"Kind\" = ?) AS next"),
            name);
        const SqlValue seriesValue = read.value(0).value(QStringLiteral("series"));
        const QString series = seriesValue.isNull() ? QString() : seriesValue.toString();
        const SqlValue storedValue = read.value(0).value(QStringLiteral("next"));
        const std::optional<QString> inFile =
            storedValue.isNull() ? std::nullopt : std::optional<QString>(storedValue.toString());
        if (!_context) throw AppException(QStringLiteral("no company context is loaded."));
        // Reading every stored reference costs a scan of the table at each sale, growing with
        // the history. Once done, the file's counter stays ahead of what this device stored, as
        // long as nobody else moved it since its last advance here: only its own number is
        // looked up.
        bool scan = true;
        const auto last = _advancedTo.constFind(int(kind));
        if (inFile && last != _advancedTo.cend() && *last == *inFile &&
            _context->counter(kind) == *inFile) {
            const CounterValue next = readCounter(kind, *inFile, year);
            if (next.year == year && storedPrefix(*inFile) == seriesPrefix(kind, series)) {
                const bool free = co_await referenceIsFree(
                    kind, counterText(kind, next.number, year, series), in);
                scan = !free;
            }
        }
        std::optional<qint64> highest;
        if (scan) highest = co_await highestStoredNumber(kind, series, year, in);
        if (!_context) throw AppException(QStringLiteral("no company context is loaded."));
        // The next number of this year in this series, from the file's counter and the
        // context's copy (a file from before the file kept its counters has only the copy; a
        // copy ahead of the file was moved on purpose): a counter of another year, or of
        // another series (the device's series was given since), counts as number 0.
        qint64 number = 0;
        const QString copy = _context->counter(kind);
        for (const QString& candidate : {inFile.value_or(QString()), copy}) {
            if (candidate.isEmpty()) continue;
            const CounterValue value = readCounter(kind, candidate, year);
            if (value.year == year && storedPrefix(candidate) == seriesPrefix(kind, series))
                number = std::max(number, value.number);
        }
        if (highest && *highest + 1 > number) number = *highest + 1;
        const QString advanced = counterText(kind, number + 1, year, series);
        co_await in.execute(
            QStringLiteral("INSERT INTO \"DocumentCounter\" (\"Kind\", \"Next\") VALUES (?, ?) "
                           "ON CONFLICT (\"Kind\") DO UPDATE SET \"Next\" = excluded.\"Next\""),
            name, advanced);
        _advancedTo.insert(int(kind), advanced);
        // The context's copy follows the file once the document is there; a document rolled
        // back leaves both as they were.
        in.afterCommit([this, kind, advanced] {
            if (!_context) return;
            _context->counter(kind) = advanced;
            startSave();
        });
        in.onRollback([this, kind, advanced] {
            const auto taken = _advancedTo.constFind(int(kind));
            if (taken != _advancedTo.cend() && *taken == advanced) _advancedTo.remove(int(kind));
        });
        co_return counterText(kind, number, year, series);
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to take a document reference: "));
    }
}

}  // namespace kordavel
