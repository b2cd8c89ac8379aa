// Runs the Qt Quick Test cases of tests/qml with the real facade ("$app") and logger ("$l") in
// the engine's root context, in a throw-away home so nothing of the user's is touched.
#include "core/app.h"
#include "core/cfg.h"
#include "core/log.h"
#include "testenv.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup final : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        home.enter();
        QDir().mkpath(cfg.tmp_dir);
        app = new App();
        registerQmlHost(app);
    }
    void qmlEngineAvailable(QQmlEngine* e) {
        e->rootContext()->setContextProperty(QStringLiteral("$app"), app);
        e->rootContext()->setContextProperty(QStringLiteral("$l"), new L(e));
    }

private:
    TestHome home;
};

QUICK_TEST_MAIN_WITH_SETUP(vesperly, Setup)

#include "tst_qml.moc"
