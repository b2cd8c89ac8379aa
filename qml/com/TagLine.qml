import QtQuick 2.15
import "com.js" as Com

// The tags of one item or note, drawn small; the delegate is the screen's tag manager.
Flow {
    id: line

    property string tag_ids: ""
    property var delegate: null
    property var tagObjs: []

    function update(ids) {
        for (var i = 0; i < tagObjs.length; i++)
            tagObjs[i].destroy()
        var made = []
        var parts = String(ids || "").split("#")
        for (var j = 0; j < parts.length; j++) {
            var p = parts[j].trim()
            if (p === "" || !delegate)
                continue
            var o = delegate.createTag(Number(p), line, "simple", 1)
            if (o)
                made.push(o)
        }
        tagObjs = made
    }
    function refresh() {
        update(tag_ids)
    }

    spacing: 8
    onTag_idsChanged: {
        if (Com.isDebug)
            Com.trace("TagLine.qml tagIdsChanged delegate", !!delegate, tag_ids)
        later.restart()
    }
    onDelegateChanged: later.restart()

    // Once per batch of changes; it goes with the line, so a row taken away meanwhile is left be.
    Timer {
        id: later
        interval: 0
        onTriggered: line.refresh()
    }
}
