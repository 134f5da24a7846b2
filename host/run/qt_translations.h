#pragma once

#include <QString>

#include <memory>
#include <vector>

class QTranslator;

namespace inkora {

/// Qt's own texts (file dialogs, standard buttons, the web engine's prompts) in the UI's language,
/// from the translations Qt installs beside itself. English needs none.
class QtTranslations {
public:
    QtTranslations();
    ~QtTranslations();

    /// Switches to `language` ("zh-CN" or "en"; anything not English counts as Chinese, the UI's
    /// default). Catalogues that are missing leave Qt's English texts; nothing fails.
    void use(const QString &language);
    QString language() const { return m_language; }

private:
    QString m_language;
    std::vector<std::unique_ptr<QTranslator>> m_installed;
};

} // namespace inkora
