// SPDX-License-Identifier: MIT
// Writes the table of locale_separators.cpp: for every language and every
// language_TERRITORY name that Qt's locale data knows, the decimal separator
// the viewer takes from that regional setting, as Qt reads the name. Run at
// build time, so the table follows the Qt the viewer runs with.
#include "common/regional_settings.h"

#include <QLocale>

#include <cstdio>
#include <map>
#include <string>

int main()
{
    std::map<std::string, int> separators;
    const auto add = [&](const QString& name) {
        separators.emplace(name.toStdString(), static_cast<unsigned char>(ardune::DecimalSeparatorOf(QLocale(name))));
    };
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& locale : locales) {
        if (locale.language() == QLocale::C)
            continue;
        const QString language = QLocale::languageToCode(locale.language());
        add(language);
        if (locale.territory() != QLocale::AnyTerritory)
            add(language + u'_' + QLocale::territoryToCode(locale.territory()));
    }
    std::printf("// Made by make_separator_table from the locale data of Qt %s.\n", qVersion());
    for (const auto& [name, separator] : separators)
        std::printf("{\"%s\", %d},\n", name.c_str(), separator);
    return 0;
}
