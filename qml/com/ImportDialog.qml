import Qt.labs.platform 1.1 as Platform

// The import dialog of the window: Kindle clippings, exchange files and pictures. A file of its
// own so that the platform dialogs' module loads with it, after the first frame.
Platform.FileDialog {
    id: root

    // The folder the last import was chosen in, this run.
    property url lastFolder: ""

    // Opens in the given folder, else in the home folder (never the program's working folder),
    // with no file chosen yet.
    function openAt(folderUrl) {
        var home = Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)
        folder = String(folderUrl || "") !== "" ? folderUrl : home
        currentFile = ""
        open()
    }

    fileMode: Platform.FileDialog.OpenFiles
    acceptLabel: qsTr("Import")
    title: qsTr("Import Kindle clippings, pictures or .vy files")
    nameFilters: [qsTr("Everything Vesperly imports (*.txt *.vy *.png *.jpg *.jpeg *.bmp)"),
        "Kindle TXT(*.txt)", "Vesperly(*.vy)", "Image(*.png *.jpg *.jpeg *.bmp)"]
    onAccepted: {
        lastFolder = folder
        window.doFile(1, currentFiles)
    }
}
