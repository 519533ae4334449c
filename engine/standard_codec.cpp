/*
 * Turns method calls and reply envelopes into a tagged byte format and back. writeValue() walks a
 * QVariant recursively and appends to one buffer; Reader walks the bytes the same way with a
 * position and a failure flag that, once set, makes later reads yield empty values. The decoders
 * therefore read the parts first and check finished() once at the end. Writer and Reader share the
 * type bytes and kMaxDepth, so a change to either has to be made on both sides.
 */
#include "engine/standard_codec.h"

#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace miranel {

namespace {

// First byte of a reply envelope. It makes even a null success two bytes long, 00 00, so it cannot
// be mistaken for the empty reply that means not implemented.
constexpr quint8 kSuccess = 0;
constexpr quint8 kError = 1;

// One byte names the kind of each value; sizes and numbers are little-endian.
enum Type : quint8 {
    // These numbers are the message format: renumbering one breaks the exchange with a peer built
    // with the old values.
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kUInt64 = 5,
    kDouble = 6,
    kString = 7,
    kBytes = 8,
    kList = 9,
    kMap = 10,
};
// Never written for a value: it marks what lies past the nesting bound, so the receiver refuses
// the message instead of taking a cut value for the whole one.
constexpr quint8 kTooDeep = 0xff;

template <typename T>
void writeNumber(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// The layout is the type, four length bytes, then the data: the string "ab" becomes 07 02 00 00 00
// 61 62. The length counts bytes, not characters.
void writeSized(QByteArray& out, Type type, const QByteArray& bytes) {
    out.append(static_cast<char>(type));
    writeNumber<quint32>(out, static_cast<quint32>(bytes.size()));
    out.append(bytes);
}

void writeValue(QByteArray& out, const QVariant& value, int depth) {
    // The outermost value has depth 0, so 128 nested lists around a plain value still fit; with
    // 129 lists the plain value sits at depth 129 and is replaced by the marker.
    if (depth > StandardMethodCodec::kMaxDepth) {
        out.append(static_cast<char>(kTooDeep));
        return;
    }
    switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            out.append(static_cast<char>(kNull));
            return;
        case QMetaType::Bool:
            out.append(static_cast<char>(value.toBool() ? kTrue : kFalse));
            return;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
        case QMetaType::UChar:
            out.append(static_cast<char>(kInt32));
            writeNumber<qint32>(out, value.toInt());
            return;
        // Unsigned int needs the wider form: 4000000000 exceeds the 32-bit signed maximum of
        // 2147483647. Long goes along because its size differs between platforms.
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            out.append(static_cast<char>(kInt64));
            writeNumber<qint64>(out, value.toLongLong());
            return;
        // A tag of its own lets numbers above the signed 64-bit maximum keep their value instead
        // of turning negative.
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            out.append(static_cast<char>(kUInt64));
            writeNumber<quint64>(out, value.toULongLong());
            return;
        case QMetaType::Float:
        case QMetaType::Double: {
            const double number = value.toDouble();
            // The bit pattern is copied to an integer so that writeNumber() can order its bytes; a
            // Float is widened first and comes back as a double.
            quint64 bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            out.append(static_cast<char>(kDouble));
            writeNumber<quint64>(out, bits);
            return;
        }
        case QMetaType::QByteArray:
            writeSized(out, kBytes, value.toByteArray());
            return;
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            // Both list kinds share one tag, so a QStringList is decoded as a QVariantList of
            // strings.
            const QVariantList list = value.toList();
            out.append(static_cast<char>(kList));
            writeNumber<quint32>(out, static_cast<quint32>(list.size()));
            for (const QVariant& item : list) writeValue(out, item, depth + 1);
            return;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            // Going through QVariantMap writes hash entries in key order, so the bytes do not
            // depend on the hash order.
            const QVariantMap map = value.toMap();
            out.append(static_cast<char>(kMap));
            writeNumber<quint32>(out, static_cast<quint32>(map.size()));
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                writeSized(out, kString, it.key().toUtf8());
                writeValue(out, it.value(), depth + 1);
            }
            return;
        }
        default:
            // Strings, and any other value by its text form (dates, URLs, numbers as text).
            writeSized(out, kString, value.toString().toUtf8());
            return;
    }
}

// Reads one message from start to end. Every failure (a cut message, an unknown type, nesting
// past the bound, bytes after the message) leaves the reader failed.
class Reader {
  public:
    // Keeps a reference, so the message must outlive the reader.
    explicit Reader(const QByteArray& message) : _data(message) {}

    bool failed() const { return _failed; }
    // Whole and nothing after it.
    bool finished() const { return !_failed && _position == _data.size(); }

    quint8 byte() {
        if (!need(1)) return 0;
        return static_cast<quint8>(_data[_position++]);
    }

    template <typename T>
    T number() {
        if (!need(sizeof(T))) return T{};
        const T value = qFromLittleEndian<T>(_data.constData() + _position);
        _position += static_cast<qsizetype>(sizeof(T));
        return value;
    }

    QByteArray sized() {
        const quint32 size = number<quint32>();
        if (!need(size)) return {};
        QByteArray bytes = _data.mid(_position, static_cast<qsizetype>(size));
        _position += static_cast<qsizetype>(size);
        return bytes;
    }

    std::optional<QString> string() {
        if (byte() != kString) {
            _failed = true;
            return std::nullopt;
        }
        const QByteArray bytes = sized();
        if (_failed) return std::nullopt;
        return QString::fromUtf8(bytes);
    }

    QVariant value(int depth = 0) {
        if (depth > StandardMethodCodec::kMaxDepth) return refuse();
        const quint8 type = byte();
        // byte() gives 0 on failure, which equals kNull; this check keeps a cut message from
        // entering that case.
        if (_failed) return {};
        switch (type) {
            case kNull:
                return {};
            case kTrue:
                return true;
            case kFalse:
                return false;
            case kInt32:
                return number<qint32>();
            case kInt64:
                return number<qint64>();
            case kUInt64:
                return number<quint64>();
            case kDouble: {
                const quint64 bits = number<quint64>();
                double value = 0;
                std::memcpy(&value, &bits, sizeof value);
                return value;
            }
            case kString:
                return QString::fromUtf8(sized());
            case kBytes:
                return sized();
            case kList: {
                const quint32 count = number<quint32>();
                // Each item takes at least one byte: a count beyond the rest is a lie.
                if (!need(count)) return {};
                QVariantList list;
                list.reserve(static_cast<qsizetype>(count));
                // Stops at the first bad item; the partial list is returned, but the failure flag
                // makes finished() reject it.
                for (quint32 i = 0; i < count && !_failed; ++i) list.append(value(depth + 1));
                return list;
            }
            case kMap: {
                const quint32 count = number<quint32>();
                // Widened before doubling, because 2147483648 * 2 would wrap to 0 in 32 bits and
                // pass the check.
                if (!need(static_cast<quint64>(count) * 2)) return {};
                QVariantMap map;
                for (quint32 i = 0; i < count && !_failed; ++i) {
                    const auto key = string();
                    if (!key) return {};
                    // A repeated key keeps its last value, since insert() overwrites.
                    map.insert(*key, value(depth + 1));
                }
                return map;
            }
            default:
                return refuse();
        }
    }

  private:
    bool need(quint64 size) {
        if (_failed) return false;
        // _position never passes the end, so the remainder is not negative. With 10 bytes and
        // position 6, a size of 4 passes and 5 fails; nothing is consumed on failure.
        if (size > static_cast<quint64>(_data.size() - _position)) {
            _failed = true;
            return false;
        }
        return true;
    }

    QVariant refuse() {
        _failed = true;
        return {};
    }

    const QByteArray& _data;
    qsizetype _position = 0;
    bool _failed = false;
};

}  // namespace

const StandardMethodCodec& StandardMethodCodec::instance() {
    static const StandardMethodCodec codec;
    return codec;
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call) const {
    QByteArray out;
    writeSized(out, kString, call.method.toUtf8());
    writeValue(out, call.arguments, 0);
    return out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const QByteArray& message) const {
    Reader reader(message);
    // Both parts are read before any check: after a failed name, value() returns at once with
    // nothing.
    const auto method = reader.string();
    QVariant arguments = reader.value();
    if (!method || !reader.finished()) return std::nullopt;
    return MethodCall{*method, std::move(arguments)};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const QVariant& value) const {
    QByteArray out;
    out.append(static_cast<char>(kSuccess));
    writeValue(out, value, 0);
    return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString& code, const QString& message,
                                                    const QVariant& details) const {
    QByteArray out;
    out.append(static_cast<char>(kError));
    writeSized(out, kString, code.toUtf8());
    writeSized(out, kString, message.toUtf8());
    writeValue(out, details, 0);
    return out;
}

bool StandardMethodCodec::decodeAndProcessResponseEnvelope(const QByteArray& reply,
                                                           MethodResult& result) const {
    if (reply.isEmpty()) {
        result.notImplemented();
        return true;
    }
    Reader reader(reply);
    const quint8 kind = reader.byte();
    if (kind == kSuccess) {
        QVariant value = reader.value();
        // The result is called only after the whole reply has been checked, so false leaves it
        // untouched and the caller can still report its own error.
        if (!reader.finished()) return false;
        result.success(value);
        return true;
    }
    if (kind == kError) {
        const auto code = reader.string();
        const auto message = reader.string();
        QVariant details = reader.value();
        if (!code || !message || !reader.finished()) return false;
        result.error(*code, *message, details);
        return true;
    }
    // Any other first byte, such as 2, is not an envelope.
    return false;
}

}  // namespace miranel
