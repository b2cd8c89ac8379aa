.import "com.js" as Com

// Exports into a folder the user picks, starting at the one chosen last (the files folder at
// first). format: "md", "csv", "anki" or "json"; scope: 0 a book, 1 all books, 2 a collection,
// 3 an item. The window hears of the file written ("onGenFile") or of why nothing was.
function exportTo(format, scope, id) {
    $app.getExportDir(Com.putFunc(function (dir) {
        var d = window.folderDialog
        if (!d) {
            $app.exportData(format, scope, id, "")
            return
        }
        d.title = qsTr("Choose the folder for the export")
        d.currentFolder = Com.fileUrl(dir)
        d.onFinished = function () {
            $app.exportData(format, scope, id, String(d.folder))
        }
        d.open()
    }))
}
