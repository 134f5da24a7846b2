/*
 * Builds command replies, checks call arguments against their declared types and derives the key
 * that keeps related calls in order. The dispatcher calls decodeError first, and only arguments
 * that pass reach orderKeyOf or a handler. The handler's Reply then carries either a value or an
 * error, which envelope turns into the JSON form.
 */
#include "command.h"

#include <QJsonValue>

#include <cmath>

namespace inkora {

Reply Reply::value(Json v)
{
    Reply r;
    r.m_payload = std::move(v);
    return r;
}

Reply Reply::error(const FsError &e)
{
    Reply r;
    r.m_ok = false;
    r.m_payload = e.wire();
    return r;
}

Reply Reply::text(const QString &message)
{
    Reply r;
    r.m_ok = false;
    r.m_payload = Json(message);
    return r;
}

Json Reply::envelope() const
{
    if (m_ok)
        return Json::object({{"ok", true}, {"value", m_payload}});
    return Json::object({{"ok", false}, {"error", m_payload}});
}

// Answers before the returned handler ends. If fn throws, nothing has been answered yet, so
// Dispatcher::run can still reply with the error text.
Handler immediate(ImmediateHandler fn)
{
    return [fn = std::move(fn)](const QJsonObject &args, CommandContext &ctx, Responder respond) {
        respond(fn(args, ctx));
    };
}

// JSON has one number type, so 3.0 passes and 3.5 does not. The finite test is needed because an
// infinity equals its own truncation.
static bool isInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && std::trunc(d) == d;
}

static const char *typeWord(ArgType type)
{
    switch (type) {
    case ArgType::Text: return "text";
    case ArgType::OptText: return "text or null";
    case ArgType::Bool: return "a boolean";
    case ArgType::Int: return "an integer";
    case ArgType::OptInt: return "an integer or null";
    case ArgType::Number: return "a number";
    case ArgType::Object: return "an object";
    case ArgType::Array: return "an array";
    }
    return "?";
}

static bool matches(ArgType type, const QJsonValue &v)
{
    switch (type) {
    case ArgType::Text: return v.isString();
    case ArgType::OptText: return v.isString() || v.isNull() || v.isUndefined();
    case ArgType::Bool: return v.isBool();
    case ArgType::Int: return isInteger(v);
    case ArgType::OptInt: return isInteger(v) || v.isNull() || v.isUndefined();
    case ArgType::Number: return v.isDouble();
    case ArgType::Object: return v.isObject();
    case ArgType::Array: return v.isArray();
    }
    return false;
}

static bool optional(ArgType type)
{
    return type == ArgType::OptText || type == ArgType::OptInt;
}

QString decodeError(const Command &command, const QJsonObject &args)
{
    for (const ArgSpec &spec : command.args) {
        const QString key = QString::fromLatin1(spec.name);
        const QJsonValue v = args.value(key);
        // A missing key reads as undefined, not null. A required key sent as null therefore passes
        // this test and fails the next one with the type message. Keys that are not declared are
        // ignored.
        if (v.isUndefined() && !optional(spec.type))
            return QStringLiteral("invalid arguments for command %1: missing key %2").arg(command.name, key);
        if (!matches(spec.type, v))
            return QStringLiteral("invalid arguments for command %1: %2 must be %3")
                .arg(command.name, key, QString::fromLatin1(typeWord(spec.type)));
    }
    return {};
}

} // namespace inkora

namespace inkora {

// Joins group and argument with a newline: fs_write on /n/a.md gives "path", a newline, then
// "/n/a.md". Without a named argument the key is the group alone, so the whole group forms one
// queue.
QString orderKeyOf(const Command &command, const QJsonObject &args)
{
    QString key = QLatin1String(command.order.group);
    if (command.order.argument)
        key += QLatin1Char('\n') + args.value(QLatin1String(command.order.argument)).toString();
    return key;
}

} // namespace inkora
