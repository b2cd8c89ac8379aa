// The command-line tool's process: Qt, the configuration, the single-instance guard and the
// workers around one command.
#include "cli/cli.h"

#include "content/vyimport.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/sm.h"
#include "core/startup.h"
#include "store/sqlite_manager.h"

#include <QGuiApplication>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The log writes every line to Qt's message output as well, and Qt has warnings of its own
// (no XDG_RUNTIME_DIR under cron): a terminal sees them only with --verbose.
bool showDiagnostics = false;
QtMessageHandler qtDefaultHandler = nullptr;

void cliMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    if ((showDiagnostics || type == QtFatalMsg) && qtDefaultHandler)
        qtDefaultHandler(type, context, msg);
}

} // namespace

int main(int argc, char* argv[]) {
    keepFilesPrivate();
    // --verbose counts wherever it stands before "--"; it must be known before Qt starts, which
    // may warn already.
    const char* command = nullptr;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        showDiagnostics = showDiagnostics || std::strcmp(argv[i], "--verbose") == 0;
        if (!command && std::strncmp(argv[i], "--", 2) != 0)
            command = argv[i];
    }
    // What the user started the tool with, for the app it may start (the window command).
    setUserEnvironment(QProcessEnvironment::systemEnvironment());
    // No window is ever shown; rendering (PDF export) works without a display. A pick made here
    // (no app running) needs the desktop's clipboard: the X display when there is one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const bool pick = command && std::strcmp(command, "pick") == 0;
        qputenv("QT_QPA_PLATFORM",
                pick && !qEnvironmentVariableIsEmpty("DISPLAY") ? "xcb;offscreen" : "offscreen");
    }
    qtDefaultHandler = qInstallMessageHandler(cliMessageHandler);
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vesperly"));
    // The messages of the operations in the language the app shows them in, as a command the
    // app runs answers in it (every English variant reads the English forms).
    initCfg();
    QTranslator translator;
    const QString lang = uiLanguage();
    if (translator.load(QStringLiteral(":/") + lang) ||
        (lang.startsWith(QLatin1String("en")) && translator.load(QStringLiteral(":/en_US"))))
        QCoreApplication::installTranslator(&translator);

    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    CliIo io{out, err, in, ::isatty(STDERR_FILENO) != 0};
    bool started = false;
    const int status =
        runCommand(QCoreApplication::arguments().mid(1), io, [&started](CliNeed need) {
            initCfg();
            // An app holding the data folder runs what changes data, and has the window.
            if (need != CliNeed::Read && !sm.createShareMemory())
                return false;
            // No app: the window command starts one, which must find the folder free.
            if (need == CliNeed::App) {
                sm.close();
                return true;
            }
            if (!started) {
                initPath();
                initLog();
                tightenDataFolder();
                startWorkers();
                // Holding the data folder, the tool tidies what a killed import left.
                if (need == CliNeed::Write)
                    DB_Async.exe([] {
                        if (db.isOpen())
                            removeInterruptedImports();
                    });
                app = new App();
                started = true;
            }
            return true;
        });
    // The app's own shutdown removes its temporary folders, which a running app may be using;
    // the tool only lets the queued work finish and closes the database on its worker.
    if (started) {
        stopWorkers(5000);
        sm.close();
    }
    return status;
}
