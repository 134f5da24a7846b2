/*
 * Builds, edits, compares and writes JSON values while keeping object keys in the order they were
 * added. The kind tag decides which of the value fields counts, and the writers and number readers
 * switch on it. Values are built piece by piece or converted from Qt JSON, then leave as text or
 * as Qt values. Arrays and objects own their children, so conversion, writing and comparison
 * recurse as deep as the value is nested.
 */
#include "ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace inkora {

Json Json::array(std::vector<Json> items)
{
    Json j;
    j.m_kind = Kind::Array;
    j.m_items = std::move(items);
    return j;
}

// Members are taken as given, with no check for repeated keys. If a key is repeated, `find` and
// `insert` meet only the first one, while `write` puts out both.
Json Json::object(std::vector<Member> members)
{
    Json j;
    j.m_kind = Kind::Object;
    j.m_members = std::move(members);
    return j;
}

Json Json::fromQt(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return Json(value.toBool());
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers below 9.0e15, just under 2^53, are exact in a double and become integers:
        // 3.0 is stored as Int 3, while 3.5, 1e16 and NaN stay doubles.
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return Json(static_cast<long long>(d));
        return Json(d);
    }
    case QJsonValue::String: return Json(value.toString());
    case QJsonValue::Array: {
        Json out = array();
        for (const QJsonValue &v : value.toArray())
            out.push(fromQt(v));
        return out;
    }
    case QJsonValue::Object: {
        Json out = object();
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), fromQt(it.value()));
        return out;
    }
    // Both null and undefined end up as null.
    default: return Json();
    }
}

// Meant for arrays: the kind is neither checked nor changed, and `write` reads `m_items` only when
// the kind is Array.
void Json::push(Json item)
{
    m_items.push_back(std::move(item));
}

void Json::insert(const QString &key, Json value)
{
    // A repeated key gets its new value in the old place: inserting a, b and then a again keeps
    // the order a, b. The search is linear, so each insert costs up to one comparison per member.
    for (Member &m : m_members) {
        if (m.first == key) {
            m.second = std::move(value);
            return;
        }
    }
    m_members.emplace_back(key, std::move(value));
}

// The pointer leads into `m_members`, so inserting a new key afterwards can leave it dangling.
const Json *Json::find(const QString &key) const
{
    for (const Member &m : m_members)
        if (m.first == key)
            return &m.second;
    return nullptr;
}

std::int64_t Json::toInt() const
{
    switch (m_kind) {
    case Kind::Int: return m_int;
    case Kind::UInt: return static_cast<std::int64_t>(m_uint);
    case Kind::Double: return static_cast<std::int64_t>(m_double);
    default: return 0;
    }
}

double Json::toDouble() const
{
    switch (m_kind) {
    case Kind::Int: return static_cast<double>(m_int);
    case Kind::UInt: return static_cast<double>(m_uint);
    case Kind::Double: return m_double;
    default: return 0;
    }
}

QString jsonQuote(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        default:
            // Line and paragraph separators are escaped too, so the text is also valid script.
            if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

void Json::write(QString &out) const
{
    switch (m_kind) {
    case Kind::Null: out += QLatin1String("null"); break;
    case Kind::Bool: out += m_bool ? QLatin1String("true") : QLatin1String("false"); break;
    case Kind::Int: out += QString::number(m_int); break;
    case Kind::UInt: out += QString::number(m_uint); break;
    // 17 significant digits are enough to read the same double back, though 0.1 is written as
    // 0.10000000000000001. JSON has no infinity or NaN, so those become null.
    case Kind::Double:
        if (std::isfinite(m_double))
            out += QString::number(m_double, 'g', 17);
        else
            out += QLatin1String("null");
        break;
    case Kind::String: out += jsonQuote(m_string); break;
    case Kind::Array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const Json &item : m_items) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            item.write(out);
        }
        out += QLatin1Char(']');
        break;
    }
    case Kind::Object: {
        out += QLatin1Char('{');
        bool first = true;
        for (const Member &m : m_members) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            out += jsonQuote(m.first);
            out += QLatin1Char(':');
            m.second.write(out);
        }
        out += QLatin1Char('}');
        break;
    }
    }
}

QString Json::toText() const
{
    QString out;
    write(out);
    return out;
}

QJsonValue Json::toQt() const
{
    switch (m_kind) {
    case Kind::Null: return QJsonValue(QJsonValue::Null);
    case Kind::Bool: return m_bool;
    case Kind::Int: return static_cast<qint64>(m_int);
    // `QJsonValue` has no unsigned 64-bit form, so the value goes through a double, which holds
    // every integer exactly only up to 2^53.
    case Kind::UInt: return static_cast<double>(m_uint);
    case Kind::Double: return m_double;
    case Kind::String: return m_string;
    case Kind::Array: {
        QJsonArray a;
        for (const Json &item : m_items)
            a.append(item.toQt());
        return a;
    }
    // Insertion order is lost here, since `QJsonObject` sorts its keys; of a repeated key the last
    // value stays.
    case Kind::Object: {
        QJsonObject o;
        for (const Member &m : m_members)
            o.insert(m.first, m.second.toQt());
        return o;
    }
    }
    return {};
}

bool Json::operator==(const Json &other) const
{
    const bool bothNumbers = (m_kind == Kind::Int || m_kind == Kind::UInt || m_kind == Kind::Double)
        && (other.m_kind == Kind::Int || other.m_kind == Kind::UInt || other.m_kind == Kind::Double);
    // Numbers compare by value across kinds, so Json(1), Json(1u) and Json(1.0) are equal. One
    // double on either side is enough to compare both as doubles.
    if (bothNumbers) {
        if (m_kind == Kind::Double || other.m_kind == Kind::Double)
            return toDouble() == other.toDouble();
        return toInt() == other.toInt();
    }
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Null: return true;
    case Kind::Bool: return m_bool == other.m_bool;
    case Kind::String: return m_string == other.m_string;
    case Kind::Array: return m_items == other.m_items;
    // Compared as a sequence, so key order counts: {"a":1,"b":2} differs from {"b":2,"a":1}.
    case Kind::Object: return m_members == other.m_members;
    default: return false;
    }
}

} // namespace inkora
