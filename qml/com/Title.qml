import QtQuick 2.15

Text {
    font.bold: true
    font.pointSize: 30
    font.family: "Arial"
    horizontalAlignment: Text.AlignLeft
}
