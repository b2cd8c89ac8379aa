import Qt.labs.platform 1.1 as Platform

// The window's folder dialog: whoever opens it sets onFinished, called once a folder is chosen.
Platform.FolderDialog {
    property var onFinished
    onAccepted: {
        if (onFinished)
            onFinished()
    }
}
