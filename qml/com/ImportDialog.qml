import Qt.labs.platform 1.1 as Platform

// The import dialog of the window: Kindle clippings, exchange files and pictures. A file of its
// own so that the platform dialogs' module loads with it, after the first frame.
Platform.FileDialog {
    fileMode: Platform.FileDialog.OpenFiles
    acceptLabel: qsTr("Import")
    title: ""
    nameFilters: ["Kindle TXT(*.txt)", "Vesperly(*.vy)", "Image(*.png *.jpg *.jpeg *.bmp)"]
    onAccepted: window.doFile(1, currentFiles)
}
