/*
 * Turns a computed tax declaration into widgets: a filling aid for a chosen year, a gauge and a
 * dashboard warning. The report and the banner each hold a shared async value, obtained from the
 * declarations provider, whose changed signal leads back to their render method. A new year,
 * estimate or company drops the old value's connections, watches another value and renders at
 * once. In the report, render swaps a busy view, an error or the declaration into one slot, and
 * the estimate field stays alive between two slots that are refilled. Figures come ready from the
 * model, and the code here formats them and picks texts and colours.
 */
#include "apps/core/financials/presentation/ifu_report.h"

#include "apps/core/financials/application/tax_declaration_providers.h"
#include "apps/core/financials/components/fin_format.h"
#include "apps/core/financials/components/report_frame.h"
#include "apps/core/financials/presentation/accounting_reports.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/app_icons.h"
#include "core/components/images/current_company_holder.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/pdf/ifu_pdf_builder.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kordavel {

namespace ifu_view {

// A turnover of 41 000 000 against a threshold of 50 000 000 gives 4 100 000 000 / 50 000 000 =
// 82, so "82" for 0 places and "82.0" for 1. The quotient is taken with 12 places first and
// rounded afterwards. The result is not capped, so it may pass 100.
QString usagePercent(const IfuDeclarationModel& declaration, int places) {
    // A zero threshold cannot divide; the answer is then a fixed zero, with one decimal unless no
    // places are asked for.
    if (declaration.threshold().isZero())
        return places == 0 ? QStringLiteral("0") : QStringLiteral("0.0");
    const Decimal percent =
        (declaration.turnover() * Decimal(100)).divide(declaration.threshold(), 12).round(places);
    QString text = percent.toString();
    // The decimal's text may carry fewer places than asked for; "82" becomes "82." and then
    // "82.0", so the gauge's text keeps a steady form.
    if (places > 0) {
        if (!text.contains(u'.')) text += u'.';
        while (text.size() - text.indexOf(u'.') - 1 < places) text += u'0';
    }
    return text;
}

// Empty and unreadable texts both give no value, so a caller cannot tell a cleared field from a
// mistyped one.
std::optional<Decimal> estimateOf(const QString& text) {
    QString compact = text.trimmed();
    compact.remove(u' ');
    // The no-break space and the narrow no-break space are what French number formatting puts
    // between thousands; without these two removals a pasted "1 250 000" could fail to parse
    // although it looks right.
    compact.remove(QChar(0x00A0));
    compact.remove(QChar(0x202F));
    if (compact.isEmpty()) return std::nullopt;
    return Decimal::tryParse(compact);
}

// 2025 gives 2025, 2024, 2023, 2022, 2021. The current year must stay first, since a freshly
// filled combo box selects its first item and the report starts on that year.
QList<int> yearChoices(int currentYear) {
    return {currentYear, currentYear - 1, currentYear - 2, currentYear - 3, currentYear - 4};
}

}  // namespace ifu_view

namespace {

// Room between the declaration's figures and the scroll bar beside them, on the bar's side: the
// bar sits at the end of the reading direction.
class ScrollBarRoom : public QObject {
  public:
    // Being a child of the content, the filter is deleted with it. The margins are set once here
    // because a direction change event comes only when the direction changes later.
    ScrollBarRoom(QWidget* content, QLayout* layout) : QObject(content), _layout(layout) {
        place(content);
        content->installEventFilter(this);
    }
    // The filter is installed on the content widget alone, which is what the cast relies on.
    // Returning false lets the widget still handle the event itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange) place(static_cast<QWidget*>(watched));
        return false;
    }

  private:
    void place(QWidget* content) {
        constexpr int kRoom = 12;
        // Margins are given as left, top, right, bottom: the 12 goes to the left in a
        // right-to-left layout and to the right otherwise.
        const bool rtl = content->layoutDirection() == Qt::RightToLeft;
        _layout->setContentsMargins(rtl ? kRoom : 0, 0, rtl ? 0 : kRoom, 0);
    }
    QLayout* _layout;
};

// The pointer is not kept, because the content widget owns the new object.
void keepClearOfScrollBar(QWidget* content, QLayout* layout) {
    new ScrollBarRoom(content, layout);
}

// Exceeded is tested first, so it wins when both flags are set.
QColor gaugeColour(bool exceeded, bool warning) {
    if (exceeded) return AppThemeData::themeFor(AppColors::isDarkMode()).scheme.error;
    if (warning) return AppColors::warning();
    return AppColors::primary();
}

void ifuSection(QVBoxLayout* column, const QString& text, const QString& name) {
    column->addSpacing(16);
    QLabel* title = report::label(text, 14, QFont::Bold, name);
    title->setWordWrap(true);
    report::tint(title, AppColors::primary());
    column->addWidget(title);
    column->addWidget(report::divider(9));
}

}  // namespace

// ---- Gauge -----------------------------------------------------------------------------------

ThresholdGauge::ThresholdGauge(const IfuDeclarationModel& d, QWidget* parent)
    : QWidget(parent),
      _exceeded(d.thresholdExceeded()),
      _warning(d.thresholdWarning()),
      _fill(qBound(0.0, d.thresholdUsage(), 1.0)) {
    // The flags and the fill are copied from the declaration once, so a gauge never follows a
    // later change; the report builds a new one at each render. The fill is held between 0 and 1
    // while the text is not: at 120 % of the threshold the text says 120.0 and the bar is just
    // full.
    setObjectName(QStringLiteral("ifu_gauge"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    QLabel* text = report::label(
        translate(QStringLiteral("ifu.gauge"), {{"turnover", display::money(d.turnover())},
                                                {"threshold", display::money(d.threshold())},
                                                {"percent", ifu_view::usagePercent(d, 1)}}),
        14, QFont::Normal, QStringLiteral("ifu_gauge_text"), this);
    text->setWordWrap(true);
    column->addWidget(text);
    // An empty widget that only reserves 8 pixels of height in the layout; paintEvent draws the
    // bar over its place.
    _bar = new QWidget(this);
    _bar->setObjectName(QStringLiteral("ifu_gauge_bar"));
    _bar->setFixedHeight(8);
    column->addWidget(_bar);
    // The line appears on the warning flag alone; the exceeded flag merely chooses its wording.
    if (_warning) {
        QLabel* warning =
            report::label(translate(_exceeded ? QStringLiteral("ifu.exceeded")
                                              : QStringLiteral("ifu.warning_80")),
                          14, QFont::DemiBold, QStringLiteral("ifu_gauge_warning"), this);
        warning->setWordWrap(true);
        report::tint(warning, colour());
        column->addWidget(warning);
    }
}

QColor ThresholdGauge::colour() const {
    return gaugeColour(_exceeded, _warning);
}

void ThresholdGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The bar is a direct child, so its geometry is already in the coordinates this painter uses.
    const QRectF bar = _bar->geometry();
    QPainterPath track;
    track.addRoundedRect(bar, 4, 4);
    painter.fillPath(track, AppColors::surfaceMuted());
    // With nothing to fill, the muted track stands alone.
    if (_fill <= 0) return;
    QRectF filled = bar;
    filled.setWidth(bar.width() * _fill);
    // The filled part starts where reading starts. A bar 200 wide with a fill of 0.82 gets a part
    // 164 wide, which is moved against the right edge in a right-to-left layout, its width
    // unchanged.
    if (layoutDirection() == Qt::RightToLeft) filled.moveRight(bar.right());
    QPainterPath done;
    done.addRoundedRect(filled, 4, 4);
    painter.fillPath(done, colour());
}

// ---- Report ----------------------------------------------------------------------------------

IfuReport::IfuReport(TaxDeclarationProviders& providers, ScreenServices& services, DeviceSize size,
                     QWidget* parent)
    : QWidget(parent),
      _providers(providers),
      _services(services),
      _size(size),
      _year(services.seams.clock.now().toLocalTime().date().year()) {
    auto* outer = new QVBoxLayout(this);
    const int pad = reportPadding(size);
    outer->setContentsMargins(pad, pad, pad, pad);
    QFrame* card = report::card(16, this);
    outer->addWidget(card);
    // The cast relies on report::card giving the card a vertical box layout; another kind of
    // layout there would break every use of this column.
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    _years = new QComboBox(this);
    _years->setObjectName(QStringLiteral("ifu_year"));
    // The year goes along as item data, so the handler reads a number and not the displayed text.
    for (int year : ifu_view::yearChoices(_year)) _years->addItem(QString::number(year), year);
    // The activated signal comes from a user's choice, not from changes made in code. It also
    // comes when the same year is picked again, which then clears the estimate.
    connect(_years, &QComboBox::activated, this,
            [this](int index) { chooseYear(_years->itemData(index).toInt()); });
    _export = report::exportButton();
    connect(_export, &QPushButton::clicked, this, &IfuReport::exportPdf);
    QLabel* title = report::label(translate(QStringLiteral("ifu.page_title")), 18, QFont::Bold);
    title->setWordWrap(true);
    column->addWidget(new ReportHeader(title, {_years, _export}, size));
    column->addSpacing(8);
    QLabel* help = report::helpLine(translate(QStringLiteral("fin.fill_help")));
    column->addWidget(help);
    column->addWidget(report::divider(16));

    // The declaration's rows around the estimate line, which stays as the user typed it.
    _declaration = new QWidget;
    _declaration->setObjectName(QStringLiteral("ifu_declaration"));
    // render puts this same widget back after a busy or error view has taken its place, so it must
    // survive being replaced; the property marks it, and the scroll area below, as lasting.
    _declaration->setProperty("persistent", true);
    auto* rows = new QVBoxLayout(_declaration);
    rows->setSpacing(0);
    keepClearOfScrollBar(_declaration, rows);
    // Two slots enclose the estimate line. render refills them with new rows, and the field
    // between them keeps its text because it is not rebuilt.
    _top = new ReportSlot(_declaration);
    rows->addWidget(_top);
    auto* estimateLine = new QWidget(_declaration);
    auto* estimate = new QHBoxLayout(estimateLine);
    estimate->setContentsMargins(0, 4, 0, 4);
    estimate->setSpacing(8);
    auto* fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(2);
    _field = new QLineEdit(estimateLine);
    _field->setObjectName(QStringLiteral("ifu_estimate"));
    // This is a hint for on-screen keyboards and does not restrict what can be typed, so
    // estimateOf still has to cope with other text.
    _field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Enter and the compute button share one handler; typing alone changes no figure.
    connect(_field, &QLineEdit::returnPressed, this, &IfuReport::applyEstimate);
    _fieldHelp = report::label({}, 12, QFont::Normal, QStringLiteral("ifu_estimate_help"));
    _fieldHelp->setWordWrap(true);
    report::tint(_fieldHelp, AppColors::textSecondary());
    fieldColumn->addWidget(_field);
    fieldColumn->addWidget(_fieldHelp);
    estimate->addLayout(fieldColumn, 1);
    _compute = new QPushButton(estimateLine);
    _compute->setObjectName(QStringLiteral("ifu_compute"));
    _compute->setProperty("variant", "outlined");
    connect(_compute, &QPushButton::clicked, this, &IfuReport::applyEstimate);
    estimate->addWidget(_compute, 0, Qt::AlignTop);
    rows->addWidget(estimateLine);
    _bottom = new ReportSlot(_declaration);
    rows->addWidget(_bottom);
    rows->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ifu_scroll"));
    // The content takes the width of the viewport, so the word-wrapped labels break their lines
    // there.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(_declaration);
    scroll->setProperty("persistent", true);
    // The area has this report as parent but no layout place yet; left visible, it would appear
    // over the card before render hands it to the slot.
    scroll->hide();
    // From here the member means the scroll area, which is what render shows. The inner widget is
    // needed as the parent of the rows above, so this must stay after them.
    _declaration = scroll;
    _body = new ReportSlot(card);
    column->addWidget(_body, 1);
    followLanguage(this, [this, title, help] {
        title->setText(translate(QStringLiteral("ifu.page_title")));
        help->setText(translate(QStringLiteral("fin.fill_help")));
        _export->setText(translate(QStringLiteral("fin.export_pdf")));
        render();
    });
    // The first call sets _value, which render reads without a null check; nothing may render
    // before it.
    watch();
}

// Subscribes to the declaration of the current year and estimate. Callers must set both members
// first.
void IfuReport::watch() {
    // Must come before _value is replaced, while the old object is still at hand. Otherwise a late
    // result for the former year would trigger a render, and a value handed out twice would be
    // connected twice.
    if (_value) disconnect(_value.get(), nullptr, this, nullptr);
    _value = _providers.declarations().watch({_estimate, _year});
    connect(_value.get(), &AsyncValueBase::changed, this, &IfuReport::render);
    // The new value may already be loaded or still loading; its present state is shown without
    // waiting for a signal.
    render();
}

// A text that spells no number leaves _estimate empty, so the declaration is watched as if the
// field had been cleared.
void IfuReport::applyEstimate() {
    _estimate = ifu_view::estimateOf(_field->text());
    watch();
}

// An estimate belongs to the year it was typed for, so the member and the field's text are cleared
// together, before watch reads the member.
void IfuReport::chooseYear(int year) {
    _year = year;
    _estimate.reset();
    _field->clear();
    watch();
}

// Runs on each change of the value and of the language, which is why the translated texts of the
// lasting widgets are set here too. Loading is tested first, then a missing value, so the figures
// below are read only from a value that is present and settled.
void IfuReport::render() {
    const AsyncValueState<IfuDeclarationModel>& state = _value->state();
    // Export depends on a value being there, not on the loading flag.
    _export->setEnabled(state.value.has_value());
    _compute->setText(translate(QStringLiteral("ifu.compute")));
    _field->setPlaceholderText(translate(QStringLiteral("ifu.estimated_turnover")));
    _field->setAccessibleName(translate(QStringLiteral("ifu.estimated_turnover")));
    _years->setAccessibleName(translate(QStringLiteral("ifu.page_title")));
    if (state.loading) return _body->show(report::busy(QStringLiteral("fin_loading")));
    if (!state.value)
        return _body->show(report::centred(state.error, "ifu_error", AppColors::danger()));
    const IfuDeclarationModel& d = *state.value;
    // The help names the year before the chosen one and its turnover: for 2025 it speaks of 2024.
    _fieldHelp->setText(translate(
        QStringLiteral("ifu.estimated_default"),
        {{"year", QString::number(_year - 1)}, {"amount", display::money(d.previousTurnover())}}));
    // Both slots are filled before the declaration is put in the body, so it comes into view with
    // the new figures.
    _top->show(topRows(d));
    _bottom->show(bottomRows(d));
    _body->show(_declaration);
}

// Builds the rows above the estimate line, as a new widget at each render. It ends with the G12
// heading on purpose of order: the estimate field follows directly beneath it in the layout.
QWidget* IfuReport::topRows(const IfuDeclarationModel& d) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* activity = report::label(
        translate(QStringLiteral("ifu.activity_minimum"),
                  {{"activity", label(d.activity())}, {"amount", display::money(d.minimumTax())}}),
        14, QFont::Normal, QStringLiteral("ifu_activity"));
    activity->setWordWrap(true);
    column->addWidget(activity);
    ifuSection(column, translate(QStringLiteral("ifu.threshold_section")),
               QStringLiteral("ifu_threshold_section"));
    column->addWidget(new ThresholdGauge(d));
    ifuSection(column,
               translate(QStringLiteral("ifu.g12_section"), {{"date", fin::date(d.g12Deadline())}}),
               QStringLiteral("ifu_g12_section"));
    return box;
}

// Builds the rows below the estimate line: the rest of the G12, which continues the heading that
// closes topRows, then the G12 bis.
QWidget* IfuReport::bottomRows(const IfuDeclarationModel& d) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString minimum = translate(QStringLiteral("ifu.minimum_suffix"));
    column->addWidget(report::figureRow(translate(QStringLiteral("ifu.estimated_used")),
                                        fin::frenchMoney(d.forecastTurnover()),
                                        QStringLiteral("ifu_estimated_used"), false));
    column->addWidget(report::figureRow(translate(QStringLiteral("ifu.rate")),
                                        fin::amount(d.ratePercent()) + QStringLiteral(" %"),
                                        QStringLiteral("ifu_rate"), false));
    // The minimum suffix is decided here on the forecast turnover, and for the final tax further
    // down on the actual one, so one of the two rows can carry it without the other.
    column->addWidget(
        report::figureRow(translate(QStringLiteral("ifu.due")) +
                              (d.minimumApplies(d.forecastTurnover()) ? minimum : QString()),
                          fin::frenchMoney(d.g12Tax()), QStringLiteral("ifu_due"), true));
    // Numbers the rows in schedule order from 0, which gives the names ifu_instalment_0,
    // ifu_instalment_1 and so on; an empty schedule adds no row.
    int i = 0;
    for (const IfuInstallment& installment : d.g12Schedule())
        column->addWidget(report::figureRow(
            QStringLiteral("   ") + translate(QStringLiteral("ifu.instalment"),
                                              {{"label", installment.label()},
                                               {"from", fin::date(installment.from())},
                                               {"to", fin::date(installment.to())}}),
            fin::frenchMoney(installment.amount()), QStringLiteral("ifu_instalment_%1").arg(i++),
            false));
    ifuSection(
        column,
        translate(QStringLiteral("ifu.g12bis_section"), {{"date", fin::date(d.g12BisDeadline())}}),
        QStringLiteral("ifu_g12bis_section"));
    column->addWidget(report::figureRow(translate(QStringLiteral("ifu.actual_turnover")),
                                        fin::frenchMoney(d.turnover()),
                                        QStringLiteral("ifu_actual"), false));
    column->addWidget(report::figureRow(translate(QStringLiteral("ifu.charges")),
                                        fin::frenchMoney(d.charges()),
                                        QStringLiteral("ifu_charges"), false));
    column->addWidget(report::figureRow(translate(QStringLiteral("ifu.net_income")),
                                        fin::frenchMoney(d.netIncome()), QStringLiteral("ifu_net"),
                                        false));
    column->addWidget(report::figureRow(translate(QStringLiteral("ifu.final")) +
                                            (d.minimumApplies(d.turnover()) ? minimum : QString()),
                                        fin::frenchMoney(d.g12BisTax()),
                                        QStringLiteral("ifu_final"), false));
    // The same G12 tax as in the due row above, repeated next to the final tax so that the
    // complement can be read against both.
    column->addWidget(report::figureRow(translate(QStringLiteral("ifu.already_due")),
                                        fin::frenchMoney(d.g12Tax()),
                                        QStringLiteral("ifu_already_due"), false));
    column->addWidget(report::divider(3, 1.5));
    column->addWidget(report::figureRow(translate(QStringLiteral("ifu.complement")),
                                        fin::frenchMoney(d.complement()),
                                        QStringLiteral("ifu_complement"), true));
    return box;
}

void IfuReport::exportPdf() {
    // The button is disabled without a value; this check keeps the dereference below valid however
    // the method is reached.
    if (!_value->state().value) return;
    // A copy, since choosing another year replaces _value while the document may still be in the
    // making.
    const IfuDeclarationModel declaration = *_value->state().value;
    CompanyService& companies = _services.companies;
    // The task captures the declaration and the company service but not this report. The captures
    // live in the lambda object, not in the coroutine, so that object must last until the task has
    // finished.
    report::exportPdf(this, _services.seams.print, IfuPdfBuilder::fileName(_year),
                      [&companies, declaration]() -> QCoro::Task<pdf::PdfDocument> {
                          // The builder is a local of the coroutine, so it stays alive across the
                          // co_await.
                          IfuPdfBuilder builder(companies);
                          co_return co_await builder.build(declaration);
                      });
}

// ---- Banner ----------------------------------------------------------------------------------

IfuThresholdBanner::IfuThresholdBanner(CurrentCompanyHolder& company,
                                       TaxDeclarationProviders& providers, Clock& clock,
                                       std::function<void()> openIfu, QWidget* parent)
    : QWidget(parent),
      _company(company),
      _providers(providers),
      _clock(clock),
      _open(std::move(openIfu)) {
    setObjectName(QStringLiteral("ifu_threshold_banner"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(&_company, &CurrentCompanyHolder::changed, this, &IfuThresholdBanner::follow);
    followLanguage(this, [this] { render(); });
    // Comes last because it renders at once, and render uses the layout created above without
    // checking for it.
    follow();
}

// Watches this year's declaration only for a loaded company under the IFU regime. In the other
// cases _value stays empty, which render takes as a reason to collapse.
void IfuThresholdBanner::follow() {
    const CurrentCompanyHolder::State& state = _company.state();
    const bool underIfu = state.company && state.company->taxRegime() == TaxRegime::ifu;
    if (_value) disconnect(_value.get(), nullptr, this, nullptr);
    _value.reset();
    if (underIfu && !state.loading) {
        // The banner passes no estimate, and the year is taken from the clock at each call.
        _value = _providers.declarations().watch(
            {std::nullopt, _clock.now().toLocalTime().date().year()});
        connect(_value.get(), &AsyncValueBase::changed, this, &IfuThresholdBanner::render);
    }
    render();
}

// Rebuilds the tile from nothing each time. _tile being set is what the painting, mouse and
// keyboard handlers take as the sign that the banner is shown.
void IfuThresholdBanner::render() {
    if (_tile) {
        // deleteLater leaves the old tile alive until the event loop runs, so it is hidden at
        // once. The pointer is cleared by hand because a QPointer empties only on the actual
        // deletion.
        _tile->hide();
        _tile->deleteLater();
        _tile = nullptr;
    }
    // Dropped first and granted again at the end, so a collapsed banner cannot be reached with the
    // Tab key.
    setFocusPolicy(Qt::NoFocus);
    const bool ready = _value && !_value->state().loading && _value->state().value;
    // The order of the tests matters: ready has to be true before the value is dereferenced.
    if (!ready || !_value->state().value->thresholdWarning()) {
        layout()->setContentsMargins(0, 0, 0, 0);
        setFixedHeight(0);
        update();
        return;
    }
    const IfuDeclarationModel& d = *_value->state().value;
    const bool exceeded = d.thresholdExceeded();
    // The warning flag is passed as true because the method has already returned without it. The
    // colour is kept for paintEvent.
    _colour = gaugeColour(exceeded, true);
    _tile = new QWidget(this);
    _tile->setObjectName(QStringLiteral("ifu_banner_tile"));
    auto* line = new QHBoxLayout(_tile);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(12);
    const QColor colour = _colour;
    line->addWidget(new IconView(
        AppIcon::errorOutline, 24, [colour] { return colour; }, _tile));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = report::label(translate(exceeded ? QStringLiteral("ifu.banner_exceeded")
                                                     : QStringLiteral("ifu.banner_near"),
                                            {{"percent", ifu_view::usagePercent(d, 0)}}),
                                  15, QFont::Bold, QStringLiteral("ifu_banner_title"), _tile);
    title->setWordWrap(true);
    report::tint(title, colour);
    QLabel* detail = report::label(translate(exceeded ? QStringLiteral("ifu.banner_exceeded_detail")
                                                      : QStringLiteral("ifu.banner_near_detail"),
                                             {{"turnover", display::money(d.turnover())},
                                              {"threshold", display::money(d.threshold())}}),
                                   13, QFont::Normal, QStringLiteral("ifu_banner_detail"), _tile);
    detail->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    // The chevron points towards the end of the reading direction.
    line->addWidget(report::label(
        layoutDirection() == Qt::RightToLeft ? QStringLiteral("‹") : QStringLiteral("›"), 20,
        QFont::Bold, {}, _tile));
    layout()->addWidget(_tile);
    // The 24 pixels below exist only while the tile is shown, so a collapsed banner leaves no gap
    // on the dashboard.
    layout()->setContentsMargins(0, 0, 0, 24);
    // setFixedHeight(0) set both the minimum and the maximum to 0; both have to be released or the
    // banner would stay invisible.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title->text());
    update();
}

// The banner paints the tile's background itself, a rounded shape in the warning colour at 8 %
// opacity. Using the tile's geometry leaves the bottom margin unpainted.
void IfuThresholdBanner::paintEvent(QPaintEvent*) {
    if (!_tile) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(_tile->geometry()), 12, 12);
    painter.fillPath(path, AppColors::withOpacity(_colour, 0.08));
}

// A left click counts when released on the tile, not in the margin below it. An empty callback is
// skipped, since calling one would throw.
void IfuThresholdBanner::mouseReleaseEvent(QMouseEvent* event) {
    if (_tile && event->button() == Qt::LeftButton &&
        _tile->geometry().contains(event->position().toPoint()) && _open)
        _open();
    QWidget::mouseReleaseEvent(event);
}

void IfuThresholdBanner::keyPressEvent(QKeyEvent* event) {
    if (_tile && _open &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_Space)) {
        // Returning here keeps the event accepted; other keys go to the base class, which lets
        // them pass on to the parent.
        _open();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* ifuPage(TaxDeclarationProviders& providers, ScreenServices& services) {
    // The lambda keeps references to the providers and the services, so both must outlive the
    // page.
    return new ReportPage(QStringLiteral("ifu"), 800,
                          [&providers, &services](DeviceSize size) -> QWidget* {
                              return new IfuReport(providers, services, size);
                          });
}

}  // namespace kordavel
