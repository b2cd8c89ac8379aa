#include "store/basedao.h"

#include <QMutexLocker>

void BaseDao::init() {
    const unsigned int max = getMaxId();
    QMutexLocker lock(&mutex);
    id = max;
}

unsigned int BaseDao::increID() {
    QMutexLocker lock(&mutex);
    return ++id;
}
