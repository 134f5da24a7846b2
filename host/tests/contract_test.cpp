// Runs the shared command table (contract_cases.json) against the host through the dispatcher,
// so the table the page-level suites reuse is known to hold for the host itself.

#include "bridge_harness.h"
#include "temp_tree.h"

#include <QFile>
#include <QJsonArray>

using namespace inkora;
using inkora::testing::BridgeHarness;
using inkora::testing::TempTree;

namespace {

// Rebuilds the value recursively with "$ROOT" replaced in each text, at any depth. Object keys,
// numbers, booleans and null pass through unchanged. With the root /tmp/t, {"path":"$ROOT/a.md"}
// becomes {"path":"/tmp/t/a.md"}.
QJsonValue substitute(const QJsonValue &v, const QString &root)
{
    if (v.isString())
        return v.toString().replace("$ROOT", root);
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : v.toArray())
            out.append(substitute(item, root));
        return out;
    }
    if (v.isObject()) {
        QJsonObject out;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), substitute(it.value(), root));
        return out;
    }
    return v;
}

/// Empty when `actual` matches `expected`; otherwise where it differs.
QString mismatch(const QJsonValue &expected, const QJsonValue &actual, const QString &at = "$")
{
    // The wildcard matches any value, null included, but inside an object its key must still be
    // present, since the key lists are compared first.
    if (expected.isString() && expected.toString() == "$ANY")
        return {};
    if (expected.isObject() && actual.isObject()) {
        const QJsonObject e = expected.toObject(), a = actual.toObject();
        // QJsonObject keeps its keys sorted, so written order does not matter; an extra key fails
        // just as a missing one does.
        if (e.keys() != a.keys())
            return at + ": keys " + QStringList(a.keys()).join(",") + " instead of " + QStringList(e.keys()).join(",");
        // The first difference ends the search, and the path grows on the way down, giving for
        // example "$.items[2].path".
        for (const QString &key : e.keys())
            if (const QString m = mismatch(e.value(key), a.value(key), at + "." + key); !m.isEmpty())
                return m;
        return {};
    }
    if (expected.isArray() && actual.isArray()) {
        const QJsonArray e = expected.toArray(), a = actual.toArray();
        if (e.size() != a.size())
            return at + QStringLiteral(": %1 items instead of %2").arg(a.size()).arg(e.size());
        for (qsizetype i = 0; i < e.size(); ++i)
            if (const QString m = mismatch(e.at(i), a.at(i), at + QStringLiteral("[%1]").arg(i)); !m.isEmpty())
                return m;
        return {};
    }
    // Values of different kinds also end up here. They are wrapped in an array for printing
    // because a JSON document holds only an object or an array, so 3 is shown as [3].
    if (expected != actual)
        return at + ": " + QJsonDocument(QJsonArray{actual}).toJson(QJsonDocument::Compact) + " instead of "
            + QJsonDocument(QJsonArray{expected}).toJson(QJsonDocument::Compact);
    return {};
}

// Sections that a case leaves out read as empty and add nothing.
void arrange(TempTree &tree, const QJsonObject &setup)
{
    for (const QJsonValue &folder : setup.value("folders").toArray())
        tree.mkdir(folder.toString());
    const QJsonObject files = setup.value("files").toObject();
    for (auto it = files.begin(); it != files.end(); ++it)
        tree.write(it.key(), it.value().toString().toUtf8());
    const QJsonObject binary = setup.value("filesBase64").toObject();
    for (auto it = binary.begin(); it != binary.end(); ++it)
        tree.write(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
    // Modification times come last, because writing a file afterwards would replace the time set
    // here.
    const QJsonObject mtimes = setup.value("mtimes").toObject();
    for (auto it = mtimes.begin(); it != mtimes.end(); ++it)
        tree.setMtime(it.key(), it.value().toInteger());
}

QString argsText(const QJsonValue &args, const QString &root)
{
    return QJsonDocument(substitute(args, root).toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(ContractCases, HoldForTheHost)
{
    QFile file(QStringLiteral(INKORA_CONTRACT_CASES));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).object().value("cases").toArray();
    // A file that does not parse gives an empty array, which would let the loop pass without
    // checking anything; this bound stops that.
    ASSERT_GE(cases.size(), 20);
    for (const QJsonValue &value : cases) {
        const QJsonObject c = value.toObject();
        const std::string name = c.value("name").toString().toStdString();
        // Both folders are new for each case and declared before the harness, so they outlive it
        // and the dataDir function that refers to one of them.
        TempTree tree, data;
        arrange(tree, c.value("setup").toObject());
        BridgeHarness h;
        // This has to be set before any command runs, because the recent list is loaded from this
        // folder on first use and then cached.
        h.state.recentStore.dataDir = [&data] { return data.root(); };
        for (const QJsonValue &path : c.value("authorize").toArray())
            ASSERT_TRUE(h.call("authorize_path", argsText(QJsonObject{{"path", "$ROOT/" + path.toString()}}, tree.root())).ok())
                << name;
        // These steps only prepare state, and their answers are not checked, unlike the
        // authorizations above, which must succeed.
        for (const QJsonValue &step : c.value("before").toArray())
            h.call(step["command"].toString(), argsText(step["args"], tree.root()));

        const Reply reply = h.call(c.value("command").toString(), argsText(c.value("args"), tree.root()));
        const QJsonObject expect = substitute(c.value("expect"), tree.root()).toObject();
        const QJsonValue answer = reply.payload().toQt();
        // The presence of the key decides, not its content, so {"value":null} still describes a
        // successful answer.
        if (expect.contains("value")) {
            EXPECT_TRUE(reply.ok()) << name << ": " << reply.envelope().toText().toStdString();
            EXPECT_EQ(mismatch(expect.value("value"), answer).toStdString(), "") << name;
            continue;
        }
        ASSERT_FALSE(reply.ok()) << name << ": " << reply.envelope().toText().toStdString();
        const QJsonObject error = answer.toObject();
        EXPECT_EQ(error.value("code").toString().toStdString(), expect.value("code").toString().toStdString()) << name;
        // These fields are compared only when the case lists them; the error's message text is not
        // compared at all.
        for (const char *key : {"vars", "actualMtime"}) {
            if (expect.contains(key)) {
                EXPECT_EQ(mismatch(expect.value(key), error.value(key)).toStdString(), "") << name << " " << key;
            }
        }
    }
}
