#include "store/recordmap.h"

#include <QtGlobal>

RecordMap::RecordMap(std::initializer_list<QLatin1String> keys) {
    QLatin1String previous;
    for (const QLatin1String& key : keys) {
        if (!previous.isEmpty() && !(previous < key))
            ordered = false;
        shape.insert(key, QVariant());
        previous = key;
    }
}

void RecordMap::checkCount(int values) const {
    // A fault of the code that lists the keys, the same on every call: the first map shows it.
    if (!ordered || values != shape.size())
        qFatal("RecordMap: the keys are not in ascending order or the values do not match them");
}
