#include "app_menu.h"

namespace inkora {

QString installAppMenu(MainWindow &, Dispatcher &)
{
    return {};
}

} // namespace inkora
