#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// A throw-away home for one test: HOME and TMPDIR point into a temporary directory, both for
// this process (so the single-instance key and the paths follow) and for the processes it starts.
class TestHome final {
public:
    TestHome();
    ~TestHome();

    [[nodiscard]] QString path() const { return dir.path(); }
    // The default data folder for user "vesperly": home/vesperly/vesperly.
    [[nodiscard]] QString baseDir() const;
    void writeCfg(const QString& text) const;
    [[nodiscard]] QProcessEnvironment env() const;
    // Makes this process use the home (HOME, TMPDIR) and re-reads the configuration.
    void enter() const;

private:
    QTemporaryDir dir;
    QByteArray oldHome, oldTmp;
};

// Sets an environment variable of this process for the object's life, then restores it.
class EnvVar final {
public:
    EnvVar(const char* name, const QByteArray& value)
        : name(name), old(qgetenv(name)), had(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~EnvVar() {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    QByteArray old;
    bool had;
};

// The start-up steps a test process runs instead of the app's main: the paths of the entered
// home, the log, the database opened as the first closure of a started database worker. Ended by
// stopDbWorker (the database closed on the worker, then the worker).
void startDbWorker();
void stopDbWorker();

// Starts the app binary with the home's environment on the offscreen platform (or the given
// display) and the given arguments.
class AppProcess final {
public:
    explicit AppProcess(const TestHome& home, const QStringList& args = {},
                        const QString& display = QString());
    ~AppProcess();
    QProcess& proc() { return p; }
    // Waits until the log file holds `count` lines containing `text`.
    bool waitForLog(const QString& logFile, const QString& text, int count = 1,
                    int timeoutMs = 15000);
    // Ends the app with SIGTERM and waits; returns the exit code (or -1 on timeout or crash).
    int terminate(int timeoutMs = 10000);

private:
    QProcess p;
};

// What one run of the command-line tool answered: its exit status (-1 when it did not start,
// crashed or outlived a minute; the reason then ends err) and what it wrote.
struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs the tool with env, input on its standard input, and waits for it.
[[nodiscard]] CliRun runCli(const QProcessEnvironment& env, const QStringList& args,
                            const QByteArray& input = QByteArray());

[[nodiscard]] int countInFile(const QString& path, const QString& text);

// The permission bits of a file (0644 and the like); -1 when it does not exist.
[[nodiscard]] int fileMode(const QString& path);

// The rows a query gives on a database file, through a connection of the caller's own; each
// row's columns joined by "|".
[[nodiscard]] QStringList queryRows(const QString& file, const QString& sql);

// On the database worker: closes the database and opens `file` in its place, as start-up opens
// its database (schema, first-run data, id counters).
bool openFreshDb(const QString& file);

// Runs f on the database worker and waits (at most timeoutMs) until it has run.
bool runOnDb(const std::function<void()>& f, int timeoutMs = 120000);

// Asks ok() every 50 ms, this process's events handled meanwhile, until it holds or timeoutMs
// have passed; its last answer. Desktop tests wait this way on what they check (a window, a
// row, a file).
bool waitFor(const std::function<bool()>& ok, int timeoutMs = 15000);
