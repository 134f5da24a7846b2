#include "test_hooks.h"

#include "main_window.h"

#include "bridge/command_table.h"

#include <QCoreApplication>
#include <QFileOpenEvent>

namespace inkora {

bool testHooksEnabled()
{
    return qEnvironmentVariable("INKORA_TEST_HOOKS") == QLatin1String("1");
}

void installTestHooks(CommandTable &table, MainWindow &)
{
    // Posts the platform's opened-files event, which Linux never sends by itself.
    table.declare("test_post_file_open", {{"path", ArgType::Text}}, Runs::MainThread);
    table.bind("test_post_file_open", [](const QJsonObject &args, CommandContext &) {
        QCoreApplication::postEvent(qApp, new QFileOpenEvent(args.value("path").toString()));
        return Reply::null();
    });
}

} // namespace inkora
