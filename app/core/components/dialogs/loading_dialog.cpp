/*
 * Shows and hides a frameless please-wait box over a window. show records each dialog in one
 * shared list, and hide searches it from the end for a dialog with the same parent window, so
 * nested waits close newest first. The list holds guarded pointers, so a dialog destroyed in
 * another way leaves a null entry instead of a dangling one.
 */
#include "core/components/dialogs/loading_dialog.h"

#include "core/components/basics/text_views.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QList>
#include <QPainter>
#include <QPointer>

namespace kordavel {

namespace {

// The rounded box of the dialog.
class WaitBox : public QWidget {
  public:
    explicit WaitBox(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(24, 20, 28, 20);
        row->setSpacing(20);
        row->addWidget(new BusyIndicator(32, {}, this));
        auto* text = new ElidedLabel;
        text->setObjectName(QStringLiteral("loading_text"));
        AppFonts::apply(text, 18);
        row->addWidget(text);
        auto retranslate = [text] {
            text->setText(translate(QStringLiteral("generic_please_wait")));
        };
        retranslate();
        followLanguage(this, retranslate);
        followThemeMode(this);
    }

  protected:
    // The dialog around the box is transparent, so the box paints its own background, reading the
    // colour at each paint.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::surface());
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

QList<QPointer<AppDialog>>& openDialogs() {
    static QList<QPointer<AppDialog>> dialogs;
    return dialogs;
}

}  // namespace

AppDialog* LoadingDialog::show(QWidget* context) {
    // Not dismissible and without a cancel button, so Escape and the close button are ignored;
    // hide gets past that through finish. A null context gives a dialog without a parent, which
    // hide finds with a null context too.
    auto* dialog = new AppDialog(context ? context->window() : nullptr, {}, false);
    dialog->setObjectName(QStringLiteral("loading_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setWindowFlag(Qt::FramelessWindowHint);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: transparent; }"));
    dialog->setContent(new WaitBox(dialog));
    openDialogs().append(dialog);
    dialog->open();
    return dialog;
}

void LoadingDialog::hide(QWidget* context) {
    QWidget* window = context ? context->window() : nullptr;
    QList<QPointer<AppDialog>>& dialogs = openDialogs();
    // Must come before the loop, which uses each entry without a null check.
    dialogs.removeAll(nullptr);
    for (qsizetype i = dialogs.size() - 1; i >= 0; --i) {
        AppDialog* dialog = dialogs.at(i);
        if (dialog->parentWidget() != window) continue;
        // Taken off the list before it closes, so that code run by the close finds the list
        // already up to date.
        dialogs.removeAt(i);
        dialog->finish(QDialog::Accepted);
        return;
    }
}

}  // namespace kordavel
