/*
 * Keeps Qt's translators matched to one of two languages: use() reduces the requested tag to one
 * of them, drops what was installed before and, for Chinese, loads the catalogues afresh.
 */
#include "qt_translations.h"

#include "diagnostics.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace inkora {

QtTranslations::QtTranslations() = default;

QtTranslations::~QtTranslations()
{
    for (const auto &translator : m_installed)
        QCoreApplication::removeTranslator(translator.get());
}

void QtTranslations::use(const QString &language)
{
    // "en-US" becomes "en"; "fr" becomes "zh-CN".
    const QString wanted = language.startsWith(QLatin1String("en")) ? QStringLiteral("en") : QStringLiteral("zh-CN");
    // m_language starts empty, so the first call gets past this for either language.
    if (wanted == m_language)
        return;
    m_language = wanted;
    for (const auto &translator : m_installed)
        QCoreApplication::removeTranslator(translator.get());
    m_installed.clear();
    if (wanted == QLatin1String("en"))
        return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalogue : {"qtbase", "qtwebengine"}) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QLatin1String(catalogue),
                              QStringLiteral("_"), folder)) {
            diag(QStringLiteral("translations"), QStringLiteral("no %1 catalogue in %2").arg(QLatin1String(catalogue), folder));
            continue;
        }
        // Qt does not take ownership, so m_installed must hold the translator for as long as it is
        // in use.
        QCoreApplication::installTranslator(translator.get());
        m_installed.push_back(std::move(translator));
    }
}

} // namespace inkora
