/*
 * Builds the host's errors and turns them into the form the page receives. Each factory sets a
 * code and just the fields that code uses; the others stay empty or zero. The code text, message
 * and variables are each chosen by a switch on that code, and `wire` joins them into one object. A
 * new code therefore needs a factory and a look at all three switches.
 */
#include "fs_error.h"

namespace inkora {

FsError FsError::notFound(const QString &path)
{
    FsError e(Code::NotFound);
    e.m_path = path;
    return e;
}

FsError FsError::notPermitted(const QString &path)
{
    FsError e(Code::NotPermitted);
    e.m_path = path;
    return e;
}

FsError FsError::notAFile(const QString &path)
{
    FsError e(Code::NotAFile);
    e.m_path = path;
    return e;
}

FsError FsError::invalidUtf8(const QString &path)
{
    FsError e(Code::InvalidUtf8);
    e.m_path = path;
    return e;
}

// `message` and `vars` show both times; `wire` also sends the actual one as a number.
FsError FsError::conflict(std::int64_t expected, std::int64_t actual)
{
    FsError e(Code::Conflict);
    e.m_expected = expected;
    e.m_actual = actual;
    return e;
}

FsError FsError::tooLarge(std::uint64_t size, std::uint64_t limit, const QString &path)
{
    FsError e(Code::TooLarge);
    e.m_size = size;
    e.m_limit = limit;
    e.m_path = path;
    return e;
}

FsError FsError::unsupportedImage(const QString &path)
{
    FsError e(Code::UnsupportedImage);
    e.m_path = path;
    return e;
}

FsError FsError::unsupportedModel(const QString &path)
{
    FsError e(Code::UnsupportedModel);
    e.m_path = path;
    return e;
}

FsError FsError::io(const QString &operation, const QString &detail)
{
    FsError e(Code::Io);
    e.m_operation = operation;
    e.m_detail = detail;
    return e;
}

QString FsError::codeText() const
{
    // With no `default` label, the compiler can warn when a new code lacks a text. The return
    // after the switch serves only a value outside the enum.
    switch (m_code) {
    case Code::NotFound: return QStringLiteral("not_found");
    case Code::NotPermitted: return QStringLiteral("not_permitted");
    case Code::NotAFile: return QStringLiteral("not_a_file");
    case Code::InvalidUtf8: return QStringLiteral("invalid_utf8");
    case Code::Conflict: return QStringLiteral("conflict");
    case Code::TooLarge: return QStringLiteral("too_large");
    case Code::UnsupportedImage: return QStringLiteral("unsupported_image");
    case Code::UnsupportedModel: return QStringLiteral("unsupported_model");
    case Code::Io: return QStringLiteral("io");
    }
    return QStringLiteral("io");
}

QString FsError::message() const
{
    switch (m_code) {
    case Code::NotFound: return QStringLiteral("路径不存在: ") + m_path;
    case Code::NotPermitted: return QStringLiteral("路径未获授权，拒绝访问: ") + m_path;
    case Code::NotAFile: return QStringLiteral("不是普通文件: ") + m_path;
    case Code::InvalidUtf8: return QStringLiteral("内容不是有效 UTF-8（MVP 只支持 UTF-8）: ") + m_path;
    case Code::Conflict:
        return QStringLiteral("磁盘文件已被外部修改（期望 mtime %1，实际 %2）").arg(m_expected).arg(m_actual);
    // The path is appended after both `arg` calls. Inside the pattern, a path such as "/a%2b"
    // would have its own "%2" replaced by the limit.
    case Code::TooLarge:
        return QStringLiteral("文件过大（%1 字节，上限 %2 字节）: ").arg(m_size).arg(m_limit) + m_path;
    case Code::UnsupportedImage: return QStringLiteral("不是可显示的图片类型: ") + m_path;
    case Code::UnsupportedModel: return QStringLiteral("不是可显示的 3D 模型（仅支持 .glb）: ") + m_path;
    case Code::Io: return m_operation + QStringLiteral(" 失败: ") + m_detail;
    }
    return {};
}

Json FsError::vars() const
{
    // Numbers go out as decimal text, so large values keep every digit: 9007199254740993 read as a
    // JavaScript number would become 9007199254740992.
    switch (m_code) {
    case Code::Conflict:
        return Json::object({{"expected", QString::number(m_expected)}, {"actual", QString::number(m_actual)}});
    case Code::TooLarge:
        return Json::object({{"size", QString::number(m_size)},
                             {"limit", QString::number(m_limit)},
                             {"path", m_path}});
    case Code::Io:
        return Json::object({{"operation", m_operation}, {"detail", m_detail}});
    // Covers the codes whose only variable is the path; a new code with other fields needs its own
    // case here.
    default:
        return Json::object({{"path", m_path}});
    }
}

Json FsError::wire() const
{
    Json out = Json::object({{"code", codeText()}, {"message", message()}});
    // Must stay between the first two keys and `vars`, because `Json` writes keys in insertion
    // order.
    if (m_code == Code::Conflict)
        out.insert("actualMtime", static_cast<long long>(m_actual));
    out.insert("vars", vars());
    return out;
}

} // namespace inkora
