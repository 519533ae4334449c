/*
 * Shows the numbered register of sales or purchases for one year, as a table or as phone tiles,
 * and exports it to PDF. The kind and year chosen in the header form the key with which watch()
 * asks the provider for a value; its changes lead to render(), which puts a busy, error or empty
 * notice or the view into the body. Both layouts read the same IfuRegisterModelView, whose rows
 * are ready-made text with the total as the last row. Because that text is already translated, a
 * language change has to refill the model as well as the labels.
 */
#include "apps/core/financials/presentation/ifu_register_report.h"

#include "apps/core/financials/application/tax_declaration_providers.h"
#include "apps/core/financials/components/fin_format.h"
#include "apps/core/financials/components/report_frame.h"
#include "apps/core/financials/presentation/accounting_reports.h"
#include "apps/core/financials/presentation/ifu_report.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/pdf/ifu_pdf_builder.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// A phone tile of the register: the number at the start, the partner over the date and
// reference, the amount at the end; the last row is the total, in bold.
class RegisterTileDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height is one line of each font plus 16, the 8 above and 8 below that paint() leaves
    // free. It does not depend on the index, which lets the list use uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), QFontMetrics(AppFonts::font(14)).height() +
                                              QFontMetrics(AppFonts::font(12)).height() + 16);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The cast requires the view to sit directly on an IfuRegisterModelView; a proxy model in
        // between would break it. Going through cells() gives the tile all five columns, although
        // a list view shows just one.
        const auto* model = static_cast<const IfuRegisterModelView*>(index.model());
        const QStringList cells = model->cells(index.row());
        // Relies on setRegister() appending the total after the entries.
        const bool total = index.row() == model->rowCount() - 1;
        painter->save();
        const QRect row = option.rect.adjusted(8, 0, -8, 0);
        // Rectangles below are laid out as for left to right and mirrored here for a right-to-left
        // language.
        const auto visual = [&](const QRect& r) {
            return QStyle::visualRect(option.direction, option.rect, r);
        };
        // AlignAbsolute marks the side as already resolved, so the painter does not mirror it a
        // second time.
        const int start =
            int(QStyle::visualAlignment(option.direction, Qt::AlignLeading | Qt::AlignVCenter) |
                Qt::AlignAbsolute);
        const int end =
            int(QStyle::visualAlignment(option.direction, Qt::AlignTrailing | Qt::AlignVCenter) |
                Qt::AlignAbsolute);
        const QFont strong = AppFonts::font(14, total ? QFont::Bold : QFont::DemiBold);
        // Measured in the font the amount is drawn with, plus a gap of 8. The texts beside it get
        // what is left, so a long partner name is cut short and not the amount.
        const int amountWidth = QFontMetrics(strong).horizontalAdvance(cells[4]) + 8;
        if (total) {
            painter->setPen(AppColors::border());
            painter->drawLine(option.rect.topLeft(), option.rect.topRight());
            painter->setFont(AppFonts::font(14, QFont::Bold));
            painter->setPen(AppColors::textPrimary());
            painter->drawText(
                visual(QRect(row.left(), row.top(), row.width() - amountWidth, row.height())),
                start, cells[3]);
        } else {
            painter->setFont(AppFonts::font(12));
            painter->setPen(AppColors::textMuted());
            painter->drawText(visual(QRect(row.left(), row.top(), 32, row.height())), start,
                              cells[0]);
            // The number takes 32 and a gap of 4 follows. In a row 300 wide with an amount width
            // of 80, the partner gets 300 - 36 - 80 = 184. In height, a tile of 56 puts this line
            // at 8 to 28 and the second one at 28 to 48.
            const QRect text(row.left() + 36, row.top() + 8, row.width() - 36 - amountWidth,
                             row.height() / 2 - 8);
            painter->setFont(AppFonts::font(14));
            painter->setPen(AppColors::textPrimary());
            painter->drawText(
                visual(text), start,
                painter->fontMetrics().elidedText(cells[3], Qt::ElideRight, text.width()));
            // An entry without a valid date has an empty cell, which is left out so that the line
            // does not start with a separator.
            QStringList subtitle;
            if (!cells[1].isEmpty()) subtitle << cells[1];
            subtitle << cells[2];
            painter->setFont(AppFonts::font(12));
            painter->setPen(AppColors::textSecondary());
            const QRect second(text.left(), row.top() + row.height() / 2, text.width(),
                               row.height() / 2 - 8);
            painter->drawText(
                visual(second), start,
                painter->fontMetrics().elidedText(subtitle.join(QStringLiteral(" · ")),
                                                  Qt::ElideRight, second.width()));
        }
        painter->setFont(strong);
        painter->setPen(AppColors::textPrimary());
        painter->drawText(
            visual(QRect(row.right() - amountWidth, row.top(), amountWidth, row.height())), end,
            cells[4]);
        painter->restore();
    }
};

// Checkable alone would let both segments be on; the exclusive button group in the constructor
// makes them a choice of one.
QPushButton* segment(const QString& name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setProperty("variant", "chip");
    button->setCheckable(true);
    return button;
}

}  // namespace

// Turns the register into text once, so that data() and paint() only look cells up. The cell order
// is number, date, reference, partner, amount, and the column numbers 3 and 4 used elsewhere
// depend on it.
void IfuRegisterModelView::setRegister(const IfuRegisterModel& reg) {
    beginResetModel();
    _sales = reg.sales();
    _rows.clear();
    int number = 0;
    for (const IfuRegisterEntry& entry : reg.entries()) {
        QString partner = entry.partnerName().value_or(QString());
        // A sale without a partner name is labelled as a counter sale; a purchase without one
        // keeps an empty cell.
        if (partner.isEmpty() && reg.sales())
            partner = translate(QStringLiteral("ifu_register.counter_sale"));
        _rows.append({QString::number(++number),
                      entry.date().isValid() ? fin::date(entry.date()) : QString(),
                      entry.reference(), partner, fin::twoDecimals(entry.amount())});
    }
    // The sum comes from the register itself and is not added up here. The row is appended for a
    // register without entries too, so rowCount() is then 1, which is why render() tests the
    // entries and not the model.
    _rows.append({QString(), QString(), QString(), translate(QStringLiteral("ifu_register.total")),
                  fin::twoDecimals(reg.total())});
    endResetModel();
}

// A valid parent has no children, as Qt expects of a flat table.
int IfuRegisterModelView::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

int IfuRegisterModelView::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

// value() gives an empty list for a row out of range, so a caller must pass an existing row before
// it indexes the cells.
QStringList IfuRegisterModelView::cells(int row) const {
    return _rows.value(row);
}

QVariant IfuRegisterModelView::data(const QModelIndex& index, int role) const {
    // Also covers the time before the first setRegister(), when there are no rows.
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const bool total = index.row() == _rows.size() - 1;
    switch (role) {
        case Qt::DisplayRole:
            return _rows[index.row()][index.column()];
        case Qt::TextAlignmentRole:
            return int(index.column() == 4 ? Qt::AlignTrailing | Qt::AlignVCenter
                                           : Qt::AlignLeading | Qt::AlignVCenter);
        case Qt::FontRole:
            return total ? AppFonts::font(14, QFont::Bold) : AppFonts::font(14);
        default:
            return {};
    }
}

// The heading of column 3 depends on the kind of register, so its place in the key table is left
// empty and it is handled before the lookup.
QVariant IfuRegisterModelView::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole)
        return int(section == 4 ? Qt::AlignTrailing | Qt::AlignVCenter
                                : Qt::AlignLeading | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    static const char* keys[] = {"ifu_register.no", "ifu_register.date", "ifu_register.reference",
                                 "", "ifu_register.amount"};
    if (section == 3)
        return translate(_sales ? QStringLiteral("ifu_register.customer")
                                : QStringLiteral("ifu_register.supplier"));
    return translate(QString::fromLatin1(keys[section]));
}

// The year starts as the current one in local time, taken from the injected clock. The layout is
// chosen once from the size given here, and the final watch() needs the model, view and body to
// exist.
IfuRegisterReport::IfuRegisterReport(TaxDeclarationProviders& providers, ScreenServices& services,
                                     DeviceSize size, QWidget* parent)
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
    auto* column = static_cast<QVBoxLayout*>(card->layout());

    auto* kinds = new QWidget(this);
    auto* kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(0, 0, 0, 0);
    kindRow->setSpacing(0);
    _salesButton = segment(QStringLiteral("ifu_register_sales"), kinds);
    _purchasesButton = segment(QStringLiteral("ifu_register_purchases"), kinds);
    auto* group = new QButtonGroup(kinds);
    group->setExclusive(true);
    group->addButton(_salesButton);
    group->addButton(_purchasesButton);
    _salesButton->setChecked(true);
    kindRow->addWidget(_salesButton);
    kindRow->addWidget(_purchasesButton);
    // clicked fires on user action and not on setChecked(), so render() can set the checked state
    // without starting another watch().
    connect(_salesButton, &QPushButton::clicked, this, [this] {
        _sales = true;
        watch();
    });
    connect(_purchasesButton, &QPushButton::clicked, this, [this] {
        _sales = false;
        watch();
    });
    _years = new QComboBox(this);
    _years->setObjectName(QStringLiteral("ifu_register_year"));
    for (int year : ifu_view::yearChoices(_year)) _years->addItem(QString::number(year), year);
    // activated likewise reports the user's choice only, not changes made from code.
    connect(_years, &QComboBox::activated, this, [this](int index) {
        _year = _years->itemData(index).toInt();
        watch();
    });
    _export = report::exportButton();
    connect(_export, &QPushButton::clicked, this, &IfuRegisterReport::exportPdf);
    QLabel* title =
        report::label(translate(QStringLiteral("ifu_register.page_title")), 18, QFont::Bold);
    title->setWordWrap(true);
    column->addWidget(new ReportHeader(title, {kinds, _years, _export}, size));
    column->addSpacing(8);
    QLabel* help = report::helpLine(translate(QStringLiteral("ifu_register.help")));
    column->addWidget(help);
    column->addWidget(report::divider(16));

    _model = new IfuRegisterModelView(this);
    if (size == DeviceSize::mobile) {
        auto* list = new QListView(this);
        list->setModel(_model);
        list->setItemDelegate(new RegisterTileDelegate(list));
        list->setUniformItemSizes(true);
        list->setFrameShape(QFrame::NoFrame);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        _view = list;
    } else {
        auto* table = new QTableView(this);
        table->setModel(_model);
        table->verticalHeader()->hide();
        // Stretches the columns first, then lets the number column shrink to its content; in the
        // reverse order the general call would override the single one. The model has to be set
        // before, since section 0 must exist.
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        table->setShowGrid(false);
        table->setFrameShape(QFrame::NoFrame);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        _view = table;
    }
    _view->setObjectName(QStringLiteral("ifu_register_view"));
    _view->setProperty("persistent", true);
    // One view is built and kept for the life of the report; it stays hidden until render() has
    // entries to show.
    _view->hide();
    _body = new ReportSlot(card);
    column->addWidget(_body, 1);
    followLanguage(this, [this, title, help] {
        title->setText(translate(QStringLiteral("ifu_register.page_title")));
        help->setText(translate(QStringLiteral("ifu_register.help")));
        _export->setText(translate(QStringLiteral("fin.export_pdf")));
        // The total label and the counter sale label sit in the model as translated text, so they
        // are rebuilt from the current value.
        if (_value && _value->state().value) _model->setRegister(*_value->state().value);
        render();
    });
    watch();
}

void IfuRegisterReport::watch() {
    // Without this, the register left behind would go on calling render(), and getting the same
    // object back would connect it twice.
    if (_value) disconnect(_value.get(), nullptr, this, nullptr);
    _value = _providers.registers().watch({_sales, _year});
    connect(_value.get(), &AsyncValueBase::changed, this, &IfuRegisterReport::render);
    // The value may already be there, in which case no change signal needs to come before it is
    // shown.
    if (_value->state().value) _model->setRegister(*_value->state().value);
    render();
}

// The order of the tests decides what is seen: loading wins over a value already held, then a
// missing value shows the error, then an empty register its notice. Export depends on the value
// alone, so it is also enabled for a register without entries.
void IfuRegisterReport::render() {
    _salesButton->setText(translate(QStringLiteral("ifu_register.sales")));
    _purchasesButton->setText(translate(QStringLiteral("ifu_register.purchases")));
    _salesButton->setChecked(_sales);
    _purchasesButton->setChecked(!_sales);
    _years->setAccessibleName(translate(QStringLiteral("ifu_register.date")));
    const AsyncValueState<IfuRegisterModel>& state = _value->state();
    _export->setEnabled(state.value.has_value());
    if (state.loading) return _body->show(report::busy(QStringLiteral("fin_loading")));
    if (!state.value)
        return _body->show(report::centred(state.error, "ifu_register_error", AppColors::danger()));
    if (state.value->entries().isEmpty())
        return _body->show(
            report::centred(translate(QStringLiteral("ifu_register.empty")), "ifu_register_empty"));
    _model->setRegister(*state.value);
    _body->show(_view);
}

void IfuRegisterReport::exportPdf() {
    if (!_value->state().value) return;
    // A copy, so the document is built from the register on screen at the click even if the user
    // changes the year or kind meanwhile.
    const IfuRegisterModel reg = *_value->state().value;
    CompanyService& companies = _services.companies;
    report::exportPdf(this, _services.seams.print, IfuRegisterPdfBuilder::fileName(_sales, _year),
                      [&companies, reg]() -> QCoro::Task<pdf::PdfDocument> {
                          // The builder lives inside the coroutine and so lasts until the awaited
                          // build is done.
                          IfuRegisterPdfBuilder builder(companies);
                          co_return co_await builder.build(reg);
                      });
}

// The page calls the factory with a device size to get its content. Providers and services are
// captured by reference and must outlive the page, which is returned without a parent for the
// caller to own.
QWidget* ifuRegisterPage(TaxDeclarationProviders& providers, ScreenServices& services) {
    return new ReportPage(QStringLiteral("ifu_register"), 900,
                          [&providers, &services](DeviceSize size) -> QWidget* {
                              return new IfuRegisterReport(providers, services, size);
                          });
}

}  // namespace kordavel
