/*
 * Compares the JSON that the page receives for file errors with fixed texts. Each error is built
 * by its factory function and turned into a value by wire(), whose text form is compared as a
 * whole or searched for single keys. The code identifies the case, and the variables repeat the
 * parts of the message as strings.
 */
#include "error/fs_error.h"

#include <gtest/gtest.h>

using namespace inkora;

namespace {

// An error and the exact text expected for it, so a change of wording, of key order or of escaping
// shows up.
struct WireCase {
    FsError error;
    const char *wire;
};

} // namespace

TEST(FsErrorWire, EveryVariantInOrder)
{
    // The keys come as code, message and vars, with actualMtime before vars for a conflict. The io
    // row also proves that quotes in a detail are escaped.
    const WireCase cases[] = {
        {FsError::notFound("/a b"), R"({"code":"not_found","message":"路径不存在: /a b","vars":{"path":"/a b"}})"},
        {FsError::notPermitted("../x"),
         R"({"code":"not_permitted","message":"路径未获授权，拒绝访问: ../x","vars":{"path":"../x"}})"},
        {FsError::notAFile("/"), R"({"code":"not_a_file","message":"不是普通文件: /","vars":{"path":"/"}})"},
        {FsError::invalidUtf8("/f"),
         R"({"code":"invalid_utf8","message":"内容不是有效 UTF-8（MVP 只支持 UTF-8）: /f","vars":{"path":"/f"}})"},
        {FsError::conflict(1700000000000, -5),
         R"({"code":"conflict","message":"磁盘文件已被外部修改（期望 mtime 1700000000000，实际 -5）","actualMtime":-5,"vars":{"expected":"1700000000000","actual":"-5"}})"},
        {FsError::tooLarge(9000000, 8388608, "/big"),
         R"({"code":"too_large","message":"文件过大（9000000 字节，上限 8388608 字节）: /big","vars":{"size":"9000000","limit":"8388608","path":"/big"}})"},
        {FsError::unsupportedImage("/x.txt"),
         R"({"code":"unsupported_image","message":"不是可显示的图片类型: /x.txt","vars":{"path":"/x.txt"}})"},
        {FsError::unsupportedModel("/m.obj"),
         R"({"code":"unsupported_model","message":"不是可显示的 3D 模型（仅支持 .glb）: /m.obj","vars":{"path":"/m.obj"}})"},
        {FsError::io("renameTemp", "No space \"left\""),
         R"({"code":"io","message":"renameTemp 失败: No space \"left\"","vars":{"operation":"renameTemp","detail":"No space \"left\""}})"},
    };
    for (const WireCase &c : cases)
        EXPECT_EQ(c.error.wire().toText().toStdString(), std::string(c.wire));
}

TEST(FsErrorWire, MtimesKeepAllSixtyFourBits)
{
    // As a double this would become 9007199254740992, and a later save with that time would look
    // like a conflict.
    const std::int64_t big = 9007199254740993LL; // 2^53 + 1: a double would round it
    EXPECT_EQ(FsError::conflict(big, big).wire().find("actualMtime")->toText(), QStringLiteral("9007199254740993"));
}

TEST(FsErrorWire, OnlyConflictCarriesActualMtime)
{
    // An absent key gives nullptr, which differs from a key that holds null.
    for (const FsError &e : {FsError::notFound("a"), FsError::io("stat", "x"), FsError::tooLarge(1, 1, "a")})
        EXPECT_EQ(e.wire().find("actualMtime"), nullptr) << e.codeText().toStdString();
}
