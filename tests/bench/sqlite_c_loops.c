/* The same work as the database benchmark, written straight on the SQLite C API: the limit the
 * engine is measured against. Same statements, default pragmas, same transaction shape. */
#include "sqlite_c_loops.h"

#include <sqlite3.h>

#include <stdio.h>
#include <time.h>

/* Reads the monotonic clock, so a change of the system time cannot distort a measurement; only the
   difference between two readings has a meaning. */
static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Creates the file when it is missing. After a failed open the handle is still returned, since
   SQLite normally allocates one to carry the error message, and it still has to go to `c_close`. */
void *c_open(const char *path) {
    sqlite3 *db = NULL;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL) != SQLITE_OK)
        fprintf(stderr, "open failed: %s\n", sqlite3_errmsg(db));
    return db;
}

void c_close(void *handle) { sqlite3_close_v2((sqlite3 *)handle); }

void c_exec(void *handle, const char *sql) {
    char *error = NULL;
    if (sqlite3_exec((sqlite3 *)handle, sql, NULL, NULL, &error) != SQLITE_OK) {
        fprintf(stderr, "%s: %s\n", sql, error);
        /* SQLite allocated the message, so it must be released with SQLite's own free. */
        sqlite3_free(error);
    }
}

double c_insert_rows(void *handle, const char *insert, int rows) {
    sqlite3 *db = (sqlite3 *)handle;
    const double start = now();
    /* One transaction around all the rows: without it each insert would commit by itself, and the
       commits would dominate the time. */
    c_exec(db, "BEGIN IMMEDIATE");
    sqlite3_stmt *statement = NULL;
    sqlite3_prepare_v3(db, insert, -1, SQLITE_PREPARE_PERSISTENT, &statement, NULL);
    char name[32];
    for (int i = 0; i < rows; ++i) {
        snprintf(name, sizeof name, "item %06d", i);
        /* `name` is overwritten on the next pass, so SQLite is told to take its own copy. */
        sqlite3_bind_text(statement, 1, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, "12.50", -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 3, i % 17);
        if (sqlite3_step(statement) != SQLITE_DONE) fprintf(stderr, "insert failed\n");
        /* A statement that has been stepped must be reset before new values can be bound to it. */
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    /* The commit falls inside the timed span, so writing the transaction out is counted. */
    c_exec(db, "COMMIT");
    return now() - start;
}

double c_select_one(void *handle, int times) {
    sqlite3 *db = (sqlite3 *)handle;
    const double start = now();
    sqlite3_stmt *statement = NULL;
    sqlite3_prepare_v3(db, "SELECT 1", -1, SQLITE_PREPARE_PERSISTENT, &statement, NULL);
    /* Each execution adds 1, so 1000 runs must give 1000; a failed step leaves the sum short. */
    long long sum = 0;
    for (int i = 0; i < times; ++i) {
        while (sqlite3_step(statement) == SQLITE_ROW) sum += sqlite3_column_int64(statement, 0);
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    if (sum != times) fprintf(stderr, "select failed\n");
    /* The single prepare is spread over the runs; `times` must be above zero. */
    return (now() - start) / times;
}

double c_page(void *handle, const char *page, const char *pattern, int times) {
    sqlite3 *db = (sqlite3 *)handle;
    const double start = now();
    sqlite3_stmt *statement = NULL;
    sqlite3_prepare_v3(db, page, -1, SQLITE_PREPARE_PERSISTENT, &statement, NULL);
    /* Totals the integers of columns 0 and 3 and the byte lengths of columns 1 and 2, so every row
       is really read; zero is reported as an empty page. */
    long long bytes = 0;
    for (int i = 0; i < times; ++i) {
        sqlite3_bind_text(statement, 1, pattern, -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            bytes += sqlite3_column_int64(statement, 0);
            bytes += sqlite3_column_bytes(statement, 1);
            bytes += sqlite3_column_bytes(statement, 2);
            bytes += sqlite3_column_int64(statement, 3);
        }
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    if (bytes == 0) fprintf(stderr, "page empty\n");
    return (now() - start) / times;
}
