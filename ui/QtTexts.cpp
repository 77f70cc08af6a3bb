#include "ui/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace cep {

bool InstallQtTexts(QCoreApplication& app) {
    // The application owns the translator once it is installed; one that
    // found no texts goes with this function.
    auto texts = std::make_unique<QTranslator>();
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    const QString folders[] = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    for (const QString& folder : folders) {
        if (texts->load(brazil, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            texts->setParent(&app);
            app.installTranslator(texts.release());
            return true;
        }
    }
    return false;
}

}  // namespace cep
