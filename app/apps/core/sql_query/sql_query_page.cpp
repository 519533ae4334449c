/*
 * Runs a typed SQL statement and shows its rows or its failure. The provider owns the state and
 * announces each replacement of it, upon which the page's sync() redraws everything from that
 * state. A click on Run goes through runConfirmed(), which first executes the statement with
 * writes forbidden and repeats it with writes allowed only after a refusal, a ticked box and a
 * confirmed dialog. A completed write is announced on the bus so that other screens can reload.
 */
#include "apps/core/sql_query/sql_query_page.h"

#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/database/console/sql_console.h"
#include "core/services/sync_service/tables/sync_tables.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

namespace kordavel {

SqlParserProvider::SqlParserProvider(DatabaseService& database, BusService& bus, QObject* parent)
    : QObject(parent), _database(database), _bus(bus) {}

// The state is replaced as a whole before the signal, so listeners read a finished one. Callers
// copy _state, change the copy and pass it in, which keeps the fields they do not touch.
void SqlParserProvider::publish(SqlQueryState next) {
    _state = std::move(next);
    emit changed();
}

// Returns true only when the statement was refused as a write, which is the caller's cue to ask
// for permission. Other failures return false and are found in the state.
QCoro::Task<bool> SqlParserProvider::execute_query(QString sql, bool allowWrite) {
    QPointer<SqlParserProvider> self(this);
    SqlQueryState asked = _state;
    asked.query = sql;
    // The query goes out before the statement runs: sync() copies the state's query into the
    // editor, and an old one would overwrite what was just typed.
    publish(asked);
    Outcome<ConsoleResult> outcome =
        co_await capture(runConsoleStatement(_database, sql, allowWrite));
    // The provider may be destroyed while the statement runs; from here on its members are used
    // only if it still exists.
    if (!self) co_return false;
    if (!outcome.ok()) {
        bool refusedWrite = false;
        QString text;
        try {
            // Rethrown to sort the failure by its type. The first matching handler wins, so the
            // specific refusal stands ahead of the general exception.
            std::rethrow_exception(outcome.failure());
        } catch (const ConsoleWriteRefused& refused) {
            refusedWrite = true;
            text = QString::fromUtf8(refused.what());
        } catch (const std::exception& failure) {
            text = QString::fromUtf8(failure.what());
        } catch (...) {
            text = QStringLiteral("Unknown error");
        }
        // Copied afresh, since the state may have changed during the wait. Only the failure is
        // set, so the columns and rows of the last answer stay in the table beside the message.
        SqlQueryState failed = _state;
        failed.failure = SqlFailure{text};
        publish(failed);
        co_return refusedWrite;
    }
    SqlQueryState answered = _state;
    answered.failure.reset();
    answered.columns = outcome.value().columns;
    answered.rows = outcome.value().rows;
    publish(answered);
    if (outcome.value().wrote) {
        // What the statement touched is unknown: every screen that shows stored data reloads.
        QSet<QString> keys(syncKeysInPushOrder().begin(), syncKeysInPushOrder().end());
        // Added to the tables' own keys; the set absorbs it if it is already there.
        keys.insert(QStringLiteral("company"));
        _bus.fireEvent(DataChangedEvent(std::move(keys)));
    }
    co_return false;
}

SqlQueryPage::SqlQueryPage(SqlParserProvider& console, bool owner, QWidget* parent)
    : QWidget(parent), _console(console) {
    setObjectName(QStringLiteral("sql-console"));
    auto* column = new QVBoxLayout(this);
    if (!owner) {
        // The console reads and writes past every service: the owner's tool only.
        auto* refused =
            new PlainLabel(QStringLiteral("Only the account owner may use the SQL console."), this);
        refused->setObjectName(QStringLiteral("sql-owner-only"));
        column->addWidget(refused);
        column->addStretch();
        // Leaves before the editor, the table and the connections are made, so nothing set up here
        // leads to run() or sync().
        return;
    }
    auto* file = new PlainLabel(QStringLiteral("test.sql"), this);
    file->setObjectName(QStringLiteral("sql-file"));
    column->addWidget(file);
    _editor = new QsciScintilla(this);
    _editor->setObjectName(QStringLiteral("sql-editor"));
    _editor->setAccessibleName(QStringLiteral("SQL statement"));
    auto* lexer = new QsciLexerSQL(_editor);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(13);
    lexer->setDefaultFont(mono);
    lexer->setFont(mono);
    _editor->setLexer(lexer);
    _editor->setFixedHeight(300);
    _editor->setText(console.state().query);
    column->addWidget(_editor);
    auto* actions = new QHBoxLayout();
    _allowWrites = new QCheckBox(QStringLiteral("Allow writes"), this);
    _allowWrites->setObjectName(QStringLiteral("sql-allow-writes"));
    actions->addWidget(_allowWrites);
    actions->addStretch();
    auto* run = new QPushButton(QStringLiteral("Run"), this);
    run->setObjectName(QStringLiteral("sql-run"));
    run->setAccessibleName(run->text());
    connect(run, &QPushButton::clicked, this, &SqlQueryPage::run);
    actions->addWidget(run);
    column->addLayout(actions);
    _failure = new PlainLabel(this);
    _failure->setObjectName(QStringLiteral("sql-failure"));
    _failure->setWordWrap(true);
    _failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = _failure->palette();
    palette.setColor(QPalette::WindowText, AppColors::dangerText());
    _failure->setPalette(palette);
    column->addWidget(_failure);
    _table = new QTableWidget(this);
    _table->setObjectName(QStringLiteral("sql-result"));
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    column->addWidget(_table, 1);
    // Connected before the first sync(), which draws what the provider already holds, such as an
    // earlier result.
    connect(&console, &SqlParserProvider::changed, this, &SqlQueryPage::sync);
    sync();
}

void SqlQueryPage::sync() {
    const SqlQueryState& s = _console.state();
    // Equal text is left alone, because setting it again would move the cursor.
    if (_editor->text() != s.query) _editor->setText(s.query);
    _failure->setText(s.failure ? s.failure->text : QString());
    // Without columns a single placeholder header keeps the table from being empty.
    const QStringList headers =
        s.columns.isEmpty() ? QStringList{QStringLiteral("test")} : s.columns;
    _table->clear();
    _table->setColumnCount(int(headers.size()));
    _table->setHorizontalHeaderLabels(headers);
    _table->setRowCount(int(s.rows.size()));
    // Cells beyond the headers are dropped: with 2 headers, a row of 3 cells shows its first 2. A
    // shorter row leaves its remaining cells blank.
    for (int r = 0; r < s.rows.size(); ++r)
        for (int c = 0; c < s.rows[r].size() && c < headers.size(); ++c)
            _table->setItem(r, c, new QTableWidgetItem(s.rows[r][c]));
}

namespace {

// A write runs only once the developer has said yes to it.
QCoro::Task<void> runConfirmed(SqlParserProvider* console, QWidget* page, QString sql,
                               bool writesAllowed) {
    // Both may be destroyed during either wait, so they are held weakly and checked after it.
    QPointer<SqlParserProvider> holder(console);
    QPointer<QWidget> shown(page);
    Logger::info(QStringLiteral("A file is about to change"));
    const bool refusedWrite = co_await holder->execute_query(sql, false);
    // A read is finished here. A refused write also ends here if the box was not ticked, and the
    // refusal stays visible as the failure text.
    if (!refusedWrite || !writesAllowed || !holder || !shown) co_return;
    auto* dialog = new AppDialog(shown, plainText(QStringLiteral("Run a write")));
    dialog->setObjectName(QStringLiteral("sql-write-dialog"));
    auto* text = new PlainLabel(QStringLiteral("This statement changes the database. Run it?"));
    text->setWordWrap(true);
    dialog->setContent(text);
    dialog->addButton({.objectName = QStringLiteral("sql-write-cancel"),
                       .label = plainText(QStringLiteral("Cancel")),
                       .isCancel = true});
    dialog->addButton({.objectName = QStringLiteral("sql-write-confirm"),
                       .label = plainText(QStringLiteral("Run the write")),
                       .kind = DialogButton::Kind::filled,
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); }});
    dialog->open();
    const int answer = co_await closed(dialog);
    dialog->deleteLater();
    if (answer != QDialog::Accepted || !holder) co_return;
    // Runs the same text that was refused and confirmed, even if the editor has changed since.
    co_await holder->execute_query(sql, true);
}

}  // namespace

void SqlQueryPage::run() {
    // The text and the box are read at the click and passed by value, so later edits do not affect
    // this run.
    startDetached(this, runConfirmed(&_console, this, _editor->text(), _allowWrites->isChecked()),
                  QStringLiteral("Running a console statement"));
}

}  // namespace kordavel
