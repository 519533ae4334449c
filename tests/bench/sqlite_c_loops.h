#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// A plain sqlite3 connection with default settings.
void* c_open(const char* path);
void c_close(void* db);
void c_exec(void* db, const char* sql);
// Seconds for `rows` inserts ("item %06d", "12.50", i % 17) in one BEGIN IMMEDIATE ... COMMIT.
double c_insert_rows(void* db, const char* insert, int rows);
// Seconds per execution of a prepared "SELECT 1".
double c_select_one(void* db, int times);
// Seconds per execution of the page query, its 25 rows read.
double c_page(void* db, const char* page, const char* pattern, int times);

#ifdef __cplusplus
}
#endif
