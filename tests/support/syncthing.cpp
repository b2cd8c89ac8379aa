/*
 * Runs two Syncthing instances on this machine that share one folder, and finds out when their
 * copies are equal. start() prepares both homes before it writes a configuration, because each one
 * names the other's device id and port. After that waitConnected() asks both REST interfaces
 * whether they see each other, and waitInStep() compares the folders by content hash. The requests
 * are made to look synchronous with a local event loop, so the calling thread needs a Qt
 * application object.
 */
#include "syncthing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace {

// Both configurations and the scan request must use the same id, as it is what ties the two
// folders together.
const QString kFolderId = QStringLiteral("vesperly-sync");

// A port of 127.0.0.1 that nothing listens on now.
int freePort() {
    // Port 0 lets the system choose. The socket is closed again so that Syncthing can bind the
    // port; a result of 0 means failure, which prepare() checks.
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = s.serverPort();
    s.close();
    return port;
}

// Syncthing's own files: the folder marker, versions, temporary copies of files on their way.
bool syncthingOwn(const QString& relative) {
    // Each part of the path is tested, so a file inside a marked folder is left out too:
    // "sub/.stversions/x.txt" matches by its second part. Names starting with ".syncthing." need
    // their own test, as they do not begin with ".st".
    for (const QString& part : relative.split(QLatin1Char('/')))
        if (part.startsWith(QLatin1String(".st")) ||
            part.startsWith(QLatin1String(".syncthing.")) ||
            part.startsWith(QLatin1String("~syncthing~")))
            return true;
    return false;
}

// Escapes <, >, & and the double quote, which is enough for a value inside a double-quoted
// attribute.
QString xml(const QString& s) {
    return s.toHtmlEscaped();
}

} // namespace

SyncthingPair::SyncthingPair() = default;

SyncthingPair::~SyncthingPair() {
    // An instance that was never started has no process and is passed over, so this also works
    // after start() failed halfway. Each process gets 5 seconds to end by itself before it is
    // killed.
    for (Instance& i : in) {
        if (!i.proc || i.proc->state() == QProcess::NotRunning)
            continue;
        i.proc->terminate();
        if (!i.proc->waitForFinished(5000)) {
            i.proc->kill();
            i.proc->waitForFinished(2000);
        }
    }
}

QString SyncthingPair::program() {
    return QStandardPaths::findExecutable(QStringLiteral("syncthing"));
}

QString SyncthingPair::folder(int i) const {
    return in[i].folder;
}

bool SyncthingPair::prepare(Instance& inst, const QString& dir, QString* error) {
    inst.home = dir + QStringLiteral("/syncthing");
    inst.folder = dir + QStringLiteral("/Sync");
    // Syncthing refuses to sync a folder that lacks its marker, so .stfolder is made along with
    // the folder.
    if (!QDir().mkpath(inst.home) || !QDir().mkpath(inst.folder + QStringLiteral("/.stfolder"))) {
        *error = QStringLiteral("cannot make %1").arg(dir);
        return false;
    }
    QProcess gen;
    // This creates the certificate from which the device id follows. The configuration it writes
    // as well is replaced later by writeConfig().
    gen.start(program(), {QStringLiteral("generate"), QStringLiteral("--home=") + inst.home,
                          QStringLiteral("--no-default-folder")});
    if (!gen.waitForFinished(60000) || gen.exitCode() != 0) {
        *error = QStringLiteral("syncthing generate failed: %1")
                     .arg(QString::fromUtf8(gen.readAllStandardError()));
        return false;
    }
    QProcess id;
    id.start(program(), {QStringLiteral("serve"), QStringLiteral("--home=") + inst.home,
                         QStringLiteral("--device-id")});
    id.waitForFinished(30000);
    inst.deviceId = QString::fromUtf8(id.readAllStandardOutput()).trimmed();
    if (inst.deviceId.isEmpty()) {
        *error = QStringLiteral("syncthing gave no device id");
        return false;
    }
    // Id128 gives 32 hexadecimal digits without braces or dashes, so the key needs no escaping in
    // the XML or the request header.
    inst.apiKey = QUuid::createUuid().toString(QUuid::Id128);
    inst.guiPort = freePort();
    inst.listenPort = freePort();
    // Neither port is in use while the other is chosen, so the system may give the same number
    // twice; that case is refused here.
    if (inst.guiPort == 0 || inst.listenPort == 0 || inst.guiPort == inst.listenPort) {
        *error = QStringLiteral("no free port on 127.0.0.1");
        return false;
    }
    return true;
}

// Needs the device id and listen port of both instances, so prepare() must have succeeded for
// each.
void SyncthingPair::writeConfig(const Instance& self, const Instance& other) const {
    auto device = [](const Instance& i, const char* name) {
        return QStringLiteral("    <device id=\"%1\" name=\"%2\" compression=\"metadata\" "
                              "introducer=\"false\">\n"
                              "        <address>tcp://127.0.0.1:%3</address>\n"
                              "        <autoAcceptFolders>false</autoAcceptFolders>\n"
                              "    </device>\n")
            .arg(i.deviceId, QLatin1String(name))
            .arg(i.listenPort);
    };
    QString c;
    c += QStringLiteral("<configuration version=\"36\">\n");
    // All four values go in with a single arg call, so a path that happens to contain "%3" is not
    // taken for a placeholder. The lone % of the unit stays as it is, because no digit follows it.
    // The short rescan interval and watcher delay make changes travel within seconds.
    c += QStringLiteral("    <folder id=\"%1\" label=\"Vesperly\" path=\"%2\" type=\"sendreceive\" "
                        "rescanIntervalS=\"3\" fsWatcherEnabled=\"true\" fsWatcherDelayS=\"1\" "
                        "ignorePerms=\"false\" autoNormalize=\"true\">\n"
                        "        <filesystemType>basic</filesystemType>\n"
                        "        <device id=\"%3\"></device>\n"
                        "        <device id=\"%4\"></device>\n"
                        "        <minDiskFree unit=\"%\">0</minDiskFree>\n"
                        "        <versioning></versioning>\n"
                        "    </folder>\n")
             .arg(kFolderId, xml(self.folder), self.deviceId, other.deviceId);
    c += device(self, "self") + device(other, "other");
    // TLS is off because get() and post() speak plain http to this address.
    c += QStringLiteral("    <gui enabled=\"true\" tls=\"false\" debugging=\"false\">\n"
                        "        <address>127.0.0.1:%1</address>\n"
                        "        <apikey>%2</apikey>\n"
                        "    </gui>\n")
             .arg(self.guiPort)
             .arg(self.apiKey);
    c += QStringLiteral("    <options>\n"
                        "        <listenAddress>tcp://127.0.0.1:%1</listenAddress>\n"
                        "        <globalAnnounceEnabled>false</globalAnnounceEnabled>\n"
                        "        <localAnnounceEnabled>false</localAnnounceEnabled>\n"
                        "        <relaysEnabled>false</relaysEnabled>\n"
                        "        <natEnabled>false</natEnabled>\n"
                        "        <startBrowser>false</startBrowser>\n"
                        "        <urAccepted>-1</urAccepted>\n"
                        "        <urSeen>3</urSeen>\n"
                        "        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n"
                        "        <crashReportingEnabled>false</crashReportingEnabled>\n"
                        "        <reconnectionIntervalS>1</reconnectionIntervalS>\n"
                        "        <minHomeDiskFree unit=\"%\">0</minHomeDiskFree>\n"
                        "        <setLowPriority>false</setLowPriority>\n"
                        "    </options>\n")
             .arg(self.listenPort);
    c += QStringLiteral("</configuration>\n");
    QFile f(self.home + QStringLiteral("/config.xml"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(c.toUtf8());
}

bool SyncthingPair::start(const QString& root, QString* error) {
    if (program().isEmpty()) {
        *error = QStringLiteral("syncthing is not installed");
        return false;
    }
    if (!prepare(in[0], root + QStringLiteral("/a"), error) ||
        !prepare(in[1], root + QStringLiteral("/b"), error))
        return false;
    for (int i = 0; i < 2; ++i) {
        // 1 - i is the other instance: 1 for 0, and 0 for 1.
        writeConfig(in[i], in[1 - i]);
        Instance& inst = in[i];
        inst.proc = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With HOME inside the instance's own folder, paths derived from it do not lead to the
        // user's files.
        env.insert(QStringLiteral("HOME"), inst.home);
        env.insert(QStringLiteral("STNODEFAULTFOLDER"), QStringLiteral("1"));
        env.insert(QStringLiteral("STNOUPGRADE"), QStringLiteral("1"));
        env.insert(QStringLiteral("STNORESTART"), QStringLiteral("1"));
        inst.proc->setProcessEnvironment(env);
        inst.proc->setProcessChannelMode(QProcess::MergedChannels);
        // The output goes to a file that waitConnected() reads when it has to explain a failure.
        inst.proc->setStandardOutputFile(inst.home + QStringLiteral("/out.txt"));
        inst.proc->start(program(), {QStringLiteral("serve"), QStringLiteral("--home=") + inst.home,
                                     QStringLiteral("--no-browser"), QStringLiteral("--no-restart"),
                                     QStringLiteral("--no-upgrade")});
        if (!inst.proc->waitForStarted(10000)) {
            *error = QStringLiteral("syncthing did not start");
            return false;
        }
    }
    return true;
}

// Waits for the answer or for 5 seconds, whichever comes first. Without an HTTP answer the status
// attribute is invalid and *status becomes 0; an unfinished reply gives an empty body. Other
// events of this thread are handled while the loop runs.
QByteArray SyncthingPair::get(const Instance& inst, const QString& path, int* status) const {
    QNetworkAccessManager net;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(inst.guiPort).arg(path)));
    req.setRawHeader("X-API-Key", inst.apiKey.toUtf8());
    QNetworkReply* r = net.get(req);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context, so a timer still pending when the function returns is
    // dropped along with it.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    *status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = r->isFinished() ? r->readAll() : QByteArray();
    r->abort();
    r->deleteLater();
    return body;
}

// The outcome is not reported. waitInStep() repeats its scan requests, so one that got lost is
// made up for by a later one.
void SyncthingPair::post(const Instance& inst, const QString& path) const {
    QNetworkAccessManager net;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(inst.guiPort).arg(path)));
    req.setRawHeader("X-API-Key", inst.apiKey.toUtf8());
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    QNetworkReply* r = net.post(req, QByteArray());
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    r->abort();
    r->deleteLater();
}

// The time limit is tested only between rounds, and a round may spend up to 5 seconds on each of
// its two requests, so the call can take longer than timeoutMs.
bool SyncthingPair::waitConnected(int timeoutMs, QString* error) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        bool both = true;
        for (int i = 0; i < 2 && both; ++i) {
            int status = 0;
            const QJsonObject o =
                QJsonDocument::fromJson(
                    get(in[i], QStringLiteral("/rest/system/connections"), &status))
                    .object();
            // Each instance is asked about the other's device id. A missing key or a body that is
            // not JSON gives empty objects and so false, which simply leads to another round.
            both = status == 200 && o.value(QStringLiteral("connections"))
                                        .toObject()
                                        .value(in[1 - i].deviceId)
                                        .toObject()
                                        .value(QStringLiteral("connected"))
                                        .toBool();
        }
        if (both)
            return true;
        QThread::msleep(200);
    }
    QFile log(in[0].home + QStringLiteral("/out.txt"));
    log.open(QIODevice::ReadOnly);
    *error = QStringLiteral("the two instances did not connect; the first says:\n") +
             QString::fromUtf8(log.readAll().right(3000));
    return false;
}

// Asks for a scan at once, so that changes are picked up without waiting for the watcher or the
// interval.
void SyncthingPair::rescan() {
    for (const Instance& i : in)
        post(i, QStringLiteral("/rest/db/scan?folder=") + kFolderId);
}

// Maps each relative path to the SHA-256 of its content, so two maps are equal exactly when names
// and contents agree. Empty folders do not show up, and neither does a file that cannot be opened.
QMap<QString, QByteArray> SyncthingPair::files(const QString& dir) {
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir).relativeFilePath(path);
        if (syncthingOwn(rel))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        out.insert(rel, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return out;
}

// Says only that the two copies equal each other, not that they hold what the caller expects.
bool SyncthingPair::waitInStep(int timeoutMs, QString* diff) {
    QElapsedTimer t;
    t.start();
    QElapsedTimer sinceScan;
    sinceScan.start();
    rescan();
    int sameInARow = 0;
    while (t.elapsed() < timeoutMs) {
        const QMap<QString, QByteArray> a = files(in[0].folder), b = files(in[1].folder);
        // Three equal comparisons in a row are needed, with 300 ms between them, so a brief match
        // is not enough. Equal, equal, different counts 1, 2, 0 and starts again.
        sameInARow = a == b ? sameInARow + 1 : 0;
        if (sameInARow >= 3)
            return true;
        // A scan may have run before the latest change was written, so it is asked for again every
        // 3 seconds or so.
        if (sinceScan.elapsed() > 3000) {
            rescan();
            sinceScan.restart();
        }
        QThread::msleep(300);
    }
    // The folders are read once more, so the list shows the state after the time ran out; it is
    // empty if they became equal just then.
    const QMap<QString, QByteArray> a = files(in[0].folder), b = files(in[1].folder);
    QStringList d;
    // A missing key gives an empty array, which no hash equals. A file only in the first folder is
    // listed once, as "a:x", while one whose content differs appears as both "a:x" and "b:x".
    for (auto i = a.cbegin(); i != a.cend(); ++i)
        if (b.value(i.key()) != i.value())
            d << QStringLiteral("a:") + i.key();
    for (auto i = b.cbegin(); i != b.cend(); ++i)
        if (a.value(i.key()) != i.value())
            d << QStringLiteral("b:") + i.key();
    *diff = d.join(QLatin1Char(' '));
    return false;
}
