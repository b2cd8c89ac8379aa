#include "util/strtag.h"

#include <algorithm>

namespace ut::str {

int findFrontLine(const QString& text, unsigned int n, int pos) {
    if (pos < 0 || n == 0)
        return pos;
    unsigned int met = 0;
    for (int i = std::min(pos, int(text.size()) - 1); i >= 0; --i) {
        if (text.at(i) == QLatin1Char('\n') && ++met == n)
            return i;
    }
    return -1;
}

QString frontLine(const QString& text, unsigned int n) {
    if (n == 0)
        return QString();
    int from = 0;
    for (unsigned int met = 0; met < n; ++met) {
        const int lf = text.indexOf(QLatin1Char('\n'), from);
        if (lf < 0)
            return text;
        if (met + 1 == n)
            return text.left(lf);
        from = lf + 1;
    }
    return text;
}

} // namespace ut::str
