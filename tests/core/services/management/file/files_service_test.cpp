/*
 * Runs the file service against a test database: storing, reading, listing, deleting and
 * discarding files, and the signature check that decides a stored file's type. The tests store
 * through the fixture's `add`, then look from two sides: through the service's own reads, and
 * through SQL on the raw row, where NULL and empty stay apart. The service calls are coroutines,
 * and `await` turns a failure inside one into an exception in the test. The expected counts assume
 * a File table that starts out empty.
 */
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/file/file_signature.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/test_images.h"

#include <QRegularExpression>
#include <QSet>

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::imageBytes;

namespace {

class FilesServiceTest : public kordavel::test::DatabaseFixture {
  protected:
    // Arguments left out arrive as nullopt, so a test can pass "no content" and "empty content" as
    // two different things. The text returned is the new file's id.
    QString add(std::optional<QByteArray> content, std::optional<QString> mime = std::nullopt,
                std::optional<QString> title = std::nullopt) {
        return await(files.addFile(std::move(content), std::move(mime), std::move(title)));
    }
    // The length alone can't tell a NULL content from an empty blob: length(NULL) is NULL in SQL,
    // which also reads as 0. Hence the separate nullContent column.
    SqlRow stored(const QString& fileId) {
        return await(db().select("SELECT \"content\" IS NULL AS nullContent, length(\"content\") "
                                 "AS size, \"mime\", \"title\", \"Remote_ID\" FROM \"File\" "
                                 "WHERE \"fileId\" = ?",
                                 fileId))
            .value(0);
    }
    qint64 count() {
        return await(db().select("SELECT count(*) AS n FROM \"File\"")).value(0)["n"].toLongLong();
    }
    FilesServiceImpl files{service};
};

// Gives empty text when the call throws nothing, so a test that looks for a prefix also fails when
// the refusal it expects never came.
QString failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return messageOf(error);
    }
    return {};
}

// The type stored is the one the bytes' signature names, whatever the caller passed.
TEST_F(FilesServiceTest, StoresImagesUnderTheTypeTheirSignatureNames) {
    struct Case {
        const char* format;
        const char* mime;
    };
    const Case cases[] = {{"PNG", "image/png"}, {"JPEG", "image/jpeg"}, {"BMP", "image/bmp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const QByteArray bytes = imageBytes(5, 4, c.format);
        // Empty content is stored under the type the caller gives, so a format Qt can't write
        // would test another path. The test stops here instead.
        ASSERT_FALSE(bytes.isEmpty()) << "this Qt cannot write " << c.format;
        const QString id =
            add(bytes, QStringLiteral("application/octet-stream"), QStringLiteral("Logo"));
        const std::optional<FileModel> file = await(files.getFile(id));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->content(), bytes);
        EXPECT_EQ(file->mime(), QString::fromLatin1(c.mime));
        EXPECT_EQ(file->title(), QStringLiteral("Logo"));
        EXPECT_EQ(file->fileId(), id);
        EXPECT_TRUE(file->id().has_value());
        // Storing leaves the remote id NULL, which is checked on the raw row.
        EXPECT_TRUE(stored(id)["Remote_ID"].isNull());
    }
    // Signatures alone, as the first bytes of a file would show them.
    const QString gif = add(QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14));
    // No type was passed for this file, so image/gif can only have come from its bytes.
    EXPECT_EQ(await(files.getFile(gif))->mime(), QStringLiteral("image/gif"));
    // The explicit lengths matter: built from the literal alone, a QByteArray ends at the first
    // zero byte, and the big-endian TIFF below would shrink to "MM".
    EXPECT_EQ(mimeTypeOf(QByteArray("GIF87a\x01\0", 8)), QStringLiteral("image/gif"));
    // WebP takes two marks: RIFF at byte 0 and WEBP at byte 8, after four bytes of size. The WAVE
    // case below shares the first mark and must not pass for an image.
    EXPECT_EQ(mimeTypeOf(QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16)), QStringLiteral("image/webp"));
    // TIFF comes in two byte orders, so the `*` is the third byte after II and the fourth after
    // MM.
    EXPECT_EQ(mimeTypeOf(QByteArray("II*\0\x08\0\0\0", 8)), QStringLiteral("image/tiff"));
    EXPECT_EQ(mimeTypeOf(QByteArray("MM\0*\0\0\0\x08", 8)), QStringLiteral("image/tiff"));
    // The two letters a BMP begins with are not enough by themselves.
    EXPECT_EQ(mimeTypeOf(QByteArray("BM")), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(mimeTypeOf(QByteArray("RIFF\x10\0\0\0WAVE", 12)),
              QStringLiteral("application/octet-stream"));
    EXPECT_EQ(mimeTypeOf(QByteArray()), QStringLiteral("application/octet-stream"));
}

// Bytes that match no image signature are refused and nothing is stored; no bytes at all store
// an empty blob (not NULL) under the type given.
TEST_F(FilesServiceTest, RefusesUnknownBytesAndStoresAnEmptyBlobForNoBytes) {
    // The last entry is a real image without its first byte, so a signature found one place off is
    // refused too.
    const QByteArray refused[] = {QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
                                  QByteArray("%PDF-1.7\n"), QByteArray("MZ\x90\0", 4),
                                  imageBytes().mid(1)};
    for (const QByteArray& bytes : refused) {
        // Each refused file claims to be image/png, which shows that the claim does not let
        // unknown bytes in.
        const QString message = failureOf([&] { add(bytes, QStringLiteral("image/png")); });
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("Failed to insert file: Exception: The file is not "
                                              "an image of a known type")))
            << message.toStdString();
    }
    EXPECT_EQ(count(), 0);

    // A missing optional and a present but empty array must end as the same row.
    for (const std::optional<QByteArray>& none :
         {std::optional<QByteArray>(), std::optional<QByteArray>(QByteArray())}) {
        const QString id = add(none, QStringLiteral("application/octet-stream"));
        const SqlRow row = stored(id);
        // Not NULL and of size 0: together these two checks mean a blob of length zero.
        EXPECT_EQ(row["nullContent"].toLongLong(), 0);
        EXPECT_EQ(row["size"].toLongLong(), 0);
        EXPECT_EQ(row["mime"].toString(), QStringLiteral("application/octet-stream"));
        EXPECT_TRUE(row["title"].isNull());
    }
}

// File ids are version-4 UUID texts (the 15th character is "4", the 20th one of 8, 9, a, b),
// different every time.
TEST_F(FilesServiceTest, FileIdsAreRandomVersionFourUuids) {
    const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString id = FilesServiceImpl::generateId();
        // The size is asserted first because reading position 14 of a shorter text would be out of
        // range.
        ASSERT_EQ(id.size(), 36);
        ASSERT_EQ(id.at(14), QLatin1Char('4'));
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set keeps equal ids once, so a single repeat among the 2000 would leave 1999.
    EXPECT_EQ(seen.size(), 2000);
    // The id that storing hands back has the same form as one from generateId.
    const QString stored = add(std::nullopt);
    EXPECT_TRUE(form.match(stored).hasMatch());
}

// Reading an id that was never stored gives none; deleting it fails with its not-found text,
// while discarding a file a record no longer shows lets a stale id be; deleting removes only the
// file named.
TEST_F(FilesServiceTest, UnknownIdsReadAsNoneAndDeleteNothing) {
    const QString kept = add(imageBytes());
    const QString removed = add(imageBytes(2, 2));
    const QString never = FilesServiceImpl::generateId();

    EXPECT_FALSE(await(files.getFile(never)).has_value());
    try {
        await(files.deleteFile(never));
        ADD_FAILURE() << "a missing file was deleted";
    } catch (const AppException& missing) {
        EXPECT_EQ(missing.message(),
                  "Failed to delete file: Exception: File with ID " + never + " not found.");
    }
    // A failure here would throw out of `await` and end the test. The count then shows that
    // neither stored file went with the unknown id.
    await(files.discardFile(never, db()));
    EXPECT_EQ(count(), 2);

    await(files.deleteFile(removed));
    EXPECT_FALSE(await(files.getFile(removed)).has_value());
    EXPECT_TRUE(await(files.getFile(kept)).has_value());
    EXPECT_EQ(count(), 1);
}

// Pages of 10 from page 1, in storing order, that never overlap; null texts and contents list as
// empty while getFile keeps them null.
TEST_F(FilesServiceTest, ListsPagesOfTenWithEmptyTextsForNulls) {
    QStringList ids;
    for (int i = 0; i < 23; ++i)
        ids.append(add(std::nullopt, QStringLiteral("image/png"), QStringLiteral("f%1").arg(i)));
    // Written by SQL with nothing but its id, because addFile turns missing content into an empty
    // blob and so can't leave that column NULL. This is the 24th row.
    await(db().execute("INSERT INTO \"File\" (\"fileId\") VALUES ('bare')"));

    struct Case {
        int page;
        qsizetype items;
        qsizetype first;
    };
    // The 24 rows fall into places 0-9, 10-19 and 20-23. Page 4 lies past the end: it has no items
    // but still reports the total of 24.
    for (const Case c : {Case{1, 10, 0}, Case{2, 10, 10}, Case{3, 4, 20}, Case{4, 0, 0}}) {
        SCOPED_TRACE(c.page);
        const Pagination<FileModel> page = await(files.fetchFiles(c.page));
        EXPECT_EQ(page.page(), c.page);
        EXPECT_EQ(page.pageSize(), 10);
        EXPECT_EQ(page.total(), 24);
        ASSERT_EQ(page.items().size(), c.items);
        if (c.items > 0) {
            EXPECT_EQ(page.items().first().fileId(), ids.at(c.first));
        }
    }
    // Page 3 holds f20, f21, f22 and then the bare row, which was stored last.
    const FileModel listed = await(files.fetchFiles(3)).items().last();
    EXPECT_EQ(listed.fileId(), QStringLiteral("bare"));
    // A QString can be empty without being null, and the listing must give the first without the
    // second.
    EXPECT_FALSE(listed.title().isNull());
    EXPECT_TRUE(listed.title().isEmpty());
    EXPECT_FALSE(listed.mime().isNull());
    EXPECT_TRUE(listed.content().isEmpty());

    const FileModel read = *await(files.getFile(QStringLiteral("bare")));
    EXPECT_TRUE(read.title().isNull());
    EXPECT_TRUE(read.mime().isNull());
}

// Inside the caller's transaction a stored file goes with it when it rolls back.
TEST_F(FilesServiceTest, AFileStoredInsideATransactionThatRollsBackIsGone) {
    // The insert runs on `tx`, passed as the last argument. The exception is thrown after the
    // co_await, so there is a written row for the rollback to undo.
    EXPECT_THROW(await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
                     co_await files.addFile(imageBytes(), std::nullopt, std::nullopt, tx);
                     throw AppException(QStringLiteral("the company could not be stored"));
                 })),
                 AppException);
    EXPECT_EQ(count(), 0);
}

}  // namespace
