#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kordavel {

// One language's texts by key, held in one block: the keys and texts side by side in one string
// and a table of where each lies, sorted by key for a binary search. A hash of separate strings
// took more than twice the memory, kept for as long as the program runs. Copies share the block.
class TranslationMap {
  public:
    class const_iterator {
      public:
        QString key() const { return _map->keyAt(_index); }
        QString value() const { return _map->textAt(_index); }
        QString operator*() const { return value(); }
        const_iterator& operator++() {
            ++_index;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return _index == other._index; }
        bool operator!=(const const_iterator& other) const { return _index != other._index; }

      private:
        friend class TranslationMap;
        const_iterator(const TranslationMap* map, qsizetype index) : _map(map), _index(index) {}
        const TranslationMap* _map;
        qsizetype _index;
    };

    TranslationMap() = default;
    // The pairs in any order; of a key given twice, the later text is kept.
    explicit TranslationMap(QList<std::pair<QString, QString>> pairs);

    const_iterator constFind(const QString& key) const {
        return const_iterator(this, indexOf(key));
    }
    const_iterator cbegin() const { return const_iterator(this, 0); }
    const_iterator cend() const { return const_iterator(this, size()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    bool contains(const QString& key) const { return indexOf(key) < size(); }
    QString value(const QString& key, const QString& otherwise = QString()) const;
    QStringList keys() const;
    qsizetype size() const { return _d ? qsizetype(_d->entries.size()) : 0; }
    bool isEmpty() const { return size() == 0; }

  private:
    struct Entry {
        quint32 keyAt;
        quint32 keyLength;
        quint32 textAt;
        quint32 textLength;
    };
    struct Data {
        QString block;
        std::vector<Entry> entries;
    };

    // The index of the key, or size() when it is not there.
    qsizetype indexOf(QStringView key) const;
    QStringView keyViewAt(qsizetype index) const;
    QString keyAt(qsizetype index) const { return keyViewAt(index).toString(); }
    QString textAt(qsizetype index) const;

    std::shared_ptr<const Data> _d;
};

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
