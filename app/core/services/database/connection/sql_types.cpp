#include "core/services/database/connection/sql_types.h"

namespace kordavel {

QString maskedArguments(qsizetype count) {
    QString text = QStringLiteral("[");
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0) text += QStringLiteral(", ");
        text += QLatin1String(kArgumentMask);
    }
    text += QLatin1Char(']');
    return text;
}

bool SqlRow::contains(const QString& label) const {
    return _columns && _columns->indexByLabel.contains(label);
}

SqlValue SqlRow::value(const QString& label) const {
    if (!_columns) return {};
    const auto it = _columns->indexByLabel.constFind(label);
    if (it == _columns->indexByLabel.constEnd()) return {};
    return _values.at(*it);
}

const QStringList& SqlRow::labels() const {
    static const QStringList none;
    return _columns ? _columns->labels : none;
}

void BatchedStatements::add(const QString& sql, SqlArgs args) {
    qsizetype index = statements.lastIndexOf(sql);
    if (index < 0) {
        statements.append(sql);
        index = statements.size() - 1;
    }
    arguments.append({int(index), std::move(args)});
}

QString BatchedStatements::describe() const {
    QString text = QStringLiteral("BatchedStatements([");
    text += statements.join(QStringLiteral(", "));
    text += QStringLiteral("], [");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (i > 0) text += QStringLiteral(", ");
        text += QStringLiteral("ArgumentsForBatchedStatement(");
        text += QString::number(arguments[i].statementIndex);
        text += QStringLiteral(", ");
        text += maskedArguments(arguments[i].arguments.size());
        text += QLatin1Char(')');
    }
    text += QStringLiteral("])");
    return text;
}

}  // namespace kordavel
