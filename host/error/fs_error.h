#pragma once

#include "json/ordered_json.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <variant>

namespace inkora {

/// The one error of every host file, search, watch, recent-files and clipboard command.
/// Each code carries its own variables; `wire()` is the form the page receives.
class FsError {
public:
    enum class Code {
        NotFound,
        NotPermitted,
        NotAFile,
        InvalidUtf8,
        Conflict,
        TooLarge,
        UnsupportedImage,
        UnsupportedModel,
        Io,
    };

    static FsError notFound(const QString &path);
    static FsError notPermitted(const QString &path);
    static FsError notAFile(const QString &path);
    static FsError invalidUtf8(const QString &path);
    static FsError conflict(std::int64_t expected, std::int64_t actual);
    static FsError tooLarge(std::uint64_t size, std::uint64_t limit, const QString &path);
    static FsError unsupportedImage(const QString &path);
    static FsError unsupportedModel(const QString &path);
    /// `operation` is one of the fixed operation words ("stat", "read", "createTemp" ...).
    static FsError io(const QString &operation, const QString &detail);

    Code code() const { return m_code; }
    /// The stable wire code, e.g. "not_found".
    QString codeText() const;
    /// The host's own (Chinese) message with the variables filled in.
    QString message() const;
    /// Variables as text, e.g. {"path": "/a"} or {"expected": "1", "actual": "2"}.
    Json vars() const;
    /// The `Wire` object: code, message, actualMtime (conflict only), vars, in that order.
    Json wire() const;

    /// Convenience accessors used by tests and callers.
    QString path() const { return m_path; }
    QString operation() const { return m_operation; }
    QString detail() const { return m_detail; }
    std::int64_t actualMtime() const { return m_actual; }

    bool operator==(const FsError &other) const = default;

private:
    explicit FsError(Code code) : m_code(code) {}

    Code m_code;
    QString m_path;
    QString m_operation;
    QString m_detail;
    std::int64_t m_expected = 0;
    std::int64_t m_actual = 0;
    std::uint64_t m_size = 0;
    std::uint64_t m_limit = 0;
};

/// A value or an `FsError`. C++20 has no std::expected, so this is our small stand-in.
template <typename T>
class Result {
public:
    Result(T value) : m_data(std::move(value)) {}
    Result(FsError error) : m_data(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_data); }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<T>(m_data); }
    T &value() & { return std::get<T>(m_data); }
    T &&value() && { return std::get<T>(std::move(m_data)); }
    const T &operator*() const & { return value(); }
    const T *operator->() const { return &value(); }

    const FsError &error() const { return std::get<FsError>(m_data); }

private:
    std::variant<T, FsError> m_data;
};

/// For commands that answer nothing on success.
struct Unit {
    bool operator==(const Unit &) const = default;
};
using Status = Result<Unit>;

} // namespace inkora
