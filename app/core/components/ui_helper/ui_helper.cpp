#include "core/components/ui_helper/ui_helper.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <deque>
#include <utility>

namespace kordavel {

namespace {

struct Messenger {
    QPointer<QWidget> host;
    QPointer<QLabel> bar;
    std::deque<std::pair<QString, int>> waiting;
};

Messenger& messenger() {
    static Messenger m;
    return m;
}

void place(QLabel* bar) {
    QWidget* host = bar->parentWidget();
    bar->adjustSize();
    const int width = qMin(host->width() - 32, qMax(bar->sizeHint().width() + 32, 280));
    bar->setFixedWidth(qMax(width, 0));
    bar->adjustSize();
    bar->move((host->width() - bar->width()) / 2, host->height() - bar->height() - 16);
    bar->raise();
}

void showNext() {
    Messenger& m = messenger();
    if (!m.host || m.bar || m.waiting.empty()) return;
    auto [text, duration] = m.waiting.front();
    m.waiting.pop_front();
    auto* bar = new QLabel(text, m.host);
    bar->setObjectName(QStringLiteral("snack_bar"));
    bar->setWordWrap(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->setStyleSheet(
        QStringLiteral("QLabel#snack_bar { background: #323232; color: white; padding: 12px; "
                       "border-radius: 4px; }"));
    place(bar);
    bar->show();
    m.bar = bar;
    QTimer::singleShot(duration, bar, [bar] {
        bar->deleteLater();
        messenger().bar = nullptr;
        QTimer::singleShot(0, [] { showNext(); });
    });
}

}  // namespace

void UIHelper::showSnackBar(const QString& message, int durationMs) {
    messenger().waiting.emplace_back(message, durationMs);
    showNext();
}

void UIHelper::setScaffoldMessenger(QWidget* host) {
    Messenger& m = messenger();
    if (m.bar) m.bar->deleteLater();
    m.bar = nullptr;
    m.host = host;
    showNext();
}

QWidget* UIHelper::scaffoldMessenger() {
    return messenger().host;
}

QString UIHelper::currentSnackBar() {
    return messenger().bar ? messenger().bar->text() : QString();
}

}  // namespace kordavel
