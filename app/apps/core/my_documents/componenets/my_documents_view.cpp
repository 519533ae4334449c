/*
 * Builds a static page in its constructor: a search field above two fixed rows, with a stretch
 * below them. Each row is a SampleRow frame around an AppCard, and the loop index decides the
 * row's texts, its extra amount column and whether a click on it does something. No state changes
 * after construction.
 */
#include "apps/core/my_documents/componenets/my_documents_view.h"

#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/design_system/design_system.h"
#include "core/components/list/list_icons.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <functional>

namespace kordavel {

namespace {

// Turns a left-button release into a call of the stored callback. A plain std::function takes the
// place of a signal, so the class needs no Q_OBJECT and can live in this anonymous namespace.
class SampleRow : public QFrame {
  public:
    SampleRow(std::function<void()> tapped, QWidget* parent)
        : QFrame(parent), _tapped(std::move(tapped)) {}

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The callback may be empty, as it is for row 0, and calling an empty std::function throws
        // std::bad_function_call.
        if (event->button() == Qt::LeftButton && _tapped) _tapped();
        QFrame::mouseReleaseEvent(event);
    }

  private:
    std::function<void()> _tapped;
};

// Makes a wrapping label with an object name it can be found by. With bold set it also gets size
// 14; otherwise no font is applied here.
QLabel* line(const QString& text, const QString& name, QWidget* parent, bool bold = false) {
    auto* label = new PlainLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    if (bold) AppFonts::apply(label, 14, QFont::Bold);
    return label;
}

}  // namespace

MyDocumentsView::MyDocumentsView(DeviceSize size, QWidget* parent) : QWidget(parent), _size(size) {
    setObjectName(QStringLiteral("my_documents_view"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("my_documents_search"));
    search->setPlaceholderText(QStringLiteral("Search documents..."));
    search->setAccessibleName(search->placeholderText());
    search->addAction(listIcon(ListIcon::search, AppColors::textSecondary()),
                      QLineEdit::LeadingPosition);
    column->addWidget(search);
    for (int row = 0; row < 2; ++row) {
        // Row 1 becomes "Fac/1/2024", the index replacing %1.
        const QString title =
            row == 0 ? QStringLiteral("Norvane") : QStringLiteral("Fac/%1/2024").arg(row);
        std::function<void()> tapped;
        // The title is captured by value because the local ends with this pass of the loop, while
        // the row lives on.
        if (row == 1)
            tapped = [title] { UIHelper::showSnackBar(QStringLiteral("Clicked on: ") + title); };
        auto* sample = new SampleRow(tapped, this);
        sample->setObjectName(QStringLiteral("my_documents_row_%1").arg(row));
        auto* card = new AppCard(nullptr, QMargins(14, 12, 14, 12), std::nullopt, sample);
        auto* frame = new QVBoxLayout(sample);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->addWidget(card);
        auto* rowLayout = new QHBoxLayout;
        card->contentLayout()->addLayout(rowLayout);
        rowLayout->addWidget(new IconView(
            AppIcon::addPhoto, 36, [] { return AppColors::textMuted(); }, card));
        auto* texts = new QVBoxLayout;
        texts->addWidget(line(title, QStringLiteral("my_documents_title_%1").arg(row), card, true));
        if (row == 0) {
            texts->addWidget(line(QStringLiteral("facture: Fac/02/2024"),
                                  QStringLiteral("my_documents_subtitle_0"), card));
            QLabel* overdue = line(QStringLiteral("Over due"),
                                   QStringLiteral("my_documents_overdue"), card, true);
            // The palette is copied, changed in one role and set back, so the label's other
            // colours stay as they were.
            QPalette red = overdue->palette();
            red.setColor(QPalette::WindowText, AppColors::danger());
            overdue->setPalette(red);
            texts->addWidget(overdue);
        } else {
            texts->addWidget(line(QStringLiteral("Body text for whatever you'd like to say. Add "
                                                 "main takeaway points, quotes, anecdotes, or "
                                                 "even a very very short story."),
                                  QStringLiteral("my_documents_subtitle_1"), card));
        }
        // Stretch 1 gives the texts the spare width, which pushes row 0's amount and date to the
        // far edge.
        rowLayout->addLayout(texts, 1);
        if (row == 0) {
            auto* trailing = new QVBoxLayout;
            trailing->addWidget(line(QStringLiteral("3450.0 DZD"),
                                     QStringLiteral("my_documents_amount"), card, true),
                                0, Qt::AlignTrailing);
            trailing->addWidget(
                line(QStringLiteral("10/10/2024"), QStringLiteral("my_documents_date"), card), 0,
                Qt::AlignTrailing);
            rowLayout->addLayout(trailing);
        }
        column->addWidget(sample);
    }
    // Takes the leftover height, so the rows stay together at the top.
    column->addStretch(1);
}

}  // namespace kordavel
