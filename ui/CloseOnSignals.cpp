/*
 * Turns a stop signal into an ordinary close: the handler posts a queued call to the application,
 * which closes the active modal box until none is left or one refuses, then the window named
 * frmMain.
 */
#include "ui/CloseOnSignals.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include "common/StopSignals.h"

namespace cep {

void CloseMainWindowOnStopSignals() {
    WatchStopSignals([](int) {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr)
            return;
        // On the window's thread, with its next events.
        QMetaObject::invokeMethod(
            app,
            [] {
                while (QWidget* modal = QApplication::activeModalWidget()) {
                    // Without this break, a box that refuses to close would be returned again
                    // forever.
                    if (!modal->close())
                        break;
                }
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window->objectName() == QLatin1String("frmMain"))
                        window->close();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace cep
