import QtQuick 2.15
import "ui.js" as UI

Text {
    font.bold: true
    textFormat: Text.PlainText
    font.pointSize: UI.title2_font_size
    font.family: "Arial"
    horizontalAlignment: Text.AlignLeft
    color: "white"
}
