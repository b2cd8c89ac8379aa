// VESPERLY_TEST_SERIAL: drives the real app on an X server of its own.
// The editor: new and edited items, autosave across a kill, saving at quit.
// The app binary runs on Xvfb with a temporary home and is driven as a user drives it
// (tests/support/uiapp.h); what its lists hold and say is checked in process by the Qt Quick
// tests (tests/qml).
#include "uiapp.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <csignal>

class TestEditor final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void newItemInTheEditor();
    void autosaveSurvivesAKill();
    void quitSavesTheEditor();
};

void TestEditor::initTestCase() {
    XServer x;
    QVERIFY2(x.isRunning(), "Xvfb did not start");
}

// Ctrl+N opens the editor over the page; Tab indents the selected lines and keeps them
// selected, so Shift+Tab takes the tabs away again; Ctrl+W stores the item once, on top.
void TestEditor::newItemInTheEditor() {
    UiApp ui;
    QVERIFY(ui.start());
    const int n = ui.one(QStringLiteral("select count(*) from pk")).toInt();
    ui.focus();
    ui.keys({QStringLiteral("ctrl+n")});
    QThread::msleep(400);
    ui.type(QStringLiteral("one"));
    ui.keys({QStringLiteral("Return")});
    ui.type(QStringLiteral("two"));
    ui.keys({QStringLiteral("Return")});
    ui.type(QStringLiteral("three"));
    ui.keys({QStringLiteral("ctrl+a"), QStringLiteral("Tab"), QStringLiteral("ctrl+s")});
    QVERIFY(waitFor([&] { return rowsWith(ui, QStringLiteral("\tone\n\ttwo\n\tthree")) == 1; }));
    ui.keys({QStringLiteral("shift+Tab"), QStringLiteral("ctrl+w")});
    QVERIFY(waitFor([&] { return rowsWith(ui, QStringLiteral("one\ntwo\nthree")) == 1; }));
    QCOMPARE(ui.one(QStringLiteral("select count(*) from pk")).toInt(), n + 1);
    QThread::msleep(500);
    ui.keys({QStringLiteral("Home")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("one\ntwo\nthree"));

    // Ctrl+Return edits the current item; Ctrl+W on a new editor with nothing typed stores nothing.
    ui.keys({QStringLiteral("ctrl+Return")});
    QThread::msleep(500);
    ui.keys({QStringLiteral("ctrl+End")});
    ui.type(QStringLiteral(" four"));
    ui.keys({QStringLiteral("ctrl+w")});
    QVERIFY(waitFor([&] { return rowsWith(ui, QStringLiteral("one\ntwo\nthree four")) == 1; }));
    ui.keys({QStringLiteral("ctrl+n")});
    QThread::msleep(400);
    ui.keys({QStringLiteral("ctrl+w")});
    QThread::msleep(800);
    QCOMPARE(ui.one(QStringLiteral("select count(*) from pk")).toInt(), n + 1);
}

// What the editor holds is stored within five seconds without a key: a kill -9 after six loses
// nothing, also while an import keeps the database worker busy, and the item is stored once.
void TestEditor::autosaveSurvivesAKill() {
    UiApp ui;
    QVERIFY(ui.start());
    const QString clippings = bigClippings(ui.home.path(), 20000);
    for (int busy = 0; busy < 2; ++busy) {
        const QString text = busy ? QStringLiteral("busy: typed while importing")
                                  : QStringLiteral("idle: typed and left alone");
        ui.focus();
        if (busy) {
            QVERIFY(ui.drop({clippings}));
            QThread::msleep(300);
            ui.focus();
        }
        ui.keys({QStringLiteral("ctrl+n")});
        QThread::msleep(400);
        ui.type(text.left(5));
        // Saves asked for while the add may still be unanswered.
        ui.keys({QStringLiteral("ctrl+s")});
        ui.type(text.mid(5));
        ui.keys({QStringLiteral("ctrl+s")});
        QThread::sleep(6);
        QVERIFY(waitFor([&] { return rowsWith(ui, text) == 1; }, busy ? 60000 : 3000));
        ::kill(pid_t(ui.app->proc().processId()), SIGKILL);
        ui.app->proc().waitForFinished(5000);
        ui.app.reset();
        QCOMPARE(rowsWith(ui, text), 1);
        QCOMPARE(ui.one(QStringLiteral("select count(*) from pk where cont like ?"),
                        {text.left(5) + QLatin1Char('%')})
                     .toInt(),
                 1);
        QVERIFY(ui.start());
        ui.focus();
        QVERIFY(waitFor([&] {
            ui.keys({QStringLiteral("Home")});
            return ui.copyCurrent() == text;
        }));
    }
}

// SIGTERM while the editor is open: the last typing is saved before the program ends.
void TestEditor::quitSavesTheEditor() {
    UiApp ui;
    QVERIFY(ui.start());
    ui.focus();
    ui.keys({QStringLiteral("ctrl+n")});
    QThread::msleep(400);
    ui.type(QStringLiteral("last words"));
    QElapsedTimer t;
    t.start();
    QCOMPARE(ui.app->terminate(), 0);
    QVERIFY(t.elapsed() < 8000);
    ui.app.reset();
    QCOMPARE(rowsWith(ui, QStringLiteral("last words")), 1);
}

VESPERLY_UI_TEST_MAIN(TestEditor)

#include "tst_ui_editor.moc"
