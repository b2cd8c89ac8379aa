#pragma once

#include <QImage>
#include <QString>

// The system clipboard (never the selection). Call these on the GUI thread only: from a worker,
// go through ft.exec. On X11 a change is stamped with the time of the last input event, as the
// protocol wants: when another program took the clipboard after the user's action that led here,
// that program keeps it.
namespace ut::cpb {
// The clipboard's text, trimmed; empty when it holds none.
[[nodiscard]] QString getText();
void setText(const QString& text);
// A null image when the clipboard holds none.
[[nodiscard]] QImage getImage();
void setImage(const QImage& image);
void clear();
} // namespace ut::cpb
