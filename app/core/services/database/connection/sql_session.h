#pragma once

#include "core/services/database/connection/sql_types.h"

#include <QDateTime>

#include <optional>
#include <type_traits>

struct sqlite3_stmt;

namespace kordavel {

class SqlSession;

// A prepared statement of a unit of work, kept prepared by the connection between uses. Binding
// starts a new execution: `st.bind(a, b).step()` for each row. Lives on the connection's thread,
// inside the unit of work that prepared it.
class SqlStatement {
  public:
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;
    SqlStatement(SqlStatement&& other) noexcept;
    ~SqlStatement();

    // Binds every parameter in order, as the database's statements do: integers, booleans (1 and
    // 0), doubles, texts, byte arrays (blobs), date-times (their stored text), std::optional or
    // std::nullopt (NULL), SqlValue.
    template <typename... Args>
    SqlStatement& bind(Args&&... args) {
        start(int(sizeof...(Args)));
        int index = 0;
        (bindOne(++index, std::forward<Args>(args)), ...);
        return *this;
    }
    SqlStatement& bindArgs(const SqlArgs& args);

    // One step: true when a row is there to read, false when the statement is done.
    bool step();
    // Steps to the end; the rows changed by this execution.
    qint64 run();
    qint64 lastInsertId() const;

    int columnCount() const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    SqlValue value(int column) const;

  private:
    friend class SqlSession;
    SqlStatement(SqlSession& session, sqlite3_stmt* statement, const void* entry);

    void start(int count);
    void fail() const;
    void bindNull(int index);
    void bindInt64(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const char* utf8, qsizetype size);
    void bindBlob(int index, const char* bytes, qsizetype size);
    void bindValue(int index, const SqlValue& value);
    void bindDateTime(int index, const QDateTime& value);

    template <typename T>
    void bindOne(int index, T&& value) {
        using V = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<V, SqlValue>)
            bindValue(index, value);
        else if constexpr (std::is_same_v<V, std::nullopt_t> || std::is_same_v<V, std::nullptr_t>)
            bindNull(index);
        else if constexpr (std::is_same_v<V, bool>)
            bindInt64(index, value ? 1 : 0);
        else if constexpr (std::is_integral_v<V>)
            bindInt64(index, qint64(value));
        else if constexpr (std::is_floating_point_v<V>)
            bindDouble(index, double(value));
        else if constexpr (std::is_same_v<V, QByteArray>)
            bindBlob(index, value.constData(), value.size());
        else if constexpr (std::is_same_v<V, QDateTime>)
            bindDateTime(index, value);
        else if constexpr (std::is_convertible_v<const V&, const char*>) {
            const char* text = value;
            bindText(index, text, -1);
        } else if constexpr (requires {
                                 value.has_value();
                                 *value;
                             }) {
            if (value)
                bindOne(index, *value);
            else
                bindNull(index);
        } else if constexpr (std::is_convertible_v<const V&, QString>) {
            const QByteArray text = QString(value).toUtf8();
            bindText(index, text.constData(), text.size());
        } else {
            bindValue(index, SqlValue::fromValue(value));
        }
    }

    SqlSession* _session;
    sqlite3_stmt* _statement;
    const void* _entry;  // the connection's cache entry
    bool _fresh = true;  // not stepped since it was last reset
};

// The connection as a unit of work sees it: statements prepared once and reused, run at once on
// the connection's thread, inside the unit of work's transaction.
class SqlSession {
  public:
    // The connection's side: its statement cache and its record of the tables written.
    class Backend {
      public:
        virtual ~Backend() = default;
        // A cached prepared statement (one statement, not a script) and its cache entry; fails
        // with SqliteException.
        virtual sqlite3_stmt* prepared(const QString& sql, const void** entry) = 0;
        // The statement of `entry` ran to its end.
        virtual void completed(const void* entry) = 0;
        // The failure of the last call on the connection.
        [[noreturn]] virtual void fail(const QString& sql) const = 0;
    };

    explicit SqlSession(Backend& backend) : _backend(backend) {}
    SqlSession(const SqlSession&) = delete;
    SqlSession& operator=(const SqlSession&) = delete;

    // One statement (no script), prepared once per connection and reused.
    SqlStatement prepare(const QString& sql);
    // Prepares, binds and runs `sql` to its end; the rows changed.
    template <typename... Args>
    qint64 execute(const QString& sql, Args&&... args) {
        return prepare(sql).bind(std::forward<Args>(args)...).run();
    }
    // Every row of a select, read as the database's statements read them.
    SqlRows select(const QString& sql, const SqlArgs& args = {});

  private:
    friend class SqlStatement;
    Backend& _backend;
};

}  // namespace kordavel
