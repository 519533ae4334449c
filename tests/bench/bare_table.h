#pragma once

#include "tests/bench/statement_replay.h"

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

// The limit of a list page: the statements the application issued for it, replayed on the
// SQLite C API, and their page shown in a bare QTableView.
namespace kordavel::bench {

// The limit's page: the captured statements stepped on the C API, each text prepared once; the
// rows of the widest answer (the page itself) become the bare table's rows.
class BareModel : public QAbstractTableModel {
  public:
    BareModel(sqlite3* db, int columns) : _db(db), _columns(columns) {}
    ~BareModel() override {
        for (auto& [sql, statement] : _prepared) sqlite3_finalize(statement);
    }
    int rowCount(const QModelIndex& = {}) const override { return int(_rows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return _columns; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return _rows[index.row()].value(index.column());
    }
    // Runs the statements; the page is the answer with most columns, its first `limit` rows.
    void replay(const std::vector<bench::CapturedStatement>& statements, int limit) {
        beginResetModel();
        _rows.clear();
        int widest = 0;
        for (const bench::CapturedStatement& s : statements) {
            sqlite3_stmt*& statement = _prepared[s.sql];
            if (!statement) sqlite3_prepare_v2(_db, s.sql.c_str(), -1, &statement, nullptr);
            if (!statement) continue;
            for (int p = 0; p < int(s.values.size()); ++p) bind(statement, p + 1, s.values[p]);
            const int columns = sqlite3_column_count(statement);
            QList<QStringList> rows;
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList row;
                for (int c = 0; c < columns; ++c)
                    row.append(QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, c))));
                if (rows.size() < limit) rows.append(row);
            }
            sqlite3_reset(statement);
            if (columns > widest && !rows.isEmpty()) {
                widest = columns;
                _rows.clear();
                for (const QStringList& row : rows) _rows.append(row.mid(0, _columns));
            }
        }
        endResetModel();
    }

  private:
    static void bind(sqlite3_stmt* statement, int index, const bench::BoundValue& v) {
        switch (v.type) {
            case SQLITE_INTEGER:
                sqlite3_bind_int64(statement, index, v.integer);
                break;
            case SQLITE_FLOAT:
                sqlite3_bind_double(statement, index, v.real);
                break;
            case SQLITE_TEXT:
                sqlite3_bind_text(statement, index, v.bytes.data(), int(v.bytes.size()),
                                  SQLITE_TRANSIENT);
                break;
            case SQLITE_BLOB:
                sqlite3_bind_blob(statement, index, v.bytes.data(), int(v.bytes.size()),
                                  SQLITE_TRANSIENT);
                break;
            default:
                sqlite3_bind_null(statement, index);
        }
    }

    sqlite3* _db;
    int _columns;
    std::map<std::string, sqlite3_stmt*> _prepared;
    QList<QStringList> _rows;
};

struct BareTable {
    QWidget window;
    QTableView* view = nullptr;
    BareModel model;
    BareTable(sqlite3* db, int columns) : model(db, columns) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLineEdit);
        view = new QTableView;
        view->setModel(&model);
        layout->addWidget(view, 1);
        window.resize(1280, 800);
        window.show();
    }
};

}  // namespace kordavel::bench
