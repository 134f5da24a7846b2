#pragma once

#include "error/fs_error.h"
#include "json/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <vector>

namespace inkora {

struct AppState;

/// JSON types a command argument may have. The `Opt` forms may also be omitted or null.
enum class ArgType { Text, OptText, Bool, Int, OptInt, Number, Object, Array };

struct ArgSpec {
    const char *name;
    ArgType type;
};

/// Where a command runs: on the request workers, on the scan workers (folder walks, which may take
/// long), on the async pool (answers in any order), or on the main thread (window, dialogs, menu).
/// Request and scan commands keep the page's order with every command of the same order key.
enum class Runs { Serial, Scan, Async, MainThread };

/// Which request and scan commands keep their order with each other: those in the same `group`
/// and, when `argument` is named, with the same text in that argument (the path they work on).
struct OrderKey {
    const char *group = "host";
    const char *argument = nullptr;
};

/// What a command answers: a JSON value, an `FsError`, or a plain text rejection.
class Reply {
public:
    static Reply value(Json v);
    static Reply null() { return value(Json()); }
    static Reply error(const FsError &e);
    static Reply text(const QString &message);

    template <typename T, typename ToJson>
    static Reply from(const Result<T> &r, ToJson &&toJson)
    {
        return r.ok() ? value(toJson(r.value())) : error(r.error());
    }
    static Reply from(const Status &s) { return s.ok() ? null() : error(s.error()); }

    bool ok() const { return m_ok; }
    const Json &payload() const { return m_payload; }

    /// {"ok":true,"value":…} or {"ok":false,"error":Wire or text}.
    Json envelope() const;

private:
    bool m_ok = true;
    Json m_payload;
};

using EventSink = std::function<void(const QString &event, const Json &payload)>;

/// What a command handler may use: the state registry and the event sink.
struct CommandContext {
    AppState &state;
    EventSink emitEvent;
};

using Responder = std::function<void(Reply)>;
/// A handler gets decoded arguments and answers through `respond`, now or later (dialogs).
using Handler = std::function<void(const QJsonObject &args, CommandContext &ctx, Responder respond)>;
/// The common case: a handler that answers at once.
using ImmediateHandler = std::function<Reply(const QJsonObject &args, CommandContext &ctx)>;

Handler immediate(ImmediateHandler fn);

struct Command {
    QString name;
    std::vector<ArgSpec> args;
    Runs runs = Runs::Serial;
    OrderKey order{};
    Handler handler;
};

/// The order key of one call of `command` with `args`.
QString orderKeyOf(const Command &command, const QJsonObject &args);

/// Checks `args` against the command's argument list. Returns an empty text when they decode,
/// otherwise the plain rejection message (missing key, wrong JSON type).
QString decodeError(const Command &command, const QJsonObject &args);

} // namespace inkora
