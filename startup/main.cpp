// cep-atualiza-gui: the window of the postal-code update. Pins a local
// InterBase server to the first processor, then makes the database
// connection, the main window that runs the program's own data sets through
// it, and the hidden About box, and runs until the main window closes.

#include <QApplication>
#include <memory>

#include "database/firebird/EngineSetup.h"
#include "database/firebird/FirebirdConnection.h"
#include "resources/EmbeddedDataSets.h"
#include "startup/UAffinity.h"
#include "ui/AboutForm.h"
#include "ui/CloseOnSignals.h"
#include "ui/MainForm.h"
#include "ui/ProgramIcon.h"
#include "ui/QtTexts.h"

int main(int argc, char** argv) {
    cep::CloseMainWindowOnStopSignals();  // before any thread starts
    cep::PinServerAffinity(1, "IB");

    QApplication app(argc, argv);
    // After Qt has set the locale: the engine's file names and lock folder.
    cep::PrepareEngineEnvironment();
    // The title is the windows' captions' and the message boxes'; Qt's own
    // application name stays the program's file name.
    app.setWindowIcon(cep::ProgramIcon());
    cep::InstallQtTexts(app);

    int exitCode = 0;
    {
        // The connection outlives the window, which uses it to the end.
        const std::unique_ptr<cep::TConnection> dbsMain = cep::CreateFirebirdConnection();
        cep::TfrmMain frmMain(*dbsMain, cep::EmbeddedDataSets());
        // After the main window: the box reads the version the window has read.
        cep::TAboutBox AboutBox(frmMain.VersionInfo());
        frmMain.SetAboutBox(&AboutBox);

        frmMain.show();
        exitCode = app.exec();
    }
    // The window closed its connection; the embedded engine's threads end
    // before the process does.
    cep::ShutdownFirebird();
    return exitCode;
}
