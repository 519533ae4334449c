#include "apps/core/cash/widgets/kept_rows.h"

#include <QMultiHash>
#include <QVBoxLayout>

namespace kordavel {

KeptRows::KeptRows(QWidget* parent) : QWidget(parent) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
}

void KeptRows::place(const QList<Row>& rows) {
    QMultiHash<QString, QWidget*> spare;
    spare.reserve(_shown.size());
    // Reversed so that take() hands back equal rows in their former order.
    for (auto it = _shown.crbegin(); it != _shown.crend(); ++it)
        spare.insert(it->first, it->second);
    QList<QPair<QString, QWidget*>> next;
    next.reserve(rows.size());
    for (const Row& row : rows) {
        QWidget* kept = nullptr;
        if (const auto found = spare.find(row.key); found != spare.end()) {
            kept = found.value();
            spare.erase(found);
        }
        next.append({row.key, kept});
    }
    // Deleted before the new ones are made, so that no search finds a row twice.
    for (QWidget* unused : std::as_const(spare)) delete unused;
    for (qsizetype i = 0; i < next.size(); ++i) {
        QWidget*& widget = next[i].second;
        if (!widget) {
            widget = rows[i].make();
            _column->insertWidget(int(i), widget);
            continue;
        }
        QLayoutItem* at = _column->itemAt(int(i));
        if (at && at->widget() == widget) continue;
        _column->removeWidget(widget);
        _column->insertWidget(int(i), widget);
    }
    _shown = std::move(next);
}

}  // namespace kordavel
