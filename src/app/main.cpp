#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/tintora_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    // The program speaks Chinese; Qt's own dialogs and buttons should too.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    if (!tintora::TheApp().InitInstance()) return 1;
    const int result = QApplication::exec();
    tintora::TheApp().ExitInstance();
    return result;
}
