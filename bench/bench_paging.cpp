// Paging at depth in the real collections screen: the time the window takes to add page k of 50
// items (the answer of one "More") after k - 1 pages are listed, for k = 1, 20 and 100, printed
// next to page 1, its floor. The window is Main.qml with the real facade, whose worker is not
// running: the benchmark asks for each page as the screen does and delivers the answer itself.
//   bench_paging [runs]      (default 5; the median of the runs is printed)
// VESPERLY_QML_DIR loads the window from another tree's qml/ (measured next to this one).
#include "core/app.h"
#include "core/cfg.h"
#include "core/log.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int PageSize = 50;
const std::vector<int> Pages = {1, 20, 100};

// Page k (from 1) of a folder's items, newest first, a few to a minute and a day to 200 of them.
QVariantList page(int k) {
    QVariantList list;
    for (int i = 0; i < PageSize; ++i) {
        const int n = (k - 1) * PageSize + i;
        const unsigned id = 1000000 - static_cast<unsigned>(n);
        const QString text = QStringLiteral("Item %1: a line of text as a pick leaves it").arg(id);
        list.append(
            QVariantMap{{QStringLiteral("id"), id},
                        {QStringLiteral("cid"), 1},
                        {QStringLiteral("cont"), text},
                        {QStringLiteral("simple_cont"), text},
                        {QStringLiteral("simple_html"), text},
                        {QStringLiteral("html"), text},
                        {QStringLiteral("img"), QString()},
                        {QStringLiteral("time"), 1700000000u - static_cast<unsigned>(n) * 431},
                        {QStringLiteral("lst"), 0},
                        {QStringLiteral("tags"), QString()},
                        {QStringLiteral("imgs"), QString()},
                        {QStringLiteral("bj"), false},
                        {QStringLiteral("jm"), 0},
                        {QStringLiteral("uuid"), QString()},
                        {QStringLiteral("file"), QString()}});
    }
    return list;
}

QObject* find(QObject* root, const char* name) {
    return root->findChild<QObject*>(QString::fromLatin1(name));
}

bool eval(QObject* scope, const QString& js) {
    QQmlExpression e(qmlContext(scope), scope, js);
    e.evaluate();
    if (e.hasError()) {
        std::fprintf(stderr, "%s\n", qPrintable(e.error().toString()));
        return false;
    }
    return true;
}

// One window: the milliseconds each page of Pages took to be added.
std::vector<double> run(App* app, const QUrl& main) {
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("$app"), app);
    engine.rootContext()->setContextProperty(QStringLiteral("$l"), new L(&engine));
    engine.load(main);
    if (engine.rootObjects().isEmpty())
        return {};
    QObject* win = engine.rootObjects().first();
    QObject* pkList = find(win, "pk_list");
    QObject* pkView = find(win, "pk_list_view");
    if (!pkList || !pkView)
        return {};
    QObject* screen = pkList->parent();
    QCoreApplication::processEvents();
    // The folders arrive; the screen asks for the first page.
    eval(screen,
         QStringLiteral("tagManager.answerTo().onTagList(true, []); "
                        "onGetCollects([{id: 1, name: \"Default\", total: 5000, i: 0, x: 0}])"));
    std::vector<double> ms;
    size_t next = 0;
    for (int k = 1; k <= Pages.back(); ++k) {
        if (k > 1 && !eval(screen, QStringLiteral("logic.loadPk(false)")))
            return {};
        const QVariantList list = page(k);
        QElapsedTimer t;
        t.start();
        QMetaObject::invokeMethod(pkList, "pushPK", Q_ARG(QVariant, QVariant(list)));
        const double took = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (k == Pages[next]) {
            ms.push_back(took);
            ++next;
        }
        QCoreApplication::processEvents();
    }
    const int rows = pkView->property("count").toInt();
    if (rows != Pages.back() * PageSize) {
        std::fprintf(stderr, "the list holds %d rows, not %d\n", rows, Pages.back() * PageSize);
        return {};
    }
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication a(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    TestHome home;
    home.enter();
    QDir().mkpath(cfg.tmp_dir);
    App* app = new App();
    registerQmlHost(app);
    const QString dir = qEnvironmentVariable("VESPERLY_QML_DIR", QStringLiteral(VESPERLY_QML_DIR));
    const QUrl main = QUrl::fromLocalFile(dir + QStringLiteral("/Main.qml"));

    std::vector<std::vector<double>> byPage(Pages.size());
    for (int r = 0; r < runs; ++r) {
        const std::vector<double> ms = run(app, main);
        if (ms.size() != Pages.size()) {
            std::fprintf(stderr, "the window did not page through %d pages\n", Pages.back());
            return 1;
        }
        for (size_t i = 0; i < ms.size(); ++i)
            byPage[i].push_back(ms[i]);
    }
    const double floor = median(byPage[0]);
    std::printf("Adding a page of %d items to the collections screen (%s), median of %d runs\n",
                PageSize, qPrintable(dir), runs);
    std::printf("%-34s %10s %8s\n", "page (rows already listed)", "ms", "x page 1");
    for (size_t i = 0; i < Pages.size(); ++i) {
        const double m = median(byPage[i]);
        const QString what =
            QStringLiteral("page %1 (%2 rows)").arg(Pages[i]).arg((Pages[i] - 1) * PageSize);
        std::printf("%-34s %10.2f %8.2f\n", qPrintable(what), m, m / floor);
    }
    std::printf("floor: page 1 on the empty list; target: page 100 at most 1.20 x page 1\n");
    return 0;
}
