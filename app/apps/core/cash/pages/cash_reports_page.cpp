/*
 * Builds the cash history page, with one tab of sessions and one of audit entries. The page wraps
 * a view for a device size, and the view fills a tab when it is first shown. Each tab keeps its
 * chosen filters in members and hands a loader and a list of keys to its LiveData; build() then
 * turns loaded data into filter controls and cards. A control writes its member and passes on a
 * fresh loader and keys, so the members, not the widgets, hold the selection. The session exports
 * read the same members.
 */
#include "apps/core/cash/pages/cash_reports_page.h"

#include "apps/core/cash/pages/cash_exports.h"
#include "apps/core/cash/pages/views/cash_admin_parts.h"
#include "apps/core/cash/widgets/admin_widgets.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/live_data.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/button_text.h"
#include "core/components/basics/plain_label.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/url_tabs/url_tab_controller.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/cash/money.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_services.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// The key is read as Latin-1, so it must be a plain literal. Keys put together at run time from an
// enum name go to translate() directly.
QString tr3(const char* key, QMap<QString, QString> args = {}) {
    return translate(QString::fromLatin1(key), args);
}

// An unset filter becomes an invalid QVariant, which keeps "no choice" apart from a chosen string
// and still fills its position in the key list.
QVariant optionalKey(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}

// A caption in 12-point secondary text above its value.
QWidget* cell(const QString& name, const QString& caption, QWidget* value) {
    auto* box = new QWidget;
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 10, 0);
    column->setSpacing(1);
    column->addWidget(mutedLabel(caption, true, 12));
    column->addWidget(value);
    return box;
}

QWidget* textValue(const QString& text) {
    return boldLabel(text);
}

// A missing amount is shown as "-" and not as zero, so a session without a count does not look
// like one counted at 0.
QWidget* amountValue(const std::optional<qint64>& amount, const QString& currency,
                     bool signedAmount = false) {
    if (!amount) return boldLabel(QStringLiteral("-"));
    return new MoneyText(*amount, currency,
                         {.size = 14, .signedAmount = signedAmount, .weight = QFont::DemiBold});
}

// Returns a function that looks the colour up when it is called, not a colour fixed at this point.
// Statuses without a case of their own get the secondary text colour.
ColourRole sessionColour(SessionStatus status) {
    switch (status) {
        case SessionStatus::open:
            return [] { return AppColors::success(); };
        case SessionStatus::transferPending:
            return [] { return AppColors::warning(); };
        case SessionStatus::forceClosed:
            return [] { return AppColors::danger(); };
        default:
            return [] { return AppColors::textSecondary(); };
    }
}

// Lays one session out as captioned cells that wrap with the width. The cells keep their place
// when a value is missing and show "-", except the gap reason, which is left out. Object names
// carry the session's reference on the card, while the cell names repeat from card to card.
QWidget* sessionCard(const SessionRow& row, const Lookups& lookups, const QString& currency) {
    const CashSession& s = row.session;
    auto* card =
        new SectionCard(s.reference + QStringLiteral(" · ") + lookups.registerCode(s.registerId) +
                        QStringLiteral(" · ") + s.cashierName);
    card->setObjectName(QStringLiteral("sessionCard_") + s.reference);
    // The text key ends in the enumerator's name, so a new session status needs a matching text
    // under "cash.enum.session.", just as a new opening kind needs one under "cash.enum.opening.".
    Pill* chip = statusChip(translate(QStringLiteral("cash.enum.session.") + enumName(s.status)),
                            sessionColour(s.status));
    chip->setObjectName(QStringLiteral("sessionStatus"));
    card->addHeaderAction(chip);
    auto* cells = new QWidget;
    auto* flow = new FlowLayout(cells, 12, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(cell(QStringLiteral("cellStart"), tr3("cash.reports.start"),
                         textValue(cashDateOf(s.openedAt))));
    flow->addWidget(
        cell(QStringLiteral("cellEnd"), tr3("cash.reports.end"), textValue(cashDateOf(s.endedAt))));
    // The caption itself changes with the way the session was opened, while the value is the
    // opening total in each case.
    flow->addWidget(cell(QStringLiteral("cellOpening"),
                         translate(QStringLiteral("cash.enum.opening.") + enumName(s.openingKind)),
                         amountValue(row.totals.opening, currency)));
    flow->addWidget(cell(QStringLiteral("cellInflows"), tr3("cash.till.inflows"),
                         amountValue(row.totals.cashIn, currency)));
    flow->addWidget(cell(QStringLiteral("cellOutflows"), tr3("cash.till.outflows"),
                         amountValue(row.totals.cashOut, currency)));
    flow->addWidget(cell(QStringLiteral("cellTheoretical"), tr3("cash.reports.final_theoretical"),
                         amountValue(row.theoretical(), currency)));
    flow->addWidget(cell(QStringLiteral("cellCounted"), tr3("cash.count.counted"),
                         amountValue(row.counted(), currency)));
    // Only the gap is asked for as a signed amount, because its sign carries the meaning: positive
    // is a surplus and negative a shortage, as in the sign filter.
    flow->addWidget(cell(QStringLiteral("cellGap"), tr3("cash.reports.gap"),
                         amountValue(row.gap(), currency, true)));
    const std::optional<QString> reason = row.gapReason();
    if (reason && !reason->isEmpty())
        flow->addWidget(cell(QStringLiteral("cellGapReason"), tr3("cash.reports.gap_reason"),
                             new PlainLabel(*reason)));
    // The hand-over that started the session, with its giver: reference "T-12" from a user shown
    // as "Ana" gives "T-12 (Ana)". A session that began without one shows "-".
    const QString previous = row.incoming ? row.incoming->reference + QStringLiteral(" (") +
                                                lookups.user(row.incoming->fromUserId) + u')'
                                          : QStringLiteral("-");
    flow->addWidget(
        cell(QStringLiteral("cellPrevious"), tr3("cash.reports.previous"), textValue(previous)));
    // What followed the session. A hand-over to another user wins over a closing and names its
    // receiver in brackets; a closing gives only its reference; with neither, as for a session
    // still running, "-" remains.
    QString next = QStringLiteral("-");
    if (row.outgoing)
        next = row.outgoing->reference + QStringLiteral(" (") +
               lookups.user(row.outgoing->toUserId) + u')';
    else if (row.closing)
        next = row.closing->reference;
    flow->addWidget(cell(QStringLiteral("cellNext"), tr3("cash.reports.next"), textValue(next)));
    card->body()->addWidget(cells);
    return card;
}

}  // namespace

// Turns stored JSON into one line. For example {"ok":true,"note":null,"amount":1250} becomes
// "amount: 1250, ok: true": the null entry is dropped, and the keys come out sorted because
// QJsonObject keeps them so, whatever order the text had.
QString auditDetailsText(const QString& details) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(details.toUtf8(), &error);
    // Text that does not parse, an empty text included, and a top-level array both go back
    // unchanged, so an entry with free-form details still shows them.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return details;
    QStringList parts;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isNull() || it.value().isUndefined()) continue;
        const QJsonValue v = it.value();
        // Each JSON type needs its own conversion, as QJsonValue::toString() yields an empty
        // string for anything but a string. Numbers get up to 15 significant digits, so 1250 stays
        // "1250" and 0.1 stays "0.1", while 1e15 turns to exponent form. Nested arrays and objects
        // are written as compact JSON.
        QString text;
        if (v.isString())
            text = v.toString();
        else if (v.isBool())
            text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (v.isDouble())
            text = QString::number(v.toDouble(), 'g', 15);
        else
            text = QString::fromUtf8(
                (v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject()))
                    .toJson(QJsonDocument::Compact));
        parts << it.key() + QStringLiteral(": ") + text;
    }
    return parts.join(QStringLiteral(", "));
}

QString auditActionText(const QString& action) {
    const QString key = QStringLiteral("cash.audit.") + action;
    const QString text = translate(key);
    // Getting the key back is taken to mean that there is no text for it. An action without a
    // translation then shows its own name and not the longer key.
    return text == key ? action : text;
}

// ---- sessions ----

CashReportsSessionsTab::CashReportsSessionsTab(ScreenServices& services, CashActor actor,
                                               QString companyName, QWidget* parent)
    : QWidget(parent),
      _services(services),
      _actor(std::move(actor)),
      _company(std::move(companyName)) {
    setObjectName(QStringLiteral("reportsSessionsTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // loader() and keys() read the filter members, which already have their defaults from the
    // class definition here. The first load therefore covers any gap sign and no particular
    // register or cashier.
    _live = new LiveData<Loaded>(
        services, loader(), [this](const Loaded& data) { return build(data); }, keys());
    column->addWidget(_live);
}

// The one place where the members become a query. The list and the CSV both go through it, so a
// filter added here reaches both; the printed report builds its own request.
SessionHistoryFilter CashReportsSessionsTab::filter() const {
    return SessionHistoryFilter{.from = startOf(_period),
                                .registerId = _registerId,
                                .to = endOf(_period),
                                .userId = _userId,
                                .sign = _sign};
}

// Five positions in a fixed order: period start, period end, register, cashier, sign. They mirror
// what filter() reads, so a new filter needs an entry here too, or two different selections would
// have equal keys. Without a period the first two are invalid values, which keeps the others in
// place.
QVariantList CashReportsSessionsTab::keys() const {
    QVariantList keys =
        _period ? QVariantList{_period->start, _period->end} : QVariantList{QVariant(), QVariant()};
    return keys + QVariantList{optionalKey(_registerId), optionalKey(_userId), enumName(_sign)};
}

std::function<QCoro::Task<CashReportsSessionsTab::Loaded>()> CashReportsSessionsTab::loader()
    const {
    CashAppState& cash = _services.cash;
    // The actor and the filter are copied now, so a loader stands for the selection at the time it
    // was made and does not follow later changes of the members. That is why changed() has to make
    // a new one.
    const CashActor actor = _actor;
    const SessionHistoryFilter history = filter();
    return [&cash, actor, history]() -> QCoro::Task<Loaded> {
        const Lookups lookups = co_await Lookups::load(cash);
        Loaded data{.lookups = lookups};
        data.rows = co_await cash.services().reports().sessionHistory(actor, history);
        co_return data;
    };
}

// To be called after a filter member has been written. The loader is replaced before the keys, so
// that whatever the new keys set off already finds the new selection.
void CashReportsSessionsTab::changed() {
    _live->setLoader(loader());
    _live->setKeys(keys());
}

QCoro::Task<QByteArray> CashReportsSessionsTab::sessionsCsv() const {
    return _services.cash.services().reports().sessionsCsv(_actor, filter());
}

QCoro::Task<QByteArray> CashReportsSessionsTab::reportPdf(QStringList fonts) const {
    CashReportService& reports = _services.cash.services().reports();
    // The period and the register only: the cashier and the gap sign do not narrow the report.
    const CashReportRequest request{.heading = _company,
                                    .from = startOf(_period),
                                    .registerId = _registerId,
                                    .currencySymbol = _services.cash.currency(),
                                    .to = endOf(_period)};
    const CashActor actor = _actor;
    // The lambda captures nothing and takes its data as parameters, because a coroutine copies
    // by-value parameters into its frame. Captures would stay in the temporary closure, which is
    // gone after this statement although the task may still be suspended. The service is passed by
    // reference and has to outlive the task.
    return [](CashReportService& reports, CashActor actor, CashReportRequest request,
              QStringList fonts) -> QCoro::Task<QByteArray> {
        const CashPdfTheme theme = co_await cashPdfTheme(fonts);
        (void)theme;
        co_return co_await reports.reportPdf(actor, request);
    }(reports, actor, request, std::move(fonts));
}

// Makes the whole content anew from the loaded data, filter controls included. Their state is
// therefore set from the members each time; a choice kept only in a widget would be lost with the
// next build.
QWidget* CashReportsSessionsTab::build(const Loaded& data) {
    const QString currency = _services.cash.currency();
    QWidget* signs = new QWidget;
    signs->setObjectName(QStringLiteral("sessionSign"));
    auto* row = new QHBoxLayout(signs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A button group is exclusive by default, so checking one sign unchecks the others and a
    // second click on the checked one leaves it checked.
    auto* group = new QButtonGroup(signs);
    for (const auto& [sign, key] : {std::pair{GapSign::any, "cash.filter.all"},
                                    std::pair{GapSign::positive, "cash.gap.surplus"},
                                    std::pair{GapSign::negative, "cash.gap.shortage"}}) {
        auto* button = new QPushButton(tr3(key));
        button->setObjectName(QStringLiteral("sessionSign_") + enumName(sign));
        button->setCheckable(true);
        button->setChecked(sign == _sign);
        button->setProperty("variant", "chip");
        group->addButton(button);
        row->addWidget(button);
        // The click handler runs long after the loop has ended, so it holds its own copy of the
        // sign.
        const GapSign chosen = sign;
        connect(button, &QPushButton::clicked, this, [this, chosen] {
            _sign = chosen;
            changed();
        });
    }
    // The callbacks follow the same two steps as the sign buttons: store the value, then call
    // changed(). An empty optional from the register or cashier choice clears that filter.
    auto* filters = new FilterBar(FilterBarSpec{.lookups = data.lookups,
                                                .period = _period,
                                                .registerId = _registerId,
                                                .userId = _userId,
                                                .onPeriod =
                                                    [this](CashPeriod p) {
                                                        _period = p;
                                                        changed();
                                                    },
                                                .onRegister =
                                                    [this](std::optional<QString> id) {
                                                        _registerId = id;
                                                        changed();
                                                    },
                                                .onCashier =
                                                    [this](std::optional<QString> id) {
                                                        _userId = id;
                                                        changed();
                                                    },
                                                .extras = {signs}},
                                  _services.seams.dates, _services.seams.clock);

    auto* buttons = new QWidget;
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    auto* csv = new QPushButton(QStringLiteral("▦ ") + tr3("cash.export.sessions_csv"));
    csv->setObjectName(QStringLiteral("reportsCsv"));
    csv->setAccessibleName(tr3("cash.export.sessions_csv"));
    auto* pdf = new QPushButton(tr3("cash.export.pdf"));
    leadingIcon(pdf, AppIcon::print);
    pdf->setObjectName(QStringLiteral("reportsPdf"));
    pdf->setAccessibleName(tr3("cash.export.pdf"));
    line->addWidget(csv);
    line->addWidget(pdf);
    line->addStretch();
    FileDialogs& files = _services.seams.files;
    const Clock& clock = _services.seams.clock;
    // The export runs detached and may still be going when the tab is destroyed. The QPointer
    // turns null then, where a plain pointer would dangle.
    QPointer<CashReportsSessionsTab> self = this;
    connect(csv, &QPushButton::clicked, this, [this, &files, &clock, self] {
        const QString name = QStringLiteral("sessions-caisse-") + stamp(clock.now().toLocalTime()) +
                             QStringLiteral(".csv");
        // The task is created at the click, with the filters of that moment, so changes made while
        // the file is being saved do not alter the export.
        QCoro::Task<QByteArray> bytes = sessionsCsv();
        // A QCoro task can be moved but not copied, so it sits behind a shared pointer to keep the
        // producer lambda copyable. The producer moves the task out and can therefore deliver it
        // only once.
        auto shared = std::make_shared<QCoro::Task<QByteArray>>(std::move(bytes));
        startDetached(saveExport(files, self, name, [shared]() { return std::move(*shared); }),
                      QStringLiteral("Exporting the sessions"));
    });
    connect(pdf, &QPushButton::clicked, this, [this, &files, &clock, self] {
        const QString name = QStringLiteral("rapport-caisse-") + stamp(clock.now().toLocalTime()) +
                             QStringLiteral(".pdf");
        // Same hand-over as for the CSV: the report starts from the current period and register,
        // and the producer gives its task away a single time.
        auto shared = std::make_shared<QCoro::Task<QByteArray>>(reportPdf(cashPdfFontFiles()));
        startDetached(saveExport(files, self, name, [shared]() { return std::move(*shared); }),
                      QStringLiteral("Exporting the cash report"));
    });

    auto* body = new PageBody(1100);
    body->add(filters);
    body->add(buttons);
    // With no sessions a card says so, below the filters and export buttons, which stay in place
    // so that the selection can be widened again.
    if (data.rows.isEmpty()) {
        auto* none = new SectionCard(QString());
        QLabel* text = mutedLabel(tr3("cash.common.none"), true, 14);
        text->setObjectName(QStringLiteral("reportsNone"));
        none->body()->addWidget(text);
        body->add(none);
    }
    for (const SessionRow& r : data.rows) body->add(sessionCard(r, data.lookups, currency));
    return body;
}

// ---- audit ----

CashReportsAuditTab::CashReportsAuditTab(ScreenServices& services, CashActor actor, QWidget* parent)
    : QWidget(parent), _services(services), _actor(std::move(actor)) {
    setObjectName(QStringLiteral("reportsAuditTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The single invalid key stands for "all severities" and equals what choose() sets when it is
    // given no severity.
    _live = new LiveData<QList<CashAuditLog>>(
        services, loader(), [this](const QList<CashAuditLog>& rows) { return build(rows); },
        QVariantList{QVariant()});
    column->addWidget(_live);
}

std::function<QCoro::Task<QList<CashAuditLog>>()> CashReportsAuditTab::loader() const {
    CashReportService& reports = _services.cash.services().reports();
    const CashActor actor = _actor;
    // Copied for the same reason as the session filter: the loader keeps the severity it was made
    // for, and choose() replaces it on a change.
    const std::optional<AuditSeverity> severity = _severity;
    return [&reports, actor, severity]() { return reports.auditLog(actor, severity); };
}

// An empty optional means all severities. As in the sessions tab, the member comes first, since
// loader() reads it, and the keys come last.
void CashReportsAuditTab::choose(std::optional<AuditSeverity> severity) {
    _severity = severity;
    _live->setLoader(loader());
    _live->setKeys({severity ? QVariant(enumName(*severity)) : QVariant()});
}

QWidget* CashReportsAuditTab::build(const QList<CashAuditLog>& rows) {
    auto* body = new PageBody(1100);
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("auditChips"));
    auto* flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // The helper captures by reference, which holds because it is called only within this method.
    // The click handler inside it outlives the method and so copies the value.
    auto chip = [&](const QString& name, const QString& label, bool selected,
                    std::optional<AuditSeverity> value) {
        auto* button = new QPushButton(label);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setChecked(selected);
        button->setProperty("variant", "chip");
        connect(button, &QPushButton::clicked, this, [this, value] { choose(value); });
        flow->addWidget(button);
    };
    chip(QStringLiteral("auditAll"), tr3("cash.filter.all"), !_severity, std::nullopt);
    // One chip per enumerator, so a new severity appears by itself but needs a text under
    // "cash.enum.severity.". Comparing the optional with a severity is false while it is empty,
    // which leaves only the "all" chip checked.
    for (AuditSeverity s : enumValues<AuditSeverity>())
        chip(QStringLiteral("audit_") + enumName(s),
             translate(QStringLiteral("cash.enum.severity.") + enumName(s)), _severity == s, s);
    body->add(chips);
    auto* card = new SectionCard(QString());
    card->setObjectName(QStringLiteral("auditRows"));
    for (const CashAuditLog& entry : rows) {
        // The neutral symbol and colour are the starting point; only security and warning entries
        // replace them, so a further severity would look like plain information.
        AppIcon symbol = AppIcon::infoOutline;
        ColourRole colour = [] { return AppColors::textSecondary(); };
        if (entry.severity == AuditSeverity::security) {
            symbol = AppIcon::shield;
            colour = [] { return AppColors::info(); };
        } else if (entry.severity == AuditSeverity::warning) {
            symbol = AppIcon::errorOutline;
            colour = [] { return AppColors::warning(); };
        }
        // The second line starts with the date and adds the user and the details only when they
        // are present and not empty, so no stray separators appear.
        QStringList sub{cashDateOf(entry.at)};
        if (entry.userName && !entry.userName->isEmpty()) sub << *entry.userName;
        if (entry.details && !entry.details->isEmpty()) sub << auditDetailsText(*entry.details);
        auto* row = new DenseRow(glyph(symbol, colour), auditActionText(entry.auditAction),
                                 sub.join(QStringLiteral(" · ")));
        row->setObjectName(QStringLiteral("auditRow"));
        card->body()->addWidget(row);
    }
    body->add(card);
    return body;
}

// ---- view and page ----

const QStringList& CashReportsView::tabKeys() {
    // The order is shared with the titles added in the constructor and with the indexes in
    // ensureTab(): 0 is sessions, 1 is audit. A new tab has to be added in all three.
    static const QStringList keys = {QStringLiteral("sessions"), QStringLiteral("audit")};
    return keys;
}

CashReportsView::CashReportsView(ScreenServices& services, RouterLocation& router, CashActor actor,
                                 QString companyName, QWidget* parent)
    : QWidget(parent),
      _services(services),
      _actor(std::move(actor)),
      _company(std::move(companyName)) {
    setObjectName(QStringLiteral("cashReportsView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    column->addWidget(new AdminHeader(trText(QStringLiteral("cash.nav.reports")),
                                      trText(QStringLiteral("cash.reports.subtitle"))));
    _tabs = new QTabWidget;
    _tabs->setObjectName(QStringLiteral("cashReportsTabs"));
    _tabs->setDocumentMode(true);
    _tabs->tabBar()->setUsesScrollButtons(true);
    // Each tab starts as an empty holder with a layout. The empty layout is the sign by which
    // ensureTab() knows that the content has yet to be made.
    for (const char* key : {"cash.reports.tab_sessions", "cash.reports.tab_audit"}) {
        auto* holder = new QWidget;
        (new QVBoxLayout(holder))->setContentsMargins(0, 0, 0, 0);
        _tabs->addTab(holder, buttonText(tr3(key)));
    }
    column->addWidget(_tabs, 1);
    // Connected before the URL controller is created, so that a tab it selects is filled through
    // this signal.
    connect(_tabs, &QTabWidget::currentChanged, this, [this](int index) { ensureTab(index); });
    new UrlTabController(tabKeys(), _tabs->tabBar(), &router, this);
    // The first tab became current while the tabs were being added, before the signal was
    // connected, so the current one is filled by hand. If the signal has already filled it, the
    // call does nothing.
    ensureTab(_tabs->currentIndex());
}

// Creates a tab's content once, on first display, so an unopened tab builds no LiveData and a
// revisited one keeps its filters. An index without a page, such as -1, gives a null holder and is
// ignored.
void CashReportsView::ensureTab(int index) {
    QWidget* holder = _tabs->widget(index);
    if (!holder || holder->layout()->count() > 0) return;
    if (index == 0)
        holder->layout()->addWidget(new CashReportsSessionsTab(_services, _actor, _company));
    else
        holder->layout()->addWidget(new CashReportsAuditTab(_services, _actor));
}

CashReportsPage::CashReportsPage(ScreenServices& services, RouterLocation& router, CashActor actor,
                                 QString companyName, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("cashReportsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    RouterLocation* location = &router;
    // All three layouts share this factory; the size only goes into the scope around the view. The
    // closure copies the actor and the company name because it is kept beyond the constructor, but
    // it refers to the services and the router, which must outlive the page.
    auto variant = [&services, location, actor, companyName](DeviceSize size) -> QWidget* {
        return new DeviceSizeScope(size,
                                   new CashReportsView(services, *location, actor, companyName));
    };
    column->addWidget(new ResponsiveLayoutBuilder(variant, variant, variant));
}

}  // namespace kordavel
