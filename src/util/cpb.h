#pragma once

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
void clear();
} // namespace ut::cpb
