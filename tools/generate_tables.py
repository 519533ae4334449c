#!/usr/bin/env python3
"""Generates the table, row and companion classes from one JSON declaration per table.

Usage: generate_tables.py --converters converters.json --out DIR decl.json...

A declaration:
  {"table": SQL name, "class": table class, "member": database member,
   "row": row class (default <class>Data), "companion": false when the table has none, or the
   companion class's name (default <class>Companion),
   "constraints": [table constraint texts],
   "extensions": [{"name": extension written by hand beside the declaration,
                   "methods": [row member declarations it defines]}],
   "columns": [{"name": SQL name, "member": field, "type": integer|text|bool|datetime|real|blob,
                "constraint": text after the type, "converter": name in converters.json,
                "secret": true to mask the value in text and JSON forms,
                "verified": true to keep a converted column in the integrity check,
                "required": override of the required-at-insert rule}]}
A table's position in the schema and its sync key are not declared here: schema_plan.cpp holds
the one list of the schema's entities, and the generated classes ask it.
The order of the columns is the order of every generated member; the order of the declarations
on the command line is the order of the database's members.
A converter in converters.json: {"class": converter class, "include": its header,
  "model": the field type, "modelInclude": the header of that type}.
"""

import argparse
import json
import os
import re
import sys

TYPES = {
    "integer": ("qint64", "SqlType::Integer", "readInteger"),
    "text": ("QString", "SqlType::Text", "readText"),
    "bool": ("bool", "SqlType::Bool", "readBool"),
    "datetime": ("QDateTime", "SqlType::DateTime", "readDateTime"),
    "real": ("double", "SqlType::Real", "readReal"),
    "blob": ("QByteArray", "SqlType::Blob", "readBlob"),
}

RESERVED_MEMBERS = {"columns", "map", "database", "primaryKey", "aliasedName", "verify",
                    "customConstraints", "createAlias", "validateIntegrity", "actualTableName",
                    "columnByName", "createTableStatement", "addColumnStatement",
                    "sqlName", "tableSyncKey", "entityPosition"}

DEFAULT_KEYWORD = re.compile(r"\bDEFAULT\s+", re.I)


def default_expression(constraint):
    """The expression after DEFAULT: a parenthesised expression to its matching parenthesis
    (quoted texts inside it included), a quoted text, or one word."""
    match = DEFAULT_KEYWORD.search(constraint)
    if not match:
        return ""
    start = match.end()
    text = constraint[start:]
    if text.startswith("("):
        depth, i, quote = 0, 0, None
        while i < len(text):
            ch = text[i]
            if quote:
                if ch == quote:
                    if i + 1 < len(text) and text[i + 1] == quote:
                        i += 1
                    else:
                        quote = None
            elif ch in "'\"":
                quote = ch
            elif ch == "(":
                depth += 1
            elif ch == ")":
                depth -= 1
                if depth == 0:
                    return text[:i + 1]
            i += 1
        fail(f"unbalanced DEFAULT expression in '{constraint}'")
    if text.startswith("'"):
        i = 1
        while i < len(text):
            if text[i] == "'":
                if i + 1 < len(text) and text[i + 1] == "'":
                    i += 2
                    continue
                return text[:i + 1]
            i += 1
        fail(f"unterminated DEFAULT text in '{constraint}'")
    return text.split()[0] if text.split() else ""


def fail(message):
    sys.stderr.write("generate_tables: " + message + "\n")
    sys.exit(1)


def cpp_string(text):
    return 'QStringLiteral("' + text.replace("\\", "\\\\").replace('"', '\\"') + '")'


class Column:
    def __init__(self, decl, converters, table):
        self.name = decl["name"]
        self.member = decl["member"]
        if self.member in RESERVED_MEMBERS:
            fail(f"{table}: member name '{self.member}' is taken by the table class")
        kind = decl.get("type", "text")
        if kind not in TYPES:
            fail(f"{table}.{self.name}: unknown type {kind}")
        self.kind = kind
        self.constraint = decl.get("constraint", "")
        upper = self.constraint.upper()
        self.nullable = "NOT NULL" not in upper
        self.default = default_expression(self.constraint)
        self.autoincrement = "AUTOINCREMENT" in upper
        self.primary_key = "PRIMARY KEY" in upper
        self.secret = bool(decl.get("secret", False))
        self.verified = bool(decl.get("verified", False))
        self.converter = None
        if "converter" in decl:
            name = decl["converter"]
            if name not in converters:
                fail(f"{table}.{self.name}: unknown converter {name}")
            self.converter = converters[name]["class"]
            self.converter_include = converters[name]["include"]
            self.model_include = converters[name]["modelInclude"]
            self.converter_model = converters[name]["model"]
        if "required" in decl:
            self.required = bool(decl["required"])
        else:
            self.required = (not self.nullable and not self.default
                             and not (self.primary_key and kind == "integer"))
        base, self.sql_type, self.reader = TYPES[kind]
        self.model = self.converter_model if self.converter else base
        self.field_type = f"std::optional<{self.model}>" if self.nullable else self.model

    def bind(self, expr):
        if self.converter:
            return f"SqlValue({self.converter}::toSql({expr}))"
        return f"sql::bind({expr})"

    def text(self, expr):
        if self.secret:
            return "sql::maskText()"
        if self.converter:
            return f"{self.converter}::toText({expr})"
        return f"sql::text({expr})"

    def json(self, expr):
        if self.secret:
            return "OrderedJson(sql::maskText())"
        if self.converter:
            return f"{self.converter}::toJson({expr})"
        return f"sql::json({expr})"

    def same(self, a, b):
        if self.converter:
            return f"sql::sameBy<{self.converter}>({a}, {b})"
        return f"sql::same({a}, {b})"

    def hash(self, expr, seed):
        if self.converter:
            return f"sql::hashBy<{self.converter}>({expr}, {seed})"
        return f"sql::hashOf({expr}, {seed})"

    def read(self, value, label):
        raw = f"sql::{self.reader}({value}, {label})"
        if self.converter:
            raw = f"{self.converter}::fromSql(sql::readText({value}, {label}))"
        return raw


class Table:
    def __init__(self, decl, converters, path):
        self.path = path
        self.sql_name = decl["table"]
        self.cls = decl["class"]
        self.row = decl.get("row", self.cls + "Data")
        companion = decl.get("companion", True)
        self.has_companion = companion is not False
        self.companion = companion if isinstance(companion, str) else self.cls + "Companion"
        self.member = decl["member"]
        self.constraints = decl.get("constraints", [])
        for key in ("syncKey", "entity"):
            if key in decl:
                fail(f"{path}: '{key}' belongs to the schema plan, not to a declaration")
        self.extensions = decl.get("extensions", [])
        self.columns = [Column(c, converters, self.sql_name) for c in decl["columns"]]
        self.file = os.path.splitext(os.path.basename(path))[0]


def origin(path):
    """The declaration's path as the first line of a generated file names it."""
    path = path.replace(os.sep, "/")
    marker = "/db_definition/"
    if marker in path:
        return path[path.index(marker) + 1:]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    return os.path.relpath(os.path.abspath(path), root).replace(os.sep, "/")


def banner(what):
    return f"// Generated by tools/generate_tables.py from {what}; do not edit."


def lower_first(name):
    return name[:1].lower() + name[1:]


def header(table):
    includes = sorted({c.model_include for c in table.columns if c.converter})
    out = []
    w = out.append
    w(banner(origin(table.path)))
    w("#pragma once")
    w("")
    w('#include "core/services/database/tables/table_support.h"')
    for inc in includes:
        w(f"#include <{inc}>" if "/" not in inc and not inc.endswith(".h") else f'#include "{inc}"')
    w("")
    w("#include <memory>")
    w("")
    w("namespace kordavel {")
    w("")
    if table.has_companion:
        w(f"class {table.companion};")
        w("")
    w(f"// One complete row of {table.sql_name}.")
    w(f"class {table.row} {{")
    w("public:")
    for c in table.columns:
        w(f"    {c.field_type} {c.member}{{}};")
    w("")
    w("    // Every NOT NULL column, and each nullable one that holds a value.")
    w("    ColumnValues toColumns() const;")
    if table.has_companion:
        w("    // Non-null fields present, null ones absent: writing it back never clears a column.")
        w(f"    {table.companion} toCompanion() const;")
    w("    // Keyed by SQL column name, in column order.")
    w("    OrderedJson toJson() const;")
    w("    QString toString() const;")
    w(f"    bool operator==(const {table.row}& other) const;")
    w("    size_t hash(size_t seed = 0) const;")
    for ext in table.extensions:
        w("")
        w(f"    // {ext['name']}, written by hand beside the declaration.")
        for method in ext["methods"]:
            w(f"    {method}")
    w("};")
    w("")
    w(f"inline size_t qHash(const {table.row}& row, size_t seed = 0) {{")
    w("    return row.hash(seed);")
    w("}")
    w("")
    if table.has_companion:
        w(f"// A partial row of {table.sql_name} for inserts and updates: each slot absent or present.")
        w(f"class {table.companion} {{")
        w("public:")
        for c in table.columns:
            w(f"    Value<{c.field_type}> {c.member}{{}};")
        w("")
        req = [c for c in table.columns if c.required]
        params = ", ".join([f"{c.model} {c.member}" for c in req] + [f"{table.companion} others"])
        w("    // The columns required at insert as arguments; any others through `others`.")
        w(f"    static {table.companion} insert({params});")
        if req:
            w(f"    static {table.companion} insert({', '.join(f'{c.model} {c.member}' for c in req)});")
        w("    // The slots present in `changes` replace these; all others are carried over.")
        w(f"    {table.companion} copyWith(const {table.companion}& changes) const;")
        w("    ColumnValues toColumns() const;")
        w("    QString toString() const;")
        w("    // Equal when they would write the same columns with the same values.")
        w(f"    bool operator==(const {table.companion}& other) const;")
        w("};")
        w("")
    w(f"// The table {table.sql_name}: its schema and the reader of its rows.")
    w(f"class {table.cls} : public TableInfo {{")
    w("public:")
    w(f"    using Row = {table.row};")
    if table.has_companion:
        w(f"    using Companion = {table.companion};")
    w(f"    static QString sqlName() {{ return {cpp_string(table.sql_name)}; }}")
    w("    // The change-capture key in the schema plan; empty for a table that is not synchronised.")
    w("    static QString tableSyncKey();")
    w("    // Position in the schema plan's entity order, from 1; 0 when the plan has no such table.")
    w("    static int entityPosition();")
    w("")
    w(f"    explicit {table.cls}(Database* database, QString alias = {{}});")
    w("")
    for i, c in enumerate(table.columns):
        w(f"    const ColumnInfo& {c.member}() const {{ return columns()[{i}]; }}")
    w("")
    if table.has_companion:
        w(f"    VerificationResult validateIntegrity(const {table.companion}& value, bool isInserting = false) const {{")
        w("        return verify(value.toColumns(), isInserting);")
        w("    }")
    w(f"    VerificationResult validateIntegrity(const {table.row}& value, bool isInserting = false) const {{")
    w("        return verify(value.toColumns(), isInserting);")
    w("    }")
    w("    // Reads one result row; `tablePrefix` names the table's columns in a join.")
    w(f"    {table.row} map(const SqlRow& row, const QString& tablePrefix = {{}}) const;")
    w(f"    std::unique_ptr<{table.cls}> createAlias(const QString& alias) const {{")
    w(f"        return std::make_unique<{table.cls}>(database(), alias);")
    w("    }")
    w(f"    bool operator==(const {table.cls}& other) const {{ return aliasedName() == other.aliasedName(); }}")
    w("};")
    w("")
    w("}  // namespace kordavel")
    w("")
    return "\n".join(out)


def column_info(c):
    # Every member named: g++ warns about a designated initializer that leaves one out.
    def flag(value):
        return str(bool(value)).lower()

    def text(value):
        return cpp_string(value) if value else "QString()"
    return (f"        {{.name = {cpp_string(c.name)},\n"
            f"         .memberName = {cpp_string(c.member)},\n"
            f"         .tableName = QString(),\n"
            f"         .type = {c.sql_type},\n"
            f"         .nullable = {flag(c.nullable)},\n"
            f"         .constraint = {text(c.constraint)},\n"
            f"         .defaultExpression = {text(c.default)},\n"
            f"         .requiredOnInsert = {flag(c.required)},\n"
            f"         .autoIncrement = {flag(c.autoincrement)},\n"
            f"         .primaryKey = {flag(c.primary_key)},\n"
            f"         .converted = {flag(c.converter and not c.verified)},\n"
            f"         .secret = {flag(c.secret)}}},")


def source(table):
    out = []
    w = out.append
    row, comp, cls = table.row, table.companion, table.cls
    w(banner(origin(table.path)))
    w(f'#include "core/services/database/db_definition/tables/{table.file}.g.h"')
    w("")
    w('#include "core/services/database/db_definition/schema_plan.h"')
    for inc in sorted({c.converter_include for c in table.columns if c.converter}):
        w(f'#include "{inc}"')
    w("")
    w("#include <type_traits>")
    w("")
    w("namespace kordavel {")
    w("")
    for conv, model in sorted({(c.converter, c.model) for c in table.columns if c.converter}):
        w(f"static_assert(std::is_same_v<{conv}::Model, {model}>);")
    if any(c.converter for c in table.columns):
        w("")
    w("namespace {")
    w("")
    w(f"QList<ColumnInfo> {lower_first(cls)}Columns() {{")
    w("    return {")
    for c in table.columns:
        w(column_info(c))
    w("    };")
    w("}")
    w("")
    w("}  // namespace")
    w("")
    # Row
    w(f"ColumnValues {row}::toColumns() const {{")
    w("    ColumnValues values;")
    w(f"    values.reserve({len(table.columns)});")
    for c in table.columns:
        if c.nullable:
            w(f"    if ({c.member}) values.append({{{cpp_string(c.name)}, {c.bind('*' + c.member)}}});")
        else:
            w(f"    values.append({{{cpp_string(c.name)}, {c.bind(c.member)}}});")
    w("    return values;")
    w("}")
    w("")
    if table.has_companion:
        w(f"{comp} {row}::toCompanion() const {{")
        w(f"    {comp} companion;")
        for c in table.columns:
            if c.nullable:
                w(f"    if ({c.member}) companion.{c.member} = {c.member};")
            else:
                w(f"    companion.{c.member} = {c.member};")
        w("    return companion;")
        w("}")
        w("")
    w(f"OrderedJson {row}::toJson() const {{")
    w("    OrderedJson object = OrderedJson::object();")
    for c in table.columns:
        if c.nullable:
            w(f"    object.insert({cpp_string(c.name)}, {c.member} ? {c.json('*' + c.member)} : OrderedJson());")
        else:
            w(f"    object.insert({cpp_string(c.name)}, {c.json(c.member)});")
    w("    return object;")
    w("}")
    w("")
    w(f"QString {row}::toString() const {{")
    w(f'    QString text = QStringLiteral("{row}(");')
    for i, c in enumerate(table.columns):
        sep = ", " if i else ""
        w(f'    text += QStringLiteral("{sep}{c.member}: ");')
        if c.nullable:
            w(f'    text += {c.member} ? {c.text("*" + c.member)} : QStringLiteral("null");')
        else:
            w(f"    text += {c.text(c.member)};")
    w("    text += QLatin1Char(')');")
    w("    return text;")
    w("}")
    w("")
    w(f"bool {row}::operator==(const {row}& other) const {{")
    w("    return " + "\n        && ".join(c.same(c.member, "other." + c.member) for c in table.columns) + ";")
    w("}")
    w("")
    w(f"size_t {row}::hash(size_t seed) const {{")
    w("    size_t h = seed;")
    for c in table.columns:
        w(f"    h = {c.hash(c.member, 'h')};")
    w("    return h;")
    w("}")
    w("")
    if table.has_companion:
        req = [c for c in table.columns if c.required]
        params = ", ".join([f"{c.model} {c.member}" for c in req] + [f"{comp} others"])
        w(f"{comp} {comp}::insert({params}) {{")
        w(f"    {comp} companion = std::move(others);")
        for c in req:
            w(f"    companion.{c.member} = std::move({c.member});")
        w("    return companion;")
        w("}")
        w("")
        if req:
            w(f"{comp} {comp}::insert({', '.join(f'{c.model} {c.member}' for c in req)}) {{")
            w(f"    return insert({', '.join(f'std::move({c.member})' for c in req)}, {comp}());")
            w("}")
            w("")
        w(f"{comp} {comp}::copyWith(const {comp}& changes) const {{")
        w(f"    {comp} companion = *this;")
        for c in table.columns:
            w(f"    if (changes.{c.member}.present()) companion.{c.member} = changes.{c.member};")
        w("    return companion;")
        w("}")
        w("")
        w(f"ColumnValues {comp}::toColumns() const {{")
        w("    ColumnValues values;")
        for c in table.columns:
            if c.nullable:
                if c.converter:
                    bound = f"{c.member}.value() ? {c.bind('*' + c.member + '.value()')} : SqlValue()"
                else:
                    bound = f"sql::bind({c.member}.value())"
                w(f"    if ({c.member}.present()) values.append({{{cpp_string(c.name)}, {bound}}});")
            else:
                w(f"    if ({c.member}.present()) values.append({{{cpp_string(c.name)}, {c.bind(c.member + '.value()')}}});")
        w("    return values;")
        w("}")
        w("")
        w(f"QString {comp}::toString() const {{")
        w(f'    QString text = QStringLiteral("{comp}(");')
        for i, c in enumerate(table.columns):
            sep = ", " if i else ""
            w(f'    text += QStringLiteral("{sep}{c.member}: ");')
            if c.nullable:
                inner = f'({c.member}.value() ? {c.text("*" + c.member + ".value()")} : QStringLiteral("null"))'
            else:
                inner = c.text(c.member + ".value()")
            w(f"    text += {c.member}.present() ? sql::valueText({inner}) : sql::absentText();")
        w("    text += QLatin1Char(')');")
        w("    return text;")
        w("}")
        w("")
        w(f"bool {comp}::operator==(const {comp}& other) const {{")
        w("    return toColumns() == other.toColumns();")
        w("}")
        w("")
    # Table
    constraints = ", ".join(cpp_string(t) for t in table.constraints)
    w(f"QString {cls}::tableSyncKey() {{")
    w("    return schema_plan::syncKeyOf(sqlName());")
    w("}")
    w("")
    w(f"int {cls}::entityPosition() {{")
    w("    return schema_plan::entityPosition(sqlName());")
    w("}")
    w("")
    w(f"{cls}::{cls}(Database* database, QString alias)")
    w(f"    : TableInfo(database, sqlName(), std::move(alias), {lower_first(cls)}Columns(), QStringList{{{constraints}}}) {{}}")
    w("")
    w(f"{row} {cls}::map(const SqlRow& row, const QString& tablePrefix) const {{")
    names = ", ".join(cpp_string(c.name) for c in table.columns)
    w(f"    static const QString names[] = {{{names}}};")
    w("    // The rows of one result share their labels: found at the first row, kept for the next.")
    w("    thread_local SqlColumnPositions positions;")
    w(f"    positions.find(row, tablePrefix, names, {len(table.columns)});")
    for i, c in enumerate(table.columns):
        w(f"    const QString& label{i} = positions.label({i});")
        w(f"    const SqlValue value{i} = row.valueAt(positions.position({i}));")
        if c.nullable:
            w(f"    {c.field_type} field{i};")
            w(f"    if (!value{i}.isNull()) field{i} = {c.read(f'value{i}', f'label{i}')};")
        else:
            w(f"    {c.field_type} field{i} = {c.read(f'value{i}', f'label{i}')};")
    fields = ", ".join(f"std::move(field{i})" for i in range(len(table.columns)))
    w(f"    return {row}{{{fields}}};")
    w("}")
    w("")
    w("}  // namespace kordavel")
    w("")
    return "\n".join(out)


DATABASE_ORIGIN = "db_definition/tables.cmake"


def database_header(tables):
    out = []
    w = out.append
    w(banner(DATABASE_ORIGIN))
    w("#pragma once")
    w("")
    w('#include "core/services/database/database.h"')
    w("")
    w("#include <memory>")
    w("")
    w("namespace kordavel {")
    w("")
    w("// Each table's class is in db_definition/tables/<name>.g.h: include the ones you use.")
    for t in tables:
        w(f"class {t.cls};")
    w("")
    w("// The database object with one table member per declaration, each built on first use.")
    w("class GeneratedDatabase : public Database {")
    w("public:")
    w("    explicit GeneratedDatabase(std::unique_ptr<DatabaseConnection> connection);")
    w("    ~GeneratedDatabase() override;")
    w("")
    for t in tables:
        w(f"    {t.cls}& {t.member}();")
    w("    // Every declared table, in declaration order.")
    w("    QList<TableInfo*> declaredTables();")
    w("    // The declared table of that SQL name, or none when this build declares no such table.")
    w("    TableInfo* tableBySqlName(const QString& name);")
    w("")
    w("private:")
    for t in tables:
        w(f"    std::unique_ptr<{t.cls}> _{t.member};")
    w("};")
    w("")
    w("}  // namespace kordavel")
    w("")
    return "\n".join(out)


def database_source(tables):
    out = []
    w = out.append
    w(banner(DATABASE_ORIGIN))
    w('#include "core/services/database/db_definition/db_definition.g.h"')
    w("")
    for t in tables:
        w(f'#include "core/services/database/db_definition/tables/{t.file}.g.h"')
    w("")
    w("namespace kordavel {")
    w("")
    w("GeneratedDatabase::GeneratedDatabase(std::unique_ptr<DatabaseConnection> connection)")
    w("    : Database(std::move(connection)) {}")
    w("")
    w("GeneratedDatabase::~GeneratedDatabase() = default;")
    w("")
    for t in tables:
        w(f"{t.cls}& GeneratedDatabase::{t.member}() {{")
        w(f"    if (!_{t.member}) _{t.member} = std::make_unique<{t.cls}>(this);")
        w(f"    return *_{t.member};")
        w("}")
        w("")
    w("QList<TableInfo*> GeneratedDatabase::declaredTables() {")
    w("    return {" + ", ".join(f"&{t.member}()" for t in tables) + "};")
    w("}")
    w("")
    w("TableInfo* GeneratedDatabase::tableBySqlName(const QString& name) {")
    for t in tables:
        w(f"    if (name == {cpp_string(t.sql_name)}) return &{t.member}();")
    w("    return nullptr;")
    w("}")
    w("")
    w("}  // namespace kordavel")
    w("")
    return "\n".join(out)


def unity_source(index, files):
    out = [banner(DATABASE_ORIGIN), f"// Translation unit {index} of the generated table sources."]
    for name in files:
        out.append(f'#include "core/services/database/db_definition/{name}"')
    out.append("")
    return "\n".join(out)


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--converters", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--tables-only", action="store_true",
                        help="leave out the database class (for tables of tests)")
    parser.add_argument("--unity", type=int, default=0, metavar="N",
                        help="also write N sources that include the generated ones, N at most")
    parser.add_argument("declarations", nargs="+")
    args = parser.parse_args()
    with open(args.converters, encoding="utf-8") as f:
        converters = json.load(f)
    tables = []
    for path in args.declarations:
        with open(path, encoding="utf-8") as f:
            try:
                decl = json.load(f)
            except json.JSONDecodeError as e:
                fail(f"{path}: {e}")
        tables.append(Table(decl, converters, path))
    for t in tables:
        write_if_changed(os.path.join(args.out, "tables", t.file + ".g.h"), header(t))
        write_if_changed(os.path.join(args.out, "tables", t.file + ".g.cpp"), source(t))
    sources = [f"tables/{t.file}.g.cpp" for t in tables]
    if not args.tables_only:
        write_if_changed(os.path.join(args.out, "db_definition.g.h"), database_header(tables))
        write_if_changed(os.path.join(args.out, "db_definition.g.cpp"), database_source(tables))
        sources.append("db_definition.g.cpp")
    for i in range(args.unity):
        # Round robin, so that the large tables spread over the units.
        write_if_changed(os.path.join(args.out, f"tables_unity_{i}.g.cpp"),
                         unity_source(i, sources[i::args.unity]))


if __name__ == "__main__":
    main()
