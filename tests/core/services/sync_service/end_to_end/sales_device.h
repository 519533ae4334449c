/*
 * Wires a complete selling device out of real services, so that a test can sell, cancel and
 * synchronise on several devices inside one process. The token source, HTTP client and clock come
 * from outside and may be shared between devices; the bus, context, database and services belong
 * to one device alone. After construction open() must run before anything else, then the test
 * works through the public services and calls sweep() when data should move. Members are built in
 * the order they are declared, and that order carries the dependencies between them.
 */
#pragma once

// Two devices of one company against the local back end, each with its own database file and
// the real sales, stock, journal and synchronisation services over it.
#include "core/services/api/backend_client.h"
#include "core/services/api/http_client.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/cancellation/cancellation_service_impl.h"
#include "core/services/management/checkout/invoice_checkout_impl.h"
#include "core/services/management/checkout/ticket_checkout_impl.h"
#include "core/services/management/company/company_service_impl.h"
#include "core/services/management/credit_note/credit_note_service.h"
#include "core/services/management/current_context/current_context_service_impl.h"
#include "core/services/management/delivery/delivery_service_impl.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/invoice/invoice_service_impl.h"
#include "core/services/management/payment/payment_service_impl.h"
#include "core/services/management/product/product_service_imp.h"
#include "core/services/management/product/product_stock_impl.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/management/tax_service/tax_service_impl.h"
#include "core/services/management/tax_service/taxes/business_tax.h"
#include "core/services/management/ticket/ticket_service_impl.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "core/services/sync_service/company_reset/company_reset_service_impl.h"
#include "core/services/sync_service/company_sync/company_sync.h"
#include "core/services/sync_service/coordinator/sync_coordinator_impl.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "core/services/sync_service/device_series/device_series.h"
#include "core/services/sync_service/transport/sync_service_impl.h"
#include "tests/core/services/management/stock/stock_fixture.h"
#include "tests/core/services/sync_service/engine/sync_engine_fixture.h"
#include "tests/support/async.h"
#include "tests/support/backend_peer.h"
#include "tests/support/model_values.h"
#include "tests/support/temp_app_support.h"
#include "tests/support/test_clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace kordavel::test {

// One device: its application folder and database file, its own bus, context, services and
// coordinator, signed in as the test's account, company 1 selected. Its sweeps are run by the
// test; the realtime channel is not used.
struct SalesDevice {
    // The initialisers follow the declaration order, so the coordinator, declared last, receives
    // references to members that are already built. The sweep interval of one hour is far longer
    // than a test runs, which leaves sweeping to explicit calls.
    SalesDevice(TokenSource& tokens, HttpClient& http, ManualClock& clock)
        : clock(clock),
          rest(tokens, http),
          backend(http, tokens),
          coordinator(SyncCoordinatorImpl::Collaborators{.bus = bus,
                                                         .account = tokens,
                                                         .selection = contexts,
                                                         .database = service,
                                                         .transport = rest,
                                                         .company = company,
                                                         .clock = clock,
                                                         .series = &series},
                      SyncCoordinatorTimings{.sweepInterval = std::chrono::hours(1)}) {}
    ~SalesDevice() {
        // Work started without being awaited may still use the services, so it is settled before
        // the database closes. Both happen in the destructor body, while all members are still
        // alive.
        test::settleDetached();
        await(service.close());
    }

    // Opens the file (so that the next device's folder does not replace this one's), loads a
    // fresh context with company 1 chosen and writes the company row.
    void open() {
        await(db().select("SELECT 1"));
        await(contexts.init());
        // The company must be chosen and saved before the coordinator starts, because the
        // coordinator takes its selection from this same context.
        contexts.context()->selectedCompanyId = 1;
        contexts.context()->preferredCurrency = QStringLiteral("DA");
        await(contexts.save());
        // OR IGNORE leaves an existing company row as it is, so a row already there keeps its own
        // tax regime.
        await(db().execute(
            "INSERT OR IGNORE INTO \"Company\" (\"ID\", \"Tax_regime\") VALUES (1, 'real')"));
        // The reset service runs before the coordinator does, so it is already in place when the
        // first sweep can happen.
        reset.start();
        await(coordinator.start());
    }

    AppDatabase& db() { return service.database(); }
    // Blocks until the sweep has ended and hands back its counts and error; the caller has to
    // check the error.
    SyncSummary sweep() { return await(coordinator.syncNow()); }

    // Held by reference: the test owns the clock, must keep it alive longer than the device, and
    // moves time for every device that shares it.
    ManualClock& clock;
    // Declared ahead of the database service, so it is destroyed after it and the folder outlives
    // the open file.
    TempAppSupport support;
    DatabaseServiceImpl service;
    BusServiceImpl bus;
    MemorySecureStorage storage;
    CurrentContextServiceImpl contexts{storage, clock};
    ResourcesServiceImpl resources{service};
    FilesServiceImpl files{service};
    CompanyServiceImpl companies{files, service, resources};
    ProductStockImpl stock{service};
    DeliveryServiceImpl deliveries{bus, service, resources};
    // The delivery service is passed as a function and looked up when it is called, not bound at
    // construction.
    InvoiceServiceImpl sales{bus, service, stock,
                             [this]() -> DeliveryService& { return deliveries; }};
    TicketServiceImpl tickets{bus, service};
    AccountingServiceImpl journal{service, clock, companies};
    TaxServiceImpl taxes{service};
    PaymentServiceImpl payments{service};
    ProductServiceImpl products{service, files, bus, &business_tax::loadData};
    InvoiceCheckoutImpl invoiceCheckout{service, sales, payments, contexts, journal, taxes, clock};
    TicketCheckoutImpl till{{.database = service,
                             .invoices = sales,
                             .invoiceCheckout = invoiceCheckout,
                             .tickets = tickets,
                             .products = products,
                             .stock = stock,
                             .deliveries = deliveries,
                             .companies = companies,
                             .context = contexts,
                             .accounting = journal,
                             .taxes = taxes,
                             .clock = clock}};
    // Only the set of references a credit note needs, not a service; the cancellation service
    // below is built from it.
    CreditNoteService::Collaborators credits{.database = service,
                                             .invoices = sales,
                                             .deliveries = deliveries,
                                             .stock = stock,
                                             .accounting = journal,
                                             .taxes = taxes,
                                             .clock = clock};
    CancellationServiceImpl cancellations{bus, tickets, credits};
    SyncServiceImpl rest;
    BackendClient backend;
    // These functions capture this and return sibling members on demand, so a device must stay at
    // one address; hold it by pointer and do not move it.
    CompanySync company{service, CompanySync::Collaborators{
                                     .backend = [this]() -> BackendClient& { return backend; },
                                     .companies = [this]() -> CompanyService& { return companies; },
                                     .bus = [this]() -> BusService& { return bus; }}};
    DeviceSeries series{service, DeviceSeries::Collaborators{
                                     .backend = [this]() -> BackendClient& { return backend; }}};
    ChosenUser user;
    CompanyResetServiceImpl reset{bus, service, contexts, user};
    // Declared last, so it is destroyed first, before the transport, company sync and series it
    // refers to.
    SyncCoordinatorImpl coordinator;
};

}  // namespace kordavel::test
