import Qt.labs.platform 1.1 as Platform

// The window's plain file dialog: whoever opens it sets onFinished, called once a file is chosen.
Platform.FileDialog {
    property var onFinished
    onAccepted: {
        if (onFinished)
            onFinished()
    }
}
