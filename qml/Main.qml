import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15

ApplicationWindow {
    id: window
    width: 800
    height: 600
    visible: true
    title: "Vesperly"

    function onInit(settings) {}

    Component.onCompleted: $app.init()
    onClosing: $app.close()
}
