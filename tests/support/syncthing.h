#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// Two Syncthing instances on this machine that share one folder over 127.0.0.1 and nothing
// else: each has a home of its own with a generated key and a written configuration (the
// REST API on a localhost port with an API key; no discovery, relays, NAT traversal, usage
// reports or upgrades), knows the other's device id, rescans every few seconds and watches the
// folder.
class SyncthingPair final {
public:
    SyncthingPair();
    ~SyncthingPair();
    SyncthingPair(const SyncthingPair&) = delete;
    SyncthingPair& operator=(const SyncthingPair&) = delete;

    // The installed program, empty when there is none.
    [[nodiscard]] static QString program();

    // Makes the homes and folders under root and starts both; false with the reason in *error.
    bool start(const QString& root, QString* error);
    // The shared folder as instance i (0 or 1) has it.
    [[nodiscard]] QString folder(int i) const;
    // Waits until the two instances are connected to each other.
    bool waitConnected(int timeoutMs, QString* error);
    // Asks both to scan the folder now.
    void rescan();
    // Waits until both folders hold the same files with the same bytes (Syncthing's own files
    // and temporary copies aside) and stay so for a moment; false on timeout, *diff saying
    // what still differs.
    bool waitInStep(int timeoutMs, QString* diff);
    // The files of a folder, Syncthing's own aside: relative path -> SHA-256 of the bytes.
    [[nodiscard]] static QMap<QString, QByteArray> files(const QString& dir);

private:
    struct Instance {
        QString home;
        QString folder;
        QString deviceId;
        QString apiKey;
        int guiPort = 0;
        int listenPort = 0;
        std::unique_ptr<QProcess> proc;
    };
    bool prepare(Instance& in, const QString& dir, QString* error);
    void writeConfig(const Instance& self, const Instance& other) const;
    [[nodiscard]] QByteArray get(const Instance& in, const QString& path, int* status) const;
    void post(const Instance& in, const QString& path) const;

    Instance in[2];
};
