/*
 * Turns document values into what the list cells show: dates, amounts and partners become text,
 * statuses become tones, and documentCell answers a table role from such a text and tone. These
 * functions keep no state between calls. printDocumentPdf stands apart: it waits for the built
 * document, then lends it to the print dialog through a painter.
 */
#include "apps/core/my_documents/application/document_list_support.h"

#include "apps/core/my_documents/application/sales_journal_state.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/seams/print_dialog.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/pdf/layout/pdf_layout.h"

#include <QFont>
#include <QLabel>
#include <QPrinter>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

QString documentListDate(const std::optional<QDateTime>& date) {
    if (!date || !date->isValid()) return QString();
    // The day is the local one: 23:30 UTC on 31 May 2024 reads 01/06/2024 at UTC+2.
    return date->toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QString documentListAmount(const Decimal& amount) {
    return salesJournalTwoDecimals(amount);
}

QString documentListPartner(const PartnerData* partner) {
    if (!partner) return QString();
    return partner->displayName();
}

StatusTone orderProgressTone(OrderProgress progress) {
    switch (progress) {
        case OrderProgress::draft:
            return StatusTone::neutral;
        case OrderProgress::confirmed:
            return StatusTone::info;
        case OrderProgress::toDeliver:
        case OrderProgress::partiallyDelivered:
            return StatusTone::warning;
        case OrderProgress::delivered:
        case OrderProgress::completed:
            return StatusTone::success;
        case OrderProgress::canceled:
            return StatusTone::danger;
    }
    // Reached by a value that none of the cases names; with no default label, a compiler can still
    // warn when a new enumerator is left out.
    return StatusTone::neutral;
}

StatusTone orderStatusTone(OrderStatus status) {
    switch (status) {
        case OrderStatus::draft:
            return StatusTone::neutral;
        case OrderStatus::confirmed:
            return StatusTone::info;
        case OrderStatus::blocked:
            return StatusTone::warning;
        case OrderStatus::canceled:
            return StatusTone::danger;
    }
    return StatusTone::neutral;
}

StatusTone invoiceStatusTone(InvoiceStatus status) {
    switch (status) {
        case InvoiceStatus::draft:
            return StatusTone::neutral;
        case InvoiceStatus::confirmed:
            return StatusTone::info;
        case InvoiceStatus::partiallyPaid:
            return StatusTone::warning;
        case InvoiceStatus::paid:
            return StatusTone::success;
        case InvoiceStatus::canceled:
            return StatusTone::danger;
    }
    return StatusTone::neutral;
}

StatusTone ticketStatusTone(TicketStatus status) {
    // Every status but canceled counts as success, including one added later.
    return status == TicketStatus::canceled ? StatusTone::danger : StatusTone::success;
}

QVariant documentCell(int role, const QString& text, bool bold, std::optional<StatusTone> tone) {
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return text;
    if (role == Qt::FontRole && bold) {
        QFont font;
        font.setBold(true);
        return font;
    }
    if (role == Qt::ForegroundRole && tone) return statusToneText(*tone);
    // An invalid QVariant leaves the role to the view's default, as for the font of a cell that is
    // not bold.
    return {};
}

QCoro::Task<void> printDocumentPdf(PrintDialog& dialog, QWidget* parent,
                                   QCoro::Task<pdf::PdfDocument> build, QString name) {
    // Shared, because a std::function must be copyable and the dialog may copy it: each copy then
    // paints the same document, which lives as long as the last of them.
    auto document = std::make_shared<pdf::PdfDocument>(co_await std::move(build));
    const PrintDialog::Painter paint = [document](QPrinter& printer) { document->paint(printer); };
    const bool printed = co_await dialog.print(parent, name, paint);
    Q_UNUSED(printed);
}

}  // namespace kordavel
