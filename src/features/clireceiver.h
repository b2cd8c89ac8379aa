#pragma once

#include <QList>
#include <QObject>
#include <QVariant>
#include <QVariantList>

#include <functional>

// Stands in for the window when the command-line tool drives the facade: it receives the same
// deliveries by the same method names and records them.
class CliReceiver final : public QObject {
    Q_OBJECT
public:
    struct Call {
        QByteArray name;
        QVariantList args;
    };

    QList<Call> calls;
    // Called for each delivery as it arrives (progress output).
    std::function<void(const Call&)> onCall;

    // Runs the event loop until every answer to work posted so far on the database worker has
    // arrived, then returns the calls received since the last wait.
    QList<Call> settle();
    // The first received call of that name, or nullptr.
    const Call* find(const QList<Call>& calls, const char* name) const;

    Q_INVOKABLE void pushWork(const QVariant& a) { record("pushWork", {a}); }
    Q_INVOKABLE void pushNote(const QVariant& a) { record("pushNote", {a}); }
    Q_INVOKABLE void onGetCollects(const QVariant& a) { record("onGetCollects", {a}); }
    Q_INVOKABLE void pushPK(const QVariant& a) { record("pushPK", {a}); }
    Q_INVOKABLE void onCallback(const QVariant& id, const QVariant& v) {
        record("onCallback", {id, v});
    }
    Q_INVOKABLE void onTagList(const QVariant& all, const QVariant& list) {
        record("onTagList", {all, list});
    }
    Q_INVOKABLE void onFinished(const QVariant& type, const QVariant& done, const QVariant& total,
                                const QVariant& param) {
        record("onFinished", {type, done, total, param});
    }
    Q_INVOKABLE void onGenFile(const QVariant& path) { record("onGenFile", {path}); }
    Q_INVOKABLE void setStat(const QVariant& code, const QVariant& text) {
        record("setStat", {code, text});
    }
    Q_INVOKABLE void onAdded(const QVariant& error, const QVariant& map) {
        record("onAdded", {error, map});
    }
    Q_INVOKABLE void openVY(const QVariant& map) { record("openVY", {map}); }
    Q_INVOKABLE void onGetLastPath(const QVariant& list) { record("onGetLastPath", {list}); }
    // The pick asks the window whether it may count a new job; a script always may.
    Q_INVOKABLE QVariant startPK() { return true; }
    Q_INVOKABLE void barrier() { settled = true; }

private:
    void record(const char* name, const QVariantList& args);

    bool settled = false;
    int seen = 0;
};
