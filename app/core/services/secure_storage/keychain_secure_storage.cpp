/*
 * Stores entries in the system's credential store through QtKeychain, with one job per operation,
 * awaited by a coroutine. The names of the written entries are kept in an index entry of their
 * own, and deleteAll() works from that list together with knownKeys(). write() adds to the index
 * while remove() leaves it alone, so a listed key may have no entry, which deleteEntry() accepts.
 */
#include "core/services/secure_storage/keychain_secure_storage.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>

#include <qt6keychain/keychain.h>

#include <memory>

namespace kordavel {

namespace {

// The coroutine resumes from within the job's own finished signal, so the job is left to the event
// loop to delete and not destroyed while it is still emitting.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename J>
std::unique_ptr<J, JobDeleter> makeJob(const QString& service, const QString& key) {
    std::unique_ptr<J, JobDeleter> job(new J(service));
    // Auto-delete would free the job once it finishes, yet its error and text are read after the
    // wait, and the unique_ptr disposes of it as well.
    job->setAutoDelete(false);
    job->setKey(key);
    return job;
}

// Starts the job from the event loop, after the coroutine waits for its end.
QCoro::Task<void> run(QKeychain::Job* job) {
    // The queued call needs a running event loop in the job's thread; without one the wait never
    // ends.
    QMetaObject::invokeMethod(job, &QKeychain::Job::start, Qt::QueuedConnection);
    co_await qCoro(job, &QKeychain::Job::finished);
}

SecureStorageException failure(const char* verb, QKeychain::Job* job) {
    return SecureStorageException(QStringLiteral("Failed to %1 secure storage: %2")
                                      .arg(QLatin1String(verb), job->errorString()));
}

}  // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : _service(std::move(service)) {
    if (_service.isEmpty()) _service = QCoreApplication::applicationName();
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::readEntry(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) throw failure("read", job.get());
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStorage::writeEntry(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) throw failure("write", job.get());
}

QCoro::Task<void> KeychainSecureStorage::deleteEntry(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw failure("delete from", job.get());
}

QCoro::Task<QStringList> KeychainSecureStorage::readIndex() {
    QStringList keys;
    const auto stored = co_await readEntry(QString::fromLatin1(kIndexKey));
    if (stored) {
        // Text that is not a JSON array yields no keys instead of an error.
        for (const auto& value : QJsonDocument::fromJson(stored->toUtf8()).array())
            if (value.isString()) keys << value.toString();
    }
    co_return keys;
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key) {
    co_return co_await readEntry(key);
}

QCoro::Task<void> KeychainSecureStorage::write(QString key, QString value) {
    // The key joins the index first, so that an entry never exists without being listed.
    QStringList keys = co_await readIndex();
    // Writing "b" when the index holds ["a"] stores ["a","b"] first and then the entry; writing
    // "b" again leaves the index alone.
    if (!keys.contains(key)) {
        keys << key;
        co_await writeEntry(
            QString::fromLatin1(kIndexKey),
            QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact)));
    }
    co_await writeEntry(key, value);
}

QCoro::Task<void> KeychainSecureStorage::remove(QString key) {
    co_await deleteEntry(key);
}

QCoro::Task<void> KeychainSecureStorage::deleteAll() {
    QStringList keys = co_await readIndex();
    for (const QString& key : knownKeys())
        if (!keys.contains(key)) keys << key;
    for (const QString& key : keys) co_await deleteEntry(key);
    // The index goes last: if a deletion throws halfway, the list is still there for the next
    // attempt, which passes over entries already deleted.
    co_await deleteEntry(QString::fromLatin1(kIndexKey));
}

}  // namespace kordavel
