#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

inline const QString Tag1 = QStringLiteral("<font color='red'>");
inline const QString Tag2 = QStringLiteral("</font>");

// The one object through which QML reaches the native side ("$app"). Methods that touch data
// post their work to the database worker and answer later (see core/async.h).
class App final : public QObject {
    Q_OBJECT
    Q_PROPERTY(unsigned int pageSize READ getPageSize CONSTANT)
    Q_PROPERTY(QString tag1 READ getTag1 CONSTANT)
    Q_PROPERTY(QString tag2 READ getTag2 CONSTANT)
    Q_PROPERTY(unsigned int maxTag READ getMaxTag CONSTANT)
    Q_PROPERTY(QString dataDir READ getDataDir CONSTANT)
    Q_PROPERTY(QString baseDir READ getBaseDir CONSTANT)
    Q_PROPERTY(QString imgDir READ getImgDir CONSTANT)
    Q_PROPERTY(QString fileDir READ getFileDir CONSTANT)
    Q_PROPERTY(QString ENV_K_LAST_SORT READ envLastSort CONSTANT)
    Q_PROPERTY(QString ENV_K_LAST_VIEW_TYPE READ envLastViewType CONSTANT)
    Q_PROPERTY(QString ENV_K_LAST_WH READ envLastWh CONSTANT)
    Q_PROPERTY(QString ENV_K_LAST_COLLECT_LEFT_WIDTH READ envLastCollectLeftWidth CONSTANT)
    Q_PROPERTY(QString ENV_K_LAST_BOOK_LEFT_WIDTH READ envLastBookLeftWidth CONSTANT)
    Q_PROPERTY(QString ENV_K_WALLPAPER_CID READ envWallpaperCid CONSTANT)
    Q_PROPERTY(QString cfgFile READ getCfgFile CONSTANT)

public:
    App();

    // Last-modified times of the files in the temporary directory, by file name.
    QMap<QString, unsigned int> tmpFileTimes;

    unsigned int getPageSize() const { return 50; }
    QString getTag1() const { return Tag1; }
    QString getTag2() const { return Tag2; }
    unsigned int getMaxTag() const { return 6; }
    QString getDataDir() const;
    QString getBaseDir() const;
    QString getImgDir() const;
    QString getFileDir() const;
    QString getCfgFile() const;
    QString envLastSort() const;
    QString envLastViewType() const;
    QString envLastWh() const;
    QString envLastCollectLeftWidth() const;
    QString envLastBookLeftWidth() const;
    QString envWallpaperCid() const;

    // Runs on the database worker: the start-up settings map, sent as "onInit" to the window.
    void init0();

    Q_INVOKABLE int getPlatform() const;
    Q_INVOKABLE QString getCfgVal(const QString& k) const;
    Q_INVOKABLE void set(const QString& k, const QString& v, bool init = true);
    Q_INVOKABLE void init();
    Q_INVOKABLE void close(int r = 0);
    Q_INVOKABLE void getCfg(QObject* obj);
    Q_INVOKABLE QString getKeyName(int key, int modifiers) const;
    Q_INVOKABLE void setCfg(const QString& k, const QString& v);

    // Kindle clippings import (features/kindle.cpp).
    Q_INVOKABLE void import(const QString& path, QObject* obj = nullptr);
    Q_INVOKABLE void checkImport();
    Q_INVOKABLE void checkExport();
    Q_INVOKABLE void getLastPath(QObject* obj);

    // Item encryption and exchange files (content/encrypt.cpp, content/vyimport.cpp).
    Q_INVOKABLE void encrypt(unsigned int id, const QString& k, unsigned int cbid);
    Q_INVOKABLE void decrypt(unsigned int id, const QString& k, unsigned int cbid);
    Q_INVOKABLE void ensureEncryptOrDecrypt(unsigned int id, const QString& cont,
                                            unsigned int cbid);
    Q_INVOKABLE void openVYFile(const QString& file, const QString& pwd, unsigned int cbid);
    Q_INVOKABLE void importVY(const QVariantMap& pkdata);
};

extern App* app;
