/*
 * Registers each listed font file, in order, with the application's font database and collects one
 * id per file.
 */
#include "screens/Fonts.hpp"

#include <QFontDatabase>
#include <QString>

QList<int> Fonts::registerApplicationFonts()
{
    QList<int> ids;
    for (const char* file : Files) {
        ids.append(QFontDatabase::addApplicationFont(QString::fromLatin1(file)));
    }
    return ids;
}
