import QtQuick 2.15
import "com.js" as Com

// The tags of one item or note, drawn small; the delegate is the screen's tag manager.
Flow {
    id: line

    property string tag_ids: ""
    property var delegate: null

    function update(ids) {
        for (var i = children.length - 1; i >= 0; i--)
            children[i].destroy()
        var parts = String(ids || "").split("#")
        for (var j = 0; j < parts.length; j++) {
            var p = parts[j].trim()
            if (p !== "" && delegate)
                delegate.createTag(Number(p), line, "simple", 1)
        }
    }

    spacing: 8
    onTag_idsChanged: {
        if (Com.isDebug)
            Com.trace("TagLine.qml tagIdsChanged delegate", !!delegate, tag_ids)
        update(tag_ids)
    }
    onDelegateChanged: update(tag_ids)
}
