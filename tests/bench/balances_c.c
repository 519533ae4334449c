/* The figures of the accounting reports on the SQLite C API alone, from the kept totals. */
#include "balances_c.h"

#include <sqlite3.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_ACCOUNTS 512
/* Upper limit for the number of bounds given to read_periods, which does not check it. With n
   bounds, slots 0 to n hold dated lines and slot n + 1 undated ones, hence the two extra slots in
   the arrays. */
#define MAX_BOUNDS 16

/* Totals of one account by region. Amounts are whole numbers of billionths, so sums are exact, and
   128 bits leave room for them. */
typedef struct {
    char account[24];
    __int128 debit[MAX_BOUNDS + 2];
    __int128 credit[MAX_BOUNDS + 2];
    long long lines[MAX_BOUNDS + 2];
} Account;

typedef struct {
    Account accounts[MAX_ACCOUNTS];
    int count;
    int regions; /* bounds + 1; the last slot holds the undated lines */
} Periods;

/* A bound as a Julian day, the month start nearest to it, and that month as a number such as
   202401. */
typedef struct {
    double instant;
    double month;
    int key;
} Bound;

/* Finds the account or appends a new one; NULL means the table is full, and callers then pass over
   the row. */
static Account* account_of(Periods* p, const char* name) {
    for (int i = 0; i < p->count; ++i)
        if (strcmp(p->accounts[i].account, name) == 0) return &p->accounts[i];
    if (p->count == MAX_ACCOUNTS) return NULL;
    Account* a = &p->accounts[p->count++];
    /* The table is reused between reports with just its count reset, so old totals must be cleared
       here. */
    memset(a, 0, sizeof(*a));
    /* Copied because SQLite's text pointer does not outlive the next step of the statement. */
    snprintf(a->account, sizeof(a->account), "%s", name);
    return a;
}

/* Turns decimal text into billionths without floating point; NULL gives 0 and digits past the
   ninth decimal are dropped. For "-12.5", whole is 12, fraction 5 is padded with eight zeros to
   500000000, and the result is -12500000000. */
static __int128 nanos_of(const unsigned char* text) {
    if (!text) return 0;
    int negative = 0;
    if (*text == '-') {
        negative = 1;
        ++text;
    }
    __int128 whole = 0, fraction = 0;
    int places = 0;
    while (*text >= '0' && *text <= '9') whole = whole * 10 + (*text++ - '0');
    if (*text == '.') {
        ++text;
        while (*text >= '0' && *text <= '9' && places < 9) {
            fraction = fraction * 10 + (*text++ - '0');
            ++places;
        }
    }
    while (places++ < 9) fraction *= 10;
    const __int128 value = whole * 1000000000 + fraction;
    return negative ? -value : value;
}

/* Counts the bounds at or before the month, so bounds must be in ascending order. With keys 202401
   and 202501, month 202406 falls in region 1, and 202401 does too. */
static int region_of_month(const Bound* b, int n, int month) {
    int r = 0;
    while (r < n && b[r].key <= month) ++r;
    return r;
}

static int region_of_instant(const Bound* b, int n, double at) {
    int r = 0;
    while (r < n && b[r].instant <= at) ++r;
    return r;
}

typedef int (*Wanted)(const char* account);

/* Fills the regions from monthly totals as if each bound lay on its nearest month start, then
   moves the individual lines lying between the two. For a bound of 10 January, January is first
   counted after it, and the lines of 1 to 9 January are then moved from region 1 to region 0. */
static void read_periods(sqlite3* db, const char* const* texts, int n, Wanted wanted, Periods* p) {
    Bound bounds[MAX_BOUNDS];
    sqlite3_stmt* s = NULL;
    sqlite3_prepare_v2(db,
                       "SELECT julianday(?1), julianday(?1, 'start of month'), julianday(?1, "
                       "'start of month', '+1 month'), CAST(strftime('%Y%m', ?1, 'start of "
                       "month') AS INTEGER), CAST(strftime('%Y%m', ?1, 'start of month', '+1 "
                       "month') AS INTEGER)",
                       -1, &s, NULL);
    for (int i = 0; i < n; ++i) {
        sqlite3_bind_text(s, 1, texts[i], -1, SQLITE_STATIC);
        sqlite3_step(s);
        const double at = sqlite3_column_double(s, 0);
        /* A tie goes to the earlier month start. 20 January is 19 days after 1 January but 12
           before 1 February, so it takes the key of February. */
        const int earlier = at - sqlite3_column_double(s, 1) <= sqlite3_column_double(s, 2) - at;
        bounds[i].instant = at;
        bounds[i].month = sqlite3_column_double(s, earlier ? 1 : 2);
        bounds[i].key = sqlite3_column_int(s, earlier ? 3 : 4);
        /* A statement must be reset before its parameters can be bound again. */
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    p->count = 0;
    p->regions = n + 1;
    sqlite3_prepare_v2(db,
                       "SELECT Account, Month, DebitUnits, DebitNanos, CreditUnits, CreditNanos, "
                       "Lines FROM AccountBalance",
                       -1, &s, NULL);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const char* name = (const char*)sqlite3_column_text(s, 0);
        if (wanted && !wanted(name)) continue;
        Account* a = account_of(p, name);
        if (!a) continue;
        const int month = sqlite3_column_int(s, 1);
        /* Month 0 marks undated lines, which go to the slot after the last dated region. */
        const int r = month == 0 ? n + 1 : region_of_month(bounds, n, month);
        /* The cast comes before the multiplication, which would overflow 64 bits from about 9.2
           billion units. */
        a->debit[r] +=
            (__int128)sqlite3_column_int64(s, 2) * 1000000000 + sqlite3_column_int64(s, 3);
        a->credit[r] +=
            (__int128)sqlite3_column_int64(s, 4) * 1000000000 + sqlite3_column_int64(s, 5);
        a->lines[r] += sqlite3_column_int64(s, 6);
    }
    sqlite3_finalize(s);
    /* The lower end is included and the upper excluded. Undated lines fail both comparisons and
       stay where they are. The unary plus keeps SQLite from using an index on Account for that
       condition. */
    sqlite3_prepare_v2(db,
                       "SELECT l.Account, CAST(strftime('%Y%m', m.creationTime) AS INTEGER), "
                       "julianday(m.creationTime), l.Debit, l.Credit FROM AccountMove m JOIN "
                       "AccountMoveLine l ON l.AccountMove_ID = m.ID WHERE "
                       "julianday(m.creationTime) >= ?1 AND julianday(m.creationTime) < ?2 AND "
                       "+l.Account IS NOT NULL",
                       -1, &s, NULL);
    for (int i = 0; i < n; ++i) {
        /* A bound exactly on a month start is already right from the monthly totals. */
        if (bounds[i].instant == bounds[i].month) continue;
        const double lo = bounds[i].instant < bounds[i].month ? bounds[i].instant : bounds[i].month;
        const double hi = bounds[i].instant < bounds[i].month ? bounds[i].month : bounds[i].instant;
        sqlite3_bind_double(s, 1, lo);
        sqlite3_bind_double(s, 2, hi);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const char* name = (const char*)sqlite3_column_text(s, 0);
            if (wanted && !wanted(name)) continue;
            const int from = region_of_month(bounds, n, sqlite3_column_int(s, 1));
            const int to = region_of_instant(bounds, n, sqlite3_column_double(s, 2));
            if (from == to) continue;
            Account* a = account_of(p, name);
            if (!a) continue;
            const __int128 debit = nanos_of(sqlite3_column_text(s, 3));
            const __int128 credit = nanos_of(sqlite3_column_text(s, 4));
            /* What is added to the exact region is taken from the one the month gave, so the
               account's overall total is unchanged. */
            a->debit[to] += debit;
            a->credit[to] += credit;
            a->lines[to] += 1;
            a->debit[from] -= debit;
            a->credit[from] -= credit;
            a->lines[from] -= 1;
        }
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

/* Debit less credit over the regions from first to last, both included; a credit balance is
   negative. */
static __int128 net(const Account* a, int from, int to) {
    __int128 sum = 0;
    for (int r = from; r <= to; ++r) sum += a->debit[r] - a->credit[r];
    return sum;
}

/* Adds up the byte lengths of the labels, so each text is fetched; a NULL label adds 0. */
static long long labels(sqlite3* db) {
    sqlite3_stmt* s = NULL;
    long long sum = 0;
    sqlite3_prepare_v2(db, "SELECT Number, Label FROM Account WHERE Number IS NOT NULL ORDER BY ID",
                       -1, &s, NULL);
    while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_bytes(s, 1);
    sqlite3_finalize(s);
    return sum;
}

/* One table, allocated at first use and kept for later calls. Each report overwrites the last
   one's figures, so two must not run at once. */
static Periods* periods(void) {
    static Periods* p = NULL;
    if (!p) p = malloc(sizeof(Periods));
    return p;
}

long long c_trial_balance(void* handle) {
    sqlite3* db = handle;
    Periods* p = periods();
    read_periods(db, NULL, 0, NULL, p);
    long long sum = labels(db);
    /* Without bounds, region 0 holds the dated lines and region 1 the undated. Each account is cut
       to whole units before adding: 1.6 and 1.6 give 2, not 3. */
    for (int i = 0; i < p->count; ++i) sum += (long long)(net(&p->accounts[i], 0, 1) / 1000000000);
    return sum;
}

long long c_statements(void* handle) {
    sqlite3* db = handle;
    Periods* p = periods();
    read_periods(db, NULL, 0, NULL, p);
    long long sum = labels(db);
    __int128 classes[10] = {0};
    for (int i = 0; i < p->count; ++i) {
        const char c = p->accounts[i].account[0];
        if (c >= '0' && c <= '9') {
            const __int128 balance = net(&p->accounts[i], 0, 1);
            /* Credit balances of classes 4 and 5 are gathered as positive amounts in slot 0: -300
               on an account in class 4 adds 300 there and leaves slot 4 alone. */
            if ((c == '4' || c == '5') && balance < 0)
                classes[0] -= balance;
            else
                classes[c - '0'] += balance;
        }
    }
    for (int c = 0; c < 10; ++c) sum += (long long)(classes[c] / 1000000000);
    return sum;
}

/* Matches the whole number, so "7001" is refused; the loop's limit must follow the length of the
   list. */
static int g50_account(const char* a) {
    static const char* const numbers[] = {"700", "4471", "4428", "4449", "44575", "4456", "4457"};
    for (int i = 0; i < 7; ++i)
        if (strcmp(a, numbers[i]) == 0) return 1;
    return 0;
}

long long c_g50(void* handle, const char* start, const char* end) {
    const char* bounds[2] = {start, end};
    Periods* p = periods();
    read_periods(handle, bounds, 2, g50_account, p);
    long long sum = 0;
    /* Region 1 is the movement from start up to, but not including, end; region 0 is the balance
       before start. Later and undated lines are left out. */
    for (int i = 0; i < p->count; ++i)
        sum += (long long)(net(&p->accounts[i], 1, 1) / 1000000000) +
               (long long)(net(&p->accounts[i], 0, 0) / 1000000000);
    return sum;
}

static int ifu_account(const char* a) {
    return a[0] == '6' || (a[0] == '7' && a[1] == '0');
}

long long c_ifu(void* handle, const char* year_start, const char* year_end) {
    const char* bounds[2] = {year_start, year_end};
    Periods* p = periods();
    read_periods(handle, bounds, 2, ifu_account, p);
    long long sum = 0;
    for (int i = 0; i < p->count; ++i) sum += (long long)(net(&p->accounts[i], 1, 1) / 1000000000);
    return sum;
}

/* Sums the text lengths of the columns, not the rows: SQLite renders numbers as text here, so 1042
   adds 4. */
static long long count_of(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = NULL;
    long long sum = 0;
    sqlite3_prepare_v2(db, sql, -1, &s, NULL);
    while (sqlite3_step(s) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(s); ++c) sum += sqlite3_column_bytes(s, c);
    sqlite3_finalize(s);
    return sum;
}

long long c_dashboard(void* handle, const char* const* bounds, const char* yesterday,
                      const char* today, const char* tomorrow) {
    sqlite3* db = handle;
    Periods* p = periods();
    /* The caller must supply 13 ascending bounds, giving dated regions 0 to 13 and the undated
       slot 14. */
    read_periods(db, bounds, 13, NULL, p);
    long long sum = 0;
    for (int i = 0; i < p->count; ++i)
        for (int r = 0; r <= 14; ++r) sum += (long long)(net(&p->accounts[i], r, r) / 1000000000);
    sqlite3_stmt* s = NULL;
    /* The first column is 0 for yesterday and 1 for today, and serves as the index into the two
       daily sums. */
    sqlite3_prepare_v2(db,
                       "SELECT julianday(m.creationTime) >= julianday(?2), l.Debit, l.Credit FROM "
                       "AccountMove m JOIN AccountMoveLine l ON l.AccountMove_ID = m.ID WHERE "
                       "julianday(m.creationTime) >= julianday(?1) AND julianday(m.creationTime) "
                       "< julianday(?3) AND +l.Account = '700'",
                       -1, &s, NULL);
    sqlite3_bind_text(s, 1, yesterday, -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, today, -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 3, tomorrow, -1, SQLITE_STATIC);
    __int128 days[2] = {0, 0};
    /* Credit less debit, the reverse of net: a credit of 100 and a debit of 10 give 90. */
    while (sqlite3_step(s) == SQLITE_ROW)
        days[sqlite3_column_int(s, 0)] +=
            nanos_of(sqlite3_column_text(s, 2)) - nanos_of(sqlite3_column_text(s, 1));
    sqlite3_finalize(s);
    sum += (long long)(days[0] / 1000000000) + (long long)(days[1] / 1000000000);
    /* The other cards' reads, as the application issues them. */
    sum += count_of(db, "SELECT Invoice_state, Invoices FROM InvoiceStateCount WHERE Invoice_state <> 'draft' AND Invoices <> 0");
    sum += count_of(db,
                    "SELECT i.ID FROM Invoice i WHERE i.Invoice_date IS NOT NULL ORDER BY "
                    "julianday(i.Invoice_date) DESC, i.ID DESC LIMIT 5");
    sum += count_of(db,
                    "SELECT o.ID FROM \"Order\" o WHERE o.OrderType = 'buy' AND o.Order_date IS "
                    "NOT NULL ORDER BY julianday(o.Order_date) DESC, o.ID DESC LIMIT 5");
    return sum;
}
