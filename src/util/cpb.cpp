#include "util/cpb.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ut::cpb {

namespace {
QClipboard* board() {
    return QGuiApplication::clipboard();
}
} // namespace

QString getText() {
    return board()->text(QClipboard::Clipboard).trimmed();
}

void setText(const QString& text) {
    board()->setText(text, QClipboard::Clipboard);
}

QImage getImage() {
    return board()->image(QClipboard::Clipboard);
}

void setImage(const QImage& image) {
    board()->setImage(image, QClipboard::Clipboard);
}

void clear() {
    board()->clear(QClipboard::Clipboard);
}

} // namespace ut::cpb
