/*
 * Loads translation texts one language at a time and finds them by key. CodegenLoader::load looks
 * in a cache shared by the whole process, then checks the locale against the folders under the
 * root, then merges that folder's JSON files into a TranslationMap and caches it. The map sorts
 * and packs its pairs once, when built, and is only searched afterwards. reload and setRoot empty
 * the cache, while maps already handed out keep their share of the data.
 */
#include "core/services/localization/codegen_loader.h"

#include "norvane_shared/helpers/logger/logger.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace kordavel {

namespace {

// Each language is read on its first use: a program shows one language (and reads the fallback
// only for a key the first lacks), so the other tables never take memory.
struct Tables {
    QString root = QStringLiteral(":/i18n");
    // Unset means not listed yet. An empty list is a result too, so a root without folders is not
    // listed again until forget().
    std::optional<QStringList> languages;
    QHash<QString, TranslationMap> maps;

    void forget() {
        languages.reset();
        maps.clear();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

TranslationMap readLanguage(const QDir& folder) {
    QList<std::pair<QString, QString>> pairs;
    QSet<QString> seen;
    // Filtered by hand: a name filter is matched with a regular expression, whose library a
    // start would otherwise map for this alone.
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    for (const QString& name : files) {
        if (!name.endsWith(QLatin1StringView(".json"))) continue;
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            Logger::error(QStringLiteral("Translation file %1 is not a JSON object: %2")
                              .arg(file.fileName(), error.errorString()));
            continue;
        }
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString()) {
                Logger::warning(QStringLiteral("Translation %1 in %2 is not a text")
                                    .arg(it.key(), file.fileName()));
                continue;
            }
            const QString key = it.key();
            // Parsing leaves one value per key within a file, so a repeat comes from an earlier
            // file. It is still appended: files come in name order and TranslationMap keeps the
            // later pair, so b.json overrides a.json.
            if (seen.contains(key))
                Logger::warning(QStringLiteral("Translation %1 is defined twice (%2)")
                                    .arg(key, file.fileName()));
            seen.insert(key);
            pairs.append({key, it.value().toString()});
        }
    }
    return TranslationMap(std::move(pairs));
}

const QStringList& languageList() {
    if (!tables().languages)
        tables().languages =
            QDir(tables().root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return *tables().languages;
}

}  // namespace

std::optional<TranslationMap> CodegenLoader::load(const QString&, const QString& locale) {
    auto it = tables().maps.constFind(locale);
    if (it != tables().maps.cend()) return *it;
    // The folder name must match exactly: "en_US" finds nothing when only "en" exists. A listed
    // language without usable texts gives an empty map instead, which is cached.
    if (!languageList().contains(locale)) return std::nullopt;
    return *tables().maps.insert(locale, readLanguage(QDir(tables().root).filePath(locale)));
}

QStringList CodegenLoader::languages() {
    return languageList();
}

void CodegenLoader::reload() {
    tables().forget();
}

void CodegenLoader::setRoot(const QString& root) {
    tables().root = root;
    // Without this, languages and maps read under the old root would still be returned.
    tables().forget();
}

TranslationMap::TranslationMap(QList<std::pair<QString, QString>> pairs) {
    // Sorted by key, the later of two equal keys first, so that it is the one kept.
    std::vector<qsizetype> order(size_t(pairs.size()));
    for (qsizetype i = 0; i < pairs.size(); ++i) order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&pairs](qsizetype a, qsizetype b) {
        const int by = QStringView(pairs[a].first).compare(pairs[b].first);
        return by < 0 || (by == 0 && a > b);
    });
    // For the pairs (b,1), (a,2), (b,3) the order is 1, 2, 0. The block becomes "a2b3", with b's
    // key at 2 and its text at 3, and pair 0 is skipped. The reserved length, 6, counts the
    // dropped pair too.
    auto data = std::make_shared<Data>();
    qsizetype length = 0;
    for (const auto& [key, text] : pairs) length += key.size() + text.size();
    data->block.reserve(length);
    data->entries.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const auto& [key, text] = pairs[order[i]];
        if (i > 0 && key == pairs[order[i - 1]].first) continue;
        Entry entry{};
        // Offsets count UTF-16 units in 32 bits, so one language's block must stay below 2^32
        // units.
        entry.keyAt = quint32(data->block.size());
        entry.keyLength = quint32(key.size());
        data->block += key;
        entry.textAt = quint32(data->block.size());
        entry.textLength = quint32(text.size());
        data->block += text;
        data->entries.push_back(entry);
    }
    data->entries.shrink_to_fit();
    _d = std::move(data);
}

// The index must be below size(). The view points into the block and is valid only while some map
// still shares it; textAt returns a copy instead.
QStringView TranslationMap::keyViewAt(qsizetype index) const {
    const Entry& entry = _d->entries[size_t(index)];
    return QStringView(_d->block).sliced(entry.keyAt, entry.keyLength);
}

QString TranslationMap::textAt(qsizetype index) const {
    const Entry& entry = _d->entries[size_t(index)];
    return QStringView(_d->block).sliced(entry.textAt, entry.textLength).toString();
}

// Relies on the constructor having sorted with the same comparison. A match can only lie in [low,
// high). With keys a and b, "c" tests index 1, moves low to 2 and ends the loop; returning size()
// then makes constFind equal cend().
qsizetype TranslationMap::indexOf(QStringView key) const {
    qsizetype low = 0;
    qsizetype high = size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        const int by = keyViewAt(middle).compare(key);
        if (by == 0) return middle;
        if (by < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return size();
}

QString TranslationMap::value(const QString& key, const QString& otherwise) const {
    const qsizetype index = indexOf(key);
    return index < size() ? textAt(index) : otherwise;
}

QStringList TranslationMap::keys() const {
    QStringList keys;
    keys.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) keys.append(keyAt(i));
    return keys;
}

}  // namespace kordavel
