/*
 * Puts one device's sync coordinator, with a real bus, company service and REST transport, against
 * a local peer and lets tests run and observe it. SetUp connects listeners that fill pulledEvents,
 * resetEvents and published, then builds the coordinator without starting it. A test either awaits
 * sweep(), or fires bus events and keeps the event loop turning with spin or eventually. What
 * reached the peer is read back through replicationCalls and callsTo. TearDown takes the
 * coordinator down before the base fixture, whose database service and transport it was given.
 */
#pragma once

#include "core/models/labels/label_translator.h"
#include "core/services/api/backend_client.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/company_reset_event.h"
#include "core/services/bus_service/events/sync_pulled_event.h"
#include "core/services/management/company/company_service_impl.h"
#include "core/services/management/current_context/company_selection.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "core/services/sync_service/company_sync/company_sync.h"
#include "core/services/sync_service/coordinator/sync_coordinator_impl.h"
#include "tests/core/services/sync_service/engine/sync_engine_fixture.h"
#include "tests/support/test_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <vector>

namespace kordavel::test {

// The company the test says is selected.
class ChosenCompany : public CompanySelection {
  public:
    std::optional<qint64> selectedCompanyId() const override { return id; }
    std::optional<qint64> id = 1;
};

// One device's coordinator over the local back end and a fresh database file: REST transport
// signed in as the owner of company 1, company 1 selected, the device bound to it and without
// a change cursor yet. Its intervals are short so that a test runs in well under a second.
class CoordinatorFixture : public SyncEngineFixture {
  protected:
    // Tests wait in multiples of these two instead of fixed times, so the waits follow when a
    // delay is changed.
    static constexpr std::chrono::milliseconds kPushDelay{250};
    static constexpr std::chrono::milliseconds kFeedDelay{150};

    void SetUp() override {
        SyncEngineFixture::SetUp();
        installSyncTexts();
        pulled = bus.on<SyncPulledEvent>([this](const SyncPulledEvent&) { ++pulledEvents; });
        resets = bus.on<CompanyResetEvent>([this](const CompanyResetEvent& event) {
            resetEvents.push_back({event.companyId(), event.epoch()});
        });
        // An hour between sweeps keeps the periodic timer out of a test. start() is left to each
        // test, because it is itself under test.
        coordinator = makeCoordinator({.sweepInterval = std::chrono::hours(1),
                                       .pushDelay = kPushDelay,
                                       .feedDelay = kFeedDelay});
        // Each value is copied, so a test can examine the course of a sweep and not just its end.
        // A coordinator made later by a test is not connected here and adds nothing to published.
        progressSeen = QObject::connect(&coordinator->progress(), &SyncProgressNotifier::changed,
                                        [this](const SyncProgress& p) { published.push_back(p); });
    }
    void TearDown() override {
        // This runs while the coordinator, the bus and the database still exist; the coordinator
        // then goes before the base fixture.
        test::settleDetached();
        QObject::disconnect(progressSeen);
        coordinator.reset();
        // The translator is set through a free function and not held by the fixture, so it has to
        // be taken back by hand.
        setLabelTranslator({});
        SyncEngineFixture::TearDown();
    }

    std::unique_ptr<SyncCoordinatorImpl> makeCoordinator(SyncCoordinatorTimings timings) {
        return std::make_unique<SyncCoordinatorImpl>(
            SyncCoordinatorImpl::Collaborators{.bus = bus,
                                               .account = tokens,
                                               .selection = selection,
                                               .database = service,
                                               .transport = rest,
                                               .company = company,
                                               .clock = clock},
            timings);
    }

    // The English texts that ship, so that a reason reads as the user sees it.
    static void installSyncTexts() {
        // If the resource cannot be opened, texts stays empty and the translator answers with
        // keys, so comparisons with English texts fail.
        QFile file(QStringLiteral(":/i18n/en/sync_status.json"));
        QJsonObject texts;
        if (file.open(QIODevice::ReadOnly))
            texts = QJsonDocument::fromJson(file.readAll()).object();
        // The texts are captured by value because the translator is used long after this function
        // returns. A key without a text comes back as the key itself, with its arguments filled
        // in.
        setLabelTranslator([texts](const QString& key, const TranslationArgs& args) {
            const auto it = texts.find(key);
            return fillArguments(it == texts.end() ? key : it->toString(), args);
        });
    }

    // Runs the event loop for that long (timers of the coordinator fire meanwhile).
    static void spin(std::chrono::milliseconds span) {
        // Lasts the whole span even when nothing happens, which suits a check that something does
        // not occur.
        const QDeadlineTimer deadline(span);
        while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    static bool eventually(const std::function<bool()>& condition, int ms = 5000) {
        const QDeadlineTimer deadline(ms);
        // The condition is tested before the first pass, so a state already reached costs no wait.
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Asked once more, so that an event handled in the last pass before the deadline still
        // counts.
        return condition();
    }

    SyncSummary sweep() { return await(coordinator->syncNow()); }
    // The device has read the feed once, as after its first sweep.
    void followOnce() { await(engine.followFeed(kCompany)); }

    // The replication requests since the last clear: "<path>" or "<path>?table=<table>".
    QStringList replicationCalls() {
        QStringList calls;
        for (const QJsonValue& r : peer().requests()) {
            const QString path = r["path"].toString();
            if (!path.startsWith(QStringLiteral("/sync/"))) continue;
            // The table is looked for in the query and then in the body, so pulls and pushes read
            // alike: a request to /sync/push naming address in either place becomes
            // "/sync/push?table=address".
            QString table = r["query"]["table"].toString();
            if (table.isEmpty()) table = r["body"]["table"].toString();
            calls.append(table.isEmpty() ? path : path + QStringLiteral("?table=") + table);
        }
        return calls;
    }
    // Matches the whole text: "/sync/changes" does not count "/sync/changes/head", and a push that
    // names a table is counted only with its "?table=" part.
    qsizetype callsTo(const QString& call) { return replicationCalls().count(call); }

    struct ResetSeen {
        qint64 companyId;
        std::optional<qint64> epoch;
        bool operator==(const ResetSeen&) const = default;
    };

    // Members are built from top to bottom, and companies takes files and resources, so each must
    // stay below what it is built from.
    BusServiceImpl bus;
    ChosenCompany selection;
    ManualClock clock;
    FilesServiceImpl files{service};
    ResourcesServiceImpl resources{service};
    CompanyServiceImpl companies{files, service, resources};
    BackendClient backend{http, tokens};
    CompanySync company{service, CompanySync::Collaborators{
                                     .backend = [this]() -> BackendClient& { return backend; },
                                     .companies = [this]() -> CompanyService& { return companies; },
                                     .bus = [this]() -> BusService& { return bus; }}};
    // Declared after its collaborators, so it is destroyed before them even if TearDown did not
    // get to reset it.
    std::unique_ptr<SyncCoordinatorImpl> coordinator;
    std::vector<SyncProgress> published;
    int pulledEvents = 0;
    std::vector<ResetSeen> resetEvents;

  private:
    BusSubscription pulled;
    BusSubscription resets;
    QMetaObject::Connection progressSeen;
};

}  // namespace kordavel::test
