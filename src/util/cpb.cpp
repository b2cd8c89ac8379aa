#include "util/cpb.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QX11Info>

namespace ut::cpb {

namespace {

QClipboard* board() {
    return QGuiApplication::clipboard();
}

// X ignores a claim on the clipboard stamped earlier than the current owner's, and Qt stamps
// claims with the time of the last event it saw. A program that took the clipboard after that
// would keep it: bring the time up to the server's first.
void freshTime() {
    if (QX11Info::isPlatformX11())
        QX11Info::setAppTime(QX11Info::getTimestamp());
}

} // namespace

QString getText() {
    return board()->text(QClipboard::Clipboard).trimmed();
}

void setText(const QString& text) {
    freshTime();
    board()->setText(text, QClipboard::Clipboard);
}

QImage getImage() {
    return board()->image(QClipboard::Clipboard);
}

void setImage(const QImage& image) {
    freshTime();
    board()->setImage(image, QClipboard::Clipboard);
}

void clear() {
    freshTime();
    board()->clear(QClipboard::Clipboard);
}

} // namespace ut::cpb
