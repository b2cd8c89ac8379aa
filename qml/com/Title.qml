import QtQuick 2.15
import "ui.js" as UI

Text {
    font.bold: true
    textFormat: Text.PlainText
    font.pointSize: UI.title_font_size
    font.family: UI.font_family
    horizontalAlignment: Text.AlignLeft
}
