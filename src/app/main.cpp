#include <QApplication>

#include "app/tintora_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    if (!tintora::TheApp().InitInstance()) return 1;
    const int result = QApplication::exec();
    tintora::TheApp().ExitInstance();
    return result;
}
