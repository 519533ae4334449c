/*
 * Turns cash sessions, movements and hand-overs into three CSV files and one PDF report. Each
 * export first has the store authorize the actor, then loads lookup maps that turn ids into
 * printable codes, names or references, reads its rows through the `Unchecked` queries and writes
 * one line per row. Column keys and cells are separate lists matched only by position, so both
 * must be changed together. The PDF path builds its tables from the same kind of rows, and
 * `reportPdf` merely serializes what `reportDocument` lays out.
 */
#include "core/services/management/cash/cash_report_format.h"
#include "core/services/management/cash/cash_report_service_impl.h"
#include "core/services/management/cash/cash_store.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/localization/localization.h"

namespace kordavel {

namespace {

using cash_report::CsvFile;
using cash_report::csvMoney;
using cash_report::dateText;
using cash_report::label;

// A cash user as printed: first name, a blank, last name; an unknown one is empty.
QString exportedUser(const QHash<QString, CashUser>& users, const std::optional<QString>& id) {
    // An absent id and an id missing from the map both end as an empty string, so a row is still
    // exported when its user cannot be resolved.
    if (!id) return {};
    const auto found = users.constFind(*id);
    return found == users.cend() ? QString() : fullName(*found);
}

// Gives the code, not the name. `constFind` avoids adding an entry for an unknown id, and such an
// id leaves the cell empty instead of stopping the export.
QString exportedRegister(const QHash<QString, CashRegister>& registers, const QString& id) {
    const auto found = registers.constFind(id);
    return found == registers.cend() ? QString() : found->code;
}

// Each key is completed with a prefix before translation, so `gap` is looked up as `cash.csv.gap`.
// A new column therefore needs a translation under that prefix as well as a cell in the row loop.
void headerRow(CsvFile& file, const QStringList& keys) {
    for (const QString& key : keys) file.text(translate(QStringLiteral("cash.csv.") + key));
    file.endRow();
}

// The comments of a hand-over that are present, in their order, joined by " | ".
QString transferComments(const CashTransfer& t) {
    // Presence is tested, not content. An outgoing comment "a", no incoming one and a reason "b"
    // give "a | b", while a comment that is present but empty still takes its place and its
    // separator.
    QStringList present;
    for (const std::optional<QString>& comment :
         {t.outgoingComment, t.incomingComment, t.decisionReason})
        if (comment) present.append(*comment);
    return present.join(QStringLiteral(" | "));
}

// Sixteen keys in the order in which `sessionsCsv` writes its cells. Nothing checks the match: a
// key inserted here without its cell shifts every later heading by one column.
const QStringList& sessionCsvKeys() {
    static const QStringList keys{
        QStringLiteral("session"),       QStringLiteral("register"),
        QStringLiteral("cashier"),       QStringLiteral("start"),
        QStringLiteral("end"),           QStringLiteral("opening_kind"),
        QStringLiteral("opening"),       QStringLiteral("inflows"),
        QStringLiteral("outflows"),      QStringLiteral("theoretical"),
        QStringLiteral("counted"),       QStringLiteral("gap"),
        QStringLiteral("gap_reason"),    QStringLiteral("previous_transfer"),
        QStringLiteral("next_transfer"), QStringLiteral("status")};
    return keys;
}

// Thirteen keys, matched by position with the cells in `movementsCsv`. The last one, `origin`, is
// filled only for movements that refer back to another.
const QStringList& movementCsvKeys() {
    static const QStringList keys{
        QStringLiteral("reference"), QStringLiteral("date"),         QStringLiteral("register"),
        QStringLiteral("session"),   QStringLiteral("cashier"),      QStringLiteral("kind"),
        QStringLiteral("direction"), QStringLiteral("amount"),       QStringLiteral("payment"),
        QStringLiteral("reason"),    QStringLiteral("external_ref"), QStringLiteral("status"),
        QStringLiteral("origin")};
    return keys;
}

// Fourteen keys for `transfersCsv`. The PDF shows eleven of them and lists those itself, so a
// change here does not reach the printed table.
const QStringList& transferCsvKeys() {
    static const QStringList keys{QStringLiteral("reference"),    QStringLiteral("register"),
                                  QStringLiteral("from"),         QStringLiteral("to"),
                                  QStringLiteral("requested_at"), QStringLiteral("theoretical"),
                                  QStringLiteral("declared"),     QStringLiteral("declared_gap"),
                                  QStringLiteral("counted_in"),   QStringLiteral("handover_gap"),
                                  QStringLiteral("decided_at"),   QStringLiteral("status"),
                                  QStringLiteral("comments"),     QStringLiteral("resolution")};
    return keys;
}

// Keeps "no transfer" as an absent value, which `text` accepts, so the row loop needs no branch
// for sessions without a hand-over before or after them.
std::optional<QString> referenceOf(const std::optional<CashTransfer>& transfer) {
    if (!transfer) return std::nullopt;
    return transfer->reference;
}

// The cash PDFs draw their Arabic (an Arabic interface prints the report in Arabic) in Tajawal.
pdf::TextStyle reportStyle(qreal size, bool bold = false) {
    return pdf::TextStyle{.size = size, .bold = bold, .arabic = pdf::ArabicFace::tajawal};
}

// The printed tables.
pdf::TableCell reportCell(const QString& text) {
    return pdf::TableCell{.text = text};
}

// Uses the same `cash.csv.` translations as the CSV heading row, so rewording one of them changes
// both the file and the printed table.
QList<pdf::TableCell> reportHeader(const QStringList& keys) {
    QList<pdf::TableCell> cells;
    for (const QString& key : keys)
        cells.append(reportCell(translate(QStringLiteral("cash.csv.") + key)));
    return cells;
}

// Each row needs as many cells as there are keys, in the same order. The rows are taken by value
// so that callers can move them in, sparing a copy of all cells.
std::shared_ptr<const pdf::Table> reportTable(const QStringList& keys,
                                              QList<QList<pdf::TableCell>> rows) {
    const pdf::TextStyle cellStyle = reportStyle(7);
    // The header style is derived from the cell style, so changing the size 7 above alters both
    // together. `columns` is left empty, meaning no column is described individually.
    pdf::TableSpec spec{.columns = {},
                        .header = reportHeader(keys),
                        .rows = std::move(rows),
                        .headerStyle = cellStyle.asBold(),
                        .cellStyle = cellStyle};
    return pdf::table(std::move(spec));
}

// A4 turned on its side, in points: 297 mm / 25.4 x 72 = 841.89 wide and 595.28 high. With margins
// of 24 on each side, 841.89 - 48 = 793.89 points remain for the twelve columns of the session
// table.
pdf::PageFormat landscapeA4() {
    return pdf::PageFormat{.size = QSizeF(841.89, 595.28),
                           .margins = QMarginsF(24, 24, 24, 24),
                           .heightFollowsContent = false};
}

}  // namespace

QCoro::Task<QByteArray> CashReportServiceImpl::sessionsCsv(CashActor actor,
                                                           SessionHistoryFilter filter) {
    // Must stay ahead of the reads: `historyUnchecked` is given only the filter and not the actor,
    // so it has no means of judging who is asking.
    co_await _store.authorizeRead(actor);
    const QHash<QString, CashRegister> registers = co_await registersById();
    // The filter is not needed after this call and can be moved. In `reportDocument` the same
    // values are used again and are therefore copied.
    const QList<SessionRow> rows = co_await historyUnchecked(std::move(filter));

    CsvFile file;
    headerRow(file, sessionCsvKeys());
    for (const SessionRow& row : rows) {
        const CashSession& s = row.session;
        // Free text, names and translated labels go through `text`, dates and amounts through
        // `plain`. Keep that split when adding a column, and put the cell at the position of its
        // key in `sessionCsvKeys`.
        file.text(s.reference)
            .text(exportedRegister(registers, s.registerId))
            .text(s.cashierName)
            .plain(dateText(s.openedAt))
            .plain(dateText(s.endedAt))
            .text(label(QStringLiteral("cash.enum.opening."), enumName(s.openingKind)))
            .plain(csvMoney(row.totals.opening))
            .plain(csvMoney(row.totals.cashIn))
            .plain(csvMoney(row.totals.cashOut))
            .plain(csvMoney(row.theoretical()))
            .plain(csvMoney(row.counted()))
            .plain(csvMoney(row.gap()))
            .text(row.gapReason())
            .text(referenceOf(row.incoming))
            .text(referenceOf(row.outgoing))
            .text(label(QStringLiteral("cash.enum.session."), enumName(s.status)));
        // Ends the line after the sixteenth cell; without it the next session would continue on
        // the same line.
        file.endRow();
    }
    co_return file.bytes();
}

QCoro::Task<QByteArray> CashReportServiceImpl::movementsCsv(CashActor actor,
                                                            MovementFilter filter) {
    co_await _store.authorizeRead(actor);
    AppDatabase& db = _store.db();
    const QHash<QString, CashRegister> registers = co_await registersById();
    const QHash<QString, CashUser> users = co_await usersById();
    // All sessions are read, whatever the filter says, because the rows carry only a session id
    // and the file shows its reference.
    const QList<CashSession> allSessions = co_await db.selectFrom(db.cashSessions());
    QHash<QString, QString> sessionRefs;
    for (const CashSession& s : allSessions) sessionRefs.insert(s.uuid, s.reference);
    // Also read without the filter, since an origin may lie outside it. If the filter covers
    // Tuesday and a movement of that day reverses one from Monday, Monday's reference is still
    // found for the `origin` column.
    const QList<CashMovement> allMovements = co_await db.selectFrom(db.cashMovements());
    QHash<QString, QString> movementRefs;
    for (const CashMovement& m : allMovements) movementRefs.insert(m.uuid, m.reference);

    const QList<CashMovement> rows = co_await movementsUnchecked(filter);

    CsvFile file;
    headerRow(file, movementCsvKeys());
    for (const CashMovement& m : rows) {
        // A movement without an origin gets an empty cell. So does an origin that is not in the
        // map, because `value` then returns a default string.
        const QString origin =
            m.originMovementId ? movementRefs.value(*m.originMovementId) : QString();
        // The amount is written as stored and the direction has a column of its own, so a reader
        // summing the file has to take both into account.
        file.text(m.reference)
            .plain(dateText(m.createdAt))
            .text(exportedRegister(registers, m.registerId))
            .text(sessionRefs.value(m.sessionId))
            .text(exportedUser(users, m.userId))
            .text(label(QStringLiteral("cash.enum.kind."), enumName(m.kind)))
            .text(label(QStringLiteral("cash.enum.direction."), enumName(m.direction)))
            .plain(csvMoney(m.amount))
            .text(label(QStringLiteral("cash.enum.payment."), enumName(m.paymentMode)))
            .text(m.reason)
            .text(m.externalRef)
            .text(label(QStringLiteral("cash.enum.movement_status."), enumName(m.status)))
            .text(origin);
        file.endRow();
    }
    co_return file.bytes();
}

// The register filter stands between the two dates, and `from` and `to` have the same type, so
// swapped dates still compile. The order is the same as that of `transfersUnchecked`.
QCoro::Task<QByteArray> CashReportServiceImpl::transfersCsv(CashActor actor,
                                                            std::optional<QDateTime> from,
                                                            std::optional<QString> registerId,
                                                            std::optional<QDateTime> to) {
    co_await _store.authorizeRead(actor);
    const QHash<QString, CashRegister> registers = co_await registersById();
    const QHash<QString, CashUser> users = co_await usersById();
    const QList<CashTransfer> rows =
        co_await transfersUnchecked(std::move(from), std::move(registerId), std::move(to));

    CsvFile file;
    headerRow(file, transferCsvKeys());
    for (const CashTransfer& t : rows) {
        // Sender and recipient are looked up separately in the user map, so one unknown user
        // leaves a single blank cell. The two gaps are kept apart: one goes with the declared
        // amount, the other with the amount counted at takeover.
        file.text(t.reference)
            .text(exportedRegister(registers, t.registerId))
            .text(exportedUser(users, t.fromUserId))
            .text(exportedUser(users, t.toUserId))
            .plain(dateText(t.requestedAt))
            .plain(csvMoney(t.theoreticalAmount))
            .plain(csvMoney(t.declaredAmount))
            .plain(csvMoney(t.declaredGap))
            .plain(csvMoney(t.countedAmount))
            .plain(csvMoney(t.handoverGap))
            .plain(dateText(t.decidedAt))
            .text(label(QStringLiteral("cash.enum.transfer."), enumName(t.status)))
            .text(transferComments(t))
            .text(t.gapResolution);
        file.endRow();
    }
    co_return file.bytes();
}

// Has no authorization call of its own because `reportDocument` makes it before reading anything.
// Keep that check there, or this path loses it too.
QCoro::Task<QByteArray> CashReportServiceImpl::reportPdf(CashActor actor,
                                                         CashReportRequest request) {
    const pdf::PdfDocument document = co_await reportDocument(actor, std::move(request));
    co_return document.toPdf();
}

// Returns the laid-out document instead of bytes, so a caller can use the pages without
// serializing them first.
QCoro::Task<pdf::PdfDocument> CashReportServiceImpl::reportDocument(CashActor actor,
                                                                    CashReportRequest request) {
    co_await _store.authorizeRead(actor);
    const QHash<QString, CashRegister> registers = co_await registersById();
    const QHash<QString, CashUser> users = co_await usersById();
    // The fields are copied, not moved: `from`, `registerId` and `to` are needed again for the
    // transfers and for the heading, and a moved-from value would make those disagree with the
    // session table.
    const SessionHistoryFilter history{
        .from = request.from, .registerId = request.registerId, .to = request.to};
    const QList<SessionRow> sessions = co_await historyUnchecked(history);
    const QList<CashTransfer> transfers =
        co_await transfersUnchecked(request.from, request.registerId, request.to);
    // Taken once, after the reads, so that all pages carry the same print time however long the
    // layout takes.
    const QDateTime printedAt = _store.now();

    // Refers into `request`, which is a by-value parameter and so lives in the coroutine frame
    // until the end. The lambda below can therefore capture it by reference, as it is not used
    // beyond this function.
    const QString& symbol = request.currencySymbol;
    // `signedValue` is passed as true only for the gap columns, where the sign tells a surplus
    // from a shortage; other amounts use the default.
    auto money = [&symbol](const std::optional<qint64>& minor, bool signedValue = false) {
        return cash_report::pdfMoney(minor, symbol, signedValue);
    };

    QList<QList<pdf::TableCell>> sessionRows;
    for (const SessionRow& row : sessions) {
        const CashSession& s = row.session;
        // Twelve cells, in the order of the keys given to `reportTable` further down. The opening
        // kind, the gap reason and the two neighbouring transfers appear only in the CSV.
        sessionRows.append(QList<pdf::TableCell>{
            reportCell(s.reference), reportCell(exportedRegister(registers, s.registerId)),
            reportCell(s.cashierName), reportCell(dateText(s.openedAt)),
            reportCell(dateText(s.endedAt)), reportCell(money(row.totals.opening)),
            reportCell(money(row.totals.cashIn)), reportCell(money(row.totals.cashOut)),
            reportCell(money(row.theoretical())), reportCell(money(row.counted())),
            reportCell(money(row.gap(), true)),
            reportCell(label(QStringLiteral("cash.enum.session."), enumName(s.status)))});
    }
    QList<QList<pdf::TableCell>> transferRows;
    for (const CashTransfer& t : transfers) {
        // Eleven cells for the second table; the decision date, the comments and the gap
        // resolution are left to the CSV.
        transferRows.append(QList<pdf::TableCell>{
            reportCell(t.reference), reportCell(exportedRegister(registers, t.registerId)),
            reportCell(exportedUser(users, t.fromUserId)),
            reportCell(exportedUser(users, t.toUserId)), reportCell(dateText(t.requestedAt)),
            reportCell(money(t.theoreticalAmount)), reportCell(money(t.declaredAmount)),
            reportCell(money(t.declaredGap, true)), reportCell(money(t.countedAmount)),
            reportCell(money(t.handoverGap, true)),
            reportCell(label(QStringLiteral("cash.enum.transfer."), enumName(t.status)))});
    }

    // Stays absent when no register was chosen, and also when the chosen id is unknown, so the
    // heading cannot tell these cases apart. A code "R1" with the name "Bar" gives "R1 Bar".
    std::optional<QString> registerLabel;
    if (request.registerId) {
        const auto chosen = registers.constFind(*request.registerId);
        if (chosen != registers.cend()) registerLabel = chosen->code + u' ' + chosen->name;
    }
    const QString heading =
        cash_report::headingLine(request.heading, registerLabel, request.from, request.to);
    const QString title = translate(QStringLiteral("cash.pdf.title"));
    // Only a base for other sizes: each use below replaces the 10 through `withSize`, so changing
    // it here has no effect on the page.
    const pdf::TextStyle bold = reportStyle(10, true);

    pdf::Flow flow(landscapeA4());
    flow.setHeader(pdf::column(
        {pdf::text(title, bold.withSize(16)), pdf::text(heading, reportStyle(9)), pdf::spacer(8)}));
    const QString printed = dateText(printedAt);
    // A callback, because page number and page count differ from page to page or are known only
    // once the content is laid out. The date is captured by value, so the stored callback does not
    // depend on a local variable.
    flow.setFooter([printed](const pdf::PageContext& page) {
        return pdf::text(translate(QStringLiteral("cash.pdf.footer"),
                                   {{QStringLiteral("date"), printed},
                                    {QStringLiteral("page"), QString::number(page.page)},
                                    {QStringLiteral("pages"), QString::number(page.pages)}}),
                         reportStyle(7), pdf::HAlign::right);
    });
    flow.add(pdf::text(translate(QStringLiteral("cash.pdf.sessions")), bold.withSize(11)));
    flow.add(pdf::spacer(4));
    // The keys are written out here because `sessionCsvKeys` has four more columns than this
    // table. The rows are moved in, so `sessionRows` must not be read afterwards.
    flow.add(reportTable(
        {QStringLiteral("session"), QStringLiteral("register"), QStringLiteral("cashier"),
         QStringLiteral("start"), QStringLiteral("end"), QStringLiteral("opening"),
         QStringLiteral("inflows"), QStringLiteral("outflows"), QStringLiteral("theoretical"),
         QStringLiteral("counted"), QStringLiteral("gap"), QStringLiteral("status")},
        std::move(sessionRows)));
    flow.add(pdf::spacer(12));
    flow.add(pdf::text(translate(QStringLiteral("cash.pdf.transfers")), bold.withSize(11)));
    flow.add(pdf::spacer(4));
    flow.add(reportTable(
        {QStringLiteral("reference"), QStringLiteral("register"), QStringLiteral("from"),
         QStringLiteral("to"), QStringLiteral("requested_at"), QStringLiteral("theoretical"),
         QStringLiteral("declared"), QStringLiteral("declared_gap"), QStringLiteral("counted_in"),
         QStringLiteral("handover_gap"), QStringLiteral("status")},
        std::move(transferRows)));
    // Comes after the header, the footer and all blocks are in place, since it turns the flow into
    // pages; a block added later would not be in this document.
    pdf::PdfDocument document = flow.layout();
    document.setTitle(title);
    co_return document;
}

}  // namespace kordavel
