import QtQuick 2.15
import "ui.js" as UI

// An image with rounded corners.
Rectangle {
    id: root

    property alias img_radius: mask.radius
    property alias source: image.source
    property alias status: image.status
    // Software rendering has no shader effects: the image is then drawn without the mask.
    readonly property bool masked: GraphicsInfo.api !== GraphicsInfo.Software

    width: 50
    height: 50
    color: UI.c_none

    Image {
        id: image
        anchors.fill: parent
        visible: !root.masked
        smooth: true
        mipmap: true
        antialiasing: true
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        // Decode big pictures at the size they are shown (twice, for high-density screens).
        sourceSize.width: Math.max(1, root.width * 2)
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: 5
        antialiasing: true
        smooth: true
        visible: false
        color: UI.c_white
    }

    Loader {
        anchors.fill: parent
        active: root.masked
        source: "ImageMask.qml"
        onLoaded: {
            item.source = image
            item.maskSource = mask
        }
    }
}
