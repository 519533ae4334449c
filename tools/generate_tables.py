#!/usr/bin/env python3
"""Generates the table, row and companion classes from one JSON declaration per table.

Usage: generate_tables.py --converters converters.json --out DIR decl.json...

A declaration:
  {"table": SQL name, "class": table class, "member": database member,
   "row": row class (default <class>Data), "companion": false when the table has none, or the
   companion class's name (default <class>Companion),
   "constraints": [table constraint texts],
   "syncKey": the change-capture key of a synchronised table (none: not synchronised), given as
   Xxx::tableSyncKey(),
   "entity": the table's position in the schema's entity order, given as Xxx::entityPosition(),
   "columns": [{"name": SQL name, "member": field, "type": integer|text|bool|datetime|real|blob,
                "constraint": text after the type, "converter": name in converters.json,
                "secret": true to mask the value in text and JSON forms,
                "verified": true to keep a converted column in the integrity check,
                "required": override of the required-at-insert rule}]}
The order of the columns is the order of every generated member; the order of the declarations
on the command line is the schema's order.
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

DEFAULT_PATTERN = re.compile(r"\bDEFAULT\s+(\([^)]*(?:\([^)]*\)[^)]*)*\)|'[^']*'|\S+)", re.I)


def fail(message):
    sys.stderr.write("generate_tables: " + message + "\n")
    sys.exit(1)


def cpp_string(text):
    return 'QStringLiteral("' + text.replace("\\", "\\\\").replace('"', '\\"') + '")'


def snake(name):
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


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
        match = DEFAULT_PATTERN.search(self.constraint)
        self.default = match.group(1) if match else ""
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
        if "required" in decl:
            self.required = bool(decl["required"])
        else:
            self.required = (not self.nullable and not self.default
                             and not (self.primary_key and kind == "integer"))
        base, self.sql_type, self.reader = TYPES[kind]
        self.model = f"{self.converter}::Model" if self.converter else base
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
            return "QJsonValue(sql::maskText())"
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
        self.sync_key = decl.get("syncKey", "")
        self.entity = int(decl.get("entity", 0))
        self.columns = [Column(c, converters, self.sql_name) for c in decl["columns"]]
        self.file = os.path.splitext(os.path.basename(path))[0]


def header(table):
    includes = sorted({c.converter_include for c in table.columns if c.converter})
    out = []
    w = out.append
    w("// Generated from the declaration of the table " + table.sql_name + ": do not edit.")
    w("#pragma once")
    w("")
    w('#include "core/services/database/tables/table_support.h"')
    for inc in includes:
        w(f'#include "{inc}"')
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
    w("    QJsonObject toJson() const;")
    w("    QString toString() const;")
    w(f"    bool operator==(const {table.row}& other) const;")
    w("    size_t hash(size_t seed = 0) const;")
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
    w("    // The change-capture key; empty for a table that is not synchronised.")
    w(f"    static QString tableSyncKey() {{ return {cpp_string(table.sync_key)}; }}")
    w("    // Position in the schema's entity order; 0 when not declared.")
    w(f"    static int entityPosition() {{ return {table.entity}; }}")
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


def source(table):
    out = []
    w = out.append
    row, comp, cls = table.row, table.companion, table.cls
    w("// Generated from the declaration of the table " + table.sql_name + ": do not edit.")
    w(f'#include "core/services/database/db_definition/tables/{table.file}.g.h"')
    w("")
    w("namespace kordavel {")
    w("")
    w("namespace {")
    w("")
    # Named after the table: the generated sources are compiled several to one file.
    w(f"QList<ColumnInfo> {cls[0].lower() + cls[1:]}DeclaredColumns() {{")
    w("    QList<ColumnInfo> columns;")
    for c in table.columns:
        w("    columns.append(ColumnInfo{")
        w(f"        {cpp_string(c.name)}, {cpp_string(c.member)}, QString(), {c.sql_type},")
        w(f"        {str(c.nullable).lower()}, {cpp_string(c.constraint)}, {cpp_string(c.default)},")
        w(f"        {str(c.required).lower()}, {str(c.autoincrement).lower()}, {str(c.primary_key).lower()},")
        w(f"        {str(bool(c.converter) and not c.verified).lower()}, {str(c.secret).lower()}}});")
    w("    return columns;")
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
    w(f"QJsonObject {row}::toJson() const {{")
    w("    QJsonObject object;")
    for c in table.columns:
        if c.nullable:
            w(f"    object.insert({cpp_string(c.name)}, {c.member} ? {c.json('*' + c.member)} : QJsonValue(QJsonValue::Null));")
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
    w(f"{cls}::{cls}(Database* database, QString alias)")
    w(f"    : TableInfo(database, sqlName(), std::move(alias), {cls[0].lower() + cls[1:]}DeclaredColumns(), QStringList{{{constraints}}}) {{}}")
    w("")
    w(f"{row} {cls}::map(const SqlRow& row, const QString& tablePrefix) const {{")
    for i, c in enumerate(table.columns):
        w(f"    const QString label{i} = sql::label(tablePrefix, {cpp_string(c.name)});")
        w(f"    const SqlValue value{i} = row.value(label{i});")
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


def database_header(tables):
    out = []
    w = out.append
    w("// Generated from the table declarations: do not edit.")
    w("#pragma once")
    w("")
    w('#include "core/services/database/database.h"')
    for t in tables:
        w(f'#include "core/services/database/db_definition/tables/{t.file}.g.h"')
    w("")
    w("namespace kordavel {")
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
    w("// Generated from the table declarations: do not edit.")
    w('#include "core/services/database/db_definition/db_definition.g.h"')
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
    if not args.tables_only:
        write_if_changed(os.path.join(args.out, "db_definition.g.h"), database_header(tables))
        write_if_changed(os.path.join(args.out, "db_definition.g.cpp"), database_source(tables))


if __name__ == "__main__":
    main()
