#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace kordavel {

// A file that could not be used as it was, and where its copy was kept: rebuilt empty by the
// opening (damaged, of an unknown version, or failing its repair), or found damaged while in use
// and repaired.
struct DatabaseRebuild {
    // How long the user's notice of it stays up.
    static constexpr int kNoticeMs = 10000;
    enum class Kind {
        RebuiltEmpty,
        Reindexed,    // only its indexes were damaged: rebuilt in place, every row kept
        RowsCarried,  // a new file holds every row the damaged one could still give
    };
    QString reason;
    QString path;
    QString copyPath;
    Kind kind = Kind::RebuiltEmpty;
    qint64 rowsKept = 0;
    // For RowsCarried: the tables of which some rows could not be read (none: every row kept).
    QStringList tablesWithLosses{};
    // For RowsCarried: the rows taken out because their parent row was lost, and the documents
    // and journal entries left without their lines or unbalanced, by reference; all of it is in
    // the report beside the copy.
    qint64 rowsSetAside = 0;
    QStringList incomplete{};
    QString reportPath{};

    // How many of the incomplete documents the notice names; the report has them all.
    static constexpr int kNamedInNotice = 20;

    bool everyRowKept() const {
        return kind == Kind::Reindexed ||
               (kind == Kind::RowsCarried && tablesWithLosses.isEmpty() && rowsSetAside == 0 &&
                incomplete.isEmpty());
    }
    bool leftIncomplete() const { return rowsSetAside > 0 || !incomplete.isEmpty(); }
    // What the user is told of it: a translation key and its arguments.
    QString noticeKey() const {
        if (everyRowKept()) return QStringLiteral("database.repaired");
        if (kind == Kind::RowsCarried && leftIncomplete())
            return QStringLiteral("database.repaired_incomplete");
        if (kind == Kind::RowsCarried) return QStringLiteral("database.repaired_partly");
        return QStringLiteral("database.rebuilt");
    }
    // `shownReportPath` as the user reads it (native separators).
    QMap<QString, QString> noticeArgs(const QString& shownCopyPath,
                                      const QString& shownReportPath = {}) const {
        QMap<QString, QString> args{{QStringLiteral("copy"), shownCopyPath}};
        if (kind == Kind::RowsCarried && !everyRowKept()) {
            args.insert(QStringLiteral("kept"), QString::number(rowsKept));
            args.insert(QStringLiteral("tables"),
                        tablesWithLosses.isEmpty() ? QStringLiteral("-")
                                                   : tablesWithLosses.join(QStringLiteral(", ")));
        }
        if (kind == Kind::RowsCarried && leftIncomplete()) {
            QStringList named = incomplete.mid(0, kNamedInNotice);
            if (incomplete.size() > kNamedInNotice)
                named.append(QStringLiteral("(+%1)").arg(incomplete.size() - kNamedInNotice));
            args.insert(QStringLiteral("aside"), QString::number(rowsSetAside));
            args.insert(QStringLiteral("documents"),
                        named.isEmpty() ? QStringLiteral("-") : named.join(QStringLiteral(", ")));
            args.insert(QStringLiteral("report"),
                        shownReportPath.isEmpty() ? reportPath : shownReportPath);
        }
        return args;
    }
};

}  // namespace kordavel
