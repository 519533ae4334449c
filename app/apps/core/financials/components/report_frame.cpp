/*
 * Supplies the common frame of the financial reports: a page that builds its content for a device
 * size, a header that rearranges its actions, and small factories for labels, rows, cards and
 * messages. The factories return widgets that often have no parent yet, so the caller must put
 * them into a layout or give them one. Colours are read from the theme when a widget is built,
 * except for the rule, which reads its colour at each paint. PDF export runs as a detached
 * coroutine that builds the document, then passes a painter for it to the print dialog.
 */
#include "apps/core/financials/components/report_frame.h"

#include "core/components/basics/plain_label.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/components/errors/error_text.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/responsive/wide_content.h"
#include "core/components/seams/print_dialog.h"
#include "core/components/shell_icons/shell_icons.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

namespace {

QString sizeName(DeviceSize size) {
    switch (size) {
        case DeviceSize::mobile:
            return QStringLiteral("mobile");
        case DeviceSize::tablet:
            return QStringLiteral("tablet");
        case DeviceSize::desktop:
            break;
    }
    // Placed after the switch so that every path returns a value; the desktop case breaks out to
    // here.
    return QStringLiteral("desktop");
}

// A rule painted in the border colour at every paint.
class ReportRule : public QWidget {
  public:
    ReportRule(int height, double thickness) : _thickness(thickness) { setFixedHeight(height); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPen pen(AppColors::border());
        pen.setWidthF(_thickness);
        painter.setPen(pen);
        // Halved as a real number so that the line is centred in odd heights too: a height of 1
        // gives 0.5.
        const double y = height() / 2.0;
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
    }

  private:
    double _thickness;
};

}  // namespace

int reportPadding(DeviceSize size) {
    switch (size) {
        case DeviceSize::mobile:
            return 8;
        case DeviceSize::tablet:
            return 12;
        case DeviceSize::desktop:
            break;
    }
    return 18;
}

ReportHeader::ReportHeader(QWidget* title, QList<QWidget*> actions, DeviceSize size,
                           QWidget* parent)
    : QWidget(parent), _size(size) {
    setObjectName(QStringLiteral("report_header"));
    // The arrangement is chosen once, in the constructor; another size needs a new header. Adding
    // the title and actions to a layout makes them children of this header, or of the wrapping
    // widget on phones, so they are deleted with it.
    if (size == DeviceSize::mobile) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(title);
        if (!actions.isEmpty()) {
            column->addSpacing(10);
            // The actions get a widget of their own because the wrapping layout needs a host; the
            // column then treats them as one block beneath the title.
            auto* wrap = new QWidget(this);
            wrap->setObjectName(QStringLiteral("report_header_actions"));
            auto* flow = new FlowLayout(wrap, 8, 8);
            flow->setContentsMargins(0, 0, 0, 0);
            for (QWidget* action : actions) flow->addWidget(action);
            column->addWidget(wrap);
        }
        return;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(title, 1);
    for (QWidget* action : actions) row->addWidget(action, 0, Qt::AlignVCenter);
}

ReportPage::ReportPage(const QString& name, int desktopMinimum, Builder report, QWidget* parent)
    : QWidget(parent) {
    setObjectName(name + QStringLiteral("_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // One builder serves all three sizes, as the size arrives as its argument. It captures by
    // copy, so it does not depend on the constructor's arguments staying alive. The report
    // function must return a widget, since the result is named without a null check.
    const auto layout = [name, desktopMinimum, report](DeviceSize size) -> QWidget* {
        QWidget* built = report(size);
        // The name goes on the report itself, before any wrapping, so on desktops it identifies
        // the inner widget and not the WideContent around it.
        built->setObjectName(name + u'_' + sizeName(size));
        if (size != DeviceSize::desktop) return built;
        return new WideContent(desktopMinimum, built);
    };
    column->addWidget(new ResponsiveLayoutBuilder(layout, layout, layout, this));
}

namespace report {

QLabel* label(const QString& text, double size, QFont::Weight weight, const QString& name,
              QWidget* parent) {
    auto* label = new PlainLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (!name.isEmpty()) label->setObjectName(name);
    AppFonts::apply(label, size, weight);
    return label;
}

void tint(QLabel* label, const QColor& colour) {
    // Changes a copy of the palette and sets it back, so the label's other colour roles are kept.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QWidget* figureRow(const QString& label, const QString& value, const QString& name, bool bold,
                   const QColor& colour) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    // Qualified because the parameter named label hides the function here.
    QLabel* text = report::label(label, 14, bold ? QFont::Bold : QFont::Normal, name + "_label");
    text->setWordWrap(true);
    QLabel* figure = report::label(value, 14, bold ? QFont::Bold : QFont::Normal, name);
    figure->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // A default-constructed QColor is invalid and means that no colour was asked for; the figure
    // then keeps the palette's text colour.
    if (colour.isValid()) tint(figure, colour);
    // The label takes the spare width and wraps when it is long, while the figure gets no stretch
    // and stays on one line.
    line->addWidget(text, 1);
    line->addWidget(figure, 0);
    return row;
}

QLabel* helpLine(const QString& text) {
    QLabel* help = label(text, 11);
    help->setWordWrap(true);
    tint(help, AppColors::textSecondary());
    return help;
}

QWidget* centred(const QString& text, const QString& name, const QColor& colour) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    QLabel* message = label(text, 14, QFont::Normal, name, box);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    if (colour.isValid()) tint(message, colour);
    // Equal stretches above and below share the spare height, which keeps the message in the
    // middle.
    column->addStretch(1);
    column->addWidget(message);
    column->addStretch(1);
    return box;
}

QWidget* busy(const QString& name) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    auto* indicator = new BusyIndicator(32, {}, box);
    indicator->setObjectName(name);
    column->addStretch(1);
    column->addWidget(indicator, 0, Qt::AlignCenter);
    column->addStretch(1);
    return box;
}

QWidget* divider(int height, double thickness) {
    return new ReportRule(height, thickness);
}

QFrame* card(int padding, QWidget* parent) {
    auto* frame =
        new AppCard(nullptr, QMargins(padding, padding, padding, padding), std::nullopt, parent);
    frame->setObjectName(QStringLiteral("report_card"));
    // No spacing between the card's children, so any gap inside a card has to be added by whoever
    // fills it.
    frame->contentLayout()->setSpacing(0);
    return frame;
}

QPushButton* exportButton(QWidget* parent) {
    auto* button = new QPushButton(translate(QStringLiteral("fin.export_pdf")), parent);
    button->setObjectName(QStringLiteral("fin_export_pdf"));
    // The icon is drawn once, in the text colour that suits the primary colour at this moment; a
    // later change of theme needs a new button.
    button->setIcon(shellIcon(ShellIcon::document, AppColors::textOn(AppColors::primary()), 16));
    button->setAccessibleName(translate(QStringLiteral("fin.export_pdf")));
    return button;
}

void exportPdf(QWidget* owner, PrintDialog& print, QString fileName,
               std::function<QCoro::Task<pdf::PdfDocument>()> build) {
    // The owner may be destroyed while the document is being built; the guarded pointer then reads
    // null instead of dangling. The print dialog is captured by reference, so it must outlive the
    // export.
    QPointer<QWidget> parent(owner);
    startDetached(
        owner,
        [&print, parent, fileName, build]() -> QCoro::Task<void> {
            pdf::PdfDocument built = co_await build();
            // Held by a shared pointer so that copies of the painter refer to one document and
            // keep it alive as long as a painter exists.
            auto document = std::make_shared<pdf::PdfDocument>(std::move(built));
            // Named first: g++ 12 released the painter's copy of the document twice when it
            // was made inside the awaited call.
            PrintDialog::Painter paint = [document](QPrinter& printer) {
                document->paint(printer);
            };
            QCoro::Task<bool> printed = print.print(parent.data(), fileName, std::move(paint));
            // The returned bool is dropped, so a print that ends in false shows nothing; only a
            // failure that reaches the outcome below opens the snack bar.
            co_await std::move(printed);
        },
        QStringLiteral("Export PDF"),
        [](Outcome<void> outcome) {
            if (!outcome.ok())
                UIHelper::showErrorSnackBar(
                    errorText(outcome.failure(), QStringLiteral("Export PDF")));
        });
}

}  // namespace report

}  // namespace kordavel
