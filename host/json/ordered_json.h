#pragma once

#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace inkora {

/// A JSON value whose objects keep their keys in insertion order.
///
/// Command results and `Wire` errors are specified with a key order, which QJsonObject (sorted keys)
/// cannot keep, so every answer to the page is built from this type and sent as JSON text.
/// Integers are stored exactly (64-bit), so modification times never pass through a double.
class Json {
public:
    enum class Kind { Null, Bool, Int, UInt, Double, String, Array, Object };
    using Member = std::pair<QString, Json>;

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool b) : m_kind(Kind::Bool), m_bool(b) {}
    Json(int i) : m_kind(Kind::Int), m_int(i) {}
    Json(long i) : m_kind(Kind::Int), m_int(i) {}
    Json(long long i) : m_kind(Kind::Int), m_int(i) {}
    Json(unsigned u) : m_kind(Kind::UInt), m_uint(u) {}
    Json(unsigned long u) : m_kind(Kind::UInt), m_uint(u) {}
    Json(unsigned long long u) : m_kind(Kind::UInt), m_uint(u) {}
    Json(double d) : m_kind(Kind::Double), m_double(d) {}
    Json(QString s) : m_kind(Kind::String), m_string(std::move(s)) {}
    Json(const char *s) : m_kind(Kind::String), m_string(QString::fromUtf8(s)) {}

    static Json array(std::vector<Json> items = {});
    static Json object(std::vector<Member> members = {});
    /// Converts a Qt JSON value (object keys in Qt's sorted order).
    static Json fromQt(const QJsonValue &value);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isObject() const { return m_kind == Kind::Object; }
    bool isArray() const { return m_kind == Kind::Array; }

    /// Appends to an array, or a member to an object.
    void push(Json item);
    void insert(const QString &key, Json value);

    const std::vector<Json> &items() const { return m_items; }
    const std::vector<Member> &members() const { return m_members; }
    /// The member named `key`, or null when absent (objects only).
    const Json *find(const QString &key) const;

    bool toBool() const { return m_bool; }
    std::int64_t toInt() const;
    double toDouble() const;
    const QString &toString() const { return m_string; }

    /// Compact JSON text.
    QString toText() const;
    /// The same as Qt JSON (for tests and for places that only read by key).
    QJsonValue toQt() const;

    bool operator==(const Json &other) const;

private:
    void write(QString &out) const;

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    std::int64_t m_int = 0;
    std::uint64_t m_uint = 0;
    double m_double = 0;
    QString m_string;
    std::vector<Json> m_items;
    std::vector<Member> m_members;
};

/// JSON string literal for `s`, quotes included.
QString jsonQuote(const QString &s);

} // namespace inkora
