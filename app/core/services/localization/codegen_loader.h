#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace kordavel {

using TranslationMap = QHash<QString, QString>;

// The translation tables compiled into the application: for each language, every "*.json" file
// of ":/i18n/<language>/" (one flat object of dotted key -> text) merged into one map, read when
// the language is first asked for.
class CodegenLoader {
  public:
    // The map of the locale's language code, or none when the table has no such language. The
    // path is a name only: nothing is read from disk.
    static std::optional<TranslationMap> load(const QString& path, const QString& locale);
    // The languages of the table, sorted ("ar", "en", "fr").
    static QStringList languages();
    // Reads the tables again from the resources (tests after adding files).
    static void reload();
    // Where the tables are read from (":/i18n" unless moved for a test).
    static void setRoot(const QString& root);
};

}  // namespace kordavel
