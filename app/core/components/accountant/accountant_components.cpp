/*
 * Colours and labels the status chip, formats timestamps, and runs two coroutine dialogs: one asks
 * for a note, the other shows an identity document. Both dialogs open without blocking and delete
 * themselves on close, while the coroutine waits on closed(). The note therefore travels through a
 * shared optional outside the dialog. The document is loaded before any window exists, then goes
 * either to the printer callback or to a zoomable picture view.
 */
#include "core/components/accountant/accountant_components.h"

#include "core/components/basics/app_icons.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace kordavel {

// Links and identity checks share one table. A status outside it gets the neutral secondary text
// colour, so a new back-end value still draws.
QColor LinkStatusChip::colourOf(const QString& status) {
    if (status == QLatin1String("verified") || status == QLatin1String("approved"))
        return AppColors::success();
    if (status == QLatin1String("submitted") || status == QLatin1String("pending") ||
        status == QLatin1String("awaiting_owner"))
        return AppColors::warning();
    if (status == QLatin1String("rejected") || status == QLatin1String("declined") ||
        status == QLatin1String("revoked"))
        return AppColors::danger();
    return AppColors::textSecondary();
}

namespace {

// A status the table does not know is shown as the back end sent it, never as a key.
QString statusText(const QString& status, bool identityCheck) {
    // The flag picks the table: "pending" is looked up as kyc.status.pending for an identity check
    // and as link.status.pending for a link.
    const QString key =
        (identityCheck ? QStringLiteral("kyc.status.") : QStringLiteral("link.status.")) + status;
    const QString text = translate(key);
    return text == key ? status : text;
}

}  // namespace

// The Pill base is built before the members, so status is still whole when its text is looked up
// and the colour functions copy it; it is moved into _status afterwards. The colours are
// functions, so each call asks AppColors afresh.
LinkStatusChip::LinkStatusChip(QString status, bool identityCheck, QWidget* parent)
    : Pill(statusText(status, identityCheck),
           Look{.text = [status] { return colourOf(status); },
                .fill = [status] { return AppColors::withOpacity(colourOf(status), 0.12); },
                .fontSize = 12,
                .weight = QFont::DemiBold,
                .radius = 12,
                .horizontalPadding = 10,
                .verticalPadding = 3},
           parent),
      _status(std::move(status)),
      _identityCheck(identityCheck) {
    setObjectName(QStringLiteral("link_status_chip"));
    // Starts again from the stored status, since the shown text cannot be turned back into a key.
    followLanguage(this, [this] { setText(statusText(_status, _identityCheck)); });
}

QString formatDateTime(const std::optional<QDateTime>& value) {
    if (!value || !value->isValid()) return QStringLiteral("—");
    // Date and time come from one local conversion, so they agree around midnight. 14:07 on 5
    // March 2024 gives "Mar 5, 2024 14:07" in English; other languages put the day first.
    const QDateTime local = value->toLocalTime();
    const QLocale locale;
    const QString datePattern = locale.language() == QLocale::English
                                    ? QStringLiteral("MMM d, yyyy")
                                    : QStringLiteral("d MMM yyyy");
    return locale.toString(local.date(), datePattern) + u' ' +
           locale.toString(local.time(), QStringLiteral("HH:mm"));
}

namespace {

// A note field where Enter confirms and Shift+Enter starts a new line.
class NoteField : public QPlainTextEdit {
  public:
    std::function<void()> onConfirm;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Key_Return is the main key and Key_Enter the one on the keypad. Returning without the
        // base call keeps the line break out of the note, even when onConfirm is not set.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & Qt::ShiftModifier)) {
            if (onConfirm) onConfirm();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

// A picture that the wheel zooms and a drag pans.
class ZoomableImage : public QGraphicsView {
  public:
    explicit ZoomableImage(const QImage& image) {
        setObjectName(QStringLiteral("kyc_image"));
        setScene(new QGraphicsScene(this));
        scene()->addPixmap(QPixmap::fromImage(image));
        setDragMode(QGraphicsView::ScrollHandDrag);
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        setRenderHint(QPainter::SmoothPixmapTransform);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
    }
    // The view is scaled but not rotated, so the horizontal factor of the transform is the zoom.
    double zoom() const { return transform().m11(); }

  protected:
    void wheelEvent(QWheelEvent* event) override {
        // 1.25 and 0.8 are reciprocals, so one step in and one step out restore the zoom. A step
        // that would leave the range 0.1 to 20 is dropped whole: from 17 a step in would give
        // 21.25, so nothing changes.
        const double factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
        const double next = zoom() * factor;
        if (next < 0.1 || next > 20) return;
        scale(factor, factor);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Plus)
            scale(1.25, 1.25);
        else if (event->key() == Qt::Key_Minus)
            scale(0.8, 0.8);
        else
            QGraphicsView::keyPressEvent(event);
    }
    void showEvent(QShowEvent* event) override {
        QGraphicsView::showEvent(event);
        // The fit waits for the show event, because the view has no settled size in the
        // constructor. Showing the view again fits again and replaces the user's zoom.
        fitInView(sceneRect(), Qt::KeepAspectRatio);
    }
};

}  // namespace

QCoro::Task<std::optional<QString>> askNote(QWidget* context, TextSource confirmLabel,
                                            TextSource message, TextSource title) {
    // Shared by the confirm action and this coroutine, because the dialog and its field may be
    // gone when the wait ends. It stays empty unless confirm runs, which tells a cancel from an
    // empty note.
    auto note = std::make_shared<std::optional<QString>>();
    auto* dialog = new AppDialog(context, std::move(title), true);
    dialog->setObjectName(QStringLiteral("note_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget;
    content->setFixedWidth(420);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* text = new ElidedLabel;
    text->setObjectName(QStringLiteral("note_message"));
    text->setMaxLines(0);
    column->addWidget(text);
    auto* field = new NoteField;
    field->setObjectName(QStringLiteral("note_field"));
    // Tab moves the focus on instead of being typed into the note.
    field->setTabChangesFocus(true);
    const int line = QFontMetrics(field->font()).lineSpacing();
    field->setFixedHeight(3 * line + 20);
    column->addWidget(field);
    dialog->setContent(content);
    dialog->addButton(DialogButton{.objectName = QStringLiteral("note_cancel"),
                                   .label = trText(QStringLiteral("common.cancel")),
                                   .isCancel = true});
    // One action serves both the button and Enter in the field. The text is read before finish,
    // while the field still exists.
    auto confirm = [note, field](AppDialog& d) {
        *note = field->toPlainText().trimmed();
        d.finish(QDialog::Accepted);
    };
    dialog->addButton(DialogButton{.objectName = QStringLiteral("note_confirm"),
                                   .label = confirmLabel,
                                   .kind = DialogButton::Kind::filled,
                                   .onPressed = confirm,
                                   .isDefault = true});
    field->onConfirm = [dialog, confirm] { confirm(*dialog); };
    auto retranslate = [text, field, message] {
        text->setText(message());
        field->setPlaceholderText(translate(QStringLiteral("common.note_optional")));
        field->setAccessibleName(field->placeholderText());
    };
    retranslate();
    followLanguage(dialog, retranslate);
    dialog->open();
    field->setFocus();
    co_await closed(dialog);
    std::optional<QString> result = *note;
    co_return result;
}

QCoro::Task<void> showKycDocument(QWidget* context, KycDocument document,
                                  std::function<QCoro::Task<QByteArray>()> loader,
                                  PdfPrinter printPdf) {
    // The caller's widget may be destroyed while the loader runs; the guarded pointer then turns
    // null and nothing is shown. A null context ends the same way, after the load.
    QPointer<QWidget> page(context);
    const QByteArray bytes = co_await loader();
    if (!page) co_return;
    if (document.mime() == QStringLiteral("application/pdf")) {
        QCoro::Task<void> printing = printPdf(bytes, document.fileName());
        co_await std::move(printing);
        co_return;
    }
    auto* dialog = new AppDialog(page, {}, true);
    dialog->setObjectName(QStringLiteral("kyc_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    auto* name = new ElidedLabel(document.fileName());
    name->setObjectName(QStringLiteral("kyc_file_name"));
    AppFonts::apply(name, 15, QFont::DemiBold);
    header->addWidget(name, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("kyc_close"));
    close->setIcon(appIcon(AppIcon::close, AppColors::textPrimary(), 20));
    close->setIconSize(QSize(20, 20));
    close->setAccessibleName(translate(QStringLiteral("common.close")));
    close->setToolTip(close->accessibleName());
    QObject::connect(close, &QToolButton::clicked, dialog,
                     [dialog] { dialog->finish(QDialog::Rejected); });
    header->addWidget(close);
    column->addLayout(header);
    // Whatever is not declared a PDF is tried as a picture, its format detected from the bytes.
    // Unreadable or empty bytes give a null image, and an error text takes the viewer's place.
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        ConsoleLogger(QStringLiteral("Images"))
            .error(QStringLiteral("The identity document could not be read as a picture: ") +
                   document.fileName());
        auto* error = new ElidedLabel(translate(QStringLiteral("image.unreadable")));
        error->setObjectName(QStringLiteral("kyc_unreadable"));
        error->setColour([] { return AppColors::danger(); });
        error->setAlignment(Qt::AlignCenter);
        error->setMinimumHeight(120);
        column->addWidget(error, 1);
    } else {
        auto* view = new ZoomableImage(image);
        view->setAccessibleName(document.fileName());
        view->setMinimumSize(480, 360);
        column->addWidget(view, 1);
    }
    dialog->setContent(content);
    // On the picture path no wait lies between the check of page and this use, so the pointer
    // still holds. The dialog takes four fifths of the window, at least 520 by 420: 1280 by 800
    // gives 1024 by 640.
    const QSize room = page->window()->size();
    dialog->resize(qMax(520, room.width() * 4 / 5), qMax(420, room.height() * 4 / 5));
    dialog->open();
    co_await closed(dialog);
}

}  // namespace kordavel
