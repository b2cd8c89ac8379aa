import QtQuick 2.15

Text {
    font.bold: true
    textFormat: Text.PlainText
    font.pointSize: 30
    font.family: "Arial"
    horizontalAlignment: Text.AlignLeft
}
