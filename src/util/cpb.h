#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The system clipboard (never the selection). Call these on the GUI thread only: from a worker,
// go through ft.exec.
namespace ut::cpb {
// The clipboard's text, trimmed; empty when it holds none.
[[nodiscard]] QString getText();
void setText(const QString& text);
// A null image when the clipboard holds none.
[[nodiscard]] QImage getImage();
void setImage(const QImage& image);
// The image as PNG data exactly as the program that copied it offers it; empty when it offers
// none. Saves decoding and encoding again what is a PNG already.
[[nodiscard]] QByteArray getPng();
void clear();

// The moment of the input event being handled now (the X server's clock), 0 when unknown.
[[nodiscard]] unsigned long eventTime();
// Empties the clipboard as of `when` (from eventTime; 0: now). Something copied elsewhere after
// that moment is left where it is, and the result is false; true when the clipboard is empty.
// (clear() and the setters act as of the newest event this program has seen, which on X11
// includes another program taking the clipboard.)
bool clearAsOf(unsigned long when);
} // namespace ut::cpb
