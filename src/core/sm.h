#pragma once

#include <QSharedMemory>
#include <QString>

inline const QString SM_FLAG = QStringLiteral("SHAREMEMORY_VESPERLY");

// Single-instance guard: a one-byte shared-memory segment under SM_FLAG.
class SM final {
public:
    // True when this process is the first instance. A segment left behind by a crashed instance
    // is released first.
    [[nodiscard]] bool createShareMemory();
    void close();

private:
    QSharedMemory* mem = nullptr;
};

extern SM sm;
