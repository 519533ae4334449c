/*
 * Draws the two text blocks at the top of the sales document sheet: the user's company, and the
 * data of the open document. Both follow one pattern: empty the column of lines, then rebuild it
 * from current data, so a change of data or of language goes through the same path. The company
 * block draws a placeholder first, reads the company in the background and keeps the answer for
 * later redraws. The document block keeps no copy of its data: it reads the editor's state at each
 * redraw, which the editor's changed signal sets off, and a newly picked validity date goes back
 * through the editor.
 */
#include "apps/core/sales_editor/document_blocks.h"

#include "apps/core/sales_editor/order_provider.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/seams/date_picker.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/company/company_service.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Blank text counts as missing: "  " gives false just like an absent value, so no label with
// nothing after it is drawn.
bool filled(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty();
}

// Empties a column and the rows placed directly in it. A layout does not own the widgets it
// arranges, so they are removed separately from the layout items. The walk goes one row deep,
// which is enough for the validity row built in sync(); a row inside a row would need a deeper
// walk.
void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout())
            while (QLayoutItem* cell = inner->takeAt(0)) {
                if (QWidget* w = cell->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete cell;
            }
        if (QWidget* w = item->widget()) {
            // The widget lives on until the event loop runs, so it is hidden now to keep it from
            // showing under the new lines. Deferring the deletion also lets a rebuild start from a
            // signal of one of these widgets.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QLabel* line(QWidget* parent, const QString& text, const QString& name = {}) {
    auto* label = new PlainLabel(text, parent);
    if (!name.isEmpty()) label->setObjectName(name);
    label->setWordWrap(true);
    alignWithPage(label);
    return label;
}

// The time is made local before the day is taken from it: a stored 23:30 UTC on 4 March is 5 March
// for a user one hour ahead. The month's name follows the application's default locale.
QString longDate(const QDateTime& date) {
    return QLocale().toString(date.toLocalTime().date(), QStringLiteral("dd MMMM yyyy"));
}

}  // namespace

InvoiceHeader::InvoiceHeader(CompanyService& companies, DeviceSize size,
                             std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), _openSettings(std::move(openSettings)) {
    Q_UNUSED(size);
    setObjectName(QStringLiteral("document-header"));
    setCursor(Qt::PointingHandCursor);
    _lines = new QVBoxLayout(this);
    // Draws the placeholder title at once, so the block is not empty while the company is read. If
    // the read fails, this is what stays on the sheet.
    show(std::nullopt);
    startDetached(this, companies.getCompany(), QStringLiteral("Reading the company"),
                  [this](Outcome<std::optional<CompanyModel>> outcome) {
                      if (outcome.ok()) show(outcome.value());
                  });
}

void InvoiceHeader::changeEvent(QEvent* event) {
    // The texts are translated when the labels are made, so a new language needs a rebuild; the
    // kept company spares a second read.
    if (event->type() == QEvent::LanguageChange) show(_company);
    QWidget::changeEvent(event);
}

void InvoiceHeader::mouseReleaseEvent(QMouseEvent* event) {
    // The callback is optional: without one, a click does nothing beyond the default handling.
    if (event->button() == Qt::LeftButton && _openSettings) _openSettings();
    QWidget::mouseReleaseEvent(event);
}

// Rebuilds the block from the given company, or from none. The name hides QWidget::show() for this
// type, so making the widget itself visible has to go through the base class, for example
// QWidget::show().
void InvoiceHeader::show(const std::optional<CompanyModel>& company) {
    _company = company;
    clear(_lines);
    setToolTip(translate(QStringLiteral("doc.edit_company")));
    const std::optional<QString> name = company ? company->companyName() : std::nullopt;
    // A company without a usable name gets the same placeholder title as no company at all, but
    // its other lines still follow.
    QLabel* title = line(this, filled(name) ? *name : translate(QStringLiteral("doc.your_company")),
                         QStringLiteral("header-company"));
    AppFonts::apply(title, 18, QFont::Bold);
    _lines->addWidget(title);
    if (!company) return;
    if (company->address()) {
        const QString address = company->address()->toFormattedString();
        // An address can be present with no part filled in; its empty text would otherwise leave a
        // blank line.
        if (!address.isEmpty()) _lines->addWidget(line(this, address));
    }
    if (filled(company->phone()))
        _lines->addWidget(line(
            this, translate(QStringLiteral("doc.phone_line"), {{"value", *company->phone()}})));
    if (filled(company->email()))
        _lines->addWidget(line(
            this, translate(QStringLiteral("doc.email_line"), {{"value", *company->email()}})));
    // These three prefixes are fixed text and stay the same in each language, unlike the phone,
    // email and art lines.
    if (filled(company->nif()))
        _lines->addWidget(line(this, QStringLiteral("NIF : ") + *company->nif()));
    if (filled(company->nis()))
        _lines->addWidget(line(this, QStringLiteral("NIS : ") + *company->nis()));
    if (filled(company->rc()))
        _lines->addWidget(line(this, QStringLiteral("RC : ") + *company->rc()));
    if (filled(company->art()))
        _lines->addWidget(
            line(this, translate(QStringLiteral("doc.art_line"), {{"value", *company->art()}})));
}

InvoiceDetail::InvoiceDetail(OrderProvider& editor, DatePicker& dates, Clock& clock,
                             DeviceSize size, QWidget* parent)
    : QWidget(parent), _editor(editor), _dates(dates), _clock(clock) {
    setObjectName(QStringLiteral("document-details"));
    const int margin = size == DeviceSize::mobile ? 16 : 0;
    _lines = new QVBoxLayout(this);
    _lines->setContentsMargins(margin, 0, margin, 0);
    // The changed signal covers later changes; the direct call below fills the block for the first
    // time.
    connect(&editor, &OrderProvider::changed, this, &InvoiceDetail::sync);
    sync();
}

void InvoiceDetail::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) sync();
    QWidget::changeEvent(event);
}

// Rebuilds all the lines from the editor's state. The order of the calls is the order on the
// sheet.
void InvoiceDetail::sync() {
    clear(_lines);
    const OrderState& s = _editor.state();
    if (s.isLoading()) {
        _lines->addWidget(line(this, translate(QStringLiteral("common.loading")),
                               QStringLiteral("details-loading")));
        // While the document loads, the other lines are left out, so no half-read number or date
        // appears.
        return;
    }
    QLabel* title = line(this,
                         s.isQuote() ? translate(QStringLiteral("doc.quote_no"),
                                                 {{"ref", s.quoteRef().value_or(QString())}})
                                     : translate(QStringLiteral("doc.order_no"),
                                                 {{"ref", s.orderRef().value_or(QString())}}),
                         QStringLiteral("details-title"));
    AppFonts::apply(title, 18, QFont::Bold);
    _lines->addWidget(title);
    if (s.isQuote() && s.quoteOrderRef())
        _lines->addWidget(
            line(this, translate(QStringLiteral("quote.became"), {{"ref", *s.quoteOrderRef()}}),
                 QStringLiteral("details-became")));
    if (!s.isQuote() && s.quoteRef())
        _lines->addWidget(
            line(this, translate(QStringLiteral("doc.from_quote"), {{"ref", *s.quoteRef()}}),
                 QStringLiteral("details-from-quote")));
    if (s.isQuote()) {
        // A quote with no status yet counts as open. So when this is false a status is present,
        // which the lookup of its name further down relies on.
        const bool open = !s.quoteStatus() || s.quoteStatus() == QuoteStatus::open;
        // Only an open quote can expire. Moments are compared, not days: a quote valid until 14:30
        // counts as expired at 15:00 on that same day.
        const bool expired = open && s.validUntil() && *s.validUntil() < _clock.now();
        auto* row = new QHBoxLayout();
        QString text = s.validUntil() ? translate(QStringLiteral("doc.valid_until"),
                                                  {{"date", longDate(*s.validUntil())}})
                                      : translate(QStringLiteral("doc.valid_until_none"));
        if (expired) text += QStringLiteral("  ") + translate(QStringLiteral("doc.quote_expired"));
        if (!open)
            text += QStringLiteral("  ") +
                    translate(QStringLiteral("quote.standing.") + enumName(*s.quoteStatus()));
        QLabel* validity = line(this, text, QStringLiteral("details-validity"));
        if (expired) {
            QPalette palette = validity->palette();
            palette.setColor(QPalette::WindowText, AppColors::dangerText());
            validity->setPalette(palette);
        }
        row->addWidget(validity, 1);
        // The button is left out, not disabled, once the quote is no longer open or the document
        // is locked. A later sync() brings it back if that changes.
        if (open && !_editor.isLocked()) {
            auto* change = new QPushButton(QStringLiteral("…"), this);
            change->setObjectName(QStringLiteral("details-change-validity"));
            change->setToolTip(translate(QStringLiteral("doc.change_validity")));
            change->setAccessibleName(change->toolTip());
            connect(change, &QPushButton::clicked, this, &InvoiceDetail::changeValidity);
            row->addWidget(change);
        }
        _lines->addLayout(row);
    }
    if (_editor.isLocked())
        _lines->addWidget(line(this, translate(QStringLiteral("doc.tamsira_locked")),
                               QStringLiteral("details-locked")));
    _lines->addWidget(line(this,
                           translate(QStringLiteral("doc.date_line"),
                                     {{"date", longDate(s.orderDate().value_or(_clock.now()))}}),
                           QStringLiteral("details-date")));
    _lines->addWidget(
        line(this,
             translate(QStringLiteral("doc.payment_mode_line"),
                       {{"mode", s.paymentMode() ? label(*s.paymentMode()) : QStringLiteral("—")}}),
             QStringLiteral("details-payment-mode")));
}

void InvoiceDetail::changeValidity() {
    // Days as the user's calendar has them: a stored time reads back in UTC.
    const QDate today = _clock.now().toLocalTime().date();
    const QDate initial = _editor.state().validUntil().value_or(_clock.now()).toLocalTime().date();
    // The picker's range moves with the current year: during 2030 it runs from 1 January 2029 to 1
    // January 2032. The answer comes later, so nothing below waits for it.
    startDetached(this,
                  _dates.pickDate(this, translate(QStringLiteral("doc.change_validity")), initial,
                                  QDate(today.year() - 1, 1, 1), QDate(today.year() + 2, 1, 1)),
                  QStringLiteral("Choosing the validity date"),
                  [this](Outcome<std::optional<QDate>> outcome) {
                      if (!outcome.ok() || !outcome.value()) return;
                      // The validity is read again here because it may have changed while the
                      // picker was open. Only the day is replaced: a quote valid until 14:30 local
                      // time, moved to 20 March, becomes valid until 20 March at 14:30.
                      const QDateTime current =
                          _editor.state().validUntil().value_or(_clock.now()).toLocalTime();
                      _editor.setValidUntil(QDateTime(*outcome.value(), current.time()));
                  });
}

}  // namespace kordavel
