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

    bool everyRowKept() const {
        return kind == Kind::Reindexed || (kind == Kind::RowsCarried && tablesWithLosses.isEmpty());
    }
    // What the user is told of it: a translation key and its arguments.
    QString noticeKey() const {
        if (everyRowKept()) return QStringLiteral("database.repaired");
        if (kind == Kind::RowsCarried) return QStringLiteral("database.repaired_partly");
        return QStringLiteral("database.rebuilt");
    }
    QMap<QString, QString> noticeArgs(const QString& shownCopyPath) const {
        QMap<QString, QString> args{{QStringLiteral("copy"), shownCopyPath}};
        if (kind == Kind::RowsCarried && !everyRowKept()) {
            args.insert(QStringLiteral("kept"), QString::number(rowsKept));
            args.insert(QStringLiteral("tables"), tablesWithLosses.join(QStringLiteral(", ")));
        }
        return args;
    }
};

}  // namespace kordavel
